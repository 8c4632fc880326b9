// The three characters that Aozora Bunko notation uses for itself, and the notes that stand for
// them when they occur as plain text.

export const aozoraEscapes: readonly { char: string; note: string }[] = [
  { char: '《', note: '※［＃始め二重山括弧、1-1-52］' },
  { char: '》', note: '※［＃終わり二重山括弧、1-1-53］' },
  { char: '｜', note: '※［＃縦線、1-1-35］' },
];

const noteOf = new Map(aozoraEscapes.map((e) => [e.char, e.note]));

/** The text with every 《, 》 and ｜ written as its note; nothing else changes. */
export function aozoraEscape(text: string): string {
  return text.replace(/[《》｜]/g, (c) => noteOf.get(c) ?? c);
}
