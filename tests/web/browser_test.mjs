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
// characters on the track. Prints "N passed, N failed" last; exits 1 when any check failed.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const args = process.argv.slice(2);
const opt = (name, def) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : def; };
const pageDir = path.resolve(opt('--page', 'build/web/page'));
const testsDir = path.resolve(opt('--tests', 'tests/web'));
const native = opt('--native', null);
const nodeDriver = opt('--node-driver', null);
const shotPath = path.resolve(opt('--shot', path.join(pageDir, '..', 'browser-test.png')));
const here = path.dirname(new URL(import.meta.url).pathname);
const serveScript = path.resolve(here, '../../src/platform/web/tools/serve.mjs');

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
  check('the sound starts with the first touch', audio.startsWith('running'), `context ${audio} clips made`);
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
