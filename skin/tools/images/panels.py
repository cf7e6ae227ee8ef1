"""Images of the main window's panels: the channel buttons (on and off, in the parameter area
and in the channel bar), the trigger buttons, the trigger-settings button and the thirteen
range-state dials."""
import math

# 5 x 7 block letters.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
}

# The channels' trace colours (red, green, blue from the Windows colour values).
COLOURS = {"A": (242, 92, 1, 255), "B": (80, 169, 1, 255), "C": (0, 137, 233, 255), "D": (153, 50, 204, 255),
           "T": (230, 170, 20, 255)}


def letter(lib, ch, x0, y0, height):
    """The glyph as rectangles, its top-left corner at (x0, y0), `height` tall (unit coordinates)."""
    cell = height / 7.0
    out = []
    for row, bits in enumerate(GLYPHS[ch]):
        for col, bit in enumerate(bits):
            if bit == "1":
                out.append(lib.rect(x0 + col * cell, y0 + row * cell, x0 + (col + 1) * cell, y0 + (row + 1) * cell))
    return out


def needle(angle, length):
    """A thin wedge from the dial's centre towards `angle` (radians, 0 = right, counter-clockwise)."""
    tip = (0.5 + length * math.cos(angle), 0.55 - length * math.sin(angle))
    side = angle + math.pi / 2
    w = 0.06
    a = (0.5 + w * math.cos(side), 0.55 - w * math.sin(side))
    b = (0.5 - w * math.cos(side), 0.55 + w * math.sin(side))
    return a, b, tip


def images(lib):
    rr, tri, circle = lib.rounded_rect, lib.triangle, lib.circle
    W = lib.WHITE
    dim = (150, 158, 168, 255)
    out = {}
    for ch, colour in COLOURS.items():
        glyph = letter(lib, ch, 0.33, 0.25, 0.5)
        lower = ch.lower()
        # Parameter area: a round button, filled in the channel's colour when on.
        out["../images/%s_on.png" % lower] = (30, [(circle(0.5, 0.5, 0.46), colour)] + [(g, W) for g in glyph])
        out["../images/%s_off.png" % lower] = (30, [(circle(0.5, 0.5, 0.46), dim), (circle(0.5, 0.5, 0.38), W)] +
                                               [(g, dim) for g in glyph])
        # Channel bar: a square tab, 1 on and 2 off.
        out["../images/%s1.png" % ch] = (30, [(rr(0.06, 0.06, 0.94, 0.94, 0.16), colour)] + [(g, W) for g in glyph])
        out["../images/%s2.png" % ch] = (30, [(rr(0.06, 0.06, 0.94, 0.94, 0.16), dim)] + [(g, W) for g in glyph])
    # The trigger-settings button shows the trigger set: blue when it can be used, grey when not.
    # Trig: a rising edge; TrigFall: a falling one; TrigBoth: either edge; TrigPulsePos and
    # TrigPulseNeg: a positive or negative pulse; TrigWindow: a signal crossing a window of two
    # levels; TrigDropout: an edge followed by a stretch that stays.
    rect = lib.rect
    symbols = {
        "Trig": [(rect(0.18, 0.66, 0.45, 0.74), W), (rect(0.41, 0.26, 0.49, 0.74), W),
                 (rect(0.45, 0.26, 0.82, 0.34), W), (tri((0.3, 0.5), (0.6, 0.5), (0.45, 0.32)), W)],
        "TrigFall": [(rect(0.18, 0.26, 0.45, 0.34), W), (rect(0.41, 0.26, 0.49, 0.74), W),
                     (rect(0.45, 0.66, 0.82, 0.74), W), (tri((0.3, 0.5), (0.6, 0.5), (0.45, 0.68)), W)],
        "TrigBoth": [(rect(0.1, 0.66, 0.3, 0.74), W), (rect(0.26, 0.26, 0.34, 0.74), W),
                     (rect(0.3, 0.26, 0.7, 0.34), W), (rect(0.66, 0.26, 0.74, 0.74), W),
                     (rect(0.7, 0.66, 0.9, 0.74), W), (tri((0.16, 0.52), (0.44, 0.52), (0.3, 0.36)), W),
                     (tri((0.56, 0.48), (0.84, 0.48), (0.7, 0.64)), W)],
        "TrigPulsePos": [(rect(0.12, 0.66, 0.34, 0.74), W), (rect(0.3, 0.26, 0.38, 0.74), W),
                         (rect(0.34, 0.26, 0.66, 0.34), W), (rect(0.62, 0.26, 0.7, 0.74), W),
                         (rect(0.66, 0.66, 0.88, 0.74), W)],
        "TrigPulseNeg": [(rect(0.12, 0.26, 0.34, 0.34), W), (rect(0.3, 0.26, 0.38, 0.74), W),
                         (rect(0.34, 0.66, 0.66, 0.74), W), (rect(0.62, 0.26, 0.7, 0.74), W),
                         (rect(0.66, 0.26, 0.88, 0.34), W)],
        "TrigWindow": [(rect(0.1, 0.36, 0.9, 0.4), W), (rect(0.1, 0.6, 0.9, 0.64), W),
                       (rect(0.14, 0.78, 0.45, 0.84), W), (rect(0.42, 0.16, 0.48, 0.84), W),
                       (rect(0.45, 0.16, 0.86, 0.22), W)],
        "TrigDropout": [(rect(0.12, 0.66, 0.3, 0.74), W), (rect(0.26, 0.26, 0.34, 0.74), W),
                        (rect(0.3, 0.26, 0.88, 0.34), W), (rect(0.44, 0.52, 0.8, 0.56), W),
                        (tri((0.38, 0.54), (0.46, 0.47), (0.46, 0.61)), W),
                        (tri((0.86, 0.54), (0.78, 0.47), (0.78, 0.61)), W)],
    }
    for name, shapes in symbols.items():
        out["../images/%s_en.png" % name] = (30, [(rr(0.04, 0.04, 0.96, 0.96, 0.18), lib.BLUE)] + shapes)
        out["../images/%s_dis.png" % name] = (30, [(rr(0.04, 0.04, 0.96, 0.96, 0.18), dim)] + shapes)
    # Range-state dials: 01 off (grey), 02-12 the needle sweeping left to right, 13 automatic.
    for n in range(1, 14):
        face = dim if n == 1 else (lib.GREEN if n == 13 else lib.BLUE)
        shapes = [(circle(0.5, 0.55, 0.44), face), (circle(0.5, 0.55, 0.36), W)]
        if n == 13:
            shapes += [(g, lib.GREEN) for g in letter(lib, "A", 0.36, 0.36, 0.38)]
        else:
            angle = math.pi * (1.0 - (max(n, 2) - 2) / 10.0) if n > 1 else math.pi * 1.1
            shapes.append((tri(*needle(angle, 0.34)), lib.DARK))
            shapes.append((circle(0.5, 0.55, 0.07), lib.DARK))
        out["../images/RangeState%02d.png" % n] = (30, shapes)
    return out
