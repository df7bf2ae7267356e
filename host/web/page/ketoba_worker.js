// The program run off the page's own thread, where the page is cross-origin
// isolated: its sleeps wait on shared memory (a futex, woken at once by a
// key), which costs the browser far less than a task, a message and a
// promise on the page's thread, and leaves the program's stack as it is.
// It writes its sound straight into the worklet's ring and the part of the
// screen that changed into shared memory (the page waits on it with
// Atomics.waitAsync, cheaper than a message for both), and posts the files
// a run wrote.
// The page (ketoba_page.js) keeps the canvas, the AudioContext and its own
// copy of the files; it hands over the keys through a queue in shared
// memory. The host calls `ketobaPage` here as it does on the page.
'use strict';

// The control words shared with the page (pageControl in ketoba_page.js).
const control = { wake: 0, endAsked: 1, measuring: 2, contextState: 3, restAfterMs: 4, sleeps: 5, sleepsFor: 6,
                  writes: 11, keysWritten: 12, keysRead: 13, screenShown: 14, screenTaken: 15, screenLock: 16,
                  screenArea: 17, words: 24 };

const ketobaPage = {
  ctl: null,       // Int32Array of the control words
  keyBytes: null,  // the keys' queue: JSON lines
  keys: [],        // keys the page took before the run
  audio: null,     // { indices, ring, rate, written, seen, lastWrite, resting, resuming }
  shown: null,
  image: null,

  get measuring() { return Atomics.load(this.ctl, control.measuring) !== 0; },
  get endAsked() { return Atomics.load(this.ctl, control.endAsked) !== 0; },

  // Waits until `ms` have passed or the page signals (a key, the end asked).
  sleepNow(ms, why) {
    const ctl = this.ctl;
    Atomics.add(ctl, control.sleeps, 1);
    Atomics.add(ctl, control.sleepsFor + why, 1);
    this.restAudio();
    if (ms > 0) Atomics.wait(ctl, control.wake, 0, ms);
    Atomics.store(ctl, control.wake, 0);
    return 1;
  },

  nextKey() {
    if (this.keys.length === 0) this.readKeys();
    const key = this.keys.shift() || null;
    if (key) postMessage({ keyTaken: key });
    return key;
  },
  readKeys() {
    const ctl = this.ctl;
    const end = Atomics.load(ctl, control.keysWritten);
    let at = Atomics.load(ctl, control.keysRead);
    if (at === end) return;
    const size = this.keyBytes.length;
    const bytes = new Uint8Array(end - at);
    for (let i = 0; at < end; i++, at++) bytes[i] = this.keyBytes[at % size];
    Atomics.store(ctl, control.keysRead, end);
    for (const line of new TextDecoder().decode(bytes).split('\n')) if (line) this.keys.push(JSON.parse(line));
  },

  // Only the part that differs from the picture shown is painted and posted.
  present(indices, rgb, width, height) {
    if (!this.shown || this.shown.width !== width || this.shown.height !== height) {
      this.shown = { indices: new Uint8Array(width * height), rgb: new Uint8Array(768), any: false, width, height };
      this.image = new ImageData(width, height);
    }
    const shown = this.shown;
    const whole = !shown.any || rgb.some((v, i) => v !== shown.rgb[i]);
    const area = whole ? { left: 0, top: 0, right: width, bottom: height } : changedArea(shown.indices, indices, width);
    if (!area) return;
    paint(this.image, indices, rgb, area);
    shown.indices.set(indices);
    shown.rgb.set(rgb);
    shown.any = true;
    if (width * height * 4 > this.screenPixels.length) return void this.postArea(area);
    this.shareArea(area);
  },
  // The area into the shared screen words and pixels; where the page has
  // not taken the last one yet, both together.
  shareArea(area) {
    const ctl = this.ctl;
    while (Atomics.compareExchange(ctl, control.screenLock, 0, 1) !== 0);
    const shown = Atomics.load(ctl, control.screenShown);
    if (this.sharedArea && Atomics.load(ctl, control.screenTaken) !== shown) {
      const a = this.sharedArea;
      area = { left: Math.min(a.left, area.left), top: Math.min(a.top, area.top),
               right: Math.max(a.right, area.right), bottom: Math.max(a.bottom, area.bottom) };
    }
    this.sharedArea = area;
    const { width, height } = this.image;
    const w = area.right - area.left;
    const all = this.image.data;
    for (let y = area.top, i = 0; y < area.bottom; y++, i += w * 4) {
      this.screenPixels.set(all.subarray((y * width + area.left) * 4, (y * width + area.right) * 4), i);
    }
    [width, height, area.left, area.top, w, area.bottom - area.top].forEach((v, i) => { ctl[control.screenArea + i] = v; });
    Atomics.store(ctl, control.screenShown, shown + 1);
    Atomics.store(ctl, control.screenLock, 0);
    Atomics.notify(ctl, control.screenShown);
  },
  // A screen larger than the shared pixels: posted.
  postArea(area) {
    const { width } = this.image;
    const w = area.right - area.left;
    const pixels = new Uint8ClampedArray(w * (area.bottom - area.top) * 4);
    const all = this.image.data;
    for (let y = area.top, i = 0; y < area.bottom; y++, i += w * 4) {
      pixels.set(all.subarray((y * width + area.left) * 4, (y * width + area.right) * 4), i);
    }
    postMessage({ screen: { width, height: this.image.height, left: area.left, top: area.top, areaWidth: w, pixels } },
                [pixels.buffer]);
  },
  // The real-time host makes no pictures (scripts run on the page's thread).
  writePng() { return false; },

  audioRate() { return this.audio ? this.audio.rate : 0; },
  contextRunning() { return Atomics.load(this.ctl, control.contextState) === 1; },
  writeAudio(at, frames) {
    const a = this.audio;
    a.lastWrite = performance.now();
    if (!this.contextRunning() && !a.resuming) {
      a.resuming = true;
      postMessage({ resume: true });
    }
    Atomics.add(this.ctl, control.writes, 1);
    const read = Atomics.load(a.indices, 2);
    const written = Atomics.load(a.indices, 0);
    ringFill(a.ring, Math.max(written, read), at);
    const skip = Math.max(0, read - at);
    if (skip < frames.length) ringSet(a.ring, at + skip, frames.subarray(skip));
    a.written = at + frames.length;
    Atomics.store(a.indices, 0, a.written);
  },
  // As on the page: between the worklet's bursts it is taken to read on
  // from when its count was last seen to move.
  audioRead() {
    const a = this.audio;
    if (!a) return 0;
    const read = Atomics.load(a.indices, 2);
    if (read !== a.seen.read) a.seen = { read, at: performance.now() };
    if (Atomics.load(a.indices, 6) !== 0 || !this.contextRunning()) return read;
    const since = (performance.now() - a.seen.at) / 1000 * a.rate;
    return Math.floor(Math.min(a.written, read + since));
  },
  // The page rests its AudioContext once the card has been idle a while and
  // the worklet has played all it was given.
  restAudio() {
    const a = this.audio;
    if (!a) return;
    if (this.contextRunning()) a.resuming = false;
    else a.resting = false;
    if (a.resting || a.resuming || !this.contextRunning()) return;
    if (performance.now() - a.lastWrite < Atomics.load(this.ctl, control.restAfterMs) || this.audioRead() < a.written) return;
    a.resting = true;
    postMessage({ rest: true });
  },
  // The marks' times go as the page's clock reads them.
  pageTime() { return performance.timeOrigin + performance.now(); },
  markTransfer(frame) { if (this.measuring) postMessage({ markTransfer: frame, at: this.pageTime() }); },
  markFrame(frame, workletFrame) { postMessage({ markFrame: frame, workletFrame }); },

  ended(status, report) { this.endedWith = { status, report }; },

  // A run: the page's uploads put in, the program run to its end, then the
  // files it wrote or changed posted back with how it ended.
  run(start) {
    this.ctl = new Int32Array(start.control, 0, control.words);
    this.keyBytes = new Uint8Array(start.control, control.words * 4);
    this.screenPixels = new Uint8ClampedArray(start.screen);
    this.keys = start.keys;
    this.audio = start.audio && { indices: new Int32Array(start.audio, 0, 8), ring: new Float32Array(start.audio, 32),
                                  rate: start.rate, written: 0, seen: { read: -1, at: 0 },
                                  lastWrite: performance.now(), resting: false, resuming: false };
    if (this.audio) this.audio.written = Atomics.load(this.audio.indices, 0);
    for (const { path, bytes } of start.files) Module.FS.writeFile(path, bytes);
    const before = filesIn(start.kitDir);
    this.endedWith = { status: 1, report: '' };
    try {
      Module.callMain(start.args);
    } catch (e) {
      this.endedWith = { status: 1, report: String(e) };
    }
    const files = [];
    for (const [name, stamp] of filesIn(start.kitDir)) {
      if (before.get(name) !== stamp) files.push({ path: start.kitDir + '/' + name, bytes: Module.FS.readFile(start.kitDir + '/' + name) });
    }
    postMessage({ ended: this.endedWith, files });
  },
};

// The plain files of a folder, each with its time and size.
function filesIn(dir) {
  const files = new Map();
  for (const name of Module.FS.readdir(dir)) {
    const stat = Module.FS.stat(dir + '/' + name);
    if (Module.FS.isFile(stat.mode)) files.set(name, `${stat.mtime.getTime()} ${stat.size}`);
  }
  return files;
}

let pending = null;
var Module = {
  print: (line) => postMessage({ out: line }),
  printErr: (line) => postMessage({ err: line }),
  onRuntimeInitialized: () => {
    Module.ready = true;
    postMessage({ ready: true });
    if (pending) ketobaPage.run(pending);
  },
};

onmessage = (event) => {
  const m = event.data;
  if (!m.start) return;
  if (Module.ready) ketobaPage.run(m.start);
  else pending = m.start;
};

importScripts('ketoba_common.js', 'ketoba.js');
