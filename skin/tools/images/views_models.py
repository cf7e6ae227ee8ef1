"""Images of the cursor readout (lock buttons) and the over-range badge."""


def images(lib):
    body = (lib.rounded_rect(0.22, 0.46, 0.78, 0.9, 0.08), lib.GREY)
    hole = (lib.rect(0.47, 0.6, 0.53, 0.76), lib.WHITE)

    def shackle(x0, x1, top, bottom):
        outer = lib.rounded_rect(x0, top, x1, bottom, (x1 - x0) / 2)
        inner = lib.rounded_rect(x0 + 0.08, top + 0.08, x1 - 0.08, bottom + 0.2, (x1 - x0) / 2 - 0.08)
        return (lambda x, y: outer(x, y) and not inner(x, y) and y <= bottom, lib.GREY)

    return {
        "../images/Locked.png": (16, [shackle(0.32, 0.68, 0.1, 0.5), body, hole]),
        "../images/UnLocked.png": (16, [shackle(0.5, 0.86, 0.04, 0.4), body, hole]),
        "../images/OverRange.png": ((14, 14), [(lib.rounded_rect(0.02, 0.02, 0.98, 0.98, 0.25), lib.RED),
                                               (lib.rect(0.43, 0.18, 0.57, 0.6), lib.WHITE),
                                               (lib.rect(0.43, 0.7, 0.57, 0.82), lib.WHITE)]),
    }
