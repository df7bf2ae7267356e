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
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const webDir = resolve(process.env.KETOBA_WEB_DIR || join(repo, 'build-web'));
const native = resolve(process.env.KETOBA_NATIVE || join(repo, 'build/ketoba'));
const chromium = process.env.KETOBA_CHROMIUM || '/usr/bin/chromium';
const ready = 20;  // start-up is over by this tick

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

async function openPage(query) {
  const page = await browser.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(`${query}: ${message.text()}`);
  });
  page.on('pageerror', (error) => consoleErrors.push(`${query}: ${error.message}`));
  await page.goto(origin + query);
  return page;
}

// The native headless binary on a copy of the page's own kit.
function runNative(name, script, outputs, options = {}) {
  const dir = join(work, 'native-' + name);
  cpSync(join(webDir, 'kit'), dir, { recursive: true });
  writeFileSync(join(dir, 'script.txt'), script);
  const args = ['--headless', '--dir', dir, '--script', 'script.txt'];
  if (options.record) args.push('--record-audio', options.record);
  if (options.song) args.push('--', options.song);
  const env = { ...process.env };
  delete env.BLASTER;
  let status = 0;
  try {
    execFileSync(native, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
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
    const script = c.bundled ? readFileSync(join(webDir, 'kit', c.script), 'utf8') : c.script;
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

test('no error in the browser console', () => {
  assert.deepEqual(consoleErrors, []);
});
