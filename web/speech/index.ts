// What the speech subsystem offers the rest of the page: the shell and the other sections
// import it from here, never from the modules behind it.
export * from './chapter-settings';
export * from './line-timing';
export * from './script-settings';
export * from './synthesis-section';
export * from './voice-status';
export * from './voicevox-client';
export * from './script-format';
export * from './script-section';
export * from './second-reader-section';
export * from './line-files';
export * from './cast-section';
export * from './line-save-section';
export type { ScriptSynthOptions } from './synth-flow';
export type { LineVoice, SynthOptions, SynthResult } from './synthesize';
export * from './chapter-section';
