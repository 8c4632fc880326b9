import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { projectBytes } from './project-bytes';
import { writeProject, type ProjectFile } from './project-file';
import { readProject } from './project-read';
import { ProjectStream } from './project-stream';
import { loadSample } from '../check/sample-project';
import type { AnalysisToken, ReadingDecision } from '../check/check-types';
import type { SliceClock } from '../base/slices';

const decoder = new TextDecoder('utf-8', { fatal: true });

function countingClock(): SliceClock & { pauses: number } {
  const clock = { pauses: 0, due: () => true, pause: async () => void clock.pauses++ };
  return clock;
}

/** The corpus manuscripts, longest first, joined and repeated to `length` units. */
function novel(length: number): string {
  const dir = join(__dirname, '..', '..', '..', '..', 'shared', 'corpus');
  const texts = readdirSync(dir)
    .filter((name) => name.endsWith('.utf8.txt'))
    .map((name) => readFileSync(join(dir, name), 'utf8'))
    .sort((a, b) => b.length - a.length)
    .join('\n');
  return texts.repeat(Math.ceil(length / texts.length)).slice(0, length);
}

/** A checked project over the text: a token per one or two units, a decision per ten. */
function checkedProject(text: string): ProjectFile {
  const sample = loadSample().project;
  const tokens: AnalysisToken[] = [];
  for (let at = 0, n = 0; at < text.length; n++) {
    const end = Math.min(text.length, at + 1 + (n % 2));
    const surface = text.slice(at, end);
    tokens.push({ index: tokens.length, surface, begin: at, end, reading: 'よみ', reading_raw: 'ヨミ', pos: ['名詞', '一般'], dictionary_form: surface, is_oov: false });
    at = end;
  }
  const decisions: ReadingDecision[] = [];
  for (let at = 0; at + 2 <= text.length; at += 10) {
    decisions.push({ site_id: `s${at}`, entry_id: 'h', surface: text.slice(at, at + 2), begin: at, end: at + 2, reading: 'よみ', source: 'zel', confidence: 0.5, probabilities: { よみ: 0.5 }, tokenizer_reading: 'よみ', changed_from_tokenizer: false, latency_ms: 1 });
  }
  const fixes = decisions.filter((_, k) => k % 50 === 0).map(({ begin, end }) => ({ begin, end, reading: 'よみ', from: 'ruby' as const }));
  return { ...sample, text, fixes, pinned: [], checked: { decisions, sites: [], tokens, degraded: false, warnings: ['chunk 0: 注意'] } };
}

describe('projectBytes', () => {
  it.each<[string, (record: ProjectFile) => ProjectFile]>([
    ['the sample as it is', (r) => r],
    ['no check, empty lists', (r) => ({ ...r, checked: null, fixes: [], pinned: [], second_entries: [] })],
    [
      'values JSON leaves out or writes as null, and text JSON must escape',
      (r) => ({
        ...r,
        text: '改行\n"引用"\\ \u2028 𠮷 \u0000',
        domain: null,
        fixes: [{ begin: 0, end: 1, reading: 'かい', from: undefined } as unknown as ProjectFile['fixes'][number]],
        word_dicts: [undefined, 'mine'] as unknown as string[],
        chapters: { ...r.chapters, done: [] },
      }),
    ],
    [
      'lists longer than a run, elements taken apart among those written whole',
      (r) => {
        const fix = { begin: 0, end: 1, reading: 'かい' };
        const mixed = [fix, 'a', null, undefined, () => 1, [1, [2, { b: '改\n行' }]], fix, new Date(0), {}, []];
        return {
          ...r,
          fixes: Array.from({ length: 90 }, (_, i) => mixed[i % mixed.length]) as unknown as ProjectFile['fixes'],
          checked: { decisions: [], sites: [], tokens: Array.from({ length: 70 }, (_, i) => mixed[(i * 3) % mixed.length]), degraded: false, warnings: [] } as unknown as ProjectFile['checked'],
        };
      },
    ],
  ])('writes exactly the text of writeProject: %s', async (_, change) => {
    const record = change(loadSample().project);
    expect(decoder.decode(await projectBytes(record, countingClock()))).toBe(writeProject(record));
  });

  it.each([200_000, 1_000_000])('writes a checked novel of %i units byte for byte, and it reads back (whole, and in parts) to the same bytes', async (length) => {
    const record = checkedProject(novel(length));
    const clock = countingClock();
    const bytes = await projectBytes(record, clock);
    const text = decoder.decode(bytes);
    // Compared whole, without a matcher's element-by-element walk (or diff) over 100 MB.
    expect(text === writeProject(record)).toBe(true);
    expect(clock.pauses).toBeGreaterThan(100);
    const reopened = readProject(text);
    expect(reopened.text === record.text).toBe(true);
    expect(reopened.checked!.tokens).toHaveLength(record.checked!.tokens.length);
    expect(Buffer.compare(await projectBytes(reopened, countingClock()), bytes)).toBe(0);
    // Opened as the open button does, from its bytes in parts (cut inside characters), and saved again.
    const stream = new ProjectStream();
    const part = 8 * 1024 * 1024 + 1;
    for (let at = 0; at < bytes.length; at += part) await stream.push(bytes.subarray(at, at + part), countingClock());
    const streamed = await stream.end(countingClock());
    expect(streamed.checked!.decisions).toHaveLength(record.checked!.decisions.length);
    expect(Buffer.compare(await projectBytes(streamed, countingClock()), bytes)).toBe(0);
  }, 600_000);
});
