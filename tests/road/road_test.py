"""The user's road: the built QuilloryPro and KRPlayer on a private X server, driven by pointer and keys as
a user drives them, with what they save read back by boardfile.py, which shares no code with the writer.

Run by CTest with the paths of the two programs in QUILLORY_PRO and QUILLORY_PLAYER.
"""
import io
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "settings"))
import boardfile  # noqa: E402
import make_fixtures as settings_record  # noqa: E402
from helperwindow import HelperWindow, covers, input_region  # noqa: E402
from xsession import SCREEN, Program, ScreenReads, XServer, caption_page, poll  # noqa: E402

PRO = os.environ.get("QUILLORY_PRO", "")
PLAYER = os.environ.get("QUILLORY_PLAYER", "")
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "documents")

# The board window fills the 1280 x 1024 screen; its tool bar's buttons lie in one row along the bottom.
BAR_Y = 1000
# Button centres in client coordinates: the board dialog's "終了" and the exit panel's "保存して、終了".
EXIT_BUTTON = (220, 31)
# The import dialog's "読込開始" button, from the dialog's top left.
LOAD_BUTTON = (210, 396)
SAVE_AND_EXIT_BUTTON = (79, 24)
# The board dialog's "別名保存"; in the save-as panel, its "別名保存 (標準形式)".
SAVE_AS_BUTTON, STANDARD_FORM_BUTTON = (158, 31), (130, 24)
# The board dialog's "設定"; in the settings dialog, its first tab's "道具位置" list and its "OK".
SETTINGS_BUTTON = (220, 86)
TOOL_POSITION_LIST = (351, 309)
SETTINGS_OK = (68, 741)
# The board dialog's "カメラ" toggle; in the camera panel, its "部品としてカメラを追加".
CAMERA_TOGGLE = (160, 156)
ADD_CAMERA_BUTTON = (130, 62)
# The board dialog's "送受信"; in the send panel, its "返信用ボタンを追加する" box and its "１ページ送信".
SEND_BUTTON = (96, 86)
REPLY_BUTTON_BOX = (328, 253)
SEND_PAGE_BUTTON = (59, 285)
# Where the reply button lands on a screen-sized board: at the bottom right, clear of the tool bar.
REPLY_BUTTON_AT = (1168, 928)
# The board dialog's "新規追加"; in the new and add dialog, its "画面" button and the box
# "画面はﾀﾞｲｱﾛｸﾞを表示して選択".
NEW_BUTTON = (34, 31)
SCREEN_PART_BUTTON = (49, 96)
# The new and add dialog's "新規" and "ﾃｷｽﾄ"; in the new-board panel, its size list, the box
# "現在の内容を全て消して、置換える" and its "OK".
NEW_BOARD_BUTTON, TEXT_PART_BUTTON = (49, 32), (147, 96)
BOARD_SIZE_LIST, REPLACE_BOARD_BOX, NEW_BOARD_OK = (150, 20), (14, 50), (260, 91)
CAPTURE_DIALOG_BOX = (20, 206)
# The new and add dialog's "表ｸﾞﾗﾌ"; in the table data editor, its "設定". In the table display settings,
# how far left of the window's right edge its scroll bar runs, and its "OK" once scrolled to the end, from
# the window's bottom right.
TABLE_PART_BUTTON, TABLE_CONFIG_BUTTON = (49, 160), (26, 24)
TABLE_CONFIG_SCROLL_BAR, TABLE_CONFIG_OK = 7, (-150, -23)
# The board dialog's "前面" and "全画面" window toggles.
TOPMOST_BUTTON, FULL_SCREEN_BUTTON = (76, 194), (125, 194)
# The screen capture dialog's "録画開始ﾀﾞｲｱﾛｸﾞを表示", the top left of its desktop picture and the space
# the picture leaves round it; the start dialog's "録画開始 （開始条件～終了条件）".
RECORD_DIALOG_BUTTON = (377, 16)
PICTURE_AT, PICTURE_MARGIN = (4, 32), (8, 36)
RECORD_START_BUTTON = (103, 240)
# The recorded rectangle of the desktop (left, top, right, bottom) and the places the helper window takes
# in it while it is recorded.
RECORDED = (200, 150, 600, 450)
HELPER_PLACES = ((220, 170), (300, 220), (380, 270), (460, 330))
HELPER_SIZE = (100, 80)
# The drop panel's "部品として追加", from the panel's top left.
DROP_ADD_BUTTON = (105, 139)
# The middle of a part's play button from the bottom left corner of its picture.
PLAY_BUTTON = (32, 32)
# The tool bar's record button; the recording-end panel's "残す", from its top left; where the kept
# recording part stands on a screen-sized board; the part-edit panel's "記録編集" and, in the record editor,
# "繰返し再生" and "閉じる", each from its window's top left.
RECORD_BUTTON_X = 414
KEEP_RECORDING_BUTTON = (33, 77)
KEPT_RECORDING_AT = (640, 768)
EDIT_RECORDING_BUTTON = (268, 26)
REPEAT_BOX, RECORD_EDITOR_CLOSE = (131, 207), (299, 175)
BUTTON_X = {"arrow": 614, "undo": 464, "redo": 514, "pen0": 714, "pageup": 864, "pageno": 914, "pagedown": 964}

# Strokes, one per road step, in screen coordinates; each is a straight line.
STROKE_A = ((100, 150), (420, 150))
STROKE_B = ((100, 300), (420, 330))
STROKE_C = ((150, 250), (150, 500))  # crosses B
STROKE_D = ((700, 150), (1000, 150))
CROSSING = (150, 304)  # where C crosses B
BESIDE_CROSSING = ((150, 294), (150, 314))  # on C, just clear of B
FIXTURE_INK = ((110, 700), (490, 700))  # the ink page 2 of three_pages.bhn carries
TEXT_AT = (640, 500)
# A text part away from the middle, where the program's own windows open.
TIME_AT = (250, 250)
BOARD_BACKGROUND = (0x33, 0x66, 0x99)  # three_pages.bhn's colour
# tool_over_ink.bhn: its red tool part where the band of ink crosses it and above the band, the band beside
# the tool, and the bare board.
TOOL_RED = (0xFF, 0, 0)
TOOL_OVER_INK, TOOL_ONLY, INK_BESIDE_TOOL, BOARD_ONLY = (640, 512), (640, 450), (400, 512), (640, 300)
# Where a container header keeps its signature, its document flags and its password, and the flag of a
# board that asks for its password.
SIGNATURE_AT, DOCUMENT_FLAGS_AT, PASSWORD_AT = 2254, 2316, 2456
PASSWORD_SET = 1 << 24
# The player's control bar: the x of its first separator and of the track's part, its light glyphs and
# the elapsed part of the track.
BAR_A, BAR_C = 46, 100
BAR_LIGHT = (0xDA, 0xDA, 0xDA)
BAR_ELAPSED = (0xBB, 0xBB, 0xBB)
# How far inside the screen's edges the forms placed near the pointer keep.
FORM_INSET = 8
# The smaller screen the forms must fit as well.
SMALL_SCREEN = (1024, 768)


# The network words of a settings record: the start-up flags (0x20: no serving at start-up, 0x40: no
# joining at start-up) and the four sharing ports.
NET_FLAGS_AT, NET_PORTS_AT = 320, 324
NO_SERVING_AT_START, NO_JOINING_AT_START = 0x20, 0x40


def sharing_port():
    """A port on which both a listening and a datagram socket can be opened now: a share needs both."""
    while True:
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as stream:
            stream.bind(("0.0.0.0", 0))
            port = stream.getsockname()[1]
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as datagram:
                try:
                    datagram.bind(("0.0.0.0", port))
                except OSError:
                    continue
        return port


def sharing_settings(path, link, port):
    """A settings file for a screen-sized board that joins a share at start-up: `link` "address:port" joins
    that board, an empty one opens the sharing panel, whose countdown starts this board's share on
    `port`."""
    block = dict(settings_record.STANDARD_BLOCK)
    block[NET_FLAGS_AT] = NO_SERVING_AT_START
    for i in range(4):
        block[NET_PORTS_AT + 4 * i] = port
    with open(path, "wb") as f:
        f.write(settings_record.settings_file(settings_record.standard_record(
            block=block, link=link, width=SCREEN[0], height=SCREEN[1])))
    return path


def unshared_settings(path):
    """A settings file for a screen-sized board that neither serves nor joins a share at start-up. With the
    standard settings every board on the machine serves on the same four ports, and a fifth one (roads run
    side by side) says that no port is free in a message window over the middle of the screen, where it
    takes the keys typed there."""
    return mode_settings(path)


# The board settings' window mode (the record's first word: window mode, then page background mode) and
# the words of the settings block for the wheel (0 zooms) and the page list (0x100: shown at start-up).
WINDOW_FULL_SCREEN, WINDOW_TOPMOST = 2, 4
WHEEL_AT, WHEEL_ZOOMS = 444, 0
PAGE_LIST_AT, PAGE_LIST_SHOWN = 368, 0x100


def mode_settings(path, words=None, mode=0, size=SCREEN):
    """A settings file for a board of `size` (the screen's) that neither serves nor joins a share at
    start-up, with the window and page mode word `mode` and the block's `words` changed."""
    block = dict(settings_record.STANDARD_BLOCK)
    block[NET_FLAGS_AT] = NO_SERVING_AT_START | NO_JOINING_AT_START
    block.update(words or {})
    with open(path, "wb") as f:
        f.write(settings_record.settings_file(settings_record.standard_record(
            block=block, mode=mode, width=size[0], height=size[1])))
    return path


def board_covers_screen(x):
    """Whether a board window covers the whole screen of the X server `x`."""
    return any(x.geometry(w) == (0, 0) + SCREEN for w, _ in x.windows(r"Quillory$"))


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


# The tool icons the page buttons above a right click show: new page, same page, delete page.
PAGE_BUTTON_ICONS = (27, 28, 22)
ICONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "whiteboard", "icons")


def icon_over_white(n):
    """Tool icon n as an overlay button shows it on a white board at full opacity: the icon's key colour
    (its top-left pixel) lets the white through."""
    from PIL import Image
    icon = Image.open(os.path.join(ICONS, "tool%02d.png" % n)).convert("RGB")
    key = icon.getpixel((0, 0))
    return Image.frombytes("RGB", icon.size,
                           bytes(c for p in icon.getdata() for c in ((255, 255, 255) if p == key else p)))


def button_mismatch(screen, box, picture):
    """How far the screen's `box` is from `picture` resized to it, over white at the opacity that fits best
    (the tool bar's): the mean difference per channel (0 to 255) and that opacity. The rounded corners are
    left out."""
    from PIL import Image
    width, height = box[2] - box[0], box[3] - box[1]
    expected = list(picture.resize((width, height), Image.BILINEAR).getdata())
    shown = list(screen.crop(box).getdata())
    pairs = [(255 - e, 255 - s) for y in range(3, height - 3) for x in range(3, width - 3)
             for e, s in zip(expected[y * width + x], shown[y * width + x])]
    energy = sum(e * e for e, _ in pairs)
    alpha = sum(e * s for e, s in pairs) / energy if energy else 0.0
    return sum(abs(s - alpha * e) for e, s in pairs) / len(pairs), alpha


def page_buttons_shown(screen, point, pictures):
    """The button scale at which the screen shows the page buttons above `point` (50 pixels wide at scale
    1, their row centred on the point 100 pixels above it), each with its own picture and not another's;
    None while it does not."""
    for scale in [k / 20 for k in range(10, 31)]:
        boxes = [(round(point[0] - 75 * scale + 50 * scale * i), round(point[1] - 100 * scale),
                  round(point[0] - 25 * scale + 50 * scale * i), round(point[1] - 50 * scale)) for i in range(3)]
        fits = [button_mismatch(screen, box, picture) for box, picture in zip(boxes, pictures)]
        if not all(off < 16 and 0.25 < alpha < 1.05 for off, alpha in fits):
            continue
        others = [min(button_mismatch(screen, box, other)[0] for other in pictures if other is not own)
                  for box, own in zip(boxes, pictures)]
        if all(2 * fit[0] < other for fit, other in zip(fits, others)):
            return scale
    return None


def line_points(line, step=4):
    (x0, y0), (x1, y1) = line
    n = max(abs(x1 - x0), abs(y1 - y0)) // step
    return [(x0 + (x1 - x0) * i // n, y0 + (y1 - y0) * i // n) for i in range(n + 1)]


def dark_near(pixels, x, y, radius=3, limit=60):
    for dy in range(-radius, radius + 1):
        for dx in range(-radius, radius + 1):
            r, g, b = pixels[x + dx, y + dy]
            if r + g + b < 3 * limit:
                return True
    return False


def inked_share(picture, line):
    """The share of points along `line` (inner points, away from crossings at the ends) near which the
    picture is dark."""
    pixels = picture.load()
    points = line_points(line)[2:-2]
    return sum(dark_near(pixels, x, y) for x, y in points) / len(points)


def marked_near(picture, point, half=(120, 40)):
    """Whether `picture` shows something other than the board's background around `point`."""
    pixels = picture.load()
    background = pixels[point[0], 20]
    x0, y0 = point[0] - half[0], point[1] - half[1]
    differing = sum(sum(abs(a - b) for a, b in zip(pixels[x, y], background)) > 60
                    for y in range(y0, point[1] + half[1], 2) for x in range(x0, point[0] + half[0], 2))
    return differing >= 20


def scaled_box(centre, half, size):
    sx, sy = size[0] / SCREEN[0], size[1] / SCREEN[1]
    return (int((centre[0] - half[0]) * sx), int((centre[1] - half[1]) * sy),
            int((centre[0] + half[0]) * sx), int((centre[1] + half[1]) * sy))


def off_background(picture, box):
    """The pixels (every second one) in `box` that differ from the board's background, read in the
    middle of the screen."""
    pixels = picture.load()
    background = pixels[640, 500]
    return sum(sum(abs(a - b) for a, b in zip(pixels[x, y], background)) > 60
               for y in range(box[1], box[3], 2) for x in range(box[0], box[2], 2))


def changed_box(before, after):
    """The bounding box of the pixels that differ between two pictures of one size; None when none do."""
    from PIL import ImageChops
    return ImageChops.difference(before, after).getbbox()


def bar_marks(picture, top):
    """What differs from the background in the screen's top (or bottom) 50-pixel band under the tool
    bar's span."""
    return off_background(picture, (280, 2, 1000, 48) if top else (280, SCREEN[1] - 48, 1000, SCREEN[1] - 2))


def grey_box(picture):
    """The bounding box of the helper window's grey in `picture` (0x80, a little lighter where the board
    draws its marks over it); None when it shows none."""
    width, found = picture.width, []
    for i, (r, g, b) in enumerate(picture.convert("RGB").getdata()):
        if r == g == b and 0x78 <= r <= 0xA0:
            found.append((i % width, i // width))
    if not found:
        return None
    xs, ys = [x for x, _ in found], [y for _, y in found]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def dark_count(picture, box):
    """The dark pixels in `box`: black text and ink, not the light selection frame the board draws round
    a selected part."""
    pixels = picture.load()
    return sum(sum(pixels[x, y]) < 300 for y in range(box[1], box[3]) for x in range(box[0], box[2]))


def text_rows(picture, box):
    """The lines of text in `box`, top to bottom, each as the first and last of its rows that hold a dark
    pixel."""
    rows = [y for y in range(box[1], box[3]) if dark_count(picture, (box[0], y, box[2], y + 1))]
    lines = []
    for y in rows:
        if lines and y == lines[-1][1] + 1:
            lines[-1][1] = y
        else:
            lines.append([y, y])
    return lines


class Road(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not (os.path.exists(PRO) and os.path.exists(PLAYER)):
            raise unittest.SkipTest("QUILLORY_PRO and QUILLORY_PLAYER must name the built programs")
        cls.x = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.x.close()

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="road-")
        self.programs = []
        # The programs' files, their output among them, are all below the road's folder.
        self.x.changes.watch_tree(self.work)

    def tearDown(self):
        for p in self.programs:
            p.close()
        self.x.changes.forget_tree(self.work)
        shutil.rmtree(self.work, ignore_errors=True)

    # ---- steps ----

    def start(self, path, *args, home=None, until="ready", env=None):
        """Starts a program in a home folder of its own (or `home`), with the variables `env` added to its
        environment, and waits for the line `until` it prints: "ready" after the first paint of the board,
        "modal" when it shows a modal window."""
        p = Program(self.x, path, args, home=home or self.unshared_home(), cwd=self.work,
                    extra_env=env)
        self.programs.append(p)
        self.wait_for("the %r line" % until, lambda: until in p.output() or not p.running(), timeout=120)
        self.assertIn(until, p.output(), "the program ended at start")
        return p

    def unshared_home(self):
        """A home folder whose standard settings neither serve nor join a share at start-up."""
        home = tempfile.mkdtemp(dir=self.work)
        folder = os.path.join(home, "Documents", "Quillory", "設定")
        os.makedirs(folder)
        unshared_settings(os.path.join(folder, "標準設定.krs"))
        return home

    def board_window(self):
        wid, name = self.x.wait_window(r"Quillory|KRPlayer")
        return wid, name

    def caption(self):
        for wid, name in self.x.windows(r"\(\d+/\d+\)"):
            return name
        return ""

    def wait_for(self, what, condition, timeout=60.0, descriptors=()):
        """Asks `condition` at once and after each change until it is true (returning its value), or fails
        the test after `timeout`. `descriptors` (what `condition` reads, each with a `fileno`) are changes
        too while it waits: their data stays until `condition` reads it."""
        for d in descriptors:
            self.x.changes.follow_descriptor(d.fileno())
        try:
            return poll(condition, timeout,
                        lambda: "%s did not happen within %.0f s (caption %r)" % (what, timeout, self.caption()),
                        self.x.changes)
        finally:
            for d in descriptors:
                self.x.changes.forget_descriptor(d.fileno())

    def wait_page(self, page, count=None):
        def at():
            got = caption_page(self.caption())
            return got is not None and got[0] == page and (count is None or got[1] == count)
        self.wait_for("page %s of %s" % (page, count), at)

    def wait_ink(self, line, shown=True):
        """Waits until the screen shows `line` inked (or not)."""
        def seen():
            share = inked_share(self.x.grab(), line)
            return share > 0.9 if shown else share < 0.1
        self.wait_for("stroke %r %s" % (line, "shown" if shown else "gone"), seen)

    def wait_page_number_green(self):
        """Waits until the page-number button shows its digit in green, as it does while the board runs."""
        def green():
            shown = self.x.grab()
            x0, y0 = BUTTON_X["pageno"], BAR_Y
            return any(g > r + 60 and g > b + 60 for r, g, b in
                       (shown.getpixel((x, y))[:3] for x in range(x0 - 16, x0 + 17) for y in range(y0 - 16, y0 + 17)))
        self.wait_for("the page number in green", green)

    def draw(self, line):
        self.x.stroke(line_points(line, 8))
        self.wait_ink(line)

    def bar(self, button):
        self.x.click(BUTTON_X[button], BAR_Y)

    # ---- the road ----

    def test_three_page_board_keeps_each_page_its_own_ink_through_undo_save_and_reopen(self):
        path = self.copy_fixture()
        before = read_bytes(path)
        pro = self.start(PRO, "board.bhn")  # relative to the working folder
        self.wait_page(0, 3)
        self.draw(STROKE_A)

        self.x.key("Next")
        self.wait_page(1, 3)
        self.wait_ink(STROKE_A, shown=False)
        self.draw(STROKE_B)
        self.draw(STROKE_C)
        self.x.key("ctrl+z")
        self.wait_ink(STROKE_C, shown=False)
        self.assertInkAt(CROSSING, "undoing the crossing stroke cut the older one")
        self.bar("undo")
        self.wait_ink(STROKE_B, shown=False)
        self.x.key("ctrl+y")
        self.wait_ink(STROKE_B)
        # The pen still draws after the undo button, and Ctrl+Z still undoes.
        self.draw(STROKE_D)
        self.x.key("ctrl+z")
        self.wait_ink(STROKE_D, shown=False)
        self.x.key("ctrl+y")
        self.wait_ink(STROKE_D)

        self.x.key("Next")
        self.wait_page(2, 3)
        self.wait_ink(FIXTURE_INK)
        self.wait_ink(STROKE_B, shown=False)
        self.x.key("Prior", "Prior")
        self.wait_page(0, 3)
        self.wait_ink(STROKE_A)
        self.wait_ink(STROKE_D, shown=False)

        # A parts file (".bhn") is saved as a JPEG parts file under a name the user gives.
        saved = os.path.join(self.work, "board.jpeg")
        self.save_as(saved)
        self.assertEqual(read_bytes(path), before, "saving under a new name changed the opened file")
        self.close_board(pro)

        board = boardfile.open_board(saved)
        self.assertEqual(board.page_count(), 3)
        self.assertOnlyOwnStreams(board)
        self.assertInkAlong(board, 0, [STROKE_A], [STROKE_B, STROKE_D, FIXTURE_INK])
        self.assertInkAlong(board, 1, [STROKE_B, STROKE_D], [STROKE_A, STROKE_C, FIXTURE_INK])
        self.assertInkAlong(board, 2, [FIXTURE_INK], [STROKE_A, STROKE_B, STROKE_D])
        self.assertTrue(ink_at(board.ink(1), CROSSING), "the saved page 1 lost ink where the undone stroke crossed")

        self.start(PRO, saved)
        self.wait_page(0, 3)
        self.wait_ink(STROKE_A)
        self.x.key("Next")
        self.wait_page(1, 3)
        self.wait_ink(STROKE_B)
        self.wait_ink(STROKE_D)
        self.wait_ink(STROKE_A, shown=False)

    def test_new_board_saved_as_jpeg_parts_file_shows_its_ink_and_text(self):
        pro = self.start(PRO)
        self.wait_page(0, 1)
        self.draw(STROKE_A)
        self.x.xdotool("mousemove", *TEXT_AT)
        self.x.type("Road")
        self.wait_for("the typed text", lambda: self.marked_near(TEXT_AT))
        shown = self.x.grab()

        path = os.path.join(self.work, "road.jpeg")
        self.save_as(path)
        # Saving an unchanged board again writes the same streams. The board takes no keys while its commands
        # run, and the save's command may still be ending when its file and caption are there: Ctrl+S is
        # pressed again, as a user would, until a save comes (every save of it writes the same).
        first = os.stat(path)
        polls = []

        def saved_again():
            if len(polls) % 100 == 0:
                self.x.key("ctrl+s")
            polls.append(None)
            return os.stat(path).st_mtime_ns != first.st_mtime_ns
        self.wait_for("the second save", saved_again)
        self.assertEqual(os.stat(path).st_size, first.st_size, "saving an unchanged board again changed its size")
        self.close_board(pro)

        board = boardfile.open_board(path)
        self.assertEqual(board.page_count(), 1)
        self.assertOnlyOwnStreams(board)
        self.assertInkAlong(board, 0, [STROKE_A], [STROKE_B])
        self.assertIn("Road", texts(board))
        self.assertFrontShows(board.front_jpeg, shown, [STROKE_A], TEXT_AT)

        self.start(PRO, path)
        self.wait_page(0, 1)
        self.wait_ink(STROKE_A)
        self.wait_for("the text after reopening", lambda: self.marked_near(TEXT_AT))
        # The reopened board runs: its page number is green, as on a board opened from any other file.
        self.wait_page_number_green()

    def test_pen_after_typing_draws_across_earlier_ink_and_erases_none(self):
        self.start(PRO)
        self.wait_page(0, 1)
        self.draw(STROKE_C)
        # The typed text stays the selected part; the pen then draws across the older stroke.
        self.x.xdotool("mousemove", *TEXT_AT)
        self.x.type("Road")
        self.wait_for("the typed text", lambda: self.marked_near(TEXT_AT))
        self.draw(STROKE_B)
        for point in BESIDE_CROSSING:
            self.assertInkAt(point, "the pen erased the older stroke at %r" % (point,))
        self.assertTrue(self.marked_near(TEXT_AT), "the typed text went")

    def test_new_board_saved_under_a_bhn_name_is_a_parts_file_that_opens_again(self):
        pro = self.start(PRO)
        self.wait_page(0, 1)
        self.draw(STROKE_A)
        self.x.xdotool("mousemove", *TEXT_AT)
        self.x.type("Road")
        self.wait_for("the typed text", lambda: self.marked_near(TEXT_AT))

        # The dialog offers JPEG parts files; the name typed decides: a parts file (a plain container).
        path = os.path.join(self.work, "road.bhn")
        self.save_as(path)
        self.close_board(pro)

        board = boardfile.open_board(path)
        self.assertEqual(board.carrier, "plain")
        self.assertEqual(board.page_count(), 1)
        self.assertOnlyOwnStreams(board)
        self.assertInkAlong(board, 0, [STROKE_A], [STROKE_B])
        self.assertIn("Road", texts(board))

        self.start(PRO, path)
        self.wait_page(0, 1)
        self.wait_ink(STROKE_A)
        self.wait_for("the text after reopening", lambda: self.marked_near(TEXT_AT))
        # The reopened board runs: its page number is green, as on a board opened from any other file.
        self.wait_page_number_green()
        self.assertTrue(self.caption().startswith("road.bhn"), self.caption())

    def test_a_name_typed_into_the_standard_save_as_asks_before_replacing_the_file_it_writes(self):
        # The standard form writes JPEG parts files: a typed "lesson.bhn" is written as "lesson.jpeg", and
        # one of that name is there already.
        existing = os.path.join(self.work, "lesson.jpeg")
        with open(existing, "wb") as f:
            f.write(b"an earlier lesson")
        typed = os.path.join(self.work, "lesson.bhn")
        pro = self.start(PRO)
        self.wait_page(0, 1)
        self.draw(STROKE_A)
        board, _ = self.board_window()
        self.type_into(board, "Escape")
        dialog, _ = self.x.wait_window("^ダイアログ — ")
        self.click_in(dialog, SAVE_AS_BUTTON)
        panel, _ = self.x.wait_window("^別名保存 — ")
        self.click_in(panel, STANDARD_FORM_BUTTON)
        files, _ = self.x.wait_window("^別名保存 - ")
        self.x.keys_into(files, "ctrl+a")
        self.x.type(typed)
        self.x.key("Return")

        def question():
            """The question the save dialog asks, under its title, in a window of its own."""
            return next((w for w, _ in self.x.windows("^別名保存 - ") if w != files), None)
        asked = self.wait_for("the question whether to replace lesson.jpeg", question)
        with open(existing, "rb") as f:
            self.assertEqual(f.read(), b"an earlier lesson")
        # "No" leaves the dialog open and the file as it was.
        self.x.keys_into(asked, "n")
        self.wait_for("the question answered", lambda: question() is None)
        self.assertIn(files, [w for w, _ in self.x.windows("^別名保存 - ")])
        with open(existing, "rb") as f:
            self.assertEqual(f.read(), b"an earlier lesson")
        # "Yes" replaces it with the board.
        self.x.keys_into(files, "Return")
        asked = self.wait_for("the question asked again", question)
        self.x.keys_into(asked, "y")

        def replaced():
            with open(existing, "rb") as f:
                return f.read() != b"an earlier lesson" and self.caption().startswith("lesson")
        self.wait_for("the board in lesson.jpeg", replaced)
        saved = boardfile.open_board(existing)
        self.assertEqual(saved.carrier, "jpeg")
        self.assertInkAlong(saved, 0, [STROKE_A], [STROKE_B])
        self.assertFalse(os.path.exists(typed))
        self.close_board(pro)

    def test_board_killed_during_its_save_over_its_own_file_opens_as_the_old_or_the_new_board(self):
        import random
        sys.path.insert(0, os.path.join(FIXTURES, "..", "road"))
        import make_road_boards as road_boards
        md = road_boards.md

        # A board of twelve screen-sized pages, each after the first with an ink layer of 1.3 MB (ink of
        # every colour in every pixel, which the run code cannot shorten), saved by the program as a JPEG
        # parts file: a save over it writes some 16 MB.
        pages, width, height = 12, road_boards.WIDTH, road_boards.HEIGHT
        as_ink = bytes(64 + b % 192 for b in range(256))

        def noise(page):
            return struct.pack("<ii", width, height) + random.Random(page).randbytes(width * height).translate(as_ink)

        root = md.Part("Board", md.KIND_CONTROL, 0, memo="killed saves", size=(width, height),
                       pages=[("%d\tPage %d" % (p, p + 1), []) for p in range(pages)], registry=[])
        streams = [("/", md.tree(root, 1))] + [("DrawData.%d" % p, noise(p)) for p in range(1, pages)]
        plain = os.path.join(self.work, "made.bhn")
        with open(plain, "wb") as f:
            f.write(road_boards.no_password(md.container_file(streams)))
        path = os.path.join(self.work, "board.jpeg")
        pro = self.start(PRO, plain)
        self.wait_page(0, pages)
        self.save_as(path)
        self.close_board(pro)
        kept_ink = {p: boardfile.open_board(path).stream("DrawData.%d" % p) for p in range(1, pages)}
        folder, name = os.path.realpath(self.work), os.path.basename(path)

        def new_file(pid):
            """The file the program writes in the board's folder (unnamed until it is put in place, or named
            beside the board just before), as /proc shows the descriptor it has open; None when none."""
            fds = "/proc/%d/fd" % pid
            try:
                for fd in os.listdir(fds):
                    target = os.readlink(os.path.join(fds, fd))
                    base = os.path.basename(target)
                    if os.path.dirname(target) == folder and (base.startswith("#") or base.startswith(name + ".")):
                        return os.path.join(fds, fd)
            except OSError:
                pass
            return None

        def written(file):
            try:
                return os.stat(file).st_size
            except (OSError, TypeError):
                return -1

        # Each round draws a stroke of its own on the first page, presses Ctrl+S and kills the program at a
        # later point of the save: at once, when the new file appears, when a third, two thirds and all of
        # the old file's bytes are in it. The board file is then the old board, byte for byte, or the new
        # one: every page's ink, the new stroke on the first.
        size = os.path.getsize(path)
        caught = []
        for round_, share in enumerate((None, 0, 1 / 3, 2 / 3, 1)):
            before = read_bytes(path)
            old = os.stat(path)
            pro = self.start(PRO, path)
            self.wait_page(0, pages)
            stroke = ((100, 150 + 80 * round_), (420, 150 + 80 * round_))
            self.draw(stroke)
            self.x.key("ctrl+s")
            end = time.monotonic() + 120
            file = None
            while share is not None and os.stat(path).st_ino == old.st_ino:
                self.assertLess(time.monotonic(), end, "the save neither began nor ended:\n" + pro.output())
                self.assertTrue(pro.running(), "the program ended during the save:\n" + pro.output())
                # A save that writes into the board file itself is killed at its first write.
                now = os.stat(path)
                if (now.st_mtime_ns, now.st_size) != (old.st_mtime_ns, old.st_size):
                    break
                file = new_file(pro.proc.pid)
                if written(file) >= share * size:
                    break
                time.sleep(0.001)
            pro.proc.kill()
            pro.proc.wait()
            if file is not None and os.stat(path).st_ino == old.st_ino:
                caught.append(share)
            after = read_bytes(path)
            if after == before:
                continue
            board = boardfile.open_board(path)
            self.assertEqual(board.page_count(), pages, "killed at %r" % share)
            self.assertInkAlong(board, 0, [stroke], [])
            for p, ink in kept_ink.items():
                self.assertEqual(board.stream("DrawData.%d" % p), ink, "page %d, killed at %r" % (p, share))
        self.assertTrue(caught, "no kill came while the new file was being written")

        # The board then saves and opens as ever.
        pro = self.start(PRO, path)
        self.wait_page(0, pages)
        self.draw(STROKE_D)
        old_inode = os.stat(path).st_ino
        self.x.key("ctrl+s")
        self.wait_for("the save", lambda: os.stat(path).st_ino != old_inode)
        self.close_board(pro)
        self.assertInkAlong(boardfile.open_board(path), 0, [STROKE_D], [])

    def test_new_board_adds_a_page_at_its_end_for_each_way_to_the_next_page(self):
        pro = self.start(PRO)
        self.wait_page(0, 1)
        ways = (("PageDown", lambda: self.x.key("Next")),
                ("Space", lambda: self.x.key("space")),
                ("Enter", lambda: self.x.key("Return")),
                ("the next-page button", lambda: self.bar("pagedown")))
        for added, (name, way) in enumerate(ways, start=1):
            self.x.xdotool("mousemove", *TEXT_AT)
            way()
            self.wait_page(added, added + 1)
        self.close_board(pro)

    def test_part_search_opens_and_closes_with_its_key(self):
        pro = self.start(PRO)
        self.wait_page(0, 1)
        self.x.key("ctrl+f")
        self.x.wait_window("部品検索")
        self.x.key("ctrl+f")
        self.x.wait_window("部品検索", gone=True)
        self.close_board(pro)

    def test_colour_dialog_opens_with_its_key_and_escape_closes_it(self):
        pro = self.start(PRO)
        self.wait_page(0, 1)
        self.x.key("ctrl+i")
        self.x.wait_window("色 - ")
        self.x.key("Escape")
        self.x.wait_window("色 - ", gone=True)
        self.wait_page(0, 1)
    def test_text_typed_into_the_editor_shows_on_the_board_and_ctrl_enter_ends_editing(self):
        pro = self.start(PRO)
        self.wait_page(0, 1)
        before = self.x.grab()
        self.x.key("ctrl+Return")
        self.x.wait_window("^ ﾃｷｽﾄ - ")
        self.x.type("Hello")
        # The caption follows the caret: line 1, column 6.
        self.x.wait_window(r"^ ﾃｷｽﾄ - Text.* \( 1 , 6 \)")
        board, _ = self.board_window()
        bx, by, bw, bh = self.x.geometry(board)
        box = (bx, by, bx + bw, by + bh)
        self.wait_for("the text drawn on the board",
                      lambda: self.x.grab().crop(box).tobytes() != before.crop(box).tobytes())
        self.x.key("ctrl+Return")
        self.x.wait_window("^ ﾃｷｽﾄ - ", gone=True)
        self.close_board(pro)
        self.assertEqual(pro.wait(), 0)

    def test_text_button_of_the_new_and_add_dialog_opens_the_editor_on_a_new_text_part(self):
        pro, adding = self.new_and_add_dialog()
        self.click_in(adding, TEXT_PART_BUTTON)
        editor, _ = self.x.wait_window("^ ﾃｷｽﾄ - Text")
        self.type_into(editor, "H", "i")
        self.x.wait_window(r"^ ﾃｷｽﾄ - Text.* \( 1 , 3 \)")
        self.x.key("ctrl+Return")
        self.x.wait_window("^ ﾃｷｽﾄ - ", gone=True)
        self.close_board(pro)

    def test_new_board_panel_replaces_the_board_with_a_smaller_one_that_shows_at_once(self):
        # The new and add dialog's "新規" opens the new-board panel: a smaller size from its list, with the
        # box ticked, replaces the board in this window.
        pro, adding = self.new_and_add_dialog()
        self.click_in(adding, NEW_BOARD_BUTTON)
        panel, _ = self.x.wait_window("^新規 - 新しいボードを作成")
        self.click_in(panel, REPLACE_BOARD_BOX)
        self.choose_in_list(panel, BOARD_SIZE_LIST, "Down", "Down", "Return")
        self.click_in(panel, NEW_BOARD_OK)
        self.x.wait_window("^新規 - ", gone=True)

        def smaller_board():
            for board, _ in self.x.windows(r"Quillory"):
                x, y, w, h = self.x.geometry(board)
                if w < SCREEN[0] and h < SCREEN[1]:
                    return x, y, x + w, y + h
            return None
        box = self.wait_for("the smaller board window", smaller_board)

        def shown():
            pixels = self.x.grab().crop(box).getdata()
            return sum(1 for p in pixels if sum(p) < 60) < len(pixels) // 4
        # Without a window manager nothing but the program itself paints the window again.
        self.wait_for("the new board drawn in the window", shown)
        self.close_board(pro)

    def test_video_given_on_the_command_line_loads_into_a_part_on_the_board(self):
        video = os.path.join(self.work, "clip.mp4")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=5",
                        "-t", "2", "-pix_fmt", "yuv420p", video], check=True, timeout=60)
        pro = self.start(PRO, video, until="modal")
        dialog, _ = self.x.wait_window("^ﾌｧｲﾙ読込 — ")
        before = self.x.grab()
        x, y, _, _ = self.x.geometry(dialog)
        self.x.click(x + LOAD_BUTTON[0], y + LOAD_BUTTON[1])
        self.x.wait_window("^ﾌｧｲﾙ読込 — ", gone=True)
        board, _ = self.board_window()
        bx, by, bw, bh = self.x.geometry(board)
        box = (bx, by, bx + bw, by + bh)
        # The clip's first frame, a colourful test picture, now stands on the white board.
        self.wait_for("the clip's part on the board",
                      lambda: self.x.grab().crop(box).tobytes() != before.crop(box).tobytes())
        self.close_board(pro)

    def test_camera_part_added_from_the_board_dialog_moves_and_its_server_ends_with_the_board(self):
        memory = "/dev/shm/Camera0 shared memory for Quillory-%d" % os.getuid()
        memory_before = os.path.exists(memory)
        pro = self.start(PRO, env={"QUILLORY_PATTERN_CAMERA": "1"})
        wid, _ = self.board_window()
        empty = self.x.grab()

        # Escape opens the board dialog; its "カメラ" the camera panel, whose "部品としてカメラを追加" puts a
        # live camera part on the board without a question.
        self.type_into(wid, "Escape")
        dialog, _ = self.x.wait_window("^ダイアログ — ")
        x, y, _, _ = self.x.geometry(dialog)
        self.x.click(x + CAMERA_TOGGLE[0], y + CAMERA_TOGGLE[1])
        panel, _ = self.x.wait_window("^カメラ — ")
        x, y, _, _ = self.x.geometry(panel)
        self.x.click(x + ADD_CAMERA_BUTTON[0], y + ADD_CAMERA_BUTTON[1])
        self.x.wait_window("^カメラ — ", gone=True)
        above_bar = (0, 0, SCREEN[0], BAR_Y - 60)

        def part_shown():
            box = changed_box(empty.crop(above_bar), self.x.grab().crop(above_bar))
            return box if box and box[2] - box[0] > 300 and box[3] - box[1] > 200 else None
        part = self.wait_for("the camera part on the board", part_shown)
        first = self.x.grab().crop(part)
        self.wait_for("the camera picture moving", lambda: changed_box(first, self.x.grab().crop(part)))
        self.assertEqual([name for _, name in self.x.windows(".") if name.endswith("Quillory") and
                          caption_page(name) is None], [], "a question was asked")
        # One server serves the part; one that served the panel's preview may still be ending.
        servers = self.wait_for("one camera server", lambda: (found := self.camera_servers(pro)) and
                                len(found) == 1 and found)

        self.close_board(pro)
        for p in servers:
            self.x.changes.follow(p)
        self.wait_for("the camera server's end",
                      lambda: not any(os.path.exists("/proc/%d" % p) for p in servers))
        self.assertEqual([n for n in os.listdir(pro.runtime) if n.startswith("Quillory link")], [])
        if not memory_before:
            self.assertFalse(os.path.exists(memory), "the camera's shared memory was left")

    def test_screen_recording_of_a_moving_window_plays_back_on_the_board(self):
        helper = HelperWindow(self.x.display, HELPER_PLACES[0] + HELPER_SIZE, name="moving")
        self.addCleanup(helper.close)
        pro = self.start(PRO)
        self.wait_page(0, 1)
        wid, _ = self.board_window()

        # Escape opens the board dialog; its "新規追加" the new and add dialog, whose "画面" opens the
        # screen capture dialog once the box asks for it.
        self.type_into(wid, "Escape")
        dialog, _ = self.x.wait_window("^ダイアログ — ")
        self.click_in(dialog, NEW_BUTTON)
        adding, _ = self.x.wait_window("^新規・追加")
        self.click_in(adding, CAPTURE_DIALOG_BOX)
        self.click_in(adding, SCREEN_PART_BUTTON)
        capture, _ = self.x.wait_window("^PC画面の取り込み")
        self.assertEqual(self.x.windows("^新規・追加|^ダイアログ — "), [], "a form shows over the desktop")

        # A drag on the desktop picture selects the recorded rectangle.
        left, top, width, height = self.x.geometry(capture)
        scale = min((width - PICTURE_MARGIN[0]) / SCREEN[0], (height - PICTURE_MARGIN[1]) / SCREEN[1])

        def on_picture(x, y):
            return (left + PICTURE_AT[0] + round(x * scale), top + PICTURE_AT[1] + round(y * scale))
        self.x.stroke([on_picture(RECORDED[0], RECORDED[1]),
                       on_picture((RECORDED[0] + RECORDED[2]) // 2, (RECORDED[1] + RECORDED[3]) // 2),
                       on_picture(RECORDED[2], RECORDED[3])])
        _, caption = self.x.wait_window(
            r"^PC画面の取り込み \(\d+,\d+\) - \(\d+,\d+\) サイズ \[(3[89]\d|40\d)x(29\d|30\d)\]")
        selected = tuple(int(n) for n in re.search(r"\[(\d+)x(\d+)\]", caption).groups())

        # The start dialog's defaults: start at once, stop on Escape.
        self.click_in(capture, RECORD_DIALOG_BUTTON)
        start, _ = self.x.wait_window("^録画-終了条件")
        reads = ScreenReads(self.x.display)
        self.addCleanup(reads.close)
        self.click_in(start, RECORD_START_BUTTON)
        self.wait_for("the recording", lambda: self.named_windows(r"\[録画中\]") or self.answer_box())

        def pictured():
            """Waits until the recording has read the recorded area since the window last moved."""
            self.wait_for("a picture of the window where it stands",
                          lambda: reads.copies_since_move(helper.wid, selected), timeout=120, descriptors=[reads])
        # The window moves on once the recording has taken a picture of it where it stands.
        for place in HELPER_PLACES[1:]:
            pictured()
            self.x.xdotool("windowmove", helper.wid, *place)
        pictured()
        self.x.xdotool("mousemove", 900, 700)
        self.x.key("Escape")
        self.x.wait_window("^PC画面の取り込み", timeout=120, gone=True)

        # The recording stands in the middle of the board as a part that shows the helper window where it
        # began.
        size = (RECORDED[2] - RECORDED[0], RECORDED[3] - RECORDED[1])
        corner = ((SCREEN[0] - size[0]) // 2, (SCREEN[1] + size[1]) // 2)  # the picture's bottom left
        part = (corner[0] - 4, corner[1] - size[1] - 4, corner[0] + size[0] + 4, corner[1] + 4)

        def helper_at(place):
            """Whether the part shows the helper window at `place` on the recorded desktop."""
            box = grey_box(self.x.grab().crop(part))
            x, y = place[0] - RECORDED[0] + 4, place[1] - RECORDED[1] + 4
            return box is not None and abs(box[0] - x) <= 2 and abs(box[1] - y) <= 2 and \
                abs(box[2] - box[0] - HELPER_SIZE[0]) <= 2 and abs(box[3] - box[1] - HELPER_SIZE[1]) <= 2

        # The new part comes chosen; Space lets it go.
        self.wait_for("the new part chosen", lambda: " Image (0/" in self.caption())
        self.type_into(wid, "space")
        self.wait_for("no part chosen", lambda: "Image" not in self.caption())
        self.wait_for("the helper window at its first place", lambda: helper_at(HELPER_PLACES[0]))

        # With the arrow, the part's play button, under the left end of its picture, plays the pages through
        # to the last, where the helper window stands at its last place.
        self.choose_tool("arrow")
        self.x.click(corner[0] + PLAY_BUTTON[0], corner[1] + PLAY_BUTTON[1])
        self.wait_for("the helper window at its last place", lambda: helper_at(HELPER_PLACES[-1]))

        saved = os.path.join(self.work, "recorded.jpeg")
        self.save_as(saved)
        self.close_board(pro)
        pictures = [p for p in boardfile.read_tree(boardfile.open_board(saved)).walk()
                    if p.kind_name == "picture" and p.name == "Image"]
        self.assertEqual(len(pictures), 1, pictures)
        self.assertGreaterEqual(pictures[0].page_count, len(HELPER_PLACES), "the moves made no pages")

    def choose_tool(self, button):
        """Clicks a tool of the bar and waits until the bar shows it chosen."""
        box = (BUTTON_X[button] - 20, BAR_Y - 20, BUTTON_X[button] + 20, BAR_Y + 20)
        before = self.x.grab().crop(box)
        self.bar(button)
        self.wait_for("the tool %r chosen" % button, lambda: changed_box(before, self.x.grab().crop(box)))

    def new_and_add_dialog(self):
        """A new board whose Escape opened the board dialog and its "新規追加" the new and add dialog: the
        program and the dialog's window."""
        pro = self.start(PRO)
        self.wait_page(0, 1)
        wid, _ = self.board_window()
        self.type_into(wid, "Escape")
        dialog, _ = self.x.wait_window("^ダイアログ — ")
        self.click_in(dialog, NEW_BUTTON)
        adding, _ = self.x.wait_window("^新規・追加")
        return pro, adding

    def click_in(self, window, point):
        x, y = self.client_origin(window)
        self.x.click(x + point[0], y + point[1])

    def choose_in_list(self, window, point, *keys):
        """Opens the drop-down list at `point` of `window` and types `keys` into it once it is open (its
        window, one of the program's own, has no title); returns once the list has closed."""
        def program_windows():
            return len(self.x.xdotool("search", "--onlyvisible", "--class", "^(QuilloryPro|KRPlayer)$").split())
        shown = program_windows()
        self.click_in(window, point)
        self.wait_for("the list open", lambda: program_windows() > shown)
        self.x.key(*keys)
        self.wait_for("the list closed", lambda: program_windows() == shown)

    def window_manager(self):
        """Openbox on the display for this test, as on a user's desktop: it keeps the stay-on-top windows
        in a band above the others. Ready once it announces itself on the root window."""
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.x.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)

        def stop():
            wm.terminate()
            wm.wait(30)
        self.addCleanup(stop)
        self.wait_for("the window manager", lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.x.env, capture_output=True,
            text=True, timeout=30).stdout)

    def stacked_above(self, upper, lower):
        """Whether the window manager stacks the window `upper` above the window `lower`."""
        out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=self.x.env,
                             capture_output=True, text=True, timeout=30).stdout
        bottom_first = [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", out)]
        return upper in bottom_first and lower in bottom_first and \
            bottom_first.index(upper) > bottom_first.index(lower)

    def client_origin(self, wid):
        """The screen position of a window's client area, also when a window manager has framed it."""
        out = subprocess.run(["xwininfo", "-id", str(wid)], env=self.x.env, capture_output=True, text=True,
                             timeout=30).stdout
        return tuple(int(re.search(r"Absolute upper-left %s:\s+(-?\d+)" % axis, out).group(1))
                     for axis in "XY")

    def frame_of(self, wid):
        """The frame and client rectangles (left, top, right, bottom) of the shown window `wid` once the window
        manager has framed it; None before."""
        extents = re.search(r"=\s*(\d+), (\d+), (\d+), (\d+)", subprocess.run(
            ["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"], env=self.x.env, capture_output=True, text=True,
            timeout=30).stdout)
        info = subprocess.run(["xwininfo", "-id", str(wid)], env=self.x.env, capture_output=True, text=True,
                              timeout=30).stdout
        if extents is None or "IsViewable" not in info:
            return None
        x, y, w, h = (int(re.search(r"%s:\s+(-?\d+)" % field, info).group(1))
                      for field in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        left, right, top, bottom = map(int, extents.groups())
        return (x - left, y - top, x + w + right, y + h + bottom), (x, y, x + w, y + h)

    def framed_on_screen(self, wid, inset):
        """The client rectangle (left, top, right, bottom) of the window `wid` once the window manager has
        framed it and the frame lies wholly on the screen, `inset` pixels inside its edges; None before."""
        rects = self.frame_of(wid)
        if rects is None:
            return None
        frame, client = rects
        width, height = self.x.size
        inside = (frame[0] >= inset and frame[1] >= inset and frame[2] <= width - inset and
                  frame[3] <= height - inset)
        return client if inside else None

    def wait_on_screen(self, wid, what, inset=0):
        """The client rectangle of the window `wid` once it lies, with its frame, wholly on the screen and
        `inset` pixels inside its edges."""
        try:
            return self.wait_for("%s wholly on the screen" % what, lambda: self.framed_on_screen(wid, inset))
        except AssertionError as failure:
            raise AssertionError("%s; frame and window at last: %s" % (failure, self.frame_of(wid))) from None

    def keys_at(self, window, point, *keys):
        """Keys typed into `window` with the pointer at `point`, once they reach it."""
        self.x.xdotool("mousemove", *point)
        self.wait_for("keys reaching the window", lambda: self.x.keys_reach(window))
        self.x.key(*keys)

    def form_from_board_dialog(self, board, pointer, button, title, what):
        """The form whose window title matches `title`, opened by `button` of the board dialog that Escape
        opens with the pointer at `pointer`; both forms placed near the pointer, wholly on the screen."""
        self.keys_at(board, pointer, "Escape")
        dialog, _ = self.x.wait_window("^ダイアログ — ")
        self.wait_on_screen(dialog, "the board dialog", FORM_INSET)
        self.click_in(dialog, button)
        form, _ = self.x.wait_window(title)
        self.wait_on_screen(form, what, FORM_INSET)
        return form

    def named_windows(self, pattern):
        """Windows, shown or not, whose name matches `pattern`."""
        return self.x.xdotool("search", "--name", pattern).split()

    def answer_box(self):
        """Return on a message box the recording opens before it starts (no sound device): it carries the
        waiting title. False, so that waiting goes on."""
        for box, _ in self.x.windows(r"^\[開始待ち"):
            self.type_into(box, "Return")
        return False

    def camera_servers(self, program):
        """The process ids of the camera servers `program` started: copies of it, given "/*2...", in its
        home folder."""
        found = []
        for entry in os.listdir("/proc"):
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    words = f.read().split(b"\0")
                with open("/proc/%s/environ" % entry, "rb") as f:
                    environment = f.read().split(b"\0")
            except OSError:
                continue
            if len(words) > 1 and words[1].startswith(b"/*2") and \
                    ("HOME=" + program.home).encode() in environment:
                found.append(int(entry))
        return found

    def test_part_information_window_toggles_with_its_key(self):
        pro = self.start(PRO)
        self.wait_page(0, 1)
        self.x.key("F2")
        self.x.wait_window("部品情報")
        # The window forwards the key to the board, which hides it again.
        self.x.key("F2")
        self.x.wait_window("部品情報", gone=True)
        self.close_board(pro)

    def test_part_information_window_caption_takes_the_name_the_board_is_saved_under(self):
        pro = self.start(PRO)
        self.wait_page(0, 1)
        self.x.key("F2")
        self.x.wait_window("^部品情報.* — 新規作成 - Quillory$")
        self.save_as(os.path.join(self.work, "named.bhn"))
        self.x.wait_window("^部品情報.* — named\\.bhn - Quillory$")
        self.close_board(pro)

    def test_save_dialog_opens_in_front_of_the_part_information_window_under_a_window_manager(self):
        self.window_manager()
        pro = self.start(PRO)
        self.wait_page(0, 1)
        self.x.key("F2")
        info, _ = self.x.wait_window("部品情報")
        self.x.key("ctrl+s")
        dialog, _ = self.x.wait_window("保存")
        self.wait_for("the save dialog in front of the part-information window",
                      lambda: self.stacked_above(dialog, info))
        path = os.path.join(self.work, "front.bhn")
        self.x.keys_into(dialog, "ctrl+a")
        self.x.type(path)
        self.x.key("Return")
        self.wait_for("the saved file", lambda: os.path.exists(path))
        # The exit panel, too, opens in front.
        board, _ = self.board_window()
        self.x.request_close(board)
        panel, _ = self.x.wait_window("^終了 — ")
        self.wait_for("the exit panel in front of the part-information window",
                      lambda: self.stacked_above(panel, info))
        x, y = self.client_origin(panel)
        self.x.click(x + SAVE_AND_EXIT_BUTTON[0], y + SAVE_AND_EXIT_BUTTON[1])
        # Saving on the way out asks for the name of the board's file of its save mode.
        last, _ = self.x.wait_window("^保存 — ")
        self.wait_for("the last save dialog in front of the part-information window",
                      lambda: self.stacked_above(last, info))
        self.x.keys_into(last, "Return")
        self.assertEqual(pro.wait(), 0, pro.output())

    def test_every_window_of_a_walk_under_a_window_manager_lies_wholly_on_the_screen(self):
        # The window manager's frames and title bars are known only once each window is shown.
        self.window_manager()
        pro = self.start(PRO, self.copy_fixture())
        self.wait_page(0, 3)
        board, _ = self.board_window()
        self.wait_on_screen(board, "the board window")
        # Forms open near the pointer, here at the lower right corner of the screen, and keep 8 pixels
        # inside it.
        corner = (SCREEN[0] - 10, SCREEN[1] - 10)
        self.keys_at(board, corner, "ctrl+i")
        colour, _ = self.x.wait_window("色 - ")
        self.wait_on_screen(colour, "the colour dialog", FORM_INSET)
        self.x.keys_into(colour, "Escape")
        self.x.wait_window("色 - ", gone=True)

        # The new-board panel's smaller board replaces this one in a window that holds it at its own size.
        adding = self.form_from_board_dialog(board, corner, NEW_BUTTON, "^新規・追加", "the new and add dialog")
        self.click_in(adding, NEW_BOARD_BUTTON)
        panel, _ = self.x.wait_window("^新規 - 新しいボードを作成")
        self.wait_on_screen(panel, "the new-board panel", FORM_INSET)
        self.click_in(panel, REPLACE_BOARD_BOX)
        # Two down from the screen's size: 640x480.
        self.choose_in_list(panel, BOARD_SIZE_LIST, "Down", "Down", "Return")
        self.click_in(panel, NEW_BOARD_OK)
        self.x.wait_window("^新規 - ", gone=True)

        def at_board_size():
            shown = self.framed_on_screen(board, 0)
            return shown is not None and (shown[2] - shown[0], shown[3] - shown[1]) == (640, 480)
        self.wait_for("the new board's window wholly on the screen, as large as the board", at_board_size)

        # Shown again with the pointer at the screen's top, the board dialog keeps its title bar on the
        # screen: it is placed again for the frame the window manager gives it then.
        self.keys_at(board, (SCREEN[0] // 2, 10), "Escape")
        dialog, _ = self.x.wait_window("^ダイアログ — ")
        self.wait_on_screen(dialog, "the board dialog shown again at the top of the screen", FORM_INSET)
        self.x.keys_into(dialog, "Escape")
        self.x.wait_window("^ダイアログ — ", gone=True)

        panel = self.form_from_board_dialog(board, corner, EXIT_BUTTON, "^終了 — ", "the exit panel")
        self.click_in(panel, SAVE_AND_EXIT_BUTTON)
        last, _ = self.x.wait_window("^保存 — ")
        self.wait_on_screen(last, "the save dialog")
        self.x.keys_into(last, "Return")
        self.assertEqual(pro.wait(60), 0, pro.output())

        # The player's window of a screen-sized recording holds the control bar below the board.
        path = os.path.join(self.work, "inkrecording.krr")
        shutil.copy(os.path.join(FIXTURES, "inkrecording.krr"), path)
        self.start(PLAYER, path)
        player, _ = self.x.wait_window(r"inkrecording\.krr")
        self.wait_on_screen(player, "the player's window")

    def test_settings_dialog_lies_wholly_on_a_small_screen_under_a_window_manager(self):
        # The settings dialog is the tallest form; on a 1024 x 768 screen it keeps its frame inside too.
        self.x = XServer(SMALL_SCREEN)
        self.addCleanup(self.x.close)
        self.x.changes.watch_tree(self.work)
        self.window_manager()
        pro = self.start(PRO)
        self.wait_page(0, 1)
        board, _ = self.board_window()
        for pointer in ((SMALL_SCREEN[0] - 10, SMALL_SCREEN[1] - 10), (SMALL_SCREEN[0] // 2, 10)):
            settings = self.form_from_board_dialog(board, pointer, SETTINGS_BUTTON, "^設定", "the settings dialog")
            self.x.keys_into(settings, "Escape")
            self.x.wait_window("^設定", gone=True)
        self.close_board(pro)

    def small_screen_board(self):
        """The road's three-page board on a 1024 x 768 screen under a window manager: the program, the board
        window and a point over its board."""
        self.x = XServer(SMALL_SCREEN)
        self.addCleanup(self.x.close)
        self.x.changes.watch_tree(self.work)
        self.window_manager()
        path = self.copy_fixture()
        pro = self.start(PRO, path)
        self.wait_page(0, 3)
        board, _ = self.board_window()
        x, y, w, h = self.x.geometry(board)
        return pro, path, board, (x + w // 2, y + h // 3)

    def test_ctrl_digit_turns_the_page_and_types_nothing_on_a_small_screen_under_a_window_manager(self):
        # X11 gives Ctrl+digit its digit and Ctrl+3 the Escape character: neither types into the board.
        pro, path, board, over = self.small_screen_board()
        self.keys_at(board, over, "F9")
        for key, page in (("ctrl+1", 1), ("ctrl+3", 2), ("ctrl+0", 0), ("ctrl+2", 2)):
            self.x.key(key)
            self.wait_page(page, 3)
        self.assertEqual(self.x.windows("^ダイアログ — "), [], "the board dialog opened")
        self.close_board(pro)
        self.assertEqual(texts(boardfile.open_board(path)), [], "a page key typed a text part")

    def test_part_search_takes_the_keyword_typed_on_a_small_screen_under_a_window_manager(self):
        pro, path, board, over = self.small_screen_board()
        self.keys_at(board, over, "ctrl+f")
        search, _ = self.x.wait_window("部品検索")
        self.wait_for("the keyboard in the part search window", lambda: self.x.keys_reach(search))
        self.x.type("zq")
        self.x.key("Return")
        self.x.key("ctrl+f")
        self.x.wait_window("部品検索", gone=True)
        self.close_board(pro)
        self.assertEqual(texts(boardfile.open_board(path)), [], "the keyword went to the board as a text part")

    def test_animation_settings_and_text_editor_lie_wholly_on_a_small_screen_under_a_window_manager(self):
        pro, path, board, over = self.small_screen_board()
        x, y, w, h = self.x.geometry(board)
        for pointer in ((x + w - 20, y + 20), over):
            self.keys_at(board, pointer, "ctrl+u")
            anim, _ = self.x.wait_window("^ｱﾆﾒｰｼｮﾝ設定")
            self.wait_on_screen(anim, "the animation settings window", FORM_INSET)
            self.x.request_close(anim)
            self.wait_for("the animation settings window closed", lambda: not self.x.windows("^ｱﾆﾒｰｼｮﾝ設定"))
        # A new text part near the board's top right: its editor keeps its frame on the screen.
        self.keys_at(board, (x + w - 20, y + 20), "ctrl+Return")
        editor, _ = self.x.wait_window("^ ﾃｷｽﾄ - ")
        self.wait_on_screen(editor, "the text editor")
        self.x.key("ctrl+Return")
        self.x.wait_window("^ ﾃｷｽﾄ - ", gone=True)
        self.close_board(pro)

    def test_table_display_settings_lie_wholly_on_a_small_screen_under_a_window_manager(self):
        # The display settings are taller than this screen: they keep their frame on it and scroll to
        # their OK row.
        pro, _, board, over = self.small_screen_board()
        adding = self.form_from_board_dialog(board, over, NEW_BUTTON, "^新規・追加", "the new and add dialog")
        self.click_in(adding, TABLE_PART_BUTTON)
        create, _ = self.x.wait_window("^表グラフ作成")
        x, y, w, h = self.x.geometry(create)
        # Return in the create dialog's grid makes a table, which becomes the active part: Ctrl+Return
        # opens its data editor.
        self.keys_at(create, (x + w // 2, y + h // 2), "Return")
        self.x.wait_window("^表グラフ作成", gone=True)
        self.keys_at(board, over, "ctrl+Return")
        editor, _ = self.x.wait_window("^表ｸﾞﾗﾌ - ")
        self.wait_on_screen(editor, "the table data editor")
        self.click_in(editor, TABLE_CONFIG_BUTTON)
        config, _ = self.x.wait_window("^表ｸﾞﾗﾌ設定")
        _, top, right, bottom = self.wait_on_screen(config, "the table display settings")
        # Its scroll bar dragged down to the end brings the OK row into the window, where OK closes it.
        bar_x = right - TABLE_CONFIG_SCROLL_BAR
        self.x.xdotool("mousemove", bar_x, (top + bottom) // 2, "mousedown", 1,
                       "mousemove", bar_x, (top + bottom) // 2 + 20, "mousemove", bar_x, self.x.size[1] - 1,
                       "mouseup", 1)
        self.x.click(right + TABLE_CONFIG_OK[0], bottom + TABLE_CONFIG_OK[1])
        self.x.wait_window("^表ｸﾞﾗﾌ設定", gone=True)
        self.x.keys_into(editor, "Escape")
        self.x.wait_window("^表ｸﾞﾗﾌ - ", gone=True)
        self.close_board(pro)

    def test_part_information_window_comes_back_at_the_size_it_was_left_at_under_a_window_manager(self):
        # The window manager's frame is not part of the size the board keeps: each reopening would grow by it.
        self.window_manager()
        pro = self.start(PRO)
        self.wait_page(0, 1)
        board, _ = self.board_window()
        size = (640, 420)

        def opened():
            self.keys_at(board, TEXT_AT, "F2")
            info, _ = self.x.wait_window("部品情報")
            self.wait_on_screen(info, "the part-information window")
            return info

        def at_size(info):
            rects = self.frame_of(info)
            return rects is not None and (rects[1][2] - rects[1][0], rects[1][3] - rects[1][1]) == size
        info = opened()
        self.x.xdotool("windowsize", info, *size)
        self.wait_for("the part-information window at its new size", lambda: at_size(info))
        saved = os.path.join(self.work, "sized.bhn")
        self.save_as(saved)
        self.close_board(pro)

        pro = self.start(PRO, saved)
        self.wait_page(0, 1)
        board, _ = self.board_window()
        info = opened()
        self.wait_for("the reopened part-information window at the size it was left at", lambda: at_size(info))
        self.close_board(pro)

    def test_board_saved_under_a_window_manager_opens_again_where_its_window_was(self):
        # The window manager frames the window where it likes, and the board fits it again with the frame:
        # centred on the screen. That last place is the one the saved board keeps.
        self.window_manager()
        pro = self.start(PRO, self.copy_fixture())
        self.wait_page(0, 3)
        board, _ = self.board_window()

        def centred():
            rects = self.frame_of(board)
            if rects is None:
                return None
            frame, client = rects
            both = abs(frame[0] + frame[2] - SCREEN[0]) <= 1 and abs(frame[1] + frame[3] - SCREEN[1]) <= 1
            return client if both else None
        placed = self.wait_for("the board window centred with its frame", centred)
        saved = os.path.join(self.work, "placed.jpeg")
        self.save_as(saved)
        self.close_board(pro)

        self.start(PRO, saved)
        self.wait_page(0, 3)
        board, _ = self.board_window()

        def where_it_was():
            rects = self.frame_of(board)
            return rects is not None and rects[1] == placed
        self.wait_for("the reopened board's window where it was when saved", where_it_was)

    def test_variable_dragged_from_the_part_information_window_becomes_its_table(self):
        pro = self.start(PRO)
        self.wait_page(0, 1)
        self.x.key("F2")
        wid, _ = self.x.wait_window("部品情報")
        left, top, width, height = self.x.geometry(wid)
        # The board's script, built and run: its variable shows in the list's second line.
        self.x.click(left + width - 100, top + 30)
        self.x.type("v = 5")
        self.x.key("ctrl+Return")
        messages = (left + width - 200, top + height - 105, left + width - 20, top + height - 5)
        # Its first line says that the script has no errors, its second is the variable's.
        rows = self.wait_for("the variable's line", lambda: text_rows(self.x.grab(), messages)[1:])
        line = (left + width - 180, (rows[0][0] + rows[0][1]) // 2)
        target = (300, 300)
        self.assertFalse(marked_near(self.x.grab(), target), "the board is empty where the table goes")
        # The user moves on once the drag has begun: a program behind the pointer takes the moves that
        # came before as one, the one that begins the drag, and the drag then knows no place over the board.
        self.assertFalse(self.x.changes.selection_owner("XdndSelection"), "no drag before this one")
        self.x.xdotool("mousemove", *line, "mousedown", 1)
        steps = []
        for i in range(1, 21):
            steps += ["mousemove", line[0] + (target[0] - line[0]) * i // 20,
                      line[1] + (target[1] - line[1]) * i // 20]
        self.x.xdotool(*steps[:3 * 3])
        self.wait_for("the drag begun", lambda: self.x.changes.selection_owner("XdndSelection"))
        self.x.xdotool(*steps[3 * 3:])
        self.x.xdotool("mouseup", 1)
        self.wait_for("the variable's table at the drop point", lambda: marked_near(self.x.grab(), target))
        self.close_board(pro)

    def test_insert_opens_the_part_edit_panel_and_escape_closes_it(self):
        pro = self.start(PRO)
        self.wait_page(0, 1)
        self.x.xdotool("mousemove", *TEXT_AT)
        self.x.key("Insert")
        self.x.wait_window("編集 - ")
        self.x.key("Escape")
        self.x.wait_window("編集 - ", gone=True)
        self.wait_page(0, 1)
        self.close_board(pro)

    def test_undo_after_the_record_editor_gives_back_only_its_setting_and_keeps_the_recording_part(self):
        pro = self.start(PRO)
        self.wait_page(0, 1)
        board, _ = self.board_window()
        button = (RECORD_BUTTON_X - 20, BAR_Y - 20, RECORD_BUTTON_X + 20, BAR_Y + 20)
        idle = self.x.grab().crop(button)
        self.x.click(RECORD_BUTTON_X, BAR_Y)
        self.wait_for("the record button recording", lambda: changed_box(idle, self.x.grab().crop(button)))
        self.draw(STROKE_A)
        # The record button again ends the recording; the panel's "残す" keeps it as a part on the board.
        around = (KEPT_RECORDING_AT[0] - 40, KEPT_RECORDING_AT[1] - 40, KEPT_RECORDING_AT[0] + 40,
                  KEPT_RECORDING_AT[1] + 40)
        empty = self.x.grab().crop(around)
        self.x.click(RECORD_BUTTON_X, BAR_Y)
        panel, _ = self.x.wait_window("^記録終了")
        self.click_in(panel, KEEP_RECORDING_BUTTON)
        self.x.wait_window("^記録終了", gone=True)
        self.wait_for("the kept recording part", lambda: changed_box(empty, self.x.grab().crop(around)))
        kept = self.x.grab().crop(around)
        # Tab makes the only part active, Insert opens its edit panel, whose "記録編集" opens the editor.
        self.type_into(board, "Tab")
        self.x.key("Insert")
        edit, _ = self.x.wait_window("^編集 - Rec")
        self.click_in(edit, EDIT_RECORDING_BUTTON)
        editor, _ = self.x.wait_window("^記録 - Rec")
        self.click_in(editor, REPEAT_BOX)
        self.wait_for("the part mirrored to repeat", lambda: changed_box(kept, self.x.grab().crop(around)))
        self.click_in(editor, RECORD_EDITOR_CLOSE)
        self.x.wait_window("^記録 - ", gone=True)
        self.type_into(board, "ctrl+z")
        self.wait_for("the kept part as it was before the editor",
                      lambda: changed_box(kept, self.x.grab().crop(around)) is None)
        saved = os.path.join(self.work, "kept.jpeg")
        self.save_as(saved)
        recordings = [part for part in boardfile.read_tree(boardfile.open_board(saved)).walk() if part.kind == 6]
        self.assertEqual([part.name for part in recordings], ["Rec"], "the undo took the recording part")
        self.assertGreater(recordings[0].scale_x, 0, "the undo left the repeat set")
        self.close_board(pro)

    def test_second_click_on_the_current_pen_opens_its_panel_and_escape_closes_it(self):
        pro = self.start(PRO)
        self.wait_page(0, 1)
        # The eraser first, so that the first click on pen 0 chooses the pen and the second asks for its panel.
        self.x.key("F8")
        self.bar("pen0")
        time.sleep(0.6)  # the user's pause between two clicks, so that they are not one double click
        self.bar("pen0")
        self.x.wait_window("ペン・バケツ")
        self.x.key("Escape")
        self.x.wait_window("ペン・バケツ", gone=True)
        self.wait_page(0, 1)
        self.close_board(pro)

    def test_see_through_board_lets_clicks_through_its_empty_pixels_while_the_arrow_is_chosen(self):
        helper = HelperWindow(self.x.display, (0, 0) + SCREEN)
        self.addCleanup(helper.close)
        self.start(PRO, "**")  # a new board over the desktop
        self.x.key("alt+Return")  # full screen: the page shows see-through
        empty, dot = (600, 200), (640, 300)

        def region():
            wid, _ = self.board_window()
            try:
                return input_region(self.x.display, wid)
            except Exception:  # the window was made anew meanwhile
                return None

        self.wait_for("empty board letting clicks through", lambda: (r := region()) and not covers(r, empty))
        self.x.click(*empty)
        self.wait_for("the click reaching the window below", lambda: helper.presses() == 1, descriptors=[helper])

        self.bar("pen0")
        self.wait_for("the pen taking the whole board", lambda: (r := region()) and covers(r, empty))
        self.x.click(*dot)
        self.x.key("F7")  # the arrow again
        self.wait_for("only the ink and the bar taking clicks",
                      lambda: (r := region()) and covers(r, dot) and not covers(r, empty))
        self.assertEqual(helper.presses(), 1, "a click while the pen was chosen went through the board")

    def test_wheel_over_the_page_list_zooms_the_board(self):
        # Settings whose wheel zooms and whose page list shows at start-up.
        settings = mode_settings(os.path.join(self.work, "wheel.krs"),
                                 {WHEEL_AT: WHEEL_ZOOMS, PAGE_LIST_AT: PAGE_LIST_SHOWN})
        pro = self.start(PRO, settings)
        self.wait_page(0, 1)
        self.draw(STROKE_A)
        page_list, _ = self.x.wait_window("^ページ一覧")
        x, y, w, h = self.wait_for("the page list's place", lambda: self.x.geometry(page_list))

        def board_outside_the_list():
            shown = self.x.grab()
            shown.paste((0, 0, 0), (x, y, x + w, y + h))
            return shown
        before = board_outside_the_list()
        self.x.xdotool("mousemove", x + w // 2, y + h // 2, "click", "4")
        self.wait_for("the board zoomed", lambda: changed_box(before, board_outside_the_list()))
        self.close_board(pro)

    def new_page_from_the_page_buttons_is_white(self, background):
        """A full-screen board whose settings give its pages the background mode `background` (1 transparent,
        3 camera) shows its page other than white; a right click on the bare board opens the page
        buttons, and their first button, clicked within the buttons' time, adds a page the board shows
        white."""
        settings = mode_settings(os.path.join(self.work, "background%d.krs" % background),
                                 mode=WINDOW_FULL_SCREEN | background << 8, size=self.x.size)
        pro = self.start(PRO, settings)
        self.wait_page(0, 1)
        self.wait_for("the board covering the screen", lambda: any(
            self.x.geometry(w) == (0, 0) + self.x.size for w, _ in self.x.windows(r"Quillory$")))
        width, height = self.x.size
        point = (width // 2, height // 2)
        # Below the point the buttons rise from, clear of the tool bar.
        looked_at = (width // 2, height * 600 // 1024)
        self.assertNotEqual(self.x.grab().getpixel(looked_at)[:3], (255, 255, 255),
                            "the first page shows white already")
        # The buttons rise above the point clicked, their lower edge well above it: the band there, before and
        # after, leaves out the context menu the click opens at the point.
        band = (0, height // 8, width, point[1] - 20)
        before = self.x.grab().crop(band)
        self.x.click(*point, button=3)
        box = self.wait_for("the page buttons", lambda: changed_box(before, self.x.grab().crop(band)), timeout=3)
        self.x.key("Escape")  # the context menu the right click opened too
        # Three buttons of one size side by side: the first is the left third.
        first = (box[0] + (box[2] - box[0]) // 6, band[1] + (box[1] + box[3]) // 2)
        self.x.click(*first)
        self.wait_page(1, 2)
        self.wait_for("the new page white", lambda: self.x.grab().getpixel(looked_at)[:3] == (255, 255, 255))
        self.close_board(pro)

    def test_new_page_from_the_page_buttons_shows_white_on_every_background_under_a_window_manager(self):
        self.window_manager()
        for name, background in (("transparent", 1), ("camera", 3)):
            with self.subTest(background=name):
                self.new_page_from_the_page_buttons_is_white(background)

    def test_new_page_from_the_page_buttons_shows_white_on_a_small_screen_under_a_window_manager(self):
        self.x = XServer(SMALL_SCREEN)
        self.addCleanup(self.x.close)
        self.x.changes.watch_tree(self.work)
        self.window_manager()
        self.new_page_from_the_page_buttons_is_white(3)

    def test_board_whose_settings_say_full_screen_opens_full_screen_under_a_window_manager(self):
        self.window_manager()
        settings = mode_settings(os.path.join(self.work, "full.krs"), mode=WINDOW_FULL_SCREEN)
        pro = self.start(PRO, settings)
        self.wait_page(0, 1)
        self.wait_for("the board covering the screen", lambda: board_covers_screen(self.x))
        # Once the window manager is done with it the board still covers the screen: a pen stroke lands where
        # it was drawn.
        self.draw(STROKE_A)
        self.assertTrue(board_covers_screen(self.x), "the board left full screen")
        self.close_board(pro)

    def in_front(self, wid):
        """Whether the window manager keeps the window `wid` in the stay-on-top band."""
        return "_NET_WM_STATE_ABOVE" in subprocess.run(
            ["xprop", "-id", str(wid), "_NET_WM_STATE"], env=self.x.env, capture_output=True, text=True,
            timeout=30).stdout

    def wait_centred_in_front(self, board, what):
        """The client rectangle of the board window `board` once it stays in front with its frame wholly on
        the screen and centred there, as a board without a saved place is put."""
        width, height = self.x.size

        def placed():
            rects = self.frame_of(board)
            if rects is None or not self.in_front(board):
                return None
            frame, client = rects
            inside = frame[0] >= 0 and frame[1] >= 0 and frame[2] <= width and frame[3] <= height
            centred = abs(frame[0] + frame[2] - width) <= 1 and abs(frame[1] + frame[3] - height) <= 1
            return client if inside and centred else None
        try:
            return self.wait_for("%s in front, centred wholly on the screen" % what, placed)
        except AssertionError as failure:
            last = self.frame_of(board)
            raise AssertionError("%s; frame and window at last: %s" % (failure, last)) from None

    def window_mode_from_board_dialog(self, board, pointer, button):
        """Clicks the window toggle `button` of the board dialog that Escape opens with the pointer at
        `pointer`; returns once the dialog has closed."""
        self.keys_at(board, pointer, "Escape")
        dialog, _ = self.x.wait_window("^ダイアログ — ")
        self.wait_on_screen(dialog, "the board dialog", FORM_INSET)
        self.click_in(dialog, button)
        self.x.wait_window("^ダイアログ — ", gone=True)

    def topmost_board_opens_and_comes_back_from_full_screen_on_the_screen(self):
        """A new board, which takes the size of the screen, whose settings say 前面ｳｨﾝﾄﾞｳ表示 opens in front
        with its frame wholly on the screen; taken to full screen and back to 前面 through the board dialog, it
        comes back to the same place at the same size, the frame counted once."""
        settings = mode_settings(os.path.join(self.work, "front.krs"), mode=WINDOW_TOPMOST)
        pro = self.start(PRO, settings)
        self.wait_page(0, 1)
        board, _ = self.board_window()
        placed = self.wait_centred_in_front(board, "the board window")
        centre = ((placed[0] + placed[2]) // 2, (placed[1] + placed[3]) // 2)

        self.window_mode_from_board_dialog(board, centre, FULL_SCREEN_BUTTON)
        self.wait_for("the board covering the screen", lambda: any(
            self.x.geometry(w) == (0, 0) + self.x.size for w, _ in self.x.windows(r"Quillory$")))
        board, _ = self.board_window()
        self.window_mode_from_board_dialog(board, centre, TOPMOST_BUTTON)
        board, _ = self.board_window()
        back = self.wait_centred_in_front(board, "the board window back from full screen")
        self.assertEqual(back, placed, "the board window back from full screen is not where it opened")
        self.close_board(pro)

    def test_board_whose_settings_say_in_front_opens_wholly_on_the_screen_under_a_window_manager(self):
        # A new board takes the size of the screen: with its frame the window would be larger.
        self.window_manager()
        self.topmost_board_opens_and_comes_back_from_full_screen_on_the_screen()

    def test_board_whose_settings_say_in_front_opens_wholly_on_a_small_screen_under_a_window_manager(self):
        self.x = XServer(SMALL_SCREEN)
        self.addCleanup(self.x.close)
        self.x.changes.watch_tree(self.work)
        self.window_manager()
        self.topmost_board_opens_and_comes_back_from_full_screen_on_the_screen()

    def test_part_information_window_stays_in_front_of_a_full_screen_board_after_a_click(self):
        self.window_manager()
        pro = self.start(PRO)
        self.wait_page(0, 1)
        board, _ = self.board_window()
        self.keys_at(board, TEXT_AT, "alt+Return")
        self.wait_for("the board covering the screen", lambda: board_covers_screen(self.x))
        board, _ = self.board_window()
        self.keys_at(board, TEXT_AT, "F2")
        info, _ = self.x.wait_window("部品情報")
        self.wait_for("the part-information window in front", lambda: self.stacked_above(info, board))
        # A pen stroke on the board, away from the window, and the window is in front still.
        self.draw(STROKE_A)
        self.wait_for("the part-information window in front after the click",
                      lambda: self.stacked_above(info, board))
        self.close_board(pro)

    def test_page_dragged_onto_another_programs_window_arrives_as_a_dated_jpeg_parts_file(self):
        target = os.environ.get("QUILLORY_DROP_TARGET", "")
        if not os.path.exists(target):
            self.skipTest("QUILLORY_DROP_TARGET must name the built drop target")
        shutil.copy(os.path.join(FIXTURES, "plain.bhn"), os.path.join(self.work, "board.bhn"))
        self.start(PRO, "board.bhn")
        board, _ = self.board_window()
        bx, by, bw, bh = self.x.geometry(board)
        self.assertGreater(bx, 100, "no room beside the board window for the other program")
        other = Program(self.x, target, ("0", "0", str(bx - 40), str(SCREEN[1])),
                        home=tempfile.mkdtemp(dir=self.work))
        self.programs.append(other)
        self.wait_for("the other program's window", lambda: "ready" in other.output())
        self.x.key("F7")  # the arrow: a drag from the empty board out of the window takes the page
        start, end = (bx + 160, by + 188), ((bx - 40) // 2, by + 188)
        self.x.xdotool("mousemove", *start, "mousedown", 1)
        args = []
        for x, y in line_points((start, end), 20)[1:]:
            args += ["mousemove", x, y, "sleep", "0.05"]
        self.x.xdotool(*args)

        # The button goes up once the board knows that the other program takes the drop. The board sends
        # the drag's next place only after the other program's answer to the last one, so two places
        # answered tell that the first answer has reached the board; the pointer moves on until then.
        nudges = []

        def answered_twice():
            nudges.append(10 if len(nudges) % 2 else -10)
            self.x.xdotool("mousemove", end[0] + nudges[-1], end[1] + 10)
            return len({line for line in other.output().splitlines() if line.startswith("over ")}) >= 2
        self.wait_for("the other program's answers to the drag", answered_twice)
        self.x.xdotool("mouseup", 1)
        self.wait_for("the drop taken", lambda: not other.running())
        lines = [line for line in other.output().splitlines() if not line.startswith("over ")]
        self.assertEqual(lines[0], "ready")
        self.assertEqual(len(lines), 2, other.output())
        path = lines[1]
        self.assertEqual(os.path.basename(os.path.dirname(path)), "メール送信用")
        self.assertRegex(os.path.basename(path), r"^board_\d{4}_\d{6}\.jpeg$")
        dropped = boardfile.open_board(path)
        self.assertEqual(dropped.page_count(), 1)
        self.assertIsNotNone(boardfile.read_tree(dropped).find("Photo"), "the page's part is in the file")

    def test_tool_part_shows_over_the_ink_of_its_page(self):
        path = os.path.join(self.work, "tool.bhn")
        shutil.copy(os.path.join(FIXTURES, "..", "road", "tool_over_ink.bhn"), path)
        self.start(PRO, path)

        def shown():
            picture = self.x.grab()
            return (picture.getpixel(TOOL_OVER_INK) == TOOL_RED and picture.getpixel(TOOL_ONLY) == TOOL_RED and
                    dark_near(picture.load(), *INK_BESIDE_TOOL) and picture.getpixel(BOARD_ONLY) == BOARD_BACKGROUND)
        self.wait_for("the red tool part over the black band of ink", shown)

    def test_player_shows_each_page_and_steps_with_its_keys(self):
        path = self.copy_fixture()
        self.start(PLAYER, path)
        self.wait_for("the board's background", lambda: self.x.grab().getpixel((640, 400)) == BOARD_BACKGROUND)
        self.wait_ink(FIXTURE_INK, shown=False)
        self.x.key("Next", "Next")
        self.wait_ink(FIXTURE_INK)
        self.x.key("Prior")
        self.wait_ink(FIXTURE_INK, shown=False)

    def test_player_plays_a_recording_with_its_control_bar(self):
        path = os.path.join(self.work, "recording.krr")
        shutil.copy(os.path.join(FIXTURES, "recording.krr"), path)
        self.start(PLAYER, path)
        wid, _ = self.x.wait_window(r"recording\.krr")

        def place(window=wid):
            try:
                return self.x.geometry(window)
            except KeyError:  # not mapped yet
                return None

        def full_screen():
            # The window system makes a new window for the borderless one.
            return any((place(w) or (0, 0, 0, 0))[2:] == SCREEN for w, _ in self.x.windows(r"recording\.krr"))

        left, top, width, height = self.wait_for("the window's place", place)
        bar_row = top + height - 12

        def pixel(x, y):
            return self.x.grab().getpixel((x, y))

        def title():
            return " ".join(name for _, name in self.x.windows(r"recording\.krr"))

        # The bar along the bottom: black separators between its buttons, the play triangle first.
        self.wait_for("the control bar", lambda: pixel(left + BAR_A, bar_row) == (0, 0, 0))
        self.assertEqual(pixel(left + 28, bar_row), BAR_LIGHT, "the play triangle")
        # The time "00:00/00:10" ends inside its part: the separator before the speaker and the ramp
        # beside it stay as they are.
        shown = self.x.grab()
        speaker_separator = left + width - 28 - 64
        for y in range(bar_row - 8, bar_row + 8):
            ramp = shown.getpixel((left + BAR_C + 5, y))
            self.assertEqual(shown.getpixel((speaker_separator, y)), (0, 0, 0), y)
            for x in (speaker_separator - 1, *range(speaker_separator + 1, speaker_separator + 8)):
                self.assertEqual(shown.getpixel((x, y)), ramp, (x - speaker_separator, y))
        self.x.xdotool("mousemove", left + 300, top + 100)
        self.x.click(left + 20, bar_row)
        self.wait_for("the pause bars", lambda: pixel(left + 18, bar_row - 4) == BAR_LIGHT)
        self.x.click(left + 20, bar_row)
        self.wait_for("[Pause] in the title", lambda: "[Pause]" in title())
        self.x.click(left + 20, bar_row)
        self.wait_for("[Pause] to go", lambda: "[Pause]" not in title())

        # A press in the middle of the track jumps there at once. The playing waits while the button is
        # held, so the elapsed part then ends at the middle, where the playing itself passes only briefly.
        track = width - 28 - 164 - BAR_C - 27
        middle = left + BAR_C + 13 + track // 2

        def elapsed_to_middle():
            row = self.x.grab().crop((middle - 4, bar_row, middle + 9, bar_row + 1)).getdata()
            return row[0] == BAR_ELAPSED and row[12] != BAR_ELAPSED
        self.x.xdotool("mousemove", middle, bar_row, "mousedown", 1)
        self.wait_for("the jump", elapsed_to_middle)
        self.x.xdotool("mouseup", 1)

        # Escape: full screen, where the bar hides while the pointer is on the board.
        self.x.xdotool("mousemove", left + 300, top + 100)
        self.x.key("Escape")
        self.wait_for("full screen", full_screen)
        self.wait_for("the bar to hide", lambda: pixel(BAR_A, SCREEN[1] - 12) != (0, 0, 0))
        # The window shown full screen draws the bar while the pointer is in its rows: hidden again once
        # the pointer is back on the board, it is hidden by the program and not yet to be drawn.
        self.x.xdotool("mousemove", 300, SCREEN[1] - 12)
        self.wait_for("the bar under the pointer", lambda: pixel(BAR_A, SCREEN[1] - 12) == (0, 0, 0))
        self.x.xdotool("mousemove", 300, 100)
        self.wait_for("the bar to hide again", lambda: pixel(BAR_A, SCREEN[1] - 12) != (0, 0, 0))

        # F11 and the menu's "全画面表示(&F) F11" switch as Escape does: F11 back to the bordered window
        # with its bar, the menu's item (its key F) to full screen again.
        self.x.key("F11")
        self.wait_for("the bordered window's bar", lambda: pixel(left + BAR_A, bar_row) == (0, 0, 0))
        board = self.x.grab().getpixel((left + 310, top + 110))
        self.x.click(left + 300, top + 100, button=3)
        self.wait_for("the menu", lambda: self.x.grab().getpixel((left + 310, top + 110)) != board)
        self.x.key("f")
        self.wait_for("full screen from the menu", full_screen)
        self.wait_for("the bar to hide", lambda: pixel(BAR_A, SCREEN[1] - 12) != (0, 0, 0))

    def test_player_plays_the_first_pages_ink_on_the_first_play(self):
        # The full program's recording of STROKE_A on its first page, shown 1000 rows high above the bar.
        path = os.path.join(self.work, "inkrecording.krr")
        shutil.copy(os.path.join(FIXTURES, "inkrecording.krr"), path)
        self.start(PLAYER, path)
        wid, _ = self.x.wait_window(r"inkrecording\.krr")
        left, top, width, height = self.wait_for("the window's place", lambda: self.x.geometry(wid))
        stroke = ((left + 110, top + 146), (left + 410, top + 146))
        # The first page's recording part plays by itself at the opening and puts the board back; on a
        # busy machine that may be over before the window is drawn, so the road does not look for it. The
        # play button starts the part again with the page, whether its opening play has ended or not.
        self.x.click(left + 20, top + height - 12)
        self.wait_ink(stroke)

    def test_closing_with_unsaved_work_asks_and_keeps_it_on_cancel(self):
        path = self.copy_fixture()
        before = read_bytes(path)
        pro = self.start(PRO, path)
        self.wait_page(0, 3)
        self.draw(STROKE_A)
        wid, _ = self.board_window()

        self.x.request_close(wid)
        question = self.wait_question(wid)
        self.x.key("Escape")
        self.wait_for("the question to go", lambda: question[0] not in [w for w, _ in self.x.windows(".")])
        self.assertTrue(pro.running(), "cancelling the close question ended the program")
        self.assertGreater(inked_share(self.x.grab(), STROKE_A), 0.9, "cancelling the close lost the stroke")

        # A termination signal while the question is open ends the program and leaves the file as it was.
        self.x.request_close(wid)
        self.wait_question(wid)
        pro.terminate()
        pro.wait()
        self.assertEqual(read_bytes(path), before)

    def test_hang_up_keeps_the_unsaved_stroke_under_a_dated_name_and_the_board_as_it_was(self):
        path = self.copy_fixture()
        before = read_bytes(path)
        home = tempfile.mkdtemp(dir=self.work)
        pro = self.start(PRO, path, home=home)
        self.wait_page(0, 3)
        self.draw(STROKE_A)

        # A hang-up, as the end of the session sends it, cannot ask: the stroke is saved under a new dated
        # name in the day's folder of the data folder, where the question the exit asks by default would
        # have been, and the board's own file stays as it was.
        pro.proc.send_signal(signal.SIGHUP)
        self.assertEqual(pro.wait(60), 0, pro.output())
        self.assertEqual(read_bytes(path), before)
        data = os.path.join(home, "Documents", "Quillory")
        saved = [os.path.join(folder, name) for folder, _, names in os.walk(data)
                 for name in names if name.endswith(".jpeg")]
        self.assertEqual(len(saved), 1, saved)
        self.assertRegex(os.path.relpath(saved[0], data),
                         r"^\d{4}年\d{2}月\d{2}日\(.\)/.+ \d+月\d+日\d{2}時\d{2}分\d{2}秒\.jpeg$")
        # Nobody sees a window any more: the standard error says where the stroke went.
        self.assertIn("終了時の保存: 未保存の変更を保存しました: " + saved[0] + "\n", pro.output())
        board = boardfile.open_board(saved[0])
        self.assertEqual(board.page_count(), 3)
        self.assertInkAlong(board, 0, [STROKE_A], [STROKE_B])
        self.assertInkAlong(board, 2, [FIXTURE_INK], [STROKE_A])

    def test_exit_from_the_board_dialog_saves_and_ends(self):
        path = self.copy_fixture()
        pro = self.start(PRO, path)
        self.wait_page(0, 3)
        self.draw(STROKE_A)
        wid, _ = self.board_window()

        # Escape opens the board dialog; its "終了" opens the exit panel, whose "保存して、終了" saves the
        # stroke (a parts file under a name the user gives) and ends the program.
        self.type_into(wid, "Escape")
        dialog, _ = self.x.wait_window("^ダイアログ — ")
        x, y, _, _ = self.x.geometry(dialog)
        self.x.click(x + EXIT_BUTTON[0], y + EXIT_BUTTON[1])
        panel, _ = self.x.wait_window("^終了 — ")
        x, y, _, _ = self.x.geometry(panel)
        self.x.click(x + SAVE_AND_EXIT_BUTTON[0], y + SAVE_AND_EXIT_BUTTON[1])
        saved = os.path.join(self.work, "board.jpeg")
        self.x.wait_window("^保存 — ")
        self.x.key("ctrl+a")
        self.x.type(saved)
        self.x.key("Return")
        self.assertEqual(pro.wait(60), 0, pro.output())
        board = boardfile.open_board(saved)
        self.assertEqual(board.page_count(), 3)
        self.assertInkAlong(board, 0, [STROKE_A], [STROKE_B])

    def test_settings_from_the_board_dialog_move_the_tool_bar(self):
        path = self.copy_fixture()
        pro = self.start(PRO, path)
        self.wait_page(0, 3)
        wid, _ = self.board_window()
        shown = self.x.grab()
        self.assertGreater(bar_marks(shown, top=False), 500, "no tool bar along the bottom")
        self.assertEqual(bar_marks(shown, top=True), 0)

        # Escape opens the board dialog; its "設定" the settings dialog, wholly on the screen.
        self.type_into(wid, "Escape")
        dialog, _ = self.x.wait_window("^ダイアログ — ")
        x, y, _, _ = self.x.geometry(dialog)
        pressed = (x + SETTINGS_BUTTON[0], y + SETTINGS_BUTTON[1])
        self.x.click(*pressed)
        settings, _ = self.x.wait_window("^設定 - ")
        x, y, w, h = self.x.geometry(settings)
        self.assertTrue(x >= 0 and y >= 0 and x + w <= SCREEN[0] and y + h <= SCREEN[1], (x, y, w, h))

        # The last item of the tool position list puts the bar along the top; OK moves it there.
        self.choose_in_list(settings, TOOL_POSITION_LIST, "End", "Return")
        self.wait_for("the changed settings", lambda: self.x.windows(r"^設定 - .*\* — "))
        # Return in the list's box presses no button of the dialog: a colour dialog opened by it would keep
        # OK from closing the settings.
        self.x.key("Return")
        self.x.click(x + SETTINGS_OK[0], y + SETTINGS_OK[1])
        self.x.wait_window("^設定 - ", gone=True)
        self.wait_for("the bar along the top", lambda: bar_marks(self.x.grab(), top=True) > 500)
        self.wait_for("the bar gone from the bottom", lambda: bar_marks(self.x.grab(), top=False) == 0)
        # The press on the dialog's button made no button on the board under it.
        box = (pressed[0] - 40, pressed[1] - 40, pressed[0] + 40, pressed[1] + 40)
        self.assertEqual(off_background(self.x.grab(), box), 0, "a board button where the dialog was")
        self.assertTrue(pro.running(), pro.output())

    def test_board_with_a_password_opens_once_it_is_typed_and_can_remember_it(self):
        path = os.path.join(self.work, "locked.bhn")
        locked_copy(os.path.join(FIXTURES, "..", "road", "three_pages.bhn"), path, b"road")
        self.assertEqual(boardfile.open_board(path).password, "road")
        remembered = os.path.join(self.work, "locked_Password.txt")
        # The remembered password is bound to the user's key, so every start runs in the same home.
        home = tempfile.mkdtemp(dir=self.work)

        # Cancel ends the program; nothing is remembered.
        pro = self.start(PRO, path, home=home, until="modal")
        self.type_into(self.x.wait_window("ﾊﾟｽﾜｰﾄﾞ入力 - locked.bhn")[0], "Escape")
        self.assertGreaterEqual(pro.wait(), 0, "the program died on Cancel:\n" + pro.output())
        self.assertFalse(os.path.exists(remembered))

        # A password that differs in letter case keeps the dialog (had Enter closed it, the program would
        # have ended and no board would open); the right one and Enter open the board, and the ticked box
        # remembers it beside the board.
        pro = self.start(PRO, path, home=home, until="modal")
        dialog, _ = self.x.wait_window("ﾊﾟｽﾜｰﾄﾞ入力 - locked.bhn")
        self.type_into(dialog, "R", "o", "a", "d", "Return")
        self.type_into(dialog, "ctrl+a", "r", "o", "a", "d", "Return")
        self.wait_page(0, 3)
        self.x.wait_window("ﾊﾟｽﾜｰﾄﾞ入力", gone=True)
        self.assertEqual(os.stat(remembered).st_mode & 0o777, 0o600)
        lines = read_bytes(remembered).decode("cp932").split("\r\n")
        self.assertEqual(len(lines), 4, lines)
        self.assertEqual(lines[0], "このファイルはパスワード保存で作成されたテキストファイルです。")
        self.assertTrue(lines[1].startswith("コンピュータ名："), lines[1])
        self.assertRegex(lines[2], "^パスワードデータ：[0-9A-F]+$")
        self.assertNotIn("road", lines[2])
        self.assertEqual(lines[3], "")
        self.close_board(pro)

        # The next start opens the board without asking.
        pro = self.start(PRO, path, home=home)
        self.wait_page(0, 3)
        self.assertNotIn("modal", pro.output())
        self.assertEqual(self.x.windows("ﾊﾟｽﾜｰﾄﾞ入力"), [])
        self.close_board(pro)

    def test_board_shared_by_the_panels_countdown_and_a_board_joined_by_address_show_each_others_strokes(self):
        # The first program's settings open the sharing panel at start-up, whose countdown starts the share
        # on a port of its own; the second's join that port on this machine. Each runs on an X server of
        # its own, as two machines would.
        port = sharing_port()
        first_settings = sharing_settings(os.path.join(self.work, "first.krs"), "", port)
        second_settings = sharing_settings(os.path.join(self.work, "second.krs"), "127.0.0.1:%d" % port,
                                           sharing_port())
        other = XServer()
        self.addCleanup(other.close)
        self.x.changes.link(other.changes)
        self.addCleanup(self.x.changes.unlink, other.changes)

        first = self.start(PRO, first_settings, until="modal")
        self.x.wait_window("^ネットワーク接続")
        self.x.wait_window("^ネットワーク接続", gone=True)
        self.wait_for("the first board", lambda: "ready" in first.output())
        second = Program(other, PRO, [second_settings], home=tempfile.mkdtemp(dir=self.work), cwd=self.work)
        self.programs.append(second)
        self.wait_for("the second board", lambda: "ready" in second.output() or not second.running(), timeout=60)
        self.assertTrue(second.running(), second.output())

        self.draw(STROKE_A)
        self.wait_for("the first board's stroke on the second",
                      lambda: inked_share(other.grab(), STROKE_A) > 0.9, timeout=120)
        other.stroke(line_points(STROKE_D, 8))
        self.wait_for("the second board's stroke on the first", lambda: inked_share(self.x.grab(), STROKE_D) > 0.9,
                      timeout=120)

        # The first board's send panel, with "返信用ボタンを追加する" checked and no board chosen, says in a box
        # that it only puts the reply button on the page, which the share carries to the second.
        wid, _ = self.board_window()
        self.x.keys_into(wid, "Escape")
        dialog, _ = self.x.wait_window("^ダイアログ — ")
        x, y, _, _ = self.x.geometry(dialog)
        self.x.click(x + SEND_BUTTON[0], y + SEND_BUTTON[1])
        panel, _ = self.x.wait_window("^送受信 — ")
        self.x.wait_window("^ダイアログ — ", gone=True)
        x, y, _, _ = self.x.geometry(panel)
        self.x.click(x + REPLY_BUTTON_BOX[0], y + REPLY_BUTTON_BOX[1])
        self.x.click(x + SEND_PAGE_BUTTON[0], y + SEND_PAGE_BUTTON[1])
        self.answer(self.x, self.wait_box(self.x, (wid, panel)))
        self.x.keys_into(panel, "Escape")
        self.x.wait_window("^送受信 — ", gone=True)
        self.wait_for("the reply button on the second",
                      lambda: dark_near(other.grab().load(), *REPLY_BUTTON_AT, radius=12), timeout=120)

        # A click on it on the second asks once whether to send there. The click, replayed on the first,
        # presses the first's own button there, which refuses to send to its own board. Return says yes on
        # the second. The first asks once whether to take pages from the second, which it has not heard of
        # before (taking part in the share makes no board trusted); Return says yes there too: the page
        # arrives on the first as a page of its own, and the second's progress closes by itself.
        other_board, _ = other.wait_window(r"\(\d+/\d+\)")
        other.click(*REPLY_BUTTON_AT)
        question = self.wait_box(other, (other_board,))
        self.answer(self.x, self.wait_box(self.x, (wid,)))
        self.answer(other, question)
        self.answer(self.x, self.wait_box(self.x, (wid,)))
        self.wait_for("the sent page on the first", lambda: (caption_page(self.caption()) or (0, 0))[1] == 2,
                      timeout=120)
        self.wait_for("the second's progress closed", lambda: not self.boxes(other, (other_board,)), timeout=120)

        # A termination signal ends each program normally.
        for program in (second, first):
            program.terminate()
            self.assertEqual(program.wait(60), 0, program.output())

    def network_namespace(self):
        """The process id of a holder of a new, empty network namespace, which vanishes with it at the end
        of the test. The holder says so once it is in it."""
        holder = subprocess.Popen(["unshare", "--net", "sh", "-c", "echo ready; exec sleep infinity"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

        def stop():
            holder.kill()
            holder.wait()
            holder.stdout.close()
        self.addCleanup(stop)
        said = self.wait_for("the namespace holder's word",
                             lambda: select.select([holder.stdout], [], [], 0)[0] and [holder.stdout.readline()],
                             timeout=30, descriptors=(holder.stdout,))
        self.assertEqual(said, [b"ready\n"], "the namespace holder ended")
        return holder.pid

    def in_namespace(self, holder, *command):
        subprocess.run(["nsenter", "--net=/proc/%d/ns/net" % holder, *command], check=True, timeout=30,
                       capture_output=True)

    def test_a_class_sending_while_the_question_is_open_is_named_in_it_and_alt_a_takes_them_all_on_a_small_screen_under_a_window_manager(self):
        # A board serving its share on its own network and a class on another machine, each student's board
        # on an address of its own: the two ends of a link between two network namespaces, as two machines.
        # Three send a page unasked; the question about them opens, and the nine who send while it is open
        # are named in it as they come: the box grows, its frame staying on the 1024 x 768 screen. Alt+A
        # takes every sender it has named for a second; any named later are asked about once more, and
        # Alt+A takes them too. Each page arrives, and each sender's connection is closed.
        if any(shutil.which(tool) is None for tool in ("unshare", "nsenter", "ip")):
            self.skipTest("unshare, nsenter and ip are needed for the senders' machine")
        if subprocess.run(["unshare", "--net", "true"], capture_output=True, timeout=30).returncode != 0:
            self.skipTest("no network namespaces can be made here (no privilege for unshare --net)")
        board_net, class_net = self.network_namespace(), self.network_namespace()
        self.in_namespace(board_net, "ip", "link", "add", "rdq0", "type", "veth", "peer", "name", "rdq1")
        self.in_namespace(board_net, "ip", "link", "set", "rdq1", "netns", str(class_net))
        self.in_namespace(board_net, "ip", "addr", "add", "10.77.0.1/24", "dev", "rdq0")
        students = ["10.77.0.%d" % i for i in range(10, 22)]
        for address in students:
            self.in_namespace(class_net, "ip", "addr", "add", address + "/24", "dev", "rdq1")
        for net, link in ((board_net, "rdq0"), (class_net, "rdq1")):
            self.in_namespace(net, "ip", "link", "set", "lo", "up")
            self.in_namespace(net, "ip", "link", "set", link, "up")

        self.x = XServer(SMALL_SCREEN)
        self.addCleanup(self.x.close)
        self.x.changes.watch_tree(self.work)
        self.window_manager()
        # The standard settings serve the share at start-up on their first port, here free on the board's own
        # network; a new home trusts no sender.
        port = settings_record.STANDARD_BLOCK[NET_PORTS_AT]
        settings = os.path.join(self.work, "board.krs")
        with open(settings, "wb") as f:
            f.write(settings_record.settings_file(settings_record.standard_record(
                block=dict(settings_record.STANDARD_BLOCK), width=SMALL_SCREEN[0], height=SMALL_SCREEN[1])))
        pro = self.start("nsenter", "--net=/proc/%d/ns/net" % board_net, PRO, settings)
        self.wait_page(0, 1)
        board, _ = self.board_window()
        # Its share listens once the port shows in the LISTEN state (0A) among the sockets of its network; the
        # board writes its sharing information file beside the settings as it begins to listen.
        listening = ":%04X 00000000:0000 0A" % port
        self.wait_for("the board serving on port %d" % port,
                      lambda: listening in read_bytes("/proc/%d/net/tcp" % board_net).decode() or not pro.running())
        self.assertTrue(pro.running(), pro.output())

        senders = subprocess.Popen(
            ["nsenter", "--net=/proc/%d/ns/net" % class_net, sys.executable,
             os.path.join(os.path.dirname(os.path.abspath(__file__)), "pagesenders.py"), "10.77.0.1", str(port),
             os.path.join(FIXTURES, "plain.bhn")],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

        def stop_senders():
            senders.kill()
            senders.wait()
            senders.stdin.close()
            senders.stdout.close()
        self.addCleanup(stop_senders)
        os.set_blocking(senders.stdout.fileno(), False)
        seen = {"sent": set(), "closed": set(), "other": []}
        unread = [b""]

        def heard():
            """What the senders said so far: the addresses that sent and those whose connection closed."""
            try:
                unread[0] += senders.stdout.read() or b""
            except BlockingIOError:
                pass
            *lines, unread[0] = unread[0].split(b"\n")
            for line in lines:
                words = line.decode().split()
                if words and words[0] in ("sent", "closed"):
                    seen[words[0]].add(words[1])
                else:
                    seen["other"].append(line.decode())
            return seen

        def send(addresses):
            senders.stdin.write("".join(a + "\n" for a in addresses).encode())
            senders.stdin.flush()

        frames = []

        def box_frame(box):
            """The box's frame as the window manager placed it, noted with each look."""
            rects = self.frame_of(box)
            if rects is not None:
                frames.append(rects[0])
            return rects and rects[0]

        send(students[:3])
        self.wait_for("the three pages sent", lambda: len(heard()["sent"]) == 3, descriptors=(senders.stdout,))
        box = self.wait_for("the question", lambda: next(iter(self.boxes(self.x, (board,))), None))
        first = self.wait_for("the question framed", lambda: box_frame(box))
        send(students[3:])
        self.wait_for("the nine pages sent", lambda: len(heard()["sent"]) == 12, descriptors=(senders.stdout,))
        def lines_shown(box):
            """The lines of text the box shows right of its icon, its row of buttons among them."""
            rects = self.frame_of(box)
            if rects is None:
                return 0
            frames.append(rects[0])
            left, top, right, bottom = rects[1]
            return len(text_rows(self.x.grab(), (left + 50, top, right - 4, bottom)))
        # The question's two lines, the list's heading, a line for each of the twelve and the buttons.
        self.wait_for("the question naming all twelve", lambda: lines_shown(box) == 16)
        self.assertGreater(frames[-1][3] - frames[-1][1], first[3] - first[1], "the question grew")

        answered = []
        while True:
            self.x.xdotool("windowactivate", "--sync", box)
            self.wait_for("keys reaching the question", lambda: self.x.keys_reach(box))
            self.x.xdotool("key", "--clearmodifiers", "alt+a")
            answered.append(box)
            self.wait_for("the question answered", lambda: box not in (w for w, _ in self.x.windows()))

            def next_question_or_all_taken():
                boxes = self.boxes(self.x, (board,))
                if boxes:
                    return boxes[0]
                got = caption_page(self.caption())
                return "all taken" if len(heard()["closed"]) == 12 and got and got[1] == 13 else None
            box = self.wait_for("another question or every page taken", next_question_or_all_taken,
                                descriptors=(senders.stdout,))
            if box == "all taken":
                break
            self.assertLess(len(answered), 2, "a third question, after %r" % frames)
            # The senders named less than a second before the first answer are asked about again, and
            # those the first answer took are on the board meanwhile, their connections closed.
            # A box naming one sender shows no list; the first answer took its first sender at least.
            shown = self.wait_for("the second question drawn",
                                  lambda: (lambda n: n if n == 3 or 6 <= n <= 15 else None)(lines_shown(box)))
            later = 1 if shown == 3 else shown - 4

            def first_taken():
                got = caption_page(self.caption())
                return got and got[1] == 13 - later and len(heard()["closed"]) == 12 - later
            self.wait_for("the pages the first answer took", first_taken, descriptors=(senders.stdout,))
        self.assertEqual(caption_page(self.caption())[1], 13, "the twelve pages added to the board's one")
        self.assertEqual(seen["closed"], set(students))
        self.assertEqual(seen["other"], [])
        self.assertEqual(self.boxes(self.x, (board,)), [])
        for left, top, right, bottom in frames:
            self.assertTrue(0 <= left and 0 <= top and right <= SMALL_SCREEN[0] and bottom <= SMALL_SCREEN[1],
                            "the question's frame %r off the screen" % ((left, top, right, bottom),))
        pro.terminate()
        self.assertEqual(pro.wait(60), 0, pro.output())

    def test_csv_file_dragged_from_another_program_onto_the_board_becomes_a_table(self):
        source = os.environ.get("QUILLORY_DRAG_SOURCE", "")
        if not os.path.exists(source):
            self.skipTest("QUILLORY_DRAG_SOURCE must name the built drag source")
        csv = os.path.join(self.work, "values.csv")
        with open(csv, "wb") as f:
            f.write(b"1,2,3\r\n4,5,6\r\n7,8,9\r\n10,11,12\r\n")
        shutil.copy(os.path.join(FIXTURES, "plain.bhn"), os.path.join(self.work, "board.bhn"))
        self.start(PRO, "board.bhn")
        board, _ = self.board_window()
        bx, by, bw, bh = self.x.geometry(board)
        self.assertGreater(bx, 100, "no room beside the board window for the other program")
        other = Program(self.x, source, ("0", "0", str(bx - 40), str(SCREEN[1]), csv),
                        home=tempfile.mkdtemp(dir=self.work))
        self.programs.append(other)
        self.wait_for("the other program's window", lambda: "ready" in other.output())
        box = (bx, by, bx + bw, by + bh)
        before = self.x.grab().crop(box)
        start, end = ((bx - 40) // 2, by + bh // 2), (bx + bw // 2, by + bh // 2)
        self.x.xdotool("mousemove", *start, "mousedown", 1)
        args = []
        for x, y in line_points((start, end), 20)[1:]:
            args += ["mousemove", x, y, "sleep", "0.05"]
        self.x.xdotool(*args, "sleep", "0.5", "mousemove", end[0] + 10, end[1] + 10, "sleep", "0.5")
        self.x.xdotool("mouseup", 1)
        self.wait_for("the drag ended", lambda: "dropped" in other.output() or "refused" in other.output())
        self.assertIn("dropped", other.output())
        # The drop panel, named by the file: "部品として追加".
        panel, _ = self.x.wait_window("^values — ")
        x, y, _, _ = self.x.geometry(panel)
        self.x.click(x + DROP_ADD_BUTTON[0], y + DROP_ADD_BUTTON[1])
        self.x.wait_window("^values — ", gone=True)
        self.wait_for("the table on the board", lambda: changed_box(before, self.x.grab().crop(box)))
        # A saved file is whole once it is there under its name.
        saved = os.path.join(self.work, "board.jpeg")
        self.save_as(saved)
        parts = [part for part in boardfile.read_tree(boardfile.open_board(saved)).walk() if part.name == "values"]
        self.assertEqual([part.kind for part in parts], [12], "the saved board holds the file's table")

    def test_script_showing_the_time_shows_it_moving(self):
        pro = self.start(PRO)
        self.wait_page(0, 1)
        self.x.xdotool("mousemove", *TIME_AT)
        self.x.key("ctrl+Return")
        self.x.wait_window("^ ﾃｷｽﾄ - ")
        self.x.type("Time")
        self.x.wait_window(r"^ ﾃｷｽﾄ - Text.* \( 1 , 5 \)")
        self.x.key("ctrl+Return")
        self.x.wait_window("^ ﾃｷｽﾄ - ", gone=True)
        # The new text part's script shows the time as its text.
        self.x.key("F2")
        wid, _ = self.x.wait_window("部品情報")
        left, top, width, height = self.x.geometry(wid)
        self.x.click(left + width - 100, top + 30)
        self.x.type("@t = @nowtime")
        self.x.key("ctrl+Return")
        # The window steps aside and the pointer leaves the board's parts alone.
        self.x.key("F2")
        self.x.wait_window("部品情報", gone=True)
        self.x.xdotool("mousemove", TEXT_AT[0], 100)
        area = (TIME_AT[0] - 120, TIME_AT[1] - 50, TIME_AT[0] + 120, TIME_AT[1] + 50)
        shown = self.x.grab().crop(area)

        def changed_from(previous):
            def changed():
                now = self.x.grab().crop(area)
                return now if changed_box(previous, now) else None
            return changed

        # Three times one after the other, each a second or more after the last.
        for what in ("the time moved on", "the time moved on again", "the time moved on a third time"):
            shown = self.wait_for(what, changed_from(shown), timeout=60)
        self.close_board(pro)

    def boxes(self, server, known):
        """The windows open on `server` but those in `known`, the clipboard's and the message window (which
        notes, for one, a page received from another board, and takes no answer): the boxes that steps
        opened."""
        return [w for w, name in server.windows(".")
                if w not in known and "Selection Owner" not in name and not name.startswith("メッセージ — ")]

    def wait_box(self, server, known):
        """The first box open on `server` (see `boxes`)."""
        return self.wait_for("a box", lambda: next(iter(self.boxes(server, known)), None))

    def answer(self, server, box):
        """Return in `box`, and the box gone."""
        server.keys_into(box, "Return")
        self.wait_for("the box answered", lambda: box not in (w for w, _ in server.windows()))

    def type_into(self, window, *keys):
        """Keys typed with the pointer over `window`: without a window manager the keyboard goes where the
        pointer is."""
        x, y, w, h = self.x.geometry(window)
        self.x.xdotool("mousemove", x + w // 2, y + h // 2)
        self.x.key(*keys)

        # ---- helpers of the checks ----

    def save_as(self, path):
        """Ctrl+S on a board that has no file of its own kind: the save dialog, a name typed, Return."""
        self.x.key("ctrl+s")
        self.x.wait_window("保存")
        self.x.key("ctrl+a")
        self.x.type(path)
        self.x.key("Return")
        name = os.path.splitext(os.path.basename(path))[0]
        self.wait_for("the saved file", lambda: os.path.exists(path) and self.caption().startswith(name))

    def copy_fixture(self):
        path = os.path.join(self.work, "board.bhn")
        shutil.copy(os.path.join(FIXTURES, "..", "road", "three_pages.bhn"), path)
        return path

    def page_buttons_show_the_page_pictures(self):
        """A right click on an empty spot of a board that fills the screen opens the page buttons above the
        pointer; each shows the picture of its tool icon (new page, same page, delete page), the pictures of
        the tool bar's page buttons."""
        settings = mode_settings(os.path.join(self.work, "page_buttons.krs"), mode=WINDOW_FULL_SCREEN,
                                 size=self.x.size)
        pro = self.start(PRO, settings)
        self.wait_page(0, 1)
        self.wait_for("the board covering the screen", lambda: any(
            self.x.geometry(w) == (0, 0) + self.x.size for w, _ in self.x.windows(r"Quillory$")))
        point = (self.x.size[0] // 2, self.x.size[1] // 2)
        pictures = [icon_over_white(n) for n in PAGE_BUTTON_ICONS]
        self.x.click(*point, button=3)
        self.wait_for("the page buttons showing tool icons %s" % (PAGE_BUTTON_ICONS,),
                      lambda: page_buttons_shown(self.x.grab(), point, pictures))
        self.x.key("Escape")  # the context menu the right click opened too
        self.close_board(pro)

    def test_page_buttons_of_a_right_click_show_the_page_pictures_under_a_window_manager(self):
        self.window_manager()
        self.page_buttons_show_the_page_pictures()

    def test_page_buttons_of_a_right_click_show_the_page_pictures_on_a_small_screen_under_a_window_manager(self):
        self.x = XServer(SMALL_SCREEN)
        self.addCleanup(self.x.close)
        self.x.changes.watch_tree(self.work)
        self.window_manager()
        self.page_buttons_show_the_page_pictures()

    def wait_question(self, board):
        """The first window other than the board window: the question a close request asks."""
        def other():
            return next((w for w in self.x.windows(".") if w[0] != board and "Selection Owner" not in w[1]), None)
        return self.wait_for("a question", other)

    def close_board(self, program):
        """Closes the board window as the window manager's close box does and answers the end question:
        the exit panel's "保存して、終了", Return in any other box. Also under a window manager."""
        wid, _ = self.board_window()
        self.x.request_close(wid)
        end = time.monotonic() + 60
        while program.running():
            self.assertLess(time.monotonic(), end, "the program did not end after the close request")
            for box, name in self.x.windows("."):
                if box == wid or "Quillory" not in name or caption_page(name) is not None:
                    continue
                if name.startswith("終了 — "):
                    self.click_in(box, SAVE_AND_EXIT_BUTTON)
                else:
                    self.x.key("Return")
            time.sleep(0.2)
        self.assertEqual(program.wait(), 0, program.output())

    def assertFrontShows(self, jpeg, shown, strokes, text_at):
        """The picture in front of a JPEG parts file is the page as the board showed it (`shown`, a screen
        picture): its ink and its parts, at the picture's own size."""
        from PIL import Image
        front = Image.open(io.BytesIO(jpeg)).convert("RGB")
        seen = shown.resize(front.size, Image.BILINEAR)
        for line in strokes:
            self.assertGreater(inked_share(front.resize(SCREEN), line), 0.9,
                               "the front picture lacks stroke %r" % (line,))
        box = scaled_box(text_at, (120, 40), front.size)
        on_screen, in_front = dark_count(seen, box), dark_count(front, box)
        self.assertGreater(on_screen, 0)
        self.assertTrue(on_screen / 2 <= in_front <= on_screen * 2,
                        "the text part darkens %d pixels on the board but %d in the front picture" %
                        (on_screen, in_front))

    def assertOnlyOwnStreams(self, board):
        """A saved board holds no stream moved aside (":" in front), and every part stream belongs to a
        part of the board."""
        parts = {part.path for part in board.tree().walk()}
        for name in board.names():
            self.assertFalse(name.startswith(":"), "a moved-aside stream was saved: %r" % name)
            if "!" in name:
                self.assertIn(name.split("!")[0], parts, "a stream of no part was saved: %r" % name)

    def assertInkAt(self, point, message):
        self.assertTrue(dark_near(self.x.grab().load(), *point), message)

    def marked_near(self, point):
        return marked_near(self.x.grab(), point)

    def assertInkAlong(self, board, page, inked, empty):
        """The saved ink layer of `page` holds the strokes `inked` and none of `empty` (screen lines; the
        board fills the screen, and its ink map may have a finer resolution)."""
        ink = board.ink(page)
        for line in inked:
            self.assertIsNotNone(ink, "page %d has no ink" % page)
            self.assertGreater(share_along(ink, line), 0.9, "page %d lacks stroke %r" % (page, line))
        for line in empty:
            if ink is not None:
                self.assertLess(share_along(ink, line), 0.1, "page %d has stroke %r" % (page, line))


def locked_copy(source, target, password):
    """A copy of the board `source` at `target` that asks for `password` when it is opened: the document
    flag that a password is set, and the password itself, in its container header."""
    data = bytearray(read_bytes(source))
    header = data.find(boardfile.SIGNATURE_START) - SIGNATURE_AT
    flags, = struct.unpack_from("<I", data, header + DOCUMENT_FLAGS_AT)
    struct.pack_into("<I", data, header + DOCUMENT_FLAGS_AT, flags | PASSWORD_SET)
    data[header + PASSWORD_AT:header + PASSWORD_AT + 32] = password.ljust(32, b"\0")
    with open(target, "wb") as f:
        f.write(data)


def to_ink(ink, point):
    return point[0] * ink.width // SCREEN[0], point[1] * ink.height // SCREEN[1]


def share_along(ink, line):
    scale = ink.width // SCREEN[0]
    return ink.share_along((to_ink(ink, line[0]), to_ink(ink, line[1])), step=4 * scale, radius=3 * scale)


def ink_at(ink, point):
    return ink is not None and ink.inked_near(*to_ink(ink, point), 3 * ink.width // SCREEN[0])


def texts(board):
    return [board.text_of(part) for part in board.tree().walk() if part.kind == 7]


if __name__ == "__main__":
    unittest.main()
