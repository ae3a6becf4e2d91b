#!/usr/bin/env python3
"""Writes the stand-in art of the photo editing screens into the bundle folder:

  diyFilterNormal.png, diyFilterTouch.png   the filter tab: three overlapping rings (grey, or
                                            pink when the tab is active), 24 x 24
  diySelectNormal.png, diySelectTouch.png   the DIY-frame tab: a frame with a heavier bottom band
  filter_button_chongpai.png                the retake mark of a camera picture: an open ring with
                                            an arrow head, 20 x 20
  beautify_slide_node.png                   the beautify slider's thumb: a white disc ringed in
                                            pink, 23 x 23
  beautify_slide_left.png, beautify_slide_right.png
                                            the slider's track left (pink) and right (grey) of the
                                            thumb, 20 x 6, stretched with a left cap of 9

    python3 app/photos/tools/make_edit_art.py resources
"""
import math
import os
import struct
import sys
import zlib

PINK = (245, 115, 153)
GREY = (200, 200, 200)


def png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a), straight alpha."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows += bytes(pixel(x, y))
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def coverage(distance):
    """How much of a pixel lies within `distance` of an edge (one-pixel smoothing)."""
    return max(0.0, min(1.0, distance + 0.5))


def rings(colour):
    centres = [(9.0, 9.0), (15.0, 9.0), (12.0, 14.5)]

    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        best = 0.0
        for cx, cy in centres:
            d = abs(math.hypot(px - cx, py - cy) - 6.0)
            best = max(best, coverage(1.0 - d))
        return (*colour, round(best * 255))
    return pixel


def frame(colour):
    def pixel(x, y):
        inside = 3 <= x <= 20 and 3 <= y <= 20
        band = inside and (x < 6 or x > 17 or y < 6 or y > 14)
        return (*colour, 255 if band else 0)
    return pixel


def retake(x, y):
    px, py = x + 0.5 - 10, y + 0.5 - 10
    d = abs(math.hypot(px, py) - 7.0)
    angle = math.degrees(math.atan2(py, px)) % 360
    ring = coverage(1.2 - d) if not (300 < angle < 350) else 0.0
    # The arrow head at the ring's open end, pointing along it.
    hx, hy = px - 6.5, py + 3.0
    head = 1.0 if (hx <= 0 and hy >= 0 and -hx + hy <= 4.5) else 0.0
    return (255, 255, 255, round(max(ring, head) * 255))


def thumb(x, y):
    d = math.hypot(x + 0.5 - 11.5, y + 0.5 - 11.5)
    if d <= 8.5:
        return (255, 255, 255, 255)
    a = coverage(11.0 - d)
    return (*PINK, round(a * 255))


def track(colour):
    def pixel(x, y):
        return (*colour, 255 if 1 <= y <= 4 else 0)
    return pixel


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    png(os.path.join(out, "diyFilterNormal.png"), 24, 24, rings(GREY))
    png(os.path.join(out, "diyFilterTouch.png"), 24, 24, rings(PINK))
    png(os.path.join(out, "diySelectNormal.png"), 24, 24, frame(GREY))
    png(os.path.join(out, "diySelectTouch.png"), 24, 24, frame(PINK))
    png(os.path.join(out, "filter_button_chongpai.png"), 20, 20, retake)
    png(os.path.join(out, "beautify_slide_node.png"), 23, 23, thumb)
    png(os.path.join(out, "beautify_slide_left.png"), 20, 6, track(PINK))
    png(os.path.join(out, "beautify_slide_right.png"), 20, 6, track(GREY))


if __name__ == "__main__":
    main()
