"""Reads saved boards back for the road tests, independently of the program's own writer.

Standard library only. It knows the carriers (plain container, JPEG parts file in the current and the
older packed layout, self-running program), the container's header, directory and streams, the part
tree of the current object record, the ink layers "DrawData.<page>" and the text of text parts.

    board = open_board("saved.jpeg")
    board.names()                  # every stream name the directory holds, ":" and "*" names included
    root = board.tree()            # the document root as a Part
    [(p.kind, p.name, p.path, p.placed_on) for p in root.children]
    board.ink(0).inked()           # inked pixels of page 0
    board.text_of(part)            # plain text of a text part's rich text

Damaged input raises ValueError with a message that says what is wrong.
"""
import math
import os
import re
import struct

SIGNATURE_START = b"Lumetrixa"
MARKER = b"**** <<< Lumetrixa 0200J0 >>> ****\x00"
TRAILER_MAGIC = 0x33CCA55A
TRAILER_TAG = b"Image + Lumetrixa Data "
JPEG_HEADER_AT = 0x10000
HEADER_SIZE = 4096

KIND_NAMES = {0: "shell", 1: "picture (editing)", 2: "pen", 3: "paint bucket", 4: "figure", 5: "control",
              6: "recording", 7: "text", 8: "picture", 9: "old picture", 10: "sound", 11: "MIDI",
              12: "table", 13: "execution", 14: "metafile", 15: "tool", 16: "shape"}
KIND_TEXT = 7


class Cursor:
    """Little-endian reads over bytes; reading past the end is damage."""

    def __init__(self, data, pos=0, what="stream"):
        self.data, self.pos, self.what = data, pos, what

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise ValueError("%s ends early: %d bytes wanted at %d of %d" % (self.what, n, self.pos, len(self.data)))
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def unpack(self, fmt):
        values = struct.unpack("<" + fmt, self.take(struct.calcsize("<" + fmt)))
        return values[0] if len(values) == 1 else values

    def i32(self):
        return self.unpack("i")

    def count(self, what, limit=1 << 28):
        n = self.i32()
        if not 0 <= n <= limit:
            raise ValueError("%s: bad %s count %d" % (self.what, what, n))
        return n

    def text(self):
        """A length-prefixed text in any form the program reads: UTF-8, UTF-16 (bit 30) or the legacy
        scrambled code-page form (bit 31)."""
        n = self.unpack("I")
        size = n & 0x0FFFFFFF
        try:
            if n == 0:
                return ""
            if n <= 0xFFFFFF:
                return self.take(n).decode("utf-8")
            if n & 0x40000000 and 1 <= size <= 0xFFFFF:
                return self.take(size).decode("utf-16-le")
            if n & 0x80000000 and not n & 0x40000000 and 1 <= size <= 0xFFFFF:
                raw = self.take(size)
                return bytes((~c - (i & 0x7F)) & 0xFF for i, c in enumerate(raw)).decode("cp932")
        except UnicodeDecodeError as e:
            raise ValueError("%s: text at %d is not valid: %s" % (self.what, self.pos, e)) from None
        return ""


# ---- container and carriers ----


class Board:
    """One saved board: its carrier, header fields and streams. `data` holds the bytes the stream runs
    point into (the unpacked image for the older JPEG layout), runs are absolute offsets in it."""

    def __init__(self, carrier, data, header, runs, front_jpeg=None, program_info=None):
        self.carrier, self.data, self.header, self.runs = carrier, data, header, runs
        self.front_jpeg, self.program_info = front_jpeg, program_info
        self.signature = header[2254:2270].decode("latin-1")
        self.version = version_of(header)
        self.document_flags, self.background_color, self.document_settings = struct.unpack_from(
            "<III", header, 2316)
        self.text_size = struct.unpack_from("<b", header, 2297)[0] + 9
        self.password = header[2456:2488].split(b"\x00", 1)[0].decode("cp932", "replace")
        self._tree = None

    @property
    def has_password(self):
        return self.password != ""

    def names(self):
        return sorted(self.runs)

    def __contains__(self, name):
        return name in self.runs

    def size(self, name):
        return sum(length for _, length in self.runs[name])

    def sizes(self):
        return {name: self.size(name) for name in self.runs}

    def stream(self, name):
        """The stream's bytes, its runs joined in order; KeyError when the directory has no such name."""
        return b"".join(self.data[offset:offset + length] for offset, length in self.runs[name])

    def tree(self):
        """The document root (a Part) read from the stream "/"."""
        if self._tree is None:
            self._tree = read_tree(self)
        return self._tree

    def ink(self, page):
        """The ink layer of a page of the root, or None when the page has no ink."""
        name = "DrawData.%d" % page
        return decode_ink(self.stream(name)) if name in self else None

    def page_count(self):
        """The number of pages of the document root."""
        return self.tree().page_count

    def ink_pages(self):
        """The pages whose "DrawData.<page>" stream holds ink, in order."""
        pages = [name[len("DrawData."):] for name in self.runs if name.startswith("DrawData.")]
        return sorted(int(p) for p in pages if re.fullmatch(r"-?\d+", p) and self.ink(int(p)))

    def text_of(self, part):
        """The plain text of a text part: from the rich text in its stream "<path>!0", or the part's
        own text when that stream holds no rich text yet."""
        if part.kind != KIND_TEXT:
            raise ValueError("%s is a %s part, not a text part" % (part.path, kind_name(part.kind)))
        name = part.path + "!0"
        data = self.stream(name) if name in self else b""
        if len(data) < 4:
            return part.text
        n = struct.unpack_from("<i", data)[0]
        if not 1 <= n <= 1000000:
            return part.text
        if 4 + n > len(data):
            raise ValueError("%s: rich text of %d bytes in a stream of %d" % (name, n, len(data)))
        return rtf_to_text(data[4:4 + n])


def version_of(header):
    m = re.match(rb"\d*", header[2266:2270])
    return int(m.group()) if m.group() else 0


def open_board(path, carrier=None):
    """Reads a saved board file. The carrier follows the extension as the program's opener decides:
    ".jpeg"/".jpg" a JPEG parts file, ".exe"/".bak" a self-running program, anything else a plain
    container; `carrier` ("plain", "jpeg", "program") overrides it."""
    with open(path, "rb") as f:
        data = f.read()
    if carrier is None:
        ext = os.path.splitext(path)[1].lower()
        carrier = {".jpeg": "jpeg", ".jpg": "jpeg", ".exe": "program", ".bak": "program"}.get(ext, "plain")
    return read_board(data, carrier)


def read_board(data, carrier="plain"):
    if carrier == "plain":
        return read_container(data, 0, "plain")
    if carrier == "program":
        return read_program(data)
    if carrier == "jpeg":
        return read_jpeg_parts(data)
    raise ValueError("unknown carrier %r" % carrier)


def read_header(data, start, max_version):
    if start + HEADER_SIZE > len(data):
        raise ValueError("the container header at %d passes the end of the file (%d bytes)" % (start, len(data)))
    header = data[start:start + HEADER_SIZE]
    if not header[2254:2263] == SIGNATURE_START:
        raise ValueError("no container signature at %d: %r" % (start + 2254, header[2254:2270]))
    if version_of(header) > max_version:
        raise ValueError("container version %d is newer than %d" % (version_of(header), max_version))
    return header


def read_directory(data, at, size, version, base):
    """The directory at `at` (absolute); extents are shifted by `base`. Every entry is kept, also the
    names the program drops when it opens a file, so that tests can see what a save wrote."""
    c = Cursor(data, at, "directory")
    if at < 0 or size < 4 or at + size > len(data):
        raise ValueError("directory (%d bytes at %d) lies outside the file of %d bytes" % (size, at, len(data)))
    runs = {}
    for _ in range(c.count("entry")):
        n = c.i32()
        if n == 0 or abs(n) > 300:
            raise ValueError("directory: bad name length %d at %d" % (n, c.pos - 4))
        raw = c.take(abs(n))
        try:
            name = raw.decode("utf-16-le" if n < 0 else "utf-8" if version >= 980 else "cp932")
        except UnicodeDecodeError:
            raise ValueError("directory: name %r is not valid text" % raw) from None
        extent_bytes = c.i32()
        if extent_bytes < 0 or extent_bytes % 8:
            raise ValueError("directory: %r has %d extent bytes" % (name, extent_bytes))
        extents = []
        for _ in range(extent_bytes // 8):
            offset, length = c.unpack("ii")
            if length < 0:
                raise ValueError("directory: %r has a work-file run (%d, %d)" % (name, offset, length))
            if length and not 0 <= base + offset <= base + offset + length <= len(data):
                raise ValueError("directory: %r run (%d, %d) passes the file end" % (name, offset, length))
            if length:
                extents.append((base + offset, length))
        if name in runs:
            raise ValueError("directory: %r stands twice" % name)
        runs[name] = extents
    if c.pos - at != size:
        raise ValueError("directory is %d bytes, the header says %d" % (c.pos - at, size))
    return runs


def read_container(data, start, carrier, **extra):
    """A container whose header stands at `start`; directory and extents relative to it."""
    header = read_header(data, start, 1000)
    at, size = struct.unpack_from("<ii", header, 2272)
    runs = read_directory(data, start + at, size, version_of(header), start)
    return Board(carrier, data, header, runs, **extra)


def read_program(data):
    """A self-running program: the runtime, then the first marker (followed by a 0 byte and not across
    a 64 KB boundary, where the program's search would miss it), ProgramInfo, then the container."""
    m = data.find(MARKER)
    while m >= 0 and m // 65536 != (m + len(MARKER) - 1) // 65536:
        m = data.find(MARKER, m + 1)
    if m < 0:
        raise ValueError("no self-running marker in the file")
    return read_container(data, m + 64, "program", program_info=data[m + 40:m + 64])


def read_jpeg_parts(data):
    """A JPEG parts file: the trailer tells the picture's length and the layout."""
    if len(data) < 44:
        raise ValueError("JPEG parts file of %d bytes has no trailer" % len(data))
    t = data[-44:]
    m = 38 if t[-2:] == b"\xFF\xD9" else 40
    if struct.unpack_from("<I", t, m)[0] != TRAILER_MAGIC:
        raise ValueError("JPEG parts trailer has no magic number")
    j = struct.unpack_from("<i", t, m - 4)[0]
    seg = m - 35
    if t[seg:seg + 4] != b"\xFF\xFE\x00\x25" or t[seg + 4:seg + 27] != TRAILER_TAG:
        raise ValueError("JPEG parts trailer comment is damaged: %r" % t[seg:seg + 31])
    tag = t[seg + 27:seg + 31]
    trailer_at = len(data) - 44 + seg
    if not 0 < j <= trailer_at or data[:2] != b"\xFF\xD8":
        raise ValueError("JPEG parts file: no picture of %d bytes at its start" % j)
    if tag == b"5.71":
        header = read_header(data, JPEG_HEADER_AT, 1214)
        at, size = struct.unpack_from("<ii", header, 2272)
        runs = read_directory(data, at, size, version_of(header), 0)
        return Board("jpeg", data, header, runs, front_jpeg=data[:j])
    if tag == b"5.70":
        image = unpack_segments(data, j, trailer_at)
        return read_container(image, 0, "jpeg570", front_jpeg=data[:j])
    raise ValueError("JPEG parts trailer names an unknown layout %r" % tag)


def unpack_segments(data, start, end):
    """The older layout's container image: comment segments whose payload escapes every 0xFF with a
    following byte that is dropped."""
    image, pos = bytearray(), start
    while pos < end:
        if data[pos:pos + 2] != b"\xFF\xFE":
            raise ValueError("packed container: no comment segment at %d" % pos)
        d = struct.unpack_from(">H", data, pos + 2)[0]
        payload = data[pos + 4:pos + 2 + d]
        if d < 2 or pos + 2 + d > end:
            raise ValueError("packed container: segment at %d of length %d passes the data end" % (pos, d))
        i = 0
        while i < len(payload):
            image.append(payload[i])
            if payload[i] == 0xFF:
                if i + 1 == len(payload):
                    raise ValueError("packed container: escaped 0xFF crosses the segment end at %d" % pos)
                i += 1
            i += 1
        pos += 2 + d
    return bytes(image)


# ---- part tree (current object record, container version 980 and above) ----


class Placement:
    FIELDS = ("alpha", "target_page", "x", "y", "scale_x", "scale_y", "angle", "page_pos")

    def __init__(self, number, raw):
        self.number = number
        for field, value in zip(self.FIELDS, struct.unpack("<hh6d", raw)):
            setattr(self, field, value)
        if math.isnan(self.page_pos):
            self.page_pos = 0.0

    def __repr__(self):
        return "Placement(#%d at %g, %g)" % (self.number, self.x, self.y)


class Part:
    """One part as its record stores it. `pages` is a list of (id text, name, [Placement]); a child's
    `placed_on` lists the pages of its parent that place it; `path` names its streams ("<path>!<n>")."""

    def __init__(self, number, parent):
        self.number, self.parent = number, parent
        self.children, self.pages, self.placed_on = [], [], []

    @property
    def path(self):
        return self.name if self.parent is None else self.parent.path + "/" + self.name

    @property
    def page_count(self):
        return len(self.pages)

    @property
    def kind_name(self):
        return kind_name(self.kind)

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def find(self, path):
        """The part at a path below this one ("Group/Label"), or None."""
        part = self
        for name in path.split("/"):
            part = next((c for c in part.children if c.name == name), None)
            if part is None:
                return None
        return part

    def __repr__(self):
        return "Part(%s, %s)" % (self.path, self.kind_name)


def kind_name(kind):
    return KIND_NAMES.get(kind, "kind %d" % kind)


def read_tree(board):
    if board.version < 980:
        raise ValueError("object records of container version %d are not read here" % board.version)
    if "/" not in board:
        raise ValueError("the board has no part tree (no stream \"/\")")
    c = Cursor(board.stream("/"), 0, 'stream "/"')
    table_size = c.i32()
    root = read_record(c, 0, None)
    root.table_size = table_size
    if c.pos != len(c.data):
        raise ValueError('stream "/": %d bytes follow the root record' % (len(c.data) - c.pos))
    return root


def read_record(c, number, parent):
    p = Part(number, parent)
    p.name, p.memo = c.text(), c.text()
    where = p.name if parent is None else parent.path + "/" + p.name
    if not p.name or p.name.startswith("*"):
        raise ValueError("part record at %d has the name %r" % (c.pos, p.name))
    (p.kind, flags, p.width, p.height, p.x, p.y, p.alpha, p.kind_options, data_lines, p.scale_x, p.scale_y,
     p.angle, page_pos, pages, connectors, variables, code, numbers, strings, equations, events,
     children) = c.unpack("B3xiiiddhHiddddiiiiiiiii4x")
    p.hidden, p.flags = bool(flags & 2), flags
    p.page_pos = 0.0 if math.isnan(page_pos) else page_pos
    for what, n in (("page", pages), ("connector", connectors), ("variable", variables), ("code", code),
                    ("number", numbers), ("data line", data_lines), ("equation", equations),
                    ("event", events), ("child", children)):
        if n < 0 or (what == "connector" and n > 10000):
            raise ValueError("%s: bad %s count %d" % (where, what, n))
    p.text = c.text()
    for _ in range(connectors):
        c.take(4 + 44)
        c.take(4 * c.count("connection"))
    p.script = c.text()
    for _ in range(variables // 2):
        c.text()
        descriptor = c.unpack("I")
        c.text()
        c.i32()
        if (descriptor >> 20) & 15 == 1 and not (descriptor >> 8) & 0xFFF:
            skip_value(c)
    c.take(4 * code + 8 * numbers)
    for _ in range(max(strings - data_lines, 0)):
        c.text()
    p.data_lines = [c.text() for _ in range(data_lines)]
    for _ in range(equations):
        c.i32()
        c.take(4 * c.count("equation reference", 65536))
        c.take(8 * c.count("coefficient", 65536))
    c.take(4 * events + 48)
    page_flags = c.i32()
    c.take(4 * pages * ((page_flags & 1) + (page_flags >> 1 & 1)))
    for _ in range(children):
        p.children.append(read_record(c, c.i32(), p))
    for i in range(pages):
        entry = c.text()
        page_id, _, page_name = entry.partition("\t")
        placements = [Placement(c.i32(), c.take(52)) for _ in range(c.count("placement"))]
        p.pages.append((page_id, page_name, placements))
        for child in p.children:
            if any(pl.number == child.number for pl in placements):
                child.placed_on.append(i)
    if not 0 <= p.page_pos < pages:
        raise ValueError("%s: page position %g with %d pages" % (where, p.page_pos, pages))
    if parent is None:
        p.registry = [(c.text(), c.i32()) for _ in range(c.count("registry entry"))]
    return p


def skip_value(c):
    """Passes over a variable's value record."""
    vtype, flags = c.unpack("BB")
    c.i32()
    if flags & 0x10:
        c.take(8 * ((c.count("watcher item") + 1) // 2))
    if flags & 0x20:
        c.take(4 * c.count("equation index"))
    if flags & 0x08:
        return
    dims = c.unpack("B")
    count = c.count("element")
    c.take(16)
    queued = dims & 0x40
    for _ in range(2 if queued else 1):
        if vtype in (0, 1):
            c.take(count * (8 if vtype == 0 else 4))
        elif vtype == 2:
            k = c.unpack("I")
            if k & 0xC0000000:
                c.pos -= 4
                c.text()
            else:
                for _ in range(k):
                    c.text()
        elif vtype != 9:
            raise ValueError("value record of unknown type %d at %d" % (vtype, c.pos))
    if queued:
        c.take(count)


# ---- ink layers ----


class InkLayer:
    """A decoded ink layer: `pixels` holds width * height ink bytes, rows top first. A byte of 64 or more
    is ink: bits 7-6 alpha, 5-4 blue, 3-2 green, 1-0 red, each 0..3."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def at(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise ValueError("pixel (%d, %d) outside a %d x %d layer" % (x, y, self.width, self.height))
        return self.pixels[y * self.width + x]

    def _mask(self):
        """One byte per pixel: 1 for ink, 0 for an empty pixel."""
        return self.pixels.translate(bytes(64) + bytes([1]) * 192)

    def inked(self):
        """The number of inked pixels."""
        return self._mask().count(1)

    def bounds(self):
        """(left, top, right, bottom) of the ink, right and bottom exclusive; None without ink."""
        mask, w = self._mask(), self.width
        rows = [(mask.find(1, y * w, (y + 1) * w), mask.rfind(1, y * w, (y + 1) * w)) for y in range(self.height)]
        inked = [y for y, (first, _) in enumerate(rows) if first >= 0]
        if not inked:
            return None
        left = min(rows[y][0] - y * w for y in inked)
        right = max(rows[y][1] - y * w for y in inked) + 1
        return left, inked[0], right, inked[-1] + 1

    def share_along(self, line, step=4, radius=3):
        """The share of points along a straight line ((x0, y0), (x1, y1)), every `step` pixels and leaving
        out two points at each end (where strokes cross), that have ink within `radius` pixels."""
        (x0, y0), (x1, y1) = line
        n = max(abs(x1 - x0), abs(y1 - y0), 4 * step) // step
        points = [(x0 + (x1 - x0) * i // n, y0 + (y1 - y0) * i // n) for i in range(n + 1)][2:-2]
        return sum(self.inked_near(x, y, radius) for x, y in points) / len(points)

    def inked_near(self, x, y, radius):
        left, right = max(x - radius, 0), min(x + radius + 1, self.width)
        for row in range(max(y - radius, 0), min(y + radius + 1, self.height)):
            near = self.pixels[row * self.width + left:row * self.width + right]
            if near and max(near) >= 64:
                return True
        return False

    def rgba(self, x, y):
        """The ink colour of a pixel as 8-bit (red, green, blue, alpha); alpha 0 for an empty pixel."""
        b = self.at(x, y)
        return tuple((b >> shift & 3) * 255 // 3 for shift in (0, 2, 4, 6))


def decode_ink(data):
    """Decodes a "DrawData.<page>" stream: int32 width, height, then the run code of the pixels. None for
    an empty stream or a zero size. Runs that pass the end of the map are cut; a stream that ends early
    leaves the rest empty, as the program reads it."""
    if not data:
        return None
    if len(data) < 8:
        raise ValueError("ink stream of %d bytes is shorter than its size fields" % len(data))
    w, h = struct.unpack_from("<ii", data)
    if w == 0 or h == 0:
        return None
    if w < 0 or h < 0 or w * h > 1 << 28:
        raise ValueError("ink stream has the size %d x %d" % (w, h))
    total = w * h
    out = bytearray(total)
    code = data[8:] + bytes(6)  # a code is at most 6 bytes; bytes past the end read as 0
    pos = filled = 0
    while filled < total and pos < len(code) - 6:
        b = code[pos]
        if 1 <= b <= 63:
            extra = 0 if b < 60 else b - 59  # count bytes of the long forms, high first
            n = int.from_bytes(code[pos + 1:pos + 1 + extra], "big") if extra else b
            run = min(n + 1, total - filled)
            out[filled:filled + run] = code[pos + 1 + extra:pos + 2 + extra] * run
            filled += run
            pos += 2 + extra
        else:
            out[filled] = b
            filled += 1
            pos += 1
    return InkLayer(w, h, out)


# ---- rich text ----

SKIPPED_GROUPS = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer", "object"}


def rtf_to_text(rtf):
    """The plain text of stored rich text: paragraphs joined by CR LF (the final paragraph mark dropped),
    tabs, code-page characters (\\'hh) and Unicode characters (\\uN with its fallback skipped)."""
    if not rtf.startswith(b"{\\rtf"):
        raise ValueError("rich text does not start with {\\rtf: %r" % rtf[:16])
    out, pending = [], bytearray()
    codepage = "cp1252"
    stack, skip, uc, fallback = [], False, 1, 0
    token = re.compile(rb"\\([a-zA-Z]{1,32})(-?\d+)? ?|\\'([0-9a-fA-F]{2})|\\(.)|([{}])|([\r\n])|(.)", re.S)

    def flush():
        if pending:
            out.append(pending.decode(codepage, "replace"))
            pending.clear()

    def emit(s):
        flush()
        if not skip:
            out.append(s)

    group_start = False
    for m in token.finditer(rtf):
        word, arg, hexbyte, symbol, brace, newline, char = m.groups()
        starting, group_start = group_start, False
        if newline:
            continue
        if fallback and not brace:
            fallback -= 1
            continue
        if brace == b"{":
            flush()
            stack.append((skip, uc))
            group_start = True
        elif brace == b"}":
            flush()
            if not stack:
                break
            skip, uc = stack.pop()
        elif word:
            w = word.decode()
            n = int(arg) if arg else None
            if starting and w in SKIPPED_GROUPS:
                skip = True
            elif w in ("par", "line"):
                emit("\r\n")
            elif w == "tab":
                emit("\t")
            elif w == "uc" and n is not None:
                uc = n
            elif w == "u" and n is not None:
                emit(chr(n & 0xFFFF))
                fallback = uc
            elif w == "ansicpg" and n is not None:
                codepage = "cp%d" % n
        elif hexbyte:
            if not skip:
                pending.append(int(hexbyte, 16))
        elif symbol:
            if symbol == b"*" and starting:
                skip = True
            elif symbol in b"\\{}":
                emit(symbol.decode())
            elif symbol in (b"\r", b"\n"):
                emit("\r\n")
            elif symbol == b"~":
                emit("\u00a0")
        elif not skip:
            pending.append(char[0])
    flush()
    text = "".join(out).encode("utf-16-le", "surrogatepass").decode("utf-16-le", "replace")
    return text[:-2] if text.endswith("\r\n") else text
