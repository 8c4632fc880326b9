// The page's client of the VOICEVOX engine: the voice list, the audio query, the accent phrases
// and the synthesis. It holds nothing but its three settings.
import type { FetchInit, FetchLike } from '../base/fetch-types';

import type { AudioQuery, VoicevoxSpeaker } from './voice-types';

export type { AudioQuery, VoicevoxSpeaker, VoicevoxStyle } from './voice-types';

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
    const answer = await this.send('GET', '/speakers', []);
    return readSpeakers(await answer.json());
  }

  /** The engine's audio query for a text read with the style `speaker`. */
  async audioQuery(text: string, speaker: number): Promise<AudioQuery> {
    const answer = await this.send('POST', '/audio_query', [['speaker', String(speaker)], ['text', text]]);
    return (await answer.json()) as AudioQuery;
  }

  /** The engine's accent phrases for a text, as it gives them. */
  async accentPhrases(text: string, speaker: number): Promise<unknown[]> {
    const answer = await this.send('POST', '/accent_phrases', [['speaker', String(speaker)], ['text', text]]);
    return (await answer.json()) as unknown[];
  }

  /** The WAV file the engine makes of an audio query. */
  async synthesis(query: AudioQuery, speaker: number): Promise<Uint8Array> {
    const answer = await this.send('POST', '/synthesis', [['speaker', String(speaker)]], JSON.stringify(query));
    return new Uint8Array(await answer.arrayBuffer());
  }

  private async send(method: 'GET' | 'POST', path: string, query: [string, string][], body?: string) {
    const url = this.baseUrl + path + (query.length ? '?' + new URLSearchParams(query).toString() : '');
    const init: FetchInit = { method, signal: AbortSignal.timeout(this.timeoutMs) };
    if (body !== undefined) {
      init.headers = { 'content-type': 'application/json', accept: 'audio/wav' };
      init.body = body;
    }
    const answer = await this.fetchFn(url, init);
    if (!answer.ok) throw new VoicevoxError(path, answer.status);
    return answer;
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
