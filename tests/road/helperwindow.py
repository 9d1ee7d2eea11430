"""Another program's window for the user's road, made through libX11 by ctypes: a plain window that
counts the button presses it receives, and a look at any window's input region (the SHAPE extension)."""
import ctypes

BUTTON_PRESS = 4
BUTTON_PRESS_MASK = 1 << 2
SHAPE_INPUT = 2


class _XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort)]


def _x11():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                        ctypes.c_ulong]
    for name, args in (("XSelectInput", [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]),
                       ("XStoreName", [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]),
                       ("XMapWindow", [ctypes.c_void_p, ctypes.c_ulong]),
                       ("XLowerWindow", [ctypes.c_void_p, ctypes.c_ulong]),
                       ("XDestroyWindow", [ctypes.c_void_p, ctypes.c_ulong]),
                       ("XFlush", [ctypes.c_void_p]),
                       ("XSync", [ctypes.c_void_p, ctypes.c_int]),
                       ("XPending", [ctypes.c_void_p]),
                       ("XNextEvent", [ctypes.c_void_p, ctypes.c_void_p]),
                       ("XCloseDisplay", [ctypes.c_void_p]),
                       ("XConnectionNumber", [ctypes.c_void_p]),
                       ("XFree", [ctypes.c_void_p])):
        getattr(x11, name).argtypes = args
    return x11


class HelperWindow:
    """A window of another program covering `area` (x, y, width, height) below every other window."""

    def __init__(self, display, area, name="helper"):
        self.x11 = _x11()
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        root = self.x11.XDefaultRootWindow(self.dpy)
        x, y, w, h = area
        self.wid = self.x11.XCreateSimpleWindow(self.dpy, root, x, y, w, h, 0, 0, 0x808080)
        self.x11.XSelectInput(self.dpy, self.wid, BUTTON_PRESS_MASK)
        self.x11.XStoreName(self.dpy, self.wid, name.encode())
        self.x11.XMapWindow(self.dpy, self.wid)
        self.x11.XLowerWindow(self.dpy, self.wid)
        self.x11.XSync(self.dpy, 0)
        self.count = 0

    def fileno(self):
        """The connection to the X server: readable when a press has come."""
        return self.x11.XConnectionNumber(self.dpy)

    def presses(self):
        """The button presses the window received so far."""
        event = (ctypes.c_long * 24)()
        while self.x11.XPending(self.dpy):
            self.x11.XNextEvent(self.dpy, event)
            if ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0] == BUTTON_PRESS:
                self.count += 1
        return self.count

    def close(self):
        self.x11.XDestroyWindow(self.dpy, self.wid)
        self.x11.XCloseDisplay(self.dpy)


def input_region(display, wid):
    """The input region of window `wid` as a list of (x, y, width, height) in its own coordinates."""
    x11 = _x11()
    ext = ctypes.CDLL("libXext.so.6")
    ext.XShapeGetRectangles.restype = ctypes.POINTER(_XRectangle)
    ext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError("cannot open display " + display)
    try:
        count, ordering = ctypes.c_int(0), ctypes.c_int(0)
        rects = ext.XShapeGetRectangles(dpy, wid, SHAPE_INPUT, ctypes.byref(count), ctypes.byref(ordering))
        found = [(rects[i].x, rects[i].y, rects[i].width, rects[i].height) for i in range(count.value)]
        if rects:
            x11.XFree(rects)
        return found
    finally:
        x11.XCloseDisplay(dpy)


def covers(region, point):
    """Whether one of the rectangles of `region` holds `point` (x, y)."""
    px, py = point
    return any(x <= px < x + w and y <= py < y + h for x, y, w, h in region)
