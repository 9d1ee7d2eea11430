// The faces of the tool-bar buttons: the fixed pictures by button id, the pen faces with their colour and
// width marks, and the faces that follow the board's state (record time, page number, next page,
// magnifier, network marks, undo and redo).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Progress.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "platform/Textengine.h"
#include "shell/Services.h"
#include "whiteboard/Faceimage.h"
#include "whiteboard/Krbtnconfig.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr uint32_t kBlueMarker = 0xFF0000FF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kYellow = 0xFFFFFF00;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kGreyed = 0xFFC0C0C0;
constexpr uint32_t kBlack = 0xFF000000;
constexpr int32_t kFacePixels = kFaceSize * kFaceSize;
constexpr int32_t kTextBitmapSize = 100;  // digits are rendered at twice the face's size
constexpr int32_t kCursorSize = 32;       // the cursor pictures of the board window

void Recolour(TImg& face, uint32_t from, uint32_t to) {
  std::replace(face.pixels(), face.pixels() + kFacePixels, from, to);
}

// `to` becomes `from` moved 2 pixels right and down, clear where nothing moved in.
void CopyShifted(const TImg& from, TImg& to) {
  to.Fill(0);
  for (int32_t y = 2; y < kFaceSize; ++y) std::copy_n(from.Row(y - 2), kFaceSize - 2, to.Row(y) + 2);
}

// Renders one line of digits black into a 100 x 100 one-bit bitmap with the top of its cell at `top`,
// centred, and sets the face pixel under every inked bit, at half its coordinates, to `colour`.
void StampText(TImg& face, const std::string& text, int32_t fontHeight, int32_t top, uint32_t colour) {
  constexpr int32_t stride = (kTextBitmapSize + 7) / 8;
  std::vector<uint8_t> bits(size_t{stride} * kTextBitmapSize);
  platform::MonoSurface surface{bits.data(), stride, kTextBitmapSize, kTextBitmapSize, true};
  const platform::TextFont font{"ＭＳ ゴシック", fontHeight};
  const int32_t x = (kTextBitmapSize - platform::TextWidth(font, text)) / 2;
  platform::DrawTextMono(surface, font, x, top + platform::FontMetrics(font).ascent, text);
  for (int32_t y = 0; y < kTextBitmapSize; ++y)
    for (int32_t bx = 0; bx < kTextBitmapSize; ++bx)
      if (bits[size_t(y) * stride + bx / 8] & (0x80 >> (bx % 8))) face.Row(y / 2)[bx / 2] = colour;
}

// --- Pen faces ---

struct PenStyle {
  uint8_t kind = 0;
  int32_t width = 0;      // index into the width table
  int32_t flags = 0;      // bits 0-2 face marks, bits 8-15 size index
  uint32_t colour = 0;    // opaque
  uint32_t contrast = 0;  // opaque, each channel the far end from the colour's
};

PenStyle PenStyleOf(const BoardSettings& settings, int32_t tool) {
  PenStyle pen;
  pen.kind = settings.PenKind[tool];
  pen.width = settings.PenWidthIndex[tool];
  pen.flags = settings.PenFlags[tool];
  pen.colour = 0xFF000000 | (static_cast<uint32_t>(settings.PenColor[tool]) & 0xFFFFFF);
  pen.contrast = 0xFF000000;
  for (const int shift : {0, 8, 16})
    if (((pen.colour >> shift) & 0xFF) < 128) pen.contrast |= 0xFFu << shift;
  return pen;
}

// Puts the pen's colour into the marker colours; answers the index of the last blue marker pixel, or -1.
int32_t ColourMarkers(TImg& face, const PenStyle& pen) {
  int32_t marker = -1;
  uint32_t* p = face.pixels();
  const bool cyanCap = pen.kind == 7 && pen.width % 2 != 0;
  for (int32_t i = 0; i < kFacePixels; ++i) {
    if (p[i] == kBlueMarker) {
      p[i] = pen.colour;
      marker = i;
    } else if (p[i] == kRed) {
      p[i] = pen.colour;
    } else if (cyanCap && p[i] == kWhite) {
      p[i] = 0xFF00FFFF;
    }
  }
  return marker;
}

// Every pixel whose squared distance from (mx, my) lies in [low, high].
void FillDistance(TImg& face, int32_t mx, int32_t my, int32_t low, int32_t high, uint32_t colour) {
  for (int32_t y = 0; y < kFaceSize; ++y)
    for (int32_t x = 0; x < kFaceSize; ++x) {
      const int32_t d = (x - mx) * (x - mx) + (y - my) * (y - my);
      if (d >= low && d <= high) face.Row(y)[x] = colour;
    }
}

// The width mark around the marker pixel.
void DrawWidthMark(TImg& face, const PenStyle& pen, int32_t mx, int32_t my) {
  const int32_t w = pen.width;
  switch (pen.kind) {
    case 0:
    case 2:
      FillDistance(face, mx, my, w * w, (w + 2) * (w + 2), pen.contrast);
      break;
    case 1:
    case 9:
      FillDistance(face, mx, my, 0, (w + 2) * (w + 2), pen.contrast);
      break;
    case 3:
    case 4:
    case 5:
    case 10: {
      const bool diamond = pen.kind == 5 || pen.kind == 10 || w == 7;
      int32_t r = w + 2;
      if (diamond) {
        r = ((pen.flags >> 8) & 0xFF) + 1;
        if (r <= 1) r = 8;
      }
      const uint32_t inner = pen.kind == 4 || pen.kind == 10 ? pen.colour : pen.contrast;
      const TRect outerBox = FaceRect(face, mx - r, my - r, mx + r, my + r);
      const TRect innerBox = FaceRect(face, mx - r + 2, my - r + 2, mx + r - 2, my + r - 2);
      if (diamond) {
        face.FillDiamond(outerBox, pen.contrast);
        face.FillDiamond(innerBox, inner);
      } else {
        face.FillRect(outerBox, pen.contrast);
        face.FillRect(innerBox, inner);
      }
      break;
    }
    default:
      break;
  }
}

// The picture pen's colour mark, independent of the marker.
void DrawPicturePenMark(TImg& face, const PenStyle& pen) {
  static constexpr uint32_t kColours[7] = {0x8080FF, 0x80FF80, 0x80FFFF, 0xFF8080,
                                           0xFF80FF, 0xFFFF80, 0xFFFFFF};
  if (pen.width < 1 || pen.width > 7) return;
  face.FillRect(FaceRect(face, 34, 23, 50, 47), kBlack);
  face.FillRect(FaceRect(face, 36, 25, 48, 45), 0xFF000000 | kColours[pen.width - 1]);
}

// The shape mark of kinds 6 and 7 in the box of 16 pixels around (mx, my).
void DrawShapeMark(TImg& face, const PenStyle& pen, int32_t mx, int32_t my) {
  const int32_t shape = pen.width / 2;
  if (shape == 0) {
    if (pen.kind != 6) return;
    const int32_t half = pen.width % 2 != 0 ? 2 : 1;  // rows my - half .. my + half - 1
    face.FillRect(FaceRect(face, mx - 8, my - half, mx + 8, my + half), pen.contrast);
    return;
  }
  const int32_t inset = pen.kind == 7 || pen.width % 2 == 0 ? 2 : 4;
  for (const auto& [d, colour] : {std::pair{0, pen.contrast}, std::pair{inset, pen.colour}}) {
    const TRect box = FaceRect(face, mx - 8 + d, my - 8 + d, mx + 8 - d, my + 8 - d);
    if (shape == 1) {
      face.FillRect(box, colour);
    } else if (shape == 2) {
      face.FillEllipse({box.left, box.top, box.right - 1, box.bottom - 1}, colour);
    } else {
      face.FillDiamond(box, colour);
    }
  }
}

// The ruled mark: a grey line over a black band at the top right (further up and wider when pressed).
void DrawRuledMark(TImg& face, const PenStyle& pen, bool pressed) {
  const int32_t h = pen.kind != 6 ? 3 : pen.width % 2 != 0 ? 2 : 1;
  const int32_t row = pressed ? 4 : 10, left = pressed ? 10 : 25;
  face.FillRect(FaceRect(face, left, row - 1 - h, 45, row - h), 0xFF808080);
  face.FillRect(FaceRect(face, left, row - h, 45, row + h + 1), kBlack);
}

// The small box at the bottom right, white or coloured inside for the kinds that show a flag there.
void DrawBoxMark(TImg& face, const PenStyle& pen) {
  uint32_t inside = 0;
  if ((pen.kind == 1 && (pen.flags & 1)) || (pen.kind == 6 && (pen.flags & 2)) ||
      ((pen.kind == 5 || pen.kind == 10) && !(pen.flags & 4))) {
    inside = kWhite;
  } else if (pen.kind == 9) {
    inside = (pen.flags & 1) ? 0xFF606060 : 0xFFFF2020;
  } else {
    return;
  }
  face.FillRect(FaceRect(face, 40, 40, 49, 50), kBlack);
  face.FillRect(FaceRect(face, 42, 42, 48, 48), inside);
}

// --- Faces of one slot ---

// The face the button configuration makes for any other id, with its caption; clear when the id is no
// button or there is no configuration.
void DrawConfiguredFaces(TKRExeDM& dm, int32_t slot, uint8_t id) {
  TImg& normal = *dm.ButtonFaces[slot][0];
  TImg& pressed = *dm.ButtonFaces[slot][1];
  normal.Fill(0);
  pressed.Fill(0);
  TKRBtnConfigF* config = id < kNoButton ? BtnConfig() : nullptr;
  if (config == nullptr) return;
  config->BuildButtonFace(id);
  dm.ButtonCaptions[slot] = config->FaceCaption();
  if (!IsFace(config->Face())) return;
  std::copy_n(config->Face()->pixels(), kFacePixels, normal.pixels());
  std::copy_n(config->Face()->pixels(), kFacePixels, pressed.pixels());
}

// The pen faces of tool 6..10: the pen icon in the pen's colour with its width, shape, ruled and box marks.
void DrawPenFaces(TKRExeDM& dm, int32_t slot, uint8_t tool) {
  const PenStyle pen = PenStyleOf(dm.Settings, tool);
  for (const bool isPressed : {false, true}) {
    TImg& face = *dm.ButtonFaces[slot][isPressed ? 1 : 0];
    if (pen.kind == 7) {
      dm.DrawIcon(isPressed ? 15 : 6, &face);
    } else if (pen.kind == 8) {
      face.Fill(0);
      dm.DrawToolIcon(face, isPressed ? 32 : 31, false);
    } else {
      dm.DrawIcon(isPressed ? 14 : 5, &face);
    }
    const int32_t marker = ColourMarkers(face, pen);
    const int32_t mx = marker % kFaceSize, my = marker / kFaceSize;
    if (marker >= 0) DrawWidthMark(face, pen, mx, my);
    if (pen.kind == 8) DrawPicturePenMark(face, pen);
    if (pen.kind == 6 || pen.kind == 7) {
      if (marker >= 0) {
        DrawShapeMark(face, pen, mx, my);
      } else {
        DrawShapeMark(face, pen, isPressed ? 27 : 25, isPressed ? 30 : 35);
      }
    }
    const bool sized = ((pen.flags >> 8) & 0xFF) != 0;
    if (pen.kind == 3 || pen.kind == 4 || pen.kind == 6 || ((pen.kind == 5 || pen.kind == 10) && sized))
      DrawRuledMark(face, pen, isPressed);
    DrawBoxMark(face, pen);
  }
}

// The record face: a fixed picture for -2 and -1, else the recording time in 1/100 s.
void DrawRecordFaces(TKRExeDM& dm, int32_t slot, int32_t value) {
  if (dm.Container == nullptr || !ModeFlags().EditingTools) return;
  TImg* normal = dm.ButtonFaces[slot][0].get();
  TImg* pressed = dm.ButtonFaces[slot][1].get();
  if (!IsFace(normal) || !IsFace(pressed)) return;

  TImg work(kFaceSize, kFaceSize);
  if (!work.HasPixels()) return;
  if (value == -2 || value == -1) {
    dm.DrawToolIcon(work, value == -2 ? 3 : 2, false);
  } else if (JournalService().IsRecordingPending()) {
    TImg cursor(kCursorSize, kCursorSize);
    ShellService().DrawCursorPicture(20, cursor);
    cursor.Resample(kFaceSize - 2, kFaceSize - 2);
    cursor.DrawTo(work, FaceRect(work, 0, 0, kFaceSize - 2, kFaceSize - 2), 255);
  } else {
    const bool paused = JournalService().IsRecordingPaused();
    work.Fill(0x80000000);
    work.FillRect(FaceRect(work, 4, 4, kFaceSize - 6, kFaceSize - 6), paused ? 0x8FFFF000 : 0x800FF000);
    char minutes[16], seconds[16];
    std::snprintf(minutes, sizeof minutes, "%02d:", value / 6000);
    std::snprintf(seconds, sizeof seconds, "%02d", value / 100 % 60);
    const uint32_t textColour = paused ? 0xFF0040FF : kBlack;
    StampText(work, minutes, 58, 0, textColour);
    StampText(work, seconds, 58, 40, textColour);
  }

  // A light halo lets the picture stand out on any board.
  std::vector<uint8_t> halo(kFacePixels);
  for (int32_t y = 3; y <= 45; ++y)
    for (int32_t x = 3; x <= 45; ++x)
      if (work.Row(y)[x] >> 24 != 0)
        for (int32_t hy = y - 1; hy <= y + 1; ++hy) std::fill_n(&halo[hy * kFaceSize + x - 1], 3, uint8_t{1});
  for (int32_t y = 0; y < kFaceSize; ++y)
    for (int32_t x = 2; x < kFaceSize; ++x)
      if (halo[y * kFaceSize + x] && work.Row(y)[x] >> 24 == 0) work.Row(y)[x] = 0x80FFFFFF;

  CopyShifted(work, *normal);
  CopyShifted(work, *pressed);
  dm.FloorFace(*normal);
  dm.FloorFace(*pressed);
}

// The page-number face: the page (from 0) in a frame, green while the board runs.
void DrawPageNumberFaces(TKRExeDM& dm, int32_t slot) {
  if (dm.Container == nullptr || !ModeFlags().EditingTools) return;
  TImg* normal = dm.ButtonFaces[slot][0].get();
  TImg* pressed = dm.ButtonFaces[slot][1].get();
  if (!IsFace(normal) || !IsFace(pressed)) return;

  const int32_t number = dm.ScrubBasePage != -1 ? dm.ScrubPage : dm.Container->pageIndex;
  const uint32_t digits = dm.RunIndicator || ModeFlags().BoardRunning ? 0xFF00C000 : kBlack;
  constexpr uint32_t kBack = 0x40FFFFFF;
  normal->Fill(kBack);
  // Green while the board follows its peers; black without a connection and while local input holds
  // their page changes.
  NetServices& net = NetService();
  const uint32_t frame = net.IsSharingActive() && !net.HoldsPageInput() ? 0x8000C000 : 0x80000000;
  normal->FillRect(FaceRect(*normal, 1, 1, 49, 4), frame);
  normal->FillRect(FaceRect(*normal, 1, 46, 49, 49), frame);
  normal->FillRect(FaceRect(*normal, 1, 4, 4, 46), frame);
  normal->FillRect(FaceRect(*normal, 46, 4, 49, 46), frame);
  for (const auto& [x, y] : {std::pair{1, 1}, {48, 1}, {1, 48}, {48, 48}}) normal->Row(y)[x] = kBack;
  const std::string text = std::to_string(number);
  if (number > 99) {
    StampText(*normal, text, 60, 20, digits);
  } else {
    StampText(*normal, text, 90, 5, digits);
  }
  CopyShifted(*normal, *pressed);
  dm.FloorFace(*normal);
  dm.FloorFace(*pressed);
}

}  // namespace

void TKRExeDM::FloorFace(TImg& face) const {
  if (!face.HasPixels()) return;
  const uint32_t floor = ShellService().MinimumFaceValue();
  uint32_t* p = face.pixels();
  std::transform(p, p + size_t(face.width()) * size_t(face.height()), p,
                 [floor](uint32_t v) { return std::max(v, floor); });
}

void TKRExeDM::BuildButtonImages() {
  if (ModeFlags().player) return;
  const PumpLockGuard pumpLock;
  const int32_t count = std::clamp(Settings.ButtonCount, 0, kMaxButtons);
  for (int32_t i = 0; i < count; ++i)
    for (auto& face : ButtonFaces[i])
      if (!face) face = std::make_unique<TImg>(kFaceSize, kFaceSize);

  for (int32_t i = 0; i < count; ++i) {
    TImg* normal = ButtonFaces[i][0].get();
    TImg* pressed = ButtonFaces[i][1].get();
    if (!IsFace(normal) || !IsFace(pressed)) continue;
    const auto atlasPair = [&](int32_t icon) {
      DrawIcon(icon, normal);
      DrawIcon(icon + 9, pressed);
    };
    const auto toolPair = [&](int32_t codeNormal, int32_t codePressed, uint32_t greyedColour,
                              bool available) {
      DrawIcon(codeNormal, normal);
      DrawIcon(codePressed, pressed);
      if (available) return;
      Recolour(*normal, greyedColour, kGreyed);
      Recolour(*pressed, greyedColour, kGreyed);
    };
    const uint8_t id = static_cast<uint8_t>(Settings.ButtonIds[i] & 0xFF);
    switch (id) {
      case 0:
        DrawRecordFaces(*this, i, ShellService().RecordingTime());
        break;
      case 1:
        atlasPair(0);
        break;
      case 2:
        DrawMagnifierButton(i);
        break;
      case 3:
        DrawIcon(103, normal);
        pressed->Fill(0);
        DrawToolIcon(*pressed, 0, true);
        break;
      case 4:
        atlasPair(2);
        Recolour(*normal, kRed, kWhite);
        Recolour(*pressed, kRed, kWhite);
        break;
      case 5:
        atlasPair(3);
        break;
      case 6:
      case 7:
      case 8:
      case 9:
      case 10:
        DrawPenFaces(*this, i, id);
        break;
      case 11:
        atlasPair(7);
        break;
      case 12:
        DrawPageNumberFaces(*this, i);
        break;
      case 13:
        atlasPair(8);
        break;
      case 66:
        toolPair(100, 109, kYellow, UndoAvailable);
        break;
      case 67:
        toolPair(101, 110, kGreen, RedoAvailable);
        break;
      default:
        DrawConfiguredFaces(*this, i, id);
        break;
    }
  }
  for (int32_t i = 0; i < count; ++i)
    for (auto& face : ButtonFaces[i])
      if (face) FloorFace(*face);
}

void TKRExeDM::DrawRecordButton(int32_t value, bool invalidate) {
  if (ModeFlags().player) return;
  const int32_t slot = FindButtonSlot(0);
  if (slot < 0) return;
  DrawRecordFaces(*this, slot, value);
  if (invalidate) InvalidateButton(0);
}

void TKRExeDM::DrawPageNumberButton() {
  if (ModeFlags().player) return;
  const int32_t slot = FindButtonSlot(12);
  if (slot >= 0) DrawPageNumberFaces(*this, slot);
}

void TKRExeDM::RefreshPageNumberButton() {
  if (!ModeFlags().EditingTools) return;
  DrawPageNumberButton();
  if (ToolbarShown) InvalidateButton(12);
}

void TKRExeDM::SetRunIndicator(bool running) {
  if (running == RunIndicator) return;
  RunIndicator = running;
  RefreshPageNumberButton();
}

void TKRExeDM::RefreshNextPageButton() {
  if (Container == nullptr || ModeFlags().player) return;
  const int32_t page = Container->pageIndex;
  int32_t state = page < Container->PageCount() - 1 ? 1 : 0;
  if (Container->GetPageWindowMode(page) == 3 && CapturedBackgroundPart() == nullptr &&
      ShellService().CameraHoldActive())
    state = 2;
  if (state == NextPageButtonState) return;
  NextPageButtonState = state;
  const int32_t slot = FindButtonSlot(13);
  if (slot < 0) return;
  for (const int32_t pressed : {0, 1}) {
    TImg* face = ButtonFaces[slot][pressed].get();
    if (!IsFace(face)) continue;
    DrawIcon(pressed ? 17 : 8, face);
    if (state == 0) continue;
    // More pages: a blue-green arrow; a held camera picture: grey.
    uint32_t* p = face->pixels();
    for (int32_t i = 0; i < kFacePixels; ++i) {
      const uint32_t green = (p[i] >> 8) & 0xFF;
      const uint32_t rgb = state == 1 ? (green / 2) << 8 | green : green << 16 | green << 8 | green;
      p[i] = (p[i] & 0xFF000000) | rgb;
    }
  }
}

void TKRExeDM::RefreshDialogButton() {
  if (ModeFlags().player) return;
  const int32_t count = std::clamp(Settings.ButtonCount, 0, kMaxButtons);
  for (int32_t i = 0; i < count; ++i) {
    if ((Settings.ButtonIds[i] & 0xFF) != 1) continue;
    DrawIcon(0, ButtonFaces[i][0].get());
    DrawIcon(9, ButtonFaces[i][1].get());
    InvalidateRect(ButtonRects[i]);
    InvalidateRect(ButtonRects2[i]);
  }
}

void TKRExeDM::DrawMagnifierButton(int32_t slot) {
  if (ModeFlags().player) return;
  const bool lookedUp = slot == -1;
  if (lookedUp) slot = FindButtonSlot(2);
  TImg* normal = slot >= 0 && slot < kMaxButtons ? ButtonFaces[slot][0].get() : nullptr;
  TImg* pressed = slot >= 0 && slot < kMaxButtons ? ButtonFaces[slot][1].get() : nullptr;
  if (!IsFace(normal) || !IsFace(pressed)) {
    LastZoomedState = -1;
    return;
  }
  const bool viewZoomed = IsZoomed();
  const bool zoomed = viewZoomed || (ZoomBackValid && Board && ZoomBackRect != Board->placeRect());
  if (lookedUp && LastZoomedState == static_cast<int32_t>(zoomed)) return;
  LastZoomedState = zoomed;
  DrawIcon(1, normal);
  DrawIcon(10, pressed);
  Recolour(*normal, kWhite, 0x40FFFFFF);
  Recolour(*pressed, kWhite, 0x40FFFFFF);
  if (viewZoomed) {
    normal->FillRect(FaceRect(*normal, 17, 17, 33, 23), kYellow);
    pressed->FillRect(FaceRect(*pressed, 11, 18, 33, 25), kYellow);
  }
  FloorFace(*normal);
  FloorFace(*pressed);
}

void TKRExeDM::RefreshMagnifierButton() {
  DrawMagnifierButton(-1);
  InvalidateButton(2);
}

}  // namespace quillory
