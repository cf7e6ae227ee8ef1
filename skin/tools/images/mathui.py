"""Images of the math-channel dialogs: the check boxes of the formula tree and the button that
opens (chevron down) and closes (chevron up) the formula editor's function panel, each in its
normal, pressed and hover look. They live in the skin's Pop/ folder."""


def images(lib):
    border = (96, 108, 122, 255)
    face = (250, 251, 252, 255)
    tick = (32, 120, 220, 255)

    def check_mark(x, y):
        # Two strokes of a tick, as distance to segments.
        def near(ax, ay, bx, by, w):
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
            px, py = ax + t * dx - x, ay + t * dy - y
            return px * px + py * py <= w * w
        return near(0.24, 0.52, 0.43, 0.72, 0.08) or near(0.43, 0.72, 0.78, 0.28, 0.08)

    box = [(lib.rounded_rect(0.06, 0.06, 0.94, 0.94, 0.16), border),
           (lib.rounded_rect(0.14, 0.14, 0.86, 0.86, 0.1), face)]

    def chevron(up):
        def inside(x, y):
            yy = 1.0 - y if up else y
            # a "V" of width 0.12 between x 0.25 and 0.75
            centre = 0.38 + 0.3 * (0.5 - abs(x - 0.5)) / 0.25
            return 0.25 <= x <= 0.75 and abs(yy - centre) <= 0.07
        return inside

    out = {}
    looks = {"Normal": (228, 232, 237, 255), "Down": (176, 190, 206, 255), "Select": (205, 220, 240, 255)}
    for look, colour in looks.items():
        for prefix, up in (("AdDeploy", False), ("AdInDeploy", True)):
            out[f"../Pop/{prefix}{look}.png"] = (
                24, [(lib.rounded_rect(0.04, 0.04, 0.96, 0.96, 0.2), colour), (chevron(up), (60, 70, 84, 255))])
    return out
