"""Images of the message box: the four kinds of message (error, question, warning, information)."""
import math


def images(lib):
    W = lib.WHITE
    red, blue, amber = lib.RED, lib.BLUE, (232, 160, 20, 255)
    disc = lib.circle(0.5, 0.5, 0.46)

    def bar(x0, y0, x1, y1, width):
        """A stroke of the width from (x0, y0) to (x1, y1), square ends."""
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy)

        def inside(x, y):
            t = ((x - x0) * dx + (y - y0) * dy) / (length * length)
            d = abs((x - x0) * dy - (y - y0) * dx) / length
            return 0 <= t <= 1 and d <= width / 2
        return inside

    def hook(cx, cy, r, width):
        """The bow of a question mark: a ring from the left round over the top to below right."""
        def inside(x, y):
            d = math.hypot(x - cx, y - cy)
            angle = math.degrees(math.atan2(cy - y, x - cx))  # 0 right, 90 up
            return abs(d - r) <= width / 2 and (angle >= -60 or angle <= -170)
        return inside

    return {
        "../images/BoxError.png": (32, [(disc, red), (bar(0.32, 0.32, 0.68, 0.68, 0.11), W),
                                        (bar(0.68, 0.32, 0.32, 0.68, 0.11), W)]),
        "../images/BoxQuestion.png": (32, [(disc, blue), (hook(0.5, 0.37, 0.14, 0.1), W),
                                           (bar(0.5, 0.49, 0.5, 0.62, 0.1), W), (lib.circle(0.5, 0.75, 0.06), W)]),
        "../images/BoxWarning.png": (32, [(lib.triangle((0.5, 0.06), (0.96, 0.9), (0.04, 0.9)), amber),
                                          (lib.rect(0.45, 0.34, 0.55, 0.66), lib.DARK),
                                          (lib.circle(0.5, 0.76, 0.06), lib.DARK)]),
        "../images/BoxInformation.png": (32, [(disc, blue), (lib.circle(0.5, 0.27, 0.065), W),
                                              (lib.rect(0.45, 0.4, 0.55, 0.76), W)]),
    }
