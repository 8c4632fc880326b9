// What the welcome sections are handed: the frame's context, the state they own
// and read, and the seams they use.
import type { PageContext } from '../shell/context';
import type { FrameElements } from '../shell/elements';
import type { WelcomeElements } from './elements';
import type { FrameState, ReadonlyState } from '../shell/page-state';
import type { DocsState } from '../docs/state';
import type { AccountSeam } from '../account/seams';
import type { DocsSeam } from '../docs/seams';
import type { WelcomeSeam } from './seams';

export interface WelcomeContext extends PageContext {
  readonly el: FrameElements & WelcomeElements;
  readonly state: ReadonlyState<FrameState> & ReadonlyState<DocsState>;
  readonly seams: {
    account: AccountSeam;
    docs: DocsSeam;
    welcome: WelcomeSeam;
  };
}
