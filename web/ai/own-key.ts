// The user's own OpenAI key on the page: the key box and model choice of the settings dialog,
// and the own-key pass of a careful or max check, which answers the service's AI questions and
// writes the answers into the result with source "openai".
import type { BridgeTable } from '../core/base/bridge-types';
import type { FrameElements } from '../shell/elements';
import type { AiElements } from './elements';
import type { LocalStore } from '../shell/local-store';
import type { ConfirmOptions } from '../shell/dialogs';
import type { CheckResult } from '../core/check/check-types';
import { errorMessage } from '../core/base/error-message';
import type { CostAccounting } from '../core/ai/cost-accounting';
import { aiModelKey, aiNoticedKey, answerLlmRequests, chosenModel, countLlmTokens, type AskAi, type ClientLlmPart } from '../core/ai/own-openai';
import { proofreadActionText } from '../core/ai/cost-texts';

export const keyStoredText = 'OpenAI の鍵が入っています（careful・max で使います）';
export const noKeyText = 'OpenAI の鍵は入っていません（ログインしていれば、SoruMika の AI で careful・max を使えます）';
export const keySavedText = 'OpenAI の鍵を保存しました';
export const keyClearedText = 'OpenAI の鍵を消しました';
export const noticeTitle = '自分の OpenAI の鍵';
export const noticeText =
  'careful・max の段階では、問う段落があなたのパソコンから OpenAI（米国）へ直接送られます。SoruMika のサーバは通りません。\n\n' +
  '費用はあなたの OpenAI の請求になります（SoruMika のクレジットは Zel の分だけ）。OpenAI の規約はご自身で守ってください。';
export const keyStopText =
  '・あなたの OpenAI の鍵が使えないか、このモデルを使う許可がありません（期限切れ・止められた・残高が無い、または OpenAI のプロジェクトの Allowed models にこのモデルが無い）。残りの語は Zel の読みのままです';
export const rateStopText = '・OpenAI の利用の上限に当たりました。少し待つか、段階を standard にしてください。残りの語は Zel の読みのままです';

export type OwnKeyElements = Pick<
  FrameElements & AiElements,
  'aiKey' | 'aiKeyState' | 'aiKeySave' | 'aiKeyClear' | 'aiModel' | 'proofread' | 'progress' | 'settingsMessage'
>;

export interface OwnKeyDeps {
  els: OwnKeyElements;
  /** The collapsible key box, opened when a key is stored. */
  keyBox: HTMLDetailsElement;
  bridge: Pick<BridgeTable, 'aiKeySet' | 'aiKeyClear' | 'aiKeyStatus' | 'aiRequest'>;
  store: LocalStore;
  isLocal(): boolean;
  confirmDialog(text: string, options?: ConfirmOptions): Promise<boolean>;
  costs: () => CostAccounting;
}

export function createOwnKey(deps: OwnKeyDeps) {
  const { els, bridge, store } = deps;
  let stored = false;
  let note = '';
  const ask: AskAi = (kind, body) => bridge.aiRequest(kind, body);
  const say = (text: string) => {
    els.settingsMessage.textContent = text;
  };
  const model = () => chosenModel(store.get(aiModelKey));

  async function refreshKeyState(): Promise<void> {
    try {
      stored = await bridge.aiKeyStatus();
    } catch {
      stored = false;
    }
    els.proofread.textContent = stored ? 'あなたの OpenAI に校閲させる' : proofreadActionText;
    els.aiKeyState.textContent = stored ? keyStoredText : noKeyText;
    if (stored) deps.keyBox.open = true;
  }

  async function saveKey(): Promise<void> {
    // The key goes straight to the native side; the input is emptied whatever the answer.
    const key = els.aiKey.value;
    els.aiKey.value = '';
    try {
      await bridge.aiKeySet(key);
      say(keySavedText);
      if (store.get(aiNoticedKey) !== '1') {
        store.set(aiNoticedKey, '1');
        await deps.confirmDialog(noticeText, { title: noticeTitle, ok: 'わかりました', cancel: '閉じる' });
      }
    } catch (failure) {
      say(errorMessage(failure));
    }
    await refreshKeyState();
  }

  async function clearKey(): Promise<void> {
    try {
      await bridge.aiKeyClear();
    } catch {
      return;
    }
    say(keyClearedText);
    await refreshKeyState();
  }

  function chooseModel(): void {
    store.set(aiModelKey, els.aiModel.value);
    say(`OpenAI のモデル: ${els.aiModel.selectedOptions[0]?.textContent ?? els.aiModel.value}`);
  }

  function usesOwnOpenAi(mode: string): boolean {
    return stored && !deps.isLocal() && (mode === 'careful' || mode === 'max');
  }

  async function askOwnOpenAi(result: CheckResult): Promise<void> {
    note = '';
    if (!result.chunks.some((chunk) => (chunk.response.llm_requests ?? []).length > 0)) return;
    let answers;
    try {
      answers = await answerLlmRequests(result, model(), ask, {
        onProgress(done, total) {
          els.progress.textContent = `あなたの OpenAI に問うています ${done}/${total}`;
        },
      });
    } finally {
      els.progress.textContent = '';
    }
    let replaced = 0;
    const bySpan = new Map(result.decisions.map((d, i) => [`${d.begin}:${d.end}`, i]));
    for (const answer of answers.readings) {
      const i = bySpan.get(`${answer.begin}:${answer.end}`);
      if (i === undefined) continue;
      const d = result.decisions[i]!;
      result.decisions[i] = {
        ...d,
        reading: answer.reading,
        source: 'openai',
        confidence: null,
        changed_from_tokenizer: answer.reading !== d.tokenizer_reading,
      };
      replaced += 1;
    }
    const cost = deps.costs().recordCost('check', {
      calls: answers.asked,
      input: answers.input,
      cacheRead: answers.cached,
      output: answers.output,
      cost: answers.cost,
      zel: 0,
      ai: 'openai',
    });
    const why =
      answers.stopped === 'key'
        ? keyStopText
        : answers.stopped === 'rate'
          ? rateStopText
          : answers.failed > 0
            ? `・${answers.failed} 段落は OpenAI の答えを使えませんでした（Zel の読みのまま）`
            : '';
    note = `・あなたの OpenAI が ${replaced} 語を決めました${why}${cost}`;
  }

  function wire(): void {
    els.aiModel.value = model();
    els.aiKeySave.addEventListener('click', () => void saveKey());
    els.aiKeyClear.addEventListener('click', () => void clearKey());
    els.aiModel.addEventListener('change', chooseModel);
  }

  return {
    wire,
    refreshKeyState,
    saveKey,
    clearKey,
    chooseModel,
    ownKeyStored: () => stored,
    usesOwnOpenAi,
    askOwnOpenAi,
    ownAiNote: () => note,
    chosenModel: model,
    ask,
    countLlmTokens: (part: ClientLlmPart) => countLlmTokens(part, model(), ask),
  };
}

export type OwnKey = ReturnType<typeof createOwnKey>;
