#!/usr/bin/env python3
"""Draws the tool bar's built-in pictures.

Writes the 45 tool icons (50 x 50, opaque, a small palette, the key colour that turns transparent in the
top-left pixel) as tool00.png .. tool44.png beside this script, and the 18 atlas icons (2 rows of 9 at
450 x 100, each pixel an ink byte) in the ink run code as whiteboard/Iconatlasdata.inc.

Face building recolours exact marker colours: the blue marker pixel and the red fill of the pens, the red
of the arrow, the white of the magnifier, the yellow of undo and the green of redo. Nothing else in those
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


def scissors(c):
    c.line(14, 8, 32, 34, DARK, 3)
    c.line(36, 8, 18, 34, DARK, 3)
    c.ring(14, 38, 4, 7, RED)
    c.ring(36, 38, 4, 7, RED)


def rec_dot(c):
    c.disc(25, 25, 14, BLACK)
    c.disc(25, 25, 12, RED)


def rec_standby(c):
    c.ring(25, 25, 13, 15, BLACK)
    c.disc(25, 25, 8, RED)


def add_page(c):
    page_sheet(c, 10, 6, 34, 42)
    c.rect(30, 26, 34, 44, LEAF)
    c.rect(23, 33, 41, 37, LEAF)


def delete_page(c):
    page_sheet(c, 10, 6, 34, 42)
    c.line(24, 26, 40, 42, RED, 4)
    c.line(40, 26, 24, 42, RED, 4)


def clear_ink(c):
    page_sheet(c, 10, 6, 40, 44)
    c.line(14, 20, 36, 14, NAVY, 3)
    c.line(14, 30, 36, 24, NAVY, 3)
    c.polygon([(20, 44), (34, 30), (42, 38), (28, 52)], PINK)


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


def camera(c):
    c.rect(8, 16, 42, 40, DARK)
    c.rect(16, 11, 28, 16, DARK)
    c.disc(25, 28, 9, BLACK)
    c.disc(25, 28, 6, SKY)


def grid(c):
    for v in range(8, 43, 8):
        c.rect(v, 8, v + 1, 42, NAVY)
        c.rect(8, v, 42, v + 1, NAVY)


def text_a(c):
    c.line(12, 42, 25, 8, BLACK, 4)
    c.line(38, 42, 25, 8, BLACK, 4)
    c.line(17, 30, 33, 30, BLACK, 3)


def straight_line(c):
    c.line(9, 40, 41, 10, BLACK, 3)


def rectangle(c):
    c.frame(9, 13, 41, 37, BLACK, 3)


def ellipse(c):
    for y in range(SIZE):
        for x in range(SIZE):
            d = ((x - 25) / 16.0) ** 2 + ((y - 25) / 11.0) ** 2
            if 0.72 <= d <= 1.0:
                c.set(x, y, BLACK)


def bucket(c):
    body = [(10, 22), (26, 8), (40, 22), (24, 38)]
    c.polygon(body, GREY)
    c.outline(body, BLACK, 1.5)
    c.disc(40, 34, 5, NAVY)


def palette(c):
    c.disc(25, 25, 17, BROWN)
    c.disc(32, 32, 4, TOOL_BACK)
    for (x, y, col) in ((17, 18, RED), (26, 13, LEAF), (35, 19, NAVY), (16, 29, YELLOW)):
        c.disc(x, y, 3, col)


def zoom(c, plus):
    c.line(30, 30, 42, 42, BROWN, 6)
    c.disc(22, 22, 13, BLACK)
    c.disc(22, 22, 10, PAPER)
    c.rect(15, 21, 30, 24, BLACK)
    if plus:
        c.rect(21, 15, 24, 30, BLACK)


def full_screen(c):
    c.frame(8, 10, 42, 40, BLACK, 2)
    for (x, y, dx, dy) in ((12, 14, 1, 1), (38, 14, -1, 1), (12, 36, 1, -1), (38, 36, -1, -1)):
        c.line(x, y, x + 8 * dx, y + 8 * dy, NAVY, 3)


def window(c):
    c.rect(8, 10, 42, 40, PAPER)
    c.rect(8, 10, 42, 16, NAVY)
    c.frame(8, 10, 42, 40, BLACK)


def keyboard(c):
    c.rect(6, 16, 44, 36, DARK)
    for y in (19, 26):
        for x in range(9, 41, 6):
            c.rect(x, y, x + 4, y + 4, WHITE)
    c.rect(14, 32, 36, 34, WHITE)


def clock(c):
    c.disc(25, 25, 17, BLACK)
    c.disc(25, 25, 15, PAPER)
    c.line(25, 25, 25, 13, BLACK, 2.5)
    c.line(25, 25, 33, 29, BLACK, 2.5)


def sound(c):
    c.polygon([(8, 20), (16, 20), (26, 11), (26, 39), (16, 30), (8, 30)], DARK)
    c.ring(26, 25, 8, 10, NAVY)
    c.ring(26, 25, 14, 16, NAVY)
    c.rect(8, 3, 27, 47, TOOL_BACK)
    c.polygon([(8, 20), (16, 20), (26, 11), (26, 39), (16, 30), (8, 30)], DARK)


def play(c):
    c.polygon([(15, 10), (39, 25), (15, 40)], LEAF)


def stop(c):
    c.rect(13, 13, 37, 37, RED)


def stamp_pen(c):
    """The picture pen: a brush on the left, the right side left free for its colour mark."""
    c.line(8, 6, 20, 30, BROWN, 5)
    c.polygon([(14, 30), (24, 28), (24, 42), (16, 44)], BLACK)


def pause(c):
    c.rect(14, 12, 21, 38, NAVY)
    c.rect(29, 12, 36, 38, NAVY)


def next_mark(c):
    c.polygon([(12, 10), (30, 25), (12, 40)], NAVY)
    c.rect(31, 10, 37, 40, NAVY)


def previous_mark(c):
    c.polygon([(38, 10), (20, 25), (38, 40)], NAVY)
    c.rect(13, 10, 19, 40, NAVY)


def home(c):
    c.polygon([(6, 25), (25, 8), (44, 25)], BROWN)
    c.rect(12, 25, 38, 42, PAPER)
    c.frame(12, 25, 38, 42, BLACK)
    c.rect(22, 31, 29, 42, BROWN)


def save(c):
    c.rect(18, 8, 32, 24, LEAF)
    c.polygon([(10, 24), (40, 24), (25, 38)], LEAF)
    c.rect(8, 40, 42, 44, DARK)


def open_folder(c):
    c.rect(6, 14, 22, 20, BROWN)
    c.rect(6, 18, 44, 40, BROWN)
    c.polygon([(10, 24), (46, 24), (42, 40), (6, 40)], PAPER)
    c.outline([(10, 24), (46, 24), (42, 40), (6, 40)], BLACK, 1.2)


def printer(c):
    c.rect(14, 8, 36, 20, WHITE)
    c.rect(6, 20, 44, 36, DARK)
    c.rect(14, 30, 36, 44, WHITE)
    c.frame(14, 30, 36, 44, BLACK)


def lock(c):
    c.ring(25, 20, 7, 10, DARK)
    c.rect(12, 22, 38, 42, BROWN)
    c.disc(25, 31, 3, BLACK)


def check(c):
    c.line(10, 26, 21, 37, LEAF, 6)
    c.line(21, 37, 40, 13, LEAF, 6)


def cross(c):
    c.line(12, 12, 38, 38, RED, 6)
    c.line(38, 12, 12, 38, RED, 6)


def question(c):
    c.ring(25, 17, 6, 10, NAVY)
    c.rect(10, 17, 25, 30, TOOL_BACK)
    c.rect(22, 25, 28, 33, NAVY)
    c.disc(25, 39, 3, NAVY)



def copy_page(c):
    page_sheet(c, 6, 4, 30, 36)
    page_sheet(c, 18, 14, 42, 46)










# Pairs up to 13: icon n + 1 is the pressed form of an even n (the record pair is two states).
TOOL_ICONS = [scissors, scissors, rec_dot, rec_standby, add_page, add_page, delete_page, delete_page,
              clear_ink, clear_ink, undo, undo, redo, redo,
              camera, grid, text_a, straight_line, rectangle, ellipse, bucket, palette, lambda c: zoom(c, True),
              lambda c: zoom(c, False), full_screen, window, keyboard, clock, sound, play, stop,
              stamp_pen, stamp_pen, pause, next_mark, previous_mark, home, save, open_folder, printer, lock,
              check, cross, question, copy_page]
PRESSED_TOOL_ICONS = {1, 5, 7, 9, 11, 13, 32}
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
