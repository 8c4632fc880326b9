import { describe, expect, it } from 'vitest';
import { chunkProgress, secondProgress } from './check-progress';

/** Runs a report over (at, done, total) steps with a hand-set clock; answers the lines shown. */
function linesOf(make: typeof chunkProgress, steps: [number, number, number][]): string[] {
  const shown: string[] = [];
  let now = 0;
  const report = make((text) => shown.push(text), () => now);
  for (const [at, done, total] of steps) {
    now = at;
    report(done, total);
  }
  return shown;
}

describe('chunkProgress', () => {
  it.each<[string, [number, number, number][], string[]]>([
    ['no time left before the first answer, nor after the last', [[0, 0, 2], [4000, 1, 2], [8000, 2, 2]], ['読みを確かめています… 0 / 2', '読みを確かめています… 1 / 2・残り約 10 秒', '読みを確かめています… 2 / 2']],
    ['seconds by tens under a minute', [[0, 0, 50], [1000, 1, 50]], ['読みを確かめています… 0 / 50', '読みを確かめています… 1 / 50・残り約 50 秒']],
    ['whole minutes from a minute on, rounded up', [[0, 0, 50], [3000, 1, 50], [9000, 3, 50]], ['読みを確かめています… 0 / 50', '読みを確かめています… 1 / 50・残り約 3 分', '読みを確かめています… 3 / 50・残り約 3 分']],
    ['quick answers each write their line', [[0, 0, 3], [100, 1, 3], [200, 2, 3], [300, 3, 3]], ['読みを確かめています… 0 / 3', '読みを確かめています… 1 / 3・残り約 10 秒', '読みを確かめています… 2 / 3・残り約 10 秒', '読みを確かめています… 3 / 3']],
  ])('%s', (_, steps, lines) => {
    expect(linesOf(chunkProgress, steps)).toEqual(lines);
  });
});

describe('secondProgress', () => {
  it('counts the words, a line at most every quarter second, the first and last always', () => {
    const steps: [number, number, number][] = Array.from({ length: 101 }, (_, done) => [done * 10, done, 100]);
    expect(linesOf(secondProgress, steps)).toEqual([
      '読みを確かめています… VOICEVOX と読み合わせ 0 / 100 語',
      '読みを確かめています… VOICEVOX と読み合わせ 25 / 100 語',
      '読みを確かめています… VOICEVOX と読み合わせ 50 / 100 語',
      '読みを確かめています… VOICEVOX と読み合わせ 75 / 100 語',
      '読みを確かめています… VOICEVOX と読み合わせ 100 / 100 語',
    ]);
  });
});
