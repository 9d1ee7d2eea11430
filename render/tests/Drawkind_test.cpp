/*
 * Registers two stub draw routines in turn for one kind and checks that each takes effect and the
 * second call hands back the first.
 */
#include "render/Drawkind.h"

#include <gtest/gtest.h>

#include "board/Objkind.h"

namespace quillory::drawkind_test {
namespace {

void DrawA(KindData&, const DrawCall&) {}
void DrawB(KindData&, const DrawCall&) {}

TEST(Drawkind, RegisteringReturnsTheReplacedRoutine) {
  const DrawRoutine before = RegisterDrawRoutine(kindShape, DrawA);
  EXPECT_EQ(DrawRoutineOf(kindShape), DrawA);
  EXPECT_EQ(RegisterDrawRoutine(kindShape, DrawB), DrawA);
  EXPECT_EQ(DrawRoutineOf(kindShape), DrawB);
  // Registrations outlast the test, so the routine found at the start goes back.
  RegisterDrawRoutine(kindShape, before);
  EXPECT_EQ(DrawRoutineOf(255), nullptr);
}

}  // namespace
}  // namespace quillory::drawkind_test
