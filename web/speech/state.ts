// What the speech sections keep: the audio and its lines, script mode and the chapter panel.
import type { ScriptDefaults } from '../core/base/bridge-types';
import type { LineTiming, LineWav } from '../core/speech/line-timing';
import type { VoicevoxSpeaker } from '../core/speech/voice-types';
import { defaultScript, type ScriptSettings } from '../core/speech/script-settings';
import { defaultChapters, type ChapterSettings } from '../core/speech/chapter-settings';
import type { TextChange } from '../shell/page-state';
import type { SpeechSeam } from './seams';
import type { FrameElements } from '../shell/elements';
import type { SpeechElements } from './elements';
import type { ProjectFile } from '../core/docs/project-file';

export interface SpeechState {
  wav: Uint8Array | null;
  audioUrl: string | null;
  /** The chapter file the player plays from the chapter folder (its bytes stay there), or null. */
  listened: string | null;
  lines: LineTiming[];
  /** Synthesized unit key to WAV bytes, in insertion order. */
  unitAudio: Map<string, Uint8Array>;
  lineWavs: LineWav[];
  /** Text sent to the voice engine to the engine's reading (or null). */
  heard: Map<string, string | null>;
  script: ScriptSettings;
  chapters: ChapterSettings;
  /** The remembered script-mode defaults from the settings record. */
  lastCast: ScriptDefaults | null;
  /** The voice engine's speakers of the last successful probe. */
  speakerList: VoicevoxSpeaker[];
  /** The manuscript and fixes of the last synthesis as JSON, or null without audio. */
  synthesizedKey: string | null;
  /** The chapter folder chosen in this run, or null. */
  chapterDir: string | null;
}

export function newSpeechState(): SpeechState {
  return {
    wav: null,
    audioUrl: null,
    listened: null,
    lines: [],
    unitAudio: new Map(),
    lineWavs: [],
    heard: new Map(),
    script: defaultScript(),
    chapters: defaultChapters(),
    lastCast: null,
    speakerList: [],
    synthesizedKey: null,
    chapterDir: null,
  };
}

/** The audio belonged to the old text; the cast and the chapter list follow the new one. */
export function speechTextChanged(
  state: Pick<SpeechState, 'script'>,
  speech: Pick<SpeechSeam, 'dropAudio' | 'renderCast' | 'refreshChaptersSoon'>,
  { oldText, newText }: TextChange,
): void {
  if (newText !== oldText) speech.dropAudio();
  if (state.script.on) speech.renderCast();
  speech.refreshChaptersSoon();
}

/** Script mode, the chapter settings, the voice and the speed of an opened project. */
export function takeProjectSettings(
  state: SpeechState,
  el: Pick<FrameElements & SpeechElements, 'scriptOn' | 'speed' | 'speaker'>,
  project: Pick<ProjectFile, 'script' | 'chapters' | 'speed' | 'speaker'>,
): void {
  state.script = project.script;
  state.chapters = project.chapters;
  el.scriptOn.checked = project.script.on;
  el.speed.value = String(project.speed);
  if (project.speaker !== null) el.speaker.value = String(project.speaker);
}

/** Script mode off and the chapter settings as new, for a manuscript without a project. */
export function startOver(state: SpeechState, el: Pick<FrameElements & SpeechElements, 'scriptOn'>): void {
  state.script = defaultScript();
  state.chapters = defaultChapters();
  el.scriptOn.checked = false;
}

/** Forgets the synthesized units and the chapter folder of the last manuscript. */
export function forgetRun(state: SpeechState): void {
  state.unitAudio.clear();
  state.chapterDir = null;
}
