// Benchmark: bytes from the page to the native side and back, as the bridge carries them
// (standard Base64 text inside one JSON IPC message), in the real window of the test host.
// The baseline is encoding and decoding the same bytes in the page alone, in the same run.
//
//   node bench/ipc_bytes.mjs [megabytes=100]        (after a build; SORUMIKA_BUILD = build folder)
import { inPage, openApp } from '../tests/e2e/lib/harness.mjs';

const megabytes = Number(process.argv[2] ?? 100);
const size = megabytes * 1_000_000;

const app = await openApp();
try {
  const result = await inPage(
    app.driver,
    `const size = arguments[0];
     const { toBase64, fromBase64, toBase64Sliced, fromBase64Sliced } = window.__e2e.base64;
     const invoke = window.__e2e.invokeRaw;
     const bytes = new Uint8Array(size);
     for (let i = 0; i < size; i++) bytes[i] = i % 251;
     const now = () => performance.now();
     const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
     const t = {};
     (async () => {
       // Baseline: the page alone.
       let start = now();
       const text = toBase64(bytes);
       t.encode = now() - start;
       start = now();
       const decoded = fromBase64(text);
       t.decode = now() - start;
       if (!same(decoded, bytes)) throw new Error('baseline round trip differs');
       // The slicing road, for web views without the native methods.
       start = now();
       const slicedText = toBase64Sliced(bytes);
       t.encodeSliced = now() - start;
       start = now();
       fromBase64Sliced(slicedText);
       t.decodeSliced = now() - start;
       if (slicedText !== text) throw new Error('the two Base64 roads differ');

       // Where the time goes inside one message: the shim's JSON text of the request.
       start = now();
       const message = JSON.stringify({ cmd: 'test_receive', args: { bodyBase64: text } });
       t.stringify = now() - start;

       // Page to native: encode, send, native side decodes and answers the byte count.
       start = now();
       const received = await invoke('test_receive', { bodyBase64: toBase64(bytes) });
       t.toNative = now() - start;
       if (received !== size) throw new Error('native side got ' + received + ' bytes');

       // Native to page: native side encodes, answers one JSON text, the page decodes.
       start = now();
       const sentText = await invoke('test_send', { size });
       const mid = now();
       const sent = fromBase64(sentText);
       t.toPage = now() - start;
       t.toPageDecode = now() - mid;
       if (!same(sent, bytes)) throw new Error('bytes from the native side differ');

       // Both ways in one command, the way a write followed by a read does it.
       start = now();
       const echoed = fromBase64(await invoke('test_echo', { bodyBase64: toBase64(bytes) }));
       t.roundTrip = now() - start;
       if (!same(echoed, bytes)) throw new Error('echoed bytes differ');

       // The same answer with the Base64 text parsed from a JSON text alone.
       start = now();
       JSON.parse(JSON.stringify(sentText));
       t.jsonOnly = now() - start;
       return { ...t, base64Length: text.length, native: typeof Uint8Array.prototype.toBase64 === 'function' };
     })().then(done, (e) => done({ error: String(e) }));`,
    size,
  );
  if (result.error) throw new Error(result.error);
  const mbps = (ms) => (megabytes / (ms / 1000)).toFixed(0);
  const ratio = (a, b) => (a / b).toFixed(1);
  const ms = (v) => `${v.toFixed(0)} ms`;
  console.log(`bytes: ${megabytes} MB (${result.base64Length} Base64 characters); web view Base64: ${result.native ? 'native Uint8Array methods' : 'sliced btoa/atob'}`);
  console.log(`baseline in the page: encode ${ms(result.encode)} (${mbps(result.encode)} MB/s), decode ${ms(result.decode)} (${mbps(result.decode)} MB/s)`);
  console.log(`slicing road in the page: encode ${ms(result.encodeSliced)} (${mbps(result.encodeSliced)} MB/s), decode ${ms(result.decodeSliced)} (${mbps(result.decodeSliced)} MB/s)`);
  console.log(`page -> native: ${ms(result.toNative)}, ${mbps(result.toNative)} MB/s, ${ratio(result.toNative, result.encode)}x the page's encode alone`);
  console.log(`native -> page: ${ms(result.toPage)}, ${mbps(result.toPage)} MB/s, ${ratio(result.toPage, result.decode)}x the page's decode alone (decode part ${ms(result.toPageDecode)})`);
  console.log(`round trip (echo): ${ms(result.roundTrip)}, ${mbps(result.roundTrip)} MB/s, ${ratio(result.roundTrip, result.encode + result.decode)}x encode + decode in the page alone`);
  console.log(`inside a message: JSON.stringify of the request ${ms(result.stringify)}; JSON round trip of the answer text ${ms(result.jsonOnly)}`);
} finally {
  await app.dispose();
}
