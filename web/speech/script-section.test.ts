// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { testContext } from '../testing/test-page';
import { scriptSection } from './script-section';

describe('scriptSection', () => {
  const text = '太郎：やあ\n地の文\n【花子】はい';

  it.each<[string, boolean, unknown[], string, unknown]>([
    ['in script mode the names are masked, coloured and skipped', true,
      [{ begin: 0, end: 3, who: 0 }, { begin: 10, end: 14, who: 1 }], '\u3000\u3000\u3000やあ\n地の文\n\u3000\u3000\u3000\u3000はい', { begin: 3, end: 5 }],
    ['outside script mode the names are text', false, [], text, { begin: 1, end: 5 }],
  ])('%s', (_name, on, spans, masked, skipped) => {
    const ctx = testContext();
    scriptSection.install(ctx);
    ctx.state.text = text;
    ctx.state.script.on = on;
    expect(ctx.seams.speech.speakerNameSpans()).toEqual(spans);
    expect(ctx.seams.speech.blankNames(text)).toBe(masked);
    expect(ctx.seams.speech.skipName(1, 5)).toEqual(skipped);
    expect(ctx.seams.speech.looksLikeScript(text)).toBe(false);
  });

  it('follows the text as it changes', () => {
    const ctx = testContext();
    scriptSection.install(ctx);
    ctx.state.script.on = true;
    ctx.state.text = '太郎：やあ';
    expect(ctx.seams.speech.speakerNameSpans()).toHaveLength(1);
    ctx.state.text = '地の文';
    expect(ctx.seams.speech.speakerNameSpans()).toEqual([]);
  });
});
