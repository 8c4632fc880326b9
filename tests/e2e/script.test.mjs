// Script mode in the real window against the stand-in reading service and engine: a pasted
// script and the offer to read it as one, the cast panel, a voice chosen there and found in
// settings.json, a synthesis with the note on a name without a voice, the per-line folder
// through the folder dialog read back (WAVs, script.csv, credits.txt), and SRT and WebVTT saves.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync } from 'node:fs';
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { json } from '../peers/peer.mjs';
import { kanaText, toKatakana } from '../peers/lexicon.mjs';
import { screenshot } from './lib/harness.mjs';
import { makeWorld, pageOf, waitFor } from './lib/world.mjs';

const token = 'script-e2e-token-0001';
const script = ['ずんだもん：吾輩は猫である。', '【太郎】名前はまだ無い。', '', '四国めたん：どこで生れたか。', '地の文です。'].join('\n');

/** Accent phrases whose moras spell `katakana`, one mora a character (the page reads only their text). */
const phrasesOf = (katakana) => [
  { moras: [...katakana].map((text) => ({ text, consonant: null, consonant_length: null, vowel: 'a', vowel_length: 0.1, pitch: 5 })), accent: 1, pause_mora: null, is_interrogative: false },
];

function pythonWave(path) {
  const code = 'import sys, wave\nw = wave.open(sys.argv[1])\nprint(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes())';
  return execFileSync('python3', ['-c', code, path]).toString().trim().split(' ').map(Number);
}

describe('script mode, the cast and the saves in the real window', () => {
  let world, app, page, out;
  const run = (body, ...args) => app.driver.executeScript(body, ...args);
  const message = () => page.text('message');
  const castRows = () =>
    run(`return [...document.querySelectorAll('#cast-table tbody tr')].map((tr) => [tr.dataset.name, tr.classList.contains('unresolved'), tr.querySelector('select').selectedOptions[0]?.textContent ?? ''])`);

  before(async () => {
    out = await mkdtemp(join(tmpdir(), 'sorumika-script-'));
    world = await makeWorld({ dialogAnswers: [out, join(out, '台本.srt'), join(out, '台本.vtt'), out, join(out, '台本.wav')], dialogLog: true });
    world.service.grantToken(token, 'operator');
    world.keyring.store('SORUMIKA_API_TOKEN', token);
    app = await world.open();
    page = pageOf(app.driver);
    await waitFor(() => run("return document.getElementById('speaker').options.length"), (n) => n === world.voices, 'the speaker list');
    await page.closeWelcome();
  });
  after(async () => {
    await world?.dispose();
    await rm(out, { recursive: true, force: true });
  });

  it('offers script mode after a paste, and "読む" shows the cast panel', async () => {
    await run(`const editor = document.getElementById('editor');
      const data = new DataTransfer();
      data.setData('text/plain', arguments[0]);
      editor.focus();
      editor.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      editor.value = arguments[0];
      editor.dispatchEvent(new Event('input'));`, script);
    await waitFor(() => page.isOpen('confirm'), (open) => open === true, 'the script offer');
    assert.deepEqual([await page.text('confirm-title'), await page.text('confirm-ok'), await page.text('confirm-cancel')], ['台本', '読む', 'そのまま']);
    await page.click('confirm-ok');
    await waitFor(message, (t) => t === '台本の形にしました（名前は読み上げません）', 'the script message');
    assert.deepEqual([await page.checked('script-on'), await page.hidden('cast-panel'), await page.hidden('save-lines')], [true, false, false]);
    assert.deepEqual(await castRows(), [
      ['太郎', true, '決まっていない（語り手の声）'],
      ['ずんだもん', false, '名前から: ずんだもん（ノーマル）'],
      ['四国めたん', false, '名前から: 四国めたん（ノーマル）'],
    ]);
    assert.deepEqual([await page.text('cast-count'), await page.text('cast-unresolved')], ['3', '・声が決まっていない名前 1']);
  });

  it('a voice chosen in the cast panel is remembered in settings.json', async () => {
    await run(`const select = document.querySelector('#cast-table tr[data-name="四国めたん"] select');
      select.value = '6';
      select.dispatchEvent(new Event('change'));
      const speed = document.querySelector('#cast-table tr[data-name="四国めたん"] input.cast-speedScale');
      speed.value = '1.5';
      speed.dispatchEvent(new Event('change'));`);
    const settingsFile = join(world.folders.configDir, 'settings.json');
    const stored = await waitFor(
      async () => JSON.parse(await readFile(settingsFile, 'utf8')).script,
      (s) => s?.cast?.[0]?.query?.speedScale === 1.5,
      'the remembered cast in settings.json',
    );
    assert.deepEqual(stored.cast, [{ name: '四国めたん', speaker: 6, query: { speedScale: 1.5 } }]);
    await waitFor(castRows, (rows) => rows[2]?.[2] === '四国めたん（ツンツン）', 'the redrawn cast panel');
    const shot = await screenshot(app.driver, 'script-cast-panel');
    copyFileSync(shot, join(tmpdir(), 'script-cast-panel.png'));
  });

  it('synthesizes each line with its voice and names the name without a voice', async () => {
    world.voicevox.clear();
    await page.click('synth');
    const done = await waitFor(message, (t) => /^合成しました|エラー|失敗/.test(t), 'the synthesis message');
    assert.match(done, /^合成しました（4 単位.*・声が決まっていない名前が 1 つあります（太郎。語り手の声で読みました）/);
    const synths = world.voicevox.received().filter((r) => r.path === '/synthesis');
    const narrator = Number(await page.value('speaker'));
    assert.deepEqual(
      synths.map((r) => Number(new URLSearchParams(r.target.split('?')[1]).get('speaker'))),
      [3, narrator, 6, narrator],
    );
    assert.equal(synths[2].json().speedScale, 1.5);
    assert.ok(synths.every((r) => r.json().outputSamplingRate === 24000 && r.json().outputStereo === false));
    assert.equal(await page.disabled('save-lines'), false);
  });

  it('saves one WAV a line with script.csv and credits.txt into a new folder, then shows the voices used', async () => {
    await page.click('save-lines');
    await waitFor(() => page.isOpen('confirm'), (open) => open === true, 'the voices-used dialog');
    assert.equal(await page.text('confirm-title'), '使った声');
    const folder = join(out, '原稿_台詞');
    assert.deepEqual((await readdir(folder)).sort(), ['001_ずんだもん.wav', '002_太郎.wav', '003_四国めたん.wav', '004_語り手.wav', 'credits.txt', 'script.csv']);
    for (const name of ['001_ずんだもん.wav', '003_四国めたん.wav']) {
      const [channels, rate, width, frames] = pythonWave(join(folder, name));
      assert.deepEqual([channels, rate, width], [1, 24000, 2]);
      assert.ok(frames > 0);
    }
    const csv = (await readFile(join(folder, 'script.csv'), 'utf8')).split('\n');
    assert.equal(csv[0], 'ファイル,話し手,台詞,長さ（秒）');
    assert.match(csv[2], /^002_太郎\.wav,太郎,名前はまだ無い。,\d+\.\d\d$/);
    assert.match(csv[4], /^004_語り手\.wav,語り手,地の文です。,\d+\.\d\d$/);
    const credits = await readFile(join(folder, 'credits.txt'), 'utf8');
    assert.ok(credits.startsWith('使った声: ずんだもん（ノーマル）・'), credits);
    assert.ok(credits.includes('四国めたん（ツンツン）'), credits);
    assert.ok(credits.includes('VOICEVOX:ずんだもん') && credits.includes('VOICEVOX:四国めたん'), credits);
    assert.ok(credits.includes('音源利用ガイドライン'), credits);
    assert.equal(await page.text('confirm-text'), `「原稿_台詞」に保存しました。\n\n${credits}`);
    assert.equal(await message(), '台詞ごとに保存しました（原稿_台詞 に 4 個の WAV・script.csv・credits.txt）');
    await page.click('confirm-cancel');
  });

  it('saves SRT and WebVTT subtitles whose cues start after the names', async () => {
    for (const [format, file, saved] of [
      ['srt', '台本.srt', '字幕（SRT・ルビなし・話し手の名前付き）を保存しました'],
      ['vtt', '台本.vtt', '字幕（WebVTT・ルビなし・話し手の名前付き）を保存しました'],
    ]) {
      await page.click('save-srt');
      await waitFor(() => page.isOpen('subtitle'), (open) => open === true, 'the subtitle dialog');
      await run(`document.querySelector('#subtitle input[name="subtitle-format"][value="${format}"]').click()`);
      await page.click('subtitle-ok');
      await waitFor(message, (t) => t === saved, 'the subtitle message');
      const text = await readFile(join(out, file), 'utf8');
      if (format === 'vtt') assert.ok(text.startsWith('WEBVTT\n\n'), text);
      else assert.ok(text.startsWith('1\n00:00:00,000 --> '), text);
      assert.ok(text.includes('ずんだもん：吾輩は猫である。') && text.includes('太郎：名前はまだ無い。') && text.includes('四国めたん：どこで生れたか。'), text);
      assert.ok(!text.includes('【'), text);
    }
    assert.deepEqual(JSON.parse(await page.storage('sorumika.subtitleChoice')), { format: 'vtt', ruby: 'none', scope: 'decided', names: true });
  });

  it('"クレジットを写す" puts the credit sample on the clipboard', async () => {
    await page.click('save-lines');
    await waitFor(() => page.isOpen('confirm'), (open) => open === true, 'the voices-used dialog');
    assert.deepEqual([await page.text('confirm-title'), await page.text('confirm-ok'), await page.text('confirm-cancel')], ['使った声', 'クレジットを写す', '閉じる']);
    const credits = (await page.text('confirm-text')).split('\n\n').slice(1).join('\n\n');
    const sample = credits.split('\n')[1];
    assert.ok(sample.startsWith('クレジットの見本: VOICEVOX:ずんだもん、'), sample);
    await page.click('confirm-ok');
    await waitFor(message, (t) => t === 'クレジットの見本を写しました', 'the copy message');
    const clipboard = execFileSync('xclip', ['-o', '-selection', 'clipboard'], { env: { ...process.env, DISPLAY: app.display } }).toString();
    assert.equal(clipboard, sample.slice('クレジットの見本: '.length));
    const shot = await screenshot(app.driver, 'script-credits-copied');
    copyFileSync(shot, join(tmpdir(), 'script-credits-copied.png'));
  });

  it('in fast, a word the engine reads otherwise is marked in the view and explained in the panel', async () => {
    // The engine reads 名前 as メイゼン; everything else as the shared word list does.
    world.voicevox.script(
      'POST /accent_phrases',
      (request) => {
        const probe = new URLSearchParams(request.target.split('?')[1]).get('text');
        return json(200, phrasesOf(probe === '名前' ? 'メイゼン' : toKatakana(kanaText(probe))));
      },
      Infinity,
    );
    const checked = await page.check('fast');
    assert.ok(checked.includes('・VOICEVOX と読みが違う語 1（fast なので AI には問うていません。橙の点線の語）'), checked);
    const marked = await run(`return [...document.querySelectorAll('#view .suspect')].map((e) => {
        const copy = e.cloneNode(true);
        for (const rt of copy.querySelectorAll('rt')) rt.remove();
        const look = getComputedStyle(e);
        return [copy.textContent, e.className, look.outlineStyle, look.outlineColor];
      })`);
    assert.deepEqual(marked, [['名前', 'word suspect', 'dashed', 'rgb(245, 158, 11)']]);
    await page.pick('名前');
    assert.equal(
      await page.text('suspect-note'),
      'VOICEVOX は「名前」を めいぜん と読みます（解析器は なまえ）。fast なので AI には問うていません。正しい読みを覚えさせるか、段階を standard 以上にして確かめ直してください。',
    );
    assert.equal(await page.disabled('save-srt'), false, 'a check keeps the audio');
    const shot = await screenshot(app.driver, 'script-suspect');
    copyFileSync(shot, join(tmpdir(), 'script-suspect.png'));
  });

  it('above fast the suspect is asked with both readings; a fix after synthesizing makes the subtitle save refuse', async () => {
    world.service.clear();
    const checked = await page.check('standard');
    assert.ok(checked.includes('・VOICEVOX と読みが違う語 1（両方の読みを候補にして AI に問いました）'), checked);
    const entries = world.service.received().filter((r) => r.path === '/v1/normalize').at(-1).json().options.user_entries;
    assert.deepEqual(entries.filter((e) => e.surface === '名前'), [{ surface: '名前', candidates: ['なまえ', 'めいぜん'] }]);
    await page.pick('名前');
    assert.match(
      await run("return document.getElementById('picked').innerText"),
      /いまの読み: なまえ（Zel・VOICEVOX（めいぜん）と解析器（なまえ）で読みが違うので、両方を候補にして AI に問いました）/,
    );
    await page.type('custom-reading', 'めいぜん');
    await page.click('apply-fix');
    await waitFor(message, (t) => t === '直しました（名前 → めいぜん）。音声は次の「合成する」で直ります', 'the fix');

    await page.click('save-srt');
    await waitFor(message, (t) => t.startsWith('合成した後に'), 'the refusal');
    assert.equal(await message(), '合成した後に原稿か読みを直しています。字幕と音声がずれないよう、合成し直してから保存してください');
    assert.equal(await page.isOpen('subtitle'), false);
    // The WAV is the audio as made; it still saves.
    await page.click('save-wav');
    await waitFor(message, (t) => t === 'WAV を保存しました', 'the WAV save');
    const [channels, rate] = pythonWave(join(out, '台本.wav'));
    assert.deepEqual([channels, rate], [1, 24000]);
  });
});
