/*
 * Draws the program's mouse pointers and small part icons with QPainter, registers the pointers
 * with the window system and copies the icons into callers' images. Tables in id order tie a
 * pointer's drawing, hot spot and id variable together; constructing the module walks them once
 * and builds the icons, and the later calls read what it made. One module at a time is reachable
 * program-wide, through a pointer that does not own it. The rest chooses a pointer: by the
 * direction of a resize handle, by the tool in use, or by translating between the shell's cursor
 * names and screen ids.
 */
#include "shell/Cursors.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "board/Obj.h"
#include "core/Img.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace quillory {
namespace {

// The installed module, borrowed: whoever made it owns it, and its destructor clears this pointer.
TCursorDM* cursorModule = nullptr;

// The board cursors by their screen cursors: the eraser, the dot the pen shrinks to while drawing, the
// hidden pointer, a sideways arrow for the page swipe, the put cursor while a part may be copied out of
// its frame and the move cursor while the copy follows the pointer.
using BoardCursor = ShellServices::BoardCursor;
// Searched from either side by `ScreenCursorOf` and `BoardCursorOf`, first match first, so a new
// row must not repeat a value of either column. The numbers are ids from 1000: 1032 is row 32 of
// `kCursorRows`, CURKRERA, and has to follow if the rows move.
constexpr std::pair<BoardCursor, platform::CursorId> kBoardCursors[] = {
    {BoardCursor::Default, platform::crDefault},
    {BoardCursor::Eraser, 1032},
    {BoardCursor::Pen, 1045},
    {BoardCursor::Hidden, 1046},
    {BoardCursor::Swipe, 1018},
    {BoardCursor::PartCopy, 1008},
    {BoardCursor::CopyDrag, 1003},
};

// --- Cursor pictures: our own drawings, black outlines over white, 32 x 32 ---

enum class Glyph {
  Arrow,
  Move,
  Group,
  Put,
  Pen,
  Eraser,
  Line,
  Cross,
  SizeH,
  SizeV,
  SizeRT,
  SizeLT,
  SizeAll,
  Connect,
  Dropper,
  Zoom,
  Marker,
  Cut,
  Link,
  Point,
  Hide
};
// A badge beside the arrow: none, hollow (the "off" state) or filled (the "on" state).
enum class Badge { None, Off, On };

struct CursorRow {
  Glyph glyph;
  Badge badge;
  // The two-way arrows, Line, Zoom, Cut and Point use fixed colours and ignore it.
  uint32_t colour;  // the glyph's fill
  // The pixel of the 32 x 32 picture that does the pointing. It has to agree with the shape
  // `DrawGlyph` draws: (2, 29) is the pen's tip, (3, 28) the marker's, and (11, 11) the centre of
  // the magnifier's lens. Moving a shape means moving its hot spot as well.
  int32_t hotX, hotY;
};

// Colours are 0xAARRGGBB, here fully opaque.
constexpr uint32_t kWhite = 0xFFFFFFFF, kRed = 0xFFE03030, kBlue = 0xFF3060E0, kGreen = 0xFF30A040,
                   kYellow = 0xFFF0D020, kGrey = 0xFFA0A0A0;

// In the order of the ids from 1000.
constexpr CursorRow kCursorRows[TCursorDM::kCursorCount] = {
    {Glyph::Arrow, Badge::Off, kWhite, 1, 1},       // CURPTOFF
    {Glyph::Arrow, Badge::On, kWhite, 1, 1},        // CURPTON
    {Glyph::Move, Badge::Off, kWhite, 15, 15},      // CURDROFF
    {Glyph::Move, Badge::On, kWhite, 15, 15},       // CURDRON
    {Glyph::Group, Badge::Off, kWhite, 1, 1},       // CURGROFF
    {Glyph::Group, Badge::On, kWhite, 1, 1},        // CURGRON
    {Glyph::Arrow, Badge::None, kWhite, 1, 1},      // CURDEF
    {Glyph::Put, Badge::Off, kWhite, 1, 1},         // CURPUTOFF
    {Glyph::Put, Badge::On, kWhite, 1, 1},          // CURPUTON
    {Glyph::Pen, Badge::None, kWhite, 2, 29},       // CURPN
    {Glyph::Pen, Badge::None, kBlue, 2, 29},        // CURCPN
    {Glyph::Pen, Badge::None, kGreen, 2, 29},       // CURMPN
    {Glyph::Eraser, Badge::None, kWhite, 15, 15},   // CURER
    {Glyph::Line, Badge::None, kWhite, 15, 15},     // CURLINE
    {Glyph::Eraser, Badge::None, kGrey, 15, 15},    // CURERLIN
    {Glyph::Pen, Badge::None, kYellow, 2, 29},      // CURDPN
    {Glyph::Connect, Badge::None, kWhite, 1, 1},    // CURCONNECT
    {Glyph::Pen, Badge::None, kRed, 2, 29},         // CURCAPPN
    {Glyph::SizeH, Badge::None, kWhite, 15, 15},    // CURSIZEH
    {Glyph::SizeV, Badge::None, kWhite, 15, 15},    // CURSIZEV
    {Glyph::SizeRT, Badge::None, kWhite, 15, 15},   // CURSIZERT
    {Glyph::SizeLT, Badge::None, kWhite, 15, 15},   // CURSIZELT
    {Glyph::SizeAll, Badge::None, kWhite, 15, 15},  // CURSIZEC
    {Glyph::Cross, Badge::None, kWhite, 15, 15},    // CURPT
    {Glyph::Cross, Badge::None, kBlue, 15, 15},     // CURCPT
    {Glyph::Cross, Badge::None, kGreen, 15, 15},    // CURMPT
    {Glyph::Cross, Badge::None, kGrey, 15, 15},     // CURERPT
    {Glyph::Cross, Badge::None, kRed, 15, 15},      // CURCAPPT
    {Glyph::Dropper, Badge::None, kWhite, 1, 30},   // CURSPD: the colour eyedropper, hot at its tip
    {Glyph::Zoom, Badge::None, kWhite, 11, 11},     // CURZOOM
    {Glyph::Marker, Badge::None, kYellow, 3, 28},   // CURMARKER
    {Glyph::Cut, Badge::None, kWhite, 15, 2},       // CURCUT
    {Glyph::Eraser, Badge::None, kRed, 15, 15},     // CURKRERA
    {Glyph::Link, Badge::On, kWhite, 1, 1},         // CURLINKDRAG
    {Glyph::Link, Badge::Off, kWhite, 1, 1},        // CURLINKOFF
    {Glyph::Link, Badge::None, kWhite, 1, 1},       // CURLINKON
    {Glyph::Marker, Badge::None, kGreen, 3, 28},    // CURMARKER1
    {Glyph::Eraser, Badge::On, kRed, 15, 15},       // CURKRERA1
    {Glyph::Arrow, Badge::None, kYellow, 1, 1},     // CURDEFKR
    {Glyph::Eraser, Badge::None, kBlue, 15, 15},    // CURKRERAR
    {Glyph::Eraser, Badge::None, kGreen, 15, 15},   // CURKRERAS
    {Glyph::Arrow, Badge::None, kGrey, 1, 1},       // CURDEFDLG
    {Glyph::Eraser, Badge::None, kYellow, 15, 15},  // CURKRERAA
    {Glyph::Eraser, Badge::Off, kWhite, 15, 15},    // CURKRERAC
    {Glyph::Eraser, Badge::On, kWhite, 15, 15},     // CURKRERAW
    {Glyph::Point, Badge::None, kWhite, 9, 1},      // CURPOINT
    {Glyph::Hide, Badge::None, kWhite, 0, 0},       // CURHIDE
};

// The cursor variables in the order of their ids.
constexpr int16_t CursorIds::*kCursorVariables[TCursorDM::kCursorCount] = {
    &CursorIds::CURPTOFF,   &CursorIds::CURPTON,     &CursorIds::CURDROFF,   &CursorIds::CURDRON,
    &CursorIds::CURGROFF,   &CursorIds::CURGRON,     &CursorIds::CURDEF,     &CursorIds::CURPUTOFF,
    &CursorIds::CURPUTON,   &CursorIds::CURPN,       &CursorIds::CURCPN,     &CursorIds::CURMPN,
    &CursorIds::CURER,      &CursorIds::CURLINE,     &CursorIds::CURERLIN,   &CursorIds::CURDPN,
    &CursorIds::CURCONNECT, &CursorIds::CURCAPPN,    &CursorIds::CURSIZEH,   &CursorIds::CURSIZEV,
    &CursorIds::CURSIZERT,  &CursorIds::CURSIZELT,   &CursorIds::CURSIZEC,   &CursorIds::CURPT,
    &CursorIds::CURCPT,     &CursorIds::CURMPT,      &CursorIds::CURERPT,    &CursorIds::CURCAPPT,
    &CursorIds::CURSPD,     &CursorIds::CURZOOM,     &CursorIds::CURMARKER,  &CursorIds::CURCUT,
    &CursorIds::CURKRERA,   &CursorIds::CURLINKDRAG, &CursorIds::CURLINKOFF, &CursorIds::CURLINKON,
    &CursorIds::CURMARKER1, &CursorIds::CURKRERA1,   &CursorIds::CURDEFKR,   &CursorIds::CURKRERAR,
    &CursorIds::CURKRERAS,  &CursorIds::CURDEFDLG,   &CursorIds::CURKRERAA,  &CursorIds::CURKRERAC,
    &CursorIds::CURKRERAW,  &CursorIds::CURPOINT,    &CursorIds::CURHIDE,
};

// Pen and brush stay set on the painter until changed, so the lines and shapes drawn after a call
// share its black outline and fill.
void Outlined(QPainter& p, uint32_t fill) {
  p.setPen(QPen(QColor::fromRgba(0xFF000000), 1));
  p.setBrush(QColor::fromRgba(fill));
}

// The tip lies at (1, 1), the hot spot of the rows that draw this arrow; `DrawPointerIcon` shifts
// it from there.
void DrawArrow(QPainter& p, uint32_t fill) {
  Outlined(p, fill);
  p.drawPolygon(QPolygon({QPoint(1, 1), QPoint(1, 19), QPoint(6, 14), QPoint(9, 21), QPoint(12, 20),
                          QPoint(9, 13), QPoint(15, 13)}));
}

// A double-headed arrow through the centre along (dx, dy).
void DrawTwoWay(QPainter& p, int dx, int dy) {
  // `n` is `d` turned by a quarter. Dividing both by the length gives unit vectors along and
  // across the arrow, so the diagonal (1, -1), of length 1.41, comes out as long as the level (1,
  // 0).
  const QPointF c(15.5, 15.5), d(dx, dy), n(-dy, dx);
  const double len = std::hypot(dx, dy);
  const QPointF u = d / len, v = n / len;
  auto head = [&](QPointF tip, QPointF dir) {
    Outlined(p, kWhite);
    p.drawPolygon(QPolygonF({tip, tip - dir * 6 + v * 5, tip - dir * 6 - v * 5}));
  };
  p.setPen(QPen(QColor::fromRgba(0xFF000000), 3));
  // The shaft reaches 9 pixels from the centre and the heads start at 13 - 6 = 7, so they overlap
  // by 2 and leave no gap; the heads come second and cover the shaft's ends.
  p.drawLine(c - u * 9, c + u * 9);
  head(c + u * 13, u);
  head(c - u * 13, -u);
}

void DrawGlyph(QPainter& p, const CursorRow& row) {
  switch (row.glyph) {
    case Glyph::Arrow:
      DrawArrow(p, row.colour);
      break;
    case Glyph::Move:
    case Glyph::SizeAll:
      // Two crossed arrows serve both glyphs; Move's rows are told apart by their badge.
      DrawTwoWay(p, 1, 0);
      DrawTwoWay(p, 0, 1);
      break;
    case Glyph::Group:
      DrawArrow(p, row.colour);
      Outlined(p, kWhite);
      p.drawRect(14, 4, 8, 6);
      p.drawRect(18, 8, 8, 6);
      break;
    case Glyph::Put:
      DrawArrow(p, row.colour);
      Outlined(p, kBlue);
      p.drawRect(16, 2, 10, 10);
      break;
    case Glyph::Pen:
      Outlined(p, row.colour);
      p.drawPolygon(QPolygon({QPoint(2, 29), QPoint(5, 21), QPoint(24, 2), QPoint(29, 7), QPoint(10, 26)}));
      p.drawLine(5, 21, 10, 26);
      break;
    case Glyph::Eraser:
      Outlined(p, row.colour);
      p.drawPolygon(QPolygon({QPoint(6, 18), QPoint(18, 6), QPoint(26, 14), QPoint(14, 26)}));
      p.drawLine(10, 14, 18, 22);
      break;
    case Glyph::Line:
      p.setPen(QPen(QColor::fromRgba(0xFF000000), 1));
      p.drawLine(15, 3, 15, 28);
      p.drawLine(3, 15, 28, 15);
      p.drawLine(4, 27, 27, 4);
      break;
    case Glyph::Cross:
      // A thick black cross first, then a thin coloured one a pixel shorter at both ends, so black
      // remains around the colour and it shows on light and dark boards alike.
      p.setPen(QPen(QColor::fromRgba(0xFF000000), 3));
      p.drawLine(15, 2, 15, 29);
      p.drawLine(2, 15, 29, 15);
      p.setPen(QPen(QColor::fromRgba(row.colour), 1));
      p.drawLine(15, 3, 15, 28);
      p.drawLine(3, 15, 28, 15);
      break;
    case Glyph::SizeH:
      DrawTwoWay(p, 1, 0);
      break;
    case Glyph::SizeV:
      DrawTwoWay(p, 0, 1);
      break;
    case Glyph::SizeRT:  // rising to the right
      DrawTwoWay(p, 1, -1);
      break;
    case Glyph::SizeLT:  // rising to the left
      DrawTwoWay(p, 1, 1);
      break;
    case Glyph::Connect:
      DrawArrow(p, row.colour);
      Outlined(p, kGreen);
      p.drawEllipse(17, 17, 10, 10);
      break;
    case Glyph::Dropper:
      // A glass tube from the tip at the bottom left up to a rubber bulb at the top right.
      Outlined(p, row.colour);
      p.drawPolygon(QPolygon({QPoint(1, 30), QPoint(3, 24), QPoint(17, 10), QPoint(21, 14), QPoint(7, 28)}));
      Outlined(p, kGrey);
      p.drawPolygon(QPolygon({QPoint(15, 12), QPoint(19, 8), QPoint(23, 12), QPoint(19, 16)}));
      Outlined(p, kRed);
      p.drawEllipse(19, 2, 10, 10);
      break;
    case Glyph::Zoom:
      p.setPen(QPen(QColor::fromRgba(0xFF000000), 4));
      // The handle goes first, so the lens covers its inner end.
      p.drawLine(18, 18, 28, 28);
      Outlined(p, kWhite);
      p.drawEllipse(2, 2, 18, 18);
      p.drawLine(7, 11, 15, 11);
      p.drawLine(11, 7, 11, 15);
      break;
    case Glyph::Marker:
      Outlined(p, row.colour);
      p.drawPolygon(QPolygon({QPoint(3, 28), QPoint(4, 20), QPoint(20, 4), QPoint(27, 11), QPoint(11, 27)}));
      break;
    case Glyph::Cut:
      p.setPen(QPen(QColor::fromRgba(0xFF000000), 2));
      p.drawLine(15, 2, 9, 20);
      p.drawLine(15, 2, 21, 20);
      Outlined(p, kWhite);
      p.drawEllipse(4, 20, 8, 8);
      p.drawEllipse(18, 20, 8, 8);
      break;
    case Glyph::Link:
      DrawArrow(p, row.colour);
      Outlined(p, kBlue);
      p.drawEllipse(14, 18, 9, 6);
      p.drawEllipse(20, 18, 9, 6);
      break;
    case Glyph::Point:
      Outlined(p, kWhite);
      p.drawRect(7, 1, 4, 14);
      p.drawRoundedRect(5, 12, 16, 15, 4, 4);
      break;
    // Nothing is drawn and the picture stays transparent: the pointer disappears while still being
    // a registered cursor.
    case Glyph::Hide:
      break;
  }
  // The badge comes last, over the glyph, in the lower right corner away from the arrow's tip.
  if (row.badge != Badge::None) {
    Outlined(p, row.badge == Badge::On ? 0xFF000000 : kWhite);
    p.drawRect(22, 24, 7, 6);
  }
}

// `index` must be a valid row; `CursorPictureOf` checks it before calling.
QImage CursorImage(int32_t index) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  DrawGlyph(painter, kCursorRows[index]);
  return image;
}

// --- Share icons: our own 32 x 32 drawings on white ---
// Each says what shows it: pen icons by pen style (0..8, style 3 draws no line), sound and MIDI parts
// stopped and playing (9..12), paint icons by fill mode (13..18, 16 fills nothing), the recording part's
// states (19..24), the recorded pointer as arrow, pen, eraser and scissors (25..28), a missing file (30),
// opening a file and changing the settings on the list board (32, 33).
// Pen icons (0..8) carry their mark colour at row 20, column 12 and their key at row 31, column 0;
// paint icons (13..18) their mark at row 15, column 8 and their key at the top-left; the MIDI icons
// (11, 12) the grey 0xC6C6C6 that a part's start setting recolours; the state icons their body at
// row 16, column 12, which a part that keeps its played state recolours, and nothing below row 23,
// where playing and paused parts show their progress.

constexpr uint32_t kIconKey = 0xFFFFFFFF, kPenMark = 0xFFFF0000, kPaintMark = 0xFF00C0C0,
                   kMidiGrey = 0xFFC6C6C6, kInk = 0xFF202020, kTapeBody = 0xFF8890A0;

void DrawPenIcon(QPainter& p, int32_t style) {
  // Each style lightens the barrel by 0x10 per channel: style 0 gives 0x606060 and style 8 gives
  // 0xE0E0E0, so no channel overflows into the next for styles 0 to 8.
  Outlined(p, 0xFF606060 + static_cast<uint32_t>(style) * 0x101010);
  p.drawPolygon(QPolygon({QPoint(14, 18), QPoint(26, 4), QPoint(30, 8), QPoint(17, 21)}));
  // The mark has no outline and is painted over the barrel, so the pixel at its centre, column 12
  // of row 20, holds exactly `kPenMark`.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(kPenMark));
  p.drawEllipse(QPoint(12, 20), 3, 3);
  // The style shows as dots along the bottom; style 3 draws no line: a line crossed out.
  p.setBrush(QColor::fromRgba(kInk));
  if (style == 3) {
    p.setPen(QPen(QColor::fromRgba(kInk), 2));
    p.drawLine(4, 28, 28, 28);
    p.setPen(QPen(QColor::fromRgba(kRed), 2));
    p.drawLine(18, 23, 26, 31);
    p.drawLine(26, 23, 18, 31);
    return;
  }
  // Style s shows s + 1 dots, 3 pixels apart: style 8 has nine, the last at x = 4 + 24 = 28, still
  // inside the icon. The outline is off, so they stay 2 x 2.
  for (int32_t i = 0; i <= style; ++i) p.drawRect(4 + i * 3, 27, 2, 2);
}

void DrawPaintIcon(QPainter& p, int32_t mode) {
  // The bucket is filled with the mark colour itself and covers column 8 of row 15; the handle,
  // bars and cross drawn later keep clear of that pixel.
  Outlined(p, kPaintMark);
  p.drawPolygon(QPolygon({QPoint(3, 12), QPoint(17, 12), QPoint(15, 26), QPoint(5, 26)}));
  p.setBrush(Qt::NoBrush);
  // Qt counts arcs in sixteenths of a degree from three o'clock, so 180 * 16 is the upper half of
  // the ellipse, the bucket's handle.
  p.drawArc(5, 5, 10, 12, 0, 180 * 16);
  p.setBrush(QColor::fromRgba(kInk));
  if (mode == 3) {
    // Fills nothing: the bucket's fill crossed out.
    p.setPen(QPen(QColor::fromRgba(kRed), 3));
    p.drawLine(20, 6, 29, 15);
    p.drawLine(29, 6, 20, 15);
    return;
  }
  // Mode m shows m + 1 bars, 4 rows apart; mode 5 has six, the last at y = 4 + 20 = 24.
  for (int32_t i = 0; i <= mode; ++i) p.drawRect(21, 4 + i * 4, 6, 2);
}

void DrawSoundIcon(QPainter& p, bool midi, bool playing) {
  // The note is filled with exactly `kMidiGrey`, the shade that recolouring looks for, so its
  // shapes must not take another fill.
  Outlined(p, midi ? kMidiGrey : 0xFF8080FF);
  if (midi) {
    p.drawEllipse(5, 20, 8, 6);
    p.drawRect(12, 6, 2, 17);
    p.drawRect(12, 6, 10, 3);
  } else {
    p.drawPolygon(QPolygon(
        {QPoint(4, 12), QPoint(10, 12), QPoint(17, 5), QPoint(17, 27), QPoint(10, 20), QPoint(4, 20)}));
  }
  // The play mark starts at x = 21 and y = 14, to the right of the speaker and below the note's
  // flag, so it hides neither.
  if (playing) {
    Outlined(p, kGreen);
    p.drawPolygon(QPolygon({QPoint(21, 14), QPoint(29, 20), QPoint(21, 26)}));
  }
}

// The recording part by its state: a tape whose window shows nothing recorded (0), armed (1), recording
// (2), recorded (3), playing (4) or paused (5).
void DrawStateIcon(QPainter& p, int32_t state) {
  Outlined(p, kTapeBody);
  // The outline ends at row 2 + 20 = 22, which keeps the rows for the progress display free.
  // Column 12 of row 16 lies under the window and between the reels, so it keeps the body colour
  // in all states; new marks must stay inside the window.
  p.drawRoundedRect(2, 2, 27, 20, 3, 3);
  Outlined(p, kWhite);
  p.drawRect(6, 5, 19, 9);
  p.setBrush(QColor::fromRgba(kInk));
  p.drawEllipse(QPoint(9, 18), 2, 2);
  p.drawEllipse(QPoint(22, 18), 2, 2);
  switch (state) {
    case 1:
      p.setPen(QPen(QColor::fromRgba(kRed), 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPoint(15, 10), 3, 3);
      break;
    case 2:
      Outlined(p, kRed);
      p.drawEllipse(QPoint(15, 10), 4, 4);
      break;
    case 3:
      p.setPen(QPen(QColor::fromRgba(kGreen), 2));
      p.setBrush(Qt::NoBrush);
      p.drawPolygon(QPolygon({QPoint(12, 6), QPoint(20, 10), QPoint(12, 14)}));
      break;
    case 4:
      Outlined(p, kGreen);
      p.drawPolygon(QPolygon({QPoint(12, 6), QPoint(20, 10), QPoint(12, 14)}));
      break;
    case 5:
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(kBlue));
      p.drawRect(11, 6, 3, 9);
      p.drawRect(17, 6, 3, 9);
      break;
    default:
      break;
  }
}

// The recorded pointer's pictures by cursor kind: arrow, pen, eraser, scissors; each points at (8, 8),
// where the pointer part puts the pointer.
void DrawPointerIcon(QPainter& p, int32_t kind) {
  switch (kind) {
    case 0:
      // Moves the arrow's tip from (1, 1) to (8, 8). The shift is not undone, which does no harm
      // because `IconImage` uses a fresh painter for each icon and draws nothing afterwards.
      p.translate(7, 7);
      DrawArrow(p, kWhite);
      break;
    case 1:
      Outlined(p, kYellow);
      p.drawPolygon(QPolygon({QPoint(8, 8), QPoint(16, 11), QPoint(29, 24), QPoint(24, 29), QPoint(11, 16)}));
      p.drawLine(11, 16, 16, 11);
      break;
    case 2:
      Outlined(p, kRed);
      // The red working end covers (8, 8); the white sleeve is drawn over its other end.
      p.drawPolygon(QPolygon({QPoint(1, 8), QPoint(8, 1), QPoint(20, 13), QPoint(13, 20)}));
      Outlined(p, kWhite);
      p.drawPolygon(QPolygon({QPoint(8, 15), QPoint(15, 8), QPoint(27, 20), QPoint(20, 27)}));
      break;
    default:
      p.setPen(QPen(QColor::fromRgba(0xFF000000), 2));
      p.drawLine(8, 8, 3, 24);
      p.drawLine(8, 8, 13, 24);
      Outlined(p, kWhite);
      p.drawEllipse(0, 23, 6, 6);
      p.drawEllipse(11, 23, 6, 6);
      break;
  }
}

// Changing the settings: a settings window with two ticked boxes and a slider.
void DrawSettingsIcon(QPainter& p) {
  Outlined(p, kWhite);
  p.drawRect(3, 4, 25, 24);
  p.setBrush(QColor::fromRgba(kBlue));
  p.drawRect(3, 4, 25, 5);
  p.setBrush(Qt::NoBrush);
  p.drawRect(6, 12, 5, 5);
  p.drawRect(6, 20, 5, 5);
  p.setPen(QPen(QColor::fromRgba(kGreen), 2));
  p.drawLine(7, 14, 9, 16);
  p.drawLine(9, 16, 12, 11);
  p.setPen(QPen(QColor::fromRgba(kInk), 1));
  p.drawLine(14, 22, 25, 22);
  Outlined(p, kGrey);
  p.drawRect(19, 19, 3, 6);
}

void DrawPageIcon(QPainter& p, int32_t index) {
  // The index takes 8 off the green channel per step and sets the number of text lines, 3 + index
  // % 4. Icon 31 arrives here as index 6: green 0xF0 - 0x30 = 0xC0 and five lines, the last at y =
  // 28, just above the page's bottom edge.
  Outlined(p, 0xFFF0F0C0 - static_cast<uint32_t>(index) * 0x000800);
  p.drawPolygon(QPolygon({QPoint(6, 3), QPoint(20, 3), QPoint(26, 9), QPoint(26, 29), QPoint(6, 29)}));
  p.setPen(QPen(QColor::fromRgba(kInk), 1));
  for (int32_t i = 0; i < 3 + index % 4; ++i) p.drawLine(9, 12 + i * 4, 22, 12 + i * 4);
}

void DrawMissingIcon(QPainter& p) {
  DrawPageIcon(p, 0);
  p.setPen(QPen(QColor::fromRgba(kRed), 3));
  p.drawLine(8, 8, 24, 24);
  p.drawLine(24, 8, 8, 24);
}

// Opening a file: a folder with its cover open.
void DrawOpenFolderIcon(QPainter& p) {
  Outlined(p, 0xFFF0C040);
  p.drawRect(3, 8, 26, 19);
  p.drawRect(3, 5, 10, 3);
  Outlined(p, 0xFFF8E080);
  p.drawPolygon(QPolygon({QPoint(7, 14), QPoint(31, 14), QPoint(27, 27), QPoint(3, 27)}));
}

QImage IconImage(int32_t index) {
  QImage image(TCursorDM::kIconSize, TCursorDM::kIconSize, QImage::Format_ARGB32);
  // The ground is the key colour, and the drawings leave the bottom right corner uncovered,
  // because `DrawIconKeyed` reads the key there.
  image.fill(QColor::fromRgba(kIconKey));
  QPainter p(&image);
  // The ranges are tested in rising order, so the first match decides. Numbers without a drawing
  // of their own, such as 29 and 31, fall through to the page icon.
  if (index <= 8)
    DrawPenIcon(p, index);
  else if (index <= 12)
    DrawSoundIcon(p, index >= 11, index == 10 || index == 12);
  else if (index <= 18)
    DrawPaintIcon(p, index - 13);
  else if (index <= 24)
    DrawStateIcon(p, index - 19);
  else if (index <= 28)
    DrawPointerIcon(p, index - 25);
  else if (index == 30)
    DrawMissingIcon(p);
  else if (index == 32)
    DrawOpenFolderIcon(p);
  else if (index == 33)
    DrawSettingsIcon(p);
  else
    DrawPageIcon(p, index - 25);
  return image;
}

std::unique_ptr<TImg> MakeIcon(int32_t index) {
  auto icon = std::make_unique<TImg>(TCursorDM::kIconSize, TCursorDM::kIconSize);
  // Without pixel memory the entry stays null; `ShareIcon` then returns null and the drawing
  // methods leave the caller's image alone.
  if (!icon->HasPixels()) return nullptr;
  const QImage picture = IconImage(index);
  for (int32_t y = 0; y < TCursorDM::kIconSize; ++y) {
    const auto* source = reinterpret_cast<const uint32_t*>(picture.constScanLine(y));
    uint32_t* row = icon->Row(y);
    // Icons are stored opaque; cutting out the ground is left to the keyed and transparent copies.
    for (int32_t x = 0; x < TCursorDM::kIconSize; ++x) row[x] = source[x] | 0xFF000000;
  }
  return icon;
}

// Whether a 32-bit image of the given size can take a copy.
bool Sized(const TImg& image, int32_t size) {
  return image.HasPixels() && image.width() == size && image.height() == size;
}

}  // namespace

// One table for the whole program, filled by the `TCursorDM` constructor; read before that, it
// holds just its initial values.
CursorIds& Cursors() {
  static CursorIds ids;
  return ids;
}

platform::CursorPicture CursorPictureOf(int32_t index) {
  if (index < 0 || index >= TCursorDM::kCursorCount) return {};
  const QImage image = CursorImage(index);
  platform::CursorPicture picture{32, 32, kCursorRows[index].hotX, kCursorRows[index].hotY, {}};
  picture.argb.resize(32 * 32);
  // The rows are packed without gaps, 32 pixels of 4 bytes: row 2 starts at element 64.
  for (int32_t y = 0; y < 32; ++y) std::memcpy(picture.argb.data() + y * 32, image.constScanLine(y), 32 * 4);
  return picture;
}

TCursorDM::TCursorDM() {
  const bool player = ModeFlags().player;
  // The player registers only the first `kPlayerCursorCount` cursors, so a cursor it needs must
  // stand in that leading part of the tables. The variables of the others are not set here.
  const int32_t count = player ? kPlayerCursorCount : kCursorCount;
  for (int32_t i = 0; i < count; ++i) {
    platform::Ui().RegisterCursor(kFirstCursor + i, CursorPictureOf(i));
    // Position i joins three things: the picture in `kCursorRows`, the variable in
    // `kCursorVariables` and the id `kFirstCursor` + i. Both tables must keep the same order, and
    // a row inserted in the middle would shift the ids written as plain numbers in this code.
    Cursors().*kCursorVariables[i] = static_cast<int16_t>(kFirstCursor + i);
  }
  // Lowered so that `DrawCursorPicture` refuses the cursors the player has not registered.
  if (player) CursorEnd = kFirstCursor + kPlayerCursorCount;
  for (int32_t i = 0; i < kIconCount; ++i) icons_[i] = MakeIcon(i);
}

TCursorDM::~TCursorDM() {
  // A module that has been replaced must not clear its successor's pointer.
  if (cursorModule == this) cursorModule = nullptr;
}

// The picture remains the module's; null means a number out of range or an icon that got no
// pixels.
const TImg* TCursorDM::ShareIcon(int32_t index) const {
  return index >= 0 && index < kIconCount ? icons_[index].get() : nullptr;
}

void TCursorDM::DrawIcon(int32_t index, TImg& image) const {
  const TImg* icon = ShareIcon(index);
  // An image of another size is left unchanged, as the row copies below assume an exact fit.
  if (icon == nullptr || !Sized(image, kIconSize)) return;
  for (int32_t y = 0; y < kIconSize; ++y)
    for (int32_t x = 0; x < kIconSize; ++x) image.Row(y)[x] = icon->Row(y)[x] | 0xFF000000;
}

void TCursorDM::DrawIconKeyed(int32_t index, TImg& image) const {
  if (ShareIcon(index) == nullptr || !Sized(image, kIconSize)) return;
  DrawIcon(index, image);
  // Kept in a local because the loop overwrites that corner too. Every pixel equal to the key
  // turns transparent, wherever it lies: the white window of the recording tape goes together with
  // the ground.
  const uint32_t key = image.Row(kIconSize - 1)[kIconSize - 1];
  for (int32_t y = 0; y < kIconSize; ++y)
    for (int32_t x = 0; x < kIconSize; ++x)
      if (image.Row(y)[x] == key) image.Row(y)[x] = 0x00FFFFFF;
}

void TCursorDM::DrawIcon2x(int32_t index, TImg& image) const {
  const TImg* icon = ShareIcon(index);
  if (icon == nullptr || !Sized(image, 2 * kIconSize)) return;
  // Plain doubling without smoothing, so colours stay exact for a later key test: target pixel (5,
  // 7) reads icon pixel (2, 3), and one icon pixel fills a 2 x 2 block.
  for (int32_t y = 0; y < 2 * kIconSize; ++y)
    for (int32_t x = 0; x < 2 * kIconSize; ++x) image.Row(y)[x] = icon->Row(y / 2)[x / 2] | 0xFF000000;
}

void TCursorDM::DrawIcon2xTransparent(int32_t index, TImg& image, uint32_t key) const {
  if (ShareIcon(index) == nullptr || !Sized(image, 2 * kIconSize)) return;
  DrawIcon2x(index, image);
  // The caller chooses the key and its alpha is ignored, so 0x00FFFFFF and 0xFFFFFFFF both remove
  // white. Matches become zero throughout, whereas `DrawIconKeyed` leaves transparent white.
  for (int32_t y = 0; y < 2 * kIconSize; ++y)
    for (int32_t x = 0; x < 2 * kIconSize; ++x)
      if ((image.Row(y)[x] & 0xFFFFFF) == (key & 0xFFFFFF)) image.Row(y)[x] = 0;
}

void TCursorDM::DrawCursorPicture(int32_t n, TImg& image) const {
  // `n` counts from 0 and is no cursor id: 0 means the cursor with the id `FirstCursor`.
  if (n < 0 || n >= CursorEnd - FirstCursor || !image.HasPixels()) return;
  const platform::CursorPicture picture = CursorPictureOf(n);
  // A smaller image gets the top left part; in a larger one the remaining pixels keep their
  // content. The alpha is copied as well, unlike with the icons.
  const int32_t w = std::min(image.width(), picture.width), h = std::min(image.height(), picture.height);
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(image.Row(y), picture.argb.data() + static_cast<size_t>(y) * picture.width,
                static_cast<size_t>(w) * 4);
}

int32_t TCursorDM::SizingCursor(const TObj& part, const TObj* ancestor, uint16_t code, int32_t offset) const {
  double xs[4], ys[4];
  part.GetCornersInAncestor(ancestor, xs, ys);
  // The y difference is negated, so an edge that climbs towards smaller y has a positive angle.
  const double dx = xs[1] - xs[0], dy = -(ys[1] - ys[0]);
  const double angle =
      std::fabs(dx) < 1e-10 ? (dy > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2) : std::atan2(dy, dx);
  // `h` picks between the two diagonals. It is 2 when x from corner 0 to 1 and y from corner 0 to
  // 3 run in the same direction, and 0 when one of them is reversed, as in a part mirrored along
  // one axis; two table steps are a quarter turn, which swaps the diagonals.
  int32_t h = 2;
  if (&part != ancestor) {
    const int32_t t = xs[1] + 1e-10 > xs[0] ? 1 : -1;
    const int32_t w = ys[3] + 1e-10 > ys[0] ? 1 : -1;
    h = w * t >= 0 ? 2 : 0;
  }
  // Rounds the angle to the nearest eighth of a turn. The 8 keeps the result positive and, being a
  // multiple of 4, does not alter the table entry: 0 degrees gives 8 and entry 0, 50 degrees gives
  // floor(9.61) = 9 and entry 1, 90 degrees gives 10 and entry 2.
  auto s = static_cast<int32_t>(std::floor(angle * 4 / std::numbers::pi + 8.5));
  // An `offset` of 0 or more turns the result by that many steps, one below -1 by a quarter turn,
  // and -1 leaves it alone.
  if (offset >= 0)
    s += offset;
  else if (offset < -1)
    s += 2;
  // `%` keeps the sign in C++, so the second step brings a negative index into 0 to 3 as well.
  auto table = [this](int32_t i) { return SizingCursors[static_cast<size_t>(((i % 4) + 4) % 4)]; };
  switch (code) {
    case 0:
    case 10:
      return 0;
    case 1:
    case 11:
      return 1002;
    case 2:
    case 7:
      // With s = 8, h = 2 and offset -1 this is table(11), entry 3, and the next case table(13),
      // entry 1. With h = 0 the two change places.
      return table(h + s + 1);
    case 4:
    case 5:
      return table(h + s + 3);
    case 3:
    case 6:
      // An `offset` of 0 or more shows the four-way arrow, 1022, in place of a directed one; the
      // same holds for the next case.
      return offset >= 0 ? 1022 : table(s);
    case 8:
    case 9:
      return offset >= 0 ? 1022 : table(s + 2);
    default:
      return 1004;
  }
}

int32_t TCursorDM::GetCursorKind() const {
  const platform::CursorId showing = platform::Ui().WindowCursor(ShellService().BoardWindowHandle());
  // The cursor on screen is asked before the tool, so the drawing dot and the hidden pointer give
  // 4 whichever tool is chosen. The results 0 to 3 are the kinds `DrawPointerIcon` draws; 4 has no
  // picture there.
  if (showing == 1045 || showing == 1046) return 4;
  const TKRExeDM* engine = ExeDM();
  if (engine == nullptr) return 0;
  if (pointer::IsPen(engine->Tool)) return 1;
  if (engine->Tool == pointer::kEraser) return 2;
  if (engine->Tool == pointer::kScissors) return 3;
  return 0;
}

platform::CursorId ScreenCursorOf(BoardCursor cursor) {
  for (const auto& [board, screen] : kBoardCursors)
    if (board == cursor) return screen;
  // A value without a row gives the default cursor, here and in the reverse lookup.
  return platform::crDefault;
}

BoardCursor BoardCursorOf(platform::CursorId cursor) {
  for (const auto& [board, screen] : kBoardCursors)
    if (screen == cursor) return board;
  return BoardCursor::Default;
}

TCursorDM* CursorDM() { return cursorModule; }

// Returns the module installed before, so that a caller can put it back; no ownership changes
// hands, and null leaves none installed.
TCursorDM* InstallCursorDM(TCursorDM* module) { return std::exchange(cursorModule, module); }

}  // namespace quillory
