/// <reference types="node" />
// The page's layers: the shell is the frame (context, seams, dialogs, boot) and each subsystem
// folder is a section. A module reaches into another folder only through that folder's index.ts
// or one of its DOM-free modules (tsconfig.pure.json); a section takes from another section only
// types (from its index) and DOM-free modules, and reaches its screens through the shell's seams.
// See web/README.md.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const web = import.meta.dirname;
const root = join(web, '..');
const modules = readdirSync(web, { recursive: true, encoding: 'utf8' })
  .filter((file) => file.endsWith('.ts') && !file.endsWith('.test.ts') && !file.endsWith('.d.ts') && !file.includes('node_modules'))
  .filter((file) => file.includes('/'));

const folderOf = (file: string) => file.split('/')[0]!;

/** The module files that `file` imports, relative to web/, and whether only types are taken. */
function importsOf(file: string): { target: string; typesOnly: boolean }[] {
  const source = readFileSync(join(web, file), 'utf8');
  return [...source.matchAll(/(?:^|\n)\s*(import\s+type\b|import|export)\b[^;]*?\bfrom\s+'([^']+)'/g)]
    .filter((m) => m[2]!.startsWith('.'))
    .map((m) => {
      const target = relative(web, resolve(dirname(join(web, file)), m[2]!));
      return {
        target: modules.includes(`${target}.ts`) ? `${target}.ts` : `${target}/index.ts`,
        typesOnly: m[1]!.startsWith('import') && m[1] !== 'import',
      };
    });
}

function crossings(): string[] {
  const wrong: string[] = [];
  for (const file of modules) {
    const from = folderOf(file);
    for (const { target, typesOnly } of importsOf(file)) {
      const to = folderOf(target);
      if (to === from || to === 'shell') continue;
      const index = target === `${to}/index.ts`;
      // The shell may take a section's index; another section only its types or DOM-free modules.
      const allowed = to === 'core' || to === 'testing' || (index && (from === 'shell' || typesOnly));
      if (!allowed) wrong.push(`${file} -> ${target}`);
    }
  }
  return wrong;
}

describe('the page layers', () => {
  it('reach into another folder only through its index or its DOM-free modules', () => {
    expect(modules.length).toBeGreaterThan(40);
    expect(crossings()).toEqual([]);
  });

  it('keep the DOM-free core to itself', () => {
    const outward = modules
      .filter((file) => folderOf(file) === 'core')
      .flatMap((file) => importsOf(file).filter(({ target }) => folderOf(target) !== 'core').map(({ target }) => `${file} -> ${target}`));
    expect(outward).toEqual([]);
  });
});
