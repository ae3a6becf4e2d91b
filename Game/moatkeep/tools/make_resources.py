#!/usr/bin/env python3
"""Makes the mini game's resources under Game/moatkeep/Resources: the sprite sheets (every frame
the game names, drawn here in flat shapes), the bitmap fonts, the background, the level and enemy
property lists and stringConfigs.xml. Standard library only (the background "bg.jpg" holds PNG
bytes: the engine reads images by their content).

Run from anywhere:  python3 Game/moatkeep/tools/make_resources.py
"""
import math
import os
import struct
import zlib
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), "Resources")
HD = os.path.join(OUT, "iphonehd")
CONFIG = os.path.join(OUT, "config")

# ---------------------------------------------------------------- drawing


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = bytearray(bytes(fill) * (w * h))

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            i = (y * self.w + x) * 4
            a = c[3] / 255.0
            if a >= 1 or self.px[i + 3] == 0:
                self.px[i:i + 4] = bytes(c)
            else:
                for k in range(3):
                    self.px[i + k] = int(c[k] * a + self.px[i + k] * (1 - a))
                self.px[i + 3] = max(self.px[i + 3], c[3])

    def rect(self, x, y, w, h, c):
        for yy in range(max(0, y), min(self.h, y + h)):
            for xx in range(max(0, x), min(self.w, x + w)):
                self.put(xx, yy, c)

    def ellipse(self, cx, cy, rx, ry, c):
        for yy in range(int(cy - ry), int(cy + ry) + 1):
            for xx in range(int(cx - rx), int(cx + rx) + 1):
                if ((xx - cx) / rx) ** 2 + ((yy - cy) / ry) ** 2 <= 1:
                    self.put(xx, yy, c)

    def rounded(self, x, y, w, h, r, c):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                dx = max(x + r - xx, 0, xx - (x + w - 1 - r))
                dy = max(y + r - yy, 0, yy - (y + h - 1 - r))
                if dx * dx + dy * dy <= r * r:
                    self.put(xx, yy, c)

    def line(self, x0, y0, x1, y1, t, c):
        n = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for i in range(n + 1):
            x = x0 + (x1 - x0) * i / n
            y = y0 + (y1 - y0) * i / n
            self.ellipse(x, y, t / 2, t / 2, c)

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                i = (y * other.w + x) * 4
                if other.px[i + 3]:
                    self.put(ox + x, oy + y, tuple(other.px[i:i + 4]))

    def png(self):
        raw = b"".join(b"\x00" + bytes(self.px[y * self.w * 4:(y + 1) * self.w * 4]) for y in range(self.h))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# A 5 x 7 font for the captions drawn into the pictures.
FONT = {
    "A": "01110 10001 10001 11111 10001 10001 10001", "B": "11110 10001 10001 11110 10001 10001 11110",
    "C": "01111 10000 10000 10000 10000 10000 01111", "D": "11110 10001 10001 10001 10001 10001 11110",
    "E": "11111 10000 10000 11110 10000 10000 11111", "F": "11111 10000 10000 11110 10000 10000 10000",
    "G": "01111 10000 10000 10111 10001 10001 01111", "H": "10001 10001 10001 11111 10001 10001 10001",
    "I": "11111 00100 00100 00100 00100 00100 11111", "J": "00111 00010 00010 00010 00010 10010 01100",
    "K": "10001 10010 10100 11000 10100 10010 10001", "L": "10000 10000 10000 10000 10000 10000 11111",
    "M": "10001 11011 10101 10101 10001 10001 10001", "N": "10001 11001 10101 10011 10001 10001 10001",
    "O": "01110 10001 10001 10001 10001 10001 01110", "P": "11110 10001 10001 11110 10000 10000 10000",
    "Q": "01110 10001 10001 10001 10101 10010 01101", "R": "11110 10001 10001 11110 10100 10010 10001",
    "S": "01111 10000 10000 01110 00001 00001 11110", "T": "11111 00100 00100 00100 00100 00100 00100",
    "U": "10001 10001 10001 10001 10001 10001 01110", "V": "10001 10001 10001 10001 10001 01010 00100",
    "W": "10001 10001 10001 10101 10101 10101 01010", "X": "10001 10001 01010 00100 01010 10001 10001",
    "Y": "10001 10001 01010 00100 00100 00100 00100", "Z": "11111 00001 00010 00100 01000 10000 11111",
    "0": "01110 10001 10011 10101 11001 10001 01110", "1": "00100 01100 00100 00100 00100 00100 01110",
    "2": "01110 10001 00001 00010 00100 01000 11111", "3": "11110 00001 00001 01110 00001 00001 11110",
    "4": "00010 00110 01010 10010 11111 00010 00010", "5": "11111 10000 11110 00001 00001 10001 01110",
    "6": "00110 01000 10000 11110 10001 10001 01110", "7": "11111 00001 00010 00100 01000 01000 01000",
    "8": "01110 10001 10001 01110 10001 10001 01110", "9": "01110 10001 10001 01111 00001 00010 01100",
    "!": "00100 00100 00100 00100 00100 00000 00100", "?": "01110 10001 00001 00010 00100 00000 00100",
    " ": "00000 00000 00000 00000 00000 00000 00000", ":": "00000 00100 00100 00000 00100 00100 00000",
    "/": "00001 00010 00010 00100 01000 01000 10000", "-": "00000 00000 00000 11111 00000 00000 00000",
    ".": "00000 00000 00000 00000 00000 01100 01100", ",": "00000 00000 00000 00000 01100 00100 01000",
}


def text(canvas, s, cx, cy, scale, c):
    w = len(s) * 6 * scale - scale
    x0 = int(cx - w / 2)
    y0 = int(cy - 7 * scale / 2)
    for n, ch in enumerate(s):
        rows = FONT.get(ch, FONT["?"]).split()
        for ry, row in enumerate(rows):
            for rx, bit in enumerate(row):
                if bit == "1":
                    canvas.rect(x0 + n * 6 * scale + rx * scale, y0 + ry * scale, scale, scale, c)


def label(s, scale=4, c=(90, 50, 30, 255), pad=6):
    cv = Canvas(len(s) * 6 * scale - scale + 2 * pad, 7 * scale + 2 * pad)
    text(cv, s, cv.w / 2, cv.h / 2, scale, c)
    return cv


# ---------------------------------------------------------------- sheets


def pack(frames, width=1024):
    """Shelf-packs named canvases; answers the sheet canvas and the frame rectangles."""
    x = y = shelf = 0
    rects = {}
    for name, cv in frames:
        if x + cv.w + 2 > width:
            x, y, shelf = 0, y + shelf + 2, 0
        rects[name] = (x, y, cv.w, cv.h)
        x += cv.w + 2
        shelf = max(shelf, cv.h)
    sheet = Canvas(width, y + shelf + 2)
    for name, cv in frames:
        rx, ry, _, _ = rects[name]
        sheet.blit(cv, rx, ry)
    return sheet, rects


def plist(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
            '<plist version="1.0">\n' + body + '</plist>\n')


def value(v, indent):
    pad = "\t" * indent
    if isinstance(v, dict):
        out = pad + "<dict>\n"
        for k, x in v.items():
            out += pad + "\t<key>" + escape(k) + "</key>\n" + value(x, indent + 1)
        return out + pad + "</dict>\n"
    if isinstance(v, list):
        return pad + "<array>\n" + "".join(value(x, indent + 1) for x in v) + pad + "</array>\n"
    if isinstance(v, bool):
        return pad + ("<true/>\n" if v else "<false/>\n")
    if isinstance(v, int):
        return pad + "<integer>%d</integer>\n" % v
    return pad + "<string>" + escape(str(v)) + "</string>\n"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode, **({} if mode == "wb" else {"encoding": "utf-8"})) as f:
        f.write(data)


def write_sheet(name, frames):
    names = [n for n, _ in frames]
    assert len(names) == len(set(names)), name
    sheet, rects = pack(frames)
    write(os.path.join(HD, name + ".png"), sheet.png())
    entries = {}
    for n, (x, y, w, h) in sorted(rects.items()):
        entries[n] = {"frame": "{{%d,%d},{%d,%d}}" % (x, y, w, h), "offset": "{0,0}", "rotated": False,
                      "sourceColorRect": "{{0,0},{%d,%d}}" % (w, h), "sourceSize": "{%d,%d}" % (w, h)}
    meta = {"format": 2, "realTextureFileName": name + ".png", "size": "{%d,%d}" % (sheet.w, sheet.h),
            "textureFileName": name + ".png"}
    write(os.path.join(HD, name + ".plist"), plist(value({"frames": entries, "metadata": meta}, 0)))


BROWN = (150, 95, 55, 255)
DARK = (70, 40, 25, 255)
RED = (225, 70, 70, 255)
YELLOW = (250, 200, 60, 255)
WHITE = (255, 255, 255, 255)
BLUE = (70, 150, 220, 255)
PINK = (245, 130, 170, 255)
GREEN = (90, 190, 90, 255)


def panel(w, h, fill, border, r=24):
    cv = Canvas(w, h)
    cv.rounded(0, 0, w, h, r, border)
    cv.rounded(6, 6, w - 12, h - 12, r - 6, fill)
    return cv


def caption(s):
    return label(s, 5, WHITE, 8)


def heart(size, c):
    cv = Canvas(size, size)
    r = size / 4
    cv.ellipse(size / 2 - r + 1, size * 0.38, r, r, c)
    cv.ellipse(size / 2 + r - 1, size * 0.38, r, r, c)
    for y in range(int(size * 0.38), size - 3):
        half = (size - 3 - y) * (size / 2) / (size * 0.62 - 3)
        cv.rect(int(size / 2 - half), y, int(2 * half) + 1, 1, c)
    return cv


def star(size, c):
    cv = Canvas(size, size)
    cx = cy = size / 2
    pts = []
    for i in range(10):
        r = size / 2 - 2 if i % 2 == 0 else size / 5
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    for y in range(size):
        xs = []
        for i in range(10):
            (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % 10]
            if (y0 <= y < y1) or (y1 <= y < y0):
                xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
        xs.sort()
        for k in range(0, len(xs) - 1, 2):
            cv.rect(int(xs[k]), y, int(xs[k + 1] - xs[k]) + 1, 1, c)
    return cv


def figure(body, face, shown, mark=None, crossed=False):
    """A character of 120 x 140, `shown` of its height out of the hole (0..1)."""
    full = Canvas(120, 140)
    full.ellipse(60, 80, 48, 60, body)
    full.ellipse(60, 95, 30, 35, face)
    for ex in (44, 76):
        if crossed:
            full.line(ex - 7, 60, ex + 7, 74, 4, DARK)
            full.line(ex - 7, 74, ex + 7, 60, 4, DARK)
        else:
            full.ellipse(ex, 66, 6, 8, DARK)
    full.ellipse(60, 84, 7, 5, DARK)
    if mark:
        full.blit(mark, 60 - mark.w // 2, 2)
    cv = Canvas(120, 140)
    top = int(140 * (1 - shown))
    for y in range(top, 140):
        row = full.px[(y - top) * 120 * 4:(y - top + 1) * 120 * 4]
        cv.px[y * 120 * 4:(y + 1) * 120 * 4] = row
    return cv


def enemy_frames(prefix, body, face, mark):
    frames = []
    for i, s in enumerate((0.35, 0.7, 1.0), 1):
        frames.append(("%s_out%02d" % (prefix, i), figure(body, face, s, mark)))
    for i, s in enumerate((1.0, 0.95), 1):
        frames.append(("%s_stay%02d" % (prefix, i), figure(body, face, s, mark)))
    for i in (1, 2):
        f = figure(body, face, 1.0, mark, crossed=True)
        f.blit(star(40, YELLOW), 10 if i == 1 else 70, 10)
        frames.append(("%s_hit%02d" % (prefix, i), f))
    for i, s in enumerate((0.7, 0.35, 0.05), 1):
        frames.append(("%s_in%02d" % (prefix, i), figure(body, face, s, mark)))
    for i, s in enumerate((0.6, 0.1), 1):
        frames.append(("%s_die%02d" % (prefix, i), figure(body, face, s, mark, crossed=True)))
    return frames


def enemy_sheet(gender):
    skin = (250, 215, 180, 255)
    mole = figure_colors = (BROWN, skin)
    lover_body = BLUE if gender == "girl" else PINK
    frames = enemy_frames(gender + "_mole", mole[0], mole[1], None)
    frames += enemy_frames(gender + "_lover", lover_body, skin, heart(36, RED))
    frames += enemy_frames(gender + "_life", GREEN, skin, heart(36, WHITE))
    del figure_colors
    write_sheet("enemy_" + gender, frames)


def enemy_plist(gender):
    def kind(stem, t):
        return {
            "Type": str(t), "TextureFile": "enemy_%s.plist" % gender, "InitFrame": stem + "_in03",
            "ComeOutAction": [stem + "_out01", stem + "_out02", stem + "_out03"], "ComeOutActionDuration": "0.06",
            "StayAction": [stem + "_stay01", stem + "_stay02"], "StayActionDuration": "0.2", "StayActionRepeat": "0",
            "HitAction": [stem + "_hit01", stem + "_hit02"], "HitActionDuration": "0.1", "HitActionRepeat": "0",
            "HideInAction": [stem + "_in01", stem + "_in02", stem + "_in03"], "HideInActionDuration": "0.06",
            "DieOutAction": [stem + "_die01", stem + "_die02"], "DieOutActionDuration": "0.12",
            "HintAction": ["hint01", "hint02"], "HintActionDuration": "0.25", "HintActionRepeat": "0",
            "OffsetX": "0", "OffsetY": "4", "HintAnchorX": "0.5", "HintAnchorY": "0",
        }
    g = gender
    body = {"Enemies": [kind(g + "_mole", 1), kind(g + "_lover", 2), kind(g + "_life", 3)]}
    write(os.path.join(CONFIG, "enemy_for_%s.plist" % ("boy" if g == "boy" else "girl")), plist(value(body, 0)))


def game_ui():
    f = []
    pause = Canvas(72, 72)
    pause.ellipse(36, 36, 34, 34, WHITE)
    pause.ellipse(36, 36, 29, 29, BLUE)
    pause.rect(24, 20, 8, 32, WHITE)
    pause.rect(40, 20, 8, 32, WHITE)
    f.append(("pause", pause))
    # A small coin beside the score.
    coin = Canvas(28, 28)
    coin.ellipse(14, 14, 13, 13, (200, 140, 20, 255))
    coin.ellipse(14, 14, 10, 10, YELLOW)
    f.append(("score_title", coin))
    f.append(("ic_life", heart(48, RED)))
    f.append(("ic_life_slot", heart(48, (120, 120, 120, 140))))
    timer = Canvas(48, 48)
    timer.ellipse(24, 24, 22, 22, WHITE)
    timer.ellipse(24, 24, 17, 17, BLUE)
    timer.line(24, 24, 24, 12, 3, WHITE)
    timer.line(24, 24, 33, 24, 3, WHITE)
    f.append(("ic_timer", timer))
    hole = Canvas(180, 76)
    hole.ellipse(90, 38, 88, 36, (110, 80, 50, 255))
    hole.ellipse(90, 40, 76, 28, (40, 25, 15, 255))
    f.append(("hole", hole))
    f.append(("img_hit", star(96, YELLOW)))
    broken = heart(90, RED)
    broken.line(45, 20, 38, 45, 5, DARK)
    broken.line(38, 45, 50, 60, 5, DARK)
    f.append(("img_lose_life", broken))
    for i, c in ((1, YELLOW), (2, (255, 240, 150, 255))):
        hint = panel(90, 50, c, RED, 14)
        text(hint, "HIT!", 45, 25, 4, RED)
        f.append(("hint%02d" % i, hint))
    hint = panel(90, 50, YELLOW, RED, 14)
    text(hint, "HIT!", 45, 25, 4, RED)
    f.append(("hint_for_boy", hint))
    f.append(("img_ready", label("READY", 14, YELLOW)))
    f.append(("img_go", label("GO!", 16, RED)))
    f.append(("bg_dialog", panel(140, 100, (255, 250, 235, 255), (230, 160, 90, 255))))
    f.append(("bg_red", panel(100, 100, RED, (170, 40, 40, 255))))
    f.append(("bg_yellow", panel(100, 100, YELLOW, (200, 150, 30, 255))))
    caps = {"cap_retry": "RETRY", "cap_cancel": "CANCEL", "cap_ok": "OK", "cap_next_level": "NEXT",
            "cap_stop": "STOP", "cap_restart": "AGAIN", "cap_continue": "GO ON", "cap_back_home": "HOME",
            "cap_peacock": "SHOW OFF"}
    for name, s in caps.items():
        f.append((name, caption(s)))
    for g in ("boy", "girl"):
        f.append(("title_for_" + g, label("LEVEL UP", 7, BLUE if g == "boy" else PINK)))
        f.append(("label_levelup_conditionB_" + g, label("MOLES" if g == "boy" else "MOLES!", 4)))
        win = star(110, YELLOW)
        f.append(("img_win_for_" + g, win))
        lose = Canvas(110, 110)
        lose.ellipse(55, 55, 50, 50, (120, 140, 170, 255))
        lose.ellipse(38, 45, 6, 8, DARK)
        lose.ellipse(72, 45, 6, 8, DARK)
        lose.line(35, 80, 75, 80, 5, DARK)
        f.append(("img_lose_for_" + g, lose))
        f.append(("msg_lose_for_" + g, label("CAUGHT BY LOVE" if g == "boy" else "CAUGHT BY LOVE!", 4)))
    words = {"word_prefix": "LV", "word_level": "", "label_levelup_conditionA": "HIT", "title_levelup": "PASSED",
             "label_level_scoreA": "LEVEL", "label_level_scoreB": "SCORE", "label_total_score": "TOTAL",
             "title_lose": "GAME OVER", "label_pity": "SO CLOSE", "label_conditionA": "NEED",
             "word_count": "HITS", "label_lack": "SHORT", "label_info_gameover2": "RANK"}
    for name, s in words.items():
        f.append((name, label(s or " ", 4)))
    # The captions of the week's and the all-time best, one over the other as the summary's rows.
    info = Canvas(100, 84)
    text(info, "WEEK", 50, 14, 4, (90, 50, 30, 255))
    text(info, "EVER", 50, 68, 4, (90, 50, 30, 255))
    f.append(("label_info_gameover1", info))
    over = Canvas(460, 560)
    # The summary places this picture's middle near its top: the ribbon sits just below the middle,
    # over the score.
    over.rounded(20, 270, 420, 100, 30, (250, 120, 90, 255))
    text(over, "GAME OVER", 230, 320, 7, WHITE)
    f.append(("bg_over", over))
    stamp = Canvas(130, 130)
    stamp.ellipse(65, 65, 62, 62, RED)
    stamp.ellipse(65, 65, 54, 54, (255, 250, 235, 255))
    text(stamp, "NEW", 65, 52, 5, RED)
    text(stamp, "BEST", 65, 82, 4, RED)
    f.append(("img_new_record", stamp))
    loading = Canvas(72, 72)
    for k in range(8):
        a = k * math.pi / 4
        loading.ellipse(36 + 26 * math.cos(a), 36 + 26 * math.sin(a), 6, 6, (255, 255, 255, 80 + k * 20))
    f.append(("loading", loading))
    write_sheet("game_ui", f)


def face(w, h, hair, skin=(250, 215, 180, 255), bg=(200, 225, 245, 255)):
    """A head-and-shoulders placeholder portrait."""
    cv = Canvas(w, h)
    cv.rounded(0, 0, w, h, 10, bg)
    cv.ellipse(w / 2, h * 0.95, w * 0.42, h * 0.3, hair)
    cv.ellipse(w / 2, h * 0.42, w * 0.3, h * 0.2, hair)
    cv.ellipse(w / 2, h * 0.46, w * 0.25, h * 0.17, skin)
    cv.ellipse(w / 2 - w * 0.1, h * 0.45, 3, 4, DARK)
    cv.ellipse(w / 2 + w * 0.1, h * 0.45, 3, 4, DARK)
    return cv


def head_frame(w, h, c, inner=(6, 6)):
    """A frame with a transparent window; the avatar is drawn behind it."""
    cv = Canvas(w, h)
    cv.rounded(0, 0, w, h, 14, c)
    ix, iy = inner
    for y in range(iy, h - iy):
        for x in range(ix, w - ix):
            i = (y * w + x) * 4
            cv.px[i:i + 4] = bytes(4)
    return cv


def medal(c, s):
    cv = Canvas(60, 72)
    cv.line(22, 0, 30, 30, 8, BLUE)
    cv.line(38, 0, 30, 30, 8, RED)
    cv.ellipse(30, 44, 26, 26, c)
    cv.ellipse(30, 44, 20, 20, tuple(min(255, v + 40) for v in c[:3]) + (255,))
    text(cv, s, 30, 44, 3, DARK)
    return cv


def tab(s, selected):
    fill = (255, 250, 235, 255) if selected else (205, 180, 150, 255)
    cv = Canvas(180, 72)
    cv.rounded(0, 0, 180, 90, 20, (230, 160, 90, 255) if selected else (170, 120, 80, 255))
    cv.rounded(5, 5, 170, 90, 16, fill)
    text(cv, s, 90, 38, 4, RED if selected else DARK)
    return cv


def preload():
    f = []
    for i in range(1, 8):
        cv = Canvas(64, 64)
        # The star turns by a fifth of a point per frame and pulses.
        st = star(44 + (i % 4) * 4, YELLOW)
        cv.blit(st, (64 - st.w) // 2, (64 - st.h) // 2)
        cv.ellipse(32 + 22 * math.cos(i * 0.9), 32 + 22 * math.sin(i * 0.9), 4, 4, WHITE)
        f.append(("star%02d" % i, cv))
    f.append(("label_loading", label("LOADING...", 5, WHITE)))
    f.append(("title", label("MOATKEEP", 12, (250, 120, 60, 255), 10)))
    f.append(("label_hint_for_boy", label("TAP THE MOLES, NOT YOUR GIRL!", 3, DARK, 10)))
    f.append(("label_hint_for_girl", label("TAP THE MOLES, NOT YOUR BOY!", 3, DARK, 10)))
    write_sheet("preload", f)


def button():
    # The message dialogs of the loading scene come before the play sheet is loaded: their frames
    # are here as well.
    f = [("cap_start", caption("START")),
         ("bg_red", panel(100, 100, RED, (170, 40, 40, 255))),
         ("bg_yellow", panel(100, 100, YELLOW, (200, 150, 30, 255))),
         ("bg_dialog", panel(140, 100, (255, 250, 235, 255), (230, 160, 90, 255))),
         ("cap_retry", caption("RETRY")), ("cap_cancel", caption("CANCEL")), ("cap_ok", caption("OK"))]
    back = Canvas(80, 80)
    back.ellipse(40, 40, 38, 38, WHITE)
    back.ellipse(40, 40, 32, 32, BLUE)
    back.line(50, 22, 30, 40, 7, WHITE)
    back.line(30, 40, 50, 58, 7, WHITE)
    f.append(("btn_back", back))
    invite = panel(170, 64, PINK, RED, 20)
    text(invite, "INVITE", 85, 32, 4, WHITE)
    f.append(("btn_invitepair", invite))
    for name, on in (("tog_sound_on", True), ("tog_sound_off", False)):
        cv = Canvas(80, 80)
        cv.ellipse(40, 40, 38, 38, WHITE)
        cv.ellipse(40, 40, 32, 32, GREEN if on else (150, 150, 150, 255))
        cv.rect(22, 32, 10, 16, WHITE)
        for y in range(22, 58):
            cv.rect(32, y, int(max(0, 14 - abs(40 - y) * 0.35)), 1, WHITE)
        if on:
            cv.line(52, 30, 56, 40, 3, WHITE)
            cv.line(56, 40, 52, 50, 3, WHITE)
        else:
            cv.line(48, 30, 62, 50, 4, RED)
        f.append((name, cv))
    for stem, s in (("rank_of_friend", "FRIENDS"), ("rank_of_us", "US"), ("rank_of_all", "ALL")):
        f.append((stem + "1", tab(s, True)))
        f.append((stem + "2", tab(s, False)))
    write_sheet("button", f)


def home_ui():
    f = [("home_title", label("MOATKEEP", 8, BLUE))]
    power = Canvas(48, 48)
    power.ellipse(24, 24, 22, 22, (255, 220, 60, 255))
    power.line(28, 8, 18, 26, 5, (230, 110, 20, 255))
    power.line(18, 26, 30, 24, 5, (230, 110, 20, 255))
    power.line(30, 24, 20, 42, 5, (230, 110, 20, 255))
    f.append(("ic_power", power))
    slot = Canvas(48, 48)
    slot.ellipse(24, 24, 22, 22, (120, 120, 120, 150))
    f.append(("ic_power_slot", slot))
    f.append(("bg_ranklist", panel(90, 90, (255, 250, 235, 235), (230, 160, 90, 255), 24)))
    # The frame drawn over the lists: a border around a clear middle.
    ring = Canvas(90, 90)
    ring.rounded(0, 0, 90, 90, 24, (230, 160, 90, 255))
    inner = Canvas(78, 78)
    inner.rounded(0, 0, 78, 78, 18, (1, 1, 1, 255))
    for y in range(78):
        for x in range(78):
            if inner.px[(y * 78 + x) * 4 + 3]:
                i = ((y + 6) * 90 + x + 6) * 4
                ring.px[i:i + 4] = bytes(4)
    f.append(("bg_ranklist2", ring))
    f.append(("bg_head", head_frame(110, 116, (250, 200, 60, 255), (5, 5))))
    f.append(("bg_head2", head_frame(70, 74, (250, 200, 60, 255), (3, 3))))
    f.append(("img_vs", label("VS", 8, RED)))
    f.append(("myAvatar", face(100, 106, (60, 40, 30, 255))))
    f.append(("pairAvatar", face(100, 106, (120, 60, 40, 255), bg=(250, 215, 230, 255))))
    single = face(100, 106, (170, 170, 170, 255), skin=(220, 220, 220, 255), bg=(235, 235, 235, 255))
    text(single, "?", 50, 22, 3, DARK)
    f.append(("img_single_avatar", single))
    zero = Canvas(50, 80)
    text(zero, "0", 25, 40, 8, (250, 120, 60, 255))
    f.append(("number_zero", zero))
    f.append(("label_week_highest", label("WEEK BEST", 3, DARK)))
    f.append(("label_week_score", label("WEEK", 3, DARK)))
    f.append(("label_history_highest", label("EVER", 3, DARK)))
    f.append(("rankTips", label("PLAY MORE TO CLIMB THE RANKS", 3, (120, 90, 60, 255), 8)))
    f.append(("gold", medal((230, 180, 30, 255), "1")))
    f.append(("silver", medal((170, 170, 180, 255), "2")))
    f.append(("copper", medal((190, 110, 60, 255), "3")))
    f.append(("ic_heart", heart(30, RED)))
    unbind = panel(150, 34, (235, 235, 235, 255), (170, 170, 170, 255), 12)
    text(unbind, "NOT PAIRED", 75, 17, 2, DARK)
    f.append(("label_unbind", unbind))
    # Both partners played: two small hearts on a round badge.
    double = Canvas(34, 34)
    double.ellipse(17, 17, 16, 16, PINK)
    double.blit(heart(14, WHITE), 4, 10)
    double.blit(heart(14, WHITE), 16, 10)
    f.append(("label_double", double))
    tips = panel(560, 80, (255, 245, 220, 255), (230, 160, 90, 255), 20)
    text(tips, "ASK FRIENDS TO PLAY TOO", 280, 40, 3, DARK)
    f.append(("img_friendrank_tips", tips))
    bind = panel(590, 90, (255, 235, 240, 255), PINK, 20)
    text(bind, "PAIR UP TO RANK", 200, 45, 3, DARK)
    f.append(("img_bind_tips", bind))
    write_sheet("home_ui", f)


def font(name, chars, first, w, h, color, plist_too=True):
    cv = Canvas(w * len(chars), h)
    for i, ch in enumerate(chars):
        glyph = Canvas(w, h)
        scale = max(1, min(w // 6, h // 8))
        text(glyph, ch, w / 2, h / 2, scale, color)
        cv.blit(glyph, i * w, 0)
    write(os.path.join(HD, name + ".png"), cv.png())
    if plist_too:
        write(os.path.join(HD, name + ".plist"), plist(value(
            {"firstChar": ord(first), "itemHeight": h, "itemWidth": w, "textureFilename": name + ".png", "version": 1},
            0)))


def background():
    cv = Canvas(640, 960)
    for y in range(960):
        t = y / 959
        c = (int(120 + 60 * t), int(200 - 40 * t), int(110 + 20 * t), 255)
        cv.rect(0, y, 640, 1, c)
    cv.rect(0, 0, 640, 160, (150, 205, 240, 255))
    for x in range(0, 640, 80):
        cv.ellipse(x + 40, 150, 50, 24, (90, 170, 80, 255))
    # PNG bytes under the name the game asks for; the engine reads images by their content.
    write(os.path.join(HD, "bg.jpg"), cv.png())


def levels():
    body = {"Levels": [
        {"Level": "1", "PassCondition": "hits", "PassMark": "8", "LevelTime": "30", "ScoreUnit": "10",
         "LoverProbability": "0.1", "MaxComeOutAtOnce": "2", "TotalEnemy": "19", "ShowHint": "1"},
        {"Level": "2", "PassCondition": "points", "PassMark": "150", "LevelTime": "30", "ScoreUnit": "10",
         "LoverProbability": "0.15", "MaxComeOutAtOnce": "3", "TotalEnemy": "28"},
        {"Level": "3", "PassCondition": "hits", "PassMark": "25", "LevelTime": "30", "ScoreUnit": "20",
         "LoverProbability": "0.2", "MaxComeOutAtOnce": "3", "TotalEnemy": "38"},
    ]}
    write(os.path.join(CONFIG, "LevelConfig.plist"), plist(value(body, 0)))


def strings():
    texts = {
        "server_error": "服务器开小差了，请重试",
        "network_error": "网络不给力，请检查网络设置",
        "unknown_error": "出了点问题，请稍后再试",
        "invalid_score": "成绩异常，本局不计分",
        "quit_confirm": "确定结束本局游戏吗？",
        "updataTimeHour": "%s小时后更新",
        "updataTimeDay": "%s天后更新",
    }
    write(os.path.join(CONFIG, "stringConfigs.xml"), plist(value(texts, 0)))


def main():
    game_ui()
    preload()
    button()
    home_ui()
    for g in ("boy", "girl"):
        enemy_sheet(g)
        enemy_plist(g)
    font("bmp_font_time", "0123456789:", "0", 20, 30, WHITE)
    font("bmp_font_passmark", "/0123456789", "/", 32, 50, (250, 120, 60, 255))
    # The hits ("  2/") end where the pass mark begins: four glyphs from 0.6 of the width to 530/640.
    font("bmp_font_mark", " !\"#$%&'()*+,-./0123456789", " ", 36, 40, YELLOW)
    font("bmp_font_count_time", "0123456789:", "0", 42, 60, WHITE, plist_too=False)
    # The third glyph ('.') is the own row's "not ranked" mark, drawn as a dash.
    font("number_rank", ",--/0123456789", ",", 30, 40, RED, plist_too=False)
    background()
    levels()
    strings()


if __name__ == "__main__":
    main()
