import { describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { firstPieceSeconds, pcm16Channels, pcmLayout, pieceAt, pieceSeconds, type PcmLayout } from './pcm-pieces';

/**
 * A WAV written by Python's wave module with a "LIST" chunk put before the data, and the samples
 * Python reads back from it, one list per channel.
 */
function pythonWav(channels: number, rate: number, frames: number, sampleWidth = 2): { file: Uint8Array; samples: number[][] } {
  const script = `
import io, json, math, struct, sys, wave
channels, rate, frames, width = map(int, sys.argv[1:])
buf = io.BytesIO()
w = wave.open(buf, 'wb'); w.setnchannels(channels); w.setsampwidth(width); w.setframerate(rate)
vals = [[int(32767 * math.sin(f * (c + 1) * 0.013)) if width == 2 else (f * 7 + c) % 256 for c in range(channels)] for f in range(frames)]
w.writeframes(b''.join(struct.pack('<%dh' % channels, *v) if width == 2 else bytes(v) for v in vals)); w.close()
raw = buf.getvalue()
# An extra chunk before the data, as some writers add: readers must walk past it.
listed = raw[:36] + b'LIST' + struct.pack('<I', 5) + b'INFOx' + b'\\0' + raw[36:]
listed = listed[:4] + struct.pack('<I', len(listed) - 8) + listed[8:]
r = wave.open(io.BytesIO(listed))
data = r.readframes(r.getnframes())
samples = [list(struct.unpack_from('<%dh' % (len(data) // 2), data)[c::channels]) for c in range(channels)] if width == 2 else []
print(json.dumps({'file': listed.hex(), 'samples': samples}))
`;
  const python = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
  const run = spawnSync(python, ['-c', script, String(channels), String(rate), String(frames), String(sampleWidth)], { encoding: 'utf8', maxBuffer: 1 << 28 });
  if (run.status !== 0) throw new Error(run.stderr);
  const out = JSON.parse(run.stdout) as { file: string; samples: number[][] };
  return { file: Uint8Array.from(Buffer.from(out.file, 'hex')), samples: out.samples };
}

/** Every piece from `frame` to the end, as a run of playback takes them. */
function allPieces(layout: PcmLayout, frame = 0) {
  const pieces = [];
  for (let piece = pieceAt(layout, frame, true); piece !== null; piece = pieceAt(layout, piece.frame + piece.frames, false)) pieces.push(piece);
  return pieces;
}

describe('a WAV cut into pieces', () => {
  it.each([
    ['mono 24 kHz, 10 s', 1, 24000, 240_000],
    ['stereo 44.1 kHz, 9.3 s', 2, 44100, 410_130],
    ['shorter than the first piece', 1, 24000, 100],
  ])('%s: the pieces cover the data once, in order, and decode to what Python reads', (_, channels, rate, frames) => {
    const { file, samples } = pythonWav(channels, rate, frames);
    const layout = pcmLayout(file.subarray(0, 4096), file.length)!;
    expect([layout.channels, layout.rate, layout.frames]).toEqual([channels, rate, frames]);
    const pieces = allPieces(layout);
    expect(pieces[0]!.frames).toBe(Math.min(frames, Math.round(firstPieceSeconds * rate)));
    expect(pieces.slice(1, -1).every((p) => p.frames === pieceSeconds * rate)).toBe(true);
    const decoded = Array.from({ length: channels }, () => new Float32Array(frames));
    let next = 0;
    for (const piece of pieces) {
      expect(piece.frame).toBe(next);
      pcm16Channels(file.subarray(piece.start, piece.end), channels).forEach((part, c) => decoded[c]!.set(part, piece.frame));
      next += piece.frames;
    }
    expect(next).toBe(frames);
    decoded.forEach((channel, c) => expect(Array.from(channel)).toEqual(samples[c]!.map((s) => s / 32768)));
  });

  it('starts a run in the middle at the frame asked for', () => {
    const { file } = pythonWav(2, 8000, 80_000);
    const layout = pcmLayout(file, file.length)!;
    const piece = pieceAt(layout, 12_345, true)!;
    expect(piece).toEqual({ frame: 12_345, frames: 2000, start: layout.dataAt + 12_345 * 4, end: layout.dataAt + 14_345 * 4 });
    expect(pieceAt(layout, layout.frames, false)).toBeNull();
  });

  it('needs the head up to the data chunk, counts only the frames the file holds, and refuses what it cannot play', () => {
    const { file } = pythonWav(1, 24000, 1000);
    const dataAt = pcmLayout(file, file.length)!.dataAt;
    expect(pcmLayout(file.subarray(0, dataAt - 9), file.length)).toBeNull();
    expect(pcmLayout(file.subarray(0, dataAt), file.length)?.frames).toBe(1000);
    // A file cut short after it was written: its header still promises 1000 frames.
    expect(pcmLayout(file, dataAt + 2 * 600 + 1)?.frames).toBe(600);
    const eightBit = pythonWav(1, 8000, 10, 1).file;
    expect(() => pcmLayout(eightBit, eightBit.length)).toThrow('16-bit PCM only');
    expect(() => pcmLayout(new TextEncoder().encode('not a wave file at all'), 22)).toThrow('not a RIFF/WAVE file');
  });
});
