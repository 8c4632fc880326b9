// Recording corrections in the misreads log. The log is written whole after every change; the
// writes go one after another, each built from the log as the one before left it, so that two
// corrections in quick succession both stay.
import type { CorrectionHow, CurrentReading } from '../check/check-types';
import type { BridgeTable, Misread } from '../shell/bridge-types';
import type { PageState } from '../shell/page-state';
import { isHiragana } from '../shell/labels';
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
  state: Pick<PageState, 'text' | 'misreads'>;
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

export function createMisreadsRecorder(parts: RecorderParts): MisreadsRecorder {
  const { state } = parts;
  let last: Promise<unknown> = Promise.resolve();

  /** Runs the change after every earlier one, on the log as it then is; rejects when refused. */
  function change(next: Change): Promise<void> {
    const run = last.then(async () => {
      const list = next(state.misreads);
      if (list === null) return;
      state.misreads = await parts.bridge.misreadsSet(list);
      parts.render();
    });
    last = run.catch(() => {});
    return run;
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
