#!/usr/bin/env python3
"""Writes the stand-in art of the app shell's screens into the bundle folder:

  pwd_bg.png          the privacy lock's background: a soft pink wash with a band of faint hearts
                      on the left, 222 x 480, stretched with a left cap of 220
  pwd_logo.png        the lock's logo: a pink disc with a white padlock, 60 x 60
  pwd_point.png       a digit mark of the lock: a pink disc, 16 x 16
  about_logo.png      the app's logo on the version screen: a white heart on a pink rounded
                      square, 72 x 72
  cover_default.png   the couple's cover before one is chosen: a pink dusk wash with a large
                      pale heart, 320 x 240
  setting_heart.png   the heart between the two nicknames of the settings menu, 16 x 16
  setting_new.png     the settings menu's new-version marker: a red dot, 10 x 10
  Rank1.png .. Rank9.png
                      the rank badges of the score screen: a disc from pale pink (rank 1) to deep
                      red (rank 9) ringed by as many white hearts as the rank, 80 x 80
  score_rule_1.png, score_rule_2.png
                      the score rules' two pictures: rounded cards with bars of the three kinds of
                      points (login, basic, action), 300 x 120
  home_badge_bg.png   the counter badge: a red pill with a white rim, 26 x 20, stretched with a
                      left cap of 13
  load_pic_default_b.png
                      the cover while its picture downloads: a pale grey-pink card with a faint
                      picture frame in the middle, 320 x 240

    python3 app/shell/tools/make_shell_art.py resources
"""
import math
import os
import struct
import sys
import zlib

PINK = (232, 88, 122)
RED = (230, 50, 60)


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


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def heart_inside(px, py, size):
    """Whether a point lies in a heart of the given size centred at the origin."""
    x, y = px / size, -py / size
    return (x * x + y * y - 1) ** 3 - x * x * y * y * y <= 0


def background(x, y):
    top, bottom = (253, 236, 241), (255, 250, 251)
    colour = mix(top, bottom, y / 479)
    # Faint hearts down the left side, the first below the screens' top-left back button.
    for cy in range(70, 480, 90):
        cx = 30 + (cy // 90 % 2) * 40
        if heart_inside(x + 0.5 - cx, y + 0.5 - cy, 14):
            colour = mix(colour, PINK, 0.12)
    return (*colour, 255)


def logo(x, y):
    px, py = x + 0.5 - 30, y + 0.5 - 30
    disc = coverage(28.0 - math.hypot(px, py))
    if disc <= 0:
        return (0, 0, 0, 0)
    white = 0.0
    # The padlock's body and shackle.
    if -11 <= px <= 11 and -2 <= py <= 15:
        white = 1.0
    ring = abs(math.hypot(px, py + 2) - 8.0)
    if py <= -2 and ring <= 2.0:
        white = max(white, coverage(2.0 - ring))
    # The keyhole.
    if math.hypot(px, py - 5) <= 2.5 or (abs(px) <= 1 and 5 <= py <= 11):
        white = 0.0
    colour = mix(PINK, (255, 255, 255), white)
    return (*colour, round(disc * 255))


def point(x, y):
    d = math.hypot(x + 0.5 - 8, y + 0.5 - 8)
    return (*PINK, round(coverage(7.0 - d) * 255))


def badge(x, y):
    # A pill 26 x 20: two half discs of radius 10 joined by a band, with a white rim of 1.5.
    px, py = x + 0.5, y + 0.5
    cx = min(max(px, 10.0), 16.0)
    d = math.hypot(px - cx, py - 10.0)
    alpha = coverage(10.0 - d)
    if alpha <= 0:
        return (0, 0, 0, 0)
    inner = coverage(8.5 - d)
    colour = mix((255, 255, 255), RED, inner)
    return (*colour, round(alpha * 255))


def about_logo(x, y):
    px, py = x + 0.5, y + 0.5
    # A rounded square of radius 16.
    qx = min(max(px, 16.0), 56.0)
    qy = min(max(py, 16.0), 56.0)
    alpha = coverage(16.0 - math.hypot(px - qx, py - qy))
    if alpha <= 0:
        return (0, 0, 0, 0)
    colour = mix(PINK, (245, 130, 160), py / 72)
    if heart_inside(px - 36, py - 38, 20):
        colour = (255, 255, 255)
    return (*colour, round(alpha * 255))


def cover(x, y):
    colour = mix((250, 200, 214), (255, 236, 228), y / 239)
    colour = mix(colour, (246, 170, 190), max(0.0, 1 - math.hypot(x - 260, y - 40) / 220) * 0.5)
    if heart_inside(x + 0.5 - 160, y + 0.5 - 128, 70):
        colour = mix(colour, (255, 255, 255), 0.55)
    return (*colour, 255)


def cover_loading(x, y):
    colour = mix((244, 236, 238), (236, 226, 230), y / 239)
    # A faint frame with a hill and a sun: "a picture comes here".
    fx, fy = x - 130, y - 95
    if 0 <= fx < 60 and 0 <= fy < 50:
        edge = fx < 2 or fx >= 58 or fy < 2 or fy >= 48
        hill = fy > 48 - 18 * (1 - abs(fx - 30) / 30)
        sun = math.hypot(fx - 44, fy - 14) < 6
        if edge or hill or sun:
            colour = mix(colour, (200, 170, 180), 0.7)
    return (*colour, 255)


def small_heart(x, y):
    # The heart spans 2.235 sizes top to bottom (the lobes reach 1.235 above its centre, the point
    # 1 below): size 6.5 centred at 8.78 keeps all of it inside the 16 points, lobes included.
    hits = 0
    for sx in (0.25, 0.75):
        for sy in (0.25, 0.75):
            hits += heart_inside(x + sx - 8, y + sy - 8.78, 6.5)
    return (*PINK, round(hits / 4 * 255))


def new_dot(x, y):
    d = math.hypot(x + 0.5 - 5, y + 0.5 - 5)
    return (*RED, round(coverage(4.5 - d) * 255))


def rank_badge(rank):
    colour = mix((250, 190, 205), (200, 20, 60), (rank - 1) / 8)

    def pixel(x, y):
        px, py = x + 0.5 - 40, y + 0.5 - 40
        d = math.hypot(px, py)
        alpha = coverage(38.0 - d)
        if alpha <= 0:
            return (0, 0, 0, 0)
        c = colour
        if d > 34:
            c = mix(colour, (255, 255, 255), 0.6)
        for i in range(rank):
            a = -math.pi / 2 + 2 * math.pi * i / rank
            hx, hy = 24 * math.cos(a), 24 * math.sin(a)
            if heart_inside(px - hx, py - hy, 5.5):
                c = (255, 255, 255)
        if heart_inside(px, py + 1, 11):
            c = mix(c, (255, 255, 255), 0.85)
        return (*c, round(alpha * 255))
    return pixel


def rule_card(bars):
    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        qx = min(max(px, 10.0), 290.0)
        qy = min(max(py, 10.0), 110.0)
        alpha = coverage(10.0 - math.hypot(px - qx, py - qy))
        if alpha <= 0:
            return (0, 0, 0, 0)
        c = (255, 255, 255)
        for i, (length, colour) in enumerate(bars):
            top = 22 + i * 30
            if top <= py <= top + 14 and 24 <= px <= 24 + length:
                c = colour
            if heart_inside(px - 284 + 14, py - top - 7, 6) and length > 200:
                c = PINK
        return (*c, round(alpha * 255))
    return pixel


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "resources"
    os.makedirs(out, exist_ok=True)
    png(os.path.join(out, "pwd_bg.png"), 222, 480, background)
    png(os.path.join(out, "pwd_logo.png"), 60, 60, logo)
    png(os.path.join(out, "pwd_point.png"), 16, 16, point)
    png(os.path.join(out, "about_logo.png"), 72, 72, about_logo)
    png(os.path.join(out, "cover_default.png"), 320, 240, cover)
    png(os.path.join(out, "setting_heart.png"), 16, 16, small_heart)
    png(os.path.join(out, "setting_new.png"), 10, 10, new_dot)
    for rank in range(1, 10):
        png(os.path.join(out, "Rank%d.png" % rank), 80, 80, rank_badge(rank))
    png(os.path.join(out, "score_rule_1.png"), 300, 120,
        rule_card([(120, (250, 190, 205)), (180, (240, 140, 170)), (240, PINK)]))
    png(os.path.join(out, "score_rule_2.png"), 300, 120,
        rule_card([(200, (255, 200, 120)), (90, (160, 200, 240)), (150, (170, 220, 170))]))
    png(os.path.join(out, "home_badge_bg.png"), 26, 20, badge)
    png(os.path.join(out, "load_pic_default_b.png"), 320, 240, cover_loading)


if __name__ == "__main__":
    main()
