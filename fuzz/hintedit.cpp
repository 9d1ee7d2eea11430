// Fuzzes the part-information window's entries on a small running board (a root of three pages with A,
// B and A's child C). Each step reads one byte: its low three bits choose the entry, the next byte the
// part, then a length byte and that many bytes of text. Entries: the name box, the page box, a field
// commit, an arrow step, the message-line jump's error place, the reference menu and its resolution,
// the editor position of a source place, and a menu item. After each step the part's values must be
// what the setters allow: finite, alpha 0..255, magnifications within 10000, a page position on the
// pages, a rename that is clean and free among the siblings.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Textutil.h"
#include "dialogs/Hintedit.h"
#include "fuzz/Fuzzinput.h"
#include "parts/Shapeobj.h"
#include "tests/fakes/RecordingServices.h"

namespace {

using namespace quillory;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

const char* const kMenuItems[] = {
    "PosXY0MItem",  "PosXYXMItem",  "PosXYYMItem",  "MagXY1MItem",    "MagXYM2MItem",     "MagXYD2MItem",
    "MagX1MItem",   "MagXM2MItem",  "MagXD2MItem",  "MagXRevMItem",   "MagXSameYMItem",   "MagY1MItem",
    "MagYM2MItem",  "MagYD2MItem",  "MagYRevMItem", "MagYSameXMItem", "Angle0MItem",      "Left15MItem",
    "Left360MItem", "Right45MItem", "ZMFMItem",     "ZMBMItem",       "ZFMItem",          "ZBMItem",
    "ZMFAllMItem",  "ZMBAllMItem",  "Tr100MItem",   "Tr0MItem",       "AngleScaleRMItem", "Unknown"};

void CheckPart(const TObj& part) {
  for (double v : {part.x, part.y, part.angle, part.scaleX, part.scaleY, part.pagePos})
    Check(std::isfinite(v));
  Check(part.alpha >= 0 && part.alpha <= 255);
  Check(std::fabs(part.scaleX) <= 10000 && std::fabs(part.scaleY) <= 10000);
  Check(part.pagePos >= 0 && part.pagePos < std::max(1, part.PageCount()));
}

void Step(fuzz::Input& in, TObj& root, const std::vector<TObj*>& parts) {
  const uint8_t op = in.Byte();
  TObj& part = *parts[in.Byte() % parts.size()];
  const std::string text = in.Text(in.Byte());
  switch (op & 7) {
    case 0: {
      const std::string renamed = HintEditRenameTo(part, text);
      if (renamed.empty()) break;
      Check(SanitizeObjectName(renamed, false) == renamed);
      if (part.parent != nullptr)
        for (const auto& sibling : part.parent->children)
          Check(sibling.get() == &part || sibling->name != renamed);
      break;
    }
    case 1:
      HintEditEnterPage(part, text);
      Check(!HintEditPageBoxText(part).empty());
      break;
    case 2:
      HintEditCommitField(part, static_cast<HintField>((op >> 3) % kHintFieldCount), text, (op & 0x80) != 0);
      break;
    case 3: {
      const std::string stepped =
          HintEditStepText(text, (op & 8) != 0, (op & 16) != 0, (op & 32) != 0, (op & 64) != 0);
      Check(std::isfinite(HintEditLeadingNumber(stepped)));
      HintEditCommitField(part, HintField::X, stepped, false);
      break;
    }
    case 4: {
      int32_t line = -1, column = -1;
      HintEditErrorPlace(text, part.GetFullPath(), line, column);
      Check(line >= -1000000000 && column >= -1000000000);
      break;
    }
    case 5: {
      std::string base;
      for (const std::string& caption : HintEditReferenceLines(text, base)) {
        std::string pending;
        if (TObj* target = HintEditResolveReference(part, caption, base, pending))
          Check(root.IsSelfOrDescendant(target));
      }
      break;
    }
    case 6: {
      std::u16string editor;
      for (const char c : text) editor.push_back(static_cast<unsigned char>(c) < 0x80 ? c : u'あ');
      int32_t lineEnd = -1;
      const int32_t at =
          HintEditEditorPosition(editor, op >> 3, static_cast<int32_t>(text.size() % 40), lineEnd);
      Check(at >= 0 && at <= static_cast<int32_t>(editor.size()));
      Check(lineEnd >= at && lineEnd <= static_cast<int32_t>(editor.size()));
      break;
    }
    default: {
      bool radians = false;
      HintEditMenuCommand(part, kMenuItems[(op >> 3) % std::size(kMenuItems)], radians);
      break;
    }
  }
  CheckPart(part);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    RegisterShapeKind();
    return true;
  }();
  (void)registered;
  testing::RecordingServices services;
  ModeFlags().BoardRunning = true;
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindPicture);
  while (root->PageCount() < 3) root->InsertPage(root->PageCount(), "", -1);
  TObj* a = TObj::CreateChild(*root, "A", kindShape, 0);
  TObj* b = TObj::CreateChild(*root, "B", kindShape, 0);
  TObj* c = TObj::CreateChild(*a, "C", kindShape, 0);
  b->width = 0;
  services.run.SetRunningRoot(root.get());
  const std::vector<TObj*> parts{root.get(), a, b, c};
  fuzz::Input in{data, size};
  for (int steps = 0; steps < 64 && in.size > 0; ++steps) Step(in, *root, parts);
  services.run.SetRunningRoot(nullptr);
  root.reset();
  ModeFlags().BoardRunning = false;
  return 0;
}
