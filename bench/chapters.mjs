// Benchmark: the chapter join and a large chapter read, through the headless test host.
//   join: ten chapter WAVs of one hour in all (24 kHz 16-bit mono, 172.8 MB of audio) joined
//         by chapters_concat, against `cat` of the same PCM bytes into one file, in the same run;
//   read: chapters_read of one WAV of `readMegabytes` (default 1000, the read limit), the
//         Base64 answer counted off the host's output without being kept, against
//         `base64 -w0` of the same file into a pipe.
//
//   node bench/chapters.mjs [runs=5] [readMegabytes=1000]   (after a build; SORUMIKA_BUILD = build folder)
import { spawn } from 'node:child_process';
import { createWriteStream } from 'node:fs';
import { readFile, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { dialogAnswers, hostPath, startHost, tempDir } from '../tests/lib/host.mjs';

const runs = Number(process.argv[2] ?? 5);
const readMegabytes = Number(process.argv[3] ?? 1000);
const chapters = 10;
const bytesPerChapter = 360 * 24_000 * 2; // six minutes each

function wavHeader(dataLength) {
  const h = Buffer.alloc(44);
  h.write('RIFF', 0, 'latin1');
  h.writeUInt32LE(36 + dataLength, 4);
  h.write('WAVEfmt ', 8, 'latin1');
  h.writeUInt32LE(16, 16);
  h.writeUInt16LE(1, 20);
  h.writeUInt16LE(1, 22);
  h.writeUInt32LE(24_000, 24);
  h.writeUInt32LE(48_000, 28);
  h.writeUInt16LE(2, 32);
  h.writeUInt16LE(16, 34);
  h.write('data', 36, 'latin1');
  h.writeUInt32LE(dataLength, 40);
  return h;
}

function noise(size, seed) {
  const b = Buffer.alloc(size);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < size; i += 4) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    b.writeUInt32LE(x >>> 0, i);
  }
  return b;
}

// Runs a shell command and resolves with its wall time in ms.
function timed(command) {
  return new Promise((resolve, reject) => {
    const start = performance.now();
    const child = spawn('sh', ['-c', command], { stdio: 'ignore' });
    child.on('exit', (code) => (code === 0 ? resolve(performance.now() - start) : reject(new Error(`${command}: ${code}`))));
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rate = (bytes, ms) => (bytes / 1e6 / (ms / 1000)).toFixed(0);

const dir = await tempDir('sorumika-bench-chapters-');
await writeFile(path.join(dir, 'chapters.csv'), '番号,見出し,ファイル,長さ（秒）,始まり（秒）,鍵\n');
const names = [];
const pcms = [];
for (let i = 1; i <= chapters; i++) {
  const data = noise(bytesPerChapter, i);
  const name = `${String(i).padStart(2, '0')}_第${i}章.wav`;
  names.push(name);
  pcms.push(path.join(dir, `${i}.pcm`));
  await writeFile(path.join(dir, name), Buffer.concat([wavHeader(data.length), data]));
  await writeFile(pcms.at(-1), data);
}
const total = chapters * bytesPerChapter;

// ---- the join ----
const host = startHost({ configDir: path.join(dir, 'config'), dialogAnswers: await dialogAnswers(dir, [dir, dir]) });
const opened = await host.request('chapters_open_folder');
if (!opened.ok) throw new Error(JSON.stringify(opened));
const joinMs = [];
const catMs = [];
const catCommand = `cat ${pcms.map((p) => `'${p}'`).join(' ')} > '${path.join(dir, 'cat.pcm')}'`;
for (let r = 0; r < runs; r++) {
  catMs.push(await timed(catCommand));
  const start = performance.now();
  const joined = await host.request('chapters_concat', { names });
  joinMs.push(performance.now() - start);
  if (!('ok' in joined)) throw new Error(JSON.stringify(joined));
}
const whole = await readFile(path.join(dir, '全体.wav'));
const cat = await readFile(path.join(dir, 'cat.pcm'));
if (whole.length !== 44 + total || !whole.subarray(44).equals(cat)) throw new Error('the joined audio differs from cat');
await host.close();

// ---- the large read ----
const readSize = readMegabytes * 1_000_000;
const bigName = '99_大きい章.wav';
{
  const out = createWriteStream(path.join(dir, bigName));
  out.write(wavHeader(readSize - 44));
  const block = noise(8_000_000, 99);
  for (let left = readSize - 44; left > 0; left -= block.length)
    if (!out.write(left >= block.length ? block : block.subarray(0, left)))
      await new Promise((resolve) => out.once('drain', resolve));
  await new Promise((resolve) => out.end(resolve));
}
if ((await stat(path.join(dir, bigName))).size !== readSize) throw new Error('big file size');

// The answer is one line of ~1.33 GB: too long for one JavaScript string, so it is counted.
function rawRead() {
  return new Promise((resolve, reject) => {
    const child = spawn(hostPath, ['--headless', '--config-dir', path.join(dir, 'config2'), '--dialog-answers', answersFile]);
    let stage = 0;
    let counted = 0;
    let start = 0;
    child.stdout.on('data', (chunk) => {
      let at = chunk.indexOf(10);
      if (stage === 0) {
        if (at < 0) return;
        stage = 1;
        start = performance.now();
        child.stdin.write(JSON.stringify({ id: 2, cmd: 'chapters_read', args: { name: bigName } }) + '\n');
        return;
      }
      if (at < 0) {
        counted += chunk.length;
        return;
      }
      counted += at;
      const ms = performance.now() - start;
      child.stdin.end();
      resolve({ ms, counted });
    });
    child.on('error', reject);
    child.stdin.write(JSON.stringify({ id: 1, cmd: 'chapters_open_folder', args: {} }) + '\n');
  });
}
const answersFile = await dialogAnswers(dir, [dir]);
const read = await rawRead();
const expectedLine = `{"id":2,"ok":"`.length + Math.ceil(readSize / 3) * 4 + 2;
const base64Ms = await timed(`base64 -w0 '${path.join(dir, bigName)}' | cat > /dev/null`);

console.log(`join: ${chapters} chapters, ${(total / 1e6).toFixed(1)} MB of audio, ${runs} runs (median)`);
console.log(`  cat of the PCM bytes   ${median(catMs).toFixed(0)} ms  ${rate(total, median(catMs))} MB/s`);
console.log(`  chapters_concat        ${median(joinMs).toFixed(0)} ms  ${rate(total, median(joinMs))} MB/s`);
console.log(`  throughput against cat ${(median(catMs) / median(joinMs)).toFixed(2)}x  (goal >= 0.8x)`);
console.log(`  all runs: cat ${catMs.map((m) => m.toFixed(0)).join(' ')}; join ${joinMs.map((m) => m.toFixed(0)).join(' ')}`);
console.log(`read: ${readMegabytes} MB chapter through chapters_read (answer line ${read.counted} bytes, expected about ${expectedLine})`);
console.log(`  chapters_read          ${read.ms.toFixed(0)} ms  ${rate(readSize, read.ms)} MB/s`);
console.log(`  base64 -w0 into a pipe ${base64Ms.toFixed(0)} ms  ${rate(readSize, base64Ms)} MB/s`);
