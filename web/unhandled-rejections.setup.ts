/// <reference types="node" />
// Page tests fail on any promise rejection that no code handles: the page must never leave one.
import { afterEach } from 'vitest';

const unhandled: unknown[] = [];
process.on('unhandledRejection', (reason) => {
  unhandled.push(reason);
});

afterEach(async () => {
  // Rejections of the test's last turn are reported on the next one.
  await new Promise((resolve) => setTimeout(resolve, 0));
  const seen = unhandled.splice(0);
  if (seen.length > 0) {
    const texts = seen.map((reason) => (reason instanceof Error ? reason.stack ?? reason.message : JSON.stringify(reason)));
    throw new Error(`unhandled promise rejection:\n${texts.join('\n')}`);
  }
});
