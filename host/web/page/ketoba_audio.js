// The page's speaker: plays what the host writes into a ring of frames,
// counted from the first. The host writes ahead of where it plays, and
// writes over what it wrote ahead when the program acts; a write ends what
// the ring holds. The ring is shared memory when the page is cross-origin
// isolated (the host writes into it, the worklet its counts beside it,
// nothing is posted: every message wakes the page), else frames and counts
// go as messages. Counts what it plays (and how much of it is not silence)
// and the gaps: running dry on a frame that is not silence. Notes when
// frames the page marked (only when measured) reach the output.
class KetobaCard extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const shared = options.processorOptions && options.processorOptions.shared;
    if (shared) {
      // Int32: the host's write end, then the worklet's stats [read,
      // received, nonSilent, underruns, starving]; then the frames.
      this.indices = new Int32Array(shared, 0, 8);
      this.ring = new Float32Array(shared, 32);
    } else {
      this.indices = null;
      this.ring = new Float32Array(sampleRate);
    }
    this.readIndex = 0;   // the next frame to play
    this.writeIndex = 0;  // where what was written ends
    this.nonSilent = 0;
    this.underruns = 0;
    this.starving = true;
    this.lastFrame = 0;
    this.marks = [];
    this.blocks = 0;
    this.port.onmessage = (event) => {
      const m = event.data;
      if (m.frames) this.receive(m.at, m.frames);
      if (m.mark !== undefined) this.marks.push(m.mark);
    };
  }

  receive(at, frames) {
    const size = this.ring.length;
    for (let i = Math.max(this.writeIndex, this.readIndex); i < at; i++) this.ring[i % size] = 0;
    for (let i = Math.max(0, this.readIndex - at); i < frames.length; i++) this.ring[(at + i) % size] = frames[i];
    this.writeIndex = at + frames.length;
  }

  process(inputs, outputs) {
    if (this.indices) this.writeIndex = Atomics.load(this.indices, 0);
    const out = outputs[0];
    const left = out[0];
    const n = left.length;
    const queued = Math.max(0, this.writeIndex - this.readIndex);
    // The host writes a sound and what follows it at once: it starts when written.
    if (this.starving && queued > 0) this.starving = false;
    let played = 0;
    if (!this.starving) {
      played = Math.min(n, queued);
      // Copied frame by frame: no views made, nothing left for the
      // collector on the audio thread.
      const ring = this.ring;
      const size = ring.length;
      let at = this.readIndex % size;
      let nonSilent = 0;
      for (let i = 0; i < played; i++) {
        const v = ring[at];
        left[i] = v;
        if (v !== 0) nonSilent++;
        if (++at === size) at = 0;
      }
      this.nonSilent += nonSilent;
      const before = this.readIndex;
      this.readIndex += played;
      while (this.marks.length && this.marks[0] < this.readIndex) {
        const mark = this.marks.shift();
        this.port.postMessage({ markOut: mark, time: currentTime + Math.max(0, mark - before) / sampleRate });
      }
      if (played < n) {
        // Running dry on silence is how sound ends; running dry in the
        // middle of a sound is a gap that is heard.
        this.starving = true;
        if (played > 0 ? left[played - 1] !== 0 : this.lastFrame !== 0) this.underruns++;
      }
      this.lastFrame = played > 0 ? left[played - 1] : this.lastFrame;
    }
    left.fill(0, played);
    for (let c = 1; c < out.length; c++) out[c].set(left);
    if (this.indices) {
      const i = this.indices;
      Atomics.store(i, 2, this.readIndex);
      Atomics.store(i, 3, this.writeIndex);
      Atomics.store(i, 4, this.nonSilent);
      Atomics.store(i, 5, this.underruns);
      Atomics.store(i, 6, this.starving ? 1 : 0);
    } else if (++this.blocks % 8 === 0) {
      this.port.postMessage({ stats: { read: this.readIndex, received: this.writeIndex, nonSilent: this.nonSilent,
                                       underruns: this.underruns, starving: this.starving } });
    }
    return true;
  }
}

registerProcessor('ketoba-card', KetobaCard);
