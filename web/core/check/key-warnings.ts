// Alert texts for AI keys that the reading service reports as rejected.

/** The service-side variable that holds the reading chooser's key. */
const zelKeyVariable = 'ZEL_API_KEY';

export const zelKeyRejected =
  `Zel の API キーが使えません（Worker の ${zelKeyVariable}）。AI に問えないので、読みは解析器のままになります。`;
export const upperKeyRejected =
  'サーバの上位の AI の鍵が使えません（鍵の停止・残高切れなど）。careful・max でも上位の AI には問えず、Zel の答えのまま（standard と同じ読み）になります。';

/** The parts of the readiness answer (GET /readyz) that name the keys. */
export interface KeyMeta {
  zel_key?: { status?: unknown } | null;
  claude_key?: { status?: unknown } | null;
}

/** True when the service reports the key as rejected. */
export function keyRejected(key: KeyMeta['zel_key']): boolean {
  return typeof key === 'object' && key !== null && key.status === 'rejected';
}

function warns(warnings: readonly string[], code: string): boolean {
  return warnings.some((w) => w === code || w.endsWith(`: ${code}`));
}

/** At most two alert texts, the Zel key's first, each once. */
export function keyWarnings(meta: KeyMeta | null, warnings: readonly string[] = []): string[] {
  const texts: string[] = [];
  if (keyRejected(meta?.zel_key) || warns(warnings, 'inference auth')) texts.push(zelKeyRejected);
  if (keyRejected(meta?.claude_key) || warns(warnings, 'escalation auth')) texts.push(upperKeyRejected);
  return texts;
}
