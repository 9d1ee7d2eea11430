// The check that compiled code must pass before it first runs. Code read from a document or a peer can
// be anything, so every statement is walked against the opcode table before the interpreter trusts it
// with its unchecked operand reads: statement frames, operands inside their statement, jumps onto
// operation starts, indices into the part's lists, stack effects, and the statement offsets that
// equation blocks, watchers and event bindings name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillory {

class TObj;

struct CodeCheckResult {
  bool ok = false;
  std::vector<int32_t> statementStarts;  // every statement's offset, in code order (when ok)
  std::string fault;                     // what failed, for the message line (when not ok)
};

// Checks `part`'s compiled code with its constants, variable table and equation blocks, and the
// statement offsets that the watchers of its variables and the event bindings naming it hold.
CodeCheckResult CheckCode(const TObj& part);

}  // namespace quillory
