#!/usr/bin/env python3
"""Writes the stand-in art of the anniversary screens into the bundle folder:

  anniversary_selected.png  the mark of a chosen reminder: a pink disc with a white tick, 18 x 18

    python3 app/anniversary/tools/make_anniversary_art.py resources
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shell", "tools"))
from make_shell_art import PINK, coverage, png  # noqa: E402


def segment_distance(px, py, ax, ay, bx, by):
    """The distance from a point to the segment a-b."""
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def selected(x, y):
    px, py = x + 0.5, y + 0.5
    disc = coverage(9 - math.hypot(px - 9, py - 9))
    if disc <= 0:
        return (0, 0, 0, 0)
    # The tick: two strokes 2 points wide.
    tick = min(segment_distance(px, py, 4.5, 9.5, 7.8, 12.8), segment_distance(px, py, 7.8, 12.8, 13.5, 5.8))
    white = coverage(1.1 - tick)
    colour = tuple(round(PINK[i] + (255 - PINK[i]) * white) for i in range(3))
    return (*colour, round(255 * disc))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_anniversary_art.py BUNDLE_FOLDER")
    png(os.path.join(sys.argv[1], "anniversary_selected.png"), 18, 18, selected)


if __name__ == "__main__":
    main()
