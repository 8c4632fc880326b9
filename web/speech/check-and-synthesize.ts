// Synthesis of the text the reading service prepares for the engine: the text goes once more
// through the normalize step with the decided readings as span overrides, asking for the
// "voicevox" output, and the chunks' engine texts are read one after another.
import type { CheckChunk, CheckResult, ReadingFix } from '../core/check/check-types';
import type { ServiceClient } from '../core/check/service-client';
import { synthesize, type SpeechSplitting, type SynthOptions, type SynthResult } from '../core/speech/synthesize';

/** The request options of a normalize run, as far as synthesis reads them. */
export interface SpeechNormalizeOptions {
  outputs?: string[];
}

export type NormalizeService = Pick<ServiceClient, 'normalize' | 'estimate'>;

/** One normalize run: the text sent chunk by chunk with the fixes as overrides, the answers merged. */
export interface SpeechNormalizeRun<O extends SpeechNormalizeOptions> {
  client: NormalizeService;
  options: O;
  fixes?: readonly ReadingFix[];
}

export type NormalizeTextFn<O extends SpeechNormalizeOptions> = (text: string, run: SpeechNormalizeRun<O>) => Promise<CheckResult>;

export interface CheckSynthOptions<O extends SpeechNormalizeOptions> extends SynthOptions {
  sorumika: NormalizeService;
  options: O;
  fixes?: readonly ReadingFix[];
}

export interface CheckSynthResult extends SynthResult {
  degraded: boolean;
  warnings: string[];
  chunks: CheckChunk[];
}

export interface CheckSynthDeps<O extends SpeechNormalizeOptions> extends SpeechSplitting {
  normalizeText: NormalizeTextFn<O>;
}

export async function checkAndSynthesize<O extends SpeechNormalizeOptions>(
  text: string,
  options: CheckSynthOptions<O>,
  deps: CheckSynthDeps<O>,
): Promise<CheckSynthResult> {
  const { sorumika, options: request, fixes, ...synthOptions } = options;
  const outputs = [...new Set([...(request.outputs ?? ['diff']), 'voicevox'])];
  const run: SpeechNormalizeRun<O> = { client: sorumika, options: { ...request, outputs } };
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
