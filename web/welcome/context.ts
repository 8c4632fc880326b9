// What the welcome sections are handed: the frame's context and the seams they use.
import type { PageContext } from '../shell/context';
import type { AccountSeam } from '../account/seams';
import type { DocsSeam } from '../docs/seams';
import type { WelcomeSeam } from './seams';

export interface WelcomeContext extends PageContext {
  readonly seams: {
    account: AccountSeam;
    docs: DocsSeam;
    welcome: WelcomeSeam;
  };
}
