"""Images of the library dialogs' trees: the check box of a reference wave (unchecked, checked)
and the probe mark of a user probe. The layouts name them "Pop/...", beside image/."""


def images(lib):
    frame = (96, 104, 116, 255)
    white = (255, 255, 255, 255)
    blue = (37, 99, 235, 255)

    def tick(x, y):
        # Two strokes of a check mark.
        def near(ax, ay, bx, by, w):
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
            px, py = ax + t * dx, ay + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= w * w
        return near(0.24, 0.52, 0.43, 0.72, 0.08) or near(0.43, 0.72, 0.78, 0.3, 0.08)

    box = lib.rounded_rect(0.06, 0.06, 0.94, 0.94, 0.14)
    inner = lib.rounded_rect(0.16, 0.16, 0.84, 0.84, 0.08)
    return {
        "../Pop/unchecked.png": (16, [(box, frame), (inner, white)]),
        "../Pop/checked.png": (16, [(box, blue), (tick, white)]),
        "../Pop/Probe.png": (15, [(lib.rect(0.42, 0.04, 0.58, 0.34), frame),
                                  (lib.rounded_rect(0.26, 0.3, 0.74, 0.76, 0.1), blue),
                                  (lib.rect(0.46, 0.74, 0.54, 0.96), frame)]),
    }
