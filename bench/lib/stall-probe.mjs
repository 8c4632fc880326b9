// The longest stall of the thread while some work runs: a probe that asks for a turn as often as
// it can records the longest gap between two of its turns.

/**
 * Records the longest gap between two turns of a probe that asks for a turn as often as it can,
 * in wall time and in the process's CPU time: on a machine shared with other work the wall time
 * also counts the moments the process was not running at all, the CPU time only what it did.
 */
export function stallProbe() {
  const cpu = () => {
    const { user, system } = process.cpuUsage();
    return (user + system) / 1000;
  };
  let last = performance.now();
  let lastCpu = cpu();
  let longest = 0;
  let longestCpu = 0;
  let running = true;
  const turn = () => {
    const now = performance.now();
    const nowCpu = cpu();
    longest = Math.max(longest, now - last);
    longestCpu = Math.max(longestCpu, nowCpu - lastCpu);
    last = now;
    lastCpu = nowCpu;
    if (running) setImmediate(turn);
  };
  setImmediate(turn);
  return {
    stop() {
      running = false;
      turn();
      return { wall: longest, cpu: longestCpu };
    },
  };
}
