"""Checks the saved-board reader against the committed sample boards and against bytes laid out here.

Run: /usr/bin/python3 -m unittest tests/road/boardfile_test.py   (or from tests/road: -m unittest boardfile_test)
"""
import glob
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import boardfile  # noqa: E402

DOCUMENTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "documents")
PHOTO_BYTES = b"\xFF\xD8photo page 0\xFF\xFF\x00\xFF end"


def sample(name):
    """A sample board by its name; the sample may since carry another extension of the same kind."""
    path = os.path.join(DOCUMENTS, name)
    if os.path.exists(path):
        return path
    stem = os.path.splitext(name)[0]
    found = [p for p in glob.glob(os.path.join(DOCUMENTS, stem + ".*")) if not p.endswith(".py")]
    if len(found) != 1:
        raise unittest.SkipTest("no single sample board named %s.*" % stem)
    return found[0]


def i32(v):
    return struct.pack("<i", v)


def text(s):
    b = s.encode("utf-8")
    return i32(len(b)) + b


def container(streams, signature=b"Lumetrixa 021000", password=b""):
    """A plain container laid out by hand: header, directory at 4096, then the streams' bytes."""
    directory_size = 4 + sum(16 + len(name.encode()) for name, _ in streams)
    header = bytearray(4096)
    header[2254:2270] = signature
    header[2272:2280] = struct.pack("<ii", 4096, directory_size)
    header[2456:2456 + len(password)] = password
    directory, data, at = i32(len(streams)), b"", 4096 + directory_size
    for name, payload in streams:
        directory += text(name) + i32(8) + i32(at + len(data)) + i32(len(payload))
        data += payload
    return bytes(header) + directory + data


def ink_stream(w, h, code):
    return i32(w) + i32(h) + bytes(code)


class Carriers(unittest.TestCase):
    """The same small board in each carrier: its streams, header fields and part tree."""

    CASES = [  # file, carrier, signature, version, memo of the root, KRExeConfig.dat
        ("plain.krb", "plain", "Lumetrixa 021000", 1000, "plain", b"config of plain"),
        ("parts571.jpg", "jpeg", "Lumetrixa 021211", 1211, "JPEG parts 5.71", b"config of parts571"),
        ("parts570.jpg", "jpeg570", "Lumetrixa 021000", 1000, "JPEG parts 5.70", b"config of parts570"),
        ("selfrun.exe", "program", "Lumetrixa 021000", 1000, "self-running", b"config of selfrun"),
    ]

    def test_each_carrier_gives_the_small_board(self):
        for name, carrier, signature, version, memo, config in self.CASES:
            with self.subTest(name):
                board = boardfile.open_board(sample(name))
                self.assertEqual(board.carrier, carrier)
                self.assertEqual(board.signature, signature)
                self.assertEqual(board.version, version)
                self.assertEqual(board.background_color, 0x336699)
                self.assertEqual(board.document_flags, 0x10)
                self.assertEqual(board.document_settings, 0x804D0005)
                self.assertEqual(board.text_size, 12)
                self.assertTrue(board.has_password)
                self.assertEqual(board.password, "secret")
                self.assertEqual(board.stream("Board/Photo!0"), PHOTO_BYTES)
                self.assertEqual(board.stream("KRExeConfig.dat"), config)
                root = board.tree()
                self.assertEqual((root.name, root.kind, root.memo, root.page_count), ("Board", 5, memo, 1))
                self.assertEqual(root.pages[0][:2], ("0", "Page 1"))
                [photo] = root.children
                self.assertEqual((photo.kind, photo.name, photo.path, photo.placed_on),
                                 (1, "Photo", "Board/Photo", [0]))
                [placement] = root.pages[0][2]
                self.assertEqual((placement.number, placement.x, placement.y, placement.alpha), (1, 100.0, 50.0, 200))
                self.assertEqual((placement.scale_x, placement.scale_y), (2.0, 0.5))

    def test_plain_file_keeps_every_name_and_joins_runs(self):
        board = boardfile.open_board(sample("plain.krb"))
        self.assertEqual(board.names(), ["*scratch", "/", ":hidden", "Board/Photo!0", "KRExeConfig.dat", "a*b"])
        self.assertEqual(board.size("Board/Photo!0"), len(PHOTO_BYTES))
        self.assertEqual(board.stream("a*b"), b"kept: star inside")
        self.assertEqual(len(board.runs["Board/Photo!0"]), 2)  # two runs out of file order, the empty one dropped

    def test_jpeg_parts_expose_their_front_picture(self):
        for name in ("parts571.jpg", "parts570.jpg"):
            with self.subTest(name):
                front = boardfile.open_board(sample(name)).front_jpeg
                self.assertEqual(front[:2], b"\xFF\xD8")
                self.assertEqual(front[-2:], b"\xFF\xD9")
                self.assertEqual(len(front), 170)
                with open(sample(name), "rb") as f:
                    self.assertEqual(f.read(len(front)), front)
        self.assertIsNone(boardfile.open_board(sample("plain.krb")).front_jpeg)

    def test_jpeg_parts_hold_no_star_or_colon_streams(self):
        board = boardfile.open_board(sample("parts571.jpg"))
        self.assertEqual(board.names(), ["/", "Board/Photo!0", "KRExeConfig.dat"])

    def test_self_running_program_reads_its_information_block(self):
        board = boardfile.open_board(sample("selfrun.exe"))
        self.assertEqual(board.program_info, i32(0x1234) + bytes(20))

    def test_no_password(self):
        board = boardfile.read_board(container([("x", b"1")]))
        self.assertFalse(board.has_password)
        self.assertEqual(board.password, "")


class Records(unittest.TestCase):

    def test_tree_of_the_full_record_board(self):
        root = boardfile.open_board(sample("records.krb")).tree()
        self.assertEqual((root.name, root.memo, root.page_count, root.table_size),
                         ("Board", "ボードのメモ", 3, 14))
        self.assertEqual([(p[0], p[1]) for p in root.pages], [("0", "Title"), ("4", "Middle"), ("1002", "End")])
        self.assertEqual([(c.kind, c.name, c.path, c.placed_on) for c in root.children],
                         [(5, "Group", "Board/Group", [0, 1]), (2, "Ink", "Board/Ink", [0, 1])])
        group, ink = root.children
        self.assertEqual([(c.kind, c.path, c.placed_on) for c in group.children],
                         [(7, "Board/Group/Label", [0]), (1, "Board/Group/Photo", [0, 1])])
        self.assertEqual((group.page_count, group.page_pos, group.data_lines), (2, 1.5, ["d1", "d 2"]))
        self.assertEqual(group.script, "count = count + 1\r\nn = 2")
        self.assertEqual((ink.hidden, ink.width, ink.height, ink.alpha), (True, 50, 60, 200))
        self.assertEqual(root.registry, [("Group", 1), ("Label", 8)])
        self.assertEqual(boardfile.open_board(sample("records.krb")).page_count(), 3)
        self.assertIs(root.find("Group/Label"), group.children[0])
        self.assertEqual(group.children[0].page_pos, 0.0)  # stored as not a number
        self.assertEqual([(p.number, p.x, p.page_pos) for p in group.pages[0][2]], [(8, -30.0, 0.0), (9, 40.0, 0.0)])

    def test_text_part_without_rich_text_gives_its_own_text(self):
        board = boardfile.open_board(sample("records.krb"))
        label = board.tree().find("Group/Label")
        self.assertEqual(board.text_of(label), "Hello\r\nWorld")
        with self.assertRaisesRegex(ValueError, "not a text part"):
            board.text_of(board.tree().find("Ink"))

    def test_texts_in_utf16_and_the_legacy_form(self):
        [wide] = boardfile.open_board(sample("current0980.krb")).tree().children
        self.assertEqual((wide.text, wide.memo, wide.kind), ("ワイド😀", "古いメモ", 2))

    def test_rich_text_stream_of_a_text_part(self):
        with open(sample("records.krb"), "rb") as f:
            tree = boardfile.read_board(f.read()).stream("/")
        rtf = (b"{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 "
               b"\\'82\\'6c\\'82\\'72 \\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}}\r\n"
               b"{\\colortbl ;\\red0\\green0\\blue0;}\r\n\\uc1\\pard \\plain\\f0\\fs100\\cf1 Hello \\'93\\'fa\\'96\\'7b"
               b"\\plain\\f0\\fs100\\cf1 \\par\r\n\\pard\\qc \\plain\\f0\\fs100\\cf1\\b a\\tab b \\{x\\}\\\\ "
               b"\\u-10179?\\u-8704?\\plain\\f0\\fs100\\cf1 \\par\r\n}\r\n")
        stream = i32(len(rtf)) + rtf + bytes(27)
        board = boardfile.read_board(container([("/", tree), ("Board/Group/Label!0", stream)]))
        self.assertEqual(board.text_of(board.tree().find("Group/Label")), "Hello 日本\r\na\tb {x}\\ 😀")

    def test_older_records_are_refused(self):
        with self.assertRaisesRegex(ValueError, "version 700"):
            boardfile.open_board(sample("older0700.krb")).tree()


class Ink(unittest.TestCase):

    def test_every_run_code(self):
        code = [0x00,  # one empty pixel
                0xC1,  # one pixel
                0x02, 0xC5,  # 3 pixels
                0x3C, 0xFF, 0xCA,  # 256 pixels, one count byte
                0x3D, 0x00, 0x02, 0x00,  # 3 empty pixels, two count bytes
                0x3E, 0x01, 0x00, 0x00, 0xD5,  # 65537 pixels, three count bytes
                0x3F, 0x00, 0x00, 0x00, 0x03, 0xEA,  # 4 pixels, four count bytes
                0x3B, 0x40,  # 60 pixels of the smallest ink byte
                0x3F, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F,  # a run far past the map end: cut
                0xFF, 0xFF]  # never reached
        layer = boardfile.decode_ink(ink_stream(300, 300, code))
        expected = (b"\x00\xC1" + b"\xC5" * 3 + b"\xCA" * 256 + b"\x00" * 3 + b"\xD5" * 65537 + b"\xEA" * 4 +
                    b"\x40" * 60)
        expected += b"\x7F" * (90000 - len(expected))
        self.assertEqual((layer.width, layer.height), (300, 300))
        self.assertEqual(bytes(layer.pixels), expected)
        self.assertEqual(layer.inked(), 90000 - 4)
        self.assertEqual(layer.bounds(), (0, 0, 300, 300))

    def test_short_run_crossing_the_end_and_early_end(self):
        self.assertEqual(bytes(boardfile.decode_ink(ink_stream(4, 3, [5, 0xC3, 59, 0xC8])).pixels),
                         b"\xC3" * 6 + b"\xC8" * 6)
        self.assertEqual(bytes(boardfile.decode_ink(ink_stream(4, 3, [0xC3, 3, 0xC8])).pixels),
                         b"\xC3" + b"\xC8" * 4 + bytes(7))

    def test_bounds_count_and_colours(self):
        # 6 x 4: an opaque (red 3, green 1, blue 0) pixel at (2, 1), a faint white one at (4, 2), and a
        # run of bytes below 64 at (0, 3) and (1, 3) that is no ink.
        code = [7, 0, 0xC7, 6, 0, 0x7F, 0, 1, 0x3F, 3, 0]
        layer = boardfile.decode_ink(ink_stream(6, 4, code))
        self.assertEqual(layer.inked(), 2)
        self.assertEqual(layer.bounds(), (2, 1, 5, 3))
        self.assertEqual(layer.rgba(2, 1), (255, 85, 0, 255))
        self.assertEqual(layer.rgba(4, 2), (255, 255, 255, 85))
        self.assertEqual(layer.rgba(0, 3)[3], 0)
        self.assertEqual(layer.rgba(5, 3), (0, 0, 0, 0))

    def test_share_of_a_line_with_ink(self):
        # 60 x 20: ink along row 10 from x = 0 to 29 only.
        layer = boardfile.decode_ink(ink_stream(60, 20, [61, 2, 0x57, 0, 29, 0xC0, 61, 2, 0x39, 0]))
        self.assertEqual(layer.bounds(), (0, 10, 30, 11))
        self.assertEqual(layer.share_along(((0, 13), (28, 13))), 1.0)  # within 3 pixels
        self.assertEqual(layer.share_along(((0, 14), (28, 14))), 0.0)
        self.assertAlmostEqual(layer.share_along(((10, 10), (58, 10))), 4 / 9)  # points 18..50, ink near to 32

    def test_no_ink(self):
        self.assertIsNone(boardfile.decode_ink(b""))
        self.assertIsNone(boardfile.decode_ink(ink_stream(0, 600, [])))
        layer = boardfile.decode_ink(ink_stream(5, 2, [9, 0]))
        self.assertEqual((layer.inked(), layer.bounds()), (0, None))

    def test_ink_of_a_page_in_a_board(self):
        board = boardfile.read_board(container([("DrawData.0", ink_stream(2, 2, [0xC0, 2, 0])), ("DrawData.1", b"")]))
        self.assertEqual(board.ink(0).inked(), 1)
        self.assertIsNone(board.ink(1))
        self.assertIsNone(board.ink(2))
        self.assertEqual(board.ink_pages(), [0])


class Damage(unittest.TestCase):

    def assertDamaged(self, data, message, carrier="plain"):
        with self.assertRaisesRegex(ValueError, message):
            boardfile.read_board(data, carrier).tree()

    def test_damaged_containers(self):
        good = container([("a", b"xyz")])
        self.assertDamaged(good[:4000], "passes the end")
        self.assertDamaged(container([("a", b"x")], signature=b"Lumitrexa 021000"), "no container signature")
        self.assertDamaged(container([("a", b"x")], signature=b"Lumetrixa 021001"), "version 1001 is newer")
        self.assertDamaged(good[:-1], "passes the file end")
        self.assertDamaged(container([("n" * 301, b"x")]), "bad name length 301")
        self.assertDamaged(good, 'no part tree')
        self.assertDamaged(container([("/", i32(1) + text("Board"))]), "ends early")

    def test_damaged_carriers(self):
        with open(sample("parts571.jpg"), "rb") as f:
            jpeg = f.read()
        self.assertDamaged(jpeg[:-6] + b"\x00" + jpeg[-5:], "no magic", "jpeg")
        self.assertDamaged(jpeg.replace(b"Data 5.71", b"Data 5.99"), "unknown layout", "jpeg")
        self.assertDamaged(b"\x00" * 20, "has no trailer", "jpeg")
        with open(sample("parts570.jpg"), "rb") as f:
            old = bytearray(f.read())
        old[172] = 0  # the first comment segment of the packed container
        self.assertDamaged(bytes(old), "no comment segment", "jpeg")
        with open(sample("selfrun.exe"), "rb") as f:
            program = f.read()
        self.assertDamaged(program.replace(b"0200J0 >>> ****\x00", b"0200J0 >>> ****!"), "no self-running marker",
                           "program")


if __name__ == "__main__":
    unittest.main()
