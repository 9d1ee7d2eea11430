"""A private X server for the user's road: Xvfb on a display of its own, the built programs started on it
as a user's desktop starts them, and pointer, keys, window lookups and screen pictures through xdotool.

No window manager runs: a close request is sent to the window the way a window manager sends it (the
WM_DELETE_WINDOW client message), through libX11 by ctypes.
"""
import ctypes
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

SCREEN = (1280, 1024)


class XServer:
    """Xvfb on the first free display; `env` is what a program started on it sees."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb")
        self.env.pop("WAYLAND_DISPLAY", None)

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    # ---- xdotool ----

    def xdotool(self, *args):
        out = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True,
                             timeout=30)
        return out.stdout

    def windows(self, pattern="."):
        """(id, name) of the visible windows whose name matches the Python regular expression `pattern`."""
        found = []
        for line in self.xdotool("search", "--onlyvisible", "--name", ".").split():
            wid = int(line)
            name = self.xdotool("getwindowname", wid).rstrip("\n")
            if re.search(pattern, name):
                found.append((wid, name))
        return found

    def wait_window(self, pattern, timeout=60.0, gone=False):
        """The first visible window whose name matches `pattern` (or None once none is left, with
        `gone`); raises AssertionError after `timeout` seconds."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            found = self.windows(pattern)
            if gone and not found:
                return None
            if found and not gone:
                return found[0]
            time.sleep(0.1)
        raise AssertionError("%s window %r after %.0f s; windows: %r" %
                             ("still a" if gone else "no", pattern, timeout, self.windows()))

    def geometry(self, wid):
        """(x, y, width, height) of a window on the screen."""
        out = self.xdotool("getwindowgeometry", "--shell", wid)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def stroke(self, points):
        """Presses the left button at the first point, moves through the others and releases."""
        x, y = points[0]
        self.xdotool("mousemove", x, y)
        self.xdotool("mousedown", 1)
        args = []
        for x, y in points[1:]:
            args += ["mousemove", x, y, "sleep", "0.01"]
        self.xdotool(*args)
        self.xdotool("mouseup", 1)

    def click(self, x, y, button=1):
        self.xdotool("mousemove", x, y, "click", button)

    def key(self, *keys):
        self.xdotool("key", "--delay", 30, *keys)

    def type(self, text):
        self.xdotool("type", "--delay", 20, text)

    # ---- pictures ----

    def grab(self):
        """The whole screen as an RGB picture (PIL)."""
        from PIL import ImageGrab
        return ImageGrab.grab(xdisplay=self.display).convert("RGB")

    # ---- close requests ----

    def request_close(self, wid):
        """Sends WM_DELETE_WINDOW to a window, as a window manager does for the close box."""
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        dpy = x11.XOpenDisplay(self.display.encode())
        if not dpy:
            raise RuntimeError("cannot open display " + self.display)

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                        ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

        event = Event()
        event.client.type = 33  # ClientMessage
        event.client.window = wid
        event.client.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        x11.XSendEvent(dpy, wid, 0, 0, ctypes.byref(event))
        x11.XFlush(dpy)
        x11.XCloseDisplay(dpy)


class Program:
    """One of the built programs started on `xserver` in a home folder of its own."""

    def __init__(self, xserver, path, args=(), home=None, cwd=None, extra_env=None):
        self.home = home or tempfile.mkdtemp(prefix="road-home-")
        self.runtime = runtime = os.path.join(self.home, ".runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(xserver.env, **(extra_env or {}))
        env.update(HOME=self.home, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                   TMPDIR=os.path.join(self.home, "tmp"))
        os.makedirs(env["TMPDIR"], exist_ok=True)
        self.log = open(os.path.join(self.home, "program.log"), "w+")
        self.proc = subprocess.Popen([path, *args], env=env, cwd=cwd or self.home, stdin=subprocess.DEVNULL,
                                     stdout=self.log, stderr=subprocess.STDOUT)

    def output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def wait(self, timeout=60.0):
        """The exit code; raises AssertionError when the program is still running after `timeout`."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end within %.0f s:\n%s" % (timeout, self.output()))

    def running(self):
        return self.proc.poll() is None

    def terminate(self):
        if self.running():
            self.proc.send_signal(signal.SIGTERM)

    def close(self, keep_home=False):
        if self.running():
            self.proc.kill()
            self.proc.wait()
        self.log.close()
        if not keep_home:
            shutil.rmtree(self.home, ignore_errors=True)


def caption_page(name):
    """(page, count) from a board window caption "<file> (<page>/<count>) ...", or None."""
    m = re.search(r"\((\d+)/(\d+)\)", name)
    return (int(m.group(1)), int(m.group(2))) if m else None
