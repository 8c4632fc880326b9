// Reading a project file: every rule of the format checked, absent keys filled, version 1 upgraded.
// One refusal message for any broken rule; the reason is not shown.
import type { AnalysisToken, ReadingDecision, ReadingFix, ReadingSite, Span } from '../check/check-types';
import type { FindingStatus, ProofFinding, ProofreadState } from '../ai/proofread-state';
import type { CastEntry, DictionaryChoice, Gaps, Unnamed, UserEntry, VoiceQuery } from '../base/bridge-types';
import { defaultScriptGaps, type ScriptSettings } from '../speech/script-settings';
import { chapterFilePattern, defaultChapterGaps, type ChapterDone, type ChapterSettings } from '../speech/chapter-settings';
import type { AutoDepth, CheckMode, ProjectFile, SavedCheck } from './project-file';
import { issueKinds } from '../ai/proofread-task';

export const notJsonMessage = '保存ファイルを読めません（JSON ではありません）';
export const wrongShapeMessage = '保存ファイルの形が違います（SoruMika の保存ファイル（版 1・2）ではありません）';

/** Arrays and objects may nest at most one level less than this, as in the native readers. */
export const maxNesting = 128;
export const tooDeepMessage = `保存ファイルを読めません（かっこの入れ子が深すぎます。${maxNesting - 1} 段まで）`;

/**
 * True when the arrays and objects of a JSON text nest `maxNesting` deep or deeper; strings are
 * skipped. Checked before parsing: the kept extra keys of a check record are written back as
 * read, and a file nested thousands deep could never be saved again.
 */
export function nestsTooDeep(json: string): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < json.length; i++) {
    const c = json.charCodeAt(i);
    if (inString) {
      if (c === 0x5c) i++; // the escaped character cannot end the string
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) inString = true;
    else if (c === 0x5b || c === 0x7b) {
      if (++depth >= maxNesting) return true;
    } else if ((c === 0x5d || c === 0x7d) && depth > 0) depth--;
  }
  return false;
}

/** The limits of the format that a page can reach by use; the save checks them first. */
export const projectLimits = {
  text: 1_000_000,
  cast: 64,
  secondEntries: 500,
  chaptersDone: 1000,
  findings: 2000,
  surface: 64,
} as const;

class Refused extends Error {}

function refuse(): never {
  throw new Refused();
}

type Obj = Record<string, unknown>;

function object(value: unknown, keys: readonly string[] | null): Obj {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) refuse();
  if (keys !== null) for (const key of Object.keys(value)) if (!keys.includes(key)) refuse();
  return value as Obj;
}

/** A key that may be absent (then `absent`), but not null unless its reader takes null. */
function optional<T>(o: Obj, key: string, read: (value: unknown) => T, absent: T): T {
  return Object.hasOwn(o, key) ? read(o[key]) : absent;
}

function required<T>(o: Obj, key: string, read: (value: unknown) => T): T {
  if (!Object.hasOwn(o, key)) refuse();
  return read(o[key]);
}

function integer(value: unknown, min: number): number {
  if (typeof value !== 'number' || !Number.isSafeInteger(value) || value < min) refuse();
  return value;
}

function number(value: unknown, min: number, max: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value) || value < min || value > max) refuse();
  return value;
}

function boolean(value: unknown): boolean {
  if (typeof value !== 'boolean') refuse();
  return value;
}

function string(value: unknown, max = Infinity, min = 0): string {
  if (typeof value !== 'string' || value.length > max || value.length < min) refuse();
  return value;
}

function oneOf<T extends string | number>(value: unknown, allowed: readonly T[]): T {
  if (!allowed.includes(value as T)) refuse();
  return value as T;
}

function list<T>(value: unknown, read: (item: unknown) => T, max = Infinity, min = 0): T[] {
  if (!Array.isArray(value) || value.length > max || value.length < min) refuse();
  return value.map(read);
}

const hiraganaPattern = /^[\u3041-\u3096\u30fc]+$/;

function hiragana(value: unknown, max = Infinity): string {
  const text = string(value, max);
  if (!hiraganaPattern.test(text)) refuse();
  return text;
}

const hexKey = /^[0-9a-f]{8}$/;

function key8(value: unknown): string {
  const text = string(value);
  if (!hexKey.test(text)) refuse();
  return text;
}

function fix(value: unknown): ReadingFix {
  const o = object(value, ['begin', 'end', 'reading', 'from']);
  const read: ReadingFix = {
    begin: required(o, 'begin', (v) => integer(v, 0)),
    end: required(o, 'end', (v) => integer(v, 1)),
    reading: required(o, 'reading', (v) => hiragana(v)),
  };
  if (Object.hasOwn(o, 'from')) read.from = oneOf(o.from, ['ruby'] as const);
  return read;
}

/** The check record's list elements keep every key as read; only the listed ones are checked. */
function spanned(o: Obj): void {
  required(o, 'begin', (v) => integer(v, 0));
  required(o, 'end', (v) => integer(v, 1));
}

function decision(value: unknown): ReadingDecision {
  const o = object(value, null);
  spanned(o);
  required(o, 'surface', (v) => string(v, 64));
  required(o, 'reading', (v) => string(v, 128));
  required(o, 'source', (v) => string(v));
  return o as unknown as ReadingDecision;
}

function site(value: unknown): ReadingSite {
  const o = object(value, null);
  spanned(o);
  required(o, 'surface', (v) => string(v, 64));
  return o as unknown as ReadingSite;
}

function token(value: unknown): AnalysisToken {
  const o = object(value, null);
  spanned(o);
  required(o, 'surface', (v) => string(v));
  required(o, 'reading', (v) => string(v));
  required(o, 'is_oov', boolean);
  return o as unknown as AnalysisToken;
}

/** The check record's long lists, each with the reader of its elements. */
export const checkListReaders = { decisions: decision, sites: site, tokens: token } as const;

/** Lists whose every element a reader has already taken (read piece by piece as they came). */
export type TakenLists = ReadonlySet<unknown>;

/** A check list: one whose elements were already taken as it stands, else read here. */
function checkList<T>(value: unknown, read: (item: unknown) => T, taken: TakenLists): T[] {
  return Array.isArray(value) && taken.has(value) ? (value as T[]) : list(value, read);
}

function checked(value: unknown, taken: TakenLists): SavedCheck | null {
  if (value === null) return null;
  const o = object(value, ['decisions', 'sites', 'tokens', 'degraded', 'warnings']);
  return {
    decisions: required(o, 'decisions', (v) => checkList(v, decision, taken)),
    sites: required(o, 'sites', (v) => checkList(v, site, taken)),
    tokens: required(o, 'tokens', (v) => checkList(v, token, taken)),
    degraded: required(o, 'degraded', boolean),
    warnings: required(o, 'warnings', (v) => list(v, (w) => string(w))),
  };
}

function secondEntry(value: unknown): UserEntry {
  const o = object(value, ['surface', 'candidates']);
  return {
    surface: required(o, 'surface', (v) => string(v, 16, 1)),
    candidates: required(o, 'candidates', (v) => list(v, (c) => hiragana(c, 32), 8, 2)),
  };
}

const findingKinds = issueKinds;
const findingStatuses: readonly FindingStatus[] = ['open', 'accepted', 'rejected', 'yours'];

function finding(value: unknown): ProofFinding {
  const o = object(value, ['begin', 'end', 'surface', 'current', 'suggested', 'kind', 'note', 'zel', 'status', 'learned']);
  const read: ProofFinding = {
    begin: required(o, 'begin', (v) => integer(v, 0)),
    end: required(o, 'end', (v) => integer(v, 1)),
    surface: required(o, 'surface', (v) => string(v, 64)),
    current: required(o, 'current', (v) => (v === '' ? '' : hiragana(v, 128))),
    suggested: required(o, 'suggested', (v) => hiragana(v, 32)),
    kind: required(o, 'kind', (v) => oneOf(v, findingKinds)),
    note: required(o, 'note', (v) => string(v, 40)),
    zel: required(o, 'zel', (v) => (v === null ? null : oneOf(v, ['agree', 'disagree', 'unsure'] as const))),
    status: required(o, 'status', (v) => oneOf(v, findingStatuses)),
  };
  if (Object.hasOwn(o, 'learned')) read.learned = string(o.learned, 32);
  return read;
}

function proofread(value: unknown): ProofreadState {
  const o = object(value, ['records', 'done']);
  return {
    records: required(o, 'records', (v) => list(v, finding, projectLimits.findings)),
    done: required(o, 'done', (v) => list(v, key8, 5000)),
  };
}

const castNameRefused = /[\s。、！？!?「」『』《》［］[\]【】：:\\]/u;

function castName(value: unknown): string {
  const name = string(value);
  const characters = Array.from(name).length;
  if (characters < 1 || characters > 16 || castNameRefused.test(name)) refuse();
  return name;
}

const queryRanges: readonly [keyof VoiceQuery, number, number][] = [
  ['speedScale', 0.5, 2],
  ['pitchScale', -0.15, 0.15],
  ['intonationScale', 0, 2],
  ['volumeScale', 0, 2],
];

function voiceQuery(value: unknown): VoiceQuery {
  const o = object(value, queryRanges.map(([name]) => name));
  const query: VoiceQuery = {};
  for (const [name, min, max] of queryRanges) if (Object.hasOwn(o, name)) query[name] = number(o[name], min, max);
  return query;
}

function castEntry(value: unknown): CastEntry {
  const o = object(value, ['name', 'speaker', 'query']);
  return {
    name: required(o, 'name', castName),
    speaker: required(o, 'speaker', (v) => (v === null ? null : integer(v, 0))),
    query: optional(o, 'query', voiceQuery, {}),
  };
}

function scriptGaps(value: unknown): Gaps {
  const o = object(value, ['same', 'change', 'blank']);
  return {
    same: required(o, 'same', (v) => number(v, 0, 5)),
    change: required(o, 'change', (v) => number(v, 0, 5)),
    blank: required(o, 'blank', (v) => number(v, 0, 5)),
  };
}

function script(value: unknown): ScriptSettings {
  const o = object(value, ['on', 'cast', 'unnamed', 'gaps']);
  return {
    on: required(o, 'on', boolean),
    cast: required(o, 'cast', (v) => list(v, castEntry, projectLimits.cast)),
    unnamed: optional(o, 'unnamed', (v) => oneOf<Unnamed>(v, ['narrator', 'previous']), 'narrator'),
    gaps: optional(o, 'gaps', scriptGaps, { ...defaultScriptGaps }),
  };
}

function chapterDone(value: unknown): ChapterDone {
  const o = object(value, ['key', 'file', 'seconds']);
  return {
    key: required(o, 'key', key8),
    file: required(o, 'file', (v) => {
      const file = string(v, 128);
      if (!chapterFilePattern.test(file)) refuse();
      return file;
    }),
    seconds: required(o, 'seconds', (v) => number(v, 0, Infinity)),
  };
}

function chapterGaps(value: unknown): ChapterSettings['gaps'] {
  const o = object(value, ['heading', 'end']);
  return {
    heading: required(o, 'heading', (v) => number(v, 0, 10)),
    end: required(o, 'end', (v) => number(v, 0, 10)),
  };
}

function chapters(value: unknown): ChapterSettings {
  const o = object(value, ['read_headings', 'gaps', 'done']);
  return {
    read_headings: optional(o, 'read_headings', boolean, true),
    gaps: optional(o, 'gaps', chapterGaps, { ...defaultChapterGaps }),
    done: optional(o, 'done', (v) => list(v, chapterDone, projectLimits.chaptersDone), []),
  };
}

function domain(value: unknown): string | null {
  if (value === null) return null;
  return string(string(value).trim(), 32, 1);
}

const topKeys = [
  'version',
  'text',
  'fixes',
  'pinned',
  'checked',
  'mode',
  'auto_depth',
  'dictionary',
  'word_dicts',
  'second_entries',
  'domain',
  'proofread',
  'script',
  'chapters',
  'speaker',
  'speed',
  'auto_candidates',
];

/** Checks a parsed file and fills what is absent; throws `Refused` on any broken rule. */
function validate(value: unknown, taken: TakenLists = new Set()): ProjectFile {
  const o = object(value, topKeys);
  required(o, 'version', (v) => oneOf(v, [1, 2]));
  const text = required(o, 'text', (v) => string(v, projectLimits.text));
  const autoCandidates = optional(o, 'auto_candidates', boolean, false);
  const project: ProjectFile = {
    version: 2,
    text,
    fixes: optional(o, 'fixes', (v) => list(v, fix), []),
    pinned: optional(o, 'pinned', (v) => list(v, fix), []),
    checked: optional(o, 'checked', (v) => checked(v, taken), null),
    mode: optional(o, 'mode', (v) => oneOf<CheckMode>(v, ['fast', 'standard', 'careful', 'max']), 'careful'),
    auto_depth: optional(o, 'auto_depth', (v) => oneOf<AutoDepth>(v, [0, 1, 2]), autoCandidates ? 1 : 0),
    dictionary: optional(o, 'dictionary', (v) => oneOf<DictionaryChoice>(v, ['modern', 'kindai_bungo']), 'modern'),
    word_dicts: optional(o, 'word_dicts', (v) => list(v, (id) => string(id, 32), 50), ['mine']),
    second_entries: optional(o, 'second_entries', (v) => list(v, secondEntry, projectLimits.secondEntries), []),
    domain: optional(o, 'domain', domain, null),
    proofread: optional(o, 'proofread', proofread, { records: [], done: [] }),
    script: optional(o, 'script', script, {
      on: false,
      cast: [],
      unnamed: 'narrator',
      gaps: { ...defaultScriptGaps },
    }),
    chapters: optional(o, 'chapters', chapters, {
      read_headings: true,
      gaps: { ...defaultChapterGaps },
      done: [],
    }),
    speaker: optional(o, 'speaker', (v) => (v === null ? null : integer(v, 0)), null),
    speed: optional(o, 'speed', (v) => number(v, 0.5, 2), 1),
  };

  const inText = (span: Span) => {
    if (!(span.begin < span.end && span.end <= text.length)) refuse();
  };
  project.fixes.forEach(inText);
  project.pinned.forEach(inText);
  if (project.checked !== null) {
    project.checked.decisions.forEach(inText);
    project.checked.sites.forEach(inText);
    project.checked.tokens.forEach(inText);
  }
  project.proofread.records.forEach(inText);
  return project;
}

/** The project of a file's text, every absent key filled and upgraded to version 2. */
export function readProject(text: string): ProjectFile {
  if (nestsTooDeep(text)) throw new Error(tooDeepMessage);
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new Error(notJsonMessage);
  }
  return readProjectValue(value);
}

/**
 * The project of a file's parsed value (`readProject` after its JSON); `taken` names the check
 * lists whose elements a piece-wise reader has already checked.
 */
export function readProjectValue(value: unknown, taken?: TakenLists): ProjectFile {
  try {
    return validate(value, taken);
  } catch (e) {
    if (e instanceof Refused) throw new Error(wrongShapeMessage);
    throw e;
  }
}

/** Whether one element of a check list passes its reader. */
export function checkItemTaken(read: (item: unknown) => unknown, item: unknown): boolean {
  try {
    read(item);
    return true;
  } catch (e) {
    if (e instanceof Refused) return false;
    throw e;
  }
}

/** Whether the reader takes a record as it stands in memory (the checks of `readProject` after its JSON). */
export function projectValueTaken(value: unknown): boolean {
  try {
    validate(value);
    return true;
  } catch (e) {
    if (e instanceof Refused) return false;
    throw e;
  }
}
