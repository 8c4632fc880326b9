// Drives `sorumika_testhost --headless`: one JSON request a line in, one reply a line out.
// Replies are matched to requests by id, so async answers may come in any order.
import { spawn } from 'node:child_process';
import { rmSync } from 'node:fs';
import { mkdtemp, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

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

// Starts the host. Options: configDir, dialogAnswers (a file), args (more options), env.
export function startHost({ configDir, dialogAnswers: answers, args = [], env } = {}) {
  const argv = ['--headless', ...args];
  if (configDir) argv.push('--config-dir', configDir);
  if (answers) argv.push('--dialog-answers', answers);
  const child = spawn(hostPath, argv, { stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, ...env } });
  const waiting = new Map();
  const replies = [];
  let stderr = '';
  let nextId = 1;

  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => (stderr += chunk));
  child.stdin.on('error', () => {}); // a killed host closes the pipe under us
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const { id, ...answer } = JSON.parse(line);
    replies.push({ id, ...answer });
    const key = JSON.stringify(id);
    waiting.get(key)?.resolve(answer);
    waiting.delete(key);
  });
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
    // Resolves with {ok: value} or {err: value}.
    request(cmd, args = {}) {
      const id = nextId++;
      return sendLine(JSON.stringify({ id, cmd, args }), id);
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
