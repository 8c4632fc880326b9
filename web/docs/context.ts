// What the document sections are handed: the frame's context and the seams they use.
import type { PageContext } from '../shell/context';
import type { ReadingViewSeam, CheckSeam } from '../check/seams';
import type { RecordsSeam } from '../dict/seams';
import type { RubyPasteSeam, DocsSeam } from './seams';
import type { SpeechSeam } from '../speech/seams';

export interface DocsContext extends PageContext {
  readonly seams: {
    view: ReadingViewSeam;
    check: CheckSeam;
    records: RecordsSeam;
    ruby: RubyPasteSeam;
    docs: DocsSeam;
    speech: SpeechSeam;
  };
}
