// Chooses the bridge table and starts the page once.
import { chooseBridge } from './shell/bridge';
import { startPage } from './shell/start-page';

void startPage(document, chooseBridge(window));
