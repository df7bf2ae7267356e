// The page in headless Chromium. Deterministic runs (?script=...) must give
// the same dumps, recordings and exit status as the native headless binary;
// a real-time run must show the native start screen after the first key,
// answer keys as natively, sound through the AudioWorklet and end on Esc.
// No error may reach the browser's console.
//
//   node --test tests/web/browser_test.mjs
// KETOBA_WEB_DIR (build-web), KETOBA_NATIVE (build/ketoba), KETOBA_CHROMIUM
// (/usr/bin/chromium) say where things are.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import http from 'node:http';
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gunzipSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const webDir = resolve(process.env.KETOBA_WEB_DIR || join(repo, 'build-web'));
const native = resolve(process.env.KETOBA_NATIVE || join(repo, 'build/ketoba'));
const chromium = process.env.KETOBA_CHROMIUM || '/usr/bin/chromium';
const ready = 20;  // start-up is over by this tick
// The page's kits, each made in the web build as the native build makes it
// (kit, kit-gm); the page plays gm where it has it, as the program does.
const kitFolder = (kit) => join(webDir, kit === 'gm' ? 'kit-gm' : 'kit');
const pageKits = existsSync(kitFolder('gm')) ? ['gm', 'ketoba'] : ['ketoba'];
const defaultKit = pageKits[0];

let server;
let origin;
let browser;
let work;
const consoleErrors = [];

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'ketoba-web-'));
  server = spawn(process.execPath, [join(repo, 'host/web/serve.mjs'), webDir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  origin = await new Promise((resolveOrigin, reject) => {
    let text = '';
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const found = /serving (http:\/\/127\.0\.0\.1:\d+\/)/.exec(text);
      if (found) resolveOrigin(found[1]);
    });
    server.on('exit', (code) => reject(new Error(`the server ended with ${code}`)));
  });
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
                '--disable-gpu', '--autoplay-policy=user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill('SIGTERM');
  if (work) rmSync(work, { recursive: true, force: true });
});

// KETOBA_PAGE_THREAD=worker or page: every page opened so, where it runs the program.
async function openPage(query) {
  const page = await browser.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(`${query}: ${message.text()}`);
  });
  page.on('pageerror', (error) => consoleErrors.push(`${query}: ${error.message}`));
  const thread = process.env.KETOBA_PAGE_THREAD;
  await page.goto(origin + query + (thread ? `${query.includes('?') ? '&' : '?'}thread=${thread}` : ''));
  return page;
}

// The native headless binary on a copy of one of the page's own kits.
function runNative(name, script, outputs, options = {}) {
  const dir = join(work, 'native-' + name);
  cpSync(kitFolder(options.kit || defaultKit), dir, { recursive: true });
  writeFileSync(join(dir, 'script.txt'), script);
  const args = ['--headless', '--dir', dir, '--script', 'script.txt'];
  if (options.record) args.push('--record-audio', options.record);
  if (options.song) args.push('--', options.song);
  const env = { ...process.env };
  delete env.BLASTER;
  let status = 0;
  try {
    // Started in the kit: the script's and the outputs' names are the kit's.
    execFileSync(native, args, { env, cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (error) {
    status = error.status;
  }
  const files = {};
  for (const file of outputs) files[file] = readFileSync(join(dir, file));
  return { status, files };
}

async function runInPage(script, outputs, options = {}) {
  const query = new URLSearchParams({ script });
  if (options.record) query.set('record', options.record);
  if (options.song) query.set('song', options.song);
  if (options.kit) query.set('kit', options.kit);
  const page = await openPage('?' + query.toString());
  await page.waitForSelector('body[data-ended]', { timeout: 60000 });
  const status = await page.evaluate(() => ketobaPage.exitStatus);
  const files = {};
  for (const file of outputs) {
    files[file] = Buffer.from(await page.evaluate((name) => ketobaPage.fileBase64(name), file), 'base64');
  }
  await page.close();
  return { status, files };
}

const t = (n) => String(n);
const deterministicCases = [
  { name: 'start screen', script: `${t(ready)} dump start.bin\n${t(ready)} key esc\n`, outputs: ['start.bin'] },
  {
    name: 'keys, tempo, F1 and F2',
    script: [`${ready} key right`, `${ready} key right`, `${ready} key up`, `${ready} key down`, `${ready} key down`,
             `${ready} key +`, `${ready} key +`, `${ready} key -`, `${ready + 1} key f2`, `${ready + 1} key shift+f2`,
             `${ready + 2} dump keys.bin`, `${ready + 3} key f1`, `${ready + 12} dump song.bin`,
             `${ready + 13} key ctrl+f1`, `${ready + 14} dump off.bin`, `${ready + 14} key esc`].join('\n') + '\n',
    outputs: ['keys.bin', 'song.bin', 'off.bin'],
    record: 'keys.wav',
  },
  {
    name: 'a played pattern',
    script: `${ready} key f2\n${ready} key space\n${ready + 40} dump playing.bin\n${ready + 41} key space\n` +
            `${ready + 42} dump paused.bin\n${ready + 42} key esc\n`,
    outputs: ['playing.bin', 'paused.bin'],
    record: 'pattern.wav',
  },
  {
    name: 'live hits',
    script: `${ready} key 1\n${ready + 2} key 2\n${ready + 4} key 5\n${ready + 6} key 9\n${ready + 7} key 3\n` +
            `${ready + 9} dump hits.bin\n${ready + 9} key esc\n`,
    outputs: ['hits.bin'],
    record: 'hits.wav',
  },
  // 116051 samples: the data chunk gets its pad byte.
  { name: 'a recording of odd length', script: `${ready} key 1\n${ready + 8} key esc\n`, outputs: [], record: 'odd.wav' },
  { name: 'a bundled script and song', script: 'tour.script', bundled: true, outputs: ['start.bin', 'playing.bin'],
    record: 'tour.wav', song: 'rock.txt' },
];

for (const c of deterministicCases) {
  test(`deterministic: ${c.name}`, async () => {
    const outputs = c.record ? [...c.outputs, c.record] : c.outputs;
    const script = c.bundled ? readFileSync(join(kitFolder(defaultKit), c.script), 'utf8') : c.script;
    const expected = runNative(c.name.replace(/\W+/g, '-'), script, outputs, c);
    const got = await runInPage(c.script, outputs, c);
    assert.equal(got.status, expected.status, 'exit status');
    if (c.name.includes('odd')) {
      const wav = expected.files[c.record];
      assert.equal(wav.readUInt32LE(wav.indexOf('data', 12) + 4) % 2, 1, 'an odd data chunk');
    }
    for (const file of outputs) {
      assert.ok(expected.files[file].length > 0, `${file} natively`);
      assert.ok(got.files[file].equals(expected.files[file]), `${file} differs from the native one`);
    }
  });
}

// Each kit the page holds, chosen by ?kit=, plays as `ketoba --headless`
// does on that kit: the same dumps and recording, byte for byte.
const kitScript = `${ready} key 1\n${ready + 2} key 2\n${ready + 3} key f2\n${ready + 3} key space\n` +
                  `${ready + 30} dump kit.bin\n${ready + 31} key esc\n`;
test('deterministic: each kit by ?kit=, as natively on that kit', async () => {
  const recordings = [];
  for (const kit of pageKits) {
    const options = { kit, record: 'kit.wav' };
    const expected = runNative('kit-' + kit, kitScript, ['kit.bin', 'kit.wav'], options);
    const got = await runInPage(kitScript, ['kit.bin', 'kit.wav'], options);
    assert.equal(got.status, expected.status, `${kit}: exit status`);
    for (const file of ['kit.bin', 'kit.wav']) assert.ok(got.files[file].equals(expected.files[file]), `${kit}: ${file}`);
    recordings.push(got.files['kit.wav']);
  }
  if (recordings.length > 1) assert.ok(!recordings[0].equals(recordings[1]), 'the kits sound apart');
});

// The page's kits are the native build's own, wave for wave.
test('page kits: the native build\'s kits, file for file', { skip: !existsSync(join(dirname(native), 'kit')) }, () => {
  for (const kit of pageKits) {
    const nativeKit = join(dirname(native), kit === 'gm' ? 'kit-gm' : 'kit');
    if (!existsSync(nativeKit)) continue;  // a native build without the SoundFont
    const files = readdirSync(join(nativeKit, 'data')).map((name) => 'data/' + name);
    assert.ok(files.includes('data/kick03.wav'), `${kit}: its waves`);
    for (const file of [...files, 'default.txt']) {
      assert.ok(readFileSync(join(kitFolder(kit), file)).equals(readFileSync(join(nativeKit, file))), `${kit}: ${file}`);
    }
  }
});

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

async function canvasEquals(page, expected, timeout = 10000) {
  const want = expected.toString('base64');
  try {
    await page.waitForFunction((w) => {
      const canvas = document.getElementById('screen');
      if (canvas.width !== 320 || canvas.height !== 200) return false;
      const data = canvas.getContext('2d').getImageData(0, 0, 320, 200).data;
      let text = '';
      for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
      return btoa(text) === w;
    }, { timeout, polling: 100 }, want);
    return true;
  } catch {
    return false;
  }
}

test('real time: first key, the start screen, keys, sound and the end', async () => {
  const native = runNative('real-time', [
    `${ready} dump start.bin`, `${ready} key x`, `${ready} key right`, `${ready + 1} dump right.bin`,
    `${ready + 1} key +`, `${ready + 2} dump plus.bin`, `${ready + 2} key esc`].join('\n') + '\n',
    ['start.bin', 'right.bin', 'plus.bin']);
  const page = await openPage('?record=live.wav');
  await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
  assert.match(await page.$eval('#start', (e) => e.textContent), /click or press a key to start/);
  // The first key starts the page and reaches the program: "x" does nothing there.
  await page.keyboard.press('KeyX');
  assert.ok(await canvasEquals(page, dumpPixels(native.files['start.bin'])), 'the start screen');
  await page.keyboard.press('ArrowRight');
  assert.ok(await canvasEquals(page, dumpPixels(native.files['right.bin'])), 'after Right');
  await page.keyboard.press('+');
  assert.ok(await canvasEquals(page, dumpPixels(native.files['plus.bin'])), 'after +');
  assert.equal(await page.evaluate(() => ketobaPage.audio.stats.nonSilent), 0, 'silence before Space');
  await page.keyboard.press('Space');
  await page.waitForFunction(() => ketobaPage.audio.stats.nonSilent > 0, { timeout: 10000 });
  await page.keyboard.press('Escape');
  await page.waitForSelector('body[data-ended="0"]', { timeout: 15000 });
  assert.match(await page.$eval('#start', (e) => e.textContent), /The program has ended/);
  // What the card played in real time, offered for download.
  assert.deepEqual(await page.evaluate(() => ketobaPage.createdFiles), ['live.wav']);
  const wav = Buffer.from(await page.evaluate(() => ketobaPage.fileBase64('live.wav')), 'base64');
  assert.equal(wav.subarray(0, 4).toString(), 'RIFF');
  const data = wav.indexOf('data', 12) + 8;
  const size = wav.readUInt32LE(data - 4);
  assert.equal(wav.length, data + size + (size & 1), 'data size, with the pad byte of an odd chunk');
  assert.ok(wav.subarray(data).some((v) => v !== 128), 'the hits are in the recording');
  await page.close();
});

test('real time: the key that starts the page reaches the program', async () => {
  const native = runNative('first-key', `${ready} key right\n${ready + 1} dump right.bin\n${ready + 1} key esc\n`,
                           ['right.bin']);
  const page = await openPage('');
  await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
  await page.keyboard.press('ArrowRight');
  assert.ok(await canvasEquals(page, dumpPixels(native.files['right.bin'])), 'Right taken before start-up ended');
  await page.close();
});

// The benchmark's hooks (bench/web_page.mjs): a live hit's transfer is timed
// from its DSP command to the worklet's output when the page is opened with
// ?measure; otherwise the host sends no marks and the page keeps none.
test('real time: transfer marks only when the page is measured', async () => {
  const native = runNative('measured', `${ready} dump start.bin\n${ready} key esc\n`, ['start.bin']);
  for (const measured of [true, false]) {
    const page = await openPage(measured ? '?measure' : '');
    await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
    await page.evaluate(() => {
      ketobaPage.hostMarks = [];
      for (const name of ['markTransfer', 'markFrame']) {
        const hook = ketobaPage[name];
        ketobaPage[name] = function (...args) { this.hostMarks.push(name); return hook.apply(this, args); };
      }
    });
    await page.keyboard.press('KeyX');
    assert.ok(await canvasEquals(page, dumpPixels(native.files['start.bin'])), 'the start screen');
    await page.keyboard.press('Digit1');
    await page.waitForFunction(() => ketobaPage.audio.stats.nonSilent > 0, { timeout: 10000 });
    if (measured) {
      await page.waitForFunction(() => ketobaPage.audio.latencies.length > 0, { timeout: 10000 });
      const worklet = await page.evaluate(() => ketobaPage.audio.latencies[0].worklet);
      assert.ok(Number.isFinite(worklet) && worklet > 0, `DSP command to the worklet's output: ${worklet} ms`);
    } else {
      await new Promise((done) => setTimeout(done, 1000));  // a mark, were one sent, is back by now
      const kept = await page.evaluate(() => ({
        hostMarks: ketobaPage.hostMarks,
        kept: [ketobaPage.audio.commands.size, ketobaPage.audio.marks.size, ketobaPage.audio.latencies.length],
      }));
      assert.deepEqual(kept, { hostMarks: [], kept: [0, 0, 0] }, 'nothing marked unmeasured');
    }
    await page.keyboard.press('Escape');
    await page.waitForSelector('body[data-ended="0"]', { timeout: 15000 });
    await page.close();
  }
});

test('real time: a fatal report stays on the canvas, on the text screen', async () => {
  // A song of the user's without its end marker: the program reads past its end.
  const song = join(work, 'NOEND.TXT');
  writeFileSync(song, '1\r\n2\r\n');
  const page = await openPage('');
  await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
  await (await page.$('#songFile')).uploadFile(song);
  await page.waitForFunction(() => /plays as NOEND\.TXT/.test(document.getElementById('status').textContent),
                             { timeout: 10000 });
  await page.click('#screen');
  await page.waitForSelector('body[data-ended]', { timeout: 60000 });
  assert.equal(await page.evaluate(() => ketobaPage.exitStatus), 1);
  assert.match(await page.$eval('#report', (e) => e.textContent), /^Input past end of file \(NOEND\.TXT\)$/m);
  // 80 x 25 cells of 8 x 8: the report's line in grey on black, nothing below it.
  const rows = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const lit = (y0, y1) => {
      let n = 0;
      for (let i = y0 * canvas.width * 4; i < y1 * canvas.width * 4; i += 4) n += data[i] === 0xAA && data[i + 2] === 0xAA;
      return n;
    };
    return { width: canvas.width, height: canvas.height, first: lit(0, 8), rest: lit(8, canvas.height) };
  });
  assert.deepEqual([rows.width, rows.height], [640, 200]);
  assert.ok(rows.first > 200, `the report's line: ${rows.first} grey pixels`);
  assert.equal(rows.rest, 0);
  await page.close();
});

// Each control is used, and then keys go to the program again: a song
// chosen and unchosen, a song file uploaded, the Screenshot button; Tab
// takes keyboard focus off the canvas.
test('real time: keys reach the program after each control has been used', async () => {
  const native = runNative('controls', [
    `${ready} key right`, `${ready + 1} dump right.bin`, `${ready + 1} key +`, `${ready + 2} dump plus.bin`,
    `${ready + 2} key left`, `${ready + 3} dump left.bin`, `${ready + 3} key esc`].join('\n') + '\n',
    ['right.bin', 'plus.bin', 'left.bin']);
  const song = join(work, 'MINE.TXT');
  writeFileSync(song, '1\r\n2\r\n');
  const page = await openPage('');
  await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
  const onCanvas = () => page.evaluate(() => document.activeElement === document.getElementById('screen'));
  await page.select('#song', 'rock.txt');
  assert.ok(await onCanvas(), 'focus back on the canvas after the song was chosen');
  await (await page.$('#songFile')).uploadFile(song);
  await page.waitForFunction(() => /plays as MINE\.TXT/.test(document.getElementById('status').textContent));
  assert.ok(await onCanvas(), 'after the upload');
  await page.select('#song', '');
  await page.keyboard.press('ArrowRight');
  assert.ok(await canvasEquals(page, dumpPixels(native.files['right.bin'])), 'Right after the song and the upload');
  await page.click('#screenshot');
  assert.ok(await onCanvas(), 'after the Screenshot button');
  await page.keyboard.press('+');
  assert.ok(await canvasEquals(page, dumpPixels(native.files['plus.bin'])), '+ after the Screenshot button');
  await page.focus('#screenshot');
  await page.keyboard.press('ArrowLeft');
  assert.ok(await canvasEquals(page, dumpPixels(native.files['left.bin'])), 'Left with the button focused');
  await page.focus('#screen');
  await page.keyboard.press('Tab');
  assert.ok(!(await onCanvas()), 'Tab takes focus off the canvas');
  await page.keyboard.press('Escape');
  await page.waitForSelector('body[data-ended="0"]', { timeout: 15000 });
  await page.close();
});

// F1 as the first key is held until the program has armed its trap: the
// demo song plays (natively it changes the screen and sounds), and F1 again
// ends song mode, back on the start screen.
test('real time: F1 as the first key gives song mode', async () => {
  const native = runNative('first-f1', [`${ready} dump start.bin`, `${ready} key f1`, `${ready + 2} dump f1.bin`,
                                        `${ready + 3} key f1`, `${ready + 4} dump off.bin`, `${ready + 4} key esc`]
    .join('\n') + '\n', ['start.bin', 'f1.bin', 'off.bin']);
  assert.ok(!native.files['f1.bin'].equals(native.files['start.bin']), 'F1 changes the screen natively');
  assert.ok(native.files['off.bin'].equals(native.files['start.bin']), 'and F1 again changes it back');
  const page = await openPage('');
  await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
  await page.keyboard.press('F1');
  await page.waitForFunction(() => ketobaPage.audio && ketobaPage.audio.stats.nonSilent > 0, { timeout: 10000 });
  assert.ok(!(await canvasEquals(page, dumpPixels(native.files['start.bin']), 500)), 'song mode on the screen');
  await page.keyboard.press('F1');
  assert.ok(await canvasEquals(page, dumpPixels(native.files['off.bin'])), 'song mode off');
  await page.close();
});

// The page through the test's hands, in a fresh browser context (so no
// service worker answers from its cache): without its COOP and COEP headers
// (not cross-origin isolated) unless `isolated`, and the files named by
// `refuse` not found. `workerMissing`: the page asks for a worker file that
// is not there at all, since the browser may fetch a worker's script itself,
// where the page's interception does not always see it.
async function openIntercepted(query, { isolated, refuse, workerMissing }) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setRequestInterception(true);
  page.on('request', async (request) => {
    if (refuse && refuse.test(request.url())) return void request.respond({ status: 404, body: 'not found' });
    const response = await fetch(request.url());
    const headers = { 'Content-Type': response.headers.get('content-type') || 'application/octet-stream' };
    let body = Buffer.from(await response.arrayBuffer());
    if (workerMissing && /ketoba_page\.js$/.test(new URL(request.url()).pathname)) {
      body = Buffer.from(body.toString('latin1').replaceAll("'ketoba_worker.js'", "'ketoba_worker.missing.js'"), 'latin1');
    }
    if (isolated) {
      for (const name of ['Cross-Origin-Opener-Policy', 'Cross-Origin-Embedder-Policy']) headers[name] = response.headers.get(name);
    }
    await request.respond({ status: response.status, headers, body });
  });
  await page.goto(origin + query);
  return { page, close: () => context.close() };
}

// Wherever the program runs (in a worker, on the page's own thread, or on
// it because the page is not cross-origin isolated or its worker cannot be
// loaded): F1 as the first key reaches it once its trap is armed, the song
// sounds, later keys reach it, and Esc ends it.
test('real time: the program in a worker or on the page\'s thread, keys and sound', async () => {
  const native = runNative('threads', [`${ready} key f1`, `${ready + 3} key f1`, `${ready + 4} dump off.bin`,
                                       `${ready + 4} key right`, `${ready + 5} dump right.bin`, `${ready + 5} key esc`]
    .join('\n') + '\n', ['off.bin', 'right.bin']);
  const cases = [
    { name: 'worker', query: '?thread=worker', isolated: true, inWorker: true },
    { name: 'page', query: '?thread=page', isolated: true, inWorker: false },
    { name: 'not isolated', query: '?thread=worker', intercepted: { isolated: false }, isolated: false, inWorker: false },
    { name: 'no worker file', query: '?thread=worker',
      intercepted: { isolated: true, refuse: /ketoba_worker(\.missing)?\.js/, workerMissing: true }, isolated: true, inWorker: false },
  ];
  for (const c of cases) {
    const opened = c.intercepted ? await openIntercepted(c.query, c.intercepted) : { page: await openPage(c.query) };
    const { page } = opened;
    if (c.intercepted) {
      const refused = c.intercepted.refuse;
      page.on('pageerror', (error) => consoleErrors.push(`${c.name}: ${error.message}`));
      page.on('console', (message) => {
        // The refused file is the one error the page may say.
        const about = `${message.text()} ${message.location().url || ''}`;
        if (message.type() === 'error' && !(refused && refused.test(about))) consoleErrors.push(`${c.name}: ${message.text()}`);
      });
    }
    await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
    assert.equal(await page.evaluate(() => window.crossOriginIsolated), c.isolated, `${c.name}: isolated`);
    await page.keyboard.press('F1');
    await page.waitForFunction(() => ketobaPage.audio && ketobaPage.audio.stats.nonSilent > 0, { timeout: 10000 });
    assert.equal(await page.evaluate(() => ketobaPage.inWorker), c.inWorker, `${c.name}: where the program runs`);
    await page.keyboard.press('F1');
    assert.ok(await canvasEquals(page, dumpPixels(native.files['off.bin'])), `${c.name}: song mode off`);
    await page.keyboard.press('ArrowRight');
    assert.ok(await canvasEquals(page, dumpPixels(native.files['right.bin'])), `${c.name}: Right`);
    await page.keyboard.press('Escape');
    await page.waitForSelector('body[data-ended="0"]', { timeout: 15000 });
    if (opened.close) await opened.close();
    else await page.close();
  }
});

// Songs of the user's: each under a name of its own, never over a kit file;
// line ends made CR LF; empty and binary files refused before the start;
// none offered back as a download.
test('real time: uploaded songs, their names and line ends', async () => {
  const kitDefault = readFileSync(join(kitFolder(defaultKit), 'default.txt'));
  const rock = readFileSync(join(kitFolder(defaultKit), 'rock.txt'));
  const lf = Buffer.from(rock.toString('latin1').replace(/\r\n/g, '\n'), 'latin1');
  const cr = Buffer.from(rock.toString('latin1').replace(/\r\n/g, '\r'), 'latin1');
  const cases = [
    { file: 'default.txt', bytes: lf, name: 'defaul~1.txt', converted: true },
    { file: 'DEMO.TXT', bytes: cr, name: 'DEMO~1.TXT', converted: true },
    { file: 'longsongname1.txt', bytes: rock, name: 'longsong.txt', converted: false },
    { file: 'longsongname2.txt', bytes: rock, name: 'longso~1.txt', converted: false },
    { file: 'empty.txt', bytes: Buffer.alloc(0), refused: /empty/ },
    { file: 'noise.txt', bytes: Buffer.from([0x4D, 0x5A, 0x00, 0x01, 0xFF]), refused: /not text/ },
  ];
  const page = await openPage('?record=up.wav');
  await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
  for (const c of cases) {
    const path = join(work, 'upload', c.file);
    cpSync(join(kitFolder(defaultKit), 'rock.txt'), path);  // makes the folder
    writeFileSync(path, c.bytes);
    const before = await page.$eval('#song', (e) => e.value);
    await (await page.$('#songFile')).uploadFile(path);
    await page.waitForFunction((f) => document.getElementById('status').textContent.includes(f), {}, c.file);
    const status = await page.$eval('#status', (e) => e.textContent);
    const chosen = await page.$eval('#song', (e) => e.value);
    if (c.refused) {
      assert.match(status, c.refused, c.file);
      assert.equal(chosen, before, `${c.file}: nothing chosen`);
      continue;
    }
    assert.equal(chosen, c.name, `${c.file}: its name`);
    assert.equal(/CR LF/.test(status), c.converted, `${c.file}: said converted or not: ${status}`);
    const kept = Buffer.from(await page.evaluate((n) => ketobaPage.fileBase64(n), c.name), 'base64');
    assert.ok(kept.equals(rock), `${c.file}: CR LF line ends`);
  }
  for (const [file, bytes] of [['default.txt', kitDefault], ['demo.txt', readFileSync(join(kitFolder(defaultKit), 'demo.txt'))]]) {
    const now = Buffer.from(await page.evaluate((n) => ketobaPage.fileBase64(n), file), 'base64');
    assert.ok(now.equals(bytes), `the kit's ${file} as it was`);
  }
  // The LF song plays: song mode, then Space, and the program runs on.
  await page.select('#song', 'defaul~1.txt');
  await page.keyboard.press('F1');
  await page.keyboard.press('Space');
  await page.waitForFunction(() => ketobaPage.audio && ketobaPage.audio.stats.nonSilent > 0, { timeout: 10000 });
  await new Promise((done) => setTimeout(done, 2000));
  assert.equal(await page.evaluate(() => ketobaPage.state), 'running', 'still playing');
  await page.keyboard.press('Escape');
  await page.waitForSelector('body[data-ended="0"]', { timeout: 15000 });
  assert.deepEqual(await page.evaluate(() => ketobaPage.createdFiles), ['up.wav'], 'only what the program made');
  // And again, with the same choices.
  await page.click('#again');
  await page.waitForFunction(() => ketobaPage.state === 'running' && !document.body.dataset.ended);
  await page.keyboard.press('Escape');
  await page.waitForSelector('body[data-ended="0"]', { timeout: 15000 });
  await page.close();
});

// The waves of a kit of which a stretch is in a recording: what the card
// plays of a lone hit is the wave as it is.
function wavesIn(recording, kit) {
  const data = join(kitFolder(kit), 'data');
  return readdirSync(data).filter((name) => /\.wav$/.test(name)).filter((name) => {
    const wave = readFileSync(join(data, name));
    const start = wave.indexOf('data', 12) + 8 + 200;
    const stretch = wave.subarray(start, start + 200);
    return stretch.some((v) => v !== 128) && recording.indexOf(stretch) >= 0;
  });
}

// The kit select: the default kit first; another kit chosen while the
// program runs ends it and starts it again on that kit, with the same
// song and outputs; an uploaded song is in every kit; the choice is kept
// for the next visit.
test('real time: the kit select switches kits and is remembered', { skip: pageKits.length < 2 }, async () => {
  const song = join(work, 'KITSONG.TXT');
  writeFileSync(song, readFileSync(join(kitFolder(defaultKit), 'rock.txt')));
  const page = await openPage('?record=kits.wav');
  try {
    await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
    const offered = await page.$$eval('#kit option', (options) => options.map((o) => o.value));
    assert.deepEqual(offered, [...pageKits].sort());
    assert.equal(await page.$eval('#kit', (e) => e.value), defaultKit);
    await (await page.$('#songFile')).uploadFile(song);
    await page.waitForFunction(() => /plays as KITSONG\.TXT/.test(document.getElementById('status').textContent));
    const first = defaultKit;
    const other = pageKits[1];
    await page.keyboard.press('Digit1');
    await page.waitForFunction(() => ketobaPage.state === 'running' && ketobaPage.audio.stats.nonSilent > 0,
                               { timeout: 10000 });
    await new Promise((done) => setTimeout(done, 500));  // the hit played through
    await page.select('#kit', other);
    await page.waitForFunction((k) => ketobaPage.runs === 1 && ketobaPage.state === 'running' && ketobaPage.kit === k,
                               { timeout: 15000 }, other);
    assert.equal(await page.$eval('#song', (e) => e.value), 'KITSONG.TXT', 'the same song');
    assert.ok(await page.evaluate(() => document.activeElement === document.getElementById('screen')), 'keys to the program');
    const heard = await page.evaluate(() => ketobaPage.audio.stats.nonSilent);
    await page.keyboard.press('Digit1');
    await page.waitForFunction((n) => ketobaPage.audio.stats.nonSilent > n, { timeout: 10000 }, heard);
    await new Promise((done) => setTimeout(done, 500));
    await page.keyboard.press('Escape');
    await page.waitForSelector('body[data-ended="0"]', { timeout: 15000 });
    const read = (path) => page.evaluate((p) => {
      const bytes = Module.FS.readFile(p);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(text);
    }, path).then((text) => Buffer.from(text, 'base64'));
    for (const kit of [first, other]) {
      const recording = await read(`/kits/${kit}/kits.wav`);
      const mine = await read(`/kits/${kit}/KITSONG.TXT`);
      assert.ok(mine.equals(readFileSync(song)), `${kit}: the uploaded song is there`);
      assert.ok(wavesIn(recording, kit).length > 0, `${kit}: its own drums in its run's recording`);
      assert.deepEqual(wavesIn(recording, kit === first ? other : first), [], `${kit}: none of the other kit's`);
    }
    assert.deepEqual(await page.evaluate(() => ketobaPage.createdFiles), ['kits.wav'], 'the download is the run\'s');
    await page.close();
    const again = await openPage('');
    await again.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
    assert.equal(await again.$eval('#kit', (e) => e.value), other, 'kept for the next visit');
    await again.close();
    // A run by script plays only what its address says.
    const scripted = await openPage('?' + new URLSearchParams({ script: `${ready} key esc\n` }).toString());
    await scripted.waitForSelector('body[data-ended="0"]', { timeout: 60000 });
    assert.equal(await scripted.evaluate(() => ketobaPage.kit), defaultKit, 'a script on the default kit');
    await scripted.close();
  } finally {
    const clean = await openPage('');
    await clean.evaluate(() => localStorage.removeItem('ketoba-kit'));
    await clean.close();
    if (!page.isClosed()) await page.close();
  }
});

// After a silence the AudioContext rests; the drum struck then wakes it,
// and what it plays is written ahead, so the worklet does not run dry.
test('real time: no worklet underrun in the first second of a hit after 3 s of silence', async () => {
  const page = await openPage('');
  await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
  await page.keyboard.press('KeyX');
  for (let i = 0; i < 2; i++) {
    await new Promise((done) => setTimeout(done, 3000));
    const before = await page.evaluate(() => ({ ...ketobaPage.audio.stats }));
    await page.keyboard.press('Digit1');
    await new Promise((done) => setTimeout(done, 1000));
    const after = await page.evaluate(() => ({ ...ketobaPage.audio.stats }));
    assert.ok(after.nonSilent > before.nonSilent, `hit ${i + 1} sounds`);
    assert.equal(after.underruns - before.underruns, 0, `hit ${i + 1}: underruns`);
  }
  await page.keyboard.press('Escape');
  await page.waitForSelector('body[data-ended="0"]', { timeout: 15000 });
  await page.close();
});

// A transfer can stay active on a masked DMA channel (the DSP waiting for a
// byte the channel, at terminal count, never gives): nothing more is heard,
// and pausing there must still let the AudioContext rest. Paused at several
// points of the start-up pattern, since only some hits end so.
test('real time: the AudioContext rests each time the pattern is paused', async () => {
  const page = await openPage('');
  await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
  await page.keyboard.press('KeyX');
  await page.waitForFunction(() => ketobaPage.audio && ketobaPage.audio.node, { timeout: 10000 });
  await page.evaluate(() => { ketobaPage.restAfterMs = 200; });
  for (let i = 0; i < 6; i++) {
    await page.keyboard.press('Space');
    await new Promise((done) => setTimeout(done, 900 + 173 * i));
    await page.keyboard.press('Space');
    const rested = await page.waitForFunction(() => ketobaPage.audio.context.state === 'suspended', { timeout: 6000 })
      .then(() => true, () => false);
    assert.ok(rested, `pause ${i + 1}, after ${900 + 173 * i} ms of playing: the context still runs`);
  }
  await page.keyboard.press('Escape');
  await page.waitForSelector('body[data-ended="0"]', { timeout: 15000 });
  await page.close();
});

// From the fade's first step (the tick after Esc) to the program's end, as
// long as natively: the native length is its recording's, which ends there.
test('real time: the Esc fade lasts as natively, within a frame', async () => {
  const native = runNative('fade', `${ready} key esc\n`, ['fade.wav'], { record: 'fade.wav' });
  const wav = native.files['fade.wav'];
  const tickNs = (n) => Math.floor((n * 65536 * 1e9) / 1193182);
  const nativeMs = (wav.readUInt32LE(wav.indexOf('data', 12) + 4) * 45000 - tickNs(ready + 1)) / 1e6;
  const page = await openPage('');
  await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
  await page.keyboard.press('KeyX');
  await new Promise((done) => setTimeout(done, 2000));
  const pageMs = await page.evaluate(() => new Promise((done) => {
    const present = ketobaPage.present;
    let first = null;
    ketobaPage.present = function (...args) {
      if (first === null) first = performance.now();
      return present.apply(this, args);
    };
    const ended = ketobaPage.ended;
    ketobaPage.ended = function (...args) {
      ended.apply(this, args);
      done(performance.now() - first);
    };
    window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Escape', key: 'Escape' }));
  }));
  assert.ok(Math.abs(pageMs - nativeMs) <= 1000 / 60, `the fade: ${pageMs.toFixed(1)} ms, natively ${nativeMs.toFixed(1)} ms`);
  await page.close();
});

// Page options as the native options: names of bundled songs whatever
// their case; a refused output ends the run with status 2 and says so where
// the page says it is loading; no output outside the kit.
test('page options: songs by any case, refused outputs, scripts by name', async () => {
  const cases = [
    { query: { song: 'ROCK.TXT' }, song: 'rock.txt' },
    { query: { song: 'nothere.txt' }, status: 2, says: /no bundled song "nothere.txt"/ },
    { query: { record: '../x.wav' }, status: 2, says: /record: "\.\.\/x\.wav" is not a plain file name/ },
    { query: { record: 'x.flac' }, status: 2, says: /WAV only/ },
    { query: { script: 'nothere.script' }, status: 2, says: /no bundled script "nothere.script"/ },
    { query: { script: '20 dump ../../tmp/out.bin\n20 key esc\n' }, status: 2, says: /outputs stay in the kit/ },
    { query: { kit: 'nothere' }, status: 2,
      says: new RegExp(`^The page cannot start: there is no kit named "nothere"; the page's kits are ${pageKits.join(', ')}\\.$`) },
    { query: { kit: 'ketoba', song: 'rock.txt' }, song: 'rock.txt', kit: 'ketoba' },
  ];
  for (const c of cases) {
    const page = await openPage('?' + new URLSearchParams(c.query).toString());
    const what = JSON.stringify(c.query);
    if (c.song) {
      await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
      assert.equal(await page.$eval('#song', (e) => e.value), c.song, what);
      assert.equal(await page.$eval('#kit', (e) => e.value), c.kit || defaultKit, what);
    } else {
      await page.waitForSelector('body[data-ended]', { timeout: 30000 });
      assert.equal(await page.evaluate(() => ketobaPage.exitStatus), c.status, what);
      assert.match(await page.$eval('#start', (e) => e.textContent), c.says, what);
    }
    await page.close();
  }
});

test('page opened from the disk: it says how to serve it', async () => {
  const page = await browser.newPage();  // its failed loads are no fault of the page's
  await page.goto('file://' + join(webDir, 'index.html'));
  await page.waitForFunction(() => /scripts\/web\.sh/.test(document.getElementById('start').textContent));
  await page.close();
});

test('page: a heading, a labelled canvas with a focus ring, status lines announced', async () => {
  const page = await openPage('');
  await page.waitForFunction(() => ketobaPage.state === 'waiting', { timeout: 30000 });
  const found = await page.evaluate(() => ({
    heading: document.querySelectorAll('h1').length,
    label: document.getElementById('screen').getAttribute('aria-label') || '',
    live: ['start', 'status'].map((id) => document.getElementById(id).getAttribute('aria-live')),
  }));
  assert.equal(found.heading, 1);
  assert.match(found.label, /Tab/);
  assert.deepEqual(found.live, ['polite', 'polite']);
  await page.keyboard.press('Tab');
  const ring = await page.evaluate(() => document.activeElement.id + ' ' + getComputedStyle(document.activeElement).outlineStyle);
  assert.equal(ring, 'screen solid');
  await page.close();
});

// The server: the page's own files only, gzipped where asked for, and a
// plain line when its port is taken.
test('serve.mjs: only the page, gzipped, and a port in use said plainly', async () => {
  const get = (path, headers = {}) => new Promise((done, fail) => {
    http.get(origin + path, { headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => done({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    }).on('error', fail);
  });
  for (const path of ['CMakeCache.txt', 'kit/default.txt', 'kit-gm/default.txt', 'Makefile', '%2e%2e/CMakeCache.txt', 'host/']) {
    assert.equal((await get(path)).status, 404, path);
  }
  const plain = await get('index.html');
  const packed = await get('ketoba_page.js', { 'Accept-Encoding': 'gzip, deflate' });
  assert.equal(plain.status, 200);
  assert.equal(plain.headers['content-encoding'], undefined);
  assert.equal(packed.headers['content-encoding'], 'gzip');
  assert.ok(gunzipSync(packed.body).equals(readFileSync(join(webDir, 'ketoba_page.js'))), 'the same file, gzipped');
  const port = new URL(origin).port;
  const second = spawnSync(process.execPath, [join(repo, 'host/web/serve.mjs'), webDir, port], { encoding: 'utf8' });
  assert.equal(second.status, 1);
  assert.match(second.stderr, new RegExp(`port ${port} on 127\\.0\\.0\\.1 is taken`));
  assert.doesNotMatch(second.stderr, /^\s+at /m, 'no stack trace');
});

test('no error in the browser console', () => {
  assert.deepEqual(consoleErrors, []);
});
