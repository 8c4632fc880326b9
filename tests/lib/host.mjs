// Drives `sorumika_testhost --headless`: one JSON request a line in, one reply a line out.
// Replies are matched to requests by id, so async answers may come in any order.
import { spawn } from 'node:child_process';
import { rmSync } from 'node:fs';
import { mkdtemp, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

const build = process.env.SORUMIKA_BUILD ?? path.resolve('build');
export const hostPath = path.join(build, 'tests', 'sorumika_testhost');

// A fresh folder, removed when the test process ends.
const made = [];
process.on('exit', () => made.forEach((dir) => rmSync(dir, { recursive: true, force: true })));
export async function tempDir(prefix = 'sorumika-host-') {
  const dir = await mkdtemp(path.join(tmpdir(), prefix));
  made.push(dir);
  return dir;
}

// Writes a dialog answer file (one JSON value a line) and returns its path.
export async function dialogAnswers(dir, answers) {
  const file = path.join(dir, `answers-${Math.random().toString(36).slice(2)}.jsonl`);
  await writeFile(file, answers.map((a) => JSON.stringify(a)).join('\n') + '\n');
  return file;
}

// Puts the bytes of a byte-road reply where its record holds {"$bytes":0}.
function filled(value, bytes) {
  if (value === null || typeof value !== 'object') return value;
  const keys = Object.keys(value);
  if (!Array.isArray(value) && keys.length === 1 && keys[0] === '$bytes' && value.$bytes === 0) return bytes;
  for (const key of keys) value[key] = filled(value[key], bytes);
  return value;
}

// Splits the host's output into replies: one a line, except that a line announcing `bytes`
// is followed by that many raw bytes, which take their place in its record.
function replyReader(onReply, onTorn) {
  let line = [];
  let raw = null;
  const take = (text) => {
    let reply;
    try {
      reply = JSON.parse(text);
    } catch {
      onTorn(text);
      return;
    }
    if (!Number.isInteger(reply?.bytes)) return onReply(reply);
    raw = { reply, bytes: Buffer.allocUnsafe(reply.bytes), at: 0 };
    if (reply.bytes === 0) finishRaw();
  };
  const finishRaw = () => {
    const { reply, bytes } = raw;
    raw = null;
    delete reply.bytes;
    onReply({ ...reply, ok: filled(reply.ok, bytes) });
  };
  return {
    data(chunk) {
      let at = 0;
      while (at < chunk.length) {
        if (raw) {
          const n = Math.min(raw.bytes.length - raw.at, chunk.length - at);
          chunk.copy(raw.bytes, raw.at, at, at + n);
          raw.at += n;
          at += n;
          if (raw.at === raw.bytes.length) finishRaw();
          continue;
        }
        const end = chunk.indexOf(10, at);
        if (end < 0) {
          line.push(chunk.subarray(at));
          break;
        }
        line.push(chunk.subarray(at, end));
        const text = Buffer.concat(line).toString('utf8');
        line = [];
        at = end + 1;
        take(text);
      }
    },
    end() {
      if (line.length) onTorn(Buffer.concat(line).toString('utf8'));
      if (raw) onTorn(JSON.stringify(raw.reply));
    },
  };
}

// Starts the host. Options: configDir, dialogAnswers (a file), args (more options), env.
export function startHost({ configDir, dialogAnswers: answers, args = [], env } = {}) {
  const argv = ['--headless', ...args];
  if (configDir) argv.push('--config-dir', configDir);
  if (answers) argv.push('--dialog-answers', answers);
  const child = spawn(hostPath, argv, { stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, ...env } });
  const waiting = new Map();
  const replies = [];
  const torn = [];
  let stderr = '';
  let nextId = 1;

  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => (stderr += chunk));
  child.stdin.on('error', () => {}); // a killed host closes the pipe under us
  const reader = replyReader((reply) => {
    const { id, ...answer } = reply;
    replies.push({ id, ...answer });
    const key = JSON.stringify(id);
    waiting.get(key)?.resolve(answer);
    waiting.delete(key);
  }, (line) => {
    // Only a host killed in the middle of writing leaves a torn line; its request then
    // fails with "host ended" when the exit is seen.
    torn.push(line);
  });
  child.stdout.on('data', reader.data);
  child.stdout.on('end', reader.end);
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => {
      for (const w of waiting.values()) w.reject(new Error(`host ended (${code ?? signal}): ${stderr}`));
      waiting.clear();
      resolve({ code, signal, stderr });
    }),
  );

  // Sends one raw line and waits for the reply carrying `id`.
  function sendLine(line, id) {
    const answer = new Promise((resolve, reject) => waiting.set(JSON.stringify(id), { resolve, reject }));
    child.stdin.write(line + '\n');
    return answer;
  }

  return {
    child,
    replies,
    torn,
    // Resolves with {ok: value} or {err: value}. With `bytes`, an answer that carries bytes
    // comes by the byte road, its bytes as a Buffer in their place in the record.
    request(cmd, args = {}, { bytes = false } = {}) {
      const id = nextId++;
      return sendLine(JSON.stringify(bytes ? { id, cmd, args, bytes } : { id, cmd, args }), id);
    },
    sendLine,
    // Ends the input; the host answers what is pending and exits.
    close() {
      child.stdin.end();
      return exited;
    },
    kill(signal = 'SIGKILL') {
      child.kill(signal);
      return exited;
    },
    exited,
  };
}
