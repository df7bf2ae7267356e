// The page around the program: the canvas, the keys, the sound, the song
// choice, and the deterministic mode (?script=...) that runs the headless
// host's virtual clock exactly as `ketoba --headless` does.
'use strict';

const params = new URLSearchParams(location.search);
const byId = (id) => document.getElementById(id);
// Names that go into the page's files: plain names, no folders.
const plainName = (name) => /^[A-Za-z0-9_][A-Za-z0-9._-]{0,63}$/.test(name || '');
// What the page can record: WAV, as a name with .wav or no extension says.
const recordable = (name) => plainName(name) && /^[^.]*$|\.wav$/i.test(name);

// Why bytes cannot be a song file, or '' when they can: text, one byte a
// character, tabs, line ends and the DOS end-of-file mark the only control
// characters.
function songProblem(bytes) {
  if (bytes.length === 0) return 'the file is empty';
  for (const b of bytes) {
    if (b < 0x20 && b !== 9 && b !== 10 && b !== 13 && b !== 26) return 'the file is not text';
  }
  return '';
}

// The bytes with every line ending in CR LF, and whether any did not.
function withCrLf(bytes) {
  const out = [];
  let converted = false;
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    if (b === 13 && bytes[i + 1] === 10) {
      out.push(13, 10);
      i++;
    } else if (b === 13 || b === 10) {
      out.push(13, 10);
      converted = true;
    } else {
      out.push(b);
    }
  }
  return { text: Uint8Array.from(out), converted };
}

// The words shared with the worker (control in ketoba_worker.js): a wake
// flag, the end asked, the marks on, the AudioContext running, its rest
// time, the program's sleeps (all, then by what they waited for), its sound
// writes, the keys' queue's ends, the screen's changes shown and taken, a
// lock on them and where the last one is (the screen's width and height,
// the area's left, top, width, height); the keys' queue itself follows.
const pageControl = { wake: 0, endAsked: 1, measuring: 2, contextState: 3, restAfterMs: 4, sleeps: 5, sleepsFor: 6,
                      writes: 11, keysWritten: 12, keysRead: 13, screenShown: 14, screenTaken: 15, screenLock: 16,
                      screenArea: 17, words: 24 };

const ketobaPage = {
  state: 'loading',       // loading, waiting, starting, running, ended
  keys: [],
  wakeSleep: null,
  audio: null,            // { context, node, written, stats, marks, latencies }
  // ?measure: the page's benchmark times each transfer from its DSP command
  // to the worklet's output; otherwise the host sends no marks.
  ownMeasuring: params.has('measure'),
  get measuring() { return this.ownMeasuring; },
  set measuring(on) {
    this.ownMeasuring = on;
    if (this.control) Atomics.store(this.control, pageControl.measuring, on ? 1 : 0);
  },
  presents: 0,
  ownSleeps: 0,
  // The program's sleeps, where it runs.
  get sleeps() { return this.control ? Atomics.load(this.control, pageControl.sleeps) : this.ownSleeps; },
  get sleepsFor() {
    if (!this.control) return this.ownSleepsFor;
    return this.ownSleepsFor.map((_, i) => Atomics.load(this.control, pageControl.sleepsFor + i));
  },
  // Where the page is cross-origin isolated the program may run in a worker
  // (ketoba_worker.js): `control` is then the words shared with it.
  worker: null,
  control: null,
  keyBytes: null,
  inWorker: false,        // the run going on is the worker's
  errors: [],
  stdout: '',
  stderr: '',
  createdFiles: [],
  uploads: new Set(),     // the user's songs, in every kit but not offered back
  kit: '',                // the kit played, whose folder is kitDir
  kitDir: '',
  nextKit: null,          // the kit to start again on once the program has ended
  ownEndAsked: false,
  // The host ends the program when this is set.
  get endAsked() { return this.ownEndAsked; },
  set endAsked(on) {
    this.ownEndAsked = on;
    if (this.control) Atomics.store(this.control, pageControl.endAsked, on ? 1 : 0);
  },
  runs: 0,
  exitStatus: null,

  // --- what the program's host calls ---
  // A timer set from a timer's callback fires 4 ms late at the soonest,
  // and a chain of such timers is what a browser throttles hardest in a
  // hidden tab; the program is woken through a message instead, which
  // keeps its sleeps as short as they were asked for.
  sleep(ms, why) {
    this.ownSleeps++;
    this.ownSleepsFor[why]++;
    this.restAudio();
    return new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer);
        this.wakeSleep = null;
        this.waking = resolve;
        this.wakeChannel.port2.postMessage(0);
      };
      const timer = setTimeout(done, ms);
      this.wakeSleep = done;
    });
  },
  wakeChannel: new MessageChannel(),
  // What the sleeps waited for: the program's costs, its clock, its keys,
  // the retrace, the host (a frame, the sound written ahead).
  ownSleepsFor: [0, 0, 0, 0, 0],
  nextKey() {
    const key = this.keys.shift() || null;
    if (key) this.keyTaken(key);
    return key;
  },
  // Each key the host takes, wherever the program runs (a hook for tests).
  keyTaken(key) {},
  // Only the part that differs from the picture shown is painted and given
  // to the canvas, so that the browser draws only that part again. From the
  // worker it comes painted: `indices` is then that part.
  present(indices, rgb, width, height) {
    if (indices && indices.pixels) return this.presentArea(indices);
    const canvas = byId('screen');
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      this.image = null;
    }
    const context = screenContext();
    if (!this.image) {
      this.image = context.createImageData(width, height);
      this.shown = { indices: new Uint8Array(width * height), rgb: new Uint8Array(768), any: false };
    }
    const shown = this.shown;
    const whole = !shown.any || rgb.some((v, i) => v !== shown.rgb[i]);
    const area = whole ? { left: 0, top: 0, right: width, bottom: height } : changedArea(shown.indices, indices, width);
    if (!area) return;
    paint(this.image, indices, rgb, area);
    context.putImageData(this.image, 0, 0, area.left, area.top, area.right - area.left, area.bottom - area.top);
    shown.indices.set(indices);
    shown.rgb.set(rgb);
    shown.any = true;
    this.presents++;
  },
  presentArea({ width, height, left, top, areaWidth, pixels }) {
    const canvas = byId('screen');
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    screenContext().putImageData(new ImageData(pixels, areaWidth), left, top);
    this.presents++;
  },
  writePng(path, indices, rgb, width, height) {
    try {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext('2d');
      const image = context.createImageData(width, height);
      paint(image, indices, rgb);
      context.putImageData(image, 0, 0);
      const base64 = canvas.toDataURL('image/png').split(',')[1];
      Module.FS.writeFile(path, Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
      return true;
    } catch (e) {
      return false;
    }
  },
  audioRate() { return this.audio && this.audio.node ? this.audio.context.sampleRate : 0; },
  // Frames from the worklet's frame `at` on, over what was there; the
  // ring's content ends after them. What the worklet has played is left out.
  writeAudio(at, frames) {
    const a = this.audio;
    a.lastWrite = performance.now();
    if (a.context.state === 'suspended' && !a.resuming) this.wakeAudio();
    a.writes++;
    const end = at + frames.length;
    if (!a.ring) {
      const copy = frames.slice();
      a.node.port.postMessage({ at, frames: copy }, [copy.buffer]);
      a.written = end;
      return;
    }
    const read = Atomics.load(a.indices, 2);
    const written = Atomics.load(a.indices, 0);
    // Silence between the end of what was there and the new frames.
    ringFill(a.ring, Math.max(written, read), at);
    const skip = Math.max(0, read - at);
    if (skip < frames.length) ringSet(a.ring, at + skip, frames.subarray(skip));
    a.written = end;
    Atomics.store(a.indices, 0, end);
  },
  // Where the worklet plays now: it reads in bursts of blocks, and between
  // them is taken to read on from when its count was last seen to move.
  audioRead() {
    const a = this.audio;
    if (!a || !a.node) return 0;
    let stats = a.stats;
    if (a.ring) {
      const seen = a.seen || { read: -1 };
      if (stats.read !== seen.read) a.seen = { ...stats, at: performance.now() };
      stats = a.seen;
    }
    if (stats.starving || !stats.at || a.context.state !== 'running') return stats.read;
    const since = (performance.now() - stats.at) / 1000 * a.context.sampleRate;
    return Math.floor(Math.min(a.written, stats.read + since));
  },
  // The bench turns `measuring` off while it measures the CPU.
  markTransfer(frame, at) {
    if (this.measuring && this.audio && this.audio.node) this.audio.commands.set(frame, at === undefined ? performance.now() : at);
  },
  markFrame(frame, workletFrame) {
    if (!this.audio || !this.audio.node) return;
    const commanded = this.audio.commands.get(frame);
    this.audio.commands.delete(frame);
    if (commanded === undefined) return;
    this.audio.marks.set(workletFrame, commanded);
    this.audio.node.port.postMessage({ mark: workletFrame });
  },
  // The host sends nothing while the card is idle; an AudioContext that
  // plays silence still wakes several threads every few milliseconds, so
  // once the card has been idle a while and the worklet has played all it
  // was given, the context rests until the next sound.
  restAudio() {
    const a = this.audio;
    if (!a || !a.node || a.resting || a.resuming || a.context.state !== 'running') return;
    if (performance.now() - a.lastWrite < this.restAfterMs || this.audioRead() < a.written) return;
    a.resting = true;
    a.context.suspend().then(() => { a.resting = false; }, () => { a.resting = false; });
  },
  wakeAudio() {
    const a = this.audio;
    a.resuming = true;
    a.resumes++;
    const asked = performance.now();
    a.context.resume().then(() => {
      a.resuming = false;
      a.resumeMs.push(performance.now() - asked);
    }, () => { a.resuming = false; });
  },
  ownRestAfterMs: 2000,
  get restAfterMs() { return this.ownRestAfterMs; },
  set restAfterMs(ms) {
    this.ownRestAfterMs = ms;
    if (this.control) Atomics.store(this.control, pageControl.restAfterMs, ms);
  },

  ended(status, report) {
    this.state = 'ended';
    this.inWorker = false;
    this.exitStatus = status;
    if (this.wakeSleep) this.wakeSleep();
    const lines = [`The program has ended (exit status ${status}).`];
    byId('start').textContent = lines[0];
    document.body.dataset.ended = String(status);
    if (this.stderr) byId('report').textContent = this.stderr + (report || '');
    this.listFiles();
    this.runs++;
    if (this.nextKit) {
      // Started again once this run has returned.
      this.useKit(this.nextKit);
      this.nextKit = null;
      return void setTimeout(() => this.again(), 0);
    }
    if (!params.has('script')) {
      byId('again').hidden = false;
      byId('again').focus();
    }
  },

  // Starts the program again, with the same song and outputs.
  again() {
    if (this.state !== 'ended' || params.has('script')) return;
    byId('again').hidden = true;
    byId('report').textContent = '';
    this.stderr = '';
    this.stdout = '';
    this.keys = [];
    delete document.body.dataset.ended;
    this.start();
  },

  // --- the page ---
  output(line) { this.stdout += line + '\n'; },
  errorOutput(line) { this.stderr += line + '\n'; },

  ready() {
    const kits = this.kits();
    const wanted = params.get('kit');
    if (wanted !== null && !kits.includes(wanted)) {
      return this.refuse(`there is no kit named "${wanted}"; the page's kits are ${kits.join(', ')}.`);
    }
    for (const name of kits) byId('kit').add(new Option(name, name));
    this.useKit(wanted !== null ? wanted : this.keptKit(kits));
    const songs = Module.FS.readdir(this.kitDir).filter((n) => /\.txt$/i.test(n) && n.toLowerCase() !== 'default.txt');
    const select = byId('song');
    for (const name of songs.sort()) select.add(new Option(name, name));
    const song = params.get('song');
    if (song) {
      // DOS names ignore case.
      const found = songs.find((n) => n.toLowerCase() === song.toLowerCase());
      if (!found) return this.refuse(`there is no bundled song "${song}".`);
      select.value = found;
    }
    const record = params.get('record');
    if (record !== null && !recordable(record)) {
      return this.refuse(`record: "${record}" is not a plain file name ending in .wav (the page records WAV only).`);
    }
    if (params.has('script')) return this.runScript();
    if (this.workerWanted()) this.makeWorker();
    this.showKit();
    this.state = 'waiting';
    byId('start').textContent = 'click or press a key to start';
  },

  // The program runs in a worker where the page is cross-origin isolated
  // (shared memory, Atomics.waitAsync), unless asked not to (?thread=page);
  // else on the page's own thread.
  workerWanted() {
    return window.crossOriginIsolated && typeof Atomics.waitAsync === 'function' && params.get('thread') !== 'page';
  },

  showKit() {
    try {
      const bytes = Module.FS.readFile(this.kitDir + '/data/ketoba.bmp');
      createImageBitmap(new Blob([bytes], { type: 'image/bmp' })).then((bitmap) => {
        if (this.presents === 0) screenContext().drawImage(bitmap, 0, 0, 320, 200);
      }, () => {});
    } catch (e) { /* no picture: the canvas stays black */ }
  },

  programWords() {
    const song = byId('song').value;
    return song ? ['--', song] : [];
  },

  // Deterministic mode: the same options as `ketoba --headless`.
  // The script is a bundled one's name, or a script's text; its outputs
  // go into the kit only.
  runScript() {
    const script = params.get('script');
    let path;
    let text = script;
    if (plainName(script)) {
      if (!Module.FS.analyzePath(this.kitDir + '/' + script).exists) {
        return this.refuse(`there is no bundled script "${script}".`);
      }
      path = script;
      text = new TextDecoder().decode(Module.FS.readFile(this.kitDir + '/' + script));
    } else {
      Module.FS.writeFile('/tmp/page.script', script);
      path = '/tmp/page.script';
    }
    for (const line of text.split(/\r?\n/)) {
      const words = line.trim().split(/\s+/);
      if (/^(dump|shot)$/.test(words[1]) && words[2] !== undefined && !plainName(words[2])) {
        return this.refuse(`the script's ${words[1]} "${words[2]}" is not a plain file name: outputs stay in the kit.`);
      }
    }
    byId('kit').disabled = true;
    const args = ['--headless', '--dir', this.kitDir, '--script', path];
    const outputs = { record: '--record-audio', trace: '--trace-ports' };
    for (const [param, option] of Object.entries(outputs)) {
      const name = params.get(param);
      if (name === null) continue;
      if (!plainName(name)) return this.refuse(`${param}: "${name}" is not a plain file name.`);
      args.push(option, name);
    }
    if (params.has('start')) args.push('--start-time', params.get('start'));
    if (params.has('maxticks')) args.push('--max-ticks', params.get('maxticks'));
    args.push(...this.programWords());
    this.state = 'running';
    byId('start').textContent = 'Running the script…';
    Module.callMain(args);
  },

  // A page option that cannot be served: said where the page says it is
  // loading, and the run ends as the program ends on a refused option.
  refuse(why) {
    byId('start').textContent = 'The page cannot start: ' + why;
    this.state = 'ended';
    this.exitStatus = 2;
    document.body.dataset.ended = '2';
  },

  // The kits the page holds (/kits/NAME), and the kit it plays without a
  // choice: "gm" where it is there, else "ketoba", as the program's own.
  kits() {
    return Module.FS.readdir('/kits').filter((n) => n !== '.' && n !== '..').sort();
  },
  defaultKit(kits) { return kits.includes('gm') ? 'gm' : 'ketoba'; },
  // The user's last choice, kept in the browser; a run by script plays
  // only what its address says, as `ketoba --headless` does.
  keptKit(kits) {
    let kept = null;
    if (!params.has('script')) {
      try { kept = localStorage.getItem(this.kitKey); } catch (e) { /* storage refused */ }
    }
    return kits.includes(kept) ? kept : this.defaultKit(kits);
  },
  kitKey: 'ketoba-kit',
  useKit(name) {
    this.kit = name;
    this.kitDir = '/kits/' + name;
    byId('kit').value = name;
    this.filesBefore = this.filesBefore || {};
    if (!this.filesBefore[name]) this.filesBefore[name] = new Set(Module.FS.readdir(this.kitDir));
  },
  // Another kit chosen: kept for the next visit; a program that has
  // started is ended and started again on it, with the same choices.
  chooseKit(name) {
    if (name === this.kit && !this.nextKit) return;
    try { localStorage.setItem(this.kitKey, name); } catch (e) { /* not kept */ }
    if (this.state === 'waiting') {
      this.useKit(name);
      this.showKit();
    } else if (this.state === 'starting') {
      this.useKit(name);  // read once the sound has started
    } else if (this.state === 'ended') {
      this.useKit(name);
      this.again();
    } else if (this.state === 'running') {
      this.nextKit = name;
      this.endAsked = true;
      if (this.wakeSleep) this.wakeSleep();
    }
  },

  async start() {
    this.state = 'starting';
    this.endAsked = false;
    byId('start').textContent = '';
    byId('song').disabled = true;
    byId('songFile').disabled = true;
    if (!this.audio) await this.startAudio();
    this.state = 'running';
    this.backToCanvas();
    const args = ['--dir', this.kitDir];
    // ?record=NAME.wav: what the card played, offered for download at the end.
    const record = params.get('record');
    if (record !== null) args.push('--record-audio', record);
    // A worker that has not loaded the program yet is waited for.
    if (this.worker && await this.workerReady && this.worker) this.startInWorker([...args, ...this.programWords()]);
    else Module.callMain([...args, ...this.programWords()]);
  },

  // The worker loads its own copy of the program and the kits once the
  // page's has loaded (loaded side by side, both come later), while the
  // page waits for its first key.
  makeWorker() {
    let worker;
    try {
      worker = new Worker('ketoba_worker.js');
    } catch (e) {
      return;  // runs stay on the page's thread
    }
    const buffer = new SharedArrayBuffer(pageControl.words * 4 + 16384);
    this.control = new Int32Array(buffer, 0, pageControl.words);
    this.keyBytes = new Uint8Array(buffer, pageControl.words * 4);
    // Room for the largest screen, the text screen's 640x400.
    this.screenPixels = new Uint8ClampedArray(new SharedArrayBuffer(640 * 400 * 4));
    this.takeScreens();
    Atomics.store(this.control, pageControl.restAfterMs, this.ownRestAfterMs);
    Atomics.store(this.control, pageControl.measuring, this.ownMeasuring ? 1 : 0);
    this.worker = worker;
    this.workerReady = new Promise((resolve) => { this.workerSettled = resolve; });
    worker.onmessage = (event) => this.fromWorker(event.data);
    worker.onerror = (event) => this.workerFailed(event.message || 'the worker stopped');
  },
  // A worker that cannot load the program leaves the runs to the page's
  // thread; one that stops during a run ends it, saying why.
  workerFailed(why) {
    this.errors.push(why);
    this.workerSettled(false);
    this.worker.terminate();
    this.worker = null;
    this.control = null;
    if (!this.inWorker) return;
    this.wakeSleep = null;
    this.ended(1, why + '\n');
  },

  // A run in the worker: the keys taken so far, the user's songs and the
  // shared memory go with it; the page is then woken by its messages only.
  startInWorker(args) {
    const a = this.audio;
    const ctl = this.control;
    Atomics.store(ctl, pageControl.endAsked, this.ownEndAsked ? 1 : 0);
    Atomics.store(ctl, pageControl.wake, 0);
    const playing = a.node && a.ring;
    if (playing) {
      Object.defineProperty(a, 'writes', { get: () => Atomics.load(ctl, pageControl.writes), configurable: true });
      this.noteContextState();
    }
    const files = [...this.uploads].flatMap((name) => this.kits().map((kit) => {
      const path = `/kits/${kit}/${name}`;
      return { path, bytes: Module.FS.readFile(path) };
    }));
    this.inWorker = true;
    this.wakeSleep = () => this.signalWorker();
    this.worker.postMessage({ start: { args, control: ctl.buffer, audio: playing ? a.ring.buffer : null,
                                       rate: playing ? a.context.sampleRate : 0, keys: this.keys.splice(0), files,
                                       kitDir: this.kitDir, screen: this.screenPixels.buffer } });
  },
  // Each change of the screen the worker shares, put on the canvas.
  async takeScreens() {
    const ctl = this.control;
    for (let taken = 0; ;) {
      const wait = Atomics.waitAsync(ctl, pageControl.screenShown, taken);
      if (wait.async) await wait.value;
      while (Atomics.compareExchange(ctl, pageControl.screenLock, 0, 1) !== 0);
      taken = Atomics.load(ctl, pageControl.screenShown);
      const [width, height, left, top, areaWidth, areaHeight] = ctl.subarray(pageControl.screenArea, pageControl.screenArea + 6);
      const pixels = this.screenPixels.slice(0, areaWidth * areaHeight * 4);
      Atomics.store(ctl, pageControl.screenTaken, taken);
      Atomics.store(ctl, pageControl.screenLock, 0);
      this.present({ width, height, left, top, areaWidth, pixels });
    }
  },
  signalWorker() {
    Atomics.store(this.control, pageControl.wake, 1);
    Atomics.notify(this.control, pageControl.wake);
  },
  // A key into the worker's queue: a JSON line.
  queueKey(key) {
    const ctl = this.control;
    const bytes = new TextEncoder().encode(JSON.stringify(key) + '\n');
    const size = this.keyBytes.length;
    const end = Atomics.load(ctl, pageControl.keysWritten);
    if (end + bytes.length - Atomics.load(ctl, pageControl.keysRead) > size) return;
    for (let i = 0; i < bytes.length; i++) this.keyBytes[(end + i) % size] = bytes[i];
    Atomics.store(ctl, pageControl.keysWritten, end + bytes.length);
    this.signalWorker();
  },
  noteContextState() {
    if (this.control && this.audio && this.audio.context) {
      Atomics.store(this.control, pageControl.contextState, this.audio.context.state === 'running' ? 1 : 0);
    }
  },

  fromWorker(m) {
    const a = this.audio;
    if (m.ready) this.workerSettled(true);
    if (m.out !== undefined) this.output(m.out);
    if (m.err !== undefined) this.errorOutput(m.err);
    if (m.screen) this.present(m.screen);
    if (m.keyTaken) this.keyTaken(m.keyTaken);
    if (m.resume && a.context.state !== 'running' && !a.resuming) this.wakeAudio();
    if (m.rest && a.context.state === 'running' && !a.resuming && !a.resting) {
      a.resting = true;
      a.context.suspend().then(() => { a.resting = false; }, () => { a.resting = false; });
    }
    if (m.markTransfer !== undefined) this.markTransfer(m.markTransfer, m.at - performance.timeOrigin);
    if (m.markFrame !== undefined) this.markFrame(m.markFrame, m.workletFrame);
    if (m.ended) {
      // What the run wrote, into the page's own files.
      for (const { path, bytes } of m.files) Module.FS.writeFile(path, bytes);
      this.wakeSleep = null;
      this.ended(m.ended.status, m.ended.report);
    }
  },

  async startAudio() {
    this.audio = { context: null, node: null, written: 0, writes: 0,
                   stats: { read: 0, received: 0, nonSilent: 0, underruns: 0, starving: true },
                   commands: new Map(), marks: new Map(), latencies: [], lastWrite: performance.now(),
                   resting: false, resuming: false, resumes: 0, resumeMs: [] };
    try {
      const context = new AudioContext({ latencyHint: 'interactive' });
      this.audio.context = context;
      await context.audioWorklet.addModule('ketoba_audio.js');
      // Shared memory needs a cross-origin isolated page (the server's
      // COOP and COEP headers); without it the frames go as messages.
      let shared = null;
      if (window.crossOriginIsolated) {
        shared = new SharedArrayBuffer(32 + 4 * context.sampleRate);
        const indices = new Int32Array(shared, 0, 8);
        this.audio.indices = indices;
        this.audio.ring = new Float32Array(shared, 32);
        Object.defineProperty(this.audio, 'stats', {
          get: () => ({ read: Atomics.load(indices, 2), received: Atomics.load(indices, 3),
                        nonSilent: Atomics.load(indices, 4), underruns: Atomics.load(indices, 5),
                        starving: Atomics.load(indices, 6) !== 0 }),
        });
      } else {
        byId('status').textContent = 'This page is not cross-origin isolated (its server sends no COOP/COEP ' +
          'headers): sound goes by messages, which costs a little more.';
      }
      context.addEventListener('statechange', () => this.noteContextState());
      const node = new AudioWorkletNode(context, 'ketoba-card',
                                        { numberOfInputs: 0, outputChannelCount: [2], processorOptions: { shared } });
      node.port.onmessage = (event) => this.fromWorklet(event.data);
      node.connect(context.destination);
      if (context.state !== 'running') await context.resume();
      this.audio.node = node;
    } catch (e) {
      byId('status').textContent = 'No sound: this browser cannot play through an AudioWorklet here (' + e.message + ').';
    }
  },

  fromWorklet(m) {
    if (m.stats) this.audio.stats = { ...m.stats, at: performance.now() };
    if (m.markOut !== undefined) {
      // A transfer's first sample left the worklet: measured from its DSP
      // command to the message's arrival, and to the speaker as the context
      // reckons its output delay.
      const commanded = this.audio.marks.get(m.markOut);
      this.audio.marks.delete(m.markOut);
      if (commanded === undefined) return;
      const arrived = performance.now();
      const stamp = this.audio.context.getOutputTimestamp ? this.audio.context.getOutputTimestamp() : null;
      const heard = stamp && stamp.performanceTime ? stamp.performanceTime + (m.time - stamp.contextTime) * 1000 : NaN;
      this.audio.latencies.push({ worklet: arrived - commanded, speaker: heard - commanded });
    }
  },

  // Whether a key is the page's rather than the program's: Tab, which
  // moves keyboard focus off the canvas (the page says so); typing in a
  // text field; Enter and Space on a focused control, which work it; any
  // key in an open dialog.
  keyForPage(event) {
    if (event.code === 'Tab') return true;
    const target = event.target;
    if (!target || !target.closest) return false;
    if (target.closest('dialog[open]') || target.isContentEditable || target.tagName === 'TEXTAREA') return true;
    if (target.tagName === 'INPUT' && !/^(button|checkbox|file|radio|range|reset|submit)$/.test(target.type)) return true;
    if (!/^(BUTTON|SELECT|INPUT|A|SUMMARY)$/.test(target.tagName)) return false;
    return /^(Enter|NumpadEnter|Space)$/.test(event.code) || (target.tagName === 'SELECT' && /^Arrow/.test(event.code));
  },

  onKey(event) {
    if (this.state === 'ended' || this.state === 'loading' || event.isComposing || this.keyForPage(event)) return;
    // Keys the browser would take (F1, F5, F11, F12, Ctrl+R, Alt+...) go to
    // the program where the page may keep them.
    event.preventDefault();
    this.giveKey({ code: event.code, key: event.key, shift: event.shiftKey, ctrl: event.ctrlKey, alt: event.altKey,
                   altGr: event.getModifierState('AltGraph'), numLock: event.getModifierState('NumLock') });
  },

  // The one way a key goes into the program (the keyboard's, and the touch
  // keys' through the keydown they give): queued for the host, which takes
  // the queue once the program reads keys with its traps armed, so the key
  // that starts the page is not lost either.
  giveKey(key) {
    if (this.state === 'ended' || this.state === 'loading') return;
    if (this.inWorker) return void this.queueKey(key);
    this.keys.push(key);
    if (this.state === 'waiting') this.start();
    else if (this.wakeSleep) this.wakeSleep();
  },

  // After a control has been used, keys go to the program again.
  backToCanvas() {
    if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
    byId('screen').focus();
  },

  // A user's song: refused before the program starts when it is empty or
  // not text; LF or CR line ends made CR LF, as the program reads them; put
  // in the kit under an 8.3 name no kit file and no other upload has.
  async loadOwnSong(file) {
    if (!file) return;
    const status = byId('status');
    if (file.size > 1 << 20) return void (status.textContent = `${file.name}: larger than 1 MiB; not taken.`);
    const bytes = new Uint8Array(await file.arrayBuffer());
    const problem = songProblem(bytes);
    if (problem) return void (status.textContent = `${file.name}: ${problem}; not taken.`);
    const { text, converted } = withCrLf(bytes);
    const name = this.uploadName(file.name);
    for (const kit of this.kits()) Module.FS.writeFile(`/kits/${kit}/${name}`, text);
    this.uploads.add(name);
    byId('song').add(new Option(`${name} (yours: ${file.name})`, name));
    byId('song').value = name;
    status.textContent = `Your song ${file.name} plays as ${name}.` +
      (converted ? ' Its lines ended in LF or CR alone; they now end in CR LF, as the program reads them.' : '');
  },

  // 8 letters or digits at most, a dot, "txt": the name's own when free in
  // every kit (DOS names ignore case), else shortened with ~1, ~2, ...
  uploadName(original) {
    const taken = new Set(this.kits().flatMap((kit) => Module.FS.readdir('/kits/' + kit)).map((n) => n.toLowerCase()));
    const ext = /\.txt$/i.test(original) ? original.slice(-3) : 'txt';
    const stem = (original.replace(/\.[^.]*$/, '').replace(/[^A-Za-z0-9_-]/g, '') || 'song').slice(0, 8);
    const free = (name) => !taken.has(name.toLowerCase());
    if (free(`${stem}.${ext}`)) return `${stem}.${ext}`;
    for (let n = 1; ; n++) {
      const name = `${stem.slice(0, 8 - 1 - String(n).length)}~${n}.${ext}`;
      if (free(name)) return name;
    }
  },

  listFiles() {
    const box = byId('files');
    box.textContent = '';
    const now = Module.FS.readdir(this.kitDir).filter((n) => n !== '.' && n !== '..');
    const before = this.filesBefore[this.kit];
    this.createdFiles = now.filter((n) => !before.has(n) && !this.uploads.has(n) &&
                                          Module.FS.isFile(Module.FS.stat(this.kitDir + '/' + n).mode));
    for (const name of this.createdFiles) {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([Module.FS.readFile(this.kitDir + '/' + name)]));
      a.download = name;
      a.textContent = name;
      box.append(a);
    }
  },

  // For tests: a file of the kit's folder, base64.
  fileBase64(name) {
    const bytes = Module.FS.readFile(this.kitDir + '/' + name);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  },
};

// The screen's context. Desynchronized: its updates go straight to the
// display rather than through the page's compositing, which costs a third
// less CPU at 18 updates a second. The first getContext sets the options.
function screenContext() {
  const canvas = byId('screen');
  if (screenContext.canvas !== canvas) {
    screenContext.canvas = canvas;
    screenContext.context = canvas.getContext('2d', { desynchronized: true });
  }
  return screenContext.context;
}

var Module = {
  print: (line) => ketobaPage.output(line),
  printErr: (line) => ketobaPage.errorOutput(line),
  onRuntimeInitialized: () => ketobaPage.ready(),
};

ketobaPage.wakeChannel.port1.onmessage = () => {
  const resolve = ketobaPage.waking;
  ketobaPage.waking = null;
  if (resolve) resolve();
};
window.addEventListener('keydown', (event) => ketobaPage.onKey(event), true);
// A lone Alt released would open some browsers' menu bar.
window.addEventListener('keyup', (event) => {
  if (ketobaPage.state === 'running' && !ketobaPage.keyForPage(event)) event.preventDefault();
}, true);
window.addEventListener('DOMContentLoaded', () => {
  byId('screen').addEventListener('click', () => { if (ketobaPage.state === 'waiting') ketobaPage.start(); });
  byId('start').addEventListener('click', () => { if (ketobaPage.state === 'waiting') ketobaPage.start(); });
  if (location.protocol === 'file:') {
    byId('start').textContent = 'This page needs a web server: opened from the disk, the browser does not let it ' +
      'load the program. Run "bash scripts/web.sh" and open http://127.0.0.1:8080/ instead.';
  }
  byId('song').addEventListener('change', () => ketobaPage.backToCanvas());
  byId('kit').addEventListener('change', (e) => {
    ketobaPage.chooseKit(e.target.value);
    ketobaPage.backToCanvas();
  });
  byId('songFile').addEventListener('change', (e) => {
    ketobaPage.loadOwnSong(e.target.files[0]).finally(() => { e.target.value = ''; ketobaPage.backToCanvas(); });
  });
  byId('songFile').addEventListener('cancel', () => ketobaPage.backToCanvas());
  byId('again').addEventListener('click', () => ketobaPage.again());
  byId('fullscreen').addEventListener('click', () => {
    byId('screen').requestFullscreen().catch(() => {});
    ketobaPage.backToCanvas();
  });
  byId('screenshot').addEventListener('click', () => {
    ketobaPage.backToCanvas();
    byId('screen').toBlob((blob) => {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = 'ketoba-screen.png';
      a.click();
    }, 'image/png');
  });
});
