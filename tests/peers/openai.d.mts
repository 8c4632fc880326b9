// Types of the OpenAI stand-in's answer builders for the page's TypeScript tests.
export interface PeerAnswer {
  status: number;
  headers?: Record<string, string>;
  body: string;
}

/** What a builder reads of a request: its JSON body. */
export interface AnsweredRequest {
  json(): unknown;
}

type Builder = (request: AnsweredRequest, value?: unknown) => PeerAnswer;

export const answers: {
  completed: Builder;
  incomplete: Builder;
  reasoningOnly: Builder;
  refusal: Builder;
  notJson: Builder;
};

export const errors: {
  badKey(key: string): PeerAnswer;
  noKey(): PeerAnswer;
  unknownModel(model: string): PeerAnswer;
  modelAccess(model: string): PeerAnswer;
  rateLimit(): PeerAnswer;
  quota(): PeerAnswer;
  server(): PeerAnswer;
  plainServer(): PeerAnswer;
};

export const MODELS: string[];
