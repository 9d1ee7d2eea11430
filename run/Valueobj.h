// `TValueObjF`, the generator of value parts and variable tables: a text part's expression, assignment,
// small program or caption becomes a table part with one cell that shows, edits, checks or pushes a
// value through a generated script; a dropped variable becomes a table bound to it both ways. A plain
// holder of the generator's state, made for one entry call and dropped after it.
//
// Units: Valueobj.cpp (value parts, `TSimMainF::CalcTextPart`), Vartable.cpp (variable tables, input
// tables, the value connector).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/Lexer.h"

namespace quillory {

class TObj;
struct VariableDrop;

// One token of a script text with the text before it: `gap` runs from the end of the previous token
// (the text's start for the first), `text` is the token as it is written back.
struct ScriptPiece {
  std::string gap;
  std::string text;
  int32_t kind = 0;  // `TokenKind` number
};
// A text cut into pieces, the rest after the last token in `tail`.
struct ScriptPieces {
  std::vector<ScriptPiece> pieces;
  std::string tail;
};

// What the analysis of a value part's text hands to the script writer.
struct ValueScriptInput {
  bool button = false;
  bool checkBox = false;
  bool clearable = false;
  bool hasAssignment = false;
  size_t assignment = 0;            // piece index of the assignment when hasAssignment
  std::string n;                    // the script
  std::string v;                    // the output variable, "" for a computed value
  std::string c;                    // the condition
  std::string k;                    // the clearing statement
  std::string s;                    // the source script text
  std::vector<ScriptPiece> pieces;  // the rewritten pieces of n
};

class TValueObjF {
 public:
  // Cell sizes 160 x 40, everything else empty.
  TValueObjF();

  // --- Value parts (Valueobj.cpp) ---
  // Turns the text part into a value part, or leaves it a text part with a syntax-error label.
  void MakeValuePart(TObj& part);
  // The text with the statements of its lines joined into one statement by separators.
  std::string NormalizeScriptText(TObj& part, const std::string& text);
  // Writes (and compiles) the generated script of `part`.
  void WriteValueScript(TObj& part, const ValueScriptInput& in);
  // A "Label" text part under `under` listing the compile errors of `compiled`.
  void AddSyntaxErrorLabel(TObj& compiled, TObj& under);
  // Shows the child `name` of `container` on its current page, or makes a text part of that name.
  void ShowOrCreateNamedPart(TObj& container, const std::string& name, int32_t size);

  // --- Variable tables (Vartable.cpp) ---
  // The table of a dropped variable, from the fields the drop handler filled; nothing when no table
  // part can be made.
  void MakeVariableTable(const std::string& name);
  TObj* CreateVariableTable(const std::string& name, int32_t columns, int32_t rows);
  // The one-cell input tables of the variables that the display's text `tokens` read.
  void CreateInputTables(TObj& part, const std::string& v, const TokenList& tokens, double b, int32_t h);
  // The part's first connector as fixed input (kind 2) or output (kind 4), when the board asks for it.
  void EnsureValueConnector(TObj& part, bool input);

  // --- Fields ---
  int32_t CellWidth = 160;
  int32_t CellHeight = 40;
  uint32_t TextColor = 0;
  TObj* TargetParent = nullptr;
  TObj* VariableOwner = nullptr;
  TObj* ResultPart = nullptr;
  TObj* DropBase = nullptr;
  double DropX = 0, DropY = 0;
  int32_t DimCount = 0;
  std::vector<int32_t> Dims;
  std::string LabelText;
  bool RepeatMode = false;
  int32_t IfCount = 0;

 private:
  // Steps of MakeValuePart.
  void AnalyseValueText(TObj& part, const ScriptPieces& split, const std::string& n0, ValueScriptInput& in);
  bool IsRepetition(TObj& part, const std::string& s);
  void ReEditValuePart(TObj& table, ValueScriptInput& in);
  void ConvertToValuePart(TObj& part, ValueScriptInput& in, const std::string& t, int32_t h);
  // Each gives the cell scale b; `h` takes the font size the board's width allows.
  double ConvertToButton(TObj& part, int32_t& h);
  double ConvertToOneLine(TObj& part, ValueScriptInput& in, int32_t& h);
  double CellScale(TObj& part, int32_t& h);
  void MakeTable(TObj& part, int32_t h);
  std::string RepetitionScript(const ValueScriptInput& in);
  bool input_ = false;  // the value part takes input: its connector is an input
};

// The text cut into tokens, each with its gap; every position the lexer gives is checked against the
// text. String constants are written back quoted and escaped.
ScriptPieces SplitScriptText(TObj& part, const std::string& text);
// Whole board units of `value`: truncated toward zero and saturated; `fallback` when not finite.
int32_t WholeUnits(double value, int32_t fallback);
// The text part's text in `size` and `colour` (alpha forced), applied at once.
void SetLabelText(TObj& label, const std::string& text, int32_t size, uint32_t colour);
// The name as a label shows it: trimmed, without its "@@" or "@" qualifier.
std::string LabelOfName(const std::string& name);

}  // namespace quillory
