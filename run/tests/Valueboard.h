// A running board for the value-part and variable-table generators: real text and table parts, the
// script language, and the run engine started on the opened board. The board's own script holds the
// variables the texts read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "parts/Textobj.h"
#include "platform/Codepage.h"
#include "run/Valueobj.h"
#include "run/tests/Runboard.h"
#include "tables/Services.h"
#include "tables/Tableobj.h"

namespace quillory::testing {

class ValueBoard {
 public:
  explicit ValueBoard(const std::string& rootScript = "x = 5; a = 2; b = 3; y = 7;")
  {
    savedTextKind_ = KindTable(kindText);
    savedTableKind_ = KindTable(kindTable);
    RegisterTextKind();
    RegisterTableKind();
    previousTables_ = TablesSlot::Install(&TableServices());
    board.tree.root->width = 800;
    board.tree.root->height = 600;
    board.tree.root->scriptData.script = rootScript;
    board.SaveAndOpen();
    CompilePart(Root(), true);
    board.engine->StartRun(board.opened.get());
  }
  // The other suites of the test program see the kinds as they found them.
  ~ValueBoard() {
    TablesSlot::Install(previousTables_);
    RegisterKind(kindText, savedTextKind_);
    RegisterKind(kindTable, savedTableKind_);
  }
  ValueBoard(const ValueBoard&) = delete;
  ValueBoard& operator=(const ValueBoard&) = delete;

  TObj& Root() { return *board.opened; }
  // A text part under `parent` (the board when none) showing `text` in size 20.
  TObj& Text(const std::string& name, const std::string& text, TObj* parent = nullptr) {
    TObj& part = *TObj::CreateChild(parent ? *parent : Root(), name, kindText, -1);
    SetLabelText(part, text, 20, 0);
    return part;
  }
  static TTableObjData& Table(TObj& part) { return dynamic_cast<TTableObjData&>(*part.kindData); }
  static std::string Cells(TObj& part) {
    std::string out;
    for (const std::string& cell : Table(part).CopyCells()) out += (out.empty() ? "" : ",") + cell;
    return out;
  }
  // The user variable's elements in the board's own table.
  std::string Var(const std::string& name) { return ScriptTree::Elements(Root(), name); }
  // The part and its subtree as text: what a save and a reopening must keep.
  static std::string Describe(const TObj& part) {
    std::string out = part.name + "|" + std::to_string(part.kind) + "|" + std::to_string(part.width) + "x" +
                      std::to_string(part.height) + "|" + Num(part.x) + "," + Num(part.y) + "|" +
                      std::to_string(part.alpha) + "|" + part.memo + "|" + part.scriptData.script + "|" +
                      part.text + "|" + std::to_string(part.anim.mouseModes) + "|";
    for (const auto& connector : part.connectors) out += std::to_string(connector->kind);
    out += "[";
    for (const auto& child : part.children) out += Describe(*child) + ";";
    return out + "]";
  }
  // `part` of the board saved to a memory stream and opened again; `path` is its path from the root.
  std::string DescribeReopened(const std::string& path) {
    std::vector<uint8_t> image;
    Root().SaveToMemoryStream(image, -1);
    std::unique_ptr<TObj> reopened = TObj::OpenFromStream(image);
    TObj* part = reopened ? reopened->FindByPath(path) : nullptr;
    return part ? Describe(*part) : "missing";
  }

  RunBoard board;

 private:
  TablesServices* previousTables_ = nullptr;
  KindHandlers savedTextKind_, savedTableKind_;
};

}  // namespace quillory::testing
