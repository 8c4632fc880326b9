/// <reference types="node" />
// The page's folders and who may import whom (see web/README.md):
// - core/ is the DOM-free domain and imports nothing outside itself;
// - shell/ is the frame and imports core/ at most: it knows no section;
// - each section folder imports core/, shell/ and its own modules, and from another section
//   only types (the seams that section declares);
// - app/ is the one composition root: the only folder besides tests that imports a section;
// - testing/ is test equipment that only tests import.
// No import circle anywhere, type-only imports included.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const web = import.meta.dirname;

const sources = readdirSync(web, { recursive: true, encoding: 'utf8' }).filter(
  (file) => file.endsWith('.ts') && !file.endsWith('.d.ts') && !file.includes('node_modules'),
);
const isTest = (file: string) => file.endsWith('.test.ts') || file.endsWith('.setup.ts');
const modules = sources.filter((file) => !isTest(file));
const tests = sources.filter(isTest);

const folderOf = (file: string) => (file.includes('/') ? file.split('/')[0]! : '.');
const frameFolders = new Set(['core', 'shell', 'app', 'testing', '.']);
const isSection = (folder: string) => !frameFolders.has(folder);

interface Edge {
  from: string;
  target: string;
  typesOnly: boolean;
}

/** The files of web/ that `file` imports (relative to web/), and whether only types are taken. */
function importsOf(file: string): Edge[] {
  const source = readFileSync(join(web, file), 'utf8');
  return [...source.matchAll(/(?:^|\n)\s*(import\s+type\b|import|export\s+type\b|export)\b[^;]*?\bfrom\s+'([^']+)'/g)]
    .filter((m) => m[2]!.startsWith('.'))
    .map((m) => {
      const target = relative(web, resolve(dirname(join(web, file)), m[2]!));
      return {
        from: file,
        target: sources.includes(`${target}.ts`) ? `${target}.ts` : target,
        typesOnly: /^(import|export)\s+type$/.test(m[1]!.replace(/\s+/g, ' ')),
      };
    })
    .filter(({ target }) => !target.startsWith('..'));
}

const show = ({ from, target }: Edge) => `${from} -> ${target}`;

/** Why a module may not take this import, or null when it may. */
function refusal({ from, target, typesOnly }: Edge): string | null {
  const mine = folderOf(from);
  const theirs = folderOf(target);
  if (mine === theirs) return null;
  if (theirs === 'core') return null;
  if (mine === 'core') return 'core imports nothing outside itself';
  if (theirs === 'testing') return 'only tests import the test equipment';
  if (mine === 'app' || mine === 'testing') return null;
  if (mine === '.') return theirs === 'app' || theirs === 'shell' ? null : 'main starts the composition root only';
  if (theirs === 'shell') return null;
  if (mine === 'shell') return 'the shell knows no section';
  if (theirs === 'app') return 'nothing but tests imports the composition root';
  if (isSection(theirs)) return typesOnly ? null : 'a section takes only types from another section';
  return `unknown folder ${theirs}`;
}

/** Tests may take test equipment and the whole page; core's tests stay with core. */
function testRefusal(edge: Edge): string | null {
  const mine = folderOf(edge.from);
  const theirs = folderOf(edge.target);
  if (mine === 'core') return theirs === 'core' || theirs === 'testing' ? null : 'core tests import core and test equipment only';
  return null;
}

/** Every circle of imports among the modules, as the files in it. */
function circles(files: readonly string[], edges: Edge[]): string[][] {
  const next = new Map<string, string[]>();
  for (const { from, target } of edges) next.set(from, [...(next.get(from) ?? []), target]);
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const found: string[][] = [];
  let counter = 0;
  const visit = (file: string): void => {
    index.set(file, counter);
    low.set(file, counter++);
    stack.push(file);
    onStack.add(file);
    for (const target of next.get(file) ?? []) {
      if (!index.has(target)) {
        visit(target);
        low.set(file, Math.min(low.get(file)!, low.get(target)!));
      } else if (onStack.has(target)) {
        low.set(file, Math.min(low.get(file)!, index.get(target)!));
      }
    }
    if (low.get(file) === index.get(file)) {
      const group: string[] = [];
      let member: string;
      do {
        member = stack.pop()!;
        onStack.delete(member);
        group.push(member);
      } while (member !== file);
      if (group.length > 1 || (next.get(file) ?? []).includes(file)) found.push(group.sort());
    }
  };
  for (const file of files) if (!index.has(file)) visit(file);
  return found;
}

describe('the page folders', () => {
  const moduleEdges = modules.flatMap(importsOf);

  it('import only what their folder may', () => {
    expect(modules.length).toBeGreaterThan(100);
    expect(moduleEdges.length).toBeGreaterThan(300);
    const wrong = moduleEdges.flatMap((edge) => {
      const why = refusal(edge);
      return why ? [`${show(edge)}: ${why}`] : [];
    });
    expect(wrong).toEqual([]);
  });

  it('keep core tests to core and the test equipment', () => {
    const wrong = tests.flatMap(importsOf).flatMap((edge) => {
      const why = testRefusal(edge);
      return why ? [`${show(edge)}: ${why}`] : [];
    });
    expect(wrong).toEqual([]);
  });

  it('have no import circle', () => {
    expect(circles(modules, moduleEdges)).toEqual([]);
  });

  // The rules themselves, on made-up edges, so that a loosened rule shows here.
  it.each([
    ['core/a.ts', 'shell/b.ts', false, 'core imports nothing outside itself'],
    ['shell/a.ts', 'check/b.ts', true, 'the shell knows no section'],
    ['check/a.ts', 'dict/b.ts', false, 'a section takes only types from another section'],
    ['check/a.ts', 'dict/seams.ts', true, null],
    ['check/a.ts', 'app/seams.ts', true, 'nothing but tests imports the composition root'],
    ['check/a.ts', 'testing/fake.ts', false, 'only tests import the test equipment'],
    ['app/a.ts', 'check/b.ts', false, null],
    ['main.ts', 'check/b.ts', false, 'main starts the composition root only'],
  ])('%s -> %s (types only: %s) is refused for: %s', (from, target, typesOnly, why) => {
    expect(refusal({ from, target, typesOnly })).toBe(why);
  });

  it('finds a circle of two and leaves a chain alone', () => {
    const edges = (pairs: [string, string][]) => pairs.map(([from, target]) => ({ from, target, typesOnly: true }));
    const files = ['x/a.ts', 'x/b.ts', 'x/c.ts'];
    expect(circles(files, edges([['x/a.ts', 'x/b.ts'], ['x/b.ts', 'x/a.ts'], ['x/b.ts', 'x/c.ts']]))).toEqual([['x/a.ts', 'x/b.ts']]);
    expect(circles(files, edges([['x/a.ts', 'x/b.ts'], ['x/b.ts', 'x/c.ts']]))).toEqual([]);
  });
});
