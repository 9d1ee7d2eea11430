// Fuzzes the pop-up hint's text rules. Byte 0: the hint level (0..15); byte 1: the seed of the character
// widths (some wider than a whole line); bytes 2 to 9: the cursor and the work area's size, in steps of
// 16 pixels. The rest is a raw hint text: its marker is read, the level filters it, the first paragraph
// is kept and laid out in lines, and the rectangle is placed. Each step must keep what the next relies on.
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/Fuzzinput.h"
#include "shell/Hintwindow.h"

namespace {

using namespace quillory;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The characters as the layout sees them: tabs as spaces, every line break gone.
std::u32string Unbroken(const std::string& text) {
  const std::u32string all = QString::fromStdString(text).toStdU32String();
  std::u32string out;
  for (size_t i = 0; i < all.size(); ++i) {
    const char32_t next = i + 1 < all.size() ? all[i + 1] : 0;
    if (all[i] == U'\n' || all[i] == U'\r') continue;
    if (all[i] == U'\\' && next == U'n') {
      ++i;
      continue;
    }
    out += all[i] == U'\t' ? U' ' : all[i];
  }
  return out;
}

void CheckLayout(const std::string& text, uint8_t seed) {
  const HintAdvance advance = [seed](char32_t c) { return static_cast<int32_t>((c * 37u + seed) % 400u); };
  const HintLines laid = LayOutHintText(text, advance);
  Check(!laid.lines.empty());
  std::u32string joined;
  int32_t widest = 0;
  for (const std::string& line : laid.lines) {
    const std::u32string characters = QString::fromStdString(line).toStdU32String();
    int32_t width = 0;
    for (const char32_t c : characters) width += advance(c);
    Check(width <= kHintWrapWidth || characters.size() == 1);
    widest = std::max(widest, width);
    joined += characters;
  }
  Check(widest == laid.widest);
  Check(joined == Unbroken(text));
}

void CheckPlacement(const HintLines& lines, fuzz::Input& in) {
  const int32_t x = in.Byte() * 16, y = in.Byte() * 16;
  const TRect work{0, 0, 64 + in.Byte() * 16, 64 + in.Byte() * 16};
  const TRect hint = HintRect(lines, 15);
  Check(hint.left == 8 && hint.top == 2 && hint.Width() == lines.widest + 8);
  const TRect placed = PlaceHintRect(hint, x, y, work);
  Check(placed.Width() == hint.Width() && placed.Height() == hint.Height());
  const bool flipped = placed.right == x - 8 && !(placed.top >= y + 12 || placed.left >= x + 8);
  if (!flipped && hint.Width() <= work.Width() && hint.Height() <= work.Height())
    Check(placed.left >= work.left && placed.right <= work.right && placed.top >= work.top &&
          placed.bottom <= work.bottom);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  const int32_t level = in.Byte() & 0x0F;
  const uint8_t seed = in.Byte();
  fuzz::Input placement{in.data, std::min<size_t>(in.size, 4)};
  in.Bytes(4);
  const std::string raw = in.Text(in.size);

  const MarkedHint hint = ReadHintText(raw);
  Check((hint.mark == HintMark::NoHint) == (!raw.empty() && raw[0] == 12));
  if (hint.mark == HintMark::NoHint) {
    Check(!HintForLevel(hint, level));
    return 0;
  }
  Check(hint.text.empty() || (!Blank(hint.text.front()) && !Blank(hint.text.back())));
  Check(raw.find(hint.text) != std::string::npos);

  const std::optional<std::string> shown = HintForLevel(hint, level);
  if (level == 0) Check(!shown);
  if (!shown) return 0;
  Check(hint.text.size() >= shown->size() && hint.text.compare(hint.text.size() - shown->size(), shown->size(),
                                                               *shown) == 0);

  const std::string paragraph = FirstHintParagraph(*shown);
  Check(shown->compare(0, paragraph.size(), paragraph) == 0);
  Check(paragraph.empty() || !Blank(paragraph.back()));
  Check(FirstHintParagraph(paragraph) == paragraph);

  CheckLayout(paragraph, seed);
  CheckPlacement(LayOutHintText(paragraph, [](char32_t) { return 7; }), placement);
  return 0;
}
