// Builds the page into one folder (dist/ by default): index.html, style.css, the page's script
// app.js and the script of its part worker, part-worker.js. The native build compresses and
// embeds exactly the files found there (cmake/page.cmake), so the folder is emptied first and
// nothing stale is carried along.
import { build } from 'esbuild';
import { copyFile, mkdir, rm } from 'node:fs/promises';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = resolve(process.argv[2] ?? join(root, 'dist'));

if (basename(out) !== 'dist') throw new Error(`the page folder must be named dist: ${out}`);
await rm(out, { recursive: true, force: true });
await mkdir(out, { recursive: true });
const script = {
  bundle: true,
  minify: true,
  format: 'iife',
  target: ['safari16'],
  charset: 'utf8',
  legalComments: 'none',
  logLevel: 'warning',
};
// The page, and the worker that inflates a project file's parts beside it.
await Promise.all([
  build({ ...script, entryPoints: [join(root, 'web/main.ts')], outfile: join(out, 'app.js') }),
  build({ ...script, entryPoints: [join(root, 'web/part-worker.ts')], outfile: join(out, 'part-worker.js') }),
]);
await copyFile(join(root, 'web/index.html'), join(out, 'index.html'));
await copyFile(join(root, 'web/style.css'), join(out, 'style.css'));
