// Every owner's state in one object. The composition root alone sees all of it writable; each
// section's context types the part it owns as writable and what it reads of others as read-only.
import { newFrameState, type FrameState } from '../shell/page-state';
import { newCheckState, type CheckState } from '../check/state';
import { newDictState, type DictState } from '../dict/state';
import { newAiState, type AiState } from '../ai/state';
import { newDocsState, type DocsState } from '../docs/state';
import { newSpeechState, type SpeechState } from '../speech/state';

export type AppState = FrameState & CheckState & DictState & AiState & DocsState & SpeechState;

export function newAppState(): AppState {
  return { ...newFrameState(), ...newCheckState(), ...newDictState(), ...newAiState(), ...newDocsState(), ...newSpeechState() };
}
