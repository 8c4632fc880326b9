// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { createRubyImport, rubyQuestion, rubyQuestionText } from './ruby-section';

const ruby = '吾輩《わがはい》は猫である。［＃「猫」に傍点］';

function rubyPage(stored: Record<string, string>, answer = true) {
  const confirmDialog = vi.fn(async () => answer);
  const store = { get: (key: string) => stored[key] ?? null, set: () => {} };
  return { confirmDialog, ruby: createRubyImport({ store, confirmDialog }) };
}

describe('the ruby seam', () => {
  it.each<[string, Record<string, string>, boolean, boolean, boolean]>([
    // name, stored preferences, user answer, asked, imported
    ['asks by default and takes it in on 取り込む', {}, true, true, true],
    ['asks by default and leaves it on そのまま', {}, false, true, false],
    ['takes it in without asking when always', { 'sorumika.rubyMode': 'always' }, false, false, true],
    ['never takes it in', { 'sorumika.rubyMode': 'never' }, true, false, false],
  ])('%s', async (_name, stored, answer, asked, imported) => {
    const { confirmDialog, ruby: seam } = rubyPage(stored, answer);
    const got = await seam.askRubyImport(ruby);
    expect(confirmDialog).toHaveBeenCalledTimes(asked ? 1 : 0);
    expect(got === null ? null : [got.text, got.fixes]).toEqual(
      imported ? ['吾輩は猫である。', [{ begin: 0, end: 2, reading: 'わがはい', from: 'ruby' }]] : null,
    );
  });

  it('asks with the count of rubies and notes and its own buttons', async () => {
    const { confirmDialog, ruby: seam } = rubyPage({});
    await seam.askRubyImport(ruby);
    expect(confirmDialog).toHaveBeenCalledWith(
      'ルビが 1 か所、注記が 1 か所あります。ルビを書いた人の読みとして取り込みますか？\n\n' + rubyQuestion.after,
      { title: '原稿のルビ', ok: '取り込む', cancel: 'そのまま' },
    );
    expect(rubyQuestionText({ fixes: [], bad: 2, notes: 0 })).toMatch(/^ルビが 2 か所あります。/);
  });

  it('wants nothing of a text without ruby and asks nothing', async () => {
    const { confirmDialog, ruby: seam } = rubyPage({});
    expect(seam.wantsImport('ただの文。')).toBe(false);
    expect(await seam.askRubyImport('ただの文。')).toBeNull();
    expect(confirmDialog).not.toHaveBeenCalled();
  });
});
