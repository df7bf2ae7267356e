#!/usr/bin/env python3
"""Gaps a listener hears: where the sink's monitor is silent while the
card's own recording (--record-audio) is loud at the same moment.

    python3 bench/sound_gaps.py CARD.wav MONITOR.wav [--from SECONDS] [--to SECONDS]

CARD.wav is the program's recording (unsigned 8-bit, any rate), MONITOR.wav
the sink's monitor (signed 16-bit mono). The two are lined up by their
envelopes; a gap is a run of at least a millisecond of digital silence in
the monitor while every millisecond of the card around it has sound.
Prints "= gaps = N" and "= gap ms = total" lines for the table.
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


def main():
    args = sys.argv[1:]
    start = float(args[args.index("--from") + 1]) if "--from" in args else 0.0
    end = float(args[args.index("--to") + 1]) if "--to" in args else 1e9
    card_rate, _, card_bits, card_raw = read_wav(args[0])
    mon_rate, mon_channels, mon_bits, mon_raw = read_wav(args[1])
    if card_bits != 8 or mon_bits != 16 or mon_channels != 1:
        sys.exit("want an 8-bit card recording and a 16-bit mono monitor")
    mon_raw = mon_raw[:len(mon_raw) // 2 * 2]
    samples = array("h")
    samples.frombytes(mon_raw)
    card = envelope_card(card_raw, card_rate)
    monitor = envelope_monitor(samples, mon_rate)
    offset = best_offset(card, monitor, 10000)
    loud = 4  # of 127: well above the card's rounding, below any drum's body
    gaps, total, first = 0, 0.0, []
    per = mon_rate // 1000
    for match in re.finditer(rb"(?:\x00\x00){%d,}" % per, mon_raw):
        begin = (match.start() + 1) // 2
        length = (match.end() - match.start()) // 2 - (match.start() % 2)
        if length < per:
            continue
        first_ms, last_ms = begin // per - offset, (begin + length) // per - offset
        # The card's own time of the gap, machine time from the recording's start.
        if first_ms / 1000.0 < start or last_ms / 1000.0 > end or first_ms < 3 or last_ms + 3 >= len(card):
            continue
        # Sound all through, a few milliseconds either side too: no
        # alignment error or drum's end is taken for a gap.
        if min(card[first_ms - 3:last_ms + 4]) < loud:
            continue
        gaps += 1
        total += length * 1000.0 / mon_rate
        if len(first) < 20:
            first.append("%.3f s (%.1f ms)" % (first_ms / 1000.0, length * 1000.0 / mon_rate))
    print("monitor %.1f s behind the card by %d ms; card loud %.0f s of %.0f" % (
        len(samples) / mon_rate, offset, sum(1 for v in card if v >= loud) / 1000.0, len(card) / 1000.0))
    if first:
        print("  gaps at " + ", ".join(first))
    print("= gaps = %d" % gaps)
    print("= gap ms = %.1f" % total)


if __name__ == "__main__":
    main()
