import { describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { concatWav, parseWav, silence, wavSeconds, writeWav } from './wav';

/** A PCM format block: 16 bytes, or more with an extension (cbSize and its bytes). */
function pcmFormat(rate: number, channels: number, bits: number, extension?: number[]): Uint8Array {
  const align = (channels * bits) / 8;
  const fmt = new Uint8Array(extension ? 18 + extension.length : 16);
  const v = new DataView(fmt.buffer);
  v.setUint16(0, 1, true);
  v.setUint16(2, channels, true);
  v.setUint32(4, rate, true);
  v.setUint32(8, rate * align, true);
  v.setUint16(12, align, true);
  v.setUint16(14, bits, true);
  if (extension) {
    v.setUint16(16, extension.length, true);
    fmt.set(extension, 18);
  }
  return fmt;
}

type Chunk = [id: string, body: Uint8Array];

/** A RIFF/WAVE file of the given chunks; `pad` false leaves out the pad byte of the last chunk. */
function riff(chunks: Chunk[], pad = true): Uint8Array {
  const pieces: number[] = [];
  chunks.forEach(([id, body], n) => {
    const head = new Uint8Array(8);
    for (let i = 0; i < 4; i++) head[i] = id.charCodeAt(i);
    new DataView(head.buffer).setUint32(4, body.length, true);
    pieces.push(...head, ...body);
    if (body.length % 2 === 1 && (pad || n < chunks.length - 1)) pieces.push(0);
  });
  const out = new Uint8Array(12 + pieces.length);
  out.set([...'RIFFxxxxWAVE'].map((c) => c.charCodeAt(0)));
  new DataView(out.buffer).setUint32(4, 4 + pieces.length, true);
  out.set(pieces, 12);
  return out;
}

const bytes = (n: number, seed = 1) => Uint8Array.from({ length: n }, (_, i) => (i * 37 + seed) & 0xff);
const text = (s: string) => new TextEncoder().encode(s);
const mono16 = pcmFormat(24000, 1, 16);
const mono8 = pcmFormat(8000, 1, 8);
const oddFormat = pcmFormat(24000, 1, 16, [7]); // 19 bytes

/** Reads files with Python's wave module: channels, rate, sample width and the frames in hex. */
function readWithPython(files: Uint8Array[]) {
  const script = `
import base64, io, json, sys, wave
out = []
for b64 in json.load(sys.stdin):
    w = wave.open(io.BytesIO(base64.b64decode(b64)))
    out.append([w.getnchannels(), w.getframerate(), w.getsampwidth(), w.readframes(w.getnframes()).hex()])
print(json.dumps(out))
`;
  const input = JSON.stringify(files.map((f) => Buffer.from(f).toString('base64')));
  const run = spawnSync(existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3', ['-c', script], { input, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(run.stderr);
  return JSON.parse(run.stdout) as [number, number, number, string][];
}

describe('parseWav', () => {
  it.each<[string, Uint8Array, Uint8Array, Uint8Array]>([
    ['a plain two-chunk file', riff([['fmt ', mono16], ['data', bytes(10)]]), mono16, bytes(10)],
    ['a LIST chunk before fmt', riff([['LIST', text('INFOISFT')], ['fmt ', mono16], ['data', bytes(4)]]), mono16, bytes(4)],
    ['an odd chunk and its pad byte', riff([['fmt ', mono16], ['junk', bytes(3)], ['data', bytes(6)]]), mono16, bytes(6)],
    ['two fmt chunks: the second counts', riff([['fmt ', mono8], ['fmt ', mono16], ['data', bytes(2)]]), mono16, bytes(2)],
    ['an odd format block', riff([['fmt ', oddFormat], ['data', bytes(8)]]), oddFormat, bytes(8)],
    ['an odd last data chunk without its pad', riff([['fmt ', mono8], ['data', bytes(5)]], false), mono8, bytes(5)],
    ['chunks behind data', riff([['fmt ', mono16], ['data', bytes(2)], ['cue ', bytes(9)]]), mono16, bytes(2)],
  ])('reads %s', (_, file, fmt, data) => {
    const parts = parseWav(file);
    expect(parts.fmt).toEqual(fmt);
    expect(parts.data).toEqual(data);
    expect(parts.data.buffer).toBe(file.buffer);
  });

  it.each<[string, Uint8Array, string]>([
    ['a short input', text('RIFF1234WAV'), 'not a RIFF/WAVE file'],
    ['no RIFF', text('RIFX\0\0\0\0WAVEfmt '), 'not a RIFF/WAVE file'],
    ['no WAVE', text('RIFF\0\0\0\0AVI fmt '), 'not a RIFF/WAVE file'],
    ['a data length past the end', riff([['fmt ', mono16], ['data', bytes(8)]]).subarray(0, 50), 'truncated data chunk'],
    ['a LIST length past the end', riff([['LIST', bytes(20)], ['fmt ', mono16]]).subarray(0, 30), 'truncated LIST chunk'],
    ['a short fmt', riff([['fmt ', bytes(14)], ['data', bytes(2)]]), 'fmt chunk too short'],
    ['data first', riff([['data', bytes(2)], ['fmt ', mono16]]), 'data chunk before fmt chunk'],
    ['no data', riff([['fmt ', mono16], ['LIST', bytes(4)]]), 'no data chunk'],
    ['a lower-case data id', riff([['fmt ', mono16], ['DATA', bytes(2)]]), 'no data chunk'],
  ])('refuses %s', (_, file, message) => {
    expect(() => parseWav(file)).toThrow(new Error(message));
  });
});

// Python's wave module reads some files back: generous time for a loaded machine.
describe('writeWav', { timeout: 30000 }, () => {
  it.each<[string, Uint8Array, number, number]>([
    ['even data', mono16, 10, 54],
    ['odd data: a pad byte counted in RIFF only', mono8, 5, 50],
    ['an odd format block: padded too', oddFormat, 4, 52],
  ])('lays out %s', (_, fmt, dataLength, fileLength) => {
    const data = bytes(dataLength);
    const file = writeWav({ fmt, data });
    const v = new DataView(file.buffer);
    expect(file.length).toBe(fileLength);
    expect(v.getUint32(4, true)).toBe(fileLength - 8);
    expect(v.getUint32(16, true)).toBe(fmt.length);
    expect(v.getUint32(fileLength - dataLength - (dataLength % 2) - 4, true)).toBe(dataLength);
    if (dataLength % 2) expect(file[fileLength - 1]).toBe(0);
    if (fmt.length % 2) expect(file[20 + fmt.length]).toBe(0);
    expect(parseWav(file)).toEqual({ fmt, data });
  });

  it('writes what an independent reader reads back: odd and even lengths, odd format block, extra chunks dropped', () => {
    const stereo = pcmFormat(44100, 2, 16);
    const cases: Array<[Uint8Array, Uint8Array]> = [
      [mono16, bytes(20)],
      [mono8, bytes(7)],
      [mono8, bytes(1)],
      [oddFormat, bytes(12)],
      [stereo, bytes(16)],
      [mono16, bytes(0)],
    ];
    // Each case also passes through a file with LIST and odd chunks around it first.
    const written = cases.map(([fmt, data]) =>
      writeWav(parseWav(riff([['LIST', text('INFOIART')], ['fmt ', fmt], ['odd!', bytes(5)], ['data', data], ['id3 ', bytes(3)]]))),
    );
    for (const file of written) expect(Buffer.from(file.subarray(12, 16)).toString('latin1')).toBe('fmt ');
    const read = readWithPython(written);
    read.forEach(([channels, rate, width, frames], n) => {
      const [fmt, data] = cases[n]!;
      const v = new DataView(fmt.buffer, fmt.byteOffset);
      expect([channels, rate, width]).toEqual([v.getUint16(2, true), v.getUint32(4, true), v.getUint16(14, true) / 8]);
      expect(frames).toBe(Buffer.from(data).toString('hex'));
    });
  });
});

describe('concatWav', { timeout: 30000 }, () => {
  it('joins the data of files of one format in order, whatever their extra chunks', () => {
    const a = riff([['LIST', bytes(4)], ['fmt ', mono8], ['data', bytes(3, 1)]]);
    const b = writeWav({ fmt: mono8, data: bytes(4, 2) });
    const c = riff([['fmt ', mono8], ['data', bytes(5, 3)]], false);
    const joined = concatWav([a, b, c]);
    expect(joined).toEqual(writeWav({ fmt: mono8, data: Uint8Array.from([...bytes(3, 1), ...bytes(4, 2), ...bytes(5, 3)]) }));
    expect(readWithPython([joined])[0]![3]).toBe(Buffer.from(parseWav(joined).data).toString('hex'));
  });

  it('of one file gives a freshly written two-chunk file', () => {
    const one = riff([['fmt ', mono16], ['smpl', bytes(6)], ['data', bytes(8)]]);
    expect(concatWav([one])).toEqual(writeWav({ fmt: mono16, data: bytes(8) }));
  });

  it.each<[string, Uint8Array[], string]>([
    ['an empty list', [], 'no WAV to concatenate'],
    ['a second file differing only in an extension byte', [writeWav({ fmt: pcmFormat(24000, 1, 16, [1]), data: bytes(2) }), writeWav({ fmt: pcmFormat(24000, 1, 16, [2]), data: bytes(2) })], 'WAV #1 has a different format from #0'],
    ['a third file of another rate', [writeWav({ fmt: mono16, data: bytes(2) }), writeWav({ fmt: mono16, data: bytes(2) }), writeWav({ fmt: pcmFormat(44100, 1, 16), data: bytes(2) })], 'WAV #2 has a different format from #0'],
    ['a broken file among them', [writeWav({ fmt: mono16, data: bytes(2) }), text('RIFF')], 'not a RIFF/WAVE file'],
  ])('refuses %s', (_, files, message) => {
    expect(() => concatWav(files)).toThrow(new Error(message));
  });
});

describe('wavSeconds and silence', () => {
  it.each<[string, number, Uint8Array, number]>([
    ['0.15 s at 48,000 bytes a second, 2-byte frames', 0.15, mono16, 7200],
    ['-1 s', -1, mono16, 0],
    ['a rate of 0', 2, pcmFormat(0, 1, 16), 0],
    ['a fraction of a frame, rounded half up', 1.5 / 8000, mono8, 2],
    ['stereo frames stay whole', 0.00001, pcmFormat(44100, 2, 16), 0],
    ['stereo: 1 s', 1, pcmFormat(44100, 2, 16), 176400],
  ])('silence of %s', (_, seconds, fmt, dataLength) => {
    const file = silence(seconds, fmt);
    const { data } = parseWav(file);
    expect(data.length).toBe(dataLength);
    expect(data.every((b) => b === 0)).toBe(true);
    const byteRate = new DataView(fmt.buffer).getUint32(8, true);
    expect(wavSeconds(file)).toBe(byteRate === 0 ? 0 : dataLength / byteRate);
  });

  it('measures the data without its pad byte, unrounded', () => {
    expect(wavSeconds(writeWav({ fmt: mono8, data: bytes(3) }))).toBe(3 / 8000);
    expect(wavSeconds(writeWav({ fmt: mono16, data: bytes(0) }))).toBe(0);
  });
});
