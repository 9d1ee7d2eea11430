// The compiled form of a script: the operation codes with their inline operands and stack effects, the
// layout of a statement in a part's code list, and a walker over the statements of a list. The compiler,
// the interpreter and the check of stored code all read the one table behind `InfoOf`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillory {

// Operation codes. Each is one code-list word followed by its inline operands (see `OpcodeInfo`). In
// the meanings, a Reference with k indices stands for the k index values below it as well.
enum class Opcode : int32_t {
  StatementStart = 0,          // running: mark re-entered and end; else mark running
  StatementEnd = 1,            // next repetition, or commit, restore the header and end
  DropSlots = 2,               // drops the statement's leftover slots (resolved while repeating)
  IntConst = 3,                // pushes the Int operand
  NumberConst = 4,             // pushes a number constant as Double
  StringConst = 5,             // pushes a string constant; -1 the empty text
  PushVariable = 6,            // a variable used as a value
  PushElement = 7,             // an indexed variable used as a value
  TargetVariable = 8,          // the target of "=" or "#="
  CompoundTarget = 9,          // the target of a compound assignment, pushed twice
  TargetElement = 10,          // an indexed target of "=" or "#="
  CompoundTargetElement = 11,  // an indexed compound target, then the element's current value
  DeclareArray = 12,           // "int", "double", "string" with dimensions: resizes when they change
  DeclareArrayTarget = 13,     // as DeclareArray, also the target of "=" or "#="
  Store = 14,                  // "=" to a plain variable: the target slot becomes the value
  StoreElement = 15,           // "=" to an element: pushes the value
  QueueStore = 16,             // "#=" to a plain variable: deferred store
  QueueStoreElement = 17,      // "#=" to an element: deferred store
  UnaryPlus = 18,              // unary "+"
  Negate = 19,                 // unary "-"
  Not = 20,                    // "!"
  BitNot = 21,                 // "~"
  Print = 22,                  // "??": prints the value and leaves the operand as it was
  Multiply = 23,               // "*", "*="
  Divide = 24,                 // "/", "/="
  Modulo = 25,                 // "%", "%="
  AddNoForm = 26,              // no script form: the same operation as Add
  Subtract = 27,               // two-operand "-", "-="
  LogicalAnd = 28,             // "&&"
  LogicalOr = 29,              // "||"
  BitAnd = 30,                 // "&", "&="
  BitXor = 31,                 // "^", "^="
  BitOr = 32,                  // "|", "|="
  ShiftLeft = 33,              // "<<", "<<="
  ShiftRight = 34,             // ">>", ">>="
  Equal = 35,                  // "=="
  NotEqual = 36,               // "!="
  Greater = 37,                // ">"
  Less = 38,                   // "<"
  GreaterEqual = 39,           // ">="
  LessEqual = 40,              // "<="
  Comma = 41,                  // ",": the right operand
  SolveEquations = 42,         // solves an equation block with its argument values
  IfGuard = 43,                // skips the repetition unless every condition holds
  IfVariableEnd = 44,          // stores the condition's truth value; last repetition: commit, notify
  SkipIfFalse = 45,            // "?": skips when the value is false
  Skip = 46,                   // ":" of a conditional expression: unconditional skip
  CallFunction = 47,           // call of a script function with its argument variables
  Repetition = 48,             // "@": repetition values
  GetImage = 49,               // "@GetImage" (3)
  AccumulateAdd = 50,          // "=+=": first repetition the right operand, later "+"
  AccumulateSubtract = 51,     // "=-="
  AccumulateMultiply = 52,     // "=*="
  Nop53 = 53,                  // no script form, no operation
  AccumulateDivide = 54,       // "=/="
  Draw2 = 55,                  // "@Draw" (2): pushes Int 0
  Set2 = 56,                   // "@Set" (2)
  Set3 = 57,                   // "@Set" (3)
  Run2 = 58,                   // "@Run" (2)
  Run0 = 59,                   // "@Run" (0)
  Run1 = 60,                   // "@Run" (1)
  Stop = 61,                   // "@Stop"
  Goto1 = 62,                  // "@Goto" (1)
  Goto2 = 63,                  // "@Goto" (2)
  Draw3 = 64,                  // "@Draw" (3): pushes Int 0
  AccumulateModulo = 65,       // "=%="
  SetPageTime1 = 66,           // "@SetPageTime" (1)
  SetPageTime2 = 67,           // "@SetPageTime" (2)
  AccumulateAnd = 68,          // "=&="
  Str2 = 69,                   // "Str" (2)
  StrPos2 = 70,                // "StrPos" (2)
  AccumulateOr = 71,           // "=|="
  AccumulateXor = 72,          // "=^="
  StrPos3 = 73,                // "StrPos" (3)
  Abs = 74,                    // the math functions, one argument unless noted
  ACos = 75,
  ACosh = 76,
  ASin = 77,
  ASinh = 78,
  ATan = 79,
  ATan2 = 80,  // (2)
  ATanh = 81,
  Ceil = 82,
  Cos = 83,
  Cosh = 84,
  CoTan = 85,
  Exp = 86,
  Fact = 87,
  Floor = 88,
  Hypot = 89,  // (2)
  Log = 90,
  Log2 = 91,
  Log10 = 92,
  LogN = 93,   // (2)
  Pow = 94,    // (2)
  RandG = 95,  // (2)
  Rand1 = 96,  // "Rand" (1)
  Rand0 = 97,  // "Rand" (0)
  Sin = 98,
  Sinh = 99,
  Sqrt = 100,
  Tan = 101,
  Tanh = 102,
  Str1 = 103,          // "Str" (1)
  StrF = 104,          // "StrF" (2)
  StrH2 = 105,         // "StrH" (2)
  Dollar = 106,        // "$" (1)
  Num = 107,           // "Num" (1)
  CharCode = 108,      // "CharCode" (1)
  StrH1 = 109,         // "StrH" (1)
  SimStop = 110,       // "SimStop"
  GetDays = 111,       // "GetDays" (1)
  GetDate = 112,       // "GetDate" (1)
  Get1 = 113,          // "@Get" (1)
  Get2 = 114,          // "@Get" (2)
  PartNop = 115,       // no script form: pushes Int 0 and does nothing else
  Add = 116,           // two-operand "+", "+="
  Concat = 117,        // "!!"
  GetBackImage = 118,  // "@GetBackImage" (4)
  GetViewImage = 119,  // "@GetViewImage" (4)
  SubString = 120,     // "SubString" (3)
  Nop121 = 121,        // no script form, no operation
  Range = 122,         // ":" between two values inside an index
  StoreFirst = 123,    // compound assignment to a plain variable: always writes the first element
  SimStart = 124,      // "SimStart"
  SimEnd = 125,        // "SimEnd"
  Load = 126,          // "Load" (2): pushes Int 0
  Line2 = 127,         // "Line" (2)
  Line4 = 128,         // "Line" (4)
  Line5 = 129,         // "Line" (5)
  Line6 = 130,         // "Line" (6)
};

// Codes 0 to kOpcodeCount - 1 are operations; a larger word where an operation is expected is skipped.
inline constexpr int32_t kOpcodeCount = 131;

// What an inline operand word holds.
enum class OperandKind : uint8_t {
  None,
  Header,       // the statement header (`StatementHeader`)
  Value,        // an int32 taken as it is
  NumberConst,  // index into the part's number constants
  StringConst,  // index into the part's string constants; -1 the empty text
  Variable,     // variable index: the first item of a pair of the variable table
  Count,        // a count of values on the stack or of the words that follow
  Equation,     // index into the part's equation blocks
  Skip,         // words to skip forward, counted from the word after it
  Condition,    // bits 0-15 an if-variable's index, bit 16 set for a negated condition
  PartRef,      // variable index of the entry naming the target part; -1 the running part
};

// Stack effects that a fixed number does not give.
inline constexpr int8_t kPopsCounted = -1;  // as many slots as the last fixed operand counts
inline constexpr int8_t kPopsBlock = -2;    // the equation block's argument count

// One row of the opcode table. Slots are counted after resolution (a Reference with its index values is
// one slot).
struct OpcodeInfo {
  Opcode code;
  uint8_t operandCount;     // fixed operand words after the code word
  OperandKind operands[2];  // their kinds
  OperandKind listWord;     // None, or the kind of as many further words as the last fixed operand counts
  int8_t pops;              // slots popped: a number, kPopsCounted or kPopsBlock
  int8_t pushes;            // slots pushed
};

// The row of `code`. Precondition: 0 <= code < kOpcodeCount.
const OpcodeInfo& InfoOf(Opcode code);

// The words of the operation at `at` of `code`, its operands included: 1 for a word that is no
// operation. None when its operands run past the end of the list or a count is negative.
std::optional<uint32_t> OperationLength(std::span<const uint32_t> code, size_t at);

// Word 1 of every statement.
struct StatementHeader {
  static constexpr uint32_t kLengthMask = 0x0FFFFFFF;  // words from word 0 to the position word inclusive
  static constexpr uint32_t kAlwaysZero = 1u << 28;
  // Set by the compiler on statements from equations; on an if-variable statement set while it runs its
  // restart pass.
  static constexpr uint32_t kEquationOrRestart = 1u << 29;
  static constexpr uint32_t kReentered = 1u << 30;  // started again while it was running
  static constexpr uint32_t kRunning = 1u << 31;
  static constexpr uint32_t kStateBits = 0xF0000000;

  static constexpr uint32_t Length(uint32_t header) { return header & kLengthMask; }
};

// Statement layout: operation 0, the header, the operations, operation 1, and a position word.
inline constexpr uint32_t kHeaderWord = 1;
inline constexpr uint32_t kMinStatementLength = 4;
// The last word of a statement: this flag with the index of the statement's first token.
inline constexpr uint32_t kPositionFlag = 0x80000000;
// The if-variable's index in a condition word of operations 43 and 44.
inline constexpr uint32_t kConditionIndexMask = 0xFFFF;

// Steps through the statements of a code list by the lengths in their headers, reading each header only
// when it reaches it, so running statements (which change only bits 28-31) do not disturb a walk.
class CodeWalker {
 public:
  explicit CodeWalker(std::span<const uint32_t> code) : code_(code) {}
  // The code offset of the next statement; none at the end of the list or at a damaged statement (no
  // operation 0 at its start, a length below kMinStatementLength or past the end), which ends the walk.
  std::optional<uint32_t> Next();
  // The walk stopped at a damaged statement rather than at the end of the list.
  bool Damaged() const { return damaged_; }

 private:
  std::span<const uint32_t> code_;
  size_t at_ = 0;
  bool damaged_ = false;
};

}  // namespace quillory
