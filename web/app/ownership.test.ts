// @vitest-environment happy-dom
// Each section may change only the state it owns: what it reads of another owner's state is
// typed read-only. Its elements are the frame's and its own: another section's controls are out
// of its reach. The lines marked below must not compile (tsc checks them with the tests).
import { describe, expect, it } from 'vitest';
import type { DocsContext } from '../docs/context';
import type { AiContext } from '../ai/context';
import type { SpeechContext } from '../speech/context';
import type { CheckContext } from '../check/context';
import type { DictContext } from '../dict/context';
import type { SettingsContext } from '../settings/context';
import { elementSpecs, lookUpAppElements } from './elements';
import { loadPageMarkup } from '../testing/test-page';
import { newAppState } from './state';
import { newFrameState } from '../shell/page-state';
import { newCheckState } from '../check/state';
import { newDictState } from '../dict/state';
import { newAiState } from '../ai/state';
import { newDocsState } from '../docs/state';
import { newSpeechState } from '../speech/state';
import { featureControls } from '../shell/section';

// Never called: only compiled.
function writesOfOthers(docs: DocsContext, ai: AiContext, speech: SpeechContext, check: CheckContext): void {
  // @ts-expect-error the document sections do not own the fixes
  docs.state.fixes = [];
  // @ts-expect-error nor the dictionaries' list of enabled ones
  docs.state.enabled = [];
  // @ts-expect-error the AI sections do not own the pick
  ai.state.picked = null;
  // @ts-expect-error a list another section owns cannot be changed in place either
  ai.state.fixes.push({ begin: 0, end: 1, reading: 'あ' });
  // @ts-expect-error the speech sections do not own the check result
  speech.state.checked = null;
  // @ts-expect-error nor can they empty another owner's map
  speech.state.savedOriginals.clear();
  // @ts-expect-error no section writes the manuscript text; setText does
  check.state.text = '';
  // What a section owns stays writable.
  docs.state.fileName = null;
  speech.state.chapterDir = null;
  check.state.fixes = [];
}

// Never called: only compiled.
function controlsOfOthers(settings: SettingsContext, dict: DictContext, check: CheckContext, speech: SpeechContext): void {
  // @ts-expect-error the settings do not write the cost page's limit; the costs seam does
  settings.el.costLimit.value = '';
  // @ts-expect-error the dictionary sections do not reach the audio of the speech sections
  dict.el.player.pause();
  // @ts-expect-error nor does the reading check stop proofreading by its button
  check.el.proofreadStop.click();
  // @ts-expect-error the speech sections do not reach the account's controls
  speech.el.accountLogout.disabled = true;
  // The frame's elements and a section's own stay in reach.
  settings.el.apiUrl.value = '';
  dict.el.dictList.replaceChildren();
  check.el.mode.value = 'fast';
  speech.el.player.pause();
}

describe('the page state', () => {
  it('puts every owner’s fields into one object without two owners of a name', () => {
    expect(writesOfOthers).toBeTypeOf('function');
    const owners = [newFrameState(), newCheckState(), newDictState(), newAiState(), newDocsState(), newSpeechState()];
    const names = owners.flatMap((state) => Object.keys(state));
    expect(new Set(names).size).toBe(names.length);
    expect(Object.keys(newAppState()).sort()).toEqual(names.sort());
  });
});

// Ids the sections look up themselves inside their own dialogs, when they need them.
const lookedUpElsewhere = [
  'word-dicts', 'domain-list', 'settings-tab-basic', 'settings-tab-dict', 'settings-tab-cost', 'settings-tab-log',
  'settings-tab-script', 'ai-key-box', 'welcome-later', 'subtitle-ruby-tag', 'subtitle-scope-box', 'subtitle-names-box',
  'subtitle-names', 'subtitle-cancel', 'subtitle-ok', 'export-scope-box', 'export-cancel', 'export-ok',
];
const renamed: Record<string, string> = { proof: 'proofSection', export: 'exportDialog', subtitle: 'subtitleDialog' };
const camel = (id: string) => renamed[id] ?? id.replace(/-([a-z])/g, (_, c: string) => c.toUpperCase());

describe('the page elements', () => {
  it('give every element one owner, and together hold every id of the page but the ones looked up later', () => {
    expect(controlsOfOthers).toBeTypeOf('function');
    loadPageMarkup(document);
    const ids = [...document.querySelectorAll('[id]')].map((e) => e.id);
    expect(ids).toHaveLength(185);
    expect(new Set(ids).size).toBe(185);
    const specs = Object.values(elementSpecs);
    const keys = specs.flatMap((spec) => Object.keys(spec));
    expect(new Set(keys).size).toBe(keys.length);
    expect(keys).toHaveLength(167);
    const registered = ids.filter((id) => !lookedUpElsewhere.includes(id));
    const all: Record<string, string> = Object.fromEntries(
      specs.flatMap((spec) => Object.entries(spec).map(([key, [id]]) => [key, id])),
    );
    expect(all).toEqual(Object.fromEntries(registered.map((id) => [camel(id), id])));
    const el = lookUpAppElements(document);
    expect(Object.keys(el).sort()).toEqual([...keys].sort());
    expect(el.saveTxt.id).toBe('save-txt');
  });

  it('keep the feature controls among them', () => {
    const keys = new Set(Object.values(elementSpecs).flatMap((spec) => Object.keys(spec)));
    expect(featureControls.filter((key) => !keys.has(key))).toEqual([]);
  });
});
