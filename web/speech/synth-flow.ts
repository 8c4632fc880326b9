// The synthesis button: the refusals, the login and estimate steps, one of three roads to a
// WAV (the local analyzer's kana, the built-in sample's stored result, or the reading service's
// text for the engine), the cost, and the hand-over to the player. It touches no element: the
// section passes what it shows and reads.
import type { AnalysisToken, CheckResult, NormalizeClient, NormalizeOptions, NormalizeResponse, ReadingFix } from '../core/check/check-types';
import type { SampleProject } from '../core/check/sample-project';
import type { SpeechContext } from './context';
import { mergePinned, substituteReadings } from '../core/check/fix-lists';
import { normalizeText } from '../core/check/chunked-check';
import { splitForSpeech } from '../core/check/split-text';
import { checkAndSynthesize, type CheckSynthResult } from './check-and-synthesize';
import { synthesize, type ScriptSynthOptions, type SynthEngine } from '../core/speech/synthesize';
import { trimUnitCache, unitCacheMax } from '../core/speech/unit-cache';
import { checkTexts } from '../core/check/check-message';

export const emptyManuscriptText = checkTexts.empty;
export const noSpeakerText = '話者がありません（VOICEVOX が動いているか確かめてください）';
export const synthesizingText = '合成しています…';
export const changedDuringText = '合成の途中で原稿が変わったので、できた音声は捨てました';

export const progressText = (done: number, total: number) => `合成 ${done}/${total}`;

/** The speed input as the engine's `speedScale`: 1 when it is 0, empty or not a number. */
export function speedScaleOf(typed: string): number {
  const speed = Number(typed);
  return speed === 0 || Number.isNaN(speed) ? 1 : speed;
}

/** The closing message of a synthesis. */
export function synthDoneText(result: Pick<CheckSynthResult, 'units' | 'reused' | 'degraded'>, note: string, cost: string): string {
  const reused = result.reused > 0 ? `、うち ${result.reused} は前の音声を使った` : '';
  const degraded = result.degraded ? '・一部は解析器のままの読み' : '';
  return `合成しました（${result.units} 単位${reused}${degraded}${note}${cost}）`;
}

/** The key of what was synthesized: the manuscript and the user's fixes. */
export function synthesisKey(text: string, fixes: readonly ReadingFix[]): string {
  return JSON.stringify([text, fixes]);
}

/** What synthesis reads of the script mode: per-line voices, pauses and the per-line WAVs. */

export interface SynthFlowDeps {
  state: Pick<SpeechContext['state'], 'text' | 'fixes' | 'pinned' | 'checked' | 'unitAudio'>;
  seams: Pick<SpeechContext['seams'], 'account' | 'costs' | 'check' | 'speech'>;
  engine: SynthEngine;
  service: NormalizeClient;
  /** The toolbar's speaker (a style id, empty when there is none), speed and mode. */
  speakerValue(): string;
  speedValue(): string;
  mode(): NormalizeOptions['mode'];
  isLocal(): boolean;
  activeSample(): SampleProject | null;
  /** The local road's text: the readings of the tokens and of all local fixes put in. */
  localKana(speech: string, tokens: readonly AnalysisToken[]): string;
  dropAudio(): void;
  showProgress(text: string): void;
  showAlerts(warnings: readonly string[]): void;
  /**
   * Puts the result into the player, the lines list and the save buttons; `madeWith` is the
   * synthesis key of the text and fixes the audio was made from.
   */
  keepResult(result: CheckSynthResult, text: string, madeWith: string): void;
  showMessage(text: string): void;
}

/** The settings every road shares. */
interface RoadBase {
  engine: SynthEngine;
  speaker: number;
  query: { speedScale: number };
  cache: Map<string, Uint8Array>;
  onProgress(done: number, total: number): void;
}

const noCheck = { degraded: false, warnings: [] as string[], chunks: [] };

/** The check result of the manuscript, running the check when there is none. */
async function checkedResult(deps: SynthFlowDeps): Promise<CheckResult> {
  return deps.state.checked ?? (await deps.seams.check.runCheck());
}

export async function synthLocal(deps: SynthFlowDeps, speech: string, base: RoadBase, script: ScriptSynthOptions): Promise<CheckSynthResult> {
  const { tokens } = await checkedResult(deps);
  const result = await synthesize(deps.localKana(speech, tokens), { ...base, ...script }, { splitForSpeech });
  return { ...result, ...noCheck };
}

export async function synthSample(deps: SynthFlowDeps, sample: SampleProject, speech: string, base: RoadBase): Promise<CheckSynthResult> {
  const { decisions } = await checkedResult(deps);
  const fixes = deps.state.fixes;
  const text = fixes.length === 0 ? sample.kana : substituteReadings(speech, decisions, fixes);
  const result = await synthesize(text, base, { splitForSpeech });
  return { ...result, ...noCheck };
}

/** The "合成する" button; failures are left to the busy guard that runs it. */
export async function runSynthesis(deps: SynthFlowDeps): Promise<void> {
  const { state, seams } = deps;
  if (state.text.trim() === '') throw new Error(emptyManuscriptText);
  const speakerValue = deps.speakerValue();
  if (speakerValue === '') throw new Error(noSpeakerText);
  deps.dropAudio();
  const sample = deps.activeSample();
  const mode = deps.mode();
  if (!sample && !(await seams.account.requireLogin(mode))) return;
  const fixes = mergePinned(state.pinned, state.fixes);
  if (!sample && !(await seams.costs.confirmEstimate(fixes))) return;

  const text = state.text;
  // A fix applied while the engine works is not in this audio: the key is taken now.
  const madeWith = synthesisKey(text, state.fixes);
  const speech = seams.check.analysedText();
  const base: RoadBase = {
    engine: deps.engine,
    speaker: Number(speakerValue),
    query: { speedScale: speedScaleOf(deps.speedValue()) },
    cache: state.unitAudio,
    onProgress: (done, total) => deps.showProgress(progressText(done, total)),
  };
  let result: CheckSynthResult;
  let note = '';
  if (deps.isLocal()) {
    const script = seams.speech.scriptSynthOptions();
    note = script.note;
    result = await synthLocal(deps, speech, base, script.opts);
  } else if (sample) {
    result = await synthSample(deps, sample, speech, base);
  } else {
    const script = seams.speech.scriptSynthOptions();
    note = script.note;
    const options = { ...seams.check.requestOptions(mode) };
    result = await checkAndSynthesize(
      speech,
      { ...base, ...script.opts, sorumika: deps.service, options, fixes },
      { normalizeText, splitForSpeech },
    );
  }

  const cost = await seams.costs.recordServiceCost(
    result.chunks.map((chunk) => chunk.response as NormalizeResponse),
    'synth',
  );
  if (state.text !== text) {
    deps.showMessage(changedDuringText + cost);
    return;
  }
  deps.showAlerts(result.warnings);
  deps.keepResult(result, text, madeWith);
  trimUnitCache(state.unitAudio, unitCacheMax);
  deps.showMessage(synthDoneText(result, note, cost));
}
