// Where each synthesized line sits in the joined WAV.
import type { LineVoice } from './voice-types';

export interface LineTiming {
  line: number;
  start: number;
  seconds: number;
}

export interface LineWav {
  line: number;
  wav: Uint8Array;
  /** The voice the line was read with, kept so that the credits name what was heard. */
  voice?: LineVoice;
}
