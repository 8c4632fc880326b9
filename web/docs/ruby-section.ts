// Manuscript ruby in opened and pasted text: whether to take it in, the question, and what the
// open or paste message says about it. Fills the shell's ruby seam.
import type { DocsContext } from './context';
import type { PageSection } from '../shell/section';
import { rubyBracketsOn, rubyModeSetting } from '../core/base/preferences';
import { hasRuby, importRuby, type RubyImport } from '../core/docs/aozora-import';
import { rubySummary } from '../core/docs/ruby-summary';
import { keepAsIsText } from '../core/base/common-texts';

export const rubyQuestion = {
  title: '原稿のルビ',
  ok: '取り込む',
  cancel: keepAsIsText,
  after:
    '取り込むと、記号（《》｜［＃…］）を取り除いた本文にし、ルビの読みをその位置の直しにします（AI には問いません）。「そのまま」なら記号も本文として扱います（読み上げにも入ります）。',
} as const;

export function rubyQuestionText(imported: Pick<RubyImport, 'fixes' | 'bad' | 'notes'>): string {
  const count = imported.fixes.length + imported.bad;
  const notes = imported.notes > 0 ? `、注記が ${imported.notes} か所` : '';
  return `ルビが ${count} か所${notes}あります。ルビを書いた人の読みとして取り込みますか？\n\n${rubyQuestion.after}`;
}

export function createRubyImport(ctx: Pick<DocsContext, 'store' | 'confirmDialog'>) {
  const wantsImport = (text: string): boolean =>
    rubyModeSetting(ctx.store) !== 'never' && hasRuby(text, rubyBracketsOn(ctx.store));

  async function askRubyImport(text: string): Promise<RubyImport | null> {
    if (!wantsImport(text)) return null;
    const imported = importRuby(text, { brackets: rubyBracketsOn(ctx.store) });
    if (rubyModeSetting(ctx.store) === 'ask') {
      const take = await ctx.confirmDialog(rubyQuestionText(imported), {
        title: rubyQuestion.title,
        ok: rubyQuestion.ok,
        cancel: rubyQuestion.cancel,
      });
      if (!take) return null;
    }
    return imported;
  }

  return { wantsImport, askRubyImport, rubySummary };
}

export const rubySection: PageSection<DocsContext> = {
  claims: [],
  install(ctx: DocsContext) {
    const ruby = createRubyImport(ctx);
    ctx.seams.ruby = ruby;
  },
};
