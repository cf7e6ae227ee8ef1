"""The channel tabs of the decode result panel: a letter badge per channel, plain when the tab
is not selected (1) and filled in the channel's colour when it is (2)."""

COLOURS = {"A": (255, 214, 10, 255), "B": (64, 196, 255, 255), "C": (255, 92, 160, 255), "D": (80, 220, 120, 255)}

# Letters drawn from strokes in unit coordinates.
STROKES = {
    "A": [((0.30, 0.80), (0.50, 0.20)), ((0.50, 0.20), (0.70, 0.80)), ((0.38, 0.58), (0.62, 0.58))],
    "B": [((0.34, 0.20), (0.34, 0.80)), ((0.34, 0.20), (0.58, 0.20)), ((0.58, 0.20), (0.64, 0.34)),
          ((0.64, 0.34), (0.58, 0.49)), ((0.34, 0.49), (0.60, 0.49)), ((0.60, 0.49), (0.67, 0.65)),
          ((0.67, 0.65), (0.60, 0.80)), ((0.34, 0.80), (0.60, 0.80))],
    "C": [((0.66, 0.24), (0.46, 0.20)), ((0.46, 0.20), (0.34, 0.34)), ((0.34, 0.34), (0.34, 0.66)),
          ((0.34, 0.66), (0.46, 0.80)), ((0.46, 0.80), (0.66, 0.76))],
    "D": [((0.34, 0.20), (0.34, 0.80)), ((0.34, 0.20), (0.54, 0.20)), ((0.54, 0.20), (0.66, 0.36)),
          ((0.66, 0.36), (0.66, 0.64)), ((0.66, 0.64), (0.54, 0.80)), ((0.54, 0.80), (0.34, 0.80))],
}


def segment(a, b, width):
    (x0, y0), (x1, y1) = a, b
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx - x, y0 + t * dy - y
        return px * px + py * py <= (width / 2) ** 2
    return inside


def images(lib):
    out = {}
    for letter, colour in COLOURS.items():
        strokes = STROKES[letter]
        plain = [(lib.rounded_rect(0.06, 0.06, 0.94, 0.94, 0.2), (225, 229, 235, 255))]
        plain += [(segment(a, b, 0.12), lib.GREY) for a, b in strokes]
        filled = [(lib.rounded_rect(0.06, 0.06, 0.94, 0.94, 0.2), colour)]
        filled += [(segment(a, b, 0.12), lib.DARK) for a, b in strokes]
        # The layouts name them below the skin folder as images/Decode_<letter><1|2>.png.
        out[f"../images/Decode_{letter}1.png"] = (20, plain)
        out[f"../images/Decode_{letter}2.png"] = (20, filled)
    return out
