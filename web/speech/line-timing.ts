// Where each synthesized line sits in the joined WAV.

export interface LineTiming {
  line: number;
  start: number;
  seconds: number;
}

export interface LineWav {
  line: number;
  wav: Uint8Array;
}
