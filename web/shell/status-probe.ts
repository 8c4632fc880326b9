// The status line: the service's part, the voice engine's part and, in local mode, the local
// analyzer's part, joined by " / ". Each part belongs to its subsystem and turns its own failure
// into text; the parts do not depend on each other, so they are asked at the same time.
import type { FrameElements } from './elements';

export interface StatusParts {
  el: Pick<FrameElements, 'status'>;
  isLocal(): boolean;
  service(): Promise<string>;
  voice(): Promise<string>;
  local(): Promise<string>;
}

export function createStatusProbe(parts: StatusParts): () => Promise<void> {
  return async function probeStatus() {
    const asked = [parts.service(), parts.voice()];
    if (parts.isLocal()) asked.push(parts.local());
    parts.el.status.textContent = (await Promise.all(asked)).join(' / ');
  };
}
