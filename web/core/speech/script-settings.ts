// The manuscript's script settings: script mode, its cast, the rule for unnamed lines and pauses.
import type { ScriptDefaults, Gaps } from '../base/bridge-types';

export interface ScriptSettings extends ScriptDefaults {
  on: boolean;
}

export const defaultScriptGaps: Readonly<Gaps> = { same: 0.15, change: 0.4, blank: 0.8 };

export function defaultScript(): ScriptSettings {
  return { on: false, cast: [], unnamed: 'narrator', gaps: { ...defaultScriptGaps } };
}

/** A speaker's name at the start of a script line: up to the line's name end. */
export interface SpeakerNameSpan {
  begin: number;
  end: number;
  /** The name's place among the manuscript's distinct names modulo 8; -1 for an escaped line. */
  who: number;
}
