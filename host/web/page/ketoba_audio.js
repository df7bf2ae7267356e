// The page's speaker: plays what the host sends, from a ring buffer.
// Counts what it receives (and how much of it is not silence), reports its
// queue, and notes when marked frames reach the output.
class KetobaCard extends AudioWorkletProcessor {
  constructor() {
    super();
    this.ring = new Float32Array(sampleRate);  // one second
    this.readIndex = 0;   // frames taken from the ring (played or dropped), counted from the first
    this.writeIndex = 0;  // frames received
    this.nonSilent = 0;
    this.underruns = 0;
    this.starving = true;
    this.prefill = 256;
    this.maxQueue = Math.round(sampleRate * 0.15);
    this.target = Math.round(sampleRate * 0.012);
    this.marks = [];
    this.blocks = 0;
    this.port.onmessage = (event) => {
      const m = event.data;
      if (m.frames) this.receive(m.frames);
      if (m.mark !== undefined) this.marks.push(m.mark);
    };
  }

  receive(frames) {
    for (let i = 0; i < frames.length; i++) {
      if (frames[i] !== 0) this.nonSilent++;
      this.ring[this.writeIndex % this.ring.length] = frames[i];
      this.writeIndex++;
    }
    // After a stall the host catches up in one go: keep the newest part only.
    if (this.writeIndex - this.readIndex > this.maxQueue) this.readIndex = this.writeIndex - this.target;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const n = out[0].length;
    const queued = this.writeIndex - this.readIndex;
    if (this.starving && queued >= this.prefill) this.starving = false;
    for (let i = 0; i < n; i++) {
      let v = 0;
      if (!this.starving && this.readIndex < this.writeIndex) {
        v = this.ring[this.readIndex % this.ring.length];
        this.readIndex++;
        while (this.marks.length && this.marks[0] < this.readIndex) {
          const mark = this.marks.shift();
          this.port.postMessage({ markOut: mark, time: currentTime + i / sampleRate });
        }
      } else if (!this.starving) {
        this.starving = true;
        this.underruns++;
      }
      for (let c = 0; c < out.length; c++) out[c][i] = v;
    }
    if (++this.blocks % 8 === 0) {
      this.port.postMessage({ stats: { read: this.readIndex, received: this.writeIndex, nonSilent: this.nonSilent,
                                       underruns: this.underruns } });
    }
    return true;
  }
}

registerProcessor('ketoba-card', KetobaCard);
