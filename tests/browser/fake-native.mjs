// A scripted stand-in for the native side of the bridge, kept in Node so that its state lasts
// across page loads. Every field can be set by a test before the page is opened.

export const defaultSettings = {
  api_url: 'https://api.sorumika.example',
  voicevox_url: 'http://127.0.0.1:50021',
  dictionary: 'modern',
  mecab_path: '/usr/bin/mecab',
  unidic_dir: null,
  script: null,
};

export const twoSpeakers = [
  { name: '四国めたん', speaker_uuid: 'a', styles: [{ name: 'ノーマル', id: 2 }, { name: 'あまあま', id: 0 }] },
  { name: 'ずんだもん', speaker_uuid: 'b', styles: [{ name: 'ノーマル', id: 3 }] },
];

/** A relay answer with a JSON (or raw text) body. */
export function relayAnswer(status, body, contentType = 'application/json') {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  return { status, content_type: contentType, body_base64: Buffer.from(text, 'utf8').toString('base64') };
}

export const readyAll = {
  ok: true,
  zel_configured: true,
  zel_key: { status: 'ok' },
  claude_configured: true,
  claude_key: { status: 'ok' },
  feedback_configured: true,
};

export class FakeNative {
  settings = { ...defaultSettings };
  costs = { records: [], broken: false };
  misreads = { records: [], broken: false };
  dicts = { dicts: [{ id: 'mine', name: 'マイ辞書', entries: [] }], broken: false };
  /** true or false, or { err } for a failing secret store. */
  token = true;
  /** Relay answers by path: a RelayResponse, or { err: RelayError }. */
  routes = {
    '/readyz': relayAnswer(200, readyAll),
    '/speakers': relayAnswer(200, twoSpeakers),
  };
  /** null when the local analyzer can run, else the error text. */
  localProblem = null;
  latest = null;
  /** Set to fail the next saves of the cost ledger with this text. */
  costsSetError = null;
  /** Operations whose calls should fail with the given error value. */
  failing = {};
  calls = [];

  callsOf(name) {
    return this.calls.filter((call) => call.name === name);
  }

  async call(name, args) {
    this.calls.push({ name, args });
    if (name in this.failing) return { err: this.failing[name] };
    const handler = this[`on_${name}`];
    if (!handler) return { err: `no stand-in for ${name}` };
    return handler.apply(this, args);
  }

  on_settingsGet() {
    return { ok: this.settings };
  }
  on_costsGet() {
    return { ok: this.costs };
  }
  on_costsSet(records) {
    if (this.costsSetError) return { err: this.costsSetError };
    this.costs = { records, broken: false };
    return { ok: records };
  }
  on_misreadsGet() {
    return { ok: this.misreads };
  }
  on_userdictGet() {
    return { ok: this.dicts };
  }
  on_tokenStatus() {
    return typeof this.token === 'boolean' ? { ok: this.token } : this.token;
  }
  on_http(req) {
    const answer = this.routes[req.path];
    if (!answer) return { err: { kind: 'forbidden', message: `${req.method} ${req.path} is not allowed` } };
    return 'err' in answer ? answer : { ok: answer };
  }
  on_localCheck() {
    return this.localProblem === null ? { ok: null } : { err: this.localProblem };
  }
  on_latestRelease() {
    return { ok: this.latest };
  }
  on_openPage() {
    return { ok: true };
  }
}
