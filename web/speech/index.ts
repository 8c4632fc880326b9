// What the speech subsystem offers the rest of the page: the shell and the other sections
// import it from here, never from the modules behind it.
export * from '../core/speech/chapter-settings';
export * from '../core/speech/line-timing';
export * from '../core/speech/script-settings';
export * from './synthesis-section';
export * from './voice-status';
export * from '../core/speech/voicevox-client';
export * from '../core/speech/script-format';
export * from './script-section';
export * from './second-reader-section';
export * from '../core/speech/line-files';
export * from './cast-section';
export * from './line-save-section';
export type { ScriptSynthOptions } from './synth-flow';
export type { LineVoice, SynthOptions, SynthResult } from '../core/speech/synthesize';
export * from './chapter-section';
