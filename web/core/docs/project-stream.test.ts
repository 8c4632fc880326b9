import { describe, expect, it } from 'vitest';
import { ProjectStream } from './project-stream';
import { NotUtf8 } from './part-text';
import { writeProject, type ProjectFile } from './project-file';
import { maxNesting, readProject } from './project-read';
import { normalizeNewlines } from '../dict/newlines';
import { loadSample } from '../check/sample-project';
import { wholeClock } from '../base/slices';

/**
 * The reader of a whole text, as the open did it (the file's text as it was, byte-order mark and
 * all, through normalizeNewlines and readProject): the record's JSON, or the refusal's message.
 */
function reference(bytes: Uint8Array): string {
  try {
    return JSON.stringify(readProject(normalizeNewlines(new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes))));
  } catch (e) {
    return (e as Error).message;
  }
}

/** The piece-wise reader over the bytes cut into pieces of `size`: the same kind of answer. */
async function streamed(bytes: Uint8Array, size: number): Promise<string> {
  const reader = new ProjectStream();
  try {
    for (let at = 0; at < bytes.length && !reader.settled; at += size) await reader.push(bytes.subarray(at, at + size), wholeClock);
    return JSON.stringify(await reader.end(wholeClock));
  } catch (e) {
    return (e as Error).message;
  }
}

const encode = (text: string) => new TextEncoder().encode(text);
const sample = (): ProjectFile => loadSample().project;
const written = writeProject(sample());
const deep = (n: number) => '['.repeat(n) + ']'.repeat(n);
const nested = (inner: string) => written.replace('"warnings": [', `"warnings": [${inner}, `);

/** A small file with something in every part: the sample cut to a sentence, two of each check list. */
function smallFile(): string {
  const record = sample();
  const checked = record.checked!;
  const text = record.text.slice(0, 40);
  const inText = <T extends { end: number }>(list: T[]) => list.filter((item) => item.end <= text.length).slice(0, 2);
  return writeProject({
    ...record,
    text,
    fixes: [{ begin: 0, end: 1, reading: 'あ', from: 'ruby' }],
    checked: { ...checked, decisions: inText(checked.decisions), sites: inText(checked.sites), tokens: inText(checked.tokens) },
    script: { ...record.script, cast: [{ name: '太郎', speaker: 1, query: { speedScale: 1.5 } }] },
  });
}

/** Files the reader takes, and files it refuses for each of its three reasons. */
const files: [string, string][] = [
  ['the sample as the writer writes it', written],
  ['the sample compact', JSON.stringify(sample())],
  ['CR LF line ends and tabs', written.replace(/\n/g, '\r\n').replace(/ {2}/g, '\t')],
  ['lone CR line ends and a byte-order mark', `\ufeff${written.replace(/\n/g, '\r')}`],
  ['only version and text, escapes in keys and text', '{"\\u0076ersion":1,"text":"\\"\\\\\\n\\ud842\\udfb7吾輩\\u0000"}'],
  ['a key twice: the last value counts', '{"version":2,"text":"あ","text":"いい","fixes":[{"begin":0,"end":1,"reading":"い"}]}'],
  ['extra keys kept in check elements', written.replace('"surface": "吾輩"', '"extra": {"a": [1, {"b": null}]}, "surface": "吾輩"')],
  ['empty lists and objects with space inside', '{ "version" : 2 , "text" : "" , "fixes" : [ ] , "checked" : { "decisions" : [ ] , "sites" : [\n] , "tokens" : [] , "degraded" : false , "warnings" : [ ] } , "script" : { "on" : true , "cast" : [ ] } }'],
  ['nesting one below the limit', nested(deep(maxNesting - 4))],
  ['nesting at the limit', nested(deep(maxNesting - 3))],
  ['nesting past the limit after a syntax error', `{"version": 2, x ${deep(maxNesting)}}`],
  ['nesting past the limit, characters cut by the piece that went too deep', `${'['.repeat(maxNesting)}あいう`],
  ['brackets inside strings do not nest', `{"version":2,"text":"${'['.repeat(maxNesting)}"}`],
  ['empty', ''],
  ['white space only', ' \n\t'],
  ['a trailing comma in a list', written.replace(/("tokens": \[[^\]]*\})/, '$1,')],
  ['a trailing comma in an object', '{"version":2,"text":"",}'],
  ['a missing colon', '{"version" 2,"text":""}'],
  ['a missing comma', '{"version":2 "text":""}'],
  ['a list closed by a brace', '{"version":2,"text":"","fixes":[}'],
  ['an object closed by a bracket', '{"version":2,"text":""]'],
  ['an element left out', '{"version":2,"text":"","word_dicts":["a",,"b"]}'],
  ['an element left out between spaces', '{"version":2,"text":"","word_dicts":["a", ,"b"]}'],
  ['a raw line feed inside a string', '{"version":2,"text":"a\nb"}'],
  ['a bad escape', '{"version":2,"text":"\\x"}'],
  ['a cut-off file', written.slice(0, written.length - 10)],
  ['two values', `${written} {}`],
  ['a non-JSON space (no-break space)', `{"version":2,\u00a0"text":""}`],
  ['a second byte-order mark', `\ufeff\ufeff${written}`],
  ['a key that is not a string', '{version:2,"text":""}'],
  ['a list at the top', '[1, 2, 3]'],
  ['a string at the top', '"text"'],
  ['a check record with chunks', written.replace('"degraded":', '"chunks": [], "degraded":')],
  ['a fix past the end of the text', '{"version":2,"text":"ab","fixes":[{"begin":1,"end":3,"reading":"い"}]}'],
  ['a token without is_oov', written.replace('"is_oov": false', '"is_oov_": false')],
  ['a key "__proto__" at the top', '{"version":2,"text":"","__proto__":{}}'],
  ['a key "__proto__" in a check element', written.replace('"surface": "吾輩"', '"__proto__": 1, "surface": "吾輩"')],
];

describe('ProjectStream', () => {
  it.each(files)('answers as the whole-text reader: %s', async (_, text) => {
    const bytes = encode(text);
    const expected = reference(bytes);
    for (const size of [1, 2, 3, 7, 4096, Math.max(1, bytes.length)]) expect([size, await streamed(bytes, size)]).toEqual([size, expected]);
  });

  it('answers as the whole-text reader for many small faults in a file (every cut of the bytes)', async () => {
    // Each file: a small project with one character taken out, put in twice, or replaced by one of
    // JSON's own characters; a fixed walk over the positions.
    const inserts = ['"', '\\', ',', ':', '[', ']', '{', '}', ' ', '0', 'ー'];
    const small = smallFile();
    const faults: string[] = [];
    for (let at = 0, k = 0; at < small.length; at += 1 + (k % 3), k++) {
      faults.push(small.slice(0, at) + small.slice(at + 1));
      faults.push(small.slice(0, at) + inserts[k % inserts.length]! + small.slice(at));
      faults.push(small.slice(0, at) + inserts[(k * 7) % inserts.length]! + small.slice(at + 1));
    }
    const outcomes = new Set<string>();
    for (const [k, text] of faults.entries()) {
      const bytes = encode(text);
      const expected = reference(bytes);
      outcomes.add(expected.startsWith('{') ? 'record' : expected);
      expect([k, await streamed(bytes, 1 + (k % 7))]).toEqual([k, expected]);
    }
    // The walk reached files of every kind: taken, not JSON, wrong shape.
    expect(outcomes.size).toBeGreaterThanOrEqual(3);
  }, 120_000);

  it.each([
    ['a byte that starts no character', [0x7b, 0xff, 0x7d]],
    ['a character cut off at the end', [...encode('{"version":2,"text":"'), 0xe5, 0x90]],
    ['an encoded surrogate', [...encode('{"text":"'), 0xed, 0xa0, 0x80, ...encode('"}')]],
  ])('says when the bytes are not UTF-8: %s', async (_, bytes) => {
    for (const size of [1, 3, bytes.length]) {
      const reader = new ProjectStream();
      const read = async () => {
        for (let at = 0; at < bytes.length; at += size) await reader.push(Uint8Array.from(bytes.slice(at, at + size)), wholeClock);
        return reader.end(wholeClock);
      };
      await expect(read()).rejects.toBeInstanceOf(NotUtf8);
    }
  });

  it('gives the thread back while it reads', async () => {
    const clock = { pauses: 0, due: () => true, pause: async () => void clock.pauses++ };
    const reader = new ProjectStream();
    const long = { ...sample(), text: `${'あ'.repeat(200_000)}${sample().text}` };
    await reader.push(encode(writeProject(long)), clock);
    expect((await reader.end(clock)).text === long.text).toBe(true);
    expect(clock.pauses).toBeGreaterThan(2);
  });
});
