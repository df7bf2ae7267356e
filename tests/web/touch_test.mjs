// The touch keys in headless Chromium with touch emulated: every pad and key
// gives the screens and the sound its keyboard key gives (a keyboard run of
// the same presses, and the native headless binary's dumps and recording);
// two pads struck together are two hits; the layouts fit a phone either way
// up with nothing scrolled or off screen; the page installs and plays with
// its server stopped, and says when a newer build is ready.
//
//   node --test tests/web/touch_test.mjs
// KETOBA_WEB_DIR (build-web), KETOBA_NATIVE (build/ketoba), KETOBA_CHROMIUM
// (/usr/bin/chromium) say where things are; the layouts' screenshots go to
// KETOBA_SHOTS (KETOBA_WEB_DIR/touch-shots).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { appendFileSync, cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const webDir = resolve(process.env.KETOBA_WEB_DIR || join(repo, 'build-web'));
const native = resolve(process.env.KETOBA_NATIVE || join(repo, 'build/ketoba'));
const chromium = process.env.KETOBA_CHROMIUM || '/usr/bin/chromium';
const shots = resolve(process.env.KETOBA_SHOTS || join(webDir, 'touch-shots'));
const ready = 20;  // start-up is over by this tick
const phone = { width: 360, height: 640, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };

let work;
let browser;
const consoleErrors = [];

function serve(dir) {
  const server = spawn(process.execPath, [join(repo, 'host/web/serve.mjs'), dir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolveServer, reject) => {
    let text = '';
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const found = /serving (http:\/\/127\.0\.0\.1:\d+\/)/.exec(text);
      if (found) resolveServer({ origin: found[1], stop: () => new Promise((done) => { server.on('exit', done); server.kill('SIGTERM'); }) });
    });
    server.on('exit', (code) => reject(new Error(`the server ended with ${code}`)));
  });
}

let shared;
before(async () => {
  work = mkdtempSync(join(tmpdir(), 'ketoba-touch-'));
  shared = await serve(webDir);
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
                '--disable-gpu', '--autoplay-policy=user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
});

after(async () => {
  if (browser) await browser.close();
  if (shared) await shared.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

async function openPage(origin, query, viewport = phone, context = browser) {
  const page = await context.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(`${query}: ${message.text()}`);
  });
  page.on('pageerror', (error) => consoleErrors.push(`${query}: ${error.message}`));
  await page.setViewport(viewport);
  // KETOBA_PAGE_THREAD=worker or page: where the page runs the program.
  const thread = process.env.KETOBA_PAGE_THREAD;
  await page.goto(origin + query + (thread ? `${query.includes('?') ? '&' : '?'}thread=${thread}` : ''));
  return page;
}

// Every key the program is given, from the keyboard or a touch: what the
// host takes from the page.
async function logKeys(page) {
  await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
  await page.evaluate(() => {
    ketobaPage.entered = [];
    ketobaPage.keyTaken = function (key) { this.entered.push(key); };
  });
}

// Fingers down on the named controls at once, then up; `whileDown` runs
// before they lift.
async function touch(page, ids, holdMs = 30, whileDown = null) {
  const points = [];
  for (const [n, id] of ids.entries()) {
    const box = await (await page.$('#' + id)).boundingBox();
    points.push({ x: box.x + box.width / 2, y: box.y + box.height / 2, id: n + 1 });
  }
  const cdp = await page.createCDPSession();
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: points });
  await new Promise((done) => setTimeout(done, holdMs));
  if (whileDown) await whileDown();
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

// The kit the page plays without a choice: gm where the build made it.
const pageKit = join(webDir, existsSync(join(webDir, 'kit-gm')) ? 'kit-gm' : 'kit');

function runNative(name, script, outputs, options = {}) {
  const dir = join(work, 'native-' + name);
  cpSync(pageKit, dir, { recursive: true });
  writeFileSync(join(dir, 'script.txt'), script);
  const args = ['--headless', '--dir', dir, '--script', 'script.txt'];
  if (options.record) args.push('--record-audio', options.record);
  const env = { ...process.env };
  delete env.BLASTER;
  // Started in the kit folder: the script and outputs are named from there either way.
  execFileSync(native, args, { cwd: dir, env, stdio: ['ignore', 'ignore', 'inherit'] });
  const files = {};
  for (const file of outputs) files[file] = readFileSync(join(dir, file));
  return files;
}

// RGBA of a dump as the monitor shows it (6-bit DAC values widened to 8).
function dumpPixels(dump) {
  const out = Buffer.alloc(320 * 200 * 4);
  const widen = (v) => (v << 2) | (v >> 4);
  for (let i = 0; i < 64000; i++) {
    const c = 64000 + dump[i] * 3;
    out[i * 4] = widen(dump[c]);
    out[i * 4 + 1] = widen(dump[c + 1]);
    out[i * 4 + 2] = widen(dump[c + 2]);
    out[i * 4 + 3] = 255;
  }
  return out;
}

// Whether the canvas comes to show `expected`, but where `mask` (one byte a
// pixel) is set: there the screen moves with the time a pattern plays.
async function canvasShows(page, expected, mask = null, timeout = 10000) {
  try {
    await page.waitForFunction((want, masked) => {
      const canvas = document.getElementById('screen');
      if (canvas.width !== 320 || canvas.height !== 200) return false;
      const data = canvas.getContext('2d').getImageData(0, 0, 320, 200).data;
      const expect = Uint8Array.from(atob(want), (c) => c.charCodeAt(0));
      const skip = masked ? Uint8Array.from(atob(masked), (c) => c.charCodeAt(0)) : null;
      for (let i = 0; i < 64000; i++) {
        if (skip && skip[i]) continue;
        for (let c = 0; c < 3; c++) if (data[i * 4 + c] !== expect[i * 4 + c]) return false;
      }
      return true;
    }, { timeout, polling: 50 }, expected.toString('base64'), mask ? mask.toString('base64') : null);
    return true;
  } catch {
    return false;
  }
}

// The hits in a recording, in order: where each wave's first sounding
// stretch is found, by the wave's name (kick01, ...).
function dataChunk(wav) {
  const at = wav.indexOf('data', 12);
  return wav.subarray(at + 8, at + 8 + wav.readUInt32LE(at + 4));
}
function hitsIn(recording) {
  const data = dataChunk(recording);
  const found = [];
  for (const file of readdirSync(join(pageKit, 'data')).filter((n) => n.endsWith('.wav'))) {
    const wave = dataChunk(readFileSync(join(pageKit, 'data', file)));
    const onset = wave.findIndex((v) => Math.abs(v - 128) > 4);
    const mark = wave.subarray(onset, onset + 48);
    for (let at = data.indexOf(mark); at >= 0; at = data.indexOf(mark, at + 1)) found.push([at, file.replace('.wav', '')]);
  }
  return found.sort((a, b) => a[0] - b[0]).map(([, name]) => name);
}

const drums = ['kick', 'snare', 'hihat', 'ohat', 'crash', 'hitom', 'medtom', 'lotom'];
const firstVariants = drums.map((d) => d + '01');
// The presses, as the native script names them, with the touch control and
// the keyboard key for each; `plays`: the screen moves on its own after it.
const pad = (d) => ({ id: 'touch-pad' + d, key: 'Digit' + d, script: String(d), hit: d === 9 ? 'any' : drums[d - 1] + '01' });
const key = (id, keyName, script, more = {}) => ({ id: 'touch-' + id, key: keyName, script, ...more });
const presses = [
  key('right', 'ArrowRight', 'right'),  // the press that starts the page
  key('f2', 'F2', 'f2'),                // variant 1: each drum's sound known
  ...[1, 2, 3, 4, 5, 6, 7, 8].map(pad),
  { ...pad(9), plays: true },           // a random drum: its burst anywhere
  pad(1),
  key('left', 'ArrowLeft', 'left'), key('up', 'ArrowUp', 'up'), key('down', 'ArrowDown', 'down'),
  key('down', 'ArrowDown', 'down'), key('right', 'ArrowRight', 'right'),
  key('plus', 'Shift+Equal', '+'), key('plus', 'Shift+Equal', '+'), key('minus', 'Minus', '-'),
  key('space', 'Space', 'space', { plays: true, hit: 'some' }),
  key('space', 'Space', 'space', { plays: true }),
  key('enter', 'Enter', 'enter', { plays: true }),
  pad(1),
  key('f1', 'F1', 'f1', { plays: true, hit: 'any number' }),
  key('f1', 'F1', 'f1', { plays: true }),
  pad(1),
];

function nativeRun() {
  const lines = [];
  const outputs = [];
  let tick = ready;
  for (const [n, press] of presses.entries()) {
    lines.push(`${tick} key ${press.script}`);
    // While a pattern plays, a screen a tick for a whole turn of the four
    // slots: what moves is masked.
    const dumps = press.plays ? 24 : 1;
    for (let d = 1; d <= dumps; d++) {
      lines.push(`${tick + d} dump p${n}-${d}.bin`);
      outputs.push(`p${n}-${d}.bin`);
    }
    tick += dumps + 1;
  }
  lines.push(`${tick} key esc`);
  const files = runNative('presses', lines.join('\n') + '\n', [...outputs, 'presses.wav'], { record: 'presses.wav' });
  let moving = null;
  const screens = presses.map((press, n) => {
    const first = dumpPixels(files[`p${n}-1.bin`]);
    if (!press.plays) {
      moving = null;
      return { pixels: first };
    }
    // What moved while a pattern played before stays masked after a pause.
    const mask = moving ? Buffer.from(moving) : Buffer.alloc(64000);
    moving = mask;
    for (let d = 2; d <= 24; d++) {
      const other = dumpPixels(files[`p${n}-${d}.bin`]);
      for (let i = 0; i < 64000; i++) if (other.readUInt32LE(i * 4) !== first.readUInt32LE(i * 4)) mask[i] = 1;
    }
    // The bursts of every drum: where a pattern's hit may have left one.
    for (const [x0, y0, x1, y1] of [[102, 125, 144, 156], [130, 70, 172, 101], [168, 30, 210, 61], [25, 15, 67, 46],
                                    [122, 48, 164, 79], [80, 48, 122, 82], [58, 70, 100, 101]]) {
      for (let y = y0; y <= y1; y++) mask.fill(1, y * 320 + x0, y * 320 + x1 + 1);
    }
    return { pixels: first, mask };
  });
  return { screens, recording: files['presses.wav'] };
}

// The hits heard, against what the presses strike: live hits exactly, a
// pattern's some, a song's any number, the random drum any one of the eight.
function hitsMatch(heard, at = 0, from = 0) {
  const rest = presses.slice(from).findIndex((p) => p.hit);
  if (rest < 0) return at === heard.length;
  const press = presses[from + rest];
  const next = from + rest + 1;
  if (press.hit === 'some' || press.hit === 'any number') {
    for (let n = press.hit === 'some' ? 1 : 0; at + n <= heard.length; n++) {
      if (n > 0 && !firstVariants.includes(heard[at + n - 1])) break;
      if (hitsMatch(heard, at + n, next)) return true;
    }
    return false;
  }
  const want = press.hit === 'any' ? firstVariants : [press.hit];
  return want.includes(heard[at]) && hitsMatch(heard, at + 1, next);
}

function assertHits(heard, what) {
  if (process.env.KETOBA_SHOW_HITS) console.log(what, heard.join(' '));
  assert.ok(hitsMatch(heard), `${what}: the hits heard (${heard.join(' ')}) are not the presses'`);
}

const held = (page, name) => (name.startsWith('Shift+') ? [page.keyboard.down('Shift'), name.slice(6)] : [null, name]);

async function pressAll(page, how, screens) {
  for (const [n, press] of presses.entries()) {
    if (how === 'touch') {
      await touch(page, [press.id]);
    } else {
      const [shift, name] = held(page, press.key);
      if (shift) await shift;
      await page.keyboard.press(name);
      if (shift) await page.keyboard.up('Shift');
    }
    const { pixels, mask } = screens[n];
    assert.ok(await canvasShows(page, pixels, mask), `${how}: the screen after press ${n} (${press.script})`);
    // A song plays a few of its steps before it is turned off again.
    if (press.hit === 'any number' || press.hit === 'some') await new Promise((done) => setTimeout(done, 700));
  }
}

test('touch: every pad and key gives the screens and the sound of its keyboard key', async () => {
  const expected = nativeRun();
  assertHits(hitsIn(expected.recording), 'natively');
  const entered = {};
  for (const how of ['keyboard', 'touch']) {
    const page = await openPage(shared.origin, `?record=${how}.wav`);
    await logKeys(page);
    await pressAll(page, how, expected.screens);
    if (how === 'touch') {
      // Esc asks first; "Keep playing" gives the program nothing.
      await touch(page, ['touch-esc']);
      await page.waitForSelector('#quit[open]');
      const before = await page.evaluate(() => ketobaPage.entered.length);
      await touch(page, ['quitNo']);
      await page.waitForSelector('#quit:not([open])');
      await new Promise((done) => setTimeout(done, 300));  // a key given would have been taken by now
      assert.equal(await page.evaluate(() => ketobaPage.entered.length), before, 'nothing given on "Keep playing"');
      await touch(page, ['touch-esc']);
      await page.waitForSelector('#quit[open]');
      await touch(page, ['quitYes']);
    } else {
      await page.keyboard.press('Escape');
    }
    await page.waitForSelector('body[data-ended="0"]', { timeout: 15000 });
    entered[how] = (await page.evaluate(() => ketobaPage.entered)).filter((k) => !/^(Shift|Control|Alt|Meta)/.test(k.code));
    const recording = Buffer.from(await page.evaluate((name) => ketobaPage.fileBase64(name), `${how}.wav`), 'base64');
    assertHits(hitsIn(recording), how);
    await page.close();
  }
  assert.equal(entered.touch.length, presses.length + 1, 'one key a press');
  assert.deepEqual(entered.touch, entered.keyboard, 'the same keys, touched or typed');
});

test('touch: two pads struck together are two hits', async () => {
  const files = runNative('two', `${ready} key right\n${ready + 1} key 1\n${ready + 1} key 5\n${ready + 3} dump two.bin\n` +
                          `${ready + 3} key esc\n`, ['two.bin']);
  const page = await openPage(shared.origin, '?measure');
  await logKeys(page);
  await touch(page, ['touch-right']);
  await page.waitForFunction(() => ketobaPage.entered.length === 1 && ketobaPage.audio && ketobaPage.audio.node);
  await page.evaluate(() => {
    ketobaPage.transfers = 0;
    const mark = ketobaPage.markTransfer;
    ketobaPage.markTransfer = function (...args) { this.transfers++; return mark.apply(this, args); };
  });
  await touch(page, ['touch-pad1', 'touch-pad5'], 80);
  assert.ok(await canvasShows(page, dumpPixels(files['two.bin'])), 'both bursts drawn in turn, as natively');
  await page.waitForFunction(() => ketobaPage.transfers === 2, { timeout: 5000 });
  assert.deepEqual(await page.evaluate(() => ketobaPage.entered.slice(1).map((k) => k.code).sort()), ['Digit1', 'Digit5']);
  await page.close();
});

test('touch: a held arrow or tempo key repeats as a keyboard does, a pad does not; a touched pad lights', async () => {
  const page = await openPage(shared.origin, '');
  await logKeys(page);
  await touch(page, ['touch-right']);
  await page.waitForFunction(() => ketobaPage.state === 'running');
  await touch(page, ['touch-minus'], 1200);
  const lit = () => page.$eval('#touch-pad2', (b) => b.classList.contains('lit'));
  let litWhileDown = null;
  await touch(page, ['touch-pad2'], 1200, async () => { litWhileDown = await lit(); });
  await new Promise((done) => setTimeout(done, 300));  // nothing more after the finger lifts
  assert.deepEqual([litWhileDown, await lit()], [true, false], 'a pad lit while touched, dark after');
  const codes = await page.evaluate(() => ketobaPage.entered.map((k) => k.code));
  const minus = codes.filter((c) => c === 'Minus').length;
  assert.ok(minus >= 4 && minus <= 12, `${minus} presses of - in 1.2 s held`);
  assert.deepEqual(codes.filter((c) => c !== 'Minus'), ['ArrowRight', 'Digit2']);
  await page.close();
});

async function layoutOf(page) {
  return page.evaluate(() => {
    const inside = (r) => r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5;
    const controls = [...document.querySelectorAll('main button, main select, main input')]
      .filter((e) => !e.closest('dialog') && getComputedStyle(e).display !== 'none')
      .map((e) => {
        const r = e.getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return { id: e.id, inside: inside(r), reachable: !!hit && (hit === e || e.contains(hit) || hit.closest('label') === e.closest('label')),
                 width: r.width, height: r.height, touchKey: !!e.closest('#touch') };
      });
    const screen = document.getElementById('screen').getBoundingClientRect();
    const root = document.documentElement;
    return { scroll: [root.scrollWidth - innerWidth, root.scrollHeight - innerHeight], controls,
             screen: { inside: inside(screen), ratio: screen.width / screen.height, width: screen.width },
             rendering: getComputedStyle(document.getElementById('screen')).imageRendering };
  });
}

test('touch: at 360 x 640 and 640 x 360 nothing scrolls and every control is on screen', async () => {
  mkdirSync(shots, { recursive: true });
  const views = [
    { name: 'phone-portrait', ...phone },
    { name: 'phone-landscape', ...phone, width: 640, height: 360 },
    { name: 'small-portrait', ...phone, width: 320, height: 568 },
    { name: 'desktop', width: 1280, height: 800 },
  ];
  for (const view of views) {
    const page = await openPage(shared.origin, '', view);
    await logKeys(page);
    if (view.hasTouch) await touch(page, ['touch-pad1']);
    else await page.keyboard.press('Digit1');
    await page.waitForFunction(() => ketobaPage.state === 'running');
    await new Promise((done) => setTimeout(done, 1500));  // start-up's fade
    const layout = await layoutOf(page);
    await page.screenshot({ path: join(shots, `${view.name}.png`) });
    assert.deepEqual(layout.scroll, [0, 0], `${view.name}: nothing to scroll`);
    assert.ok(layout.screen.inside && Math.abs(layout.screen.ratio - 4 / 3) < 0.01, `${view.name}: a 4:3 screen in view`);
    assert.ok(layout.screen.width >= Math.min(view.width, view.height) * 0.75, `${view.name}: a screen of ${layout.screen.width} px`);
    assert.match(layout.rendering, /^(pixelated|crisp-edges)$/, `${view.name}: crisp pixels`);
    const keys = layout.controls.filter((c) => c.touchKey);
    assert.equal(keys.length, 20, `${view.name}: nine pads and eleven keys`);
    for (const control of layout.controls) {
      assert.ok(control.inside && control.reachable, `${view.name}: ${control.id} on screen and not covered`);
      if (control.touchKey) assert.ok(control.width >= 44 && control.height >= 44, `${view.name}: ${control.id} thumb-sized`);
    }
    const styles = await page.evaluate(() => [getComputedStyle(document.body).touchAction, getComputedStyle(document.body).userSelect]);
    assert.deepEqual(styles, ['none', 'none'], `${view.name}: no zoom, scroll or selection by touch`);
    await page.close();
  }
});

test('touch: the keys hide and show with one button, and the page remembers', async () => {
  const desktop = { width: 1280, height: 800 };
  const page = await openPage(shared.origin, '', desktop);
  await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
  const shown = () => page.evaluate(() => getComputedStyle(document.getElementById('touch')).display !== 'none');
  assert.equal(await shown(), true, 'shown at first');
  await page.click('#touchToggle');
  assert.equal(await shown(), false, 'hidden by the button');
  await page.reload();
  await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
  assert.equal(await shown(), false, 'still hidden after a reload');
  assert.match(await page.$eval('#touchToggle', (b) => b.textContent), /Show/);
  await page.click('#touchToggle');
  await page.reload();
  await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
  assert.equal(await shown(), true, 'shown again after a reload');
  await page.close();
});

test('offline: after one visit the page starts and plays with its server stopped; a new build is offered', async () => {
  // A copy of the build on a server of its own, in a browser profile of its own.
  const copy = join(work, 'web');
  cpSync(webDir, copy, { recursive: true, filter: (path) => !path.includes('touch-shots') });
  let server = await serve(copy);
  const context = await browser.createBrowserContext();
  let page = await openPage(server.origin, '', phone, context);
  await page.evaluate(() => navigator.serviceWorker.ready);
  const manifest = await page.evaluate(async () => {
    const link = document.querySelector('link[rel=manifest]');
    return (await fetch(link.href)).json();
  });
  assert.equal(manifest.display, 'standalone');
  assert.equal(manifest.orientation, 'landscape');
  for (const icon of manifest.icons) {
    const png = readFileSync(join(copy, icon.src));
    const [width, height] = icon.sizes.split('x').map(Number);
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [width, height], icon.src);
  }
  assert.ok(manifest.icons.some((i) => i.sizes === '512x512') && manifest.icons.some((i) => i.sizes === '192x192'));
  await server.stop();
  await page.reload();
  await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
  await touch(page, ['touch-pad2']);
  await page.waitForFunction(() => ketobaPage.audio && ketobaPage.audio.stats.nonSilent > 0, { timeout: 10000 });
  assert.equal(await page.evaluate(() => window.crossOriginIsolated), true, 'still cross-origin isolated offline');
  // Every kit is in the cached files: another one chosen offline plays too.
  const kits = await page.$$eval('#kit option', (options) => options.map((o) => o.value));
  const current = await page.$eval('#kit', (e) => e.value);
  const other = kits.find((k) => k !== current);
  if (other) {
    const heard = await page.evaluate(() => ketobaPage.audio.stats.nonSilent);
    await page.select('#kit', other);
    await page.waitForFunction((k) => ketobaPage.state === 'running' && ketobaPage.kit === k && ketobaPage.runs === 1,
                               { timeout: 15000 }, other);
    await touch(page, ['touch-pad2']);
    await page.waitForFunction((n) => ketobaPage.audio.stats.nonSilent > n, { timeout: 10000 }, heard);
  }

  // A new build (another file's contents, so another version) on the same port.
  appendFileSync(join(copy, 'touch.css'), '\n/* a newer build */\n');
  execFileSync('cmake', ['-DDIR=' + copy, '-DFILES=' + filesOf(copy).join(';'), '-DOUT=' + join(copy, 'service_worker.js'),
                         '-DTEMPLATE=' + join(repo, 'host/web/offline/service_worker.js.in'),
                         '-P', join(repo, 'host/web/offline/stamp.cmake')]);
  server = await serveOn(copy, new URL(server.origin).port);
  await page.reload();
  await page.waitForSelector('#update', { timeout: 15000 });
  assert.match(await page.$eval('#update', (e) => e.textContent), /newer version/);
  const navigated = page.waitForNavigation();
  await page.click('#updateNow');
  await navigated;
  await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
  const css = await page.evaluate(async () => (await fetch('touch.css')).text());
  assert.match(css, /a newer build/, 'the new version\'s files');
  assert.equal(await page.$('#update'), null, 'no notice once taken');
  await page.close();
  await context.close();
  await server.stop();
});

// The cached files the build named, read back from its worker.
function filesOf(dir) {
  const text = readFileSync(join(dir, 'service_worker.js'), 'utf8');
  return JSON.parse(/const files = (\[.*\]);/.exec(text)[1].replace(/'/g, '"')).filter((f) => f !== './');
}

async function serveOn(dir, port) {
  const server = spawn(process.execPath, [join(repo, 'host/web/serve.mjs'), dir, port], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolveServer, reject) => {
    server.stdout.on('data', () => resolveServer({ stop: () => new Promise((done) => { server.on('exit', done); server.kill('SIGTERM'); }) }));
    server.on('exit', (code) => reject(new Error(`the server ended with ${code}`)));
  });
}

test('no error in the browser console', () => {
  assert.deepEqual(consoleErrors, []);
});
