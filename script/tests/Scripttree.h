// A small part tree whose scripts compile with the compile driver and run in a real interpreter, with
// recording fakes around it and a clock the test moves by hand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Valdata.h"
#include "core/Numbers.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Opcodes.h"
#include "script/Parser.h"
#include "script/Scriptservices.h"
#include "script/Values.h"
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

// A test that compiles scripts into a part "P" of a fresh board and runs them statement by statement.
class ScriptRunTest : public ::testing::Test {
 protected:
  // A part "P" of the board with `script` compiled, nothing run yet.
  TObj& Compile(const std::string& script) {
    TObj& part = tree.Part("P", script);
    CompilePart(part, false);
    EXPECT_FALSE(TheCompileState().compileError) << script;
    return part;
  }
  // Runs every statement of the part once, in order, also after one of them stopped on an error.
  void Run(TObj& part) {
    CodeWalker walker(part.scriptData.code);
    while (const auto statement = walker.Next())
      tree.interp.Execute(part, static_cast<int32_t>(*statement), {}, ExecCause::Compiled);
  }
  static TValData& Var(TObj& part, const std::string& name) {
    TValData* value = ScriptTree::Value(part, name);
    if (value == nullptr) throw std::logic_error("no variable " + name);
    return *value;
  }
  // The kind and first element of a variable: "Int:3", "Double:2.5", "String:ab".
  static std::string Shown(const TValData& v) {
    switch (v.type) {
      case vtInt:
        return "Int:" + std::to_string(v.ints.at(0));
      case vtDouble:
        return "Double:" + DoubleText(v.doubles.at(0));
      case vtString:
        return "String:" + v.texts.at(0);
      default:
        return "Untyped";
    }
  }
  // The run-time errors reported, as "<code>:<text>".
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const std::string& call : tree.services.log.Starting({"error-text:"}))
      if (call.size() > 11) out.push_back(call.substr(11));
    return out;
  }
  // Compiles "r = <expression>;", gives r the type Int (not fixed) so that the kind of the stored
  // value shows in the type r takes, runs it and shows r.
  std::string Evaluate(const std::string& expression) {
    TObj& part = Compile("r = " + expression + ";");
    TValData& r = Var(part, "r");
    ChangeType(r, vtInt, nullptr);
    Run(part);
    return Shown(r);
  }

  ScriptTree tree;
};

// --- Tables of scripts ---
// A script run once in a fresh part, and the elements one of its variables holds afterwards.
struct ValueCase {
  const char* name;
  const char* script;
  const char* variable;
  const char* elements;  // joined by ","
};
inline std::string CaseName(const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; }
inline void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.script; }

}  // namespace quillory::testing
