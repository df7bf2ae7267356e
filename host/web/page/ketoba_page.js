// The page around the program: the canvas, the keys, the sound, the song
// choice, and the deterministic mode (?script=...) that runs the headless
// host's virtual clock exactly as `ketoba --headless` does.
'use strict';

const params = new URLSearchParams(location.search);
const byId = (id) => document.getElementById(id);
// Names that go into the page's files: plain names, no folders.
const plainName = (name) => /^[A-Za-z0-9_][A-Za-z0-9._-]{0,63}$/.test(name || '');

const ketobaPage = {
  state: 'loading',       // loading, waiting, starting, running, ended
  keys: [],
  wakeSleep: null,
  audio: null,            // { context, node, pushed, stats, marks, latencies }
  // ?measure: the page's benchmark times each transfer from its DSP command
  // to the worklet's output; otherwise the host sends no marks.
  measuring: params.has('measure'),
  presents: 0,
  sleeps: 0,
  errors: [],
  stdout: '',
  stderr: '',
  createdFiles: [],
  exitStatus: null,

  // --- what the program's host calls ---
  sleep(ms) {
    this.sleeps++;
    this.restAudio();
    return new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer);
        this.wakeSleep = null;
        resolve();
      };
      const timer = setTimeout(done, ms);
      this.wakeSleep = done;
    });
  },
  nextKey() { return this.keys.shift() || null; },
  present(indices, rgb, width, height) {
    const canvas = byId('screen');
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      this.image = null;
    }
    const context = canvas.getContext('2d');
    if (!this.image) this.image = context.createImageData(width, height);
    paint(this.image, indices, rgb);
    context.putImageData(this.image, 0, 0);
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
  pushAudio(frames) {
    const a = this.audio;
    a.lastPush = performance.now();
    if (a.context.state === 'suspended' && !a.resuming) this.wakeAudio();
    if (a.ring) {
      const size = a.ring.length;
      for (let i = 0; i < frames.length; i++) {
        if (frames[i] !== 0) a.nonSilent++;
        a.ring[(a.pushed + i) % size] = frames[i];
      }
      a.pushed += frames.length;
      Atomics.store(a.indices, 1, a.nonSilent);
      Atomics.store(a.indices, 0, a.pushed);
      return;
    }
    const copy = frames.slice();
    a.pushed += copy.length;
    a.node.port.postMessage({ frames: copy }, [copy.buffer]);
  },
  audioQueued() {
    if (!this.audio || !this.audio.node) return 0;
    // The worklet reads in bursts of blocks; between them it is taken to
    // read on from when its count was last seen to move.
    let stats = this.audio.stats;
    if (this.audio.ring) {
      const seen = this.audio.seen || { read: -1 };
      if (stats.read !== seen.read) this.audio.seen = { ...stats, at: performance.now() };
      stats = this.audio.seen;
    }
    const since = stats.at ? (performance.now() - stats.at) / 1000 * this.audio.context.sampleRate : 0;
    const read = Math.min(stats.received, stats.read + (stats.starving ? 0 : since));
    return Math.max(0, this.audio.pushed - read);
  },
  markTransfer(frame) {
    if (this.audio && this.audio.node) this.audio.commands.set(frame, performance.now());
  },
  markFrame(frame, workletFrame) {
    if (!this.audio || !this.audio.node) return;
    const commanded = this.audio.commands.get(frame);
    this.audio.commands.delete(frame);
    if (commanded === undefined) return;
    this.audio.marks.set(workletFrame, commanded);
    this.audio.node.port.postMessage({ mark: workletFrame });
  },
  // The host sends nothing while the card is silent; an AudioContext that
  // plays silence still wakes several threads every few milliseconds, so
  // after a while of it the context rests until the next sound.
  restAudio() {
    const a = this.audio;
    if (!a || !a.node || a.resting || a.resuming || a.context.state !== 'running') return;
    if (performance.now() - a.lastPush < this.restAfterMs || this.audioQueued() > 0) return;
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
  restAfterMs: 2000,

  ended(status, report) {
    this.state = 'ended';
    this.exitStatus = status;
    if (this.wakeSleep) this.wakeSleep();
    const lines = [`The program has ended (exit status ${status}).`];
    byId('start').textContent = lines[0];
    document.body.dataset.ended = String(status);
    if (this.stderr) byId('report').textContent = this.stderr + (report || '');
    this.listFiles();
  },

  // --- the page ---
  output(line) { this.stdout += line + '\n'; },
  errorOutput(line) { this.stderr += line + '\n'; },

  ready() {
    const songs = Module.FS.readdir('/kit').filter((n) => /\.txt$/i.test(n) && n.toLowerCase() !== 'default.txt');
    const select = byId('song');
    for (const name of songs.sort()) select.add(new Option(name, name));
    const song = params.get('song');
    if (song) {
      if (plainName(song) && songs.includes(song)) select.value = song;
      else byId('status').textContent = `There is no bundled song "${song}".`;
    }
    this.filesBefore = new Set(Module.FS.readdir('/kit'));
    if (params.has('script')) return this.runScript();
    this.showKit();
    this.state = 'waiting';
    byId('start').textContent = 'click or press a key to start';
  },

  showKit() {
    try {
      const bytes = Module.FS.readFile('/kit/data/ketoba.bmp');
      createImageBitmap(new Blob([bytes], { type: 'image/bmp' })).then((bitmap) => {
        if (this.presents === 0) byId('screen').getContext('2d').drawImage(bitmap, 0, 0, 320, 200);
      }, () => {});
    } catch (e) { /* no picture: the canvas stays black */ }
  },

  programWords() {
    const song = byId('song').value;
    return song ? ['--', song] : [];
  },

  // Deterministic mode: the same options as `ketoba --headless`.
  runScript() {
    const script = params.get('script');
    let path;
    if (plainName(script) && Module.FS.analyzePath('/kit/' + script).exists) {
      path = script;
    } else {
      Module.FS.writeFile('/tmp/page.script', script);
      path = '/tmp/page.script';
    }
    const args = ['--headless', '--dir', '/kit', '--script', path];
    const outputs = { record: '--record-audio', trace: '--trace-ports' };
    for (const [param, option] of Object.entries(outputs)) {
      const name = params.get(param);
      if (name === null) continue;
      if (!plainName(name)) return this.refuse(`${param}: "${name}" is not a plain file name`);
      args.push(option, name);
    }
    if (params.has('start')) args.push('--start-time', params.get('start'));
    if (params.has('maxticks')) args.push('--max-ticks', params.get('maxticks'));
    args.push(...this.programWords());
    this.state = 'running';
    byId('start').textContent = 'Running the script…';
    Module.callMain(args);
  },

  refuse(why) {
    byId('status').textContent = why;
    this.state = 'ended';
  },

  async start() {
    this.state = 'starting';
    byId('start').textContent = '';
    byId('song').disabled = true;
    byId('songFile').disabled = true;
    this.audio = { context: null, node: null, pushed: 0, stats: { read: 0, received: 0, nonSilent: 0, underruns: 0 },
                   commands: new Map(), marks: new Map(), latencies: [], lastPush: performance.now(),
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
        this.audio.nonSilent = 0;
        Object.defineProperty(this.audio, 'stats', {
          get: () => ({ read: Atomics.load(indices, 2), received: Atomics.load(indices, 3),
                        nonSilent: Atomics.load(indices, 4), underruns: Atomics.load(indices, 5),
                        starving: Atomics.load(indices, 6) !== 0 }),
        });
      } else {
        byId('status').textContent = 'This page is not cross-origin isolated (its server sends no COOP/COEP ' +
          'headers): sound goes by messages, which costs a little more.';
      }
      const node = new AudioWorkletNode(context, 'ketoba-card',
                                        { numberOfInputs: 0, outputChannelCount: [2], processorOptions: { shared } });
      node.port.onmessage = (event) => this.fromWorklet(event.data);
      node.connect(context.destination);
      if (context.state !== 'running') await context.resume();
      this.audio.node = node;
    } catch (e) {
      byId('status').textContent = 'No sound: this browser cannot play through an AudioWorklet here (' + e.message + ').';
    }
    this.state = 'running';
    byId('screen').focus();
    const args = ['--dir', '/kit'];
    // ?record=NAME.wav: what the card played, offered for download at the end.
    const record = params.get('record');
    if (record !== null && plainName(record)) args.push('--record-audio', record);
    Module.callMain([...args, ...this.programWords()]);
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

  onKey(event) {
    if (event.target && /^(INPUT|SELECT|BUTTON)$/.test(event.target.tagName)) return;
    if (this.state === 'ended' || this.state === 'loading' || event.isComposing) return;
    // Keys the browser would take (F1, F5, F11, F12, Ctrl+R, Alt+...) go to
    // the program where the page may keep them.
    event.preventDefault();
    this.keys.push({ code: event.code, key: event.key, shift: event.shiftKey, ctrl: event.ctrlKey,
                     alt: event.altKey, altGr: event.getModifierState('AltGraph'),
                     numLock: event.getModifierState('NumLock') });
    if (this.state === 'waiting') this.start();
    else if (this.wakeSleep) this.wakeSleep();
  },

  async loadOwnSong(file) {
    if (!file) return;
    if (file.size > 1 << 20) {
      byId('status').textContent = 'That song file is larger than 1 MiB.';
      return;
    }
    // A DOS name: 8 characters, a dot, 3 more.
    const parts = file.name.replace(/[^A-Za-z0-9._-]/g, '_').split('.');
    const ext = parts.length > 1 ? parts.pop().slice(0, 3) : 'txt';
    const name = (parts.join('_').slice(0, 8) || 'song') + '.' + (ext || 'txt');
    Module.FS.writeFile('/kit/' + name, new Uint8Array(await file.arrayBuffer()));
    const select = byId('song');
    if (![...select.options].some((o) => o.value === name)) select.add(new Option(name + ' (yours)', name));
    select.value = name;
    byId('status').textContent = `Your song plays as ${name}.`;
  },

  listFiles() {
    const box = byId('files');
    box.textContent = '';
    const now = Module.FS.readdir('/kit').filter((n) => n !== '.' && n !== '..');
    this.createdFiles = now.filter((n) => !this.filesBefore.has(n) && Module.FS.isFile(Module.FS.stat('/kit/' + n).mode));
    for (const name of this.createdFiles) {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([Module.FS.readFile('/kit/' + name)]));
      a.download = name;
      a.textContent = name;
      box.append(a);
    }
  },

  // For tests: a file of the page's kit folder, base64.
  fileBase64(name) {
    const bytes = Module.FS.readFile('/kit/' + name);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  },
};

function paint(image, indices, rgb) {
  const pixels = new Uint32Array(image.data.buffer);
  const colours = new Uint32Array(256);
  for (let c = 0; c < 256; c++) colours[c] = 0xFF000000 | (rgb[c * 3 + 2] << 16) | (rgb[c * 3 + 1] << 8) | rgb[c * 3];
  for (let i = 0; i < indices.length; i++) pixels[i] = colours[indices[i]];
}

var Module = {
  print: (line) => ketobaPage.output(line),
  printErr: (line) => ketobaPage.errorOutput(line),
  onRuntimeInitialized: () => ketobaPage.ready(),
};

window.addEventListener('keydown', (event) => ketobaPage.onKey(event), true);
// A lone Alt released would open some browsers' menu bar.
window.addEventListener('keyup', (event) => {
  if (ketobaPage.state === 'running' && !/^(INPUT|SELECT|BUTTON)$/.test(event.target.tagName)) event.preventDefault();
}, true);
window.addEventListener('DOMContentLoaded', () => {
  byId('screen').addEventListener('click', () => { if (ketobaPage.state === 'waiting') ketobaPage.start(); });
  byId('start').addEventListener('click', () => { if (ketobaPage.state === 'waiting') ketobaPage.start(); });
  byId('song').addEventListener('change', (e) => e.target.blur());
  byId('songFile').addEventListener('change', (e) => ketobaPage.loadOwnSong(e.target.files[0]));
  byId('fullscreen').addEventListener('click', () => byId('screen').requestFullscreen().catch(() => {}));
  byId('screenshot').addEventListener('click', () => {
    byId('screen').toBlob((blob) => {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = 'ketoba-screen.png';
      a.click();
    }, 'image/png');
  });
});
