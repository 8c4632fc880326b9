// The page's one state object, shared by every section; sections read and replace its fields.
import type { AnalysisToken, CheckResult, Pick, ReadingFix, Span, Suspect } from '../core/check/check-types';
import type { Misread, UserEntry, WordDict } from '../core/base/bridge-types';
import { defaultDictId, defaultDicts } from '../core/dict/default-dict';
import { emptyProofreadState, type ProofreadState } from '../core/ai/proofread-state';
import { defaultScript, type ScriptSettings } from '../core/speech/script-settings';
import { defaultChapters, type ChapterSettings } from '../core/speech/chapter-settings';
import type { LineTiming, LineWav } from '../core/speech/line-timing';

export interface PageState {
  /** The manuscript exactly as in the editor; changed only through `setText`. */
  text: string;
  fileName: string | null;
  fixes: ReadingFix[];
  pinned: ReadingFix[];
  checked: CheckResult | null;
  words: AnalysisToken[];
  picked: Pick | null;
  dicts: WordDict[];
  enabled: string[];
  learnTo: string;
  openDict: string;
  misreads: Misread[];
  wav: Uint8Array | null;
  audioUrl: string | null;
  lines: LineTiming[];
  /** Synthesized unit key to WAV bytes, in insertion order. */
  unitAudio: Map<string, Uint8Array>;
  lineWavs: LineWav[];
  /** Text sent to the voice engine to the engine's reading (or null). */
  heard: Map<string, string | null>;
  suspects: Suspect[];
  secondEntries: UserEntry[];
  rubyMisses: Span[];
  proof: ProofreadState;
  script: ScriptSettings;
  chapters: ChapterSettings;
  /** A guarded action runs; written only by `runBusy`. */
  busy: boolean;
}

export function newPageState(): PageState {
  return {
    text: '',
    fileName: null,
    fixes: [],
    pinned: [],
    checked: null,
    words: [],
    picked: null,
    dicts: defaultDicts(),
    enabled: [defaultDictId],
    learnTo: defaultDictId,
    openDict: defaultDictId,
    misreads: [],
    wav: null,
    audioUrl: null,
    lines: [],
    unitAudio: new Map(),
    lineWavs: [],
    heard: new Map(),
    suspects: [],
    secondEntries: [],
    rubyMisses: [],
    proof: emptyProofreadState(),
    script: defaultScript(),
    chapters: defaultChapters(),
    busy: false,
  };
}
