// Builds the page into dist/: index.html, style.css and one script bundle app.js.
// The native build compresses and embeds these files (cmake/page.cmake).
import { build } from 'esbuild';
import { copyFile, mkdir } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = process.argv[2] ?? join(root, 'dist');

await mkdir(out, { recursive: true });
await build({
  entryPoints: [join(root, 'web/main.ts')],
  outfile: join(out, 'app.js'),
  bundle: true,
  minify: true,
  format: 'iife',
  target: ['safari16'],
  charset: 'utf8',
  legalComments: 'none',
  logLevel: 'warning',
});
await copyFile(join(root, 'web/index.html'), join(out, 'index.html'));
await copyFile(join(root, 'web/style.css'), join(out, 'style.css'));
