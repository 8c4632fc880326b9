// The few web-platform functions that DOM-free modules may use: they exist in the web view and
// in Node alike and touch no document.
declare function atob(data: string): string;
declare function btoa(data: string): string;

declare class TextDecoder {
  constructor(label?: string, options?: { fatal?: boolean; ignoreBOM?: boolean });
  /** With `stream`, a character cut at the end waits for the next call's bytes. */
  decode(input?: ArrayBufferView | ArrayBuffer, options?: { stream?: boolean }): string;
}

declare class TextEncoder {
  encode(input?: string): Uint8Array;
}

declare class URL {
  constructor(url: string, base?: string);
  readonly pathname: string;
  readonly searchParams: { entries(): IterableIterator<[string, string]> };
}

/** Only carried along in a request's options; DOM-free code never reads it. */
interface AbortSignal {
  readonly aborted: boolean;
}
declare const AbortSignal: {
  timeout(milliseconds: number): AbortSignal;
};

declare class URLSearchParams {
  constructor(init?: [string, string][]);
  toString(): string;
}

/** The platform's fetch, the default transport of a client that is given none. */
type RequestInit = object;
declare function fetch(url: string, init?: RequestInit): Promise<import('./base/fetch-types').FetchResponse>;

declare const performance: { now(): number };
/** Lets long work give the thread back between slices, a task at a time (base/slices.ts). */
declare class MessageChannel {
  readonly port1: { onmessage: ((event: unknown) => void) | null; close(): void };
  readonly port2: { postMessage(message: unknown): void };
}

/** Inflates the bytes written to it (base/gunzip.ts). */
declare class DecompressionStream {
  constructor(format: 'gzip');
  readonly writable: { getWriter(): { write(chunk: Uint8Array): Promise<void>; close(): Promise<void> } };
  readonly readable: {
    getReader(): { read(): Promise<{ done: true; value?: undefined } | { done: false; value: Uint8Array }>; cancel(): Promise<void> };
  };
}
