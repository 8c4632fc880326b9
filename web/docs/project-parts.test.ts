// Reading an opened project from its compressed parts, over the test equipment's native side.
import { describe, expect, it } from 'vitest';
import { gzip, PartFiles } from '../testing/fake-native';
import { partsAhead, readProjectParts } from './project-parts';
import { damagedMessage } from '../core/base/gunzip';
import { loadSample } from '../core/check/sample-project';
import { writeProject } from '../core/docs/project-file';
import { readProject } from '../core/docs/project-read';
import { wholeClock } from '../core/base/slices';

// Parts of an odd size, so that part edges fall inside characters and inside JSON tokens.
const partBytes = 1001;
const text = writeProject({ ...loadSample().project, text: '吾輩は猫である。名前はまだ無い。\n'.repeat(400) });
const size = new TextEncoder().encode(text).length;

/** The native side over `text`; `damage` may change a part's answer on its way to the page. */
function native(damage: (at: number, part: Uint8Array) => Promise<Uint8Array> | Uint8Array = (_, part) => part) {
  const files = new PartFiles(partBytes);
  const opened = files.open({ name: '長い.sorumika.json', text });
  if (opened === null || !('parts' in opened)) throw new Error('not opened in parts');
  const asked: number[] = [];
  let waiting = 0;
  let mostWaiting = 0;
  const bridge = {
    async readPart(id: string, at: number) {
      asked.push(at);
      mostWaiting = Math.max(mostWaiting, ++waiting);
      try {
        const answer = await files.read(id, at);
        if ('err' in answer) throw answer.err;
        return await damage(at, answer.ok as Uint8Array);
      } finally {
        waiting--;
      }
    },
  };
  return { bridge, opened, asked, mostWaiting: () => mostWaiting };
}

describe('readProjectParts', () => {
  it('reads the project the whole text gives, asking every part once, in order, a few ahead', async () => {
    const { bridge, opened, asked, mostWaiting } = native();
    const shown: number[] = [];
    const record = await readProjectParts(bridge, opened, (done, total) => shown.push(done / total), wholeClock);
    expect(record).toEqual(readProject(text));
    const count = Math.ceil(size / partBytes);
    expect(count).toBeGreaterThan(partsAhead + 2);
    // Then the read from the end, which lets the file go.
    expect(asked).toEqual([...Array.from({ length: count }, (_, k) => k * partBytes), size]);
    expect(mostWaiting()).toBe(partsAhead + 1);
    expect(shown.at(-1)).toBe(1);
    expect(shown.every((share, i) => i === 0 || share > shown[i - 1]!)).toBe(true);
  });

  const flipped = async (part: Uint8Array) => {
    const copy = part.slice();
    copy[copy.length >> 1]! ^= 0x55;
    return copy;
  };
  it.each([
    ['damaged on the way', (part: Uint8Array) => flipped(part), damagedMessage],
    ['of another part', async () => gzip(new TextEncoder().encode(' '.repeat(partBytes - 1))), damagedMessage],
    ['empty (the file was cut short)', () => new Uint8Array(0), 'ファイルが読んでいるあいだに変わりました。もう一度開いてください'],
  ])('refuses a part %s with a message and lets the file go', async (_, damage, message) => {
    const { bridge, opened, asked } = native((at, part) => (at === 3 * partBytes ? damage(part) : part));
    await expect(readProjectParts(bridge, opened, () => {}, wholeClock)).rejects.toThrow(message);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(asked.at(-1)).toBe(size);
  });
});
