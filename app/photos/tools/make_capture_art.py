#!/usr/bin/env python3
"""Writes the stand-in art of the photo capture screens into the bundle folder:

  portrait_mask.png   the portraits' mask: a white disc on a transparent square (78 x 78, the
                      39-point portrait at scale 2), its edge smoothed over one pixel
  clipCustom.png      the crop window's overlay (stretched with caps of 40): a transparent middle
                      inside a white frame with heavier corner marks
  Filters.plist       the filter strip's list: one name for each of the twelve filters of the
                      filter group, in the group's order
  DIYResource.plist   the DIY frames: name, thumbnail, top and bottom decoration, band colour
                      (one frame has no colour: black bands; one has no top decoration)
  diy_thumb_N.png, diy_top_N.png, diy_bottom_N.png   the frames' pictures (scale 1)
  cam_flashoff_normal.png, cam_flashauto_normal.png, cam_flashon_normal.png
                      the camera's flash button: a bolt, crossed out for off, with a dot for auto
  camera_focus.png    the focus mark: a square outline with ticks (70 x 70)
  picker_titlebar_bg.png, picker_back_normal.png, picker_back_pressed.png
                      the single picker's title bar and back button

and, with a second folder, the devserver's album fixtures (album/large.png, album/small.png: a
seeded album photo; album/head.png: a portrait):

    python3 app/photos/tools/make_capture_art.py resources devserver/fixtures
"""
import math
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


def portrait_mask(x, y, side=78):
    radius = side / 2.0
    d = ((x + 0.5 - radius) ** 2 + (y + 0.5 - radius) ** 2) ** 0.5
    return (255, 255, 255, round(max(0.0, min(1.0, radius - d)) * 255))


def clip_window(x, y, side=100):
    edge = min(x, y, side - 1 - x, side - 1 - y)
    near_corner = (min(x, side - 1 - x) < 24) and (min(y, side - 1 - y) < 24)
    if edge < 2:
        return (255, 255, 255, 230)
    if near_corner and edge < 6:
        return (255, 255, 255, 255)
    return (0, 0, 0, 0)


FILTER_NAMES = ["原图", "LOMO", "复古", "反转片", "HDR", "黛安娜", "阳光", "炫丽", "胶片", "明信片", "老照片", "玻璃"]

# name, band colour (None: no colour), top decoration (False: none), motif colour
DIY_FRAMES = [
    ("粉心", (255, 182, 193), True, (230, 60, 110)),
    ("天蓝", (135, 206, 250), True, (30, 110, 200)),
    ("木纹", (139, 90, 43), True, (250, 220, 170)),
    ("夜色", None, True, (255, 215, 0)),
    ("简约", (245, 245, 245), False, (90, 90, 90)),
]


def heart(px, py, cx, cy, r):
    """True inside a heart of size r centred at (cx, cy)."""
    x = (px - cx) / r
    y = (cy - py) / r + 0.3
    return (x * x + y * y - 1) ** 3 - x * x * y ** 3 <= 0


def diy_top(motif):
    def pixel(x, y):
        for i in range(6):
            if heart(x, y, 27 + i * 53, 22, 13):
                return motif + (255,)
        if y >= 48:
            return motif + (140,)
        return (0, 0, 0, 0)
    return pixel


def diy_bottom(motif):
    def pixel(x, y):
        wave = 30 + 8 * math.sin(x / 320.0 * 4 * math.pi)
        if y >= wave:
            return motif + (200,)
        if y < 4:
            return motif + (120,)
        return (0, 0, 0, 0)
    return pixel


def diy_thumb(band, motif):
    band = band or (0, 0, 0)

    def pixel(x, y):
        if min(x, y, 95 - x, 95 - y) < 10:
            return band + (255,)
        if heart(x, y, 48, 46, 22):
            return motif + (255,)
        return (200, 200, 200, 255)
    return pixel


def bolt(x, y):
    """A lightning bolt in a 40 x 33 box."""
    # Two triangles: upper from (24,3) to (12,18) to (22,18); lower from (18,15) to (28,15) to (15,30).
    def inside(p, a, b, c):
        def side(u, v, w):
            return (u[0] - w[0]) * (v[1] - w[1]) - (v[0] - w[0]) * (u[1] - w[1])
        d1, d2, d3 = side(p, a, b), side(p, b, c), side(p, c, a)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)
    p = (x + 0.5, y + 0.5)
    return inside(p, (25, 3), (11, 19), (22, 19)) or inside(p, (17, 14), (29, 14), (14, 31))


def flash_icon(kind):
    def pixel(x, y):
        if kind == "off" and abs((x - 8) - (y - 2) * 24 / 29) < 1.6 and 2 <= y <= 31:
            return (255, 90, 90, 255)
        if kind == "auto" and (x - 33) ** 2 + (y - 8) ** 2 <= 16:
            return (255, 210, 0, 255)
        if bolt(x, y):
            return (255, 255, 255, 255) if kind != "on" else (255, 210, 0, 255)
        return (0, 0, 0, 0)
    return pixel


def focus_mark(x, y):
    edge = min(x, y, 69 - x, 69 - y)
    tick = (abs(x - 34.5) < 1.5 and (y < 10 or y > 59)) or (abs(y - 34.5) < 1.5 and (x < 10 or x > 59))
    if edge < 2 or tick:
        return (255, 214, 0, 255)
    return (0, 0, 0, 0)


def main(folder):
    png(os.path.join(folder, "portrait_mask.png"), 78, 78, portrait_mask)
    png(os.path.join(folder, "clipCustom.png"), 100, 100, clip_window)
    for kind in ("off", "auto", "on"):
        png(os.path.join(folder, f"cam_flash{kind}_normal.png"), 40, 33, flash_icon(kind))
    png(os.path.join(folder, "camera_focus.png"), 70, 70, focus_mark)
    png(os.path.join(folder, "picker_titlebar_bg.png"), 320, 44,
        lambda x, y: (int(236 - y * 1.2), int(96 - y * 0.6), int(140 - y * 0.8), 255))
    for name, shade in (("normal", 255), ("pressed", 190)):
        png(os.path.join(folder, f"picker_back_{name}.png"), 33, 33,
            lambda x, y, shade=shade: (shade, shade, shade, 255)
            if abs(y - 16.5) <= 11 and abs((x - 10) - abs(y - 16.5) * 0.8) < 2.2 else (0, 0, 0, 0))
    with open(os.path.join(folder, "Filters.plist"), "wb") as f:
        plistlib.dump([{"name": n} for n in FILTER_NAMES], f)
    frames = []
    for i, (name, band, top, motif) in enumerate(DIY_FRAMES):
        entry = {"name": name, "image": f"diy_thumb_{i}.png", "bottomImage": f"diy_bottom_{i}.png"}
        png(os.path.join(folder, f"diy_thumb_{i}.png"), 96, 96, diy_thumb(band, motif))
        png(os.path.join(folder, f"diy_bottom_{i}.png"), 320, 40, diy_bottom(motif))
        if top:
            entry["topImage"] = f"diy_top_{i}.png"
            png(os.path.join(folder, f"diy_top_{i}.png"), 320, 52, diy_top(motif))
        if band:
            entry["frameColor"] = {"Red": band[0], "Green": band[1], "Blue": band[2]}
        frames.append(entry)
    with open(os.path.join(folder, "DIYResource.plist"), "wb") as f:
        plistlib.dump(frames, f)


def sky(w, h):
    def pixel(x, y):
        t = y / (h - 1)
        sun = (x - w * 0.7) ** 2 + (y - h * 0.3) ** 2 <= (h * 0.12) ** 2
        if sun:
            return (255, 220, 120, 255)
        if y > h * 0.7:
            return (60, 140 + int(40 * (x / w)), 70, 255)
        return (int(90 + 100 * t), int(150 + 60 * t), 235, 255)
    return pixel


def fixtures(folder):
    album = os.path.join(folder, "album")
    os.makedirs(album, exist_ok=True)
    png(os.path.join(album, "large.png"), 320, 240, sky(320, 240))
    png(os.path.join(album, "small.png"), 100, 75, sky(100, 75))
    png(os.path.join(album, "head.png"), 80, 80, lambda x, y: (240, 150 + y, 120 + x, 255))


if __name__ == "__main__":
    main(sys.argv[1])
    if len(sys.argv) > 2:
        fixtures(sys.argv[2])
