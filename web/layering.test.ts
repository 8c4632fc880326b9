/// <reference types="node" />
// The page's layers: the shell is the frame (context, seams, dialogs, boot) and each subsystem
// folder is a section. A module reaches into another folder only through that folder's index.ts
// or one of its DOM-free modules (tsconfig.pure.json); sections reach each other's screens only
// through the shell's seams, never by import. See web/README.md.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const web = import.meta.dirname;
const root = join(web, '..');
const pure = new Set<string>(
  (JSON.parse(readFileSync(join(root, 'tsconfig.pure.json'), 'utf8').replace(/^\s*\/\/.*$/gm, '')).files as string[])
    .map((file) => relative(web, join(root, file))),
);

const modules = readdirSync(web, { recursive: true, encoding: 'utf8' })
  .filter((file) => file.endsWith('.ts') && !file.endsWith('.test.ts') && !file.endsWith('.d.ts') && !file.includes('node_modules'))
  .filter((file) => file.includes('/'));

const folderOf = (file: string) => file.split('/')[0]!;

/** The module files that `file` imports, relative to web/. */
function importsOf(file: string): string[] {
  const source = readFileSync(join(web, file), 'utf8');
  const specifiers = [...source.matchAll(/(?:^|\n)\s*(?:import|export)\b[^;]*?\bfrom\s+'([^']+)'/g)].map((m) => m[1]!);
  return specifiers
    .filter((spec) => spec.startsWith('.'))
    .map((spec) => {
      const target = relative(web, resolve(dirname(join(web, file)), spec));
      return modules.includes(`${target}.ts`) ? `${target}.ts` : `${target}/index.ts`;
    });
}

function crossings(): string[] {
  const wrong: string[] = [];
  for (const file of modules) {
    const from = folderOf(file);
    for (const target of importsOf(file)) {
      const to = folderOf(target);
      if (to === from || to === 'shell') continue;
      const open = target === `${to}/index.ts` || pure.has(target);
      const sectionToSection = from !== 'shell';
      if (!open || (sectionToSection && !pure.has(target))) wrong.push(`${file} -> ${target}`);
    }
  }
  return wrong;
}

describe('the page layers', () => {
  it('reach into another folder only through its index or its DOM-free modules', () => {
    expect(modules.length).toBeGreaterThan(40);
    expect(crossings()).toEqual([]);
  });

  it('list only modules that exist as DOM-free', () => {
    expect([...pure].filter((file) => !file.endsWith('.d.ts') && !modules.includes(file))).toEqual([]);
  });
});
