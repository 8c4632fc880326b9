// The reading service's client: six JSON POST operations sent through the given fetch function.
import type { FetchLike } from '../base/fetch-types';

/** The longest text one request may carry, in UTF-16 code units. */
export const maxRequestText = 20000;

/** The service's JSON error body; the page reads only some of its members. */
export interface Problem {
  title?: string;
  error?: string;
  reason?: string;
  available?: number;
  needed?: number;
  [member: string]: unknown;
}

/** A service answer outside 200 to 299. */
export class SoruMikaError extends Error {
  override readonly name = 'SoruMikaError';
  readonly status: number;
  readonly problem: Problem | null;

  constructor(status: number, problem: Problem | null) {
    const title = typeof problem?.title === 'string' ? problem.title : 'error';
    super(`SoruMika API ${status}: ${title}`);
    this.status = status;
    this.problem = problem;
  }
}

/** A reading report for the service; its `text` is held to the request limit. */
export interface FeedbackReport {
  text: string;
  [member: string]: unknown;
}

export interface ServiceClientOptions {
  baseUrl: string;
  fetch: FetchLike;
  timeoutMs?: number;
}

export class ServiceClient {
  readonly baseUrl: string;
  readonly timeoutMs: number;
  private readonly fetchFn: FetchLike;

  constructor(options: ServiceClientOptions) {
    this.baseUrl = options.baseUrl.replace(/\/+$/, '');
    this.fetchFn = options.fetch;
    this.timeoutMs = options.timeoutMs ?? 30000;
  }

  normalize<T = unknown>(text: string, options: object = {}): Promise<T> {
    return this.send('/v1/normalize', { text, options }, text);
  }

  estimate<T = unknown>(text: string, options: object = {}): Promise<T> {
    return this.send('/v1/estimate', { text, options }, text);
  }

  feedback<T = unknown>(report: FeedbackReport): Promise<T> {
    return this.send('/v1/feedback', report, report.text);
  }

  candidates<T = unknown>(surface: string): Promise<T> {
    return this.send('/v1/candidates', { surface });
  }

  range<T = unknown>(request: object): Promise<T> {
    return this.send('/v1/range', request);
  }

  proofread<T = unknown>(request: object): Promise<T> {
    return this.send('/v1/proofread', request, undefined, 120000);
  }

  private async send<T>(path: string, body: object, guarded?: string, minimumMs = 0): Promise<T> {
    if (guarded !== undefined && guarded.length > maxRequestText) {
      throw new RangeError(`text is ${guarded.length} chars; split it with splitByParagraph (max ${maxRequestText})`);
    }
    const answer = await this.fetchFn(this.baseUrl + path, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(body),
      signal: AbortSignal.timeout(Math.max(minimumMs, this.timeoutMs)),
    });
    if (answer.status < 200 || answer.status > 299) {
      throw new SoruMikaError(answer.status, await problemOf(answer.text()));
    }
    return JSON.parse(await answer.text()) as T;
  }
}

async function problemOf(body: Promise<string>): Promise<Problem | null> {
  try {
    const value: unknown = JSON.parse(await body);
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Problem) : null;
  } catch {
    return null;
  }
}
