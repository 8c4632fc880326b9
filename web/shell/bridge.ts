// PLACEHOLDER until the bridge table lands.
export type Bridge = Record<string, (...args: unknown[]) => Promise<unknown>>;
export function chooseBridge(win: Window): Bridge {
  const test = (win as unknown as { __sorumikaTestBridge?: Bridge }).__sorumikaTestBridge;
  return test ?? {};
}
