#!/usr/bin/env python3
"""Writes the emoji store's two sounds into resources/ as CAF files of 16-bit mono PCM at 22050 Hz:
store_open.caf, a short rising two-note chime when the store opens, and package_download.caf, a
bright three-note arpeggio when a package has been installed.

Run it again after changing it and commit what it writes: python3 make_emoji_sounds.py
"""
import math
import os
import struct

RATE = 22050
RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "resources")


def notes(sequence, length):
    """Sine notes (frequency, start, duration in seconds) with a quick attack and a soft decay."""
    frames = int(RATE * length)
    out = [0.0] * frames
    for freq, start, duration in sequence:
        first = int(start * RATE)
        for i in range(int(duration * RATE)):
            if first + i >= frames:
                break
            t = i / RATE
            envelope = min(1.0, t / 0.008) * math.exp(-5.0 * t / duration)
            out[first + i] += 0.45 * envelope * math.sin(2 * math.pi * freq * t)
    return [max(-32767, min(32767, int(v * 32767))) for v in out]


def caf(samples):
    desc = struct.pack(">dIIIIII", float(RATE), 0x6C70636D, 0, 2, 1, 1, 16)  # 'lpcm', big-endian integers
    data = struct.pack(">I", 0) + b"".join(struct.pack(">h", s) for s in samples)
    return (b"caff" + struct.pack(">HH", 1, 0) + b"desc" + struct.pack(">q", len(desc)) + desc + b"data"
            + struct.pack(">q", len(data)) + data)


def main():
    sounds = {
        "store_open.caf": notes([(659.25, 0.0, 0.22), (987.77, 0.12, 0.35)], 0.5),
        "package_download.caf": notes([(783.99, 0.0, 0.15), (987.77, 0.09, 0.15), (1318.51, 0.18, 0.3)], 0.5),
    }
    for name, samples in sounds.items():
        with open(os.path.join(RESOURCES, name), "wb") as f:
            f.write(caf(samples))


if __name__ == "__main__":
    main()
