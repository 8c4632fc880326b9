// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { lookUpPageElements, pageElementSpec, requireElement } from './elements';
import { loadPageMarkup } from '../testing/test-page';

const lookedUpElsewhere = [
  'word-dicts', 'domain-list', 'settings-tab-basic', 'settings-tab-dict', 'settings-tab-cost', 'settings-tab-log',
  'settings-tab-script', 'ai-key-box', 'welcome-later', 'subtitle-ruby-tag', 'subtitle-scope-box', 'subtitle-names-box',
  'subtitle-names', 'subtitle-cancel', 'subtitle-ok', 'export-scope-box', 'export-cancel', 'export-ok',
];
const renamed: Record<string, string> = { proof: 'proofSection', export: 'exportDialog', subtitle: 'subtitleDialog' };
const camel = (id: string) => renamed[id] ?? id.replace(/-([a-z])/g, (_, c: string) => c.toUpperCase());

describe('the element registry', () => {
  it('holds every id of the page but the ones its sections look up themselves, keyed in camel case', () => {
    loadPageMarkup(document);
    const ids = [...document.querySelectorAll('[id]')].map((e) => e.id);
    expect(ids).toHaveLength(185);
    expect(new Set(ids).size).toBe(185);
    const registered = ids.filter((id) => !lookedUpElsewhere.includes(id));
    expect(Object.fromEntries(Object.entries(pageElementSpec).map(([key, [id]]) => [key, id])))
      .toEqual(Object.fromEntries(registered.map((id) => [camel(id), id])));
    expect(Object.keys(pageElementSpec)).toHaveLength(167);
    expect(lookUpPageElements(document).saveTxt.id).toBe('save-txt');
  });

  it('fails with "missing #" and the id', () => {
    loadPageMarkup(document);
    document.getElementById('confirm-alt')!.remove();
    expect(() => lookUpPageElements(document)).toThrow('missing #confirm-alt');
    expect(() => requireElement(document, 'nowhere')).toThrow('missing #nowhere');
  });
});
