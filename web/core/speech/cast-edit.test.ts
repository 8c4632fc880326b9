import { describe, expect, it } from 'vitest';
import type { CastEntry, ScriptDefaults } from '../base/bridge-types';
import {
  castFullText,
  castLimit,
  castOrder,
  gapValue,
  keepShownOrder,
  queryFields,
  queryValue,
  rememberedCast,
  scriptSynthOptionsOf,
  scriptTurnedOn,
  touchCast,
  unresolvedNote,
} from './cast-edit';
import { defaultScript } from './script-settings';

const field = (name: string) => queryFields.find((f) => f.field === name)!;
const entry = (name: string, speaker: number | null = null, query = {}): CastEntry => ({ name, speaker, query });
const speakers = [
  { name: 'ずんだもん', styles: [{ name: 'ノーマル', id: 3 }, { name: 'あまあま', id: 1 }] },
  { name: '四国 めたん', styles: [{ name: 'ノーマル', id: 2 }] },
];

describe('queryValue and gapValue', () => {
  it.each<[string, string, number | undefined]>([
    ['pitchScale', '0.3', 0.15],
    ['pitchScale', '-1', -0.15],
    ['pitchScale', '', undefined],
    ['pitchScale', 'abc', undefined],
    ['speedScale', '0.1', 0.5],
    ['speedScale', '1.25', 1.25],
    ['volumeScale', '3', 2],
    ['intonationScale', ' ', undefined],
  ])('%s typed %j is stored as %j', (name, typed, stored) => {
    expect(queryValue(field(name), typed)).toBe(stored);
  });

  it.each<['same' | 'change' | 'blank', string, number]>([
    ['blank', '', 0],
    ['same', '7', 5],
    ['change', '-1', 0],
    ['change', 'x', 0.4],
    ['blank', '1.5', 1.5],
  ])('gap %s typed %j is %j', (name, typed, stored) => {
    expect(gapValue(name, typed)).toBe(stored);
  });
});

describe('touchCast', () => {
  const full = Array.from({ length: castLimit }, (_, i) => entry(`名${i}`, i));
  const allNames = full.map((e) => e.name);

  it('changes a copy of the entry and puts it at the end', () => {
    const cast = [entry('太郎', 1), entry('花子', 2)];
    const touched = touchCast(cast, '太郎', (e) => (e.query.pitchScale = 0.1), ['太郎']);
    expect(touched).toEqual({ cast: [entry('花子', 2), entry('太郎', 1, { pitchScale: 0.1 })], dropped: null });
    expect(cast[0]).toEqual(entry('太郎', 1));
  });

  it('a new name beyond the limit drops the oldest entry whose name left the text', () => {
    const inText = allNames.filter((n) => n !== '名5' && n !== '名9').concat('新');
    const touched = touchCast(full, '新', (e) => (e.speaker = 7), inText);
    if ('refused' in touched) throw new Error('refused');
    expect(touched.dropped).toBe('名5');
    expect(touched.cast).toHaveLength(castLimit);
    expect(touched.cast.map((e) => e.name)).not.toContain('名5');
    expect(touched.cast.at(-1)).toEqual(entry('新', 7));
  });

  it('a new name beyond the limit is refused while every name is in the text', () => {
    expect(touchCast(full, '新', (e) => (e.speaker = 7), [...allNames, '新'])).toEqual({ refused: castFullText('新') });
  });

  it('a name already in a full cast can still be changed', () => {
    const touched = touchCast(full, '名0', (e) => (e.speaker = 99), allNames);
    if ('refused' in touched) throw new Error('refused');
    expect([touched.cast.length, touched.cast.at(-1)]).toEqual([castLimit, entry('名0', 99)]);
  });
});

describe('rememberedCast and scriptTurnedOn', () => {
  it('puts this manuscript’s set entries first, then the remembered others, at most 64', () => {
    const script = { ...defaultScript(), unnamed: 'previous' as const, cast: [entry('太郎'), entry('花子', 2), entry('次郎', null, { speedScale: 1.2 })] };
    const last: ScriptDefaults = {
      cast: [entry('花子', 9), ...Array.from({ length: 70 }, (_, i) => entry(`古${i}`, i))],
      unnamed: 'narrator',
      gaps: { same: 1, change: 1, blank: 1 },
    };
    const remembered = rememberedCast(script, last);
    expect(remembered.cast.slice(0, 3)).toEqual([entry('花子', 2), entry('次郎', null, { speedScale: 1.2 }), entry('古0', 0)]);
    expect(remembered.cast).toHaveLength(64);
    expect([remembered.unnamed, remembered.gaps]).toEqual(['previous', script.gaps]);
    remembered.gaps.same = 3;
    expect(script.gaps.same).toBe(0.15);
  });

  it('copies the remembered cast only into an empty cast', () => {
    const last: ScriptDefaults = { cast: [entry('花子', 2)], unnamed: 'previous', gaps: { same: 1, change: 2, blank: 3 } };
    const on = scriptTurnedOn(defaultScript(), last);
    expect(on).toEqual({ on: true, ...last });
    on.cast[0]!.speaker = 5;
    expect(last.cast[0]!.speaker).toBe(2);
    const own = { ...defaultScript(), cast: [entry('太郎', 1)] };
    expect(scriptTurnedOn(own, last)).toEqual({ ...own, on: true });
    expect(scriptTurnedOn(defaultScript(), null)).toEqual({ ...defaultScript(), on: true });
  });
});

describe('castOrder', () => {
  it('lists the names without a voice first, keeping their colour index', () => {
    expect(castOrder(['a', 'b', 'c', 'd'], ['c', 'a'])).toEqual([
      { name: 'a', unresolved: true, index: 0 },
      { name: 'c', unresolved: true, index: 2 },
      { name: 'b', unresolved: false, index: 1 },
      { name: 'd', unresolved: false, index: 3 },
    ]);
  });
});

describe('keepShownOrder', () => {
  const row = (name: string) => ({ name });
  it.each([
    ['keeps the shown order over the sorted one', ['c', 'a', 'b'], ['a', 'b', 'c'], ['a', 'b', 'c']],
    ['puts names shown for the first time after the shown ones, sorted', ['d', 'a', 'c', 'b'], ['b', 'a'], ['b', 'a', 'd', 'c']],
    ['drops names no longer in the text', ['a', 'c'], ['c', 'gone', 'a'], ['c', 'a']],
    ['sorts when nothing was shown', ['b', 'a'], [], ['b', 'a']],
  ])('%s', (_, sorted, shown, expected) => {
    expect(keepShownOrder(sorted.map(row), shown).map((r) => r.name)).toEqual(expected);
  });
});

describe('scriptSynthOptionsOf', () => {
  const text = 'ずんだもん：やあ\n\n地の文\n太郎：おう\n四国めたん：はい';

  it('outside script mode adds nothing', () => {
    expect(scriptSynthOptionsOf({ script: defaultScript(), text, speakers, speaker: 8, speed: 1 })).toEqual({ opts: {}, note: '' });
  });

  it('gives each line its voice, the speed factor, the gaps and the note of names without a voice', () => {
    const script = { ...defaultScript(), on: true, cast: [entry('四国めたん', 2, { speedScale: 1.5, pitchScale: 0.1 })] };
    const { opts, note } = scriptSynthOptionsOf({ script, text, speakers, speaker: 8, speed: 0.5 });
    expect(opts.keepLines).toBe(true);
    expect(opts.gaps).toEqual(script.gaps);
    expect([0, 1, 2, 3, 4].map((i) => opts.voiceOf!(i))).toEqual([
      { speaker: 3, query: { speedScale: 0.5 }, who: 'ずんだもん' },
      null,
      { speaker: 8, query: { speedScale: 0.5 }, who: null },
      { speaker: 8, query: { speedScale: 0.5 }, who: '太郎' },
      { speaker: 2, query: { speedScale: 0.75, pitchScale: 0.1 }, who: '四国めたん' },
    ]);
    expect(note).toBe('・声が決まっていない名前が 1 つあります（太郎。語り手の声で読みました）');
    const voice = opts.voiceOf!(4)!;
    voice.query.speedScale = 9;
    expect(opts.voiceOf!(4)!.query.speedScale).toBe(0.75);
  });

  it.each<[string[], string]>([
    [[], ''],
    [['a', 'b', 'c', 'd', 'e'], '・声が決まっていない名前が 5 つあります（a・b・c・d・e。語り手の声で読みました）'],
    [['a', 'b', 'c', 'd', 'e', 'f'], '・声が決まっていない名前が 6 つあります（a・b・c・d・eほか。語り手の声で読みました）'],
  ])('the note for %j', (names, note) => {
    expect(unresolvedNote(names)).toBe(note);
  });
});
