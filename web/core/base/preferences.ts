// Page preferences kept in local storage as "1"/"0" switches (and one select).
// A switch that is on by default stays on for anything but "0"; one that is off by
// default is on only for "1", so a damaged or foreign value falls back to the default.

export interface KeyStore {
  get(key: string): string | null;
  set(key: string, value: string): void;
}

export function switchOn(stored: string | null, defaultOn: boolean): boolean {
  return defaultOn ? stored !== '0' : stored === '1';
}

export function switchValue(on: boolean): '1' | '0' {
  return on ? '1' : '0';
}

export interface SwitchPreference {
  /** element id of the checkbox in the settings dialog */
  id: 'second-reader' | 'ruby-brackets' | 'proof-show';
  key: string;
  defaultOn: boolean;
  /** text shown in the settings message line after a change */
  onText: string;
  offText: string;
}

/** "1" when bracket readings after kanji are taken in with manuscript ruby. */
export const rubyBracketsKey = 'sorumika.rubyBrackets';

export const switchPreferences: readonly SwitchPreference[] = [
  {
    id: 'second-reader',
    key: 'sorumika.secondReader',
    defaultOn: true,
    onText: '読みを確かめるとき、VOICEVOX と読み合わせます',
    offText: 'VOICEVOX と読み合わせません',
  },
  {
    id: 'ruby-brackets',
    key: rubyBracketsKey,
    defaultOn: false,
    onText: '括弧の読みがなも読みにします',
    offText: '括弧の読みがなは使いません',
  },
  {
    id: 'proof-show',
    key: 'sorumika.showProof',
    defaultOn: true,
    onText: '校閲の指摘を画面に出します',
    offText: '校閲の指摘を画面に出しません',
  },
];

function preference(id: SwitchPreference['id']): SwitchPreference {
  const found = switchPreferences.find((p) => p.id === id);
  if (!found) throw new Error(`unknown preference ${id}`);
  return found;
}

export function preferenceOn(store: KeyStore, id: SwitchPreference['id']): boolean {
  const p = preference(id);
  return switchOn(store.get(p.key), p.defaultOn);
}

export const secondReaderOn = (store: KeyStore): boolean => preferenceOn(store, 'second-reader');
export const rubyBracketsOn = (store: KeyStore): boolean => preferenceOn(store, 'ruby-brackets');
export const findingsShown = (store: KeyStore): boolean => preferenceOn(store, 'proof-show');

export type RubyMode = 'ask' | 'always' | 'never';
/** "always" or "never" take manuscript ruby in without a question; anything else asks. */
export const rubyModeKey = 'sorumika.rubyMode';

export function rubyModeFrom(stored: string | null): RubyMode {
  return stored === 'always' || stored === 'never' ? stored : 'ask';
}

export const rubyModeSetting = (store: KeyStore): RubyMode => rubyModeFrom(store.get(rubyModeKey));

export function rubyModeMessage(optionText: string): string {
  return `原稿のルビ: ${optionText}`;
}
