// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { frameElementSpec, lookUpElements, requireElement } from './elements';
import { loadPageMarkup } from '../testing/test-page';

describe('the element lookup', () => {
  it('finds every element of a spec by its id', () => {
    loadPageMarkup(document);
    const el = lookUpElements(document, frameElementSpec);
    expect(Object.keys(el)).toEqual(Object.keys(frameElementSpec));
    expect(el.confirmAlt.id).toBe('confirm-alt');
  });

  it('fails with "missing #" and the id', () => {
    loadPageMarkup(document);
    document.getElementById('confirm-alt')!.remove();
    expect(() => lookUpElements(document, frameElementSpec)).toThrow('missing #confirm-alt');
    expect(() => requireElement(document, 'nowhere')).toThrow('missing #nowhere');
  });

  it('fails on an element of another tag', () => {
    loadPageMarkup(document);
    expect(() => lookUpElements(document, { editor: ['editor', 'input'] })).toThrow('#editor is a <textarea>, not a <input>');
  });
});
