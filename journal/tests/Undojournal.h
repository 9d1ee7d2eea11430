// What the undo tests and the trim benchmark share: an undo journal filled by hand.
#pragma once

#include <memory>
#include <string>

#include "journal/Recobj.h"
#include "journal/Undo.h"

namespace quillory::testing {

// An entry of every value kind in turn: numbers, doubles, strings, blocks, views, placements, two and five
// doubles, points, and waits whose value is no value word.
inline void FillJournal(TRecObjData& j, int32_t entries) {
  auto doubles = [&](int32_t n, double base) {
    const int32_t first = j.AddDouble(base);
    for (int32_t k = 1; k < n; ++k) j.AddDouble(base + k);
    return first;
  };
  for (int32_t i = 0; i < entries; ++i) {
    JournalValue v = 0;
    int32_t ref = i % 7;
    switch (i % 10) {
      case 0:
        v = IntegerValue(i % 1000);
        break;
      case 1:
        v = MakeValue(jvDouble, doubles(1, i + 0.5));
        break;
      case 2:
        v = MakeValue(jvString, j.AddString("s" + std::to_string(i)));
        break;
      case 3: {
        auto block = std::make_unique<TRecArrayData>();
        block->Type = btStrings;
        block->Param = i;
        j.Blocks.push_back(std::move(block));
        v = MakeValue(jvBlock, static_cast<int32_t>(j.Blocks.size()) - 1);
        break;
      }
      case 4:
        v = MakeValue(jvView, doubles(4, i));
        break;
      case 5:
        v = MakeValue(jvPlacement, doubles(3, i));
        break;
      case 6:
        v = MakeValue(jvTwoDoubles, doubles(2, i));
        break;
      case 7:
        v = MakeValue(jvFiveDoubles, doubles(5, i));
        break;
      case 8:
        v = PackPoint(i % 100, 7);
        break;
      case 9:
        ref = kWaitRef;
        v = static_cast<JournalValue>(i);
        break;
    }
    j.Entries.insert(j.Entries.end(),
                     {ref, 2 + (i % 3 == 0 ? kUndoGroupContinues : 0), static_cast<int32_t>(v)});
  }
  j.NextBlockToRead = static_cast<int32_t>(j.Blocks.size());
}

}  // namespace quillory::testing
