// The page in headless Chromium, in real time, beside an empty page that
// only runs an AudioWorklet at the same latency hint, in one browser run:
// CPU of the browser's processes, by process and by thread, while the
// program waits (paused), plays at the start-up tempo and at the fastest,
// each in rounds that take turns with the empty page (so that the machine's
// load falls on both alike), and the median of the rounds' ratios and
// their spread; the page's wake-ups a second and what they wait for; the
// time from a DSP command to the transfer's first sample leaving the
// AudioWorklet; the gaps in a drum struck after a silence, when the
// AudioContext has rested; and the Esc fade, Esc to black and to the end.
// Not a test: it prints figures.
//
//   node bench/web_page.mjs [SECONDS] [TRIES]    (after a web build in build-web/)
// SECONDS: each measurement (5); TRIES: drums struck after a silence (5).
// KETOBA_SETTLE_MS: how long the page runs before it is measured (15000);
// KETOBA_ROUNDS: rounds for each tempo (5); KETOBA_PAGE_THREAD: where the
// page runs the program (?thread=worker or page), else the page's default.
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
const seconds = Number(process.argv[2] || 5);
const tries = Number(process.argv[3] || 5);
const roundCount = Number(process.env.KETOBA_ROUNDS || 5);
const settleMs = Number(process.env.KETOBA_SETTLE_MS || 15000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const clockTicks = 100;  // USER_HZ

// The CPU ticks so far below `root`: of every process (its stat counts
// its threads that have ended too), by kind (browser, renderer, audio, gpu,
// ...), and of every thread, by its process's kind and its name (a
// process's main thread named "main").
function processTree(root, exclude = new Set()) {
  const children = new Map();
  const ticks = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const fields = statFields(readFileSync(`/proc/${entry}/stat`, 'utf8'));
      const parent = Number(fields[1]);
      ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch { /* gone */ }
  }
  const byKind = {};
  const byThread = {};
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    if (exclude.has(pid)) continue;
    let kind = 'browser';
    try {
      const line = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const type = /--type=([\w-]+)/.exec(line);
      const sub = /--utility-sub-type=([\w.]+)/.exec(line);
      if (type) kind = sub ? sub[1].split('.')[0] : type[1];
    } catch { /* gone */ }
    byKind[kind] = (byKind[kind] || 0) + (ticks.get(pid) || 0);
    let tasks = [];
    try { tasks = readdirSync(`/proc/${pid}/task`); } catch { /* gone */ }
    for (const tid of tasks) {
      try {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const name = Number(tid) === pid ? 'main' : stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const fields = statFields(stat);
        const key = `${kind} ${name}`;
        byThread[key] = (byThread[key] || 0) + Number(fields[11]) + Number(fields[12]);
      } catch { /* gone */ }
    }
    stack.push(...(children.get(pid) || []));
  }
  return { byKind, byThread };
}

const statFields = (stat) => stat.slice(stat.lastIndexOf(')') + 2).split(' ');
const sum = (kinds) => Object.values(kinds).reduce((a, b) => a + b, 0);
const wakeNames = ['cost', 'clock', 'keys', 'retrace', 'host'];

// Per cent of one core over `ms`: in all, by kind of process and by
// thread; for the page also how often the program gave the thread back,
// and for what. A thread that ended meanwhile is left out of `threads`.
async function cpuOver(root, ms, page, exclude) {
  const sleepsOf = () => (page ? page.evaluate(() => [ketobaPage.sleeps, ...ketobaPage.sleepsFor, ketobaPage.presents,
                                                       ketobaPage.audio ? ketobaPage.audio.writes : 0]) : [0]);
  const before = await sleepsOf();
  const start = processTree(root, exclude);
  const began = Date.now();
  await sleep(ms);
  const end = processTree(root, exclude);
  const span = (Date.now() - began) / 1000;
  const after = await sleepsOf();
  const percent = (ticks) => (100 * ticks) / clockTicks / span;
  const kinds = {};
  for (const k of Object.keys(end.byKind)) kinds[k] = percent(end.byKind[k] - (start.byKind[k] || 0));
  const threads = {};
  for (const k of Object.keys(end.byThread)) threads[k] = percent(end.byThread[k] - (start.byThread[k] || 0));
  const rate = (i) => (after[i] - before[i]) / span || 0;
  const sleeps = wakeNames.map((name, i) => rate(i + 1));
  return { total: percent(sum(end.byKind) - sum(start.byKind)), kinds, threads, span, wakes: rate(0), sleeps,
           presents: rate(wakeNames.length + 1), writes: rate(wakeNames.length + 2) };
}

// Several measurements as one: their CPU figures averaged.
function mean(cpus) {
  const average = (key) => {
    const out = {};
    for (const cpu of cpus) for (const [k, v] of Object.entries(cpu[key])) out[k] = (out[k] || 0) + v / cpus.length;
    return out;
  };
  return { total: cpus.reduce((a, c) => a + c.total, 0) / cpus.length, kinds: average('kinds'),
           threads: average('threads'), wakes: cpus.reduce((a, c) => a + c.wakes, 0) / cpus.length,
           sleeps: wakeNames.map((_, i) => cpus.reduce((a, c) => a + c.sleeps[i], 0) / cpus.length),
           presents: cpus.reduce((a, c) => a + c.presents, 0) / cpus.length,
           writes: cpus.reduce((a, c) => a + c.writes, 0) / cpus.length };
}

const figureList = (figures, least) => Object.entries(figures).filter(([, v]) => v >= least)
  .sort((a, b) => b[1] - a[1]).map(([k, v]) => `${k} ${v.toFixed(2)}`).join(', ');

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

// The renderers running now, by pid.
function renderers(root) {
  const found = new Set();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (/--type=renderer/.test(readFileSync(`/proc/${entry}/cmdline`, 'utf8'))) found.add(Number(entry));
    } catch { /* gone */ }
  }
  return found;
}

// The page's renderer is left out: frozen, its page's tasks stop, but a
// worker that runs the program sleeping on shared memory goes on polling
// the paused program's keys, which is the page's, not the empty page's.
async function emptyPage(browser, root) {
  const pageRenderers = renderers(root);
  const page = await browser.newPage();
  await page.goto(emptyOrigin);
  await page.keyboard.press('KeyX');
  await page.waitForFunction(() => window.running === 'running');
  await sleep(1000);
  const cpu = await cpuOver(root, seconds * 1000, null, pageRenderers);
  await page.close();
  await sleep(500);
  return cpu;
}

// Rounds of the page and the empty page, one after the other, so that a
// change in the machine's load falls on both. While the empty page is
// measured the page is paused (its program sees Space, its AudioContext
// has rested) and frozen, so it costs nothing; the page is measured with
// its transfer marks off, as it runs when not measured.
let restless = 0;
async function rounds(page, root, cdp) {
  const pageRuns = [];
  const emptyRuns = [];
  for (let r = 0; r < roundCount; r++) {
    await page.bringToFront();
    await sleep(1000);
    pageRuns.push(await cpuOver(root, seconds * 1000, page));
    await page.keyboard.press('Space');
    // A page whose context never rests while paused is measured beside
    // the empty page all the same, and said to be so.
    await page.waitForFunction(() => ketobaPage.audio.context.state === 'suspended', { timeout: 20000 })
      .catch(() => { restless++; });
    await cdp.send('Page.setWebLifecycleState', { state: 'frozen' });
    emptyRuns.push(await emptyPage(browser, root));
    await cdp.send('Page.setWebLifecycleState', { state: 'active' });
    await page.bringToFront();
    await page.keyboard.press('Space');
  }
  await page.bringToFront();
  await sleep(1000);
  const ratios = pageRuns.map((cpu, i) => cpu.total / emptyRuns[i].total);
  return { page: mean(pageRuns), empty: mean(emptyRuns), ratios, pageRuns, emptyRuns };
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
    const before = [...ketobaPage.sleepsFor];
    let black = null;
    const look = () => {
      const data = context.getImageData(0, 0, 320, 200).data;
      let lit = false;
      for (let i = 0; i < data.length && !lit; i += 4) lit = (data[i] | data[i + 1] | data[i + 2]) !== 0;
      if (!lit && black === null) black = performance.now() - began;
      if (ketobaPage.state === 'ended') done({ black, end: performance.now() - began, sleeps: ketobaPage.sleepsFor.map((n, i) => n - before[i]) });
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
  page = await browser.newPage();
  // ?measure: only then does the host mark the transfers.
  const thread = process.env.KETOBA_PAGE_THREAD;
  await page.goto(new URL('?measure' + (thread ? `&thread=${thread}` : ''), origin).href);
  await page.waitForFunction(() => ketobaPage.state === 'waiting');
  const cdp = await page.createCDPSession();
  // A first visit costs more for a while: the service worker keeps the
  // page's files, the browser compiles the program's code again, faster.
  // Measured once that has settled.
  await page.evaluate(() => (navigator.serviceWorker ? navigator.serviceWorker.ready.then(() => true) : true));
  await page.keyboard.press('KeyX');
  await sleep(settleMs);
  await page.evaluate(() => { ketobaPage.measuring = false; });
  const paused = await cpuOver(root, seconds * 1000, page);
  await page.evaluate(() => { ketobaPage.measuring = true; });
  const afterSilence = await struckAfterSilence(page);
  // The start-up pattern at the start-up tempo, then as fast as it goes
  // (a hit every tick), where the most hits fall in the measurement.
  await page.evaluate(() => { ketobaPage.measuring = false; });
  await page.keyboard.press('Space');
  const playing = await rounds(page, root, cdp);
  for (let i = 0; i < 100; i++) await page.keyboard.press('+');
  const fastest = await rounds(page, root, cdp);
  // The latency and the gaps at the fastest tempo, marked.
  const underrunsBefore = await page.evaluate(() => {
    ketobaPage.measuring = true;
    ketobaPage.audio.latencies.length = 0;
    return ketobaPage.audio.stats.underruns;
  });
  await sleep(seconds * 1000);
  const figures = await page.evaluate(() => ({
    latencies: ketobaPage.audio.latencies, stats: ketobaPage.audio.stats, rate: ketobaPage.audio.context.sampleRate,
    baseLatency: ketobaPage.audio.context.baseLatency, outputLatency: ketobaPage.audio.context.outputLatency,
    isolated: window.crossOriginIsolated, inWorker: !!ketobaPage.worker,
  }));
  const fastestGaps = figures.stats.underruns - underrunsBefore;
  await page.keyboard.press('Space');
  await sleep(500);
  const faded = await fade(page);
  await page.close();
  page = null;
  load.push(loadavg()[0]);

  const worklet = figures.latencies.map((l) => l.worklet);
  const speaker = figures.latencies.map((l) => l.speaker).filter((v) => Number.isFinite(v));
  const ms = (v) => (v === undefined || v === null ? 'n/a' : v.toFixed(1) + ' ms');
  const wakes = (cpu) => `${cpu.wakes.toFixed(0)} wake-ups/s (${wakeNames.map((n, i) => `${n} ${cpu.sleeps[i].toFixed(0)}`).join(', ')}), ` +
                         `${cpu.presents.toFixed(1)} screens and ${cpu.writes.toFixed(1)} sound writes a second`;
  const measured = (name, m) => {
    const ratios = m.ratios.map((r) => r.toFixed(2));
    console.log(`  ${name}: ${m.page.total.toFixed(1)} % against the empty page's ${m.empty.total.toFixed(1)} %; ` +
                `ratio median ${quantile(m.ratios, 0.5).toFixed(2)} x (rounds ${ratios.join(', ')}; ` +
                `page ${m.pageRuns.map((c) => c.total.toFixed(1)).join(', ')}; empty ${m.emptyRuns.map((c) => c.total.toFixed(1)).join(', ')})`);
    console.log(`      the page by process: ${figureList(m.page.kinds, 0.05)}; ${wakes(m.page)}`);
    console.log(`      the page by thread: ${figureList(m.page.threads, 0.05)}`);
    console.log(`      the empty page by thread: ${figureList(m.empty.threads, 0.05)}`);
  };
  console.log(`context ${figures.rate} Hz, base latency ${ms(figures.baseLatency * 1000)}, output latency ` +
              `${ms(figures.outputLatency * 1000)}, cross-origin isolated ${figures.isolated}, the program in ${figures.inWorker ? 'a worker' : 'the page\'s thread'}; ` +
              `load average ${load.map((l) => l.toFixed(1)).join(' then ')} on ${readdirSync('/sys/devices/system/cpu').filter((n) => /^cpu\d+$/.test(n)).length} cores`);
  console.log(`CPU of the browser's processes, % of one core, ${roundCount} rounds of ${seconds} s each beside the empty AudioWorklet page:`);
  measured('playing at the start-up tempo', playing);
  measured('at the fastest tempo', fastest);
  const emptyAll = [...playing.emptyRuns, ...fastest.emptyRuns].map((c) => c.total);
  console.log(`  paused    ${paused.total.toFixed(1)} %, ${(paused.total / quantile(emptyAll, 0.5)).toFixed(2)} x the empty page's median ` +
              `(${figureList(paused.kinds, 0.05)}); ${wakes(paused)}`);
  if (restless) console.log(`  (in ${restless} rounds the paused page's AudioContext had not rested after 20 s)`);
  console.log(`DSP command to the worklet's output (fastest tempo, ${worklet.length} hits): median ${ms(quantile(worklet, 0.5))}, ` +
              `p99 ${ms(quantile(worklet, 0.99))}`);
  console.log(`DSP command to the speaker, as the context reckons: median ${ms(quantile(speaker, 0.5))}, ` +
              `p99 ${ms(quantile(speaker, 0.99))}`);
  console.log(`worklet underruns at the fastest tempo, ${seconds} s: ${fastestGaps}`);
  for (const [i, hit] of afterSilence.entries()) {
    console.log(`a drum struck after 3 s of silence (${i + 1}, context ${hit.state} before it): ${hit.gaps} underruns ` +
                `in the second after it; DSP command to the worklet's output ${ms(hit.latency)}, of which resuming ` +
                `the context ${ms(hit.resume)}`);
  }
  console.log(`Esc fade: Esc to black ${ms(faded.black)}, to the end ${ms(faded.end)}; the page's sleeps meanwhile ` +
              `(${wakeNames.map((n, i) => `${n} ${faded.sleeps[i] || 0}`).join(', ')})`);
} finally {
  if (page) await page.close();
  await browser.close();
  server.kill('SIGTERM');
  emptyServer.close();
}
