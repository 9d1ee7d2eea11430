// The on-board input pad: a numeric or kana keyboard that the engine draws over the board (not a window)
// for typing into the cells of a table part in run mode, where a touch board may have no keyboard.
#include <QChar>
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "shell/Boardview.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace quillory {
namespace {

constexpr int32_t kNumericPadMode = 3;
constexpr int32_t kKanaPadMode = 4;
constexpr int32_t kOpenNumericPad = -1;
// Any index past the last key: a redraw that presses nothing.
constexpr int32_t kNoPadKey = 1 << 20;

constexpr uint32_t kPadBackground = 0xFF808080;
constexpr uint32_t kPadKeyUp = 0xFFFFFFFF;
constexpr uint32_t kPadKeyDown = 0xFF404040;

constexpr std::string_view kDeleteKey = "≪";
constexpr std::string_view kVoicedKey = "〝";
constexpr std::string_view kSemiVoicedKey = "°";
constexpr std::string_view kSignKey = "-";

constexpr std::string_view kNumericLabels[] = {"７", "８", "９", "４", "５", "６",
                                               "１", "２", "３", "≪",  "０", " -."};
constexpr std::string_view kNumericTexts[] = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "≪", "0", "-"};
// The gojūon table read from the right.
constexpr std::string_view kKanaKeys[] = {
    "ゃ", "わ", "ら", "や", "ま", "は", "な", "た", "さ", "か", "あ",  //
    "ゅ", "を", "り", "ゆ", "み", "ひ", "に", "ち", "し", "き", "い",  //
    "ょ", "ん", "る", "よ", "む", "ふ", "ぬ", "つ", "す", "く", "う",  //
    "っ", "ー", "れ", "〝", "め", "へ", "ね", "て", "せ", "け", "え",  //
    "≪",  "　", "ろ", "°",  "も", "ほ", "の", "と", "そ", "こ", "お",  //
};

using Voicing = std::pair<std::string_view, std::string_view>;
constexpr Voicing kVoiced[] = {
    {"か", "が"}, {"き", "ぎ"}, {"く", "ぐ"}, {"け", "げ"}, {"こ", "ご"}, {"さ", "ざ"}, {"し", "じ"},
    {"す", "ず"}, {"せ", "ぜ"}, {"そ", "ぞ"}, {"た", "だ"}, {"ち", "ぢ"}, {"つ", "づ"}, {"て", "で"},
    {"と", "ど"}, {"は", "ば"}, {"ひ", "び"}, {"ふ", "ぶ"}, {"へ", "べ"}, {"ほ", "ぼ"},
};
constexpr Voicing kSemiVoiced[] = {{"は", "ぱ"}, {"ひ", "ぴ"}, {"ふ", "ぷ"}, {"へ", "ぺ"}, {"ほ", "ぽ"}};

struct PadLayout {
  int32_t columns;
  int32_t rows;
  std::span<const std::string_view> labels;
  std::span<const std::string_view> texts;
  int32_t Keys() const { return columns * rows; }
};

constexpr PadLayout kNumericPad{3, 4, kNumericLabels, kNumericTexts};
constexpr PadLayout kKanaPad{11, 5, kKanaKeys, kKanaKeys};

// The pad's size on the board: the key pitch and the whole pad in pixels.
struct PadGeometry {
  double pitch = 0;
  int32_t width = 0;
  int32_t height = 0;
};

int32_t PadRound(double v) { return static_cast<int32_t>(std::lround(v)); }

// The pitch is 1.2 tool buttons: a button's height when the bar runs down the board, else its width.
PadGeometry PadGeometryOf(const TKRExeDM& dm, const PadLayout& layout) {
  const TRect& second = dm.ButtonRects[1];
  const bool vertical = dm.ButtonRects[0].top != second.top;
  const int32_t button = std::max(vertical ? second.Height() : second.Width(), 10);
  PadGeometry g{1.2 * button, 0, 0};
  g.width = PadRound(layout.columns * g.pitch);
  g.height = PadRound(layout.rows * g.pitch);
  const int32_t viewWidth = dm.Board->width();
  if (g.width > viewWidth) {
    const double scale = static_cast<double>(viewWidth) / g.width;
    g.pitch *= scale;
    g.width = viewWidth;
    g.height = PadRound(g.height * scale);
  }
  return g;
}

// Key `index` in pad pixels: a square of 0.9 pitches inset by 0.05 pitches in its cell.
TRect PadKeyRect(const PadGeometry& g, const PadLayout& layout, int32_t index) {
  const double p = g.pitch;
  const int32_t left = PadRound((index % layout.columns) * p + 0.05 * p);
  const int32_t top = PadRound((index / layout.columns) * p + 0.05 * p);
  const int32_t side = PadRound(0.9 * p);
  return {left, top, left + side, top + side};
}

// The key's square in its colour and its label in black through the text mask's alpha, centred.
void DrawPadKey(TImg& pad, const PadGeometry& g, const PadLayout& layout, int32_t index, bool pressed) {
  const TRect key = PadKeyRect(g, layout, index);
  const TRect& place = pad.placeRect();
  pad.FillRect(Shifted(key, place.left, place.top), pressed ? kPadKeyDown : kPadKeyUp);
  const TextMask mask = ShellService().RenderTextMask(std::string(layout.labels[static_cast<size_t>(index)]),
                                                      PadRound(0.8 * g.pitch));
  if (mask.words.size() < static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height)) return;
  const int32_t left = key.left + (key.Width() - mask.width) / 2;
  const int32_t top = key.top + (key.Height() - mask.height) / 2;
  for (int32_t my = 0; my < mask.height; ++my) {
    const int32_t y = top + my;
    if (y < 0 || y >= pad.height()) continue;
    uint32_t* row = pad.Row(y);
    for (int32_t mx = 0; mx < mask.width; ++mx) {
      const int32_t x = left + mx;
      const uint32_t alpha = mask.words[static_cast<size_t>(my) * static_cast<size_t>(mask.width) + mx] >> 24;
      if (x < 0 || x >= pad.width() || alpha == 0) continue;
      uint32_t out = row[x] & 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8)
        out |= (((row[x] >> shift & 0xFF) * (255 - alpha) + 127) / 255) << shift;
      row[x] = out;
    }
  }
}

// The pad's place beside the part's rectangle (both in client pixels): below a wide part (else above
// it, else at the view's bottom), right of a tall one (else left of it, else at the view's right),
// offset along the part by one pitch and kept inside the view.
TRect PadPlace(const TRect& part, const PadGeometry& g, int32_t viewWidth, int32_t viewHeight) {
  const int32_t w = g.width, h = g.height, along = PadRound(g.pitch);
  auto within = [](int32_t v, int32_t limit) { return std::max(0, std::min(v, limit)); };
  int32_t left = 0, top = 0;
  if (part.Width() > part.Height()) {
    top = h < viewHeight - part.bottom ? part.bottom : h < part.top ? part.top - h : viewHeight - h;
    left = within(part.left + along, viewWidth - w);
  } else {
    left = w < viewWidth - part.right ? part.right : w < part.left ? part.left - w : viewWidth - w;
    top = within(part.top + along, viewHeight - h);
  }
  return {left, top, left + w, top + h};
}

// The table data of `part` when it is a table part on the board, else none.
KindData* PadTable(const TKRExeDM& dm, TObj* part) {
  if (part == nullptr || dm.Container == nullptr || !dm.Container->IsSelfOrDescendant(part)) return nullptr;
  return part->kind == kindTable ? part->kindData.get() : nullptr;
}

// --- Whole characters at the end of a cell's UTF-8 text ---

// The start of the text's last code point and its value; a byte that ends no whole sequence is a
// character of its own.
std::pair<size_t, char32_t> LastCodePoint(std::string_view text) {
  const size_t end = text.size();
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) --start;
  const auto lead = static_cast<uint8_t>(text[start]);
  const size_t length = lead < 0x80             ? 1
                        : (lead & 0xE0) == 0xC0 ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 0;
  if (length != end - start) return {end - 1, U'\uFFFD'};
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = start + 1; i < end; ++i) value = value << 6 | (static_cast<uint8_t>(text[i]) & 0x3F);
  return {start, value};
}

// Where the text's last character starts: its base code point with the combining marks after it.
size_t LastCharacterStart(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    const auto [start, value] = LastCodePoint(text.substr(0, end));
    if (!QChar::isMark(value)) return start;
    end = start;
  }
  return 0;
}

// The last character replaced by its form in `table`, when it has one there.
void VoiceLastCharacter(std::string& cell, std::span<const Voicing> table) {
  const size_t start = LastCharacterStart(cell);
  const std::string_view last = std::string_view(cell).substr(start);
  for (const auto& [plain, voiced] : table)
    if (last == plain) {
      cell.replace(start, std::string::npos, voiced);
      return;
    }
}

// The cell's text after key text `key`.
void ApplyPadKey(std::string& cell, std::string_view key) {
  if (key == kDeleteKey) {
    cell.erase(LastCharacterStart(cell));
  } else if (key == kVoicedKey) {
    VoiceLastCharacter(cell, kVoiced);
  } else if (key == kSemiVoicedKey) {
    VoiceLastCharacter(cell, kSemiVoiced);
  } else if (key == kSignKey) {
    const bool blank =
        std::all_of(cell.begin(), cell.end(), [](char c) { return static_cast<uint8_t>(c) <= ' '; });
    cell += blank ? "-" : ".";
  } else {
    cell += key;
  }
}

}  // namespace

std::string TKRExeDM::InputPadText(TObj& part, int32_t key) {
  std::pair<int32_t, int32_t> cell{-1, -1};
  TablesServices& tables = TablesService();
  if (KindData* table = PadTable(*this, &part)) cell = tables.CurrentCell(*table);
  if (InputPadMode != 0 && PadPart != &part) {
    CloseInputPad();
    PadPart = &part;
    key = kOpenNumericPad;
  }
  const bool opening = key < 0;
  if (opening) {
    PadKey = -1;
    if (InputPadMode != 0) return {};
    CloseInputPad();
    PadPart = &part;
    // Closing ended the cell's selection; the pad types into the cell the table had.
    if (KindData* table = PadTable(*this, &part)) tables.SelectCell(*table, cell.second, cell.first);
    PadCellColumn = cell.first;
    PadCellRow = cell.second;
    InputPadMode = key == kOpenNumericPad ? kNumericPadMode : kKanaPadMode;
  }
  if ((InputPadMode != kNumericPadMode && InputPadMode != kKanaPadMode) || !Board) return {};
  const PadLayout& layout = InputPadMode == kNumericPadMode ? kNumericPad : kKanaPad;
  const PadGeometry g = PadGeometryOf(*this, layout);
  const bool isKey = key >= 0 && key < layout.Keys();
  const bool full =
      opening || !InputPadImage || InputPadImage->width() != g.width || InputPadImage->height() != g.height;
  if (full) {
    InputPadImage = TImg::CreateFilledInRect({0, 0, g.width, g.height}, kPadBackground);
    for (int32_t i = 0; i < layout.Keys(); ++i) DrawPadKey(*InputPadImage, g, layout, i, i == key);
    const BoardViewTransform& view = ViewTransform();
    const TRect bounds = part.GetBoundsRect(Container, view.scaleX, view.scaleY, nullptr);
    const TRect place =
        PadPlace(Shifted(bounds, -view.offsetX, -view.offsetY), g, Board->width(), Board->height());
    InputPadImage->MovePlaceRect(place.left, place.top);
    InputPadRect = place;
    InvalidateRect(place);
  } else {
    const TRect& place = InputPadImage->placeRect();
    if (PadKey >= 0 && PadKey < layout.Keys()) {
      DrawPadKey(*InputPadImage, g, layout, PadKey, false);
      InvalidateRect(Shifted(PadKeyRect(g, layout, PadKey), place.left, place.top));
    }
    if (isKey) {
      DrawPadKey(*InputPadImage, g, layout, key, true);
      InvalidateRect(Shifted(PadKeyRect(g, layout, key), place.left, place.top));
    }
  }
  return isKey ? std::string(layout.texts[static_cast<size_t>(key)]) : std::string();
}

void TKRExeDM::InputPadPress(int32_t x, int32_t y) {
  if (ModeFlags().player || Container == nullptr) return;
  // A pad whose table left the page goes to the page's input table, or to none.
  if (PadPart != nullptr && (!Container->IsSelfOrDescendant(PadPart) ||
                             !Container->IsVisibleAtPagePos(PadPart, Container->pagePos))) {
    PadPart = ShellService().FindInputTableAt(nullptr, x, y);
    PadKey = -1;
  }
  if (PadPart == nullptr || (InputPadMode != kNumericPadMode && InputPadMode != kKanaPadMode) ||
      !InputPadImage)
    return;
  const PadLayout& layout = InputPadMode == kNumericPadMode ? kNumericPad : kKanaPad;
  const TRect& place = InputPadImage->placeRect();
  if (place.IsEmpty() || !pointer::Contains(place, x, y)) return;
  const int32_t index = layout.columns * (x - place.left) / place.Width() +
                        layout.columns * (layout.rows * (y - place.top) / place.Height());
  const std::string key = InputPadText(*PadPart, index);
  KindData* table = PadTable(*this, PadPart);
  if (table == nullptr) return;
  TablesServices& tables = TablesService();
  const auto [column, row] = tables.CurrentCell(*table);
  std::string cell = tables.GetCellText(*table, std::max(column, 0), std::max(row, 0));
  // The first key after opening replaces the cell's text; "≪" edits it.
  if (PadKey == -1 && key != kDeleteKey) cell.clear();
  PadKey = index;
  ApplyPadKey(cell, key);
  tables.SetCellText(*table, std::max(row, 0), std::max(column, 0), cell);
}

void TKRExeDM::InputPadRelease() {
  if (ModeFlags().player || Container == nullptr || !Container->IsSelfOrDescendant(PadPart)) return;
  InputPadText(*PadPart, kNoPadKey);
}

void TKRExeDM::CloseInputPad() {
  if (ModeFlags().player) return;
  if (KindData* table = PadTable(*this, PadPart)) TablesService().SelectCell(*table, -1, -1);
  InputPadMode = 0;
  PadPart = nullptr;
  PadKey = -1;
  if (!InputPadImage) return;
  const TRect& r = InputPadImage->placeRect();
  InvalidateRect(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
  InputPadImage.reset();
  ApplyToolGrid();
}

void TKRExeDM::ClosePadOnOutsidePress(TObj* part, int32_t x, int32_t y) {
  if (InputPadMode == 0 || (InputPadImage && pointer::Contains(InputPadImage->placeRect(), x, y))) return;
  // The press on another input table moves the pad there when the table opens it.
  if (part != nullptr && part->kind == kindTable && part->kindData) {
    TablesServices& tables = TablesService();
    if (tables.IsInputEnabled(*part->kindData) && tables.GetFirstDispType(*part->kindData) == 0) return;
  }
  CloseInputPad();
}

}  // namespace quillory
