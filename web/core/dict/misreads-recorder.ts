// Recording corrections in the misreads log. The log is written whole after every change; the
// writes go one after another, each built from the log as the one before left it, so that two
// corrections in quick succession both stay. Corrections made while a write runs go out together
// in the next one.
import type { CorrectionHow, CurrentReading } from '../check/check-types';
import type { BridgeTable, Misread } from '../base/bridge-types';
import { isHiragana } from '../base/labels';
import { addMisread, removeMisreads, sentenceWindow } from './misreads-log';

/** What a record takes from the page at the moment of a correction. */
export interface RecordScene {
  /** The built-in sample is open: nothing is recorded. */
  sample: boolean;
  /** The user's switch "直したときに記録する". */
  recording: boolean;
  /** "local" in local mode, else the toolbar's check mode. */
  mode: string;
  depth: number;
  dictionary: string;
}

export interface RecorderParts {
  bridge: Pick<BridgeTable, 'misreadsSet'>;
  state: { readonly text: string; misreads: Misread[] };
  /** Hands the correction to the reports for the service. */
  queueLearn(begin: number, end: number, before: CurrentReading, after: string, how: CorrectionHow): void;
  scene(): RecordScene;
  /** The time of a correction, ISO 8601 UTC with milliseconds. */
  now(): string;
  /** Redraws the log's list. */
  render(): void;
}

export interface MisreadsRecorder {
  recordCorrection(begin: number, end: number, before: CurrentReading, after: string, how: CorrectionHow): Promise<void>;
  dropCorrection(begin: number, end: number, right: string): Promise<void>;
  /** Stores the empty log; rejects with the native side's error. */
  clearMisreads(): Promise<void>;
}

/** A change of the log: the new list, or null when nothing changes. */
type Change = (log: Misread[]) => Misread[] | null;

interface Waiting {
  change: Change;
  done(): void;
  failed(reason: unknown): void;
}

export function createMisreadsRecorder(parts: RecorderParts): MisreadsRecorder {
  const { state } = parts;
  const waiting: Waiting[] = [];
  let writing = false;

  /** Applies the changes in order to the log as it now is and stores the result once. */
  async function store(group: Waiting[]): Promise<void> {
    let list = state.misreads;
    const applied: Waiting[] = [];
    for (const entry of group) {
      let next: Misread[] | null;
      try {
        next = entry.change(list);
      } catch (reason) {
        entry.failed(reason);
        continue;
      }
      if (next === null) {
        entry.done();
      } else {
        list = next;
        applied.push(entry);
      }
    }
    if (applied.length === 0) return;
    try {
      state.misreads = await parts.bridge.misreadsSet(list);
    } catch (reason) {
      if (applied.length === 1) {
        applied[0]!.failed(reason);
        return;
      }
      // One of them may be the refused one: store them one at a time, so that only it is lost.
      for (const entry of applied) await store([entry]);
      return;
    }
    for (const entry of applied) entry.done();
    try {
      parts.render();
    } catch {
      // the list is stored; a drawing failure is not the write's
    }
  }

  /**
   * Writes run one after another, each from the log the one before left. Changes that arrive
   * while a write runs are stored together by the next one.
   */
  async function drain(): Promise<void> {
    writing = true;
    try {
      while (waiting.length > 0) await store(waiting.splice(0));
    } finally {
      writing = false;
    }
  }

  /** Resolves when the change is stored (or changes nothing); rejects when it was refused. */
  function change(next: Change): Promise<void> {
    const stored = new Promise<void>((done, failed) => waiting.push({ change: next, done, failed }));
    if (!writing) void drain();
    return stored;
  }

  async function recordCorrection(begin: number, end: number, before: CurrentReading, after: string, how: CorrectionHow) {
    try {
      parts.queueLearn(begin, end, before, after, how);
    } catch {
      // reporting never stops the log
    }
    const scene = parts.scene();
    if (scene.sample || !scene.recording || after === before.reading || !isHiragana(after)) return;
    const text = state.text;
    const around = sentenceWindow(text, begin, end);
    const record: Misread = {
      at: parts.now(),
      sentence: around.sentence,
      begin: around.begin,
      end: around.end,
      surface: text.slice(begin, end),
      wrong: isHiragana(before.reading) ? before.reading : '',
      right: after,
      how,
      mode: scene.mode,
      depth: scene.depth,
      dictionary: scene.dictionary,
      source: before.source,
    };
    // A refused record (too long a sentence, a window that does not hold the word) is not
    // shown and leaves the log as it was.
    await change((log) => addMisread(log, record)).catch(() => {});
  }

  async function dropCorrection(begin: number, end: number, right: string) {
    const around = sentenceWindow(state.text, begin, end);
    const key = { sentence: around.sentence, begin: around.begin, end: around.end, right };
    await change((log) => {
      const kept = removeMisreads(log, key);
      return kept.length === log.length ? null : kept;
    }).catch(() => {});
  }

  return { recordCorrection, dropCorrection, clearMisreads: () => change(() => []) };
}
