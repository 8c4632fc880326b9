// What the open or paste message says about a ruby import.
import type { RubyImport } from './aozora-import';

export function rubySummary(imported: Pick<RubyImport, 'fixes' | 'bad' | 'notes' | 'brackets' | 'headings' | 'frame'>): string {
  let summary = `・ルビ ${imported.fixes.length} か所を読みにしました`;
  if (imported.brackets > 0) summary += `（うち括弧の読みがな ${imported.brackets}）`;
  if (imported.bad > 0) summary += `・読みにできないルビ ${imported.bad} か所は記号だけ取り除きました`;
  if (imported.notes > 0) summary += `・注記 ${imported.notes} か所を取り除きました`;
  if (imported.headings > 0) summary += `・見出し ${imported.headings} か所を章の区切り（# の行）にしました`;
  const parts = [
    ...(imported.frame.legend ? ['記号の説明（冒頭）'] : []),
    ...(imported.frame.colophon ? ['底本の情報（末尾）'] : []),
  ];
  if (parts.length > 0) summary += `・青空文庫の${parts.join('と')}を取り除きました`;
  return summary;
}
