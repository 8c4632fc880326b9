// Made-up https origins under which the page addresses the two relay targets. The relay keeps
// only path and query, so the host names never leave the page.
import type { RelayTarget } from '../base/bridge-types';

export const pseudoOrigins: Readonly<Record<RelayTarget, string>> = {
  sorumika: 'https://sorumika.invalid',
  voicevox: 'https://voicevox.invalid',
};
