// A small running board for the part-information window: a root of three pages with two shape parts,
// the recording fakes of the other services (the journal's notices and the run engine's message lines
// land in one log), and a board window that records its posted commands and forwarded keys.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "parts/Shapeobj.h"
#include "platform/Serviceslot.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Reports.h"
#include "script/Scriptservices.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::testing {

class HintEditShell final : public NullShellServices {
 public:
  TObj* DocumentRoot() override { return documentRoot; }
  void PostCommand(int32_t code, TObj* part, int32_t parameter) override {
    posts.push_back("post:" + std::to_string(code) + ":" + (part ? part->name : "-") + ":" +
                    std::to_string(parameter));
  }
  void PostCommandText(int32_t code, TObj* part, const std::string& text) override {
    posts.push_back("post-text:" + std::to_string(code) + ":" + (part ? part->name : "-") + ":" + text);
  }
  void PostCommandToPart(int32_t code, TObj* part, int32_t data, TObj* parameter) override {
    posts.push_back("post-part:" + std::to_string(code) + ":" + (part ? part->name : "-") + ":" +
                    std::to_string(data) + ":" + (parameter ? parameter->name : "-"));
  }
  void ForwardKeyDown(uint16_t& key, ShiftState) override {
    downs.push_back(key);
    if (key == eaten) key = 0;
  }
  void ForwardKeyPress(uint16_t& key) override {
    presses.push_back(key);
    if (key == eaten) key = 0;
  }
  void SuspendHints(bool suspend) override { hintsSuspended = suspend; }
  TObj* documentRoot = nullptr;
  std::vector<std::string> posts;
  std::vector<uint16_t> downs;
  std::vector<uint16_t> presses;
  uint16_t eaten = 0;
  bool hintsSuspended = false;
};

class HintEditBoard {
 public:
  HintEditBoard() {
    TheCompileState() = CompileState();
    InstallExecDM(&interp);
    RegisterShapeKind();
    ModeFlags().BoardRunning = true;
    root = TObj::CreateRoot("Board", kindPicture);
    while (root->PageCount() < 3) root->InsertPage(root->PageCount(), "", -1);
    a = TObj::CreateChild(*root, "A", kindShape, 0);
    b = TObj::CreateChild(*root, "B", kindShape, 0);
    a->width = 100;
    a->height = 50;
    services.run.SetRunningRoot(root.get());
    shell.documentRoot = root.get();
  }
  ~HintEditBoard() {
    services.run.SetRunningRoot(nullptr);
    root.reset();
    ModeFlags().BoardRunning = false;
    InstallExecDM(nullptr);
    TheCompileState() = CompileState();
  }
  HintEditBoard(const HintEditBoard&) = delete;
  HintEditBoard& operator=(const HintEditBoard&) = delete;

  std::vector<std::string> Journal(std::initializer_list<const char*> prefixes) const {
    return services.log.Starting(prefixes);
  }

  RecordingServices services;
  // The real compiler and interpreter: errors land in the board's list, statements run.
  ScriptLanguageServices script;
  CompilerReports reports;
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot{&script};
  platform::ScopedService<ScriptReportSlot, ScriptReports> reportSlot{&reports};
  TExecDM interp;
  HintEditShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  std::unique_ptr<TObj> root;
  TObj* a = nullptr;
  TObj* b = nullptr;
};

}  // namespace quillory::testing
