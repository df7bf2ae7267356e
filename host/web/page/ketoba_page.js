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
  audio: null,            // { context, node, written, stats, marks, latencies }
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
  // A timer set from a timer's callback fires 4 ms late at the soonest;
  // the program is woken through a message instead, which keeps its
  // sleeps as short as they were asked for.
  sleep(ms, why) {
    this.sleeps++;
    this.sleepsFor[why] = (this.sleepsFor[why] || 0) + 1;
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
  sleepsFor: [0, 0, 0, 0, 0],
  nextKey() { return this.keys.shift() || null; },
  // Only the part that differs from the picture shown is painted and given
  // to the canvas, so that the browser draws only that part again.
  present(indices, rgb, width, height) {
    const canvas = byId('screen');
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      this.image = null;
    }
    const context = canvas.getContext('2d');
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
    const size = a.ring.length;
    const read = Atomics.load(a.indices, 2);
    const written = Atomics.load(a.indices, 0);
    // Silence between the end of what was there and the new frames.
    for (let i = Math.max(written, read); i < at; i++) a.ring[i % size] = 0;
    for (let i = Math.max(0, read - at); i < frames.length; i++) a.ring[(at + i) % size] = frames[i];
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

// The pixels of `area` (all of them when none is given) in the image's RGBA.
function paint(image, indices, rgb, area) {
  const pixels = new Uint32Array(image.data.buffer);
  const colours = new Uint32Array(256);
  for (let c = 0; c < 256; c++) colours[c] = 0xFF000000 | (rgb[c * 3 + 2] << 16) | (rgb[c * 3 + 1] << 8) | rgb[c * 3];
  const width = image.width;
  const { left, top, right, bottom } = area || { left: 0, top: 0, right: width, bottom: image.height };
  for (let y = top; y < bottom; y++) {
    for (let i = y * width + left, end = y * width + right; i < end; i++) pixels[i] = colours[indices[i]];
  }
}

// The smallest rectangle holding every pixel that differs, null when none does.
function changedArea(before, after, width) {
  let left = width, top = -1, right = 0, bottom = 0;
  for (let i = 0; i < after.length; i++) {
    if (before[i] === after[i]) continue;
    const y = (i / width) | 0;
    const x = i - y * width;
    if (top < 0) top = y;
    bottom = y + 1;
    if (x < left) left = x;
    if (x >= right) right = x + 1;
  }
  return top < 0 ? null : { left, top, right, bottom };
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
