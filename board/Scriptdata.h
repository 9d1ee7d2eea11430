// ScriptData: what the script language keeps in a part: the source, the compiled code with its
// constants, the symbol table, the equation blocks and the event bindings. The compiler writes it, the
// object records store it; the part owns it, and with it its own variables and equation blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Sysvar.h"

namespace quillory {

class TEquationData;
class TObj;
class TValData;

// One binding of a script entry to an event of the part.
struct EventBinding {
  SysVarCode code{};        // the event
  TObj* program = nullptr;  // the part whose compiled code holds the entry
  int32_t entry = -1;       // index of the entry's first word; -1 none
};

// Frees a variable through the script language, which may still list it in its queues.
struct ValueDeleter {
  void operator()(TValData* value) const;
};
using OwnedValue = std::unique_ptr<TValData, ValueDeleter>;

// One symbol pair of the compiled script: the name with its descriptor word, and what it refers to.
struct VariableEntry {
  std::string name;
  int32_t code = 0;  // bits 8-19 system-variable code, bits 20-23 reference kind
  std::string refName;
  OwnedValue ownValue;           // the part's own variable (bits 8-23 of code are 0x1000)
  TValData* refValue = nullptr;  // a variable owned by another part
  TObj* part = nullptr;          // a referenced part

  // The variable the entry names, its own or another's; none.
  TValData* Value() const { return ownValue ? ownValue.get() : refValue; }
};

// Descriptor words of variable pairs: bits 8-19 name a part reference, bits 20-23 the reference kind
// (1: the part's own value).
constexpr bool RefersToPart(int32_t code) { return (code & 0x000FFF00) != 0; }
constexpr bool IsOwnValue(int32_t code) { return ((code >> 8) & 0xFFFF) == 0x1000; }
constexpr bool IsUserVariable(int32_t code) { return ((code >> 20) & 0xF) == 1; }

struct EquationDeleter {
  void operator()(TEquationData* block) const;
};

struct ScriptData {
  // Frees the compiled code, the constants and the symbol table, own variables last first.
  void ReleaseCode();
  // To be called whenever `code` is given new words: the interpreter checks them again before they run.
  void CodeReplaced() {
    ++codeGeneration;
    statementStarts.clear();
    statementForms.clear();
    codeRefused = false;
  }
  // The value of the user variable `name` as text; "" when there is none.
  std::string VariableText(const std::string& name) const;
  // Numbers the own variables in table order from `next`, one without a value too (a save stores a new
  // one for it); returns the next number left.
  int32_t NumberOwnValues(int32_t next);
  // The event words a record stores: three for each binding that names its program part.
  int32_t StoredEventWords() const;
  // Items count the symbol table as a list of names and referents (pair k is items 2k and 2k + 1).
  int32_t ItemCount() const { return static_cast<int32_t>(variables.size()) * 2; }
  // The variable named by item `item`; none for a referent item or one outside the table.
  TValData* VariableOfItem(int32_t item) const;
  // Item `item` names a user variable of the part.
  bool IsUserVariableItem(int32_t item) const;

  std::string script;
  std::vector<EventBinding> events;
  std::vector<uint32_t> code;
  bool codeUnverified = false;  // `code` was read from a document and has not been checked since
  // Bumped whenever `code` is replaced, so a running statement notices that its words are gone.
  uint32_t codeGeneration = 0;
  // The offsets of the statements of `code`, filled by the interpreter's check before the code first
  // runs; empty until then.
  std::vector<int32_t> statementStarts;
  // The interpreter's in-memory choice of how to run each statement of `statementStarts` (same order):
  // made from the checked code whenever the two lists differ in length, never stored.
  std::vector<uint8_t> statementForms;
  bool codeRefused = false;  // the check failed and no rebuild helped: nothing of `code` runs
  std::vector<double> numberConsts;
  std::vector<std::string> stringConsts;
  std::vector<VariableEntry> variables;
  std::vector<std::unique_ptr<TEquationData, EquationDeleter>> equations;
};

}  // namespace quillory
