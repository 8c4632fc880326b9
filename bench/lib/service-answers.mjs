// The answers the reading service would give for the chunks of a manuscript, shaped like its
// answers with every field it sends: one token per 1.5 characters, one decision (with its site)
// per 10 characters.
const hira = (s) => s.replace(/[\u30a1-\u30f6]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0x60));
const kata = (s) => s.replace(/[\u3041-\u3096]/g, (c) => String.fromCharCode(c.charCodeAt(0) + 0x60));
const readingOf = (surface) => 'よみ'.repeat(Math.max(1, surface.length)).slice(0, surface.length + 1);

/** The answer the service would give for one chunk, as JSON text. */
export function answerFor(chunk) {
  const tokens = [];
  const decisions = [];
  const sites = [];
  for (let at = 0, n = 0; at < chunk.length; n++) {
    const end = Math.min(chunk.length, at + (n % 2 === 0 ? 1 : 2));
    const surface = chunk.slice(at, end);
    const reading = readingOf(surface);
    tokens.push({
      index: tokens.length,
      surface,
      begin: at,
      end,
      reading,
      reading_raw: kata(reading),
      pos: ['名詞', '普通名詞', '一般', '*'],
      dictionary_form: surface,
      is_oov: false,
    });
    at = end;
  }
  for (let at = 0; at + 2 <= chunk.length; at += 10) {
    const surface = chunk.slice(at, at + 2);
    const reading = readingOf(surface);
    const id = `s${sites.length}`;
    sites.push({
      site_id: id,
      entry_id: `h_${surface}`,
      surface,
      begin: at,
      end: at + 2,
      token_indexes: [Math.floor((at * 2) / 3)],
      split_across_tokens: false,
      inside_longer_token: false,
      candidates: [
        { key: 'k0', reading, description: 'ふつうの読み', style_key: null },
        { key: 'k1', reading: hira('ベツ'), description: '別の読み', style_key: null },
      ],
      tokenizer_reading: reading,
      resolution: { reading, source: 'zel', rule_id: null },
      snippet: chunk.slice(Math.max(0, at - 8), at + 10),
    });
    decisions.push({
      site_id: id,
      entry_id: `h_${surface}`,
      surface,
      begin: at,
      end: at + 2,
      reading,
      source: 'zel',
      confidence: 0.9,
      probabilities: { [reading]: 0.9, べつ: 0.1 },
      tokenizer_reading: reading,
      changed_from_tokenizer: false,
      latency_ms: 12,
    });
  }
  return JSON.stringify({
    decisions,
    sites,
    outputs: { diff: [], tokens },
    meta: { degraded: false, warnings: [], mode: 'standard', zel_calls: sites.length, escalations: 0, escalation_cost_usd: 0 },
  });
}

