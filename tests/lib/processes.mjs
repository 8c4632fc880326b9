// The program's processes as Linux shows them under /proc: the children of a process, its whole
// tree, and each process's resident memory and program name. Shared by the end-to-end harness and
// the benchmarks that sample every process of the program.
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';
import { basename } from 'node:path';

/** The direct children of `pid`, over all its threads (none when it is gone). */
export function childPids(pid) {
  const found = [];
  let tasks;
  try {
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return found;
  }
  for (const task of tasks) {
    try {
      const children = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim();
      if (children) found.push(...children.split(/\s+/).map(Number));
    } catch {}
  }
  return found;
}

/** Every process under `pid`, breadth first, without `pid` itself. */
export function descendants(pid) {
  const all = [];
  for (let queue = [pid]; queue.length; ) {
    const next = childPids(queue.shift());
    all.push(...next);
    queue.push(...next);
  }
  return all;
}

/** `root` and every process under it. */
export function processTree(root) {
  return [root, ...descendants(root)];
}

export function rssBytes(pid) {
  try {
    const line = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB/m);
    return line ? Number(line[1]) * 1024 : 0;
  } catch {
    return 0;
  }
}

export function processName(pid) {
  try {
    return basename(readlinkSync(`/proc/${pid}/exe`));
  } catch {
    return `pid ${pid}`;
  }
}
