// The page in headless Chromium on a phone-sized, touch-emulated viewport:
// from a touch on a drum pad to the sound, and the same from its keyboard
// key, struck in turn. For each hit: the input event's time to the DSP
// command the program gives for it, and that command to the transfer's
// first sample leaving the AudioWorklet. Not a test: it prints figures.
//
//   node bench/web_touch.mjs [HITS]     (after a web build in build-web/)
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const puppeteer = createRequire(join(repo, 'tests/web/package.json'))('puppeteer-core');
const webDir = resolve(process.env.KETOBA_WEB_DIR || join(repo, 'build-web'));
const hits = Number(process.argv[2] || 40);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 640, height: 360, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  // The events' times, seen before any of the page's own handlers runs.
  await page.evaluateOnNewDocument(() => {
    window.inputs = [];
    window.commands = [];
    for (const type of ['pointerdown', 'keydown']) {
      window.addEventListener(type, (event) => window.inputs.push({ at: event.timeStamp, seen: performance.now() }), true);
    }
  });
  // ?measure: the page keeps each transfer's DSP command time.
  await page.goto(new URL('?measure', origin).href);
  await page.waitForFunction(() => ketobaPage.state === 'waiting');
  await page.evaluate(() => {
    const mark = ketobaPage.markTransfer;
    ketobaPage.markTransfer = function (...a) { window.commands.push(performance.now()); return mark.apply(this, a); };
  });
  const cdp = await page.createCDPSession();
  const box = await (await page.$('#touch-pad1')).boundingBox();
  const point = { x: box.x + box.width / 2, y: box.y + box.height / 2, id: 1 };
  const touchPad = async () => {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  };
  await touchPad();  // starts the page
  await sleep(3000);  // start-up and its fades
  const clickPad = async () => {
    await cdp.send('Input.dispatchMouseEvent', { type: 'mousePressed', x: point.x, y: point.y, button: 'left', clickCount: 1 });
    await cdp.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x: point.x, y: point.y, button: 'left', clickCount: 1 });
  };
  const kinds = ['touch', 'key', 'mouse'];
  const results = { touch: [], key: [], mouse: [] };
  for (let i = 0; i < kinds.length * hits; i++) {
    const how = kinds[i % kinds.length];
    const before = await page.evaluate(() => [window.inputs.length, window.commands.length, ketobaPage.audio.latencies.length]);
    if (how === 'touch') await touchPad();
    else if (how === 'mouse') await clickPad();
    else await page.keyboard.press('Digit1');
    await page.waitForFunction((b) => window.commands.length > b[1] && ketobaPage.audio.latencies.length > b[2],
                               { timeout: 5000 }, before);
    const hit = await page.evaluate((b) => ({ input: window.inputs[b[0]].at, seen: window.inputs[b[0]].seen, command: window.commands[b[1]],
                                              worklet: ketobaPage.audio.latencies[b[2]].worklet }), before);
    results[how].push({ queued: hit.seen - hit.input, toCommand: hit.command - hit.input, worklet: hit.worklet, total: hit.command - hit.input + hit.worklet });
    await sleep(250 + Math.random() * 100);  // hits at no fixed phase of the page's services
  }
  const ms = (v) => v.toFixed(2) + ' ms';
  const line = (name, values) => `median ${ms(quantile(values, 0.5))}, p90 ${ms(quantile(values, 0.9))}, ` +
                                 `max ${ms(Math.max(...values))}`;
  console.log(`${hits} hits of each, pad 1 touched, key 1 pressed and pad 1 clicked in turn, 250-350 ms apart:`);
  for (const how of kinds) {
    const r = results[how];
    console.log(`${how.padEnd(5)}  event to DSP command ${line(how, r.map((x) => x.toCommand))}`);
    console.log(`       event to its handler ${line(how, r.map((x) => x.queued))}`);
    console.log(`       handler to DSP command ${line(how, r.map((x) => x.toCommand - x.queued))}`);
    console.log(`       DSP command to the worklet's output ${line(how, r.map((x) => x.worklet))}`);
    console.log(`       event to the worklet's output ${line(how, r.map((x) => x.total))}`);
  }
  const median = (how) => quantile(results[how].map((x) => x.total), 0.5);
  const medianIn = (how) => quantile(results[how].map((x) => x.toCommand), 0.5);
  const handler = (how) => quantile(results[how].map((x) => x.toCommand - x.queued), 0.5);
  console.log(`touch over key (medians): the page's own path, handler to DSP command, ${ms(handler('touch') - handler('key'))}; ` +
              `event to DSP command ${ms(medianIn('touch') - medianIn('key'))}; ` +
              `event to the worklet's output ${ms(median('touch') - median('key'))}`);
  // The browser's own share: the same inputs on an empty page with one
  // listener, from the event's time to that listener.
  const empty = await browser.newPage();
  await empty.setViewport({ width: 640, height: 360, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  await empty.setContent('<div id="pad" style="position:fixed;inset:0;touch-action:none"></div><script>' +
    'window.seen=[];const note=(e)=>seen.push(performance.now()-e.timeStamp);' +
    'pad.addEventListener("touchstart",(e)=>{e.preventDefault();note(e)},{passive:false});' +
    'pad.addEventListener("pointerdown",(e)=>{if(e.pointerType!=="touch")note(e)});addEventListener("keydown",note);</script>');
  const emptyCdp = await empty.createCDPSession();
  const emptyDelivery = { touch: [], key: [], mouse: [] };
  for (let i = 0; i < kinds.length * hits; i++) {
    const how = kinds[i % kinds.length];
    const before = await empty.evaluate(() => window.seen.length);
    if (how === 'touch') {
      await emptyCdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
      await emptyCdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    } else if (how === 'mouse') {
      await emptyCdp.send('Input.dispatchMouseEvent', { type: 'mousePressed', x: point.x, y: point.y, button: 'left', clickCount: 1 });
      await emptyCdp.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x: point.x, y: point.y, button: 'left', clickCount: 1 });
    } else {
      await empty.keyboard.press('Digit1');
    }
    await empty.waitForFunction((b) => window.seen.length > b, {}, before);
    emptyDelivery[how].push(await empty.evaluate((b) => window.seen[b], before));
    await sleep(150 + Math.random() * 100);
  }
  console.log(`an empty page, event to its one listener: ` +
              kinds.map((how) => `${how} median ${ms(quantile(emptyDelivery[how], 0.5))}`).join(', '));
} finally {
  await browser.close();
  server.kill('SIGTERM');
}
