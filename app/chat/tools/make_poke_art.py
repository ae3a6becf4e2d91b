#!/usr/bin/env python3
"""Writes the stand-in art of the poke screen, the home's heart button and the favourites into the
bundle folder (scale 1 pictures, simple shapes; none of them carries words):

  poker_heart_drop.png          the falling and bouncing heart
  img_star.png                  a star of the poke screen's sky
  bg_poke_a.png, bg_poke_b.png  the poke screen's sky, before and after the poke went out
  img_cloud.png, img_cloud_pinned.png   a cloud, and the cloud once the poke is sent
  poker_boy1.png, poker_girl1.png, poker_boy2.png, poker_girl2.png
                                the avatar while waiting (1) and after sending (2)
  poke_count_tips.png           the info pane's bubble (stretched with caps of 20)
  poke_info_line1.png, poke_info_line2a.png, poke_info_line2b.png, poke_info_line3a.png,
  poke_info_line3b.png, poke_info_line4a.png   the pictograms around the info pane's figures
  img_poke_time.png             the clock beside a period's time range
  btn_poke_back.png, btn_poke_info.png   the poke screen's back and info buttons
  btn_missu.png                 the home screen's heart button
  btn_red_delete.png            the favourites' delete button (caps 15 and 10)
  btn_voice_boy.png, btn_voice_girl.png   the favourites' bubbles (caps 20 and 10)
  voice_boy_r.png, voice_girl_r.png   the voice bubble's still sound waves (the playing frames and
                                the default portraits are the chat's art, make_chat_art.py)
  fav_select_flag.png           the selection mark of the favourites' edit mode
  fav_guide.png                 the empty favourites list's guide
  twynwords_envelope.png        the envelope that flies to the favourites button

    python3 app/chat/tools/make_poke_art.py resources
"""
import math
import os
import struct
import sys
import zlib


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


def clamp(v):
    return max(0, min(255, int(round(v))))


def cover(d):
    """Coverage of a pixel at signed distance d (negative inside) from an edge."""
    return max(0.0, min(1.0, 0.5 - d))


def heart_distance(x, y, size):
    # The classic implicit heart, scaled into the square.
    u = (x / size - 0.5) * 2.6
    v = (0.45 - y / size) * 2.6
    f = (u * u + v * v - 1) ** 3 - u * u * v ** 3
    return f


def heart(size, colour, height=None):
    # With a height, the heart is centred in it top to bottom: it spans v from -1 (the point) to
    # about 1.235 (the tops of the lobes), so none of it is cut off.
    dy = 0.0 if height is None else height / 2.0 - (0.45 - (1.235 - 1.0) / 2.0 / 2.6) * size

    def pixel(x, y):
        y = y - dy
        hits = 0
        for sx in (0.25, 0.75):
            for sy in (0.25, 0.75):
                if heart_distance(x + sx, y + sy, size) <= 0:
                    hits += 1
        a = hits / 4.0
        shine = 1.0 if ((x - size * 0.32) ** 2 + (y - size * 0.3) ** 2) < (size * 0.1) ** 2 else 0.0
        r, g, b = colour
        r, g, b = r + (255 - r) * shine * 0.6, g + (255 - g) * shine * 0.6, b + (255 - b) * shine * 0.6
        return (clamp(r), clamp(g), clamp(b), clamp(a * 255))
    return pixel


def star(size):
    cx = cy = size / 2.0
    pts = []
    for i in range(10):
        ang = -math.pi / 2 + i * math.pi / 5
        rad = size / 2.0 if i % 2 == 0 else size / 4.5
        pts.append((cx + rad * math.cos(ang), cy + rad * math.sin(ang)))

    def inside(px, py):
        c = False
        j = len(pts) - 1
        for i in range(len(pts)):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c

    def pixel(x, y):
        hits = sum(inside(x + sx, y + sy) for sx in (0.25, 0.75) for sy in (0.25, 0.75))
        return (255, 236, 140, clamp(hits / 4.0 * 255))
    return pixel


def sky(top, bottom, height):
    def pixel(x, y):
        t = y / float(height - 1)
        return tuple(clamp(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,)
    return pixel


def cloud(colour, w, h):
    blobs = [(w * 0.3, h * 0.6, h * 0.35), (w * 0.5, h * 0.42, h * 0.4), (w * 0.72, h * 0.6, h * 0.3)]

    def pixel(x, y):
        best = 1e9
        for bx, by, br in blobs:
            best = min(best, math.hypot(x + 0.5 - bx, y + 0.5 - by) - br)
        best = max(best, (y + 0.5) - h * 0.85)
        return tuple(colour) + (clamp(cover(best) * 255),)
    return pixel


def rounded(w, h, radius, fill, border=None, bw=0):
    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        dx = max(radius - px, 0, px - (w - radius))
        dy = max(radius - py, 0, py - (h - radius))
        d = math.hypot(dx, dy) - radius
        a = cover(d)
        if border and d > -bw:
            return tuple(border) + (clamp(a * 255),)
        return tuple(fill) + (clamp(a * 255),)
    return pixel


def avatar(shirt, hair, smile):
    w, h = 120, 140

    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        head = math.hypot(px - 60, py - 50) - 34
        body = max(math.hypot((px - 60) / 1.3, py - 140) - 44, 0)
        if head < 0:
            # hair on the top of the head
            if py < 40 and math.hypot(px - 60, py - 46) > 22:
                return tuple(hair) + (255,)
            eye = min(math.hypot(px - 48, py - 50), math.hypot(px - 72, py - 50))
            if eye < 3.5:
                return (60, 40, 40, 255)
            mouth = abs(math.hypot(px - 60, py - (58 if smile else 72)) - 9)
            if mouth < 1.4 and ((py > 60) if smile else (py < 66)):
                return (200, 70, 90, 255)
            cheek = min(math.hypot(px - 42, py - 60), math.hypot(px - 78, py - 60))
            if cheek < 5:
                return (250, 170, 170, 255)
            return (255, 224, 200, clamp(cover(head) * 255))
        if body <= 0 and py > 86:
            return tuple(shirt) + (255,)
        return (0, 0, 0, 0)
    return w, h, pixel


def glyph_bar(w, h, colour, marks):
    """A pictogram: a soft rounded bar with small hearts (marks) along it."""
    base = rounded(w, h, h / 2.0, (255, 240, 244))

    def pixel(x, y):
        for i in range(marks):
            cx = (i + 1) * w / float(marks + 1)
            if heart_distance(x + 0.5 - cx + h * 0.35, y + 0.5 - h * 0.15, h * 0.7) <= 0:
                return tuple(colour) + (255,)
        return base(x, y)
    return pixel


def clock_icon(size):
    def pixel(x, y):
        px, py = x + 0.5 - size / 2.0, y + 0.5 - size / 2.0
        d = math.hypot(px, py)
        if d > size / 2.0:
            return (0, 0, 0, 0)
        if d > size / 2.0 - 2:
            return (254, 116, 147, 255)
        if (abs(px) < 1.0 and -size * 0.32 < py < 0) or (abs(py) < 1.0 and 0 <= px < size * 0.25):
            return (254, 116, 147, 255)
        return (255, 255, 255, 255)
    return pixel


def arrow_button(size, colour):
    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        d = math.hypot(px - size / 2.0, py - size / 2.0) - size / 2.0 + 1
        inside = cover(d)
        # a left-pointing chevron
        u, v = px - size * 0.42, py - size / 2.0
        chevron = abs(u - abs(v)) < 1.6 and abs(v) < size * 0.22
        if chevron:
            return (255, 255, 255, 255)
        return tuple(colour) + (clamp(inside * 200),)
    return pixel


def info_button(size, colour):
    def pixel(x, y):
        px, py = x + 0.5 - size / 2.0, y + 0.5 - size / 2.0
        d = math.hypot(px, py) - size / 2.0 + 1
        if (abs(px) < 1.6 and -size * 0.05 < py < size * 0.25) or math.hypot(px, py + size * 0.2) < 2:
            return (255, 255, 255, 255)
        return tuple(colour) + (clamp(cover(d) * 200),)
    return pixel


def waves(colour, lit):
    w, h = 20, 20

    def pixel(x, y):
        px, py = x + 0.5 - 4, y + 0.5 - 10
        d = math.hypot(px, py)
        ang = abs(math.atan2(py, px))
        if ang > 0.8:
            return (0, 0, 0, 0)
        for i, r in enumerate((3.5, 8.5, 13.5)):
            if abs(d - r) < 1.4 and i < lit:
                return tuple(colour) + (255,)
        return (0, 0, 0, 0)
    return w, h, pixel


def check_mark(size):
    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        d = math.hypot(px - size / 2.0, py - size / 2.0) - size / 2.0 + 1
        u, v = px / size, py / size
        tick = (abs(v - (u * 0.9 + 0.15)) < 0.07 and 0.22 < u < 0.45) or (abs(v - (1.15 - u)) < 0.07 and 0.4 < u < 0.78)
        if d < 0 and tick:
            return (255, 255, 255, 255)
        return (254, 116, 147, clamp(cover(d) * 255))
    return pixel


def envelope(w, h, paper, flap):
    """A closed envelope: the paper with a darker border and the flap's V."""
    def pixel(x, y):
        if x == 0 or y == 0 or x == w - 1 or y == h - 1:
            return flap + (255,)
        # The flap's two edges run from the top corners to the middle.
        mid = w / 2.0
        edge = (h * 0.6) * (1 - abs(x + 0.5 - mid) / mid)
        if abs(y + 0.5 - edge) < 1.2:
            return flap + (255,)
        return paper + (255,)
    return pixel


def main(folder):
    out = lambda name: os.path.join(folder, name)
    png(out("poker_heart_drop.png"), 24, 22, heart(24, (250, 80, 120)))
    png(out("img_star.png"), 16, 16, star(16))
    png(out("bg_poke_a.png"), 320, 480, sky((40, 32, 84), (238, 140, 170), 480))
    png(out("bg_poke_b.png"), 320, 480, sky((250, 190, 205), (255, 236, 240), 480))
    png(out("img_cloud.png"), 90, 48, cloud((250, 246, 255), 90, 48))
    png(out("img_cloud_pinned.png"), 90, 48, cloud((255, 214, 226), 90, 48))
    for name, shirt, hair in (("boy", (92, 150, 230), (70, 50, 40)), ("girl", (245, 120, 160), (120, 60, 40))):
        for n, smile in ((1, False), (2, True)):
            w, h, p = avatar(shirt, hair, smile)
            png(out("poker_%s%d.png" % (name, n)), w, h, p)
    png(out("poke_count_tips.png"), 60, 60, rounded(60, 60, 18, (255, 255, 255), (254, 116, 147), 2))
    png(out("poke_info_line1.png"), 120, 22, glyph_bar(120, 22, (254, 116, 147), 4))
    for name, marks in (("2a", 1), ("2b", 1), ("3a", 2), ("3b", 1), ("4a", 3)):
        png(out("poke_info_line%s.png" % name), 30, 18, glyph_bar(30, 18, (254, 116, 147), marks))
    png(out("img_poke_time.png"), 20, 20, clock_icon(20))
    png(out("btn_poke_back.png"), 36, 36, arrow_button(36, (254, 116, 147)))
    png(out("btn_poke_info.png"), 36, 36, info_button(36, (254, 116, 147)))
    png(out("btn_missu.png"), 56, 52, heart(56, (232, 80, 110), 52))
    png(out("btn_red_delete.png"), 40, 30, rounded(40, 30, 8, (226, 64, 80)))
    png(out("btn_voice_boy.png"), 50, 37, rounded(50, 37, 14, (190, 220, 250)))
    png(out("btn_voice_girl.png"), 50, 37, rounded(50, 37, 14, (255, 210, 222)))
    # (the playing frames and the default portraits come from the chat's art, make_chat_art.py)
    for name, colour in (("boy", (60, 110, 190)), ("girl", (214, 70, 110))):
        w, h, p = waves(colour, 3)
        png(out("voice_%s_r.png" % name), w, h, p)
    png(out("fav_select_flag.png"), 22, 22, check_mark(22))
    png(out("fav_guide.png"), 160, 120, glyph_bar(160, 120, (254, 116, 147), 3))
    png(out("twynwords_envelope.png"), 30, 20, envelope(30, 20, (255, 244, 214), (232, 80, 110)))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources")
