// Types of the stand-in engine for the page's TypeScript tests.
export interface ReceivedRequest {
  method: string;
  target: string;
  path: string;
  query: [string, string][];
  headers: Record<string, string>;
  body: Uint8Array;
  readonly text: string;
  json(): any;
}

export type EngineFault =
  | { kind: 'status'; status: 422 | 500; route?: string; times?: number }
  | { kind: 'not-json' | 'truncated-wav' | 'extra-chunks' | 'down' | 'up'; route?: string; times?: number }
  | { kind: 'delay'; ms: number; route?: string; times?: number };

export interface StandInEngine {
  url: string;
  port: number;
  received(): ReceivedRequest[];
  clear(): void;
  close(): Promise<void>;
  fault(fault: EngineFault): void;
  setAudio(mode: 'tone' | 'silence' | 'speech'): void;
}

export function start(options?: { port?: number; control?: boolean; audio?: 'tone' | 'silence' | 'speech' }): Promise<StandInEngine>;
export function framesOf(query: object): number;
export function talkSpeakers(): Array<{ name: string; styles: Array<{ name: string; id: number; type: string }> }>;
