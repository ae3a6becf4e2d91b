#!/usr/bin/env python3
"""Writes the stand-in art of the album screens and the portrait suits:

  portrait_selected.png        the mark on the portrait the user wears: a ring with a tick (pink)
  portrait_lover_selected.png  the mark on the portrait the partner wears: a ring with a heart (blue)
  album_guide.png              the empty album's guide picture: a camera over a stack of photos
  img_loading.png              an album thumbnail not loaded yet: a faint picture outline (75 x 75)
  load_fail.jpg                a previewer page whose picture failed: a broken picture (PNG bytes
                               under the name the previewer asks for; the decoder reads by content)

into the bundle folder, and with a second folder the devserver's portrait suits
(portrait/<n>_male.png, portrait/<n>_female.png for suits 1 to 3: a face on a coloured disc):

    python3 app/photos/tools/make_album_art.py resources devserver/fixtures
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_capture_art import png  # noqa: E402


def ring(colour, inner):
    def pixel(x, y, side=120):
        c = side / 2.0
        d = math.hypot(x + 0.5 - c, y + 0.5 - c)
        if 52 <= d <= 58:
            return colour + (255,)
        if inner(x, y) and d < 52:
            return colour + (255,)
        return (0, 0, 0, 0)
    return pixel


def tick(x, y):
    # A tick in the ring's lower right corner.
    return (80 <= x <= 104 and abs((y - 96) + (x - 92)) < 4 and x >= 92) or \
        (74 <= x <= 92 and abs((y - 96) - (x - 92)) < 4)


def heart_at(x, y):
    px, py = (x - 92) / 10.0, -(y - 92) / 10.0
    return (px * px + py * py - 1) ** 3 - px * px * py ** 3 <= 0


def face(bg, hair, boy):
    def pixel(x, y, side=120):
        c = side / 2.0
        d = math.hypot(x + 0.5 - c, y + 0.5 - c)
        if d > 58:
            return (255, 255, 255, 255)
        head = math.hypot(x - 60, y - 62)
        if head < 30:
            if math.hypot(x - 50, y - 58) < 4 or math.hypot(x - 70, y - 58) < 4:
                return (40, 30, 30, 255)
            if 70 <= y <= 74 and 50 <= x <= 70 and abs(x - 60) < 10 - (74 - y):
                return (200, 60, 80, 255)
            return (250, 220, 190, 255)
        if boy and head < 34 and y < 52:
            return hair + (255,)
        if not boy and head < 36 and (y < 60 or abs(x - 60) > 26):
            return hair + (255,)
        return bg + (255,)
    return pixel


def guide(x, y, w=240, h=160):
    for i, (ox, oy) in enumerate(((40, 40), (56, 30), (72, 20))):
        if ox <= x < ox + 100 and oy <= y < oy + 90:
            edge = min(x - ox, y - oy, ox + 99 - x, oy + 89 - y)
            shade = 235 - 20 * i
            return (120, 120, 120, 255) if edge < 2 else (shade, shade, shade + 10, 255)
    if 150 <= x < 220 and 70 <= y < 120:
        if math.hypot(x - 185, y - 95) < 16:
            return (90, 90, 100, 255) if math.hypot(x - 185, y - 95) > 9 else (200, 220, 240, 255)
        return (240, 120, 150, 255)
    if 165 <= x < 185 and 62 <= y < 70:
        return (240, 120, 150, 255)
    return (0, 0, 0, 0)


def loading(x, y, side=75):
    inside = 22 <= x < 53 and 26 <= y < 49
    edge = inside and (x in (22, 52) or y in (26, 48))
    hill = inside and y > 44 - (x - 22) // 3 and x < 40
    if edge or hill:
        return (180, 205, 210, 255)
    return (0, 0, 0, 0)


def broken(x, y, w=160, h=120):
    inside = 40 <= x < 120 and 30 <= y < 90
    crack = abs((x - 80) - (y - 60) * 0.6) < 2 and inside
    if crack:
        return (30, 30, 30, 255)
    if inside and (x in (40, 119) or y in (30, 89)):
        return (150, 150, 150, 255)
    if inside:
        return (70, 70, 70, 255)
    return (30, 30, 30, 255)


def main(folder, fixtures=None):
    png(os.path.join(folder, "portrait_selected.png"), 120, 120, ring((236, 94, 140), tick))
    png(os.path.join(folder, "portrait_lover_selected.png"), 120, 120, ring((70, 140, 230), heart_at))
    png(os.path.join(folder, "album_guide.png"), 240, 160, guide)
    png(os.path.join(folder, "img_loading.png"), 75, 75, loading)
    png(os.path.join(folder, "load_fail.jpg"), 160, 120, broken)
    if fixtures:
        out = os.path.join(fixtures, "portrait")
        os.makedirs(out, exist_ok=True)
        colours = [((150, 200, 240), (150, 230, 200)), ((250, 210, 120), (250, 180, 200)),
                   ((190, 170, 240), (240, 170, 150))]
        for n, (male, female) in enumerate(colours, start=1):
            png(os.path.join(out, "%d_male.png" % n), 120, 120, face(male, (60, 40, 30), True))
            png(os.path.join(out, "%d_female.png" % n), 120, 120, face(female, (90, 50, 30), False))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None)
