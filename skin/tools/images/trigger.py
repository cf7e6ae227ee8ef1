"""Images of the trigger dialog and the step buttons beside its edits: the up and down arrows
(also the main window's collapse and expand buttons) and the kind buttons' marks, the selected
kind's in blue. The layouts name them "Pop/...", beside image/."""


def images(lib):
    arrow = (70, 80, 92, 255)
    blue = (37, 99, 235, 255)
    pale = (236, 240, 245, 255)
    edge = (190, 198, 208, 255)
    return {
        "../Pop/DeployUp.png": (16, [(lib.triangle((0.5, 0.28), (0.16, 0.72), (0.84, 0.72)), arrow)]),
        "../Pop/DeployDown.png": (16, [(lib.triangle((0.16, 0.28), (0.84, 0.28), (0.5, 0.72)), arrow)]),
        "../Pop/TriMethSelDown.png": ((8, 22), [(lib.rounded_rect(0.0, 0.0, 1.0, 1.0, 0.3), blue)]),
        "../Pop/TriMethSelNormal.png": ((8, 22), [(lib.rounded_rect(0.0, 0.0, 1.0, 1.0, 0.3), edge),
                                                   (lib.rounded_rect(0.2, 0.06, 0.8, 0.94, 0.2), pale)]),
    }
