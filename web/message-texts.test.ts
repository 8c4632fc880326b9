/// <reference types="node" />
// Each message the page shows is written in one place: a text that two modules show is declared
// once (in core/ when several folders show it) and imported elsewhere, so a change of wording
// cannot leave a stale copy behind. A message here is a string or template literal of the
// modules (tests aside) with Japanese in it and at least four characters besides blanks and
// substitutions; a template counts as its text with each substitution as `${}`.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const web = import.meta.dirname;

interface Source {
  file: string;
  text: string;
}

const japanese = /[\u3040-\u30ff\u3400-\u9fff]/u;

/** True for a literal long enough to be a message rather than a word of a format. */
function isMessage(text: string): boolean {
  return japanese.test(text) && [...text.replaceAll('${}', '').replace(/\s/gu, '')].length >= 4;
}

/** Each message literal of one source, with where it stands (`file:line`). */
function messagesOf({ file, text }: Source): { message: string; place: string }[] {
  const tree = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true);
  const found: { message: string; place: string }[] = [];
  const visit = (node: ts.Node): void => {
    let message: string | null = null;
    if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) message = node.text;
    else if (ts.isTemplateExpression(node))
      message = node.head.text + node.templateSpans.map((span) => `\${}${span.literal.text}`).join('');
    if (message !== null && isMessage(message)) {
      const line = tree.getLineAndCharacterOfPosition(node.getStart(tree)).line + 1;
      found.push({ message, place: `${file}:${line}` });
    }
    ts.forEachChild(node, visit);
  };
  visit(tree);
  return found;
}

/** The messages that stand in more than one place, with their places, leaving out `allowed`. */
function duplicatedMessages(sources: readonly Source[], allowed: ReadonlySet<string> = new Set()): Map<string, string[]> {
  const places = new Map<string, string[]>();
  for (const { message, place } of sources.flatMap(messagesOf)) places.set(message, [...(places.get(message) ?? []), place]);
  return new Map([...places].filter(([message, where]) => where.length > 1 && !allowed.has(message)));
}

/** Not messages: the test equipment and the built-in sample's data repeat words on purpose. */
const notMessages = (file: string) => file.startsWith('testing/') || file === 'core/check/sample-data.ts';

/** Texts that are the same by accident and mean different things. */
const sameByAccident = new Set([
  // A part of speech of the analyzer (learn-item.ts) and a kind of proofreading finding.
  '固有名詞',
]);

const modules: Source[] = readdirSync(web, { recursive: true, encoding: 'utf8' })
  .filter((file) => file.endsWith('.ts') && !file.endsWith('.d.ts') && !file.includes('node_modules'))
  .filter((file) => !file.endsWith('.test.ts') && !file.endsWith('.setup.ts') && !notMessages(file))
  .map((file) => ({ file, text: readFileSync(join(web, file), 'utf8') }));

describe('the page messages', () => {
  it('each stand in one place', () => {
    expect(modules.length).toBeGreaterThan(100);
    expect(modules.flatMap(messagesOf).length).toBeGreaterThan(500);
    expect(Object.fromEntries(duplicatedMessages(modules, sameByAccident))).toEqual({});
  });

  it('allow only texts that still stand twice', () => {
    const all = duplicatedMessages(modules);
    expect([...sameByAccident].filter((text) => !all.has(text))).toEqual([]);
  });
});

describe('the message scan', () => {
  const pair = (a: string, b: string): Source[] => [
    { file: 'x/a.ts', text: a },
    { file: 'y/b.ts', text: b },
  ];

  it('finds a message written in two modules', () => {
    const found = duplicatedMessages(pair("export const a = '保存しています…';", "\nshow('保存しています…');"));
    expect(Object.fromEntries(found)).toEqual({ '保存しています…': ['x/a.ts:1', 'y/b.ts:2'] });
  });

  it('finds a message written twice in one module', () => {
    const text = "const a = () => 'まだ使えません';\nconst b = () => 'まだ使えません';";
    expect([...duplicatedMessages([{ file: 'x/a.ts', text }]).keys()]).toEqual(['まだ使えません']);
  });

  it('compares templates by their text around the substitutions', () => {
    const found = duplicatedMessages(pair('const a = `${n} 件（新しい ${m} 件）`;', 'const b = `${count} 件（新しい ${shown} 件）`;'));
    expect([...found.keys()]).toEqual(['${} 件（新しい ${} 件）']);
  });

  it('leaves alone an imported constant, short words and texts without Japanese', () => {
    const declared = "export const savingText = '保存しています…';\nconst unit = `${n} 回`;\nconst key = 'sorumika.costLimitUsd';";
    const used = "import { savingText } from './a';\nshow(savingText);\nconst unit = `${n} 回`;\nconst key = 'sorumika.costLimitUsd';";
    expect(duplicatedMessages(pair(declared, used)).size).toBe(0);
  });

  it('leaves alone an allowed text', () => {
    expect(duplicatedMessages(pair("const a = '固有名詞';", "const b = '固有名詞';"), new Set(['固有名詞'])).size).toBe(0);
  });

  it.each([
    ['固有名詞', true],
    ['上位の AI', true],
    ['Zel', false],
    ['${} 語', false],
    ['見積もり: ${}', true],
    ['sorumika.costLimitUsd', false],
  ])('counts %s as a message: %s', (text, message) => {
    expect(isMessage(text)).toBe(message);
  });
});
