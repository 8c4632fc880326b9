// The engine's voices as its speaker list gives them, and how a line is read.

export interface VoicevoxStyle {
  name: string;
  id: number;
}

export interface VoicevoxSpeaker {
  name: string;
  styles: VoicevoxStyle[];
}

/** The engine's audio query: opaque but for the fields the page sets before synthesis. */
export type AudioQuery = Record<string, unknown>;

/** How one line is read; null from `voiceOf` skips the line. */
export interface LineVoice {
  speaker: number;
  query: AudioQuery;
  who: string | null;
}
