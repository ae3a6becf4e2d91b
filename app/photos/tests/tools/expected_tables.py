#!/usr/bin/env python3
"""Writes the expected bytes of the imaging arithmetic, computed from the formulas alone, to
../data/expected_tables.txt (one "name hex" line each; whole tone tables and the HDR mix as SHA-256 digests). Run it after a deliberate change of a
formula and commit the new file; the C++ tests compare against it byte for byte."""
import hashlib
import math
import os
import struct


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


def clamp(v):
    return max(0, min(255, v))


def cdiv(a, b):  # C integer division (truncates toward zero)
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def slope(c):
    angle = 45 + (cdiv(44 * c, 240) if c >= 0 else cdiv(44 * c, 100))
    return f32(math.tan(f32(angle * 3.14159 / 180)))


def tone_lut(b, c, k, l):
    bb = cdiv(255 * b, 100)
    s = slope(c)
    base = []
    for j in range(256):
        v = j + bb
        d = -128 if v < 0 else (127 if v > 255 else v - 128)
        base.append(clamp(math.trunc(d * s + 128)))
    red, green, blue = list(base), list(base), list(base)
    if k != 0:
        o = math.trunc(f32(110.0 * f32(math.sin(f32(f32(f32(k * f32(3.14159)) * 0.5) / 100.0)))))
        m = math.trunc(-90 * math.sin(cdiv(-3 * k, 2) * 3.14159 / 100))
        for j in range(256):
            red[j] = clamp(red[j] - o)
            green[j] = clamp(green[j] + cdiv(o, 5) + cdiv(2 * m, 5))
            blue[j] = clamp(blue[j] - m)
    table = red + green + blue
    blocks = [0] * (64 * 768)
    if l != 0:
        h = slope(l)
        for i in range(64):
            for ci, chan in enumerate((red, green, blue)):
                for j in range(256):
                    blocks[768 * i + 256 * ci + j] = clamp(math.trunc((chan[j] - 4 * i) * h + 4 * i))
    return table + blocks


def curve_lut(xs, ys):
    out = []
    seg = 0
    n = len(xs)
    for v in range(256):
        while seg + 2 < n and v > xs[seg + 1]:
            seg += 1
        x0, y0, x1, y1 = xs[seg], ys[seg], xs[seg + 1], ys[seg + 1]
        if v == x0:
            e = y0
        elif v == x1:
            e = y1
        else:
            e = math.trunc(y0 + (v - x0) * (y1 - y0) / (x1 - x0))
        out.append(clamp(e))
    return out


def hdr_mix(a, m):
    t = (a * m) >> 7 if a < 128 else 255 - (((255 - a) * (255 - m)) >> 7)
    t = clamp(t)
    u = clamp(t + 2 * a - 255)
    return clamp((t + u) >> 1)


def beauty_tables():
    white = [255 - ((255 - v) * (255 - v)) // 255 for v in range(256)]

    def s(v):
        return clamp((v * v) >> 7 if v <= 126 else 255 - (((255 - v) ** 2) >> 7))

    mask = [255 - s(s(s(x))) for x in range(256)]
    light = curve_lut([0, 64, 127, 192, 255], [0, 84, 157, 212, 255])
    return white, mask, light


def beauty_row(white, smooth):
    """The beautified row of the 256-pixel ramp (i, 255 - i, 7i mod 256, 255), for smoothing
    apertures of 1 (the blur equals the grey copy, so every mask value is M[128])."""
    t, mask, light = beauty_tables()
    alpha = f32(f32(white) / f32(90.0))
    radius = f32(f32(f32(smooth) / f32(100.0)) * f32(41.0))
    k = mask[128]
    out = []
    for i in range(256):
        px = [i, 255 - i, (7 * i) % 256]
        if alpha > 0.01:
            px = [clamp(math.trunc(f32(f32(v) + f32(f32(t[v] - v) * alpha)))) for v in px]
        if radius > 0.1:
            assert (int(radius) // 2) * 2 + 1 == 1
            px = [clamp(v + (((light[v] - v) * k) >> 8)) for v in px]
        out += px + [255]
    return bytes(out)


RAMP = [(i, 255 - i, (7 * i) % 256) for i in range(256)]


def apply_curves(pixels, red, green, blue):
    tables = [curve_lut(*red), curve_lut(*green), curve_lut(*blue)]
    return [tuple(tables[c][p[c]] for c in range(3)) for p in pixels]


def apply_tone(pixels, b, c, k, l):
    t = tone_lut(b, c, k, l)
    out = []
    for p in pixels:
        if l == 0:
            out.append((t[p[0]], t[256 + p[1]], t[512 + p[2]]))
        else:
            base = 768 + 768 * ((p[0] + 2 * p[1] + p[2]) >> 4)
            out.append((t[base + p[0]], t[base + 256 + p[1]], t[base + 512 + p[2]]))
    return out


def row_hex(pixels):
    return bytes(v for p in pixels for v in (p[0], p[1], p[2], 255)).hex()


def grey(r, g, b):  # the weighted grey of the RGBA-to-grey conversion, in 14-bit fixed point
    return (r * 4899 + g * 9617 + b * 1868 + (1 << 13)) >> 14


def color_balance_tables(rng, cr, mg, yb):
    def hl(i):
        return 1.075 - 1.0 / (i / 16.0 + 1.0)

    def mid(i):
        t = (i - 127) / 127.0
        return 0.667 * (1 - t * t)

    transfer = {  # (range, positive) -> table
        (0, True): [mid(i) for i in range(256)], (0, False): [hl(255 - i) for i in range(256)],
        (1, True): [mid(i) for i in range(256)], (1, False): [mid(i) for i in range(256)],
        (2, True): [hl(i) for i in range(256)], (2, False): [mid(i) for i in range(256)],
    }
    out = []
    for axis, amount in enumerate((cr, mg, yb)):
        amounts = [amount if r == rng else 0 for r in range(3)]
        table = []
        for i in range(256):
            total = sum(amounts[r] * transfer[(r, amounts[r] > 0)][i] for r in range(3))
            table.append(clamp(i + math.trunc(total)))
        out += table
    return bytes(out)


def oil_fixture(w, h):
    return [[((x * 37 + y * 91) % 256, (x * 53 + y * 17) % 256, (x * 11 + y * 29) % 256) for x in range(w)]
            for y in range(h)]


def oil_paint(img, r):
    h, w = len(img), len(img[0])
    out = []
    for y in range(h):
        for x in range(w):
            hist = [[0] * 32 for _ in range(3)]
            for yy in range(max(0, y - r), min(h - 1, y + r) + 1):
                for xx in range(max(0, x - r), min(w - 1, x + r) + 1):
                    for c in range(3):
                        hist[c][img[yy][xx][c] >> 3] += 1
            px = []
            for c in range(3):
                best = 0
                for b in range(1, 32):
                    if hist[c][b] > hist[c][best]:
                        best = b
                px.append(best * 8)
            out.append(tuple(px))
    return out


def main():
    lines = []
    for params in [(0, 0, 0, 0), (10, 30, 0, 0), (0, 25, -3, 0), (100, 0, 0, 0), (0, 100, 0, 0),
                   (0, -100, 0, 0), (0, 0, 0, 10), (5, 20, 0, 40), (-5, 15, 0, 0), (0, 0, 0, -20),
                   (0, 25, -3, 61), (-10, 15, 0, 0), (0, 0, 0, 60)]:
        name = 'tone_%d_%d_%d_%d' % params
        table = bytes(tone_lut(*params))
        lines.append('%s %s' % (name, table[:768].hex()))
        lines.append('%s_sha256 %s' % (name, hashlib.sha256(table).hexdigest()))
    curves = {
        'curve_identity': ([0, 255], [0, 255]),
        'curve_lomo': ([0, 50, 101, 145, 198, 255], [0, 30, 101, 166, 221, 255]),
        'curve_short': ([0, 100], [0, 150]),
        'curve_late_start': ([20, 255], [40, 255]),
        'curve_diana_red': ([0, 30, 94, 221, 255], [17, 15, 72, 231, 231]),
    }
    for name, (xs, ys) in curves.items():
        lines.append('%s %s' % (name, bytes(curve_lut(xs, ys)).hex()))
    mix = bytes(hdr_mix(a, m) for a in range(256) for m in range(256))
    lines.append('hdr_mix_sha256 %s' % hashlib.sha256(mix).hexdigest())
    lines.append('hdr_mix_row100 %s' % mix[256 * 100:256 * 101].hex())
    white, mask, light = beauty_tables()
    lines.append('beauty_white %s' % bytes(white).hex())
    lines.append('beauty_mask %s' % bytes(mask).hex())
    lines.append('beauty_light %s' % bytes(light).hex())
    for white, smooth in [(90, 0), (50, 0), (0, 1), (50, 1), (100, 2)]:
        lines.append('beauty_ramp_%d_%d %s' % (white, smooth, beauty_row(white, smooth).hex()))
    diana = apply_curves(RAMP, ([0, 30, 94, 221, 255], [17, 15, 72, 231, 231]),
                         ([0, 18, 96, 189, 255], [0, 28, 103, 179, 255]),
                         ([0, 11, 126, 198, 255], [34, 34, 113, 150, 150]))
    diana = apply_tone(apply_tone(diana, 10, 30, 0, 0), 0, 0, 0, 10)
    lines.append('filter_diana_ramp %s' % row_hex(diana))
    allc = ([0, 43, 63, 189, 217, 255], [28, 26, 33, 193, 222, 255])
    cross = apply_curves(RAMP, allc, allc, allc)
    cross = apply_curves(cross, ([0, 53, 211, 255], [27, 71, 255, 255]),
                         ([0, 29, 51, 186, 255], [34, 29, 41, 244, 244]),
                         ([0, 52, 87, 141, 197, 255], [51, 113, 134, 153, 215, 215]))
    lines.append('filter_curve3_ramp %s' % row_hex(cross))
    flats = [(0, 0, 0), (255, 255, 255), (100, 150, 200), (250, 20, 128)]
    out = []
    for r, g, b in flats:
        m = 255 - grey(r, g, b)
        out.append((hdr_mix(r, m), hdr_mix(g, m), hdr_mix(b, m)))
    lines.append('filter_hdr_flats %s' % row_hex(out))
    for params in [(2, 15, 0, -15), (0, 10, 10, -30), (1, 50, -50, 100), (0, -100, 100, -40)]:
        lines.append('color_balance_%d_%d_%d_%d %s' % (params + (color_balance_tables(*params).hex(),)))
    lines.append('oil_r1_7x5 %s' % row_hex(oil_paint(oil_fixture(7, 5), 1)))
    lines.append('oil_r2_7x5 %s' % row_hex(oil_paint(oil_fixture(7, 5), 2)))
    gray = []
    for r, g, b in RAMP:
        v = clamp(math.trunc(math.trunc(0.3 * r + 0.59 * g + 0.11 * b) * 0.9))
        gray.append((v, v, v))
    lines.append('filter_gray_ramp %s' % row_hex(gray))
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, '..', 'data', 'expected_tables.txt'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
