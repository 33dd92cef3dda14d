// The page in a real browser: headless Chromium (SwiftShader's WebGL2), driven over the
// DevTools protocol with node's own WebSocket (node --experimental-websocket).
//   node --experimental-websocket tests/web/browser_test.mjs --page build/web/page
//        --tests tests/web --native build/default/app/marchlight [--node-driver marchlight.js]
//        [--shot FILE]
// Checks: a seeded level played by the driver script in the page's address answers exactly
// what the native headless run answers (the `state` lines above all), on the console too; the
// node build answers the same; the first frame is drawn within 2 s; real mouse and touch
// events move the crowd; the sound starts with the first touch; a stored value survives a
// reload; a screenshot is saved; the remote configuration comes over the browser's fetch from
// the page's server; and, measured rather than checked, the frame rate with 100
// characters on the track. Then as a phone player meets it (a fresh profile each visit:
// fast 3G, 562 ms latency and 180 kB/s, the CPU slowed 4 times, 390 x 844 at DPR 3, touch):
// the server's compression and cache headers, the first frame of a first and of a later
// visit (measured), the progress bar, no layout shift, an offline start, the start card and
// sound during the first hold, the top inset, the "turn your phone" card, a lost and restored
// GL context, the words without WebGL2, and a video that shows its overlay and pays only at
// its end. Prints "N passed, N failed" last; exits 1 when any check failed.
//   --phone-only    only the phone visits' first frames (to measure another build's page,
//                   with --server its serve.mjs)
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const args = process.argv.slice(2);
const opt = (name, def) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : def; };
const pageDir = path.resolve(opt('--page', 'build/web/page'));
const testsDir = path.resolve(opt('--tests', 'tests/web'));
const native = opt('--native', null);
const nodeDriver = opt('--node-driver', null);
const shotPath = path.resolve(opt('--shot', path.join(pageDir, '..', 'browser-test.png')));
const phoneOnly = args.includes('--phone-only');
const here = path.dirname(new URL(import.meta.url).pathname);
const serveScript = path.resolve(opt('--server', path.resolve(here, '../../src/platform/web/tools/serve.mjs')));

let passed = 0, failed = 0;
function check(name, ok, detail = '') {
  if (ok) passed++; else failed++;
  console.log(`${ok ? 'PASS' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const children = [];
function cleanup() { for (const c of children) { try { c.kill('SIGKILL'); } catch {} } }
process.on('exit', cleanup);

// Starts `cmd` and resolves with the first match of `re` on its output.
function startAndWait(cmd, argv, re, timeoutMs) {
  return new Promise((resolve, reject) => {
    const child = spawn(cmd, argv, { stdio: ['ignore', 'pipe', 'pipe'] });
    children.push(child);
    let out = '';
    const timer = setTimeout(() => reject(new Error(`${cmd}: nothing matched ${re} in ${timeoutMs} ms:\n${out.slice(-2000)}`)), timeoutMs);
    const onData = (d) => {
      out += d;
      const m = out.match(re);
      if (m) { clearTimeout(timer); resolve(m); }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`${cmd} exited with ${code}:\n${out.slice(-2000)}`)); });
  });
}

class Cdp {
  constructor(url) {
    this.ws = new WebSocket(url);
    this.id = 0;
    this.pending = new Map();
    this.listeners = [];
    this.ws.onmessage = (ev) => {
      const msg = JSON.parse(ev.data);
      if (msg.id && this.pending.has(msg.id)) {
        const { resolve, reject } = this.pending.get(msg.id);
        this.pending.delete(msg.id);
        msg.error ? reject(new Error(JSON.stringify(msg.error))) : resolve(msg.result);
      } else if (msg.method) {
        for (const l of this.listeners) l(msg);
      }
    };
  }
  open() { return new Promise((resolve, reject) => { this.ws.onopen = resolve; this.ws.onerror = reject; }); }
  send(method, params = {}) {
    const id = ++this.id;
    this.ws.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }
  async eval(expr) {
    const r = await this.send('Runtime.evaluate', { expression: expr, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expr}: ${r.exceptionDetails.text}`);
    return r.result.value;
  }
  async waitFor(expr, timeoutMs) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      try { if (await this.eval(expr)) return true; } catch {}
      if (Date.now() > end) return false;
      await sleep(50);
    }
  }
  async load(url) {
    const loaded = new Promise((resolve) => {
      const l = (m) => { if (m.method === 'Page.loadEventFired') { this.listeners.splice(this.listeners.indexOf(l), 1); resolve(); } };
      this.listeners.push(l);
    });
    await this.send('Page.navigate', { url });
    await loaded;
  }
  command(line) { return this.eval(`Module.ccall('ml_web_command', 'string', ['string'], [${JSON.stringify(line)}])`); }
}

// The phone a player on the move holds: fast 3G (Lighthouse's figures), a CPU 4 times slower,
// 390 x 844 CSS pixels at DPR 3, touch.
const PHONE = { latency: 562, download: 180 * 1024, upload: 84 * 1024, cpu: 4, width: 390, height: 844, dpr: 3 };
async function phoneProfile(tab, { offline = false, width = PHONE.width, height = PHONE.height } = {}) {
  await tab.send('Network.emulateNetworkConditions', { offline, latency: PHONE.latency,
    downloadThroughput: PHONE.download, uploadThroughput: PHONE.upload });
  await tab.send('Emulation.setCPUThrottlingRate', { rate: PHONE.cpu });
  await tab.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: PHONE.dpr, mobile: true,
    screenOrientation: width > height ? { type: 'landscapePrimary', angle: 90 } : { type: 'portraitPrimary', angle: 0 } });
  await tab.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
}

// A tab in a browser context of its own: empty cache, storage and service workers.
async function freshTab(browser, devtoolsHost) {
  const { browserContextId } = await browser.send('Target.createBrowserContext', {});
  const { targetId } = await browser.send('Target.createTarget', { url: 'about:blank', browserContextId });
  const tab = new Cdp(`ws://${devtoolsHost}/devtools/page/${targetId}`);
  await tab.open();
  await tab.send('Page.enable');
  await tab.send('Runtime.enable');
  await tab.send('Network.enable');
  tab.bytes = 0;
  tab.responses = [];
  tab.consoleLines = [];
  tab.listeners.push((m) => {
    if (m.method === 'Network.loadingFinished') tab.bytes += m.params.encodedDataLength;
    if (m.method === 'Network.responseReceived') tab.responses.push(m.params.response);
    if (m.method === 'Runtime.consoleAPICalled') tab.consoleLines.push(m.params.args.map((a) => a.value).join(' '));
  });
  tab.close = async () => {
    try { tab.ws.close(); } catch {}
    await browser.send('Target.disposeBrowserContext', { browserContextId });
  };
  // Closes this tab and opens another in the same profile (a player starting the game again).
  tab.reopen = async () => {
    try { tab.ws.close(); } catch {}
    await browser.send('Target.closeTarget', { targetId });
    const again = await browser.send('Target.createTarget', { url: 'about:blank', browserContextId });
    const next = new Cdp(`ws://${devtoolsHost}/devtools/page/${again.targetId}`);
    await next.open();
    await next.send('Page.enable');
    await next.send('Runtime.enable');
    next.close = tab.close;
    return next;
  };
  return tab;
}

// One visit: navigates, waits for the first frame; its time after navigation (ms, Infinity
// when none came in `timeoutMs`) and the bytes that came over the network.
async function visit(tab, url, timeoutMs = 90000) {
  tab.bytes = 0;
  tab.responses.length = 0;
  await tab.send('Page.navigate', { url });
  const drawn = await tab.waitFor('typeof Module !== "undefined" && Module.mlFirstFrameMs !== undefined', timeoutMs);
  const ms = drawn ? await tab.eval('Module.mlFirstFrameMs') : Infinity;
  await sleep(300);  // the last responses' byte counts
  return { ms, bytes: tab.bytes };
}

// A push token is a fresh random identifier each run, natively too: compared as a placeholder.
const fresh = (lines) => lines.map((l) => l.replace(/local-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/g, 'local-UUID'));
// The first line that differs, to show with a failed comparison.
function firstDiff(a, b) {
  for (let i = 0; i < Math.max(a.length, b.length); ++i)
    if (a[i] !== b[i]) {
      const x = String(a[i]), y = String(b[i]);
      let c = 0;
      while (c < x.length && x[c] === y[c]) ++c;
      const from = Math.max(0, c - 60);
      return `; line ${i + 1} from ${from}: ${x.slice(from, c + 100)} vs ${y.slice(from, c + 100)}`;
    }
  return '';
}


// The raw answer of the page's server to GET `url` with `headers` (no decoding).
function rawGet(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (res) => {
      let n = 0;
      res.on('data', (d) => { n += d.length; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, bytes: n }));
    }).on('error', reject);
  });
}

// Taps the start card once the game is ready behind it (a touch on a phone tab).
async function tapCard(tab, touch) {
  const ready = await tab.waitFor('document.getElementById("start").classList.contains("ready")', 30000);
  const [x, y] = await tab.eval('(() => { const r = document.getElementById("start").getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()');
  if (touch) {
    await tab.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
    await tab.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  } else {
    await tab.send('Input.dispatchMouseEvent', { type: 'mousePressed', x, y, button: 'left', buttons: 1, clickCount: 1 });
    await tab.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x, y, button: 'left', buttons: 0, clickCount: 1 });
  }
  return ready && await tab.waitFor('document.getElementById("start").hidden === true', 5000);
}

async function phoneChecks(base, devtoolsHost) {
  const version = await (await fetch(`http://${devtoolsHost}/json/version`)).json();
  const browser = new Cdp(version.webSocketDebuggerUrl);
  await browser.open();

  if (!phoneOnly) {
    // What the server sends: the compressed copy asked for, and cache headers a later visit
    // can use.
    const html = await (await fetch(base)).text();
    const build = JSON.parse(html.match(/\/\*ML_BUILD\*\/(.*?)\/\*ML_BUILD_END\*\//)[1]);
    const page = await rawGet(base, { 'Accept-Encoding': 'gzip, deflate, br' });
    const again = await rawGet(base, { 'Accept-Encoding': 'gzip, deflate, br', 'If-None-Match': page.headers.etag });
    check('the page comes in brotli, revalidated with its ETag', page.headers['content-encoding'] === 'br' &&
      /no-cache/.test(page.headers['cache-control']) && !!page.headers.etag && again.status === 304 && again.bytes === 0,
      `${page.headers['content-encoding']}, ${page.headers['cache-control']}, ${page.headers.etag}, then ${again.status}`);
    const wasm = await rawGet(base + build.wasm.name, { 'Accept-Encoding': 'br, gzip' });
    const wasmGz = await rawGet(base + build.wasm.name, { 'Accept-Encoding': 'gzip' });
    const wasmPlain = await rawGet(base + build.wasm.name, {});
    const wasmRefused = await rawGet(base + build.wasm.name, { 'Accept-Encoding': 'br;q=0, gzip;q=0.5' });
    check('the hashed files come compressed as asked, cached for a year', wasm.headers['content-encoding'] === 'br' &&
      wasmGz.headers['content-encoding'] === 'gzip' && !wasmPlain.headers['content-encoding'] &&
      wasmRefused.headers['content-encoding'] === 'gzip' &&
      wasm.headers['content-type'] === 'application/wasm' && /max-age=31536000/.test(wasm.headers['cache-control']) &&
      /immutable/.test(wasm.headers['cache-control']) && wasmPlain.bytes === build.wasm.size,
      `${build.wasm.name}: br ${wasm.bytes}, gzip ${wasmGz.bytes}, plain ${wasmPlain.bytes} bytes; ${wasm.headers['cache-control']}`);
    const sizes = {};
    for (const k of ['js', 'wasm', 'data']) sizes[k] = (await rawGet(base + build[k].name, { 'Accept-Encoding': 'br' })).bytes;
    console.log(`MEASURED sizes: wasm ${build.wasm.size} (brotli ${sizes.wasm}), data ${build.data.size} (brotli ${sizes.data}),` +
      ` js ${build.js.size} (brotli ${sizes.js}) bytes`);
    const manifest = await (await fetch(base + 'manifest.webmanifest')).json();
    const icons = await Promise.all(manifest.icons.map((i) => rawGet(new URL(i.src, base).href)));
    check('the manifest names the game, portrait, with its icons at 192 and 512 px',
      manifest.name === 'Marchlight' && manifest.orientation === 'portrait' && manifest.icons.some((i) => i.sizes === '192x192') &&
      manifest.icons.some((i) => i.sizes === '512x512') && icons.every((r) => r.status === 200 && r.headers['content-type'] === 'image/png'),
      manifest.icons.map((i) => i.src).join(', '));
  }

  // First visit, a fresh phone: the bar, no layout shift, the first frame.
  const tab = await freshTab(browser, devtoolsHost);
  await phoneProfile(tab);
  await tab.send('Page.addScriptToEvaluateOnNewDocument', { source: `
    window.mlShift = 0;
    new PerformanceObserver((l) => { for (const e of l.getEntries()) if (!e.hadRecentInput) window.mlShift += e.value; })
      .observe({ type: 'layout-shift', buffered: true });
    window.mlBar = [];
    document.addEventListener('DOMContentLoaded', () => {
      const b = document.getElementById('bytes');
      if (b) new MutationObserver(() => window.mlBar.push(b.textContent)).observe(b, { childList: true, characterData: true, subtree: true });
    });` });
  const cold = await visit(tab, `${base}?seed=5`);
  console.log(`MEASURED phone first visit: first frame ${(cold.ms / 1000).toFixed(2)} s after navigation, ${cold.bytes} bytes over the network`);
  if (!phoneOnly) {
    check('a first visit on the phone profile draws its first frame', Number.isFinite(cold.ms), `${Math.round(cold.ms)} ms`);
    const bar = await tab.eval('window.mlBar');
    const shift = await tab.eval('window.mlShift');
    check('the page shows the bytes loaded over the total while it loads', bar.length >= 3 && /of [0-9.]+ MB/.test(bar[0]) &&
      new Set(bar).size >= 3, `${bar.length} updates: ${bar[0]} ... ${bar[bar.length - 1]}`);
    console.log(`MEASURED phone first visit: cumulative layout shift ${shift.toFixed(3)}`);
    check('the canvas keeps its place from the start (layout shift under 0.1)', shift < 0.1, shift.toFixed(3));
    const sw = await tab.waitFor('navigator.serviceWorker.ready.then(() => true)', 60000);
    check('a service worker keeps the game for later', sw);
    // The fresh profile is an incognito one, which installs nothing: that one is the test's.
    const installable = (await tab.send('Page.getInstallabilityErrors')).installabilityErrors
      .map((e) => e.errorId).filter((id) => id !== 'in-incognito');
    const manifest = await tab.send('Page.getAppManifest');
    check('the browser finds the page installable', installable.length === 0 && !!manifest.url &&
      (manifest.errors || []).length === 0, JSON.stringify(installable) + ' ' + JSON.stringify(manifest.errors || []));
  }

  // A later visit: the same phone, the service worker's copy (or the HTTP cache).
  const warm = await visit(tab, `${base}?seed=5`);
  console.log(`MEASURED phone later visit: first frame ${(warm.ms / 1000).toFixed(2)} s after navigation, ${warm.bytes} bytes over the network`);
  if (phoneOnly) { await tab.close(); browser.ws.close(); return; }
  check('a later visit draws its first frame', Number.isFinite(warm.ms) && warm.bytes < 50000,
    `${Math.round(warm.ms)} ms, ${warm.bytes} bytes`);

  // Sound from the first hold: the start card's tap unlocks it.
  const tapped = await tapCard(tab, true);
  const canvas = await tab.eval('(() => { const r = document.getElementById("canvas").getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()');
  const [px, py] = [canvas[0] + canvas[2] / 2, canvas[1] + canvas[3] * 0.7];
  await tab.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: px, y: py }] });
  await sleep(700);
  const held = await tab.eval('Module.mlAudio && Module.mlAudio.ctx ? Module.mlAudio.ctx.state : "none"');
  await tab.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  check('after the start card the sound runs during the first hold', tapped && held === 'running', `card ${tapped}, context ${held}`);

  // The top inset (a notch of 47 px, a home bar of 34) reaches the game's safe area.
  let inset = null;
  try {
    await tab.send('Emulation.setSafeAreaInsetsOverride', { insets: { top: 47, bottom: 34 } });
    await visit(tab, `${base}?seed=5`);
    inset = await tab.eval('Module.mlSafeArea || null');
    const k = Math.min(PHONE.dpr, 2);
    check('the CSS safe-area insets become the game\'s safe area', !!inset && inset[1] === 47 * k &&
      Math.abs(inset[3] - (844 - 47 - 34) * k) <= 1, JSON.stringify(inset));
    await tab.send('Emulation.setSafeAreaInsetsOverride', { insets: {} });
  } catch (e) {
    console.log(`note: the safe-area inset was not checked (${e.message})`);
  }
  if (inset) {
    await visit(tab, `${base}?seed=5`);
  }
  await tapCard(tab, true);

  // Sideways: the card, and the game holds still until the phone is upright again.
  const time = async () => JSON.parse(await tab.command('state')).time;
  await phoneProfile(tab, { width: PHONE.height, height: PHONE.width });
  await sleep(800);
  const turnShown = await tab.eval('!document.getElementById("turn").hidden');
  const tA = await time();
  await sleep(1000);
  const tB = await time();
  await phoneProfile(tab);
  await sleep(800);
  const tC = await time();
  const turnGone = await tab.eval('document.getElementById("turn").hidden');
  check('sideways the page says "Turn your phone" and the game waits', turnShown && tB === tA && turnGone && tC > tB,
    `card ${turnShown}, time ${tA} -> ${tB} sideways, ${tC} upright`);

  // A lost GL context comes back and the game draws again.
  const pixel = `(() => { const gl = document.getElementById('canvas').getContext('webgl2'); const p = new Uint8Array(4);
    gl.readPixels(gl.drawingBufferWidth >> 1, gl.drawingBufferHeight >> 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, p); return p[0] + p[1] + p[2]; })()`;
  const litBefore = await tab.eval(pixel);
  tab.consoleLines.length = 0;
  await tab.eval(`(() => { window.mlLose = document.getElementById('canvas').getContext('webgl2').getExtension('WEBGL_lose_context'); window.mlLose.loseContext(); return true; })()`);
  await sleep(500);
  const lostLine = tab.consoleLines.some((l) => /context was lost/.test(l));
  await tab.eval('window.mlLose.restoreContext(), true');
  const restored = await tab.waitFor('!!window.mlLose && document.getElementById("canvas").getContext("webgl2").isContextLost() === false', 5000);
  await sleep(1500);
  const restoredLine = tab.consoleLines.some((l) => /context was restored/.test(l));
  const f0 = await tab.eval('Module.mlFrames.count');
  await sleep(500);
  const f1 = await tab.eval('Module.mlFrames.count');
  const litAfter = await tab.eval(pixel);
  const failShown = await tab.eval('!document.getElementById("fail").hidden');
  check('a lost GL context is restored and the game draws on', lostLine && restored && restoredLine && f1 > f0 &&
    litBefore > 0 && litAfter > 0 && !failShown,
    `lost ${lostLine}, restored ${restoredLine}, frames ${f0} -> ${f1}, centre ${litBefore} -> ${litAfter}`);

  // A video: its overlay with the countdown and the close button, paid only at its end.
  const coins = async () => Number(JSON.parse(await tab.command('state')).coins);
  await sleep(1500);  // the network loads its first video
  await tab.command('endpanel win');
  const c0 = await coins();
  const pressed = JSON.parse(await tab.command('press watchAdsButton'));
  await sleep(300);
  const overlay = JSON.parse(await tab.command('find AdOverlay'));
  const counting = JSON.parse(await tab.command('text AdCountdown')).text;
  const c1 = await coins();
  let earned = false;
  for (let i = 0; i < 60 && !earned; ++i) {
    earned = /earned/.test(JSON.parse(await tab.command('text AdCountdown')).text || '');
    if (!earned) await sleep(500);
  }
  const c2 = await coins();
  await tab.command('press AdCloseButton');
  await sleep(1000);
  const c3 = await coins();
  const gone = JSON.parse(await tab.command('find AdOverlay'));
  check('a video shows its overlay and countdown, and pays only at its end', pressed.ok && overlay.ok === true &&
    /Reward in/.test(counting || '') && earned && c3 > c2 && c2 - c0 === c1 - c0 && gone.ok === false,
    `coins ${c0} -> ${c1} while it plays (${counting}), ${c2} at its end, ${c3} once closed`);

  // Offline, after the first visit: the service worker's copy starts the game.
  await phoneProfile(tab, { offline: true });
  const offline = await visit(tab, `${base}?seed=5`, 30000);
  check('the game starts offline after the first visit', Number.isFinite(offline.ms), `first frame ${Math.round(offline.ms)} ms`);
  console.log(`MEASURED phone offline start: first frame ${(offline.ms / 1000).toFixed(2)} s after navigation`);
  await tab.close();

  // The storage notice on a 360 px phone whose storage refuses every write.
  const narrow = await freshTab(browser, devtoolsHost);
  await narrow.send('Emulation.setDeviceMetricsOverride', { width: 360, height: 780, deviceScaleFactor: PHONE.dpr, mobile: true });
  await narrow.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  await narrow.send('Page.addScriptToEvaluateOnNewDocument', { source: `
    Storage.prototype.setItem = function () { throw new DOMException('The quota has been exceeded.', 'QuotaExceededError'); };` });
  await visit(narrow, `${base}?seed=5`, 30000);
  await tapCard(narrow, true);
  let notice = null;
  for (let i = 0; i < 40 && !(notice && notice.shown); ++i) {
    notice = JSON.parse(await narrow.command('text saveNotice'));
    if (!notice.shown) await sleep(250);
  }
  const noticeShot = path.join(path.dirname(shotPath), 'browser-test-notice-360.png');
  fs.writeFileSync(noticeShot, Buffer.from((await narrow.send('Page.captureScreenshot', { format: 'png' })).data, 'base64'));
  check('a refused save is told on a 360 px phone', !!notice && notice.shown && /cannot be saved/.test(notice.text || ''),
    `${JSON.stringify(notice && notice.text)}; picture ${noticeShot}`);
  await narrow.close();

  // No WebGL2: the page says so and downloads nothing of the game.
  const bare = await freshTab(browser, devtoolsHost);
  await bare.send('Page.addScriptToEvaluateOnNewDocument', { source: `
    const get = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, ...rest) { return type === 'webgl2' ? null : get.call(this, type, ...rest); };` });
  await bare.send('Page.navigate', { url: `${base}?seed=5` });
  const told = await bare.waitFor('!document.getElementById("fail").hidden', 10000);
  const words = told ? await bare.eval('document.getElementById("fail").innerText') : '';
  const fetched = bare.responses.filter((r) => /\.(wasm|data)$/.test(r.url)).length;
  check('without WebGL2 the page says so in words', told && /WebGL 2/.test(words) && fetched === 0,
    `${JSON.stringify(words.replace(/\s+/g, ' '))}, ${fetched} game files fetched`);
  await bare.close();
  browser.ws.close();
}

async function main() {
  const script = path.join(testsDir, 'level1.txt');
  const expected = native
    ? execFileSync(native, ['--headless', '--script', script], { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim().split('\n')
    : null;
  const expectedFresh = expected && fresh(expected);
  // The page takes its locale from the browser (English, United States, below), so its
  // reference is the native run in that locale; node sees this machine's, as native does.
  const pageEnv = { ...process.env, LANG: 'en_US.UTF-8' };
  delete pageEnv.LC_ALL;
  delete pageEnv.LC_MESSAGES;
  const expectedPage = native
    ? fresh(execFileSync(native, ['--headless', '--script', script], { stdio: ['ignore', 'pipe', 'ignore'], env: pageEnv })
      .toString().trim().split('\n'))
    : null;
  if (nodeDriver && expected) {
    const got = execFileSync(process.execPath, [nodeDriver, '--headless', '--script', script], { stdio: ['ignore', 'pipe', 'ignore'] })
      .toString().trim().split('\n');
    const g = fresh(got);
    check('the node build answers the seeded level as the native build does', g.join('\n') === expectedFresh.join('\n'),
      `${got.length} and ${expected.length} lines${firstDiff(g, expectedFresh)}`);
  }

  const served = await startAndWait(process.execPath, [serveScript, pageDir, '--port', '0', '--tests', testsDir], /at (http:\S+)/, 10000);
  const base = served[1];
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'ml-chromium-'));
  const devtools = await startAndWait('chromium', ['--headless=new', '--no-sandbox', '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader', '--remote-debugging-port=0', `--user-data-dir=${profile}`, '--window-size=540,960',
    '--no-first-run', '--lang=en-US', '--disable-background-timer-throttling', '--disable-renderer-backgrounding', 'about:blank'],
    /DevTools listening on ws:\/\/([^/]+)\//, 30000);
  const targets = await (await fetch(`http://${devtools[1]}/json/list`)).json();
  const pageTarget = targets.find((t) => t.type === 'page');
  const cdp = new Cdp(pageTarget.webSocketDebuggerUrl);
  await cdp.open();
  await cdp.send('Page.enable');
  await cdp.send('Runtime.enable');
  const consoleLines = [];
  cdp.listeners.push((m) => {
    if (m.method === 'Runtime.consoleAPICalled' && m.params.type === 'log')
      consoleLines.push(m.params.args.map((a) => a.value).join(' '));
  });
  if (phoneOnly) {
    await phoneChecks(base, devtools[1]);
    await stopChromium(cdp, profile);
    return;
  }

  // 1. The seeded level from the address, against the native run.
  consoleLines.length = 0;
  await cdp.load(`${base}?script=tests/level1.txt`);
  const done = await cdp.waitFor('Module.mlScriptDone === true', 120000);
  check('the page runs the whole driver script from its address', done);
  const answers = done ? await cdp.eval('Module.mlAnswers') : [];
  if (expected) {
    const stateLines = (lines) => lines.filter((l) => l.includes('"gameStates"'));
    const a = fresh(answers);
    check('every answer matches the native headless run', a.join('\n') === expectedPage.join('\n'),
      `${answers.length} and ${expectedPage.length} lines${firstDiff(a, expectedPage)}`);
    const s = stateLines(a), e = stateLines(expectedPage);
    check('the state lines match the native headless run', s.length > 0 && s.join('\n') === e.join('\n'),
      `${s.length} state lines${firstDiff(s, e)}`);
  }
  const json = consoleLines.filter((l) => l.startsWith('{'));
  check('the console shows the same JSON lines', json.length > 0 && json.join('\n') === answers.join('\n'), `${json.length} lines`);

  // 2. Play: the first frame, and the finger.
  await cdp.eval('localStorage.clear()');
  const t0 = Date.now();
  await cdp.load(`${base}?seed=5`);
  const drawn = await cdp.waitFor('Module.mlFirstFrameMs !== undefined', 20000);
  const firstFrame = drawn ? await cdp.eval('Module.mlFirstFrameMs') : Infinity;
  check('the first frame is drawn within 2 s of loading', firstFrame < 2000, `${Math.round(firstFrame)} ms after navigation (${Date.now() - t0} ms wall)`);

  check('the start card is tapped away', await tapCard(cdp, false));
  const box = await cdp.eval('(() => { const r = document.getElementById("canvas").getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()');
  const [cx, cy] = [box[0] + box[2] / 2, box[1] + box[3] * 0.7];
  const state = async () => JSON.parse(await cdp.command('state'));
  const before = await state();
  await cdp.send('Input.dispatchMouseEvent', { type: 'mousePressed', x: cx, y: cy, button: 'left', buttons: 1, clickCount: 1 });
  for (let i = 1; i <= 30; i++) {
    await cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: cx + Math.sin(i / 5) * box[2] * 0.15, y: cy, button: 'left', buttons: 1 });
    await sleep(50);
  }
  const during = await state();
  const audio = await cdp.eval('Module.mlAudio && Module.mlAudio.ctx ? Module.mlAudio.ctx.state + " " + Module.mlAudio.buffers.size : "none"');
  check('after the start card the sound runs during the first hold', audio.startsWith('running'), `context ${audio} clips made`);
  await cdp.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x: cx, y: cy, button: 'left', buttons: 0, clickCount: 1 });
  const zOf = (s) => (s.crowd.z.length ? s.crowd.z[0] : null);
  check('holding the mouse runs the crowd down the track', during.crowd.count > 0 && zOf(during) > (zOf(before) ?? -Infinity) + 1,
    `count ${during.crowd.count}, z ${zOf(before)} -> ${zOf(during)}`);

  // Touch: the crowd follows the finger sideways.
  const xOf = (s) => (s.crowd.x.length ? s.crowd.x[0] : null);
  const t1 = await state();
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: cx, y: cy }] });
  for (let i = 1; i <= 20; i++) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: cx + i * box[2] * 0.015, y: cy }] });
    await sleep(50);
  }
  const t2 = await state();
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  check('a finger on the touch screen moves the crowd', t2.crowd.count > 0 && (zOf(t2) > zOf(t1) + 0.5 || Math.abs(xOf(t2) - xOf(t1)) > 0.2),
    `x ${xOf(t1)} -> ${xOf(t2)}, z ${zOf(t1)} -> ${zOf(t2)}`);

  // 3. The store survives a reload: a value set through the driver, and the game's own save
  // of a won level.
  const set = JSON.parse(await cdp.command('set webTestValue 4217'));
  const levelBefore = (await state()).level;
  const won = JSON.parse(await cdp.command('win'));
  await cdp.load(`${base}?seed=5`);
  await cdp.waitFor('Module.mlFirstFrameMs !== undefined', 20000);
  const got = JSON.parse(await cdp.command('get webTestValue'));
  check('a stored value survives a reload', set.ok && got.value === 4217, JSON.stringify(got));
  const levelAfter = (await state()).level;
  check('a won level is still won after a reload', won.ok && levelAfter === levelBefore + 1,
    `level ${levelBefore} -> ${levelAfter}`);

  // 4. The picture.
  const shot = await cdp.send('Page.captureScreenshot', { format: 'png' });
  fs.mkdirSync(path.dirname(shotPath), { recursive: true });
  fs.writeFileSync(shotPath, Buffer.from(shot.data, 'base64'));
  check('a screenshot is saved', fs.statSync(shotPath).size > 5000, shotPath);

  // 5. Web requests go through the browser: the remote configuration from an address of the
  // page's own server, fetched at start-up and handled on the frame loop.
  const remoteUrl = `${base}tests/remote.json`;
  const setUrl = JSON.parse(await cdp.command(`sets svc_remote_config_url ${remoteUrl}`));
  await cdp.load(`${base}?seed=5`);
  await cdp.waitFor('Module.mlFirstFrameMs !== undefined', 20000);
  let sensitivity = null;
  for (let i = 0; i < 50 && sensitivity !== 63; ++i) {
    sensitivity = JSON.parse(await cdp.command('get cf_sensitivity')).value;
    if (sensitivity !== 63) await sleep(200);
  }
  check("the remote configuration arrives through the browser's fetch", setUrl.ok && sensitivity === 63,
    `${remoteUrl}: cf_sensitivity ${sensitivity}`);

  // 6. Measured: frames a second with 100 characters (99 soldiers at the castle and the
  // crowd running at them), over 4 s of holding the finger down. The army is put in the store
  // before the page loads, as the level is built at load.
  const army = '{"enemys":{"blood":5,"power":5,"armor":1,"count":99},"allies":{"blood":10,"power":10,"armor":1}}';
  const key = 'cf_army_level_1';
  await cdp.eval(`localStorage.clear(); localStorage.setItem('marchlight.prefs', ${JSON.stringify(`t${key.length}:${key}${army.length}:${army}`)})`);
  await cdp.load(`${base}?seed=5`);
  await cdp.waitFor('Module.mlFirstFrameMs !== undefined', 20000);
  await tapCard(cdp, false);
  await cdp.send('Input.dispatchMouseEvent', { type: 'mousePressed', x: cx, y: cy, button: 'left', buttons: 1, clickCount: 1 });
  await sleep(500);
  const f0 = await cdp.eval('Module.mlFrames.count');
  const w0 = Date.now();
  await sleep(4000);
  const f1 = await cdp.eval('Module.mlFrames.count');
  const fps = ((f1 - f0) * 1000) / (Date.now() - w0);
  const times = await cdp.eval('Module.mlFrames');
  await cdp.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x: cx, y: cy, button: 'left', buttons: 0, clickCount: 1 });
  const s100 = await state();
  const gaps = times.times.slice(1).map((t, i) => t - times.times[i]).sort((a, b) => a - b);
  const median = gaps.length ? gaps[Math.floor(gaps.length / 2)] : NaN;
  const late = gaps.filter((g) => g > 20).length;
  console.log(`MEASURED ${fps.toFixed(1)} frames a second with ${s100.army.enemies.length} soldiers and ${s100.crowd.count} in the crowd` +
    ` (median frame ${median.toFixed(1)} ms, ${late} of ${gaps.length} frames over 20 ms; last frame: scene` +
    ` ${times.sceneMs.toFixed(2)} ms, draw ${times.drawMs.toFixed(2)} ms)`);
  console.log(`MEASURED first frame ${Math.round(firstFrame)} ms after navigation`);

  // 7. As a phone player meets it.
  await phoneChecks(base, devtools[1]);
  await updateCheck(devtools[1]);
  await stopChromium(cdp, profile);
}


// A new build on the server: the running game goes on with its own; the next start is the new.
async function updateCheck(devtoolsHost) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'ml-page-'));
  fs.cpSync(pageDir, copy, { recursive: true });
  const served = await startAndWait(process.execPath, [serveScript, copy, '--port', '0'], /at (http:\S+)/, 10000);
  const url = served[1];
  const version = await (await fetch(`http://${devtoolsHost}/json/version`)).json();
  const browser = new Cdp(version.webSocketDebuggerUrl);
  await browser.open();
  let tab = await freshTab(browser, devtoolsHost);
  await visit(tab, url, 30000);
  await tab.waitFor('navigator.serviceWorker.ready.then(() => true)', 30000);
  await visit(tab, url, 30000);  // now from the service worker
  // The next build: another page and worker (only the words differ here).
  for (const f of fs.readdirSync(copy)) if (/\.(br|gz)$/.test(f)) fs.rmSync(path.join(copy, f));
  const html = path.join(copy, 'index.html'), sw = path.join(copy, 'sw.js');
  fs.writeFileSync(html, fs.readFileSync(html, 'utf8').replace('<title>Marchlight</title>', '<title>Marchlight next</title>'));
  fs.writeFileSync(sw, fs.readFileSync(sw, 'utf8').replace(/const VERSION = '([^']*)'/, "const VERSION = '$1-next'"));
  await tab.eval('navigator.serviceWorker.getRegistration().then((r) => r.update()).then(() => true)');
  const waiting = await tab.waitFor('navigator.serviceWorker.getRegistration().then((r) => !!r.waiting)', 20000);
  const during = await tab.eval('document.title');
  tab = await tab.reopen();
  let after = '';
  for (let i = 0; i < 20 && after !== 'Marchlight next'; ++i) {
    await tab.send('Page.navigate', { url });
    await tab.waitFor('document.readyState === "complete"', 5000);
    after = await tab.eval('document.title');
    if (after !== 'Marchlight next') {
      // The waiting worker takes over only once no page of the old build is open: leave it.
      await tab.send('Page.navigate', { url: 'about:blank' });
      await sleep(1000);
    }
  }
  check('a new build waits while the game runs and takes over on the next start', waiting && during === 'Marchlight' &&
    after === 'Marchlight next', `waiting ${waiting}, running "${during}", next start "${after}"`);
  await tab.close();
  browser.ws.close();
  fs.rmSync(copy, { recursive: true, force: true });
}

async function stopChromium(cdp, profile) {
  cdp.ws.close();
  const chromium = children[children.length - 1];
  const exited = new Promise((resolve) => chromium.once('exit', resolve));
  chromium.kill('SIGKILL');
  await exited;
  // Chromium's helper processes may still write there a moment after it is gone.
  for (let i = 0; ; ++i) {
    try {
      fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5 });
      break;
    } catch (e) {
      if (i === 10) { console.log(`note: ${profile} left behind (${e.code})`); break; }
      await new Promise((r) => setTimeout(r, 200));
    }
  }
}

main().catch((e) => { check('the browser test ran to its end', false, e.stack || String(e)); }).finally(() => {
  console.log(`${passed} passed, ${failed} failed`);
  cleanup();
  process.exit(failed ? 1 : 0);
});
