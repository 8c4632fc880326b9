// The boot sequence: brings the page into step with what the native side keeps, greets a user
// without a service token, writes the status line and offers a newer release.
import type { AppContext } from './seams';
import type { BridgeTable, CostRecord, LoadedCosts, LoadedDicts, LoadedMisreads, Settings } from '../core/base/bridge-types';
import { errorMessage } from '../core/base/error-message';
import { offerUpdate, wireUpdateNotice } from './update-notice';
import { addCostRecord } from '../core/ai/cost-ledger';
import { sampleOpenedKey, welcomedKey } from '../welcome/welcome';
import { carriedRecord, legacyMonthKey, parseLegacyMonth } from '../core/ai/legacy-month';
import { userDictsName } from '../core/base/labels';

// The broken-file messages name the copy the native side just made (a number follows when
// earlier copies are kept).
const brokenText = (record: string, copy: string) =>
  `${record}のファイルが壊れていたので、空にしました（元のファイルは ${copy} に残しています）`;
export const brokenCostsText = (copy = 'costs.json.broken') => brokenText('費用の記録', copy);
export const brokenMisreadsText = (copy = 'misreadings.json.broken') => brokenText('誤読の記録', copy);
export const brokenDictsText = (copy = 'user-dict.json.broken') => brokenText(userDictsName, copy);
export const unusableFolderText = '設定のフォルダを読み書きできません（辞書と記録を読めないか、保存できません）';
export const signInHint =
  'ログインしなくても「速い」段階で使えます。AI で確かめるときはログイン（ログインは無料・カード不要。無料で 1,000 クレジット。設定 →「基本」）';


/** The boot's four reads, asked together. */
export interface BootReads {
  settings: Promise<Settings>;
  costs: Promise<LoadedCosts>;
  misreads: Promise<LoadedMisreads>;
  dicts: Promise<LoadedDicts>;
}

/**
 * Asks the boot's reads. They depend on nothing the page sets up, so the page asks them as soon
 * as its bridge exists and the native side answers while the sections are being installed.
 */
export function askBootReads(bridge: Pick<BridgeTable, 'settingsGet' | 'costsGet' | 'misreadsGet' | 'userdictGet'>): BootReads {
  const reads = {
    settings: bridge.settingsGet(),
    costs: bridge.costsGet(),
    misreads: bridge.misreadsGet(),
    dicts: bridge.userdictGet(),
  };
  for (const read of Object.values(reads)) read.catch(() => {}); // a failure is met when its turn comes
  return reads;
}

/**
 * Runs once, after every handler is installed. A failed read of the settings or of a list
 * file ends the boot there; a failing secret store does not (its error is shown instead).
 */
export async function runBoot(ctx: AppContext, reads: BootReads = askBootReads(ctx.bridge)): Promise<void> {
  ctx.showTab('edit');
  // The reads do not depend on each other, so they were all asked at once; their answers are
  // taken in the boot's order, so the same step ends the boot when one fails and the last
  // message about the list files is the one that stays.
  applySettings(ctx, await reads.settings);
  const told: Told = { folder: false };
  await applyCosts(ctx, await reads.costs, told);
  applyMisreads(ctx, await reads.misreads, told);
  applyDicts(ctx, await reads.dicts, told);
  // Greeting and probing touch different parts of the page; the probe does not wait for the
  // token query of the greeting.
  await Promise.all([greet(ctx), ctx.probeStatus()]);
  wireUpdateNotice(ctx);
  await offerUpdate(ctx);
}

function applySettings(ctx: AppContext, settings: Settings): void {
  ctx.state.lastCast = settings.script ?? null;
  ctx.el.dictionary.value = settings.dictionary;
  ctx.applyLocalMode();
  ctx.seams.view.renderPicked();
}

type LoadedFile = Pick<LoadedCosts, 'broken' | 'broken_copy' | 'folder_unusable'>;
/** What the boot has said about the list files so far. */
interface Told {
  folder: boolean;
}

/** One message for a list file that was set aside; the unusable folder is told once. */
function tellLoaded(ctx: AppContext, told: Told, loaded: LoadedFile, brokenText: (copy?: string) => string): void {
  if (loaded.broken) ctx.showMessage(brokenText(loaded.broken_copy));
  if (loaded.folder_unusable && !told.folder) {
    told.folder = true;
    ctx.showMessage(unusableFolderText);
  }
}

async function applyCosts(ctx: AppContext, loaded: LoadedCosts, told: Told): Promise<void> {
  ctx.state.costRecords = loaded.records;
  await carryLegacyMonth(ctx);
  ctx.seams.costs.renderCosts();
  tellLoaded(ctx, told, loaded, brokenCostsText);
}

/** Carries the old month total into the ledger once; a failed save is tried again next start. */
async function carryLegacyMonth(ctx: AppContext): Promise<void> {
  const legacy = parseLegacyMonth(ctx.store.get(legacyMonthKey));
  if (!legacy || !((legacy.calls ?? 0) > 0)) return;
  if (ctx.state.costRecords.some((record) => record.kind === 'carried')) return;
  let stored: CostRecord[];
  try {
    stored = await ctx.bridge.costsSet(addCostRecord(ctx.state.costRecords, carriedRecord(legacy)));
  } catch {
    return;
  }
  ctx.state.costRecords = stored;
  ctx.store.set(legacyMonthKey, '');
}

function applyMisreads(ctx: AppContext, loaded: LoadedMisreads, told: Told): void {
  ctx.state.misreads = loaded.records;
  ctx.seams.records.renderMisreads();
  ctx.seams.records.renderSentLog();
  tellLoaded(ctx, told, loaded, brokenMisreadsText);
}

function applyDicts(ctx: AppContext, loaded: LoadedDicts, told: Told): void {
  ctx.state.dicts = loaded.dicts;
  ctx.seams.records.renderDictList();
  ctx.seams.records.renderDictPicker();
  tellLoaded(ctx, told, loaded, brokenDictsText);
}

/** Without a service token: the fast mode, and the welcome once or else the sign-in hint. */
async function greet(ctx: AppContext): Promise<void> {
  let stored: boolean;
  try {
    stored = await ctx.seams.account.showTokenState();
  } catch (failure) {
    const text = errorMessage(failure);
    ctx.el.tokenState.textContent = text;
    ctx.showMessage(text);
    ctx.seams.settings.showSettings('basic').catch(() => {});
    return;
  }
  if (stored) return;
  ctx.el.mode.value = 'fast';
  if (ctx.store.get(welcomedKey) === '1' || ctx.store.get(sampleOpenedKey) === '1') {
    ctx.showMessage(signInHint);
    return;
  }
  ctx.store.set(welcomedKey, '1');
  ctx.seams.welcome.showWelcome();
}
