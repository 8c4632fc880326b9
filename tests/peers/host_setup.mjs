// A headless test host pointed at stand-in peers: the service and engine addresses go into
// the settings record, the OpenAI origin, the manifest address and the time-out scale into the
// host's options.
import { startHost, tempDir } from "../lib/host.mjs";

export async function hostWithPeers({ service, engine, openai, releaseUrl, timeScale, env, configDir, dialogAnswers } = {}) {
  const args = [];
  if (openai) args.push("--openai-origin", openai.url);
  if (releaseUrl) args.push("--release-url", releaseUrl);
  if (timeScale) args.push("--time-scale", String(timeScale));
  const host = startHost({ configDir: configDir ?? (await tempDir()), args, env, dialogAnswers });
  if (service || engine) {
    const { ok: settings } = await host.request("settings_get");
    const next = { ...settings };
    if (service) next.api_url = service.url;
    if (engine) next.voicevox_url = engine.url;
    const saved = await host.request("settings_set", { settings: next });
    if (!("ok" in saved)) throw new Error(`settings_set refused the stand-in addresses: ${JSON.stringify(saved.err)}`);
  }
  return host;
}

// One http_request call: resolves to {ok: RelayResponse} or {err: RelayError}. With `bytes` it
// takes the byte road, and the body comes as a Buffer in `body_base64`'s place.
export function relay(host, target, method, path, { query = [], body, bytes = false } = {}) {
  const req = { target, method, path, query };
  if (body !== undefined) req.body = body;
  return host.request("http_request", { req }, { bytes });
}

export const bodyText = (response) => Buffer.from(response.body_base64, "base64").toString("utf8");
