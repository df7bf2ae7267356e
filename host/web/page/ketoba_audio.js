// The page's speaker: plays what the host sends, from a ring buffer. The
// ring is shared memory when the page is cross-origin isolated (the host
// writes into it and the worklet its counts beside it, nothing is posted:
// every message wakes the page), else frames and counts go as messages.
// Counts what it receives (and how much of it is not silence), reports its
// queue, and notes when frames the page marked (only when measured) reach
// the output.
class KetobaCard extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const shared = options.processorOptions && options.processorOptions.shared;
    if (shared) {
      // Int32: the host's [write index, non-silent count], then the
      // worklet's stats [read, received, nonSilent, underruns, starving];
      // then the frames.
      this.indices = new Int32Array(shared, 0, 8);
      this.ring = new Float32Array(shared, 32);
    } else {
      this.indices = null;
      this.ring = new Float32Array(sampleRate);
    }
    this.readIndex = 0;   // frames taken from the ring (played or dropped), counted from the first
    this.writeIndex = 0;  // frames received
    this.nonSilent = 0;
    this.underruns = 0;
    this.starving = true;
    this.lastFrame = 0;
    this.prefill = 256;
    this.maxQueue = Math.round(sampleRate * 0.15);
    this.target = Math.round(sampleRate * 0.016);
    this.marks = [];
    this.blocks = 0;
    this.port.onmessage = (event) => {
      const m = event.data;
      if (m.frames) this.receive(m.frames);
      if (m.mark !== undefined) this.marks.push(m.mark);
    };
  }

  receive(frames) {
    const size = this.ring.length;
    for (let i = 0; i < frames.length; i++) {
      if (frames[i] !== 0) this.nonSilent++;
      this.ring[(this.writeIndex + i) % size] = frames[i];
    }
    this.writeIndex += frames.length;
  }

  process(inputs, outputs) {
    if (this.indices) {
      this.writeIndex = Atomics.load(this.indices, 0);
      this.nonSilent = Atomics.load(this.indices, 1);
    }
    // After a stall the host catches up in one go: keep the newest part only.
    if (this.writeIndex - this.readIndex > this.maxQueue) this.readIndex = this.writeIndex - this.target;
    const out = outputs[0];
    const left = out[0];
    const n = left.length;
    const queued = this.writeIndex - this.readIndex;
    if (this.starving && queued >= this.prefill) this.starving = false;
    let played = 0;
    if (!this.starving) {
      played = Math.min(n, queued);
      const size = this.ring.length;
      const from = this.readIndex % size;
      const first = Math.min(played, size - from);
      left.set(this.ring.subarray(from, from + first));
      if (first < played) left.set(this.ring.subarray(0, played - first), first);
      const before = this.readIndex;
      this.readIndex += played;
      while (this.marks.length && this.marks[0] < this.readIndex) {
        const mark = this.marks.shift();
        this.port.postMessage({ markOut: mark, time: currentTime + Math.max(0, mark - before) / sampleRate });
      }
      if (played < n) {
        // Running dry after the host went quiet is how sound ends; running
        // dry in the middle of a sound is a gap that is heard.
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
