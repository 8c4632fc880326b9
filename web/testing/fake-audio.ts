// Test equipment for streamed playback: an audio context whose clock the test moves, which
// records what is scheduled and ends sources as the clock passes them, and a file served in
// byte ranges as the page's own origin serves it.
import { writeWav } from '../core/speech/wav';

export interface ScheduledSource {
  when: number;
  frames: number;
  rate: number;
  samples: Float32Array[];
  stopped: boolean;
  ended: boolean;
  onended: (() => void) | null;
}

export class FakeAudioContext {
  currentTime = 0;
  state: AudioContextState = 'suspended';
  readonly destination = {} as AudioDestinationNode;
  readonly sources: ScheduledSource[] = [];

  async resume(): Promise<void> {
    this.state = 'running';
  }

  async suspend(): Promise<void> {
    this.state = 'suspended';
  }

  createBuffer(channels: number, frames: number, rate: number) {
    const samples = Array.from({ length: channels }, () => new Float32Array(frames));
    return { length: frames, sampleRate: rate, samples, copyToChannel: (data: Float32Array, c: number) => samples[c]!.set(data) };
  }

  createBufferSource() {
    const started = (source: ScheduledSource) => this.sources.push(source);
    let buffer: ReturnType<FakeAudioContext['createBuffer']> | null = null;
    const source: ScheduledSource & Record<string, unknown> = {
      when: Number.NaN,
      frames: 0,
      rate: 0,
      samples: [],
      stopped: false,
      ended: false,
      onended: null,
      connect() {},
      set buffer(b: ReturnType<FakeAudioContext['createBuffer']>) {
        buffer = b;
      },
      start(when: number) {
        source.when = when;
        source.frames = buffer!.length;
        source.rate = buffer!.sampleRate;
        source.samples = buffer!.samples;
        started(source);
      },
      stop() {
        source.stopped = true;
      },
    };
    return source as unknown as AudioBufferSourceNode;
  }

  /** The sources scheduled and neither stopped nor ended: what is held ahead. */
  live(): ScheduledSource[] {
    return this.sources.filter((s) => !s.stopped && !s.ended);
  }

  /** Moves the clock by `seconds`, ending (in start order) every live source it passes. */
  advance(seconds: number): void {
    this.currentTime += seconds;
    for (const source of this.live()) {
      if (source.when + source.frames / source.rate <= this.currentTime + 1e-9) {
        source.ended = true;
        source.onended?.();
      }
    }
  }
}

/** A 16-bit mono WAV of `frames` frames at `rate` whose sample f is (f mod 20000) - 10000. */
export function rampWav(frames: number, rate: number): Uint8Array {
  const fmt = new Uint8Array(16);
  const v = new DataView(fmt.buffer);
  v.setUint16(0, 1, true);
  v.setUint16(2, 1, true);
  v.setUint32(4, rate, true);
  v.setUint32(8, rate * 2, true);
  v.setUint16(12, 2, true);
  v.setUint16(14, 16, true);
  const data = new Uint8Array(frames * 2);
  const samples = new DataView(data.buffer);
  for (let f = 0; f < frames; f++) samples.setInt16(f * 2, (f % 20000) - 10000, true);
  return writeWav({ fmt, data });
}

/** A fetch that serves `file` in byte ranges as the chapter route does (206, or 416 past the end). */
export function rangedFetch(file: Uint8Array) {
  const asked: Array<[number, number]> = [];
  const fetch = async (_url: string, init?: RequestInit): Promise<Response> => {
    const range = /^bytes=(\d+)-(\d+)$/.exec(new Headers(init?.headers).get('Range') ?? '');
    if (!range) throw new Error('only single ranges are served');
    const start = Number(range[1]);
    const end = Math.min(Number(range[2]), file.length - 1);
    if (start >= file.length) return new Response(null, { status: 416, headers: { 'Content-Range': `bytes */${file.length}` } });
    asked.push([start, end + 1]);
    return new Response(file.slice(start, end + 1), { status: 206, headers: { 'Content-Range': `bytes ${start}-${end}/${file.length}` } });
  };
  return { fetch, asked };
}
