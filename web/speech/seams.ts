// What the speech sections offer the rest of the page. Each seam is filled when its section is installed;
// the composition root wires it to the sections that use it.
import type { AnalysisToken, Span, Suspect } from '../core/check/check-types';
import type { SpeakerNameSpan } from '../core/speech/script-settings';
import type { ScriptSynthOptions, SynthResult } from '../core/speech/synthesize';
import type { ProjectFile } from '../core/docs/project-file';

/** Script mode, the cast panel, the audio and the chapter panel. */
export interface SpeechSeam {
  renderCast(): void;
  /** Takes script mode, the chapter settings, the voice and the speed of an opened project. */
  takeProjectSettings(project: Pick<ProjectFile, 'script' | 'chapters' | 'speed' | 'speaker'>): void;
  /** Script mode off and the chapter settings as new, for a manuscript without a project. */
  startOver(): void;
  /** Forgets the synthesized units and the chapter folder of the last manuscript. */
  forgetRun(): void;
  /** The remembered cast on the settings page "台本". */
  renderLastCast(): void;
  dropAudio(): void;
  /** Puts a WAV and its line timings into the player and the lines list (the manuscript's text). */
  showAudio(audio: Pick<SynthResult, 'wav' | 'lines' | 'lineWavs'>, text: string): void;
  /** Puts a written chapter file into the player from the address the native side gave for it; it has no lines. */
  playChapter(url: string, file: string, text: string): Promise<void>;
  /** Has the audio output make its slow first start ahead of a listen (once; it then rests). */
  prepareListening(): void;
  refreshChaptersSoon(): void;
  looksLikeScript(text: string): boolean;
  askScriptMode(text: string): Promise<void>;
  /** The speaker names of script mode; empty when it is off. */
  speakerNameSpans(): SpeakerNameSpan[];
  /** The text with every speaker-name prefix blanked (script mode only). */
  blankNames(text: string): string;
  /** Moves a selection's start past a speaker name; null when nothing remains. */
  skipName(begin: number, end: number): Span | null;
  /** What script mode adds to a synthesis, and the note on names without a voice. */
  scriptSynthOptions(): { opts: ScriptSynthOptions; note: string };
  /** The second reader: words the voice engine reads differently; never fails the check. */
  secondReading(
    text: string,
    tokens: AnalysisToken[],
    taken: readonly Span[],
    speaker: number,
    progress?: (done: number, total: number) => void,
  ): Promise<{ found: Suspect[]; engineOk: boolean }>;
}
