"""Images of the main window: the tool bar (run control, history, tools, caption buttons, the
connection state), the display-mode buttons and the device row of the connect dialog."""


def images(lib):
    rr, tri, rect, circle, sine = lib.rounded_rect, lib.triangle, lib.rect, lib.circle, lib.sine_stroke
    W = lib.WHITE
    dim = (150, 158, 168, 255)
    bg = lambda colour: (rr(0.04, 0.04, 0.96, 0.96, 0.18), colour)
    out = {}
    top = "../images/Topbar/"
    # start and stop: pressed (P) is the state shown while it applies, normal (N) otherwise
    out[top + "StartN.png"] = (32, [bg(lib.GREEN), (tri((0.36, 0.26), (0.36, 0.74), (0.76, 0.5)), W)])
    out[top + "StartP.png"] = (32, [bg(dim), (tri((0.36, 0.26), (0.36, 0.74), (0.76, 0.5)), W)])
    out[top + "StopN.png"] = (32, [bg(lib.RED), (rect(0.32, 0.32, 0.68, 0.68), W)])
    out[top + "StopP.png"] = (32, [bg(dim), (rect(0.32, 0.32, 0.68, 0.68), W)])
    out[top + "BufferBack.png"] = (32, [bg(lib.GREY), (tri((0.66, 0.26), (0.66, 0.74), (0.3, 0.5)), W)])
    out[top + "BufferFront.png"] = (32, [bg(lib.GREY), (tri((0.34, 0.26), (0.34, 0.74), (0.7, 0.5)), W)])
    out[top + "home.png"] = (32, [bg(lib.BLUE), (tri((0.2, 0.52), (0.8, 0.52), (0.5, 0.22)), W),
                                   (rect(0.3, 0.5, 0.7, 0.78), W)])
    out[top + "config.png"] = (32, [bg(lib.BLUE), (sine(0.16, 0.84, 0.5, 0.2, 0.09, 1.5), W)])
    out[top + "fullwnd.png"] = (32, [bg(lib.GREY), (rect(0.22, 0.22, 0.78, 0.78), W), (rect(0.3, 0.3, 0.7, 0.7), lib.GREY)])
    out[top + "undo.png"] = (32, [bg(lib.GREY), (tri((0.2, 0.5), (0.45, 0.28), (0.45, 0.72)), W), (rect(0.42, 0.44, 0.78, 0.56), W)])
    tools = {
        "Select": [(tri((0.32, 0.2), (0.32, 0.78), (0.72, 0.56)), W)],
        "hand": [(circle(0.5, 0.55, 0.22), W), (rect(0.34, 0.2, 0.66, 0.5), W)],
        "zoomin": [(circle(0.45, 0.45, 0.22), W), (circle(0.45, 0.45, 0.15), None), (rect(0.6, 0.6, 0.8, 0.8), W)],
        "zoomout": [(circle(0.45, 0.45, 0.22), W), (rect(0.33, 0.42, 0.57, 0.48), None), (rect(0.6, 0.6, 0.8, 0.8), W)],
        "winzoom": [(rect(0.2, 0.28, 0.8, 0.72), W), (rect(0.26, 0.34, 0.74, 0.66), None)],
    }
    for name, shapes in tools.items():
        for state, colour in (("N", lib.GREY), ("P", lib.BLUE)):
            fixed = [(inside, c if c is not None else colour) for inside, c in shapes]
            out[top + name + state + ".png"] = ((33, 25), [bg(colour)] + fixed)
    out[top + "min.png"] = (24, [(rect(0.25, 0.62, 0.75, 0.7), W)])
    out[top + "max.png"] = (24, [(rect(0.25, 0.25, 0.75, 0.75), W), (rect(0.31, 0.36, 0.69, 0.69), lib.DARK)])
    out[top + "restore.png"] = (24, [(rect(0.3, 0.3, 0.72, 0.72), W), (rect(0.36, 0.4, 0.66, 0.66), lib.DARK)])
    out[top + "close.png"] = (24, [(tri((0.25, 0.3), (0.3, 0.25), (0.75, 0.7)), W), (tri((0.25, 0.3), (0.7, 0.75), (0.75, 0.7)), W),
                                   (tri((0.75, 0.3), (0.7, 0.25), (0.25, 0.7)), W), (tri((0.75, 0.3), (0.3, 0.75), (0.25, 0.7)), W)])
    plug = [(rect(0.2, 0.4, 0.5, 0.6), W), (rect(0.5, 0.3, 0.7, 0.7), W), (rect(0.7, 0.36, 0.85, 0.42), W), (rect(0.7, 0.58, 0.85, 0.64), W)]
    out[top + "scopeConnect.png"] = ((51, 36), [bg(lib.GREEN)] + plug)
    out[top + "scopeDisconneckt.png"] = ((51, 36), [bg(lib.RED)] + plug)
    # display modes: enabled (en), disabled (dis), selected (sel)
    modes = {
        "Scp": [(sine(0.14, 0.86, 0.5, 0.22, 0.08, 1.5), W)],
        "FFT": [(rect(0.18, 0.55, 0.28, 0.8), W), (rect(0.36, 0.3, 0.46, 0.8), W), (rect(0.54, 0.45, 0.64, 0.8), W), (rect(0.72, 0.65, 0.82, 0.8), W)],
        "Digital": [(rect(0.12, 0.66, 0.36, 0.72), W), (rect(0.33, 0.3, 0.39, 0.72), W), (rect(0.36, 0.3, 0.64, 0.36), W),
                    (rect(0.61, 0.3, 0.67, 0.72), W), (rect(0.64, 0.66, 0.88, 0.72), W)],
    }
    for name, shapes in modes.items():
        for state, colour in (("en", lib.BLUE), ("dis", dim), ("sel", lib.GREEN)):
            out["../images/%s_%s.png" % (name, state)] = ((44, 32), [bg(colour)] + shapes)
    out["../Pop/device.png"] = (17, [bg(lib.BLUE), (sine(0.15, 0.85, 0.5, 0.25, 0.12, 1.0), W)])
    return out
