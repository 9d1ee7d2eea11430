// An editor opened on a text part just typed on the board is a user action of its own: one undo takes
// back what the editor changed and leaves the typed part, a second undo takes the part away.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "board/Connector.h"
#include "board/Obj.h"
#include "core/Rect.h"
#include "dialogs/Services.h"
#include "docfiles/tests/Pageboard.h"
#include "parts/Textobj.h"
#include "platform/Serviceslot.h"
#include "whiteboard/Krexe.h"

namespace quillory::editorundo_test {
namespace {

using testing::Pageboard;

// The size dialog answers a larger box; the connector editor adds a connector.
class EditorDialogs final : public NullDialogsServices {
 public:
  bool ShowChangeObjDialog(TObj& part, int32_t, TRect& rect) override {
    rect = {-part.width, -part.height, part.width, part.height};
    return true;
  }
  void ShowConnectorEdit(TObj& part) override {
    auto connector = std::make_unique<TConnector>();
    connector->owner = &part;
    connector->localX = 3;
    part.connectors.push_back(std::move(connector));
  }
};

// The typed part: its size and connectors, "gone" once it has left the page.
std::string TypedText(TObj& board, TObj* typed) {
  const PlacementList* list = board.PageList(board.pageIndex);
  bool placed = false;
  if (list != nullptr)
    for (const auto& k : *list) placed = placed || k->part == typed;
  if (!placed) return "gone";
  return typed->text + " " + std::to_string(typed->width) + "x" + std::to_string(typed->height) + " c" +
         std::to_string(typed->connectors.size());
}

struct EditorCase {
  const char* name;
  std::function<void(TKRExeDM&, TObj&)> open;
};

class EditorUndo : public ::testing::TestWithParam<EditorCase> {
 protected:
  static void SetUpTestSuite() { RegisterTextKind(); }
};

TEST_P(EditorUndo, OneUndoTakesBackTheEditorsChangeAlone) {
  Pageboard t(1);
  EditorDialogs dialogs;
  platform::ScopedService<DialogsSlot, DialogsServices> dialogsSlot{&dialogs};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> engineSlot{&t.engine};
  t.board->width = 400;
  t.board->height = 300;
  t.engine.TypeIntoPart(nullptr, 'H', 0);
  TObj* typed = t.engine.TypingTarget;
  ASSERT_NE(typed, nullptr);
  t.engine.TypeIntoPart(typed, 'i', 0);
  const std::string made = TypedText(*t.board, typed);
  ASSERT_EQ(made.rfind("Hi ", 0), 0u) << made;

  GetParam().open(t.engine, *typed);
  const std::string edited = TypedText(*t.board, typed);
  ASSERT_NE(edited, made);

  t.Undo();
  EXPECT_EQ(TypedText(*t.board, typed), made);
  t.Redo();
  EXPECT_EQ(TypedText(*t.board, typed), edited);
  t.Undo();
  t.Undo();
  EXPECT_EQ(TypedText(*t.board, typed), "gone");
}

INSTANTIATE_TEST_SUITE_P(
    Editors, EditorUndo,
    ::testing::Values(EditorCase{"Size", [](TKRExeDM& engine, TObj& part) { engine.ShowResizeDialog(part); }},
                      EditorCase{"Connectors",
                                 [](TKRExeDM& engine, TObj& part) { engine.ShowConnectorEditor(part); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::editorundo_test
