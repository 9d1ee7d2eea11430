// A small part tree whose scripts compile with the compile driver and run in a real interpreter, with
// recording fakes around it and a clock the test moves by hand.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Valdata.h"
#include "core/Numbers.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Parser.h"
#include "script/Scriptservices.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::testing {

// The compile driver's reports with statements run in `interp` and run-time errors written down as
// "<part>:<code>:<text>".
class ScriptTreeReports final : public CompilerReports {
 public:
  explicit ScriptTreeReports(TExecDM& interp) : interp_(interp), previous_(ScriptReportSlot::Install(this)) {}
  ~ScriptTreeReports() override { ScriptReportSlot::Install(previous_); }
  ScriptTreeReports(const ScriptTreeReports&) = delete;
  ScriptTreeReports& operator=(const ScriptTreeReports&) = delete;

  void Execute(TObj& part, int32_t codeOffset, TValData* origin, ExecCause cause) override {
    interp_.Execute(part, codeOffset, ExecOrigin{nullptr, origin}, cause);
  }
  void ReportRunTimeError(TExecDM*, TObj* part, int32_t code, const std::string& text) override {
    errors.push_back((part ? part->name : std::string("-")) + ":" + std::to_string(code) + ":" + text);
  }
  std::vector<std::string> errors;

 private:
  TExecDM& interp_;
  ScriptReports* previous_;
};

class ScriptTree {
 public:
  ScriptTree() : root(TObj::CreateRoot("Board", kindControl)) {
    TheCompileState() = CompileState();
    InstallExecDM(&interp);
  }
  ~ScriptTree() {
    root.reset();
    InstallExecDM(nullptr);
    TheCompileState() = CompileState();
  }
  ScriptTree(const ScriptTree&) = delete;
  ScriptTree& operator=(const ScriptTree&) = delete;

  // A new part under `parent` (the board when none) with `script`, not yet compiled.
  TObj& Part(const std::string& name, const std::string& script, uint8_t kind = kindControl,
             TObj* parent = nullptr) {
    TObj& part = *TObj::CreateChild(parent ? *parent : *root, name, kind, -1);
    part.scriptData.script = script;
    return part;
  }
  // Compiles `part` and runs its statements once, as the editor does after a change of the script.
  void Run(TObj& part) { CompilePart(part, true); }
  // A new part with `script`, compiled and run.
  TObj& Ran(const std::string& name, const std::string& script) {
    TObj& part = Part(name, script);
    Run(part);
    return part;
  }

  // The user variable `name` of `part`'s table; none when it has no such entry.
  static TValData* Value(TObj& part, const std::string& name) {
    for (VariableEntry& e : part.scriptData.variables)
      if (EntrySysCode(e.code) == 0 && e.name == name && e.Value()) return e.Value();
    return nullptr;
  }
  // The elements of the variable joined by "," (numbers in their text form); pending elements when
  // `pending`; "?" without the variable.
  static std::string Elements(TObj& part, const std::string& name, bool pending = false) {
    const TValData* v = Value(part, name);
    if (v == nullptr) return "?";
    std::string out;
    const auto add = [&](const std::string& text) { out += (out.empty() ? "" : ",") + text; };
    if (v->type == vtDouble)
      for (double d : pending ? v->pendingDoubles : v->doubles) add(DoubleText(d));
    if (v->type == vtInt)
      for (int32_t i : pending ? v->pendingInts : v->ints) add(std::to_string(i));
    if (v->type == vtString)
      for (const std::string& t : pending ? v->pendingTexts : v->texts) add(t);
    return out;
  }

  ManualClock clock;
  RecordingServices services;
  TExecDM interp;
  ScriptTreeReports reports{interp};
  std::unique_ptr<TObj> root;
};

}  // namespace quillory::testing
