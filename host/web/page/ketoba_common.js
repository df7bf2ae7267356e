// What the page's thread and the worker that may run the program both use:
// the sound ring's writes and the screen's painting.
'use strict';

// The ring's frames from its frame `from` up to `to` made silent, and
// `frames` put in from its frame `at`: a piece or two, where it wraps.
function ringFill(ring, from, to) {
  const size = ring.length;
  for (let i = from; i < to;) {
    const start = i % size;
    const n = Math.min(to - i, size - start);
    ring.fill(0, start, start + n);
    i += n;
  }
}

function ringSet(ring, at, frames) {
  const size = ring.length;
  for (let done = 0; done < frames.length;) {
    const start = (at + done) % size;
    const n = Math.min(frames.length - done, size - start);
    ring.set(frames.subarray(done, done + n), start);
    done += n;
  }
}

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

// The smallest rectangle holding every pixel that differs, null when none
// does. Compared four pixels at a time where the arrays allow it.
function changedArea(before, after, width) {
  let left = width, top = -1, right = 0, bottom = 0;
  const look = (i) => {
    if (before[i] === after[i]) return;
    const y = (i / width) | 0;
    const x = i - y * width;
    if (top < 0) top = y;
    bottom = y + 1;
    if (x < left) left = x;
    if (x >= right) right = x + 1;
  };
  const byWords = before.byteOffset % 4 === 0 && after.byteOffset % 4 === 0;
  const words = byWords ? after.length >> 2 : 0;
  if (words) {
    const a = new Uint32Array(before.buffer, before.byteOffset, words);
    const b = new Uint32Array(after.buffer, after.byteOffset, words);
    for (let w = 0; w < words; w++) {
      if (a[w] !== b[w]) for (let i = w * 4; i < w * 4 + 4; i++) look(i);
    }
  }
  for (let i = words * 4; i < after.length; i++) look(i);
  return top < 0 ? null : { left, top, right, bottom };
}
