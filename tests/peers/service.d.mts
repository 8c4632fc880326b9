// Types of the stand-in reading service for the page's TypeScript tests.
import type { ReceivedRequest } from './voicevox.mjs';

export interface StandInService {
  url: string;
  received(): ReceivedRequest[];
  /** The items of every accepted "/v1/learn" batch. */
  learned(): unknown[][];
  clear(): void;
  close(): Promise<void>;
}

export function start(options?: { tokens?: Record<string, string>; zelKey?: 'ok' | 'rejected'; claudeKey?: 'ok' | 'rejected' }): Promise<StandInService>;
