// Byte ranges of a file served on the page's own origin, fetched as the stream player asks.
import type { ReadRange } from './stream-player';

type Fetch = (input: string, init: RequestInit) => Promise<Response>;

/** The whole size from a Content-Range header "bytes a-b/size"; null when it gives none. */
export function rangeTotal(header: string | null): number | null {
  const total = /^bytes (?:\d+-\d+|\*)\/(\d+)$/.exec(header ?? '')?.[1];
  return total === undefined ? null : Number(total);
}

/** Reads [start, end) of the file at `url` with a Range request; the answer may end earlier at the file's end. */
export function rangedReader(fetchFrom: Fetch, url: string): ReadRange {
  return async (start, end) => {
    const answer = await fetchFrom(url, { headers: { Range: `bytes=${start}-${end - 1}` } });
    if (answer.status !== 206) throw new Error(`range ${start}-${end - 1} answered ${answer.status}`);
    const size = rangeTotal(answer.headers.get('Content-Range'));
    if (size === null) throw new Error('no file size in the answer');
    return { bytes: new Uint8Array(await answer.arrayBuffer()), size };
  };
}
