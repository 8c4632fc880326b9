// Loads page modules into a benchmark: the given export lines are bundled by esbuild from the
// repository root and imported as one module.
import { build } from 'esbuild';

export async function loadPageModules(root, exportLines) {
  const bundled = await build({
    stdin: { contents: exportLines, resolveDir: root, loader: 'ts' },
    bundle: true,
    write: false,
    format: 'esm',
    platform: 'neutral',
    logLevel: 'warning',
  });
  return import(`data:text/javascript;base64,${Buffer.from(bundled.outputFiles[0].text).toString('base64')}`);
}
