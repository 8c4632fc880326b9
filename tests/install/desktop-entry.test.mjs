// `cmake --install` into a fresh prefix: the program, a desktop entry that the desktop's own
// validator accepts and whose Exec and Icon resolve to what was installed, and the icons in the
// hicolor theme at the sizes their folders claim.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { accessSync, constants, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';

const buildDir = resolve(process.env.SORUMIKA_BUILD ?? 'build');
const identifier = 'app.sorumika.desktop';

/** The keys of the [Desktop Entry] group. */
function desktopEntry(text) {
  const keys = new Map();
  let inGroup = false;
  for (const line of text.split('\n')) {
    if (line.startsWith('[')) inGroup = line === '[Desktop Entry]';
    else if (inGroup && line.includes('=')) keys.set(line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1));
  }
  return keys;
}

describe('installing on a Linux desktop', () => {
  let prefix;
  let entryFile;
  before(() => {
    prefix = mkdtempSync(join(tmpdir(), 'sorumika-install-'));
    execFileSync('cmake', ['--install', buildDir, '--prefix', prefix], { stdio: ['ignore', 'ignore', 'inherit'] });
    entryFile = join(prefix, 'share', 'applications', `${identifier}.desktop`);
  });
  after(() => rmSync(prefix, { recursive: true, force: true }));

  it('writes a desktop entry that desktop-file-validate accepts without a word', () => {
    // The validator exits non-zero on errors; hints and warnings it only prints, so any output fails too.
    const said = execFileSync('desktop-file-validate', [entryFile], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    assert.equal(said, '');
  });

  it('names the program, a Japanese comment, the installed icon and its categories', () => {
    const entry = desktopEntry(readFileSync(entryFile, 'utf8'));
    assert.equal(entry.get('Type'), 'Application');
    assert.equal(entry.get('Name'), 'SoruMika');
    assert.match(entry.get('Comment') ?? '', /[\u3040-\u30ff\u4e00-\u9fff]/, 'the comment is Japanese');
    assert.ok((entry.get('Categories') ?? '').split(';').includes('AudioVideo'));
    assert.equal(entry.get('Icon'), identifier);
    const program = join(prefix, 'bin', entry.get('Exec').split(' ')[0]);
    accessSync(program, constants.X_OK);
  });

  it('puts each icon under hicolor at the size of its folder', () => {
    for (const size of [32, 128, 256]) {
      const icon = join(prefix, 'share', 'icons', 'hicolor', `${size}x${size}`, 'apps', `${identifier}.png`);
      const seen = execFileSync('identify', ['-format', '%m %w %h', icon], { encoding: 'utf8' });
      assert.equal(seen, `PNG ${size} ${size}`, icon);
    }
  });
});
