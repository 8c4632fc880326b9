// Installs the welcome dialog of a first start without a token and fills the welcome seam.
import type { WelcomeContext } from './context';
import type { PageSection } from '../shell/section';
import { createWelcome } from './welcome';
import { loadSample } from '../core/check/sample-project';

export const welcomeSection: PageSection<WelcomeContext> = {
  claims: ['welcomeSample', 'settingsSample'],
  install(ctx: WelcomeContext) {
    const { seams } = ctx;
    const welcome = createWelcome({
      bridge: ctx.bridge,
      els: ctx.el,
      store: ctx.store,
      speakers: () => ctx.voicevoxClient.speakers(),
      probeStatus: ctx.probeStatus,
      showMessage: ctx.showMessage,
      requestCode: (email, message, button) => seams.account.requestCode(email, message, button),
      logIn: (email, code, message) => seams.account.logIn(email, code, message),
      sample: {
        loadSample,
        applyProject: (project) => void seams.docs.applyProject(project),
        afterOpen: (name) => seams.docs.afterOpen(name),
        setOpenedSample: (sample) => seams.docs.setOpenedSample(sample),
      },
    });
    welcome.wire();
    seams.welcome = { showWelcome: welcome.showWelcome };
  },
};
