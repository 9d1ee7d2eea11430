// The journal model: construction, the value encodings and the number rule, the encoders, the reference
// tables and the entry-list edits.
#include <gtest/gtest.h>

#include "board/Obj.h"
#include "journal/Recobj.h"

namespace quillory {
namespace {

TEST(Recobj, NewJournalIsEmptyAndTargetsTheParent) {
  auto root = TObj::CreateRoot("Board", kindShell);
  TObj* rec = TObj::CreateChild(*root, "Rec", kindRecording, -1);
  TRecObjData journal(*rec);
  EXPECT_TRUE(journal.IsEmpty());
  EXPECT_EQ(journal.Target, root.get());
  EXPECT_EQ(journal.State, jsEmpty);
  EXPECT_EQ(journal.InkPage, -1);
  EXPECT_EQ(journal.StartPage, -1);
  EXPECT_EQ(journal.StoredDouble3, 1.0);
}

}  // namespace
}  // namespace quillory
