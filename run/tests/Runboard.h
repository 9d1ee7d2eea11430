// A board built in a test, saved, opened again and run in the run engine: the script tree's parts with
// the real script language, the engine in the run slot, and every statement a board event starts written
// down as "<part>:<event>".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/tests/Containertest.h"
#include "run/Simmain.h"
#include "script/Scriptservices.h"
#include "script/tests/Scripttree.h"

namespace quillory::testing {

// The script language with the events it runs written down.
class EventLoggingScript final : public ScriptLanguageServices {
 public:
  using ScriptLanguageServices::Execute;
  void Execute(TObj& program, int32_t entry, TObj* source, SysVarCode event) override {
    events.push_back(program.name + ":" + std::to_string(CodeOf(event)));
    ScriptLanguageServices::Execute(program, entry, source, event);
  }
  std::vector<std::string> events;
};

class RunBoard {
 public:
  RunBoard() : previousScript_(ScriptSlot::Install(&script)) {}
  ~RunBoard() {
    if (opened) engine->StopRun(true, true);
    engine.reset();
    RunSlot::Install(previousRun_);
    InstallSimMain(nullptr);
    opened.reset();
    ScriptSlot::Install(previousScript_);
  }
  RunBoard(const RunBoard&) = delete;
  RunBoard& operator=(const RunBoard&) = delete;

  // Compiles every part of the built board, saves it, opens the file again and makes the engine that
  // runs it; the opened board is `opened`.
  void SaveAndOpen() {
    for (auto& child : tree.root->children) tree.Run(*child);
    ASSERT_EQ(tree.root->SaveDocument(dir / "run.krb", false, -1), DocSaveResult::Saved);
    opened = TObj::OpenDocument(dir / "run.krb");
    ASSERT_NE(opened->kind, kindShell);
    engine = std::make_unique<TSimMainF>();
    previousRun_ = RunSlot::Install(engine.get());
    InstallSimMain(engine.get());
  }
  // Ticks of 10 ms.
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) {
      tree.clock.Advance(10);
      engine->SimMainLoopTimerTimer();
    }
  }
  TObj& Opened(const std::string& path) { return *opened->FindByPath(path); }

  ScriptTree tree;
  EventLoggingScript script;
  TempDir dir;
  std::unique_ptr<TObj> opened;
  std::unique_ptr<TSimMainF> engine;

 private:
  ScriptServices* previousScript_;
  RunServices* previousRun_ = nullptr;
};

}  // namespace quillory::testing
