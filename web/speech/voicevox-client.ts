// The page's client of the VOICEVOX engine. Only the voice list is asked here so far.
import type { FetchLike } from '../shell/fetch-types';

export interface VoicevoxStyle {
  name: string;
  id: number;
}

export interface VoicevoxSpeaker {
  name: string;
  styles: VoicevoxStyle[];
}

/** The engine answered outside 200 to 299. */
export class VoicevoxError extends Error {
  override readonly name = 'VoicevoxError';
  readonly status: number;
  readonly endpoint: string;

  constructor(endpoint: string, status: number) {
    super(`VOICEVOX ${endpoint} returned ${status}`);
    this.status = status;
    this.endpoint = endpoint;
  }
}

export interface VoicevoxClientOptions {
  baseUrl?: string;
  fetch?: FetchLike;
  timeoutMs?: number;
}

export class VoicevoxClient {
  readonly baseUrl: string;
  readonly timeoutMs: number;
  private readonly fetchFn: FetchLike;

  constructor(options: VoicevoxClientOptions = {}) {
    this.baseUrl = (options.baseUrl ?? 'http://127.0.0.1:50021').replace(/\/+$/, '');
    this.fetchFn = options.fetch ?? ((url, init) => fetch(url, init as RequestInit));
    this.timeoutMs = options.timeoutMs ?? 60000;
  }

  /** The engine's speakers in its order, each with its styles; every other field is dropped. */
  async speakers(): Promise<VoicevoxSpeaker[]> {
    const answer = await this.fetchFn(this.baseUrl + '/speakers', {
      method: 'GET',
      signal: AbortSignal.timeout(this.timeoutMs),
    });
    if (!answer.ok) throw new VoicevoxError('/speakers', answer.status);
    return readSpeakers(await answer.json());
  }
}

function readSpeakers(value: unknown): VoicevoxSpeaker[] {
  if (!Array.isArray(value)) throw new TypeError('VOICEVOX /speakers: the answer is not a list');
  return value.map((speaker: { name?: unknown; styles?: unknown }) => {
    if (typeof speaker?.name !== 'string' || !Array.isArray(speaker.styles)) {
      throw new TypeError('VOICEVOX /speakers: a speaker without name or styles');
    }
    const styles = speaker.styles.map((style: { name?: unknown; id?: unknown }) => {
      if (typeof style?.name !== 'string' || !Number.isInteger(style.id)) {
        throw new TypeError('VOICEVOX /speakers: a style without name or id');
      }
      return { name: style.name, id: style.id as number };
    });
    return { name: speaker.name, styles };
  });
}
