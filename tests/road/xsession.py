"""A private X server for the user's road: Xvfb on a display of its own, the built programs started on it
as a user's desktop starts them, and pointer, keys, window lookups and screen pictures through xdotool.

No window manager runs: a close request is sent to the window the way a window manager sends it (the
WM_DELETE_WINDOW client message), through libX11 by ctypes.
"""
import ctypes
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import time

SCREEN = (1280, 1024)


def poll(state, timeout, failure, changes):
    """The first true value of `state()`, asked at once and again after each change `changes` reports;
    AssertionError with `failure()` once `timeout` seconds have passed without one."""
    end = time.monotonic() + timeout
    while True:
        value = state()
        if value:
            return value
        left = end - time.monotonic()
        if left <= 0:
            raise AssertionError(failure())
        changes.wait(left)


class _Libc:
    """The inotify calls of the C library."""

    IN_MODIFY, IN_CLOSE_WRITE, IN_MOVED_TO, IN_CREATE, IN_DELETE, IN_ONLYDIR = (
        0x2, 0x8, 0x80, 0x100, 0x200, 0x1000000)
    IN_NONBLOCK, IN_CLOEXEC = 0o4000, 0o2000000

    def __init__(self):
        self.c = ctypes.CDLL(None, use_errno=True)
        self.c.inotify_init1.argtypes = [ctypes.c_int]
        self.c.inotify_add_watch.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_uint32]


_IGNORE_X_ERRORS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda dpy, error: 0)


class Changes:
    """What may change a state a road waits on, each reported as it happens: in the X server, windows
    made, mapped, moved, renamed, focused or given another input region, anything drawn (DAMAGE on the
    root window, which takes in every window) and a new owner of a selection asked for; in the folders the road watches, files made, written or moved in; the end of the
    processes it follows. `wait` returns at the next one."""

    SUBSTRUCTURE_NOTIFY, FOCUS_CHANGE, PROPERTY_CHANGE = 1 << 19, 1 << 21, 1 << 22
    DAMAGE_REPORT_NON_EMPTY = 3
    SHAPE_NOTIFY = 1
    SET_SELECTION_OWNER = 1

    def __init__(self, display):
        self.x11 = x11 = ctypes.CDLL("libX11.so.6")
        self.xdamage = xdamage = ctypes.CDLL("libXdamage.so.1")
        self.xext = xext = ctypes.CDLL("libXext.so.6")
        self.xfixes = xfixes = ctypes.CDLL("libXfixes.so.3")
        xfixes.XFixesSelectSelectionInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                                      ctypes.c_ulong]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XGetSelectionOwner.restype = ctypes.c_ulong
        x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xext.XShapeSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                  ctypes.POINTER(ctypes.c_int)]
        xdamage.XDamageCreate.restype = ctypes.c_ulong
        xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        xdamage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        # A window may go between the listing of the windows and the selection of its changes.
        x11.XSetErrorHandler(_IGNORE_X_ERRORS)
        self.dpy = x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        self.root = x11.XDefaultRootWindow(self.dpy)
        x11.XSelectInput(self.dpy, self.root, self.SUBSTRUCTURE_NOTIFY | self.PROPERTY_CHANGE)
        event, error = ctypes.c_int(), ctypes.c_int()
        if not xdamage.XDamageQueryExtension(self.dpy, ctypes.byref(event), ctypes.byref(error)):
            raise RuntimeError("the X server has no DAMAGE extension")
        self.damage = xdamage.XDamageCreate(self.dpy, self.root, self.DAMAGE_REPORT_NON_EMPTY)
        self.libc = _Libc()
        self.inotify = self.libc.c.inotify_init1(_Libc.IN_NONBLOCK | _Libc.IN_CLOEXEC)
        if self.inotify < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        self.trees = set()
        self.processes = {}  # pid: its process descriptor, until it has ended
        self.other = set()  # more descriptors that are readable when something changed
        self.linked = []  # the changes of other X servers the road waits on too
        self._rearm()

    def watch_tree(self, folder):
        """Files made, written or moved in anywhere below `folder` are changes."""
        self.trees.add(folder)
        self._watch_folders()

    def forget_tree(self, folder):
        self.trees.discard(folder)

    def selection_owner(self, name):
        """The window owning the selection `name` (0 for none); from now on its new owners are changes."""
        atom = self.x11.XInternAtom(self.dpy, name.encode(), 0)
        self.xfixes.XFixesSelectSelectionInput(self.dpy, self.root, atom, self.SET_SELECTION_OWNER)
        return self.x11.XGetSelectionOwner(self.dpy, atom)

    def follow(self, pid):
        """The end of the process `pid` is a change."""
        if pid not in self.processes:
            try:
                self.processes[pid] = os.pidfd_open(pid)
            except ProcessLookupError:
                pass

    def follow_descriptor(self, fd):
        """The descriptor `fd` becoming readable is a change (the caller reads what made it so)."""
        self.other.add(fd)

    def forget_descriptor(self, fd):
        self.other.discard(fd)

    def link(self, other):
        """The changes of `other` (another X server's) are changes too."""
        self.linked.append(other)

    def unlink(self, other):
        self.linked.remove(other)

    def wait(self, timeout):
        """Returns at the next change, or after `timeout` seconds."""
        every = [self, *self.linked]
        if not any(c.x11.XPending(c.dpy) for c in every):
            select.select([fd for c in every for fd in c._descriptors()], [], [], timeout)
        for c in every:
            c._rearm()

    def _descriptors(self):
        return [self.x11.XConnectionNumber(self.dpy), self.inotify, *self.processes.values(), *self.other]

    def _rearm(self):
        """Takes in what was reported, and asks for the changes of every window and folder there is now."""
        event = (ctypes.c_long * 24)()
        while self.x11.XPending(self.dpy):
            self.x11.XNextEvent(self.dpy, event)
        self.xdamage.XDamageSubtract(self.dpy, self.damage, 0, 0)
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if self.x11.XQueryTree(self.dpy, self.root, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(count)):
            for i in range(count.value):
                self.x11.XSelectInput(self.dpy, children[i], self.PROPERTY_CHANGE | self.FOCUS_CHANGE)
                self.xext.XShapeSelectInput(self.dpy, children[i], self.SHAPE_NOTIFY)
            if children:
                self.x11.XFree(children)
        self.x11.XSync(self.dpy, 0)
        try:
            while os.read(self.inotify, 65536):
                pass
        except BlockingIOError:
            pass
        self._watch_folders()
        ended = select.select(list(self.processes.values()), [], [], 0)[0]
        for pid, fd in list(self.processes.items()):
            if fd in ended:
                os.close(fd)
                del self.processes[pid]

    def _watch_folders(self):
        mask = (_Libc.IN_CREATE | _Libc.IN_MODIFY | _Libc.IN_CLOSE_WRITE | _Libc.IN_MOVED_TO | _Libc.IN_DELETE |
                _Libc.IN_ONLYDIR)
        for tree in list(self.trees):
            for folder, _, _ in os.walk(tree):
                self.libc.c.inotify_add_watch(self.inotify, os.fsencode(folder), mask)

    def close(self):
        for fd in self.processes.values():
            os.close(fd)
        self.processes.clear()
        os.close(self.inotify)
        self.x11.XCloseDisplay(self.dpy)


class XServer:
    """Xvfb on the first free display with a screen of `size` pixels; `env` is what a program started on it
    sees."""

    def __init__(self, size=SCREEN):
        self.size = size
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % size, "-nolisten", "tcp",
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
        self.changes = Changes(self.display)

    def close(self):
        self.changes.close()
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
        def state():
            found = self.windows(pattern)
            if gone:
                return (None,) if not found else None
            return (found[0],) if found else None
        return poll(state, timeout,
                    lambda: "%s window %r after %.0f s; windows: %r" %
                    ("still a" if gone else "no", pattern, timeout, self.windows()), self.changes)[0]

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

    def keys_reach(self, wid):
        """Whether keys typed now go to the window `wid`: it holds the keyboard focus, or no window of
        ours does and the pointer is over it (without a window manager the keyboard then goes where the
        pointer is)."""
        focus = int(self.xdotool("getwindowfocus", "-f") or 0)
        if focus == wid:
            return True
        if focus == 0 or focus in (w for w, _ in self.windows()):
            return False
        values = dict(line.split("=", 1) for line in self.xdotool("getmouselocation", "--shell").split()
                      if "=" in line)
        return int(values.get("WINDOW", 0)) == wid

    def keys_into(self, wid, *keys, timeout=60.0):
        """Keys typed into the window `wid` with the pointer over it, once they reach it: a window just
        shown takes the focus a moment after it appears, and a key typed before goes to the window that
        had it."""
        x, y, w, h = self.geometry(wid)
        self.xdotool("mousemove", x + w // 2, y + h // 2)
        poll(lambda: self.keys_reach(wid), timeout,
             lambda: "keys do not reach window %r after %.0f s (focus %s); windows: %r" %
             (self.xdotool("getwindowname", wid).strip(), timeout,
              self.xdotool("getwindowfocus", "-f").strip(), self.windows()), self.changes)
        self.key(*keys)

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


# X protocol request codes; what RECORD calls a request a client sent, and every client.
CONFIGURE_WINDOW, COPY_AREA = 12, 62
FROM_CLIENT = 1
ALL_CLIENTS = 3


class _Range8(ctypes.Structure):
    _fields_ = [("first", ctypes.c_ubyte), ("last", ctypes.c_ubyte)]


class _Range16(ctypes.Structure):
    _fields_ = [("first", ctypes.c_ushort), ("last", ctypes.c_ushort)]


class _ExtRange(ctypes.Structure):
    _fields_ = [("ext_major", _Range8), ("ext_minor", _Range16)]


class _RecordRange(ctypes.Structure):
    _fields_ = [("core_requests", _Range8), ("core_replies", _Range8), ("ext_requests", _ExtRange),
                ("ext_replies", _ExtRange), ("delivered_events", _Range8), ("device_events", _Range8),
                ("errors", _Range8), ("client_started", ctypes.c_int), ("client_died", ctypes.c_int)]


class _Intercepted(ctypes.Structure):
    _fields_ = [("id_base", ctypes.c_ulong), ("server_time", ctypes.c_ulong), ("client_seq", ctypes.c_ulong),
                ("category", ctypes.c_int), ("client_swapped", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_ubyte)), ("data_len", ctypes.c_ulong)]


_InterceptProc = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(_Intercepted))


class ScreenReads:
    """Window moves and reads of the screen (copies out of the root window, as a screen grab makes them),
    in the order the X server carries them out, seen through its RECORD extension. With it a road knows
    that a recording has taken a picture since a window moved, whatever the pace of the machine."""

    def __init__(self, display):
        self.x11 = x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = xtst = ctypes.CDLL("libXtst.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        xtst.XRecordAllocRange.restype = ctypes.POINTER(_RecordRange)
        xtst.XRecordCreateContext.restype = ctypes.c_ulong
        xtst.XRecordCreateContext.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_ulong),
                                              ctypes.c_int, ctypes.POINTER(ctypes.POINTER(_RecordRange)),
                                              ctypes.c_int]
        xtst.XRecordEnableContextAsync.argtypes = [ctypes.c_void_p, ctypes.c_ulong, _InterceptProc,
                                                   ctypes.c_void_p]
        xtst.XRecordProcessReplies.argtypes = [ctypes.c_void_p]
        xtst.XRecordFreeData.argtypes = [ctypes.POINTER(_Intercepted)]
        xtst.XRecordDisableContext.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xtst.XRecordFreeContext.argtypes = [ctypes.c_void_p, ctypes.c_ulong]

        self.control = x11.XOpenDisplay(display.encode())
        self.data = x11.XOpenDisplay(display.encode())
        if not self.control or not self.data:
            raise RuntimeError("cannot open display " + display)
        self.root = x11.XDefaultRootWindow(self.control)
        ranges = (ctypes.POINTER(_RecordRange) * 2)(xtst.XRecordAllocRange(), xtst.XRecordAllocRange())
        ranges[0].contents.core_requests = _Range8(CONFIGURE_WINDOW, CONFIGURE_WINDOW)
        ranges[1].contents.core_requests = _Range8(COPY_AREA, COPY_AREA)
        clients = ctypes.c_ulong(ALL_CLIENTS)
        self.context = xtst.XRecordCreateContext(self.control, 0, ctypes.byref(clients), 1, ranges, 2)
        for r in ranges:
            x11.XFree(r)
        if not self.context:
            raise RuntimeError("the X server does not record requests")
        x11.XSync(self.control, 0)
        # (kind, window or (width, height)) in the server's order: ("move", window), ("copy", size).
        self.seen = []
        self._proc = _InterceptProc(self._intercepted)
        if not xtst.XRecordEnableContextAsync(self.data, self.context, self._proc, None):
            raise RuntimeError("the X server does not record requests")

    def _intercepted(self, _closure, intercepted):
        got = intercepted.contents
        if got.category == FROM_CLIENT and got.data and not got.client_swapped:
            request = bytes(got.data[:got.data_len * 4])
            if request[0] == CONFIGURE_WINDOW and len(request) >= 8:
                self.seen.append(("move", struct.unpack_from("<I", request, 4)[0]))
            elif request[0] == COPY_AREA and len(request) >= 28:
                source, = struct.unpack_from("<I", request, 4)
                if source == self.root:
                    self.seen.append(("copy", struct.unpack_from("<HH", request, 24)))
        self.xtst.XRecordFreeData(intercepted)

    def fileno(self):
        """The connection the recorded requests come on: readable when one has come."""
        return self.x11.XConnectionNumber(self.data)

    def copies_since_move(self, window, size):
        """The reads of a `size` (width, height) part of the screen made since `window` last moved (since
        the watch began when it has not moved)."""
        self.xtst.XRecordProcessReplies(self.data)
        count = 0
        for kind, what in self.seen:
            if kind == "move" and what == window:
                count = 0
            elif kind == "copy" and what == tuple(size):
                count += 1
        return count

    def close(self):
        self.xtst.XRecordDisableContext(self.control, self.context)
        self.x11.XSync(self.control, 0)
        self.xtst.XRecordProcessReplies(self.data)
        self.xtst.XRecordFreeContext(self.control, self.context)
        self.x11.XCloseDisplay(self.data)
        self.x11.XCloseDisplay(self.control)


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
        xserver.changes.follow(self.proc.pid)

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
