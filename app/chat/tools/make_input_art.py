#!/usr/bin/env python3
"""Writes the stand-in art of the input bar and the voice recording into the bundle folder:

  input_bar_bg.png        the bar's background (8 x 8)
  input_strip_bg.png      the strip's background, a light fill under a top rule (24 x 42, caps 10)
  input_field_bg.png      the rounded text-field background (220 x 31, caps 100 and 10)
  input_voice.png, input_keyboard.png, input_emoji.png, input_more.png
                          the strip's round buttons (34 x 34)
  input_send.png          the send button's background (52 x 31)
  input_record.png, input_record_on.png
                          the hold-to-record button's background, up and held (220 x 31)
  voice_start.png, voice_reading1.png, voice_reading2.png, voice_reading3.png
                          the recording level pictures (140 x 140)
  voice_cancel.png        shown instead while the finger is outside the record button (140 x 140)

    python3 app/chat/tools/make_input_art.py resources
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_chat_art import png, rounded, disc  # noqa: E402


def round_button(colour, shape):
    def pixel(x, y):
        a = disc(x, y, 17, 17, 16.5)
        if a <= 0:
            return (0, 0, 0, 0)
        ring = disc(x, y, 17, 17, 15.3)
        c = (255, 255, 255) if shape(x, y) else colour
        if ring < 0.5:
            c = (150, 150, 160)
        return (c[0], c[1], c[2], round(a * 255))
    return pixel


def panel(marks):
    """The dark rounded square of the recording pictures with a microphone and marks(x, y) -> colour."""
    def pixel(x, y):
        a = rounded(x, y, 140, 140, 16)
        if a <= 0:
            return (0, 0, 0, 0)
        c = (40, 40, 48)
        mic = rounded(x - 42, y - 30, 24, 48, 12) > 0.5
        stand = (40 <= x <= 68 and 78 <= y <= 81) or (53 <= x <= 55 and 81 <= y <= 92) or (44 <= x <= 64 and 92 <= y <= 95)
        if mic or stand:
            c = (250, 250, 250)
        m = marks(x, y)
        if m:
            c = m
        return (c[0], c[1], c[2], round(a * 220))
    return pixel


def level(n):
    def marks(x, y):
        for i in range(n):
            bx = 82 + i * 12
            top = 70 - i * 14
            if bx <= x < bx + 8 and top <= y <= 84:
                return (120, 220, 140)
        return None
    return marks


def cancel(x, y):
    if 78 <= x <= 118 and 40 <= y <= 90 and (abs((x - 78) - (y - 40) * 0.8) < 3 or abs((118 - x) - (y - 40) * 0.8) < 3):
        return (240, 90, 90)
    return None


def main():
    out = sys.argv[1]
    png(os.path.join(out, "input_bar_bg.png"), 8, 8, lambda x, y: (242, 239, 240, 255))
    png(os.path.join(out, "input_strip_bg.png"), 24, 42,
        lambda x, y: (205, 200, 204, 255) if y == 0 else (248, 245, 246, 255))

    def field(x, y):
        outer = rounded(x, y, 220, 31, 8)
        inner = rounded(x - 1, y - 1, 218, 29, 7)
        if outer <= 0:
            return (0, 0, 0, 0)
        c = (255, 255, 255) if inner > 0.5 else (200, 195, 200)
        return (c[0], c[1], c[2], round(outer * 255))
    png(os.path.join(out, "input_field_bg.png"), 220, 31, field)

    grey = (120, 120, 135)
    png(os.path.join(out, "input_voice.png"), 34, 34, round_button(grey, lambda x, y: rounded(x - 13, y - 8, 8, 14, 4) > 0.5
                                                                     or (16 <= x <= 17 and 22 <= y <= 26)))
    png(os.path.join(out, "input_keyboard.png"), 34, 34, round_button(grey, lambda x, y: 8 <= x <= 26 and 11 <= y <= 23
                                                                        and ((x - 8) % 4 < 2 and (y - 11) % 4 < 2)))
    png(os.path.join(out, "input_emoji.png"), 34, 34, round_button((240, 170, 60), lambda x, y: disc(x, y, 12.5, 13, 2) > 0.5
                                                                     or disc(x, y, 21.5, 13, 2) > 0.5
                                                                     or (abs(((x - 17) ** 2 + (y - 17) ** 2) ** 0.5 - 7) < 1.2 and y > 19)))
    png(os.path.join(out, "input_more.png"), 34, 34, round_button((235, 100, 140), lambda x, y: (9 <= x <= 25 and 16 <= y <= 18)
                                                                    or (16 <= x <= 18 and 9 <= y <= 25)))

    def send(x, y):
        a = rounded(x, y, 52, 31, 8)
        return (235, 100, 140, round(a * 255)) if a > 0 else (0, 0, 0, 0)
    png(os.path.join(out, "input_send.png"), 52, 31, send)

    def record(colour):
        def pixel(x, y):
            outer = rounded(x, y, 220, 31, 8)
            inner = rounded(x - 1, y - 1, 218, 29, 7)
            if outer <= 0:
                return (0, 0, 0, 0)
            c = colour if inner > 0.5 else (190, 185, 190)
            return (c[0], c[1], c[2], round(outer * 255))
        return pixel
    png(os.path.join(out, "input_record.png"), 220, 31, record((250, 248, 249)))
    png(os.path.join(out, "input_record_on.png"), 220, 31, record((215, 210, 214)))

    png(os.path.join(out, "voice_start.png"), 140, 140, panel(level(0)))
    for n in (1, 2, 3):
        png(os.path.join(out, "voice_reading%d.png" % n), 140, 140, panel(level(n)))
    png(os.path.join(out, "voice_cancel.png"), 140, 140, panel(cancel))


if __name__ == "__main__":
    main()
