#!/usr/bin/env python3
"""Writes the upright reference of a small labelled grid for each of the eight EXIF orientations,
straight from the EXIF table (1 normal, 2 mirrored left-right, 3 turned 180, 4 mirrored top-bottom,
5 transposed, 6 turned 90 clockwise, 7 transversed, 8 turned 90 counter-clockwise).

Each line: "<exif> <width> <height> <labels row by row>"; the stored grid is 3 wide, 2 high,
labelled 0..5 row by row.

    python3 app/photos/capturetests/tools/orientation_refs.py > app/photos/capturetests/data/orientations.txt
"""

W, H = 3, 2
STORED = [[r * W + c for c in range(W)] for r in range(H)]


def mirror_lr(g):
    return [list(reversed(row)) for row in g]


def mirror_tb(g):
    return list(reversed(g))


def transpose(g):
    return [[g[r][c] for r in range(len(g))] for c in range(len(g[0]))]


def cw(g):  # turned a quarter clockwise
    return mirror_lr(transpose(g))


def ccw(g):  # turned a quarter counter-clockwise
    return mirror_tb(transpose(g))


UPRIGHT = {
    1: lambda g: g,
    2: mirror_lr,
    3: lambda g: mirror_tb(mirror_lr(g)),
    4: mirror_tb,
    5: transpose,
    6: cw,
    7: lambda g: mirror_tb(mirror_lr(transpose(g))),
    8: ccw,
}

for exif in range(1, 9):
    g = UPRIGHT[exif](STORED)
    labels = " ".join(str(v) for row in g for v in row)
    print(f"{exif} {len(g[0])} {len(g)} {labels}")
