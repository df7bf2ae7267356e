// The page in headless Chromium, in real time: CPU of the browser's
// processes while the program waits (paused) and while it plays, and the
// time from a DSP command to the transfer's first sample leaving the
// AudioWorklet (and, as the context reckons its output delay, the speaker),
// also for a drum struck after a silence, when the AudioContext has rested.
// Not a test: it prints figures.
//
//   node bench/web_page.mjs [SECONDS]     (after a web build in build-web/)
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const puppeteer = createRequire(join(repo, 'tests/web/package.json'))('puppeteer-core');
const webDir = resolve(process.env.KETOBA_WEB_DIR || join(repo, 'build-web'));
const seconds = Number(process.argv[2] || 10);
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

// Per cent of one core over `ms`: in all, and by kind of process; and how
// often the program gave the thread back and was woken.
async function cpuOver(root, ms) {
  const sleeps = await page.evaluate(() => ketobaPage.sleeps);
  const start = processTree(root);
  const began = Date.now();
  await sleep(ms);
  const end = processTree(root);
  const span = (Date.now() - began) / 1000;
  const percent = (ticks) => (100 * ticks) / clockTicks / span;
  const kinds = Object.keys(end).map((k) => `${k} ${percent(end[k] - (start[k] || 0)).toFixed(1)}`).join(', ');
  const wakes = (await page.evaluate(() => ketobaPage.sleeps) - sleeps) / span;
  return { total: percent(sum(end) - sum(start)), kinds: `${kinds}; ${wakes.toFixed(0)} wake-ups/s` };
}

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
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
let page;
try {
  page = await browser.newPage();
  // ?measure: only then does the page keep the transfers' marks.
  await page.goto(new URL('?measure', origin).href);
  await page.waitForFunction(() => ketobaPage.state === 'waiting');
  await page.keyboard.press('KeyX');
  await sleep(3000);  // start-up and its fades
  const root = browser.process().pid;
  const paused = await cpuOver(root, seconds * 1000);
  // A drum struck after that silence: the context has rested and wakes for it.
  const rested = await page.evaluate(() => { ketobaPage.audio.latencies.length = 0; return ketobaPage.audio.context.state; });
  await page.keyboard.press('Digit1');
  await sleep(1000);
  const firstHit = await page.evaluate(() => ({ latency: ketobaPage.audio.latencies.map((l) => l.worklet)[0],
                                                resume: (ketobaPage.audio.resumeMs || []).at(-1) }));
  // The start-up pattern at the start-up tempo, then as fast as it goes
  // (a hit every tick), where the most hits fall in the measurement.
  await page.keyboard.press('Space');
  await sleep(1000);
  const playing = await cpuOver(root, seconds * 1000);
  for (let i = 0; i < 100; i++) await page.keyboard.press('+');
  await sleep(1000);
  const underrunsBefore = await page.evaluate(() => { ketobaPage.audio.latencies.length = 0; return ketobaPage.audio.stats.underruns; });
  const fastest = await cpuOver(root, seconds * 1000);
  const figures = await page.evaluate(() => ({
    latencies: ketobaPage.audio.latencies, stats: ketobaPage.audio.stats, rate: ketobaPage.audio.context.sampleRate,
    baseLatency: ketobaPage.audio.context.baseLatency, outputLatency: ketobaPage.audio.context.outputLatency,
    isolated: window.crossOriginIsolated,
  }));
  const worklet = figures.latencies.map((l) => l.worklet);
  const speaker = figures.latencies.map((l) => l.speaker).filter((v) => Number.isFinite(v));
  const ms = (v) => (v === undefined ? 'n/a' : v.toFixed(1) + ' ms');
  console.log(`context ${figures.rate} Hz, base latency ${ms(figures.baseLatency * 1000)}, output latency ` +
              `${ms(figures.outputLatency * 1000)}, cross-origin isolated ${figures.isolated}`);
  console.log(`CPU of the browser's processes, % of one core:`);
  console.log(`  paused   ${paused.total.toFixed(1)} (${paused.kinds})`);
  console.log(`  playing  ${playing.total.toFixed(1)} (${playing.kinds})`);
  console.log(`  fastest  ${fastest.total.toFixed(1)} (${fastest.kinds})`);
  console.log(`DSP command to the worklet's output (fastest tempo, ${worklet.length} hits): median ${ms(quantile(worklet, 0.5))}, ` +
              `p99 ${ms(quantile(worklet, 0.99))}`);
  console.log(`DSP command to the speaker, as the context reckons: median ${ms(quantile(speaker, 0.5))}, ` +
              `p99 ${ms(quantile(speaker, 0.99))}`);
  console.log(`a drum struck after the silence (context ${rested} before it): DSP command to the worklet's output ` +
              `${ms(firstHit.latency)}, of which resuming the context ${ms(firstHit.resume)}`);
  console.log(`worklet underruns at the fastest tempo: ${figures.stats.underruns - underrunsBefore}`);
} finally {
  await browser.close();
  server.kill('SIGTERM');
}
