// Each section may change only the state it owns: what it reads of another owner's state is
// typed read-only. The lines marked below must not compile (tsc checks them with the tests).
import { describe, expect, it } from 'vitest';
import type { DocsContext } from '../docs/context';
import type { AiContext } from '../ai/context';
import type { SpeechContext } from '../speech/context';
import type { CheckContext } from '../check/context';
import { newAppState } from './state';
import { newFrameState } from '../shell/page-state';
import { newCheckState } from '../check/state';
import { newDictState } from '../dict/state';
import { newAiState } from '../ai/state';
import { newDocsState } from '../docs/state';
import { newSpeechState } from '../speech/state';

// Never called: only compiled.
function writesOfOthers(docs: DocsContext, ai: AiContext, speech: SpeechContext, check: CheckContext): void {
  // @ts-expect-error the document sections do not own the fixes
  docs.state.fixes = [];
  // @ts-expect-error nor the dictionaries' list of enabled ones
  docs.state.enabled = [];
  // @ts-expect-error the AI sections do not own the pick
  ai.state.picked = null;
  // @ts-expect-error a list another section owns cannot be changed in place either
  ai.state.fixes.push({ begin: 0, end: 1, reading: 'あ' });
  // @ts-expect-error the speech sections do not own the check result
  speech.state.checked = null;
  // @ts-expect-error nor can they empty another owner's map
  speech.state.savedOriginals.clear();
  // @ts-expect-error no section writes the manuscript text; setText does
  check.state.text = '';
  // What a section owns stays writable.
  docs.state.fileName = null;
  speech.state.chapterDir = null;
  check.state.fixes = [];
}

describe('the page state', () => {
  it('puts every owner’s fields into one object without two owners of a name', () => {
    expect(writesOfOthers).toBeTypeOf('function');
    const owners = [newFrameState(), newCheckState(), newDictState(), newAiState(), newDocsState(), newSpeechState()];
    const names = owners.flatMap((state) => Object.keys(state));
    expect(new Set(names).size).toBe(names.length);
    expect(Object.keys(newAppState()).sort()).toEqual(names.sort());
  });
});
