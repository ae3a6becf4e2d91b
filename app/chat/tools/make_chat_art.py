#!/usr/bin/env python3
"""Writes the stand-in art of the chat list and its panels into the bundle folder:

  message_bubble.png, message_girl_bubble_on.png, message_boy_bubble_on.png
                      the bubbles (own: green; the partner's: pink for a girl, blue for a boy),
                      64 x 48, stretched with caps of 30
  avater_boy_default.png, avater_girl_default.png    the default portraits (39 x 39)
  avatar_male.png, avatar_female.png                 the portrait placeholders (39 x 39)
  heartSymbol.png     the heart around time headers (12 x 12)
  message_failed.png, message_unread.png             the failed mark and the unread dot (22 x 22)
  voice_playing0_l.png, voice_playing0_r.png         the still voice icon facing each side
  voice_<boy|girl>_playing<1-3>_<l|r>.png           the playing voice icon's three steps
  poke_icon.png       the poke's picture (50 x 50)
  quick_reply_<n>.png the 16 status pictures (50 x 50)
  plugin_<album|camera|diy|quickreply|poker>.png     the plug-in panel's buttons (60 x 60)
  quickReplyConfig.plist                             the 16 status texts and pictures

and, with a second folder, the devserver's chat fixtures (chat/photo200 and chat/photo800,
a PNG and a JPEG, were written once with OpenCV; here chat/emoji.gif: a three-frame animated big emoji (colour 0 transparent), delays
0.1, 0.2 and 0.3 s; chat/poke.png: a partner's poke picture):

    python3 app/chat/tools/make_chat_art.py resources devserver/fixtures
"""
import os
import plistlib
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


def clamp01(v):
    return max(0.0, min(1.0, v))


def rounded(x, y, w, h, r):
    """Coverage of a rounded rectangle."""
    cx = min(max(x + 0.5, r), w - r)
    cy = min(max(y + 0.5, r), h - r)
    d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
    return clamp01(r - d + 0.5)


def disc(x, y, cx, cy, r):
    d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
    return clamp01(r - d + 0.5)


def heart_cov(px, py, cx, cy, r):
    x = (px + 0.5 - cx) / r
    y = -(py + 0.5 - cy) / r
    v = (x * x + y * y - 1) ** 3 - x * x * y ** 3
    return 1.0 if v <= 0 else 0.0


def bubble(colour, border):
    def pixel(x, y):
        outer = rounded(x, y, 64, 48, 14)
        inner = rounded(x - 1, y - 1, 62, 46, 13)
        if outer <= 0:
            return (0, 0, 0, 0)
        c = colour if inner > 0.5 else border
        return (c[0], c[1], c[2], round(outer * 255))
    return pixel


def portrait(face, hair, initial_boy):
    def pixel(x, y):
        a = disc(x, y, 19.5, 19.5, 19.5)
        if a <= 0:
            return (0, 0, 0, 0)
        c = (235, 235, 240)
        if disc(x, y, 19.5, 16, 8) > 0.5:
            c = face
        elif disc(x, y, 19.5, 40, 15) > 0.5:
            c = hair
        if not initial_boy and 8 < x < 31 and 6 < y < 12:
            c = hair
        return (c[0], c[1], c[2], round(a * 255))
    return pixel


def voice_icon(colour, steps, right):
    # Three arcs opening towards the bubble's text: `steps` of them drawn.
    def pixel(x, y):
        xx = 21 - x if right else x
        d = ((xx - 2) ** 2 + (y - 11) ** 2) ** 0.5
        for i in range(steps):
            if abs(d - (5 + 5 * i)) < 1.3 and abs(y - 11) < (4 + 4 * i) and xx > 2:
                return colour + (255,)
        if d < 2.5:
            return colour + (255,)
        return (0, 0, 0, 0)
    return pixel


def icon(fg, bg, shape):
    def pixel(x, y):
        a = rounded(x, y, 50, 50, 12)
        if a <= 0:
            return (0, 0, 0, 0)
        c = fg if shape(x, y) else bg
        return (c[0], c[1], c[2], round(a * 255))
    return pixel


STATUSES = [
    (0, "我在看电视", "tv"), (1, "我在路上", "bus"), (2, "我在玩游戏", "game"), (3, "我在吃饭", "eat"),
    (4, "我在看书", "book"), (5, "我在电脑前", "pc"), (6, "我在开会", "meeting"), (7, "想你了", "heart"),
    (8, "我生气了", "angry"), (9, "我饿了", "hungry"), (10, "我在逛街", "shoping"), (11, "我在洗澡", "bathing"),
    (12, "我在厕所", "shit"), (13, "我在打电话", "tel"), (14, "早上好", "morning"), (15, "我要睡了", "sleep"),
]

STATUS_COLOURS = [
    (90, 160, 230), (120, 190, 100), (240, 160, 60), (230, 110, 90), (150, 120, 200), (80, 170, 170),
    (120, 120, 140), (235, 90, 130), (220, 60, 60), (240, 190, 80), (200, 110, 190), (100, 190, 230),
    (160, 130, 90), (90, 200, 140), (250, 200, 70), (70, 90, 160),
]


def glyph(n):
    """A simple mark per status: n dots in a ring, so the pictures tell apart."""
    import math
    points = [(25 + 13 * math.cos(2 * math.pi * i / (n + 1)), 25 + 13 * math.sin(2 * math.pi * i / (n + 1)))
              for i in range(n + 1)]

    def shape(x, y):
        return any(disc(x, y, px, py, 4) > 0.5 for px, py in points)
    return shape


def lzw_gif(path, width, height, palette, frames):
    """frames: [(indices bytes, delay in 1/100 s)]; a plain LZW of literal codes with a clear code every 12, so the table never widens the codes."""
    def lzw(indices, min_size):
        clear = 1 << min_size
        end = clear + 1
        size = min_size + 1
        out, acc, nbits = bytearray(), 0, 0

        def put(code):
            nonlocal acc, nbits
            acc |= code << nbits
            nbits += size
            while nbits >= 8:
                out.append(acc & 0xFF)
                acc >>= 8
                nbits -= 8
        put(clear)
        count = 0
        for i in indices:
            put(i)
            count += 1
            if count == 12:
                put(clear)
                count = 0
        put(end)
        if nbits:
            out.append(acc & 0xFF)
        blocks = bytearray()
        for i in range(0, len(out), 255):
            part = out[i:i + 255]
            blocks.append(len(part))
            blocks += part
        blocks.append(0)
        return blocks

    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0xF0 | 0x03, 0, 0)  # 16-entry global table
    for c in palette:
        data += bytes(c)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for indices, delay in frames:
        data += b"\x21\xF9\x04\x01" + struct.pack("<H", delay) + b"\x00\x00"  # index 0 transparent
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        data.append(4)
        data += lzw(indices, 4)
    data.append(0x3B)
    with open(path, "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "resources"
    png(os.path.join(out, "message_bubble.png"), 64, 48, bubble((200, 240, 180), (150, 200, 130)))
    png(os.path.join(out, "message_girl_bubble_on.png"), 64, 48, bubble((255, 220, 230), (230, 160, 185)))
    png(os.path.join(out, "message_boy_bubble_on.png"), 64, 48, bubble((210, 230, 255), (150, 185, 230)))
    png(os.path.join(out, "avater_boy_default.png"), 39, 39, portrait((250, 220, 190), (90, 140, 210), True))
    png(os.path.join(out, "avater_girl_default.png"), 39, 39, portrait((250, 220, 190), (230, 120, 160), False))
    png(os.path.join(out, "avatar_male.png"), 39, 39, portrait((225, 225, 230), (150, 170, 200), True))
    png(os.path.join(out, "avatar_female.png"), 39, 39, portrait((225, 225, 230), (210, 160, 180), False))
    png(os.path.join(out, "heartSymbol.png"), 12, 12,
        lambda x, y: (230, 80, 120, 255) if heart_cov(x, y, 6, 6.5, 4.6) else (0, 0, 0, 0))
    png(os.path.join(out, "message_failed.png"), 22, 22,
        lambda x, y: ((255, 255, 255, 255) if (9.5 <= x <= 11.5 and (4 <= y <= 13 or 15 <= y <= 17)) else
                      (220, 50, 50, round(disc(x, y, 11, 11, 10) * 255))))
    png(os.path.join(out, "message_unread.png"), 22, 22,
        lambda x, y: (230, 50, 50, round(disc(x, y, 5, 5, 4) * 255)))
    for side in ("l", "r"):
        png(os.path.join(out, "voice_playing0_%s.png" % side), 22, 22, voice_icon((90, 90, 100), 3, side == "l"))
        for sex, colour in (("boy", (60, 120, 210)), ("girl", (220, 90, 140))):
            for step in (1, 2, 3):
                png(os.path.join(out, "voice_%s_playing%d_%s.png" % (sex, step, side)), 22, 22,
                    voice_icon(colour, step, side == "l"))
    png(os.path.join(out, "poke_icon.png"), 50, 50,
        icon((255, 255, 255), (240, 110, 150), lambda x, y: heart_cov(x, y, 25, 26, 13)))
    for (n, _, _), colour in zip(STATUSES, STATUS_COLOURS):
        png(os.path.join(out, "quick_reply_%d.png" % n), 50, 50, icon((255, 255, 255), colour, glyph(n)))
    plugins = {
        "album": ((120, 180, 90), lambda x, y: 12 <= x <= 38 and 15 <= y <= 35 and not (15 <= x <= 35 and 18 <= y <= 32)),
        "camera": ((90, 140, 210), lambda x, y: disc(x, y, 25, 26, 9) > 0.5 or (10 <= x <= 40 and 16 <= y <= 18)),
        "diy": ((240, 160, 60), lambda x, y: abs(x - y) < 3 or abs(x + y - 50) < 3),
        "quickreply": ((160, 120, 200), lambda x, y: rounded(x - 10, y - 13, 30, 20, 6) > 0.5),
        "poker": ((235, 90, 130), lambda x, y: heart_cov(x, y, 25, 26, 12)),
    }
    for name, (colour, shape) in plugins.items():
        png(os.path.join(out, "plugin_%s.png" % name), 50, 50, icon((255, 255, 255), colour, shape))
    items = [{"id": n, "text": text, "img": "quick_reply_%d.png" % n} for n, text, _ in STATUSES]
    with open(os.path.join(out, "quickReplyConfig.plist"), "wb") as f:
        plistlib.dump({"items": items}, f, fmt=plistlib.FMT_XML)

    if len(sys.argv) > 2:
        fixtures = os.path.join(sys.argv[2], "chat")
        os.makedirs(fixtures, exist_ok=True)
        palette = [(255, 255, 255), (235, 90, 130), (90, 140, 210), (120, 190, 100)] + [(0, 0, 0)] * 12
        frames = []
        for step, delay in ((1, 10), (2, 20), (3, 30)):
            indices = bytes(step if heart_cov(x, y, 32, 33, 10 + 5 * step) else 0 for y in range(64) for x in range(64))
            frames.append((indices, delay))
        lzw_gif(os.path.join(fixtures, "emoji.gif"), 64, 64, palette, frames)
        png(os.path.join(fixtures, "poke.png"), 50, 50,
            icon((255, 255, 255), (90, 140, 210), lambda x, y: heart_cov(x, y, 25, 26, 13)))


if __name__ == "__main__":
    main()
