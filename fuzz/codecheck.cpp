// Fuzzes the check of stored code: the bytes give the part "P" a variable table, constants, equation
// blocks, watchers, event bindings and code words, as a damaged document could; what the check accepts
// is run, statement by statement. The part sits in a small tree beside "S", whose system variables and
// events the table names.
//
// Layout (bytes, a missing byte reads 0):
//   pair count % 6, then per pair a kind byte and a parameter byte: kind % 4 = 0 Double, 1 Int, 2 String
//     (own values of 1 + parameter % 4 elements), 3 the system variable 1 + parameter % 44 of "S";
//   number constant count % 4, 8 bytes each; string constant count % 4, each a length % 8 and its bytes;
//   equation block count % 3, each a code offset word, a reference count % 4 with as many words and a
//     coefficient count % 6;
//   watcher count % 4, each a pair byte and a code offset word; binding count % 3 on "S", each an event
//     byte and a code offset word;
//   the rest: code words (see `Word`).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "fuzz/Fuzzinput.h"
#include "script/Codecheck.h"
#include "script/Opcodes.h"
#include "script/Parser.h"
#include "script/Values.h"

namespace {

using namespace quillory;

// Small values and operation codes take one byte; 0xC0-0xDF are -1 to -32; 0xE0-0xFE a position word
// with the next byte; 0xFF four bytes as they are.
uint32_t Word(fuzz::Input& in) {
  const uint8_t b = in.Byte();
  if (b < 0xC0) return b;
  if (b < 0xE0) return static_cast<uint32_t>(0xBF - static_cast<int32_t>(b));
  if (b < 0xFF) return kPositionFlag | in.Byte();
  uint32_t w = 0;
  for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(in.Byte()) << (8 * i);
  return w;
}

void AddVariables(fuzz::Input& in, TObj& p, TObj& s) {
  const int pairs = in.Byte() % 6;
  for (int k = 0; k < pairs; ++k) {
    const uint8_t kind = in.Byte() % 4;
    const uint8_t parameter = in.Byte();
    VariableEntry e;
    e.name = "v" + std::to_string(k);
    if (kind == 3) {
      const int32_t code = 1 + parameter % 44;
      e.code = static_cast<int32_t>(RefKind::Sibling) << 20 | code << 8 | kEntryTypeUnset;
      e.refName = "S";
      e.part = &s;
    } else {
      static constexpr uint8_t kTypes[] = {vtDouble, vtInt, vtString};
      e.code = static_cast<int32_t>(RefKind::Own) << 20 | kind;
      e.ownValue.reset(new TValData());
      e.ownValue->owner = &p;
      ChangeType(*e.ownValue, kTypes[kind], nullptr);
      SetDims(*e.ownValue, 1);
      Resize(*e.ownValue, {1 + parameter % 4, 0, 0, 0}, nullptr);
    }
    p.scriptData.variables.push_back(std::move(e));
  }
}

void AddLists(fuzz::Input& in, TObj& p, TObj& s) {
  ScriptData& sd = p.scriptData;
  for (int n = in.Byte() % 4; n > 0; --n) {
    double d = 0;
    const auto bytes = in.Bytes(sizeof d);
    std::memcpy(&d, bytes.data(), bytes.size());
    sd.numberConsts.push_back(d);
  }
  for (int n = in.Byte() % 4; n > 0; --n) {
    const auto bytes = in.Bytes(in.Byte() % 8);
    sd.stringConsts.emplace_back(bytes.begin(), bytes.end());
  }
  for (int n = in.Byte() % 3; n > 0; --n) {
    auto* block = new TEquationData(&p);
    sd.equations.emplace_back(block);
    block->codeOffset = static_cast<int32_t>(Word(in));
    for (int r = in.Byte() % 4; r > 0; --r) block->variableRefs.push_back(static_cast<int32_t>(Word(in)));
    if (const int m = in.Byte() % 6; m > 0) block->coefficients.emplace(m, 0.0);
  }
  for (int n = in.Byte() % 4; n > 0; --n) {
    const size_t pair = in.Byte();
    const auto offset = static_cast<int32_t>(Word(in));
    if (pair >= sd.variables.size() || !sd.variables[pair].ownValue) continue;
    auto& watchers = sd.variables[pair].ownValue->watchers;
    if (!watchers) watchers.emplace();
    watchers->push_back({&p, offset});
  }
  for (int n = in.Byte() % 3; n > 0; --n) {
    const auto code = static_cast<SysVarCode>(1 + in.Byte() % 44);
    s.scriptData.events.push_back({code, &p, static_cast<int32_t>(Word(in))});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  auto root = TObj::CreateRoot("Board", kindControl);
  TObj& s = *TObj::CreateChild(*root, "S", kindControl, -1);
  TObj& p = *TObj::CreateChild(*root, "P", kindControl, -1);
  AddVariables(in, p, s);
  AddLists(in, p, s);
  while (in.size > 0) p.scriptData.code.push_back(Word(in));
  p.scriptData.codeUnverified = true;

  const CodeCheckResult result = CheckCode(p);
  if (result.ok) {
    // Every offset it hands out starts a statement.
    for (const int32_t start : result.statementStarts)
      if (p.scriptData.code.at(static_cast<size_t>(start)) != 0) __builtin_trap();
  }
  return 0;
}
