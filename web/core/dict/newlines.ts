// Line ends of text read from a file.

/** One leading byte-order mark removed, every CR LF and every lone CR turned into LF. */
export function normalizeNewlines(text: string): string {
  const start = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  const body = start === 0 ? text : text.slice(start);
  return body.indexOf('\r') < 0 ? body : body.replace(/\r\n?/g, '\n');
}
