#!/usr/bin/env python3
"""Draws the tool bar's built-in pictures.

Writes the 45 tool icons (50 x 50, opaque, a small palette, the key colour that turns transparent in the
top-left pixel) as tool00.png .. tool44.png beside this script, and the 18 atlas icons (2 rows of 9 at
450 x 100, each pixel an ink byte) in the ink run code as whiteboard/Iconatlasdata.inc. Each tool icon
says the action that shows its number (the tool bar's faces, the overlay buttons, the text pen's faces;
whiteboard/tests/Toolicons_test.cpp keeps the table of those uses); a number no action shows keeps the
empty plate.

Face building recolours exact marker colours: the blue marker pixel and the red fill of the pens (the red
letter of the text pen too), the red of the arrow, the white of the magnifier, the yellow of undo and the
green of redo; the background layer button turns the part's blue of its icon green. Nothing else in those
pictures may use them.

Only the standard library is needed: python3 whiteboard/icons/make_icons.py
"""

import os
import struct
import zlib

SIZE = 50
HERE = os.path.dirname(os.path.abspath(__file__))

# --- Colours (0xAARRGGBB). The atlas takes only the 2-bit steps 0x00, 0x55, 0xAA and 0xFF. ---
CLEAR = 0x00000000
BLACK = 0xFF000000
WHITE = 0xFFFFFFFF
GREY = 0xFFAAAAAA
DARK = 0xFF555555
BLUE_MARK = 0xFF0000FF
RED = 0xFFFF0000
YELLOW = 0xFFFFFF00
GREEN = 0xFF00FF00
NAVY = 0xFF0000AA
SKY = 0xFF55AAFF
PAPER = 0xFFFFFFAA
PINK = 0xFFFFAAAA
BROWN = 0xFFAA5500
LEAF = 0xFF00AA00
PRESSED_BACK = 0x55AAAAFF  # translucent backing of the atlas's pressed icons
KEY = 0xFFFF00FF           # the tool icons' transparent colour
TOOL_BACK = 0xFFDDDDDD      # the light plate behind a tool icon's picture
TOOL_PRESSED = 0xFFAABBDD


class Canvas:
    def __init__(self, fill=CLEAR):
        self.px = [fill] * (SIZE * SIZE)

    def set(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y * SIZE + x] = c

    def get(self, x, y):
        return self.px[y * SIZE + x]

    def rect(self, x0, y0, x1, y1, c):
        """Fills columns x0..x1-1 and rows y0..y1-1."""
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c, t=1):
        self.rect(x0, y0, x1, y0 + t, c)
        self.rect(x0, y1 - t, x1, y1, c)
        self.rect(x0, y0, x0 + t, y1, c)
        self.rect(x1 - t, y0, x1, y1, c)

    def disc(self, cx, cy, r, c):
        for y in range(SIZE):
            for x in range(SIZE):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def ring(self, cx, cy, r0, r1, c):
        for y in range(SIZE):
            for x in range(SIZE):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if r0 * r0 <= d <= r1 * r1:
                    self.set(x, y, c)

    def line(self, x0, y0, x1, y1, c, w=1.0):
        """A line of width w with round ends."""
        r = w / 2.0
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy or 1
        for y in range(SIZE):
            for x in range(SIZE):
                t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
                px, py = x0 + t * dx, y0 + t * dy
                if (x - px) ** 2 + (y - py) ** 2 <= r * r:
                    self.set(x, y, c)

    def polygon(self, points, c):
        """Fills the pixels whose centres lie inside the polygon (even-odd rule)."""
        for y in range(SIZE):
            for x in range(SIZE):
                inside = False
                fx, fy = x + 0.5, y + 0.5
                for i in range(len(points)):
                    ax, ay = points[i]
                    bx, by = points[i - 1]
                    if (ay > fy) != (by > fy) and fx < (bx - ax) * (fy - ay) / (by - ay) + ax:
                        inside = not inside
                if inside:
                    self.set(x, y, c)

    def outline(self, points, c, w=1.5):
        for i in range(len(points)):
            self.line(*points[i - 1], *points[i], c, w)

    def shifted(self, dx, dy, fill=CLEAR):
        out = Canvas(fill)
        for y in range(SIZE):
            for x in range(SIZE):
                v = self.px[y * SIZE + x]
                if v != fill:
                    out.set(x + dx, y + dy, v)
        return out

    def over(self, back):
        """This picture over a backing canvas: clear pixels show the backing."""
        out = Canvas()
        out.px = [p if p != CLEAR else b for p, b in zip(self.px, back.px)]
        return out


# --- Shared pictograms (drawn on a clear canvas) ---

def arrow_shape(c, points, fill, edge=BLACK):
    c.polygon(points, fill)
    c.outline(points, edge, 1.5)


def page_sheet(c, x0=12, y0=6, x1=38, y1=44):
    c.rect(x0, y0, x1, y1, PAPER)
    c.frame(x0, y0, x1, y1, DARK)
    for y in range(y0 + 8, y1 - 4, 6):
        c.rect(x0 + 4, y, x1 - 4, y + 1, GREY)


def pen_body(c, tip_colour):
    """A pen lying from the top left to its tip near the middle; the band shows the ink colour."""
    c.line(5, 5, 22, 22, BLACK, 9)
    c.line(5, 5, 22, 22, GREY, 6)
    c.line(13, 13, 20, 20, tip_colour, 6)
    c.polygon([(20, 26), (26, 20), (30, 30)], PAPER)
    c.outline([(20, 26), (26, 20), (30, 30)], BLACK, 1.2)


# --- The 18 atlas icons; icon n + 9 is the pressed form of icon n ---

def atlas_dialog():
    c = Canvas()
    c.rect(6, 13, 44, 39, WHITE)
    c.rect(6, 13, 44, 19, NAVY)
    c.frame(6, 13, 44, 39, BLACK)
    c.rect(10, 23, 40, 25, GREY)
    c.rect(10, 28, 34, 30, GREY)
    c.rect(30, 33, 40, 37, SKY)
    c.frame(30, 33, 40, 37, DARK)
    return c


def atlas_magnifier():
    c = Canvas()
    c.line(32, 32, 44, 44, BROWN, 7)
    c.disc(24, 20, 14, BLACK)
    c.disc(24, 20, 11, WHITE)
    return c


def atlas_arrow():
    c = Canvas()
    arrow_shape(c, [(12, 6), (12, 40), (20, 32), (27, 45), (33, 42), (26, 29), (37, 29)], RED)
    return c


def atlas_eraser():
    c = Canvas()
    body = [(8, 32), (28, 12), (44, 24), (24, 44)]
    c.polygon(body, PINK)
    c.polygon([(8, 32), (16, 24), (32, 36), (24, 44)], SKY)
    c.outline(body, BLACK, 1.5)
    c.line(16, 24, 32, 36, BLACK, 1.5)
    return c


def atlas_hand():
    c = Canvas()
    c.rect(14, 20, 36, 40, PINK)
    for x in (14, 20, 26, 32):
        c.rect(x, 8, x + 5, 22, PINK)
        c.frame(x, 8, x + 5, 22, DARK)
    c.frame(14, 20, 37, 40, DARK)
    return c


def atlas_pen():
    c = Canvas()
    pen_body(c, RED)
    c.set(32, 36, BLUE_MARK)
    return c


def atlas_marker_pen():
    """The broad pen: its white cap turns cyan for the odd widths."""
    c = Canvas()
    c.line(6, 6, 22, 22, BLACK, 12)
    c.line(6, 6, 22, 22, RED, 9)
    c.line(5, 5, 11, 11, WHITE, 9)
    c.polygon([(18, 28), (28, 18), (32, 32)], BLACK)
    c.set(32, 36, BLUE_MARK)
    return c


def atlas_page_up():
    c = Canvas()
    page_sheet(c)
    arrow_shape(c, [(25, 10), (38, 26), (30, 26), (30, 40), (20, 40), (20, 26), (12, 26)], LEAF)
    return c


def atlas_page_down():
    c = Canvas()
    page_sheet(c)
    arrow_shape(c, [(25, 42), (38, 26), (30, 26), (30, 12), (20, 12), (20, 26), (12, 26)], LEAF)
    return c


ATLAS = [atlas_dialog, atlas_magnifier, atlas_arrow, atlas_eraser, atlas_hand, atlas_pen,
         atlas_marker_pen, atlas_page_up, atlas_page_down]


def pressed_atlas(icon):
    back = Canvas()
    back.rect(1, 1, 49, 49, PRESSED_BACK)
    return icon.shifted(2, 2).over(back)


def ink_byte(argb):
    """0xAARRGGBB with 2-bit steps as an ink byte: alpha bits 6-7, blue 4-5, green 2-3, red 0-1."""
    a, r, g, b = (argb >> 24) & 255, (argb >> 16) & 255, (argb >> 8) & 255, argb & 255
    for v in (a, r, g, b):
        assert v % 85 == 0, hex(argb)
    if a == 0:
        return 0
    return (a // 85) << 6 | (b // 85) << 4 | (g // 85) << 2 | (r // 85)


def build_atlas():
    icons = [f() for f in ATLAS]
    icons += [pressed_atlas(i) for i in icons]
    width, height = 9 * SIZE, 2 * SIZE
    pixels = bytearray(width * height)
    for n, icon in enumerate(icons):
        top, left = (n // 9) * SIZE, (n % 9) * SIZE
        for y in range(SIZE):
            for x in range(SIZE):
                pixels[(top + y) * width + left + x] = ink_byte(icon.get(x, y))
    return width, height, pixels


def put_run(out, length, v):
    """The ink run code of `length` pixels of `v`."""
    if length == 1:
        out.append(v)
        return
    n = length - 1
    if n <= 59:
        out += bytes((n, v))
        return
    count = 1 if n <= 0xFF else 2 if n <= 0xFFFF else 3 if n <= 0xFFFFFF else 4
    out.append(59 + count)
    out += n.to_bytes(count, "big")
    out.append(v)


def encode_runs(pixels):
    out = bytearray()
    i = 0
    while i < len(pixels):
        v = pixels[i] if pixels[i] >= 64 else 0
        end = i + 1
        while end < len(pixels) and (pixels[end] < 64 if v == 0 else pixels[end] == v):
            end += 1
        put_run(out, end - i, v)
        i = end
    return bytes(out)


def write_atlas_inc(path):
    width, height, pixels = build_atlas()
    code = struct.pack("<ii", width, height) + encode_runs(pixels)
    lines = ["// Generated by whiteboard/icons/make_icons.py: the tool bar's 18 built-in icons as ink run code",
             "// (int32 width 450, int32 height 100, then the pixels in rows). Do not edit.",
             "constexpr uint8_t kIconAtlasCode[] = {"]
    for i in range(0, len(code), 20):
        lines.append("    " + ", ".join(str(b) for b in code[i:i + 20]) + ",")
    lines.append("};")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


# --- The 45 tool icons ---

def plate(pressed=False):
    c = Canvas(KEY)
    c.rect(2, 2, 48, 48, TOOL_PRESSED if pressed else TOOL_BACK)
    c.frame(2, 2, 48, 48, DARK)
    return c


# Colours of the tool icons' own pictures (none of them is a marker colour of the atlas).
SHEET_INK = 0xFF000000
PLUS_GREEN = 0xFF208040
SAME_BLUE = 0xFF0000C0
MINUS_RED = 0xFFC02020
PART_BLUE = 0xFF3060C0   # a part on the board; the layer icon turns exactly this colour green
GHOST = 0xFFB0B0B0
PIN = 0xFF404040
ERASER_PINK = PINK
ERASER_BLUE = SKY


def scissors(c):
    c.line(14, 8, 32, 34, DARK, 3)
    c.line(36, 8, 18, 34, DARK, 3)
    c.ring(14, 38, 4, 7, RED)
    c.ring(36, 38, 4, 7, RED)


def rec_ready(c):
    """The record button: press to record."""
    c.disc(25, 25, 14, BLACK)
    c.disc(25, 25, 12, RED)


def rec_running(c):
    """The record button while recording: a red ring around the stop square."""
    c.disc(25, 25, 16, BLACK)
    c.disc(25, 25, 14, RED)
    c.disc(25, 25, 10, TOOL_BACK)
    c.rect(19, 19, 32, 32, BLACK)


def sheet(c, x0=8, y0=4, x1=43, y1=47, fill=WHITE):
    """A page: a white sheet with its top right corner folded down, as the page buttons' glyphs draw it."""
    c.rect(x0, y0, x1, y1, fill)
    c.frame(x0, y0, x1, y1, SHEET_INK, 2)
    c.rect(x1 - 9, y0, x1, y0 + 9, SHEET_INK)


def plus(c, cx, cy, r, colour, t=3):
    c.rect(cx - r, cy - t, cx + r + 1, cy + t + 1, colour)
    c.rect(cx - t, cy - r, cx + t + 1, cy + r + 1, colour)


def minus(c, cx, cy, r, colour, t=3):
    c.rect(cx - r, cy - t, cx + r + 1, cy + t + 1, colour)


def same_mark(c, x0, y0, colour):
    """The character for "same" in strokes: an open box, a bar and a small box, 18 x 20 pixels."""
    c.rect(x0, y0, x0 + 2, y0 + 20, colour)
    c.rect(x0, y0, x0 + 18, y0 + 2, colour)
    c.rect(x0 + 16, y0, x0 + 18, y0 + 20, colour)
    c.rect(x0 + 13, y0 + 18, x0 + 18, y0 + 20, colour)
    c.rect(x0 + 4, y0 + 5, x0 + 14, y0 + 7, colour)
    c.frame(x0 + 5, y0 + 10, x0 + 13, y0 + 17, colour, 2)


# The page pictures are those of the tool bar's new page, same page and delete page buttons: the sheet
# with a green plus, a blue "same" and a red bar, a little bolder.
def new_page(c):
    sheet(c)
    plus(c, 25, 29, 8, PLUS_GREEN, 2)


def same_page(c):
    sheet(c)
    same_mark(c, 17, 20, SAME_BLUE)


def delete_item(c):
    """Takes something off: the page with a red bar, as on the page deleting button."""
    sheet(c)
    minus(c, 25, 31, 7, MINUS_RED, 2)


def eraser(c):
    body = [(7, 31), (26, 12), (43, 25), (24, 44)]
    c.polygon(body, ERASER_PINK)
    c.polygon([(7, 31), (15, 23), (32, 36), (24, 44)], ERASER_BLUE)
    c.outline(body, BLACK, 1.5)
    c.line(15, 23, 32, 36, BLACK, 1.5)


def dashes(c, x0, y0, x1, y1, colour, step=4):
    """A dashed rectangle outline."""
    for x in range(x0, x1, step * 2):
        c.rect(x, y0, min(x + step, x1), y0 + 2, colour)
        c.rect(x, y1 - 2, min(x + step, x1), y1, colour)
    for y in range(y0, y1, step * 2):
        c.rect(x0, y, x0 + 2, min(y + step, y1), colour)
        c.rect(x1 - 2, y, x1, min(y + step, y1), colour)


def cut_to_part(c):
    """Cuts the enclosed drawing out as a part: a dashed outline around a scribble, small scissors."""
    dashes(c, 6, 6, 34, 34, BLACK)
    c.line(12, 25, 20, 13, NAVY, 3)
    c.line(20, 13, 28, 25, NAVY, 3)
    c.line(30, 27, 41, 37, DARK, 2.5)
    c.line(41, 27, 30, 37, DARK, 2.5)
    c.ring(30, 39, 2, 4, RED)
    c.ring(41, 39, 2, 4, RED)


def curved_arrow(c, colour, mirror):
    """A turning-back arrow; mirrored it points the other way."""
    def m(x):
        return SIZE - 1 - x if mirror else x
    c.ring(m(27), 28, 8, 14, BLACK)
    c.ring(m(27), 28, 9, 13, colour)
    c.rect(min(m(8), m(27)), 28, max(m(8), m(27)) + 1, 44, TOOL_BACK)
    points = [(m(6), 24), (m(24), 24), (m(15), 36)]
    c.polygon(points, colour)
    c.outline(points, BLACK, 1.2)


def undo(c):
    curved_arrow(c, YELLOW, False)


def redo(c):
    curved_arrow(c, GREEN, True)


def part_box(c, x0, y0, x1, y1, fill=PART_BLUE):
    c.rect(x0, y0, x1, y1, fill)
    c.frame(x0, y0, x1, y1, BLACK)


def ink_layer(c, y):
    """The drawing layer seen from the side: a band with a stroke on it."""
    c.rect(5, y, 45, y + 6, PAPER)
    c.frame(5, y, 45, y + 6, BLACK)
    c.line(10, y + 3, 40, y + 3, NAVY, 2)


def into_layer(c):
    """Draws the part into the drawing and takes it away: the part drops into the layer. The blue of the
    part sits at (12, 12); turned green and upside down the picture shows the part going behind."""
    part_box(c, 7, 6, 23, 22)
    c.line(32, 8, 32, 28, BLACK, 3)
    c.polygon([(25, 26), (39, 26), (32, 36)], BLACK)
    ink_layer(c, 38)


def four_way(c, cx, cy, r, colour):
    c.line(cx - r, cy, cx + r, cy, colour, 2.5)
    c.line(cx, cy - r, cx, cy + r, colour, 2.5)
    for (dx, dy) in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        tx, ty = cx + dx * (r + 2), cy + dy * (r + 2)
        px, py = -dy, dx
        c.polygon([(tx, ty), (tx - dx * 6 + px * 5, ty - dy * 6 + py * 5),
                   (tx - dx * 6 - px * 5, ty - dy * 6 - py * 5)], colour)


def make_movable(c):
    """Shows a hidden part again and lets it move: the part with arrows to all sides."""
    part_box(c, 16, 16, 34, 34)
    four_way(c, 25, 25, 15, DARK)
    part_box(c, 18, 18, 32, 32)


def make_fixed(c):
    """Pins a movable part in place."""
    part_box(c, 8, 14, 40, 42)
    c.line(30, 8, 22, 26, PIN, 3)
    c.disc(32, 10, 6, RED)
    c.disc(32, 10, 3, 0xFFFF8080)


def make_transparent(c):
    """Makes the part see-through and keeps it in place: its outline dashed over a checker."""
    for y in range(10, 40, 6):
        for x in range(10, 40, 6):
            if (x + y) // 6 % 2 == 0:
                c.rect(x, y, x + 6, y + 6, GHOST)
    dashes(c, 8, 8, 42, 42, PART_BLUE, 3)


def place_child(c):
    """Places a child part on its own: it steps out of its parent's frame."""
    c.rect(5, 5, 31, 31, PAPER)
    c.frame(5, 5, 31, 31, BLACK, 2)
    part_box(c, 22, 22, 42, 42)
    c.line(12, 12, 22, 22, BLACK, 2.5)
    c.polygon([(24, 24), (14, 22), (22, 14)], BLACK)


def stroke_to_figure(c):
    """Makes the stroke a figure: a hand-drawn fold next to the neat arrow figure it becomes."""
    c.line(6, 40, 14, 12, DARK, 2)
    c.line(14, 12, 20, 38, DARK, 2)
    arrow_shape(c, [(23, 21), (34, 21), (34, 13), (44, 25), (34, 37), (34, 29), (23, 29)], SKY)


def stroke_to_line(c):
    """Makes the stroke a plain straight line."""
    c.line(8, 40, 42, 10, BLACK, 4)
    c.disc(8, 40, 4, NAVY)
    c.disc(42, 10, 4, NAVY)


def pointer_hand(c, x, y, fill=WHITE):
    """A pointing hand whose fingertip is at (x, y)."""
    c.rect(x - 2, y, x + 3, y + 14, fill)
    c.frame(x - 3, y - 1, x + 4, y + 14, BLACK)
    body = [(x - 8, y + 12), (x + 13, y + 12), (x + 13, y + 26), (x - 5, y + 26)]
    c.polygon(body, fill)
    c.outline(body, BLACK, 1.5)
    c.rect(x - 2, y + 12, x + 3, y + 14, fill)


def clicks_on(c):
    """Makes the part answer a click: a pressing hand with the click's rays."""
    pointer_hand(c, 20, 14)
    for (x0, y0, x1, y1) in ((20, 4, 20, 9), (9, 9, 13, 12), (31, 9, 27, 12)):
        c.line(x0, y0, x1, y1, LEAF, 2.5)
    c.line(31, 30, 36, 36, LEAF, 4)
    c.line(36, 36, 45, 24, LEAF, 4)


def clicks_off(c):
    """Makes the part ignore clicks: the hand crossed out."""
    pointer_hand(c, 20, 14)
    c.ring(25, 25, 17, 20, MINUS_RED)
    c.line(12, 12, 38, 38, MINUS_RED, 4)


def chain(c, x, y):
    """Two links of a chain, the left one's top left at (x, y)."""
    c.ring(x + 7, y + 6, 4, 6, NAVY)
    c.ring(x + 15, y + 6, 4, 6, NAVY)


def link_click(c):
    """A click goes to the same part on its other page: the hand with a chain."""
    pointer_hand(c, 14, 18)
    chain(c, 22, 4)


def link_drag(c):
    """A drag goes to the same part on its other page: the moving arrows with a chain."""
    four_way(c, 19, 29, 12, DARK)
    part_box(c, 14, 24, 25, 35)
    chain(c, 22, 4)


def run_animation(c):
    """Starts the animation along the links: a play mark at the end of a dotted path."""
    for (x, y) in ((7, 40), (12, 34), (17, 29), (22, 25)):
        c.disc(x, y, 2, DARK)
    c.polygon([(24, 8), (44, 20), (24, 32)], LEAF)
    c.outline([(24, 8), (44, 20), (24, 32)], BLACK, 1.2)


def text_pen(c):
    """The text pen: a pen over a letter in red, the colour the face gives the pen's colour; the right
    side stays free for the face's colour box."""
    c.line(6, 4, 22, 20, BLACK, 8)
    c.line(6, 4, 22, 20, GREY, 5)
    c.polygon([(19, 24), (25, 18), (28, 27)], PAPER)
    c.outline([(19, 24), (25, 18), (28, 27)], BLACK, 1.2)
    c.line(7, 42, 15, 25, RED, 3.5)
    c.line(23, 42, 15, 25, RED, 3.5)
    c.line(10, 37, 20, 37, RED, 3)


def dialog(c):
    """Opens the dialog: a window with its title bar, fields and button."""
    c.rect(6, 9, 44, 41, WHITE)
    c.rect(6, 9, 44, 15, NAVY)
    c.frame(6, 9, 44, 41, BLACK)
    c.rect(10, 19, 40, 21, GREY)
    c.rect(10, 24, 34, 26, GREY)
    c.rect(29, 31, 40, 37, SKY)
    c.frame(29, 31, 40, 37, DARK)


def to_front(c):
    """Brings the part to the front: the lower of two parts climbs on top."""
    c.rect(6, 6, 28, 28, GHOST)
    c.frame(6, 6, 28, 28, DARK)
    part_box(c, 16, 16, 38, 38)
    c.line(42, 44, 42, 14, BLACK, 3)
    c.polygon([(36, 18), (48, 18), (42, 8)], BLACK)


def picture_pages(c, fill=WHITE):
    """A part's pages: three stacked pictures."""
    for d in (8, 4, 0):
        c.rect(6 + d, 14 - d, 32 + d, 40 - d, fill)
        c.frame(6 + d, 14 - d, 32 + d, 40 - d, BLACK)
    c.polygon([(8, 38), (16, 28), (22, 34), (26, 30), (30, 38)], LEAF)
    c.disc(24, 22, 2, RED)


def add_hidden_page(c):
    """Adds a hidden page to a part of one page: a dashed page with a plus."""
    dashes(c, 8, 6, 34, 42, DARK, 3)
    plus(c, 34, 33, 8, PLUS_GREEN)


def delete_shown_page(c):
    """Deletes the page of the part that is showing."""
    picture_pages(c)
    minus(c, 34, 37, 8, MINUS_RED)


def replace_part(c):
    """Replaces the part by the held one: two parts with arrows round."""
    c.rect(6, 6, 22, 22, GHOST)
    c.frame(6, 6, 22, 22, BLACK)
    part_box(c, 28, 28, 44, 44)
    c.line(30, 10, 38, 18, BLACK, 2.5)
    c.polygon([(40, 12), (40, 22), (30, 22)], BLACK)
    c.line(20, 40, 12, 32, BLACK, 2.5)
    c.polygon([(10, 38), (10, 28), (20, 28)], BLACK)


def replace_picture(c):
    """Replaces the picture of the page: the picture with a turning arrow."""
    c.rect(5, 8, 33, 34, WHITE)
    c.frame(5, 8, 33, 34, BLACK)
    c.polygon([(7, 32), (16, 20), (23, 28), (27, 24), (31, 32)], LEAF)
    c.disc(25, 15, 3, RED)
    c.ring(36, 36, 6, 9, NAVY)
    c.rect(36, 26, 46, 36, TOOL_BACK)
    c.polygon([(36, 22), (36, 32), (44, 27)], NAVY)


def add_part_page(c):
    """Adds a page to the part."""
    picture_pages(c)
    plus(c, 34, 34, 8, PLUS_GREEN)


def unused(c):
    """No action uses this number: the empty plate."""


# The tool icons by number. Pairs up to 13: icon n + 1 is the pressed form of an even n.
TOOL_ICONS = [unused] * 45
for number, draw in {0: scissors, 1: scissors, 2: rec_ready, 3: rec_running, 6: eraser, 7: eraser,
                     8: cut_to_part, 9: cut_to_part, 10: undo, 11: undo, 12: redo, 13: redo,
                     14: into_layer, 15: make_movable, 16: make_fixed, 17: place_child, 18: stroke_to_figure,
                     19: clicks_on, 20: clicks_off, 22: delete_item, 23: link_click, 24: stroke_to_line,
                     26: run_animation, 27: new_page, 28: same_page, 29: link_drag, 31: text_pen,
                     32: text_pen, 34: make_transparent, 38: dialog, 39: to_front, 40: add_hidden_page,
                     41: delete_shown_page, 42: replace_part, 43: replace_picture, 44: add_part_page}.items():
    TOOL_ICONS[number] = draw
PRESSED_TOOL_ICONS = {1, 7, 9, 11, 13, 32}
assert len(TOOL_ICONS) == 45


def tool_icon(n):
    c = plate()
    TOOL_ICONS[n](c)
    if n not in PRESSED_TOOL_ICONS:
        return c
    # The pressed form: the picture (what differs from the plate inside its frame) 2 pixels lower right.
    pressed = plate(True)
    for y in range(3, 45):
        for x in range(3, 45):
            v = c.get(x, y)
            if v != TOOL_BACK:
                pressed.set(x + 2, y + 2, v)
    return pressed


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, canvas):
    """An 8-bit palette PNG of an opaque canvas."""
    colours = sorted(set(canvas.px))
    assert len(colours) <= 256 and all(c >> 24 == 255 for c in colours)
    index = {c: i for i, c in enumerate(colours)}
    plte = b"".join(struct.pack(">BBB", (c >> 16) & 255, (c >> 8) & 255, c & 255) for c in colours)
    raw = b"".join(b"\0" + bytes(index[canvas.get(x, y)] for x in range(SIZE)) for y in range(SIZE))
    png = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 3, 0, 0, 0)) +
           png_chunk(b"PLTE", plte) + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def main():
    for n in range(len(TOOL_ICONS)):
        write_png(os.path.join(HERE, "tool%02d.png" % n), tool_icon(n))
    write_atlas_inc(os.path.join(os.path.dirname(HERE), "Iconatlasdata.inc"))


if __name__ == "__main__":
    main()
