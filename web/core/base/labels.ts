// Small shared values of the page: source labels, the hiragana test and the unit cache size.

export type SourceClass = 'zel' | 'cache' | 'claude' | 'openai' | 'override' | 'rule' | 'tokenizer' | 'local';

/** The names of the AIs that answer besides Zel: the service's and the user's own key. */
export const upperAiName = '上位の AI';
export const ownOpenAiName = 'あなたの OpenAI';

/** The user's own dictionaries, as the toolbar names them. */
export const userDictsName = 'あなたの辞書';

/** What the picked-word panel calls each reading source. */
export const sourceLabels: Readonly<Record<SourceClass, string>> = {
  zel: 'Zel',
  cache: 'キャッシュ（前に決めた答え）',
  claude: upperAiName,
  openai: 'あなたの OpenAI（あなたの鍵で問うた答え）',
  override: 'あなたの直し',
  rule: '辞書の規則',
  tokenizer: '解析器のまま（AI の答えが無い）',
  local: 'このパソコンの辞書（MeCab）',
};

/** True for a non-empty text of hiragana (U+3041 to U+3096) and the long-vowel mark only. */
export function isHiragana(text: string): boolean {
  return /^[\u3041-\u3096\u30fc]+$/.test(text);
}

/** How many synthesized speech units the unit cache keeps after a synthesis. */
export const unitCacheMax = 600;
