// The status line's part about the voice engine; a successful probe also refills the voice list.
import type { SpeechContext } from './context';
import type { FrameElements } from '../shell/elements';
import type { SpeechSeam } from './seams';
import type { VoicevoxClient } from '../core/speech/voicevox-client';
import { fillVoiceList } from './voice-list';

export interface VoiceStatusParts {
  el: Pick<FrameElements, 'speaker'>;
  state: Pick<SpeechContext['state'], 'speakerList'>;
  speech(): Pick<SpeechSeam, 'renderCast'>;
  voicevoxClient: Pick<VoicevoxClient, 'speakers'>;
}

export const voicevoxDownText = 'VOICEVOX: つながらない（起動しているか確かめてください）';

export function createVoiceStatus(parts: VoiceStatusParts): () => Promise<string> {
  return async function voiceStatus() {
    try {
      const speakers = await parts.voicevoxClient.speakers();
      parts.state.speakerList = speakers;
      parts.speech().renderCast();
      fillVoiceList(parts.el.speaker, speakers);
      return `VOICEVOX: つながる（${parts.el.speaker.options.length} 声）`;
    } catch {
      return voicevoxDownText;
    }
  };
}
