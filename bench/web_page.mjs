// The page in headless Chromium, in real time, beside an empty page that
// only runs an AudioWorklet at the same latency hint, in one browser run
// (the empty page before and after the page, so that the machine's load
// falls on both alike): CPU of the browser's processes while the program
// waits (paused), plays at the start-up tempo and at the fastest, and the
// ratio to the empty page; the page's wake-ups a second and what they wait
// for; the time from a DSP command to the transfer's first sample leaving
// the AudioWorklet; the gaps in a drum struck after a silence, when the
// AudioContext has rested; and the Esc fade, Esc to black and to the end.
// Not a test: it prints figures.
//
//   node bench/web_page.mjs [SECONDS] [TRIES]    (after a web build in build-web/)
// KETOBA_SETTLE_MS: how long the page runs before it is measured (15000).
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { loadavg } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const puppeteer = createRequire(join(repo, 'tests/web/package.json'))('puppeteer-core');
const webDir = resolve(process.env.KETOBA_WEB_DIR || join(repo, 'build-web'));
const seconds = Number(process.argv[2] || 10);
const tries = Number(process.argv[3] || 5);
const settleMs = Number(process.env.KETOBA_SETTLE_MS || 15000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const clockTicks = 100;  // USER_HZ

// The CPU ticks so far of every process below `root`, in all and by kind
// (browser, renderer, audio, gpu, ...).
function processTree(root) {
  const children = new Map();
  const ticks = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch { /* gone */ }
  }
  const byKind = {};
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    let kind = 'browser';
    try {
      const line = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const type = /--type=([\w-]+)/.exec(line);
      const sub = /--utility-sub-type=([\w.]+)/.exec(line);
      if (type) kind = sub ? sub[1].split('.')[0] : type[1];
    } catch { /* gone */ }
    byKind[kind] = (byKind[kind] || 0) + (ticks.get(pid) || 0);
    stack.push(...(children.get(pid) || []));
  }
  return byKind;
}

const sum = (kinds) => Object.values(kinds).reduce((a, b) => a + b, 0);
const wakeNames = ['cost', 'clock', 'keys', 'retrace', 'host'];

// Per cent of one core over `ms`: in all, and by kind of process; for the
// page also how often the program gave the thread back, and for what.
async function cpuOver(root, ms, page) {
  const sleepsOf = () => (page ? page.evaluate(() => [ketobaPage.sleeps, ...ketobaPage.sleepsFor]) : [0]);
  const before = await sleepsOf();
  const start = processTree(root);
  const began = Date.now();
  await sleep(ms);
  const end = processTree(root);
  const span = (Date.now() - began) / 1000;
  const after = await sleepsOf();
  const percent = (ticks) => (100 * ticks) / clockTicks / span;
  let kinds = Object.keys(end).map((k) => `${k} ${percent(end[k] - (start[k] || 0)).toFixed(1)}`).join(', ');
  const wakes = (after[0] - before[0]) / span;
  if (page) {
    const by = wakeNames.map((name, i) => `${name} ${((after[i + 1] - before[i + 1]) / span).toFixed(0)}`).join(', ');
    kinds += `; ${wakes.toFixed(0)} wake-ups/s (${by})`;
  }
  return { total: percent(sum(end) - sum(start)), kinds, wakes };
}

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

// A page of nothing but an AudioContext at the page's latency hint and an
// AudioWorklet playing silence, started by a key as the page is, served
// from here with the page's own headers (cross-origin isolated).
const emptyFiles = {
  '/': ['text/html', `<!DOCTYPE html><meta charset="utf-8"><title>empty</title><script>
window.addEventListener('keydown', async () => {
  const context = new AudioContext({ latencyHint: 'interactive' });
  await context.audioWorklet.addModule('silence.js');
  new AudioWorkletNode(context, 'silence', { numberOfInputs: 0, outputChannelCount: [2] }).connect(context.destination);
  await context.resume();
  window.running = context.state;
}, { once: true });
</script>`],
  '/silence.js': ['text/javascript', "registerProcessor('silence', class extends AudioWorkletProcessor { process() { return true; } });"],
};
const emptyServer = createServer((request, response) => {
  const [type, body] = emptyFiles[request.url] || ['text/plain', ''];
  response.writeHead(emptyFiles[request.url] ? 200 : 404, { 'Content-Type': type, 'Cross-Origin-Opener-Policy': 'same-origin',
                                                             'Cross-Origin-Embedder-Policy': 'require-corp' });
  response.end(body);
});
await new Promise((ok) => emptyServer.listen(0, '127.0.0.1', ok));
const emptyOrigin = `http://127.0.0.1:${emptyServer.address().port}/`;

async function emptyPage(browser, root) {
  const page = await browser.newPage();
  await page.goto(emptyOrigin);
  await page.keyboard.press('KeyX');
  await page.waitForFunction(() => window.running === 'running');
  await sleep(1000);
  const cpu = await cpuOver(root, seconds * 1000, null);
  await page.close();
  await sleep(500);
  return cpu;
}

const server = spawn(process.execPath, [join(repo, 'host/web/serve.mjs'), webDir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const origin = await new Promise((ok) => {
  let text = '';
  server.stdout.on('data', (chunk) => {
    text += chunk;
    const found = /serving (\S+)/.exec(text);
    if (found) ok(found[1]);
  });
});
const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
              '--disable-gpu'];
if (process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: process.env.KETOBA_CHROMIUM || '/usr/bin/chromium',
                                         headless: true, args });
const underruns = (page) => page.evaluate(() => ketobaPage.audio.stats.underruns);

// Drums struck after a silence long enough for the context to rest: the
// worklet's gaps in the second after each, and each one's latency.
async function struckAfterSilence(page) {
  const results = [];
  for (let i = 0; i < tries; i++) {
    await sleep(3000);
    const state = await page.evaluate(() => { ketobaPage.audio.latencies.length = 0; return ketobaPage.audio.context.state; });
    const before = await underruns(page);
    await page.keyboard.press('Digit1');
    await sleep(1000);
    const hit = await page.evaluate(() => ({ latency: ketobaPage.audio.latencies.map((l) => l.worklet)[0],
                                            resume: (ketobaPage.audio.resumeMs || []).at(-1) }));
    results.push({ state, gaps: (await underruns(page)) - before, ...hit });
  }
  return results;
}

// Esc, then the wall time until the canvas is black and until the program has ended.
function fade(page) {
  return page.evaluate(() => new Promise((done) => {
    const context = document.getElementById('screen').getContext('2d', { willReadFrequently: true });
    const began = performance.now();
    let black = null;
    const look = () => {
      const data = context.getImageData(0, 0, 320, 200).data;
      let lit = false;
      for (let i = 0; i < data.length && !lit; i += 4) lit = (data[i] | data[i + 1] | data[i + 2]) !== 0;
      if (!lit && black === null) black = performance.now() - began;
      if (ketobaPage.state === 'ended') done({ black, end: performance.now() - began });
      else requestAnimationFrame(look);
    };
    window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Escape', key: 'Escape' }));
    look();
  }));
}

let page;
try {
  const root = browser.process().pid;
  const load = [loadavg()[0]];
  const emptyBefore = await emptyPage(browser, root);
  page = await browser.newPage();
  // ?measure: only then does the page keep the transfers' marks.
  await page.goto(new URL('?measure', origin).href);
  await page.waitForFunction(() => ketobaPage.state === 'waiting');
  // A first visit costs more for a while: the service worker keeps the
  // page's files, the browser compiles the program's code again, faster.
  // Measured once that has settled.
  await page.evaluate(() => (navigator.serviceWorker ? navigator.serviceWorker.ready.then(() => true) : true));
  await page.keyboard.press('KeyX');
  await sleep(settleMs);
  const paused = await cpuOver(root, seconds * 1000, page);
  const afterSilence = await struckAfterSilence(page);
  // The start-up pattern at the start-up tempo, then as fast as it goes
  // (a hit every tick), where the most hits fall in the measurement.
  await page.keyboard.press('Space');
  await sleep(1000);
  const playing = await cpuOver(root, seconds * 1000, page);
  for (let i = 0; i < 100; i++) await page.keyboard.press('+');
  await sleep(1000);
  const underrunsBefore = await page.evaluate(() => { ketobaPage.audio.latencies.length = 0; return ketobaPage.audio.stats.underruns; });
  const fastest = await cpuOver(root, seconds * 1000, page);
  const figures = await page.evaluate(() => ({
    latencies: ketobaPage.audio.latencies, stats: ketobaPage.audio.stats, rate: ketobaPage.audio.context.sampleRate,
    baseLatency: ketobaPage.audio.context.baseLatency, outputLatency: ketobaPage.audio.context.outputLatency,
    isolated: window.crossOriginIsolated,
  }));
  const fastestGaps = figures.stats.underruns - underrunsBefore;
  await page.keyboard.press('Space');
  await sleep(500);
  const faded = await fade(page);
  await page.close();
  page = null;
  const emptyAfter = await emptyPage(browser, root);
  load.push(loadavg()[0]);

  const empty = (emptyBefore.total + emptyAfter.total) / 2;
  const worklet = figures.latencies.map((l) => l.worklet);
  const speaker = figures.latencies.map((l) => l.speaker).filter((v) => Number.isFinite(v));
  const ms = (v) => (v === undefined || v === null ? 'n/a' : v.toFixed(1) + ' ms');
  const ratio = (cpu) => `${cpu.total.toFixed(1)} %, ${(cpu.total / empty).toFixed(2)} x the empty page`;
  console.log(`context ${figures.rate} Hz, base latency ${ms(figures.baseLatency * 1000)}, output latency ` +
              `${ms(figures.outputLatency * 1000)}, cross-origin isolated ${figures.isolated}; ` +
              `load average ${load.map((l) => l.toFixed(1)).join(' then ')} on ${readdirSync('/sys/devices/system/cpu').filter((n) => /^cpu\d+$/.test(n)).length} cores`);
  console.log(`CPU of the browser's processes, % of one core, ${seconds} s each:`);
  console.log(`  empty AudioWorklet page  ${emptyBefore.total.toFixed(1)} before, ${emptyAfter.total.toFixed(1)} after ` +
              `(${emptyBefore.kinds} / ${emptyAfter.kinds})`);
  console.log(`  paused    ${ratio(paused)} (${paused.kinds})`);
  console.log(`  playing   ${ratio(playing)} (${playing.kinds})`);
  console.log(`  fastest   ${ratio(fastest)} (${fastest.kinds})`);
  console.log(`wake-ups a second: paused ${paused.wakes.toFixed(0)}, playing ${playing.wakes.toFixed(0)}, ` +
              `fastest ${fastest.wakes.toFixed(0)}`);
  console.log(`DSP command to the worklet's output (fastest tempo, ${worklet.length} hits): median ${ms(quantile(worklet, 0.5))}, ` +
              `p99 ${ms(quantile(worklet, 0.99))}`);
  console.log(`DSP command to the speaker, as the context reckons: median ${ms(quantile(speaker, 0.5))}, ` +
              `p99 ${ms(quantile(speaker, 0.99))}`);
  console.log(`worklet underruns at the fastest tempo: ${fastestGaps}`);
  for (const [i, hit] of afterSilence.entries()) {
    console.log(`a drum struck after 3 s of silence (${i + 1}, context ${hit.state} before it): ${hit.gaps} underruns ` +
                `in the second after it; DSP command to the worklet's output ${ms(hit.latency)}, of which resuming ` +
                `the context ${ms(hit.resume)}`);
  }
  console.log(`Esc fade: Esc to black ${ms(faded.black)}, to the end ${ms(faded.end)}`);
} finally {
  if (page) await page.close();
  await browser.close();
  server.kill('SIGTERM');
  emptyServer.close();
}
