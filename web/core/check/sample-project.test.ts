// The built-in sample: valid as a project file, its spans inside its text, its kana text made of
// its decided readings.
import { describe, expect, it } from 'vitest';
import { loadSample } from './sample-project';
import { storedSample } from './sample-data';
import { substituteReadings } from './fix-lists';
import { isUnsure } from './decision-sources';
import { plainWords } from './reading-html';
import { readProject } from '../docs/project-read';
import { writeProject } from '../docs/project-file';

describe('loadSample', () => {
  const sample = loadSample();
  const checked = sample.project.checked!;

  it('passes the project reader and keeps its stored form', () => {
    expect(sample.project.text).toHaveLength(57);
    expect(sample.project.mode).toBe('standard');
    expect(sample.project.fixes).toEqual([]);
    expect(readProject(writeProject(sample.project))).toEqual(sample.project);
  });

  it('has 40 tokens that cover the three lines without their line feeds, each naming its text', () => {
    const { text } = sample.project;
    expect(checked.tokens).toHaveLength(40);
    expect(checked.tokens.map((t) => t.surface).join('')).toBe(text.replaceAll('\n', ''));
    for (const record of [...checked.tokens, ...checked.decisions, ...checked.sites]) {
      expect(text.slice(record.begin, record.end)).toBe(record.surface);
    }
    expect(checked.tokens.map((t, i) => t.index - i).every((d) => d === 0)).toBe(true);
  });

  it('shows all three Zel decisions as unsure, and the kana text is the text with the four readings', () => {
    expect(checked.decisions.filter(isUnsure).map((d) => d.site_id)).toEqual(['s1', 's3', 's4']);
    expect(substituteReadings(sample.project.text, checked.decisions, [])).toBe(sample.kana);
    expect(plainWords(checked.tokens, checked.decisions).map((t) => t.surface)).toEqual(
      ['紙', '本', '読む', '人', '減っ', '強い', '流れ込ん', '朝', '他', '本', '読み'],
    );
  });

  it.each([
    ['no project', { kana: 'かな' }],
    ['an empty kana text', { project: storedSample.project, kana: '' }],
    ['a project that breaks the rules', { project: { ...storedSample.project, fixes: [{ begin: 60, end: 61, reading: 'あ' }] }, kana: 'かな' }],
  ])('refuses a stored sample with %s', (_, stored) => {
    expect(() => loadSample(stored)).toThrow();
  });
});
