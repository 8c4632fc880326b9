// PLACEHOLDER until the page shell lands.
import type { Bridge } from './bridge';
export async function startPage(doc: Document, _bridge: Bridge): Promise<void> {
  const line = doc.getElementById('boot-line');
  if (line) line.textContent = 'SoruMika';
}
