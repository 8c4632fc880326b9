// Synthesis of the text the reading service prepares for the engine: the text goes once more
// through the normalize step with the decided readings as span overrides, asking for the
// "voicevox" output, and the chunks' engine texts are read one after another.
import type { CheckChunk, CheckResult, ReadingFix } from '../check/check-types';
import type { ServiceClient } from '../check/service-client';
import { synthesize, type SpeechSplitting, type SynthOptions, type SynthResult } from './synthesize';

/** The request options of a normalize run, as far as synthesis reads them. */
export interface SpeechNormalizeOptions {
  outputs?: string[];
  [option: string]: unknown;
}

export type NormalizeService = Pick<ServiceClient, 'normalize'>;

/** The chunked normalize run: the text sent chunk by chunk, the answers merged. */
export type NormalizeTextFn = (
  text: string,
  run: { client: NormalizeService; options: SpeechNormalizeOptions; fixes?: ReadingFix[] },
) => Promise<CheckResult>;

export interface CheckSynthOptions extends SynthOptions {
  sorumika: NormalizeService;
  options: SpeechNormalizeOptions;
  fixes?: ReadingFix[];
}

export interface CheckSynthResult extends SynthResult {
  degraded: boolean;
  warnings: string[];
  chunks: CheckChunk[];
}

export interface CheckSynthDeps extends SpeechSplitting {
  normalizeText: NormalizeTextFn;
}

export async function checkAndSynthesize(
  text: string,
  options: CheckSynthOptions,
  deps: CheckSynthDeps,
): Promise<CheckSynthResult> {
  const { sorumika, options: request, fixes, ...synthOptions } = options;
  const outputs = [...new Set([...(request.outputs ?? ['diff']), 'voicevox'])];
  const run: Parameters<NormalizeTextFn>[1] = { client: sorumika, options: { ...request, outputs } };
  if (fixes !== undefined) run.fixes = fixes;
  const checked = await deps.normalizeText(text, run);
  const speech = checked.chunks.map((chunk) => engineText(chunk.response)).join('');
  const result = await synthesize(speech, synthOptions, deps);
  return { ...result, degraded: checked.degraded, warnings: checked.warnings, chunks: checked.chunks };
}

/** A chunk answer's text for the engine, or the empty text when it has none. */
function engineText(response: unknown): string {
  const outputs = (response as { outputs?: { voicevox?: { text_for_audio_query?: unknown } } } | null)?.outputs;
  const value = outputs?.voicevox?.text_for_audio_query;
  return typeof value === 'string' ? value : '';
}
