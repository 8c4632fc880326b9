// A WAV file's samples cut into pieces to fetch and play one after another: which bytes hold
// which frames, and 16-bit samples turned into the float channels an audio buffer takes.
import { readWavHead, wavFormat } from './wav';

/** How a file's sample data lies: what a stream needs to fetch any stretch of it. */
export interface PcmLayout {
  channels: number;
  rate: number;
  /** Bytes per frame (all channels of one instant). */
  blockAlign: number;
  dataAt: number;
  /** Whole frames in the data chunk (its header's length, cut to the file's real size). */
  frames: number;
}

/** The first piece is short so that playback starts at once; the pieces after it grow to this. */
export const firstPieceSeconds = 0.25;
export const pieceSeconds = 4;

/**
 * The layout of a file of `fileSize` bytes whose first bytes are `head`; null when `head` ends
 * before the data chunk's header. Only 16-bit integer samples are played (what the engine writes).
 */
export function pcmLayout(head: Uint8Array, fileSize: number): PcmLayout | null {
  const found = readWavHead(head);
  if (found === null) return null;
  const { channels, rate, blockAlign, bits } = wavFormat(found.fmt);
  const formatTag = found.fmt[0]! | (found.fmt[1]! << 8);
  if (formatTag !== 1 || bits !== 16 || channels < 1 || rate < 1 || blockAlign !== channels * 2) {
    throw new Error('unsupported WAV format (16-bit PCM only)');
  }
  const dataBytes = Math.max(0, Math.min(found.dataLength, fileSize - found.dataAt));
  return { channels, rate, blockAlign, dataAt: found.dataAt, frames: Math.floor(dataBytes / blockAlign) };
}

/** One stretch of frames and the byte range [start, end) of the file that holds it. */
export interface Piece {
  frame: number;
  frames: number;
  start: number;
  end: number;
}

/**
 * The piece that begins at `frame`: `firstPieceSeconds` long when it opens a run of playback
 * (`first`), else `pieceSeconds`, cut at the end of the data; null past the end.
 */
export function pieceAt(layout: PcmLayout, frame: number, first: boolean): Piece | null {
  if (frame >= layout.frames) return null;
  const wanted = Math.max(1, Math.round((first ? firstPieceSeconds : pieceSeconds) * layout.rate));
  const frames = Math.min(wanted, layout.frames - frame);
  const start = layout.dataAt + frame * layout.blockAlign;
  return { frame, frames, start, end: start + frames * layout.blockAlign };
}

/** The little-endian 16-bit frames of `bytes`, one Float32Array per channel in [-1, 1). */
export function pcm16Channels(bytes: Uint8Array, channels: number): Float32Array<ArrayBuffer>[] {
  const frames = Math.floor(bytes.length / (2 * channels));
  const samples = new DataView(bytes.buffer, bytes.byteOffset, frames * 2 * channels);
  const out = Array.from({ length: channels }, () => new Float32Array(frames));
  for (let f = 0; f < frames; f++) {
    for (let c = 0; c < channels; c++) out[c]![f] = samples.getInt16((f * channels + c) * 2, true) / 32768;
  }
  return out;
}
