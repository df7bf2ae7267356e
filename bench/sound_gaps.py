#!/usr/bin/env python3
"""Gaps a listener hears: where the sink's monitor is silent while the
card's own recording (--record-audio) is loud at the same moment; and, for
a program that records no card of its own (Hydrogen), from the monitor
alone.

    python3 bench/sound_gaps.py CARD.wav MONITOR.wav [--from SECONDS] [--to SECONDS]
    python3 bench/sound_gaps.py --monitor-only MONITOR.wav [--from SECONDS] [--to SECONDS]

CARD.wav is the program's recording (unsigned 8-bit, any rate), MONITOR.wav
the sink's monitor (signed 16-bit, mono or more channels). The two are lined
up by their envelopes; a gap is a run of at least a millisecond of digital
silence in the monitor while every millisecond of the card around it has
sound. From the monitor alone, a gap is a run of at least a millisecond of
digital silence with sound in the monitor on both sides, within 3 ms of
it: a cut, not a drum's end, which fades first. With the card both counts
are given, over the same span, so that the second can be checked against
the first. --from and --to are the card's time with a card, else the
monitor's. Prints "= gaps = N", "= gap ms = total", "= monitor gaps = N"
and "= monitor gap ms = total" lines for the table.
"""
import re
import struct
import sys
from array import array


def read_wav(path):
    data = open(path, "rb").read()
    fmt = data.find(b"fmt ")
    channels, rate = struct.unpack_from("<HI", data, fmt + 10)
    bits = struct.unpack_from("<H", data, fmt + 22)[0]
    body = data.find(b"data", fmt) + 8
    return rate, channels, bits, data[body:]


def mono16(raw, channels):
    # The channels' mean, as the raw bytes of signed 16-bit samples.
    raw = raw[:len(raw) // (2 * channels) * 2 * channels]
    if channels == 1:
        return raw
    samples = array("h")
    samples.frombytes(raw)
    mixed = array("h", (sum(samples[i:i + channels]) // channels for i in range(0, len(samples), channels)))
    return mixed.tobytes()


def envelope_card(raw, rate):
    # Loudest deviation from the middle in each millisecond, 0..127.
    per = rate / 1000.0
    blocks = int(len(raw) / per)
    out = array("h", bytes(2 * blocks))
    for i in range(blocks):
        chunk = raw[int(i * per):int((i + 1) * per)]
        if chunk:
            out[i] = max(abs(max(chunk) - 128), abs(min(chunk) - 128))
    return out


def envelope_monitor(samples, rate):
    per = rate // 1000
    blocks = len(samples) // per
    out = array("h", bytes(2 * blocks))
    for i in range(blocks):
        chunk = samples[i * per:(i + 1) * per]
        out[i] = max(max(chunk), -min(chunk)) >> 8
    return out


def best_offset(card, monitor, most):
    # The monitor's millisecond that the card's millisecond 0 is heard at:
    # on loud/quiet marks every 4 ms, then to the millisecond.
    def marks(env, step):
        return [1 if max(env[i:i + step]) > 8 else 0 for i in range(0, len(env) - step, step)]
    cm, mm = marks(card, 4), marks(monitor, 4)
    n = min(len(cm), 15000)
    best, at = -1, 0
    for lag in range(0, min(most // 4, len(mm) - 1)):
        score = sum(1 for i in range(min(n, len(mm) - lag)) if cm[i] and mm[i + lag])
        if score > best:
            best, at = score, lag * 4
    best, fine = -1, at
    for lag in range(max(0, at - 6), at + 7):
        score = sum(min(card[i], monitor[i + lag]) for i in range(min(60000, len(card), len(monitor) - lag)))
        if score > best:
            best, fine = score, lag
    return fine


def silent_runs(raw, per):
    # Runs of at least `per` samples of digital silence: (first sample, length).
    for match in re.finditer(rb"(?:\x00\x00){%d,}" % per, raw):
        begin = (match.start() + 1) // 2
        end = match.end() // 2
        if end - begin >= per:
            yield begin, end - begin


def cut_gaps(samples, raw, rate, first, last):
    # Silence with sound on both sides within 3 ms, between samples first and last.
    per, near, loud = rate // 1000, 3 * rate // 1000, 4 << 8
    gaps = []
    for begin, length in silent_runs(raw, per):
        end = begin + length
        if begin < max(first, near) or end > min(last, len(samples) - near):
            continue
        before, after = samples[begin - near:begin], samples[end:end + near]
        if max(max(before), -min(before)) >= loud and max(max(after), -min(after)) >= loud:
            gaps.append((begin, length))
    return gaps


def report(name, gaps, rate, at):
    # `at` turns a gap's first sample into the seconds the report gives it at.
    if gaps:
        print("  %s at " % name + ", ".join("%.3f s (%.1f ms)" % (at(b), n * 1000.0 / rate) for b, n in gaps[:20]))
    print("= %s = %d" % (name, len(gaps)))
    print("= %s ms = %.1f" % (name.replace("gaps", "gap"), sum(n for _, n in gaps) * 1000.0 / rate))


def segment_offsets(card, monitor, offset, seg=20000, reach=10):
    # The offset again for each 20 s of the card, from the one before: the
    # card runs at the device's measured rate, a little off the server's
    # count of samples (a few ms a minute), and gaps move the monitor on.
    offsets, prev = [], offset
    for s0 in range(0, len(card), seg):
        best, at = 0, prev
        for lag in sorted(range(max(0, prev - reach), prev + reach + 1), key=lambda l: abs(l - prev)):
            hi = min(s0 + seg, len(card), len(monitor) - lag)
            score = sum(min(card[i], monitor[i + lag]) for i in range(s0, hi, 2))
            if score > best:
                best, at = score, lag
        offsets.append(at)
        prev = at
    return offsets


def main():
    args = sys.argv[1:]
    start = float(args[args.index("--from") + 1]) if "--from" in args else 0.0
    end = float(args[args.index("--to") + 1]) if "--to" in args else 1e9
    monitor_only = "--monitor-only" in args
    files = [a for i, a in enumerate(args) if not a.startswith("--") and (i == 0 or args[i - 1] not in ("--from", "--to"))]
    mon_rate, mon_channels, mon_bits, mon_raw = read_wav(files[-1])
    if mon_bits != 16:
        sys.exit("want a 16-bit monitor")
    mon_raw = mono16(mon_raw, mon_channels)
    samples = array("h")
    samples.frombytes(mon_raw)
    if monitor_only:
        gaps = cut_gaps(samples, mon_raw, mon_rate, int(start * mon_rate), int(min(end, 1e6) * mon_rate))
        loud_ms = sum(1 for v in envelope_monitor(samples, mon_rate) if v >= 4)
        print("monitor %.1f s, loud %.0f s" % (len(samples) / mon_rate, loud_ms / 1000.0))
        report("monitor gaps", gaps, mon_rate, lambda b: b / mon_rate)
        return
    card_rate, _, card_bits, card_raw = read_wav(files[0])
    if card_bits != 8:
        sys.exit("want an 8-bit card recording")
    card = envelope_card(card_raw, card_rate)
    monitor = envelope_monitor(samples, mon_rate)
    offsets = segment_offsets(card, monitor, best_offset(card, monitor, 10000))
    seg = 20000
    offset_at = lambda mon_ms: offsets[max(0, min(len(offsets) - 1, (mon_ms - offsets[0]) // seg))]
    loud = 4  # of 127: well above the card's rounding, below any drum's body
    gaps = []
    per = mon_rate // 1000
    for begin, length in silent_runs(mon_raw, per):
        offset = offset_at(begin // per)
        first_ms, last_ms = begin // per - offset, (begin + length) // per - offset
        # The card's own time of the gap, machine time from the recording's start.
        if first_ms / 1000.0 < start or last_ms / 1000.0 > end or first_ms < 3 or last_ms + 3 >= len(card):
            continue
        # Sound all through, a few milliseconds either side too: no
        # alignment error or drum's end is taken for a gap.
        if min(card[first_ms - 3:last_ms + 4]) < loud:
            continue
        # And the monitor's sound back after it: the end of the run, where the
        # monitor's sound stops before the card's does, is not a gap.
        if max(monitor[(begin + length) // per + 1:(begin + length) // per + 4] or [0]) < loud:
            continue
        gaps.append((begin, length))
    print("monitor %.1f s behind the card by %d ms (%d ms at the end); card loud %.0f s of %.0f" % (
        len(samples) / mon_rate, offsets[0], offsets[-1], sum(1 for v in card if v >= loud) / 1000.0,
        len(card) / 1000.0))
    card_time = lambda b: b / mon_rate - offset_at(b // per) / 1000.0
    report("gaps", gaps, mon_rate, card_time)
    # The monitor's own count over the same span of the card.
    at_start = offsets[max(0, min(len(offsets) - 1, int(start * 1000) // seg))]
    at_end = offsets[max(0, min(len(offsets) - 1, int(min(end, 1e6) * 1000) // seg))]
    first, last = int((start + at_start / 1000.0) * mon_rate), int((min(end, 1e6) + at_end / 1000.0) * mon_rate)
    report("monitor gaps", cut_gaps(samples, mon_raw, mon_rate, first, last), mon_rate, card_time)


if __name__ == "__main__":
    main()
