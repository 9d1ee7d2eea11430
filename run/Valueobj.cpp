// Value parts: the calculation of a text part, the analysis of its text, the conversion into a table
// part and the scripts generated for displays, check boxes and push buttons.
#include "run/Valueobj.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Textutil.h"
#include "dialogs/Services.h"
#include "journal/Services.h"
#include "parts/Textobj.h"
#include "platform/Codepage.h"
#include "run/Simmain.h"
#include "script/Bindings.h"
#include "script/Compiler.h"
#include "tables/Services.h"

namespace quillory {

namespace {

// Doubles as the mark by which RemoveErrorLabels finds old labels, so both surrounding spaces
// count: a label built with any other head would stay on the part after the next calculation.
constexpr std::string_view kSyntaxError = " syntax error ";
// Edge width ConvertToButton falls back on when the part holds no table data to ask.
constexpr int32_t kNoLayerEdge = 10;
constexpr const char* kDisplayMemo =
    "上下のﾄﾞﾗｯｸﾞで表の値が変化します。左右のﾄﾞﾗｯｸﾞで上下の変化量が変わります。";

bool IsKind(int32_t kind, std::initializer_list<TokenKind> kinds) {
  return std::any_of(kinds.begin(), kinds.end(),
                     [kind](TokenKind k) { return kind == static_cast<int32_t>(k); });
}
bool IsOperandKind(int32_t kind) { return (kind >= 2 && kind <= 6) || (kind >= 10 && kind <= 12); }
// Together with StartsValue this tells NormalizeScriptText where two values meet without an
// operator. Kinds 4, 5 and 6 are operands yet do not end a value, so no separator is put after
// them.
bool EndsValue(int32_t kind) {
  return kind == 2 || kind == 3 || (kind >= 10 && kind <= 12) ||
         IsKind(kind, {TokenKind::CloseParen, TokenKind::CloseBracket});
}
bool StartsValue(int32_t kind) {
  return IsOperandKind(kind) || (kind >= 26 && kind <= 30) ||
         IsKind(kind, {TokenKind::OpenParen, TokenKind::If});
}
bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }
bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// One token's place in its text: the gap before it starts at `gapStart`, the token covers [start, end).
struct TokenSpan {
  // Equals the end of the previous token, or 0 for the first, so gaps and tokens laid end to end
  // cover the text without overlap.
  size_t gapStart = 0, start = 0, end = 0;
  int32_t kind = 0;
  std::string text;  // as the lexer gives it
};

// The tokens of `text` with their places; every position the lexer gives is kept inside the text and
// after the previous token, so that gaps and substrings never run backwards or past the end.
std::vector<TokenSpan> TokenSpans(TObj& part, const std::string& text) {
  std::vector<TokenSpan> spans;
  if (text.empty()) return spans;  // an empty text would tokenize the part's own script
  TokenList tokens;
  std::vector<int32_t> positions;
  Tokenize(part, tokens, &positions, text);
  // Tokens and positions are filled separately; the shorter list bounds the loop so neither is
  // indexed past its end.
  const size_t count = std::min(tokens.size(), positions.size());
  const auto place = [&](size_t i, size_t floor) {
    // Lexer positions count from 1, so position 1 becomes offset 0. A position of 0 or less falls
    // back to the floor.
    const int64_t p = int64_t{positions[i]} - 1;
    // clamp needs its lower bound not above the upper one. That holds because both floors passed
    // in are themselves results limited to the text size.
    return std::clamp<size_t>(p < 0 ? floor : static_cast<size_t>(p), floor, text.size());
  };
  size_t previousEnd = 0;
  for (size_t i = 0; i < count; ++i) {
    TokenSpan s;
    s.gapStart = previousEnd;
    s.start = place(i, previousEnd);
    const size_t next = i + 1 < count ? place(i + 1, s.start) : text.size();
    // Kind 0 stands for a token without info and fails the numeric kind tests below, so such a
    // token is carried along as plain text.
    s.kind = tokens[i].info ? static_cast<int32_t>(tokens[i].info->kind) : 0;
    s.text = tokens[i].text;
    if (s.kind == static_cast<int32_t>(TokenKind::StringConst)) {
      // The lexer's text of a string can differ in length from its source, so the end is taken
      // from the last quote before the next token. In "a" + b the string starts at 0 and the plus
      // at 4; the quote found at 2 gives end 3. Without a closing quote the search meets the
      // opening one, and the span runs to the next token.
      const size_t quote = next > s.start + 1 ? text.rfind('"', next - 1) : std::string::npos;
      s.end = quote != std::string::npos && quote > s.start ? quote + 1 : next;
    } else {
      s.end = std::min(s.start + s.text.size(), next);
    }
    previousEnd = s.end;
    spans.push_back(std::move(s));
  }
  return spans;
}

// A string constant is rebuilt from the lexer's text and escaped again; other tokens are copied
// from the source unchanged.
std::string WrittenBack(const std::string& text, const TokenSpan& s) {
  if (s.kind == static_cast<int32_t>(TokenKind::StringConst)) return "\"" + EscapeText(s.text) + "\"";
  return text.substr(s.start, s.end - s.start);
}

// Joins the half-open range [from, to) with the gaps before its pieces. An end beyond the list is
// cut off and a reversed range gives an empty text; the tail of the script has to be added by the
// caller.
std::string Joined(const std::vector<ScriptPiece>& pieces, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < pieces.size(); ++i) out += pieces[i].gap + pieces[i].text;
  return out;
}

TTextObjData* TextData(TObj& part) {
  return part.kind == kindText ? dynamic_cast<TTextObjData*>(part.kindData.get()) : nullptr;
}
// Includes the check for kindData, which lets callers dereference it straight after a true result.
bool IsTable(const TObj* part) { return part && part->kind == kindTable && part->kindData; }

size_t Utf16Length(const std::string& text) { return platform::Utf8ToUtf16(text).size(); }

void RemoveErrorLabels(TObj& parent) {
  // Runs from the last child to the first, so that a removal does not shift the children still to
  // be visited.
  for (size_t i = parent.children.size(); i-- > 0;) {
    TObj& child = *parent.children[i];
    if (child.kind == kindText && StartsWith(child.text, kSyntaxError)) child.RemoveFromPage(-1, nullptr);
  }
}

// Leaving the tree takes the test copy's entries out of the board's error list and its bindings off the
// variables.
void DropTestCopy(TObj& copy) { copy.RemoveFromPage(-1, nullptr); }

// For clones that become children: with neutral position, scale and angle they sit on their
// parent's origin until the caller moves them.
void ResetChildPlacement(TObj& part) {
  part.SetX(0);
  part.SetY(0);
  part.SetScaleX(1);
  part.SetScaleY(1);
  part.SetAngle(0);
  part.anim.dragFlags = 0;
}

// The trunc(value) that a size or position may take.
int32_t HalfValue(int32_t value) { return value / 2; }

}  // namespace

// Truncates toward zero, 3.9 to 3 and -3.9 to -3. The limits are tested before the cast because
// converting an out-of-range double to an integer is undefined in C++; NaN and infinities give the
// fallback.
int32_t WholeUnits(double value, int32_t fallback) {
  if (!std::isfinite(value)) return fallback;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Does nothing on a part that is not a text. The top byte of the colour is replaced by 0xFF, so
// callers may pass a plain 24-bit value.
void SetLabelText(TObj& label, const std::string& text, int32_t size, uint32_t colour) {
  TTextObjData* data = TextData(label);
  if (data == nullptr) return;
  data->SetText(platform::Utf8ToUtf16(text), size, nullptr);
  data->SetColor((colour & 0xFFFFFFu) | 0xFF000000u, nullptr);
  data->FlushPendingText(nullptr);
}

std::string LabelOfName(const std::string& name) {
  const std::string trimmed = TrimmedText(name);
  // The double mark has to be tested first, since "@@Sum" also contains a single one and would
  // otherwise come out as "@Sum" instead of "Sum". A bare "@@" gives an empty label.
  if (trimmed.find("@@") != std::string::npos) return trimmed.size() > 2 ? trimmed.substr(2) : "";
  if (trimmed.find('@') != std::string::npos) return trimmed.substr(1);
  return trimmed;
}

// Cuts a script into pieces that can be altered one by one and joined again: the gaps, the piece
// texts and the tail follow each other in source order. A text without tokens comes back wholly as
// the tail.
ScriptPieces SplitScriptText(TObj& part, const std::string& text) {
  ScriptPieces out;
  size_t end = 0;
  for (const TokenSpan& s : TokenSpans(part, text)) {
    out.pieces.push_back({text.substr(s.gapStart, s.start - s.gapStart), WrittenBack(text, s), s.kind});
    // For kinds 2 to 6 the lexer's spelling replaces the source slice, so the renaming in
    // MakeValuePart works on the name as the lexer sees it.
    if (s.kind >= 2 && s.kind <= 6) out.pieces.back().text = s.text;
    end = s.end;
  }
  out.tail = text.substr(end);
  return out;
}

TValueObjF::TValueObjF() = default;

// --- Calculating a text part ---

void TSimMainF::CalcTextPart(TObj& part) {
  if (!IsRunning() || runningRoot == nullptr || part.root != runningRoot || part.kind != kindText) return;
  TTextObjData* data = TextData(part);
  if (data == nullptr) return;
  std::string t = part.text;
  while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.pop_back();

  JournalServices& hub = JournalService();
  // While the board runs a text waits for the next save to reach its stream; the former state must
  // carry the text the user sees.
  data->Save(nullptr);
  // Has to be taken before the first change below; it is the old side of the notification at the
  // end and is kept alive until then.
  std::unique_ptr<TObj> former = TObj::Clone(part, false, -1);
  hub.MarkUndoStep();
  // Vertical text is laid out horizontally and measured again first, because the later steps
  // derive box sizes from the part's width and height.
  if (data->Vertical) {
    data->Vertical = 0;
    const TRect r = data->MeasureText(false);
    part.SetContentSize(r.left, r.top, r.right, r.bottom, nullptr);
  }
  // An equals sign, an opening parenthesis or a table as parent marks the text as code, which is
  // not split into table rows however many lines it has.
  const bool code = t.find_first_of("=(") != std::string::npos || IsTable(part.parent);
  const auto lines = code ? 0 : std::count(t.begin(), t.end(), '\n');
  // Counts line breaks after the trailing ones are stripped. "a\nb\nc" has two and becomes a
  // table; "a\nb" has one and goes on as a label with code below it.
  if (lines >= 2) {
    MakeLineTable(part, t);
  } else {
    TValueObjF form;
    form.MakeValuePart(part);
  }
  hub.NotifyPartAddedOrRemoved(former.get(), &part, -1, nullptr);
}

void TSimMainF::MakeLineTable(TObj& part, const std::string& t) {
  const std::string oldName = part.name;
  part.RenameObject("Table", false);
  JournalService().NotifyPartRenamed(oldName, part, nullptr);
  TTextObjData* text = TextData(part);
  if (text == nullptr) return;
  // Font, size and colour are read before ChangeKind, since the text data they come from belongs
  // to the old kind.
  const std::string fontName = text->GetFontName();
  const int32_t s = text->GetSize();
  const uint32_t colour = text->GetColor();
  part.ChangeKind(kindTable, nullptr);
  if (!part.kindData) return;
  // The cells take 80 percent of the text size: 20 becomes 16.
  TablesService().LoadFromText(*part.kindData, t, s * 80 / 100, static_cast<int32_t>(colour & 0xFFFFFFu),
                               fontName);
  TObj* label = TObj::CreateChild(part, "Label", kindText, -1);
  if (label == nullptr) return;
  label->anim.dragFlags = 0;
  SetLabelText(*label, "@D", s, colour);
  // Half the table plus half the scaled label, to the left: the label's right edge meets the
  // table's left edge.
  label->SetX(-HalfValue(part.width) - label->EffectiveScaleX() * label->width * 0.5);
}

// --- Making a value part ---

void TValueObjF::MakeValuePart(TObj& part) {
  LabelText.clear();
  RepeatMode = false;
  TObj* const parent = part.parent;
  if (parent == nullptr) return;
  const bool inside = IsTable(parent);
  // Error labels are also named "Label", so they must go before the search for a label below,
  // which would otherwise take the error text as the caption.
  RemoveErrorLabels(part);
  if (inside) RemoveErrorLabels(*parent);
  // Names belong to the part that carries the value part. For a text lying on a table that is the
  // table's parent, not the table itself.
  TObj* const home = inside ? parent->parent : parent;
  if (home == nullptr) return;

  TTextObjData* data = TextData(part);
  if (data == nullptr) return;
  int32_t c = data->GetSize();
  // A size below 1 or above the board's width is replaced by 20 before it serves as a font size.
  if (c < 1 || (part.root && c > part.root->width)) c = 20;
  TextColor = data->GetColor();

  std::string t = part.text;
  while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.pop_back();
  ValueScriptInput in;
  TablesServices& tables = TablesService();
  if (inside) {
    in.s = t;
    in.button = tables.HasPushButtonLayer(*parent->kindData);
    in.checkBox = !in.button && tables.GetFirstDispType(*parent->kindData) == 7;
    for (size_t i = parent->children.size(); i-- > 0;)
      if (StartsWith(parent->children[i]->name, "Label")) {
        LabelText = parent->children[i]->text;
        break;
      }
  } else if (const size_t lf = t.find('\n'); lf != std::string::npos) {
    // With "Go\na=1" the label is "Go" and the code "\r\na=1". The line break put in front remains
    // in the code, and the text becomes a button.
    LabelText = TrimmedText(t.substr(0, lf));
    in.s = "\r\n" + t.substr(lf + 1);
    in.button = true;
    static constexpr std::string_view kCodeMarks[] = {"=", "(", ",", "/*", "//"};
    const bool isCode = std::any_of(std::begin(kCodeMarks), std::end(kCodeMarks), [&](std::string_view mark) {
      return LabelText.find(mark) != std::string::npos;
    });
    // A first line that looks like code is no caption: "a=1\nb=2" keeps both lines as code and
    // yields a button without a label.
    if (isCode) {
      LabelText.clear();
      in.s = t;
    }
  } else {
    // A single line serves as both caption and code.
    LabelText = t;
    in.s = t;
  }

  // Names: a value part's names are variables of the part it lies on.
  ResultPart = nullptr;
  const std::string n0 = NormalizeScriptText(part, in.s);
  ScriptPieces split = SplitScriptText(part, n0);
  for (ScriptPiece& p : split.pieces) {
    // Only these kinds are treated as names. "x" becomes "@@x"; "@x" loses its mark unless x is a
    // system variable; "P@x" becomes "@P@x"; names already starting with "@@" stay as they are.
    if (p.kind != 2 && p.kind != 3 && p.kind != 4 && p.kind != 6) continue;
    std::string& x = p.text;
    const size_t at = x.find('@');
    if (at == std::string::npos) {
      x = "@@" + x;
    } else if (at == 0 && x.find("@@") == std::string::npos) {
      const std::string rest = x.substr(1);
      if (rest.find('@') == std::string::npos && FindSystemVariableId(rest, false) == 0) x = rest;
    } else if (at > 0) {
      const std::string partName = x.substr(0, at);
      x = "@" + x;
      // Done before the test compile, so that the part named in front of the mark exists in the
      // copy as well.
      ShowOrCreateNamedPart(*home, partName, c);
    }
  }
  AnalyseValueText(part, split, n0, in);

  // Test compile in a copy, so that a failing text leaves the part as it was.
  TObj& copy = TObj::Clone(*home, part, -1);
  copy.scriptData.script = in.n;
  TheCompileState().compileError = false;
  CompilePart(copy, false);
  if (TheCompileState().compileError) {
    if (inside && tables.HasPushButtonLayer(*parent->kindData)) in.button = true;
    // A button text that fails to compile and has neither an assignment nor a parenthesis is taken
    // as a message. Clearing in.n drops the code, while in.s keeps the wording for
    // WriteValueScript.
    if (in.button && !in.hasAssignment && in.n.find('(') == std::string::npos) {
      in.n.clear();
      DropTestCopy(copy);
      ResultPart = &part;
    } else {
      // The label must be built before the copy is dropped, because it reads the copy's entries in
      // the board's error list and these leave with it.
      AddSyntaxErrorLabel(copy, part);
      DropTestCopy(copy);
      ResultPart = &part;
      TObj& target = inside ? *parent : part;
      // The failing code is still stored and compiled on the real part, or on the table it lies
      // on, but no conversion follows.
      target.scriptData.script = in.n;
      CompilePart(target, false);
      return;
    }
  } else {
    DropTestCopy(copy);
  }

  if (inside) {
    ReEditValuePart(*parent, in);
    return;
  }
  ConvertToValuePart(part, in, t, c);
}

// Fills the input record from the pieces: the target name v, the place of the assignment, the kind
// of control and the script variants c and k. It also sets the members input_, RepeatMode and
// IfCount, which the conversion reads later.
void TValueObjF::AnalyseValueText(TObj& part, const ScriptPieces& split, const std::string& n0,
                                  ValueScriptInput& in) {
  const std::vector<ScriptPiece>& p = split.pieces;
  in.v = !p.empty() && p[0].kind == 2 ? TrimmedText(p[0].text) : "";
  int32_t depth = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const int32_t k = p[i].kind;
    // The search for an assignment ends at a brace, an if or an outer parenthesis, so an
    // assignment inside a block or a call does not turn the text into a check box.
    if (IsKind(k, {TokenKind::OpenBrace, TokenKind::CloseBrace, TokenKind::If})) break;
    if (IsKind(k, {TokenKind::OpenParen, TokenKind::CloseParen}) && depth == 0) break;
    if (k == static_cast<int32_t>(TokenKind::OpenBracket)) ++depth;
    if (k == static_cast<int32_t>(TokenKind::CloseBracket)) --depth;
    if (depth == 0 && (k == 24 || k == 25)) {
      in.hasAssignment = true;
      in.assignment = i;
      break;
    }
    // v survives only while the name stands alone before the assignment. "a=1" keeps a, whereas
    // "a+b" loses it at the plus and counts as an expression.
    if (i > 0 && depth == 0 && !TrimmedText(p[i].text).empty()) in.v.clear();
  }
  // A bare name can be edited. For an assignment or a button the next line replaces this answer by
  // whether the text is non-blank.
  input_ = !in.v.empty() && !in.hasAssignment;
  if (in.hasAssignment || in.button) input_ = !TrimmedText(n0).empty();
  if (in.hasAssignment && !in.button) {
    in.checkBox = true;
    // Unticking may clear the target only if it is a plain name and no piece of kind 2 follows the
    // assignment. A right side built from variables leaves the box not clearable.
    in.clearable = !in.v.empty() && p[in.assignment].kind == 24 &&
                   std::none_of(p.begin() + static_cast<std::ptrdiff_t>(in.assignment), p.end(),
                                [](const ScriptPiece& q) { return q.kind == 2; });
  }
  if (in.hasAssignment && in.button) RepeatMode = IsRepetition(part, in.s);
  IfCount = static_cast<int32_t>(
      std::count_if(p.begin(), p.end(), [](const ScriptPiece& q) { return q.kind == 51; }));

  in.pieces = p;
  in.n = Joined(p, 0, p.size()) + split.tail;
  if (in.hasAssignment) {
    // c is the assignment turned into a comparison and k assigns an empty string to the same
    // target. From "@@a=5" come "@@a==5" and "@@a=\"\"".
    in.c = Joined(p, 0, in.assignment) + "==" + Joined(p, in.assignment + 1, p.size()) + split.tail;
    in.k = Joined(p, 0, in.assignment + 1) + "\"\"";
  }
}

// Finds the form "i=1,10": an assignment followed on the same line by a comma outside brackets.
// Breaks before the assignment are ignored, which matters because a button's code starts with one.
// Without an assignment the second loop does not run and the answer is false.
bool TValueObjF::IsRepetition(TObj& part, const std::string& s) {
  const ScriptPieces split = SplitScriptText(part, s);
  const std::vector<ScriptPiece>& p = split.pieces;
  int32_t depth = 0;
  size_t i = 0;
  for (; i < p.size(); ++i) {
    const int32_t k = p[i].kind;
    if (depth == 0 && (k == 24 || k == 25)) break;
    if (k == 20) ++depth;
    if (k == 21) --depth;
  }
  depth = 0;
  for (++i; i < p.size(); ++i) {
    if (HasLineBreak(p[i].gap + p[i].text)) return false;
    const int32_t k = p[i].kind;
    if (k == 18 || k == 20) ++depth;
    if (k == 19 || k == 21) --depth;
    if (depth == 0 && k == static_cast<int32_t>(TokenKind::Comma)) return true;
  }
  return false;
}

// --- Re-editing the code of a value part ---

void TValueObjF::ReEditValuePart(TObj& table, ValueScriptInput& in) {
  RunService().SetActivePart(&table);
  TablesServices& tables = TablesService();
  // Code with a line break makes a button script even on a table without a push button layer; the
  // check box type is consulted for the remaining cases.
  in.button = HasLineBreak(in.n) || tables.HasPushButtonLayer(*table.kindData);
  if (!in.button) in.checkBox = tables.GetFirstDispType(*table.kindData) == 7;
  JournalServices& hub = JournalService();
  hub.UndoRecordPartInfo(table, nullptr);
  WriteValueScript(table, in);
  TheCompileState().compileError = false;
  // A button's code is left to wait for a press, while other value parts are run at once to show
  // their value.
  if (!in.button) RunPartCode(table, false);
  ResultPart = &table;
  hub.NetSendPartInfo(table, nullptr);
  EnsureValueConnector(table, input_);
  if (in.button && tables.HasPushButtonLayer(*table.kindData)) {
    const uint8_t mode = RepeatMode ? 1 : 2;
    // Mode 1 belongs to a repeating button and mode 2 to a plain one; it is set only if it
    // differs.
    if (table.anim.mouseModes != mode) table.SetMouseMode(mode, nullptr);
  }
  DialogsService().HintEditUpdateDisplay();
}

// --- Converting the text part ---

void TValueObjF::ConvertToValuePart(TObj& part, ValueScriptInput& in, const std::string& t, int32_t h) {
  if (part.scaleX != 1 || part.scaleY != 1) part.BakeTransform(true, nullptr);
  double b = 1;
  if (in.button)
    b = ConvertToButton(part, h);
  else
    b = ConvertToOneLine(part, in, h);

  WriteValueScript(part, in);
  const std::string oldName = part.name;
  part.RenameObject(LabelText.empty() ? SanitizeObjectName("", false) : LabelText, false);
  JournalService().NotifyPartRenamed(oldName, part, nullptr);
  TheCompileState().compileError = false;
  TokenList tokens;
  // An empty text is skipped because the tokenizer would read the part's own script instead.
  if (!t.empty()) Tokenize(part, tokens, nullptr, t);
  if (!in.button && !in.checkBox) CreateInputTables(part, in.v, tokens, b, h);
  TheCompileState().compileError = false;
  if (!in.button) RunPartCode(part, false);
  ResultPart = &part;
  part.SetAlpha(192);
  EnsureValueConnector(part, input_);
  DialogsService().HintEditUpdateDisplay();
}

void TValueObjF::MakeTable(TObj& part, int32_t h) {
  // The change of kind is part of the one replacement the calculation reports at its end.
  part.ChangeKind(kindTable, &part);
  part.MarkContentChanged();
  part.SetObjText("");
  if (!part.kindData) return;
  TablesServices& tables = TablesService();
  KindData& table = *part.kindData;
  tables.SetProperty(table, "fontsize", -1, std::to_string(h));
  tables.Resize(table, 1, 1);
  tables.SetProperty(table, "fontsize", -1, std::to_string(h));
  tables.SetProperty(table, "framelinewidth", -1, "2");
  tables.SetProperty(table, "fontcolor", -1, std::to_string(TextColor & 0xFFFFFFu));
  // Depends on input_, so AnalyseValueText must have run. A box that takes no input is given a
  // wall colour of its own.
  if (!input_) tables.SetProperty(table, "wallcolor1", -1, "0xffff80");
}

// The cell scale b of a one-cell value box, and the font size in proportion when the box would be wider
// than the board.
double TValueObjF::CellScale(TObj& part, int32_t& h) {
  // One unit of b stands for a cell 40 high and 160 wide, so a part 20 high gives 0.5 and a box of
  // 80 by 20.
  double b = part.height * part.scaleY * 0.025;
  const int32_t rootWidth = part.root ? part.root->width : 0;
  // On a board 800 wide, b = 10 would need 1600: b drops to 5 and h is halved with it. The test b
  // > 0 also guards the division.
  if (160 * b > rootWidth && b > 0) {
    h = WholeUnits(h * (rootWidth * 0.00625) / b, h);
    b = rootWidth * 0.00625;
  }
  return b;
}

double TValueObjF::ConvertToButton(TObj& part, int32_t& h) {
  // The code and caption are cloned while the part is still a text; MakeTable later empties the
  // part and changes its kind.
  TObj& code = TObj::Clone(part, part, -1);
  code.scriptData.script.clear();
  // A child whose name starts with "Label" would be taken for the caption on the next edit, so the
  // code child gets an underscore in front.
  if (StartsWith(code.name, "Label")) code.RenameObject("_" + code.name, false);
  if (!code.children.empty()) code.children.back()->RemoveFromPage(-1, nullptr);
  TObj* caption = nullptr;
  if (!LabelText.empty()) {
    caption = &TObj::Clone(part, code, -1);
    caption->scriptData.script.clear();
    if (!StartsWith(caption->name, "Label")) caption->RenameObject("Label", false);
    // Removes the caption and its line break from the code child. Lengths count UTF-16 units, as
    // the text data does: for "Go\na=1" three units go and "a=1" remains, while the caption below
    // keeps the first two.
    if (TTextObjData* d = TextData(code))
      d->DeleteRange(0, static_cast<int32_t>(std::min<size_t>(Utf16Length(LabelText) + 1, INT32_MAX)));
  }
  const std::string childScript = RepeatMode ? "@mx=abs(#@mx)*(@@mx>0)?1:-1" : "";
  const auto settle = [&](TObj& child) {
    ResetChildPlacement(child);
    child.scriptData.script = childScript;
    CompilePart(child, false);
  };
  settle(code);
  if (caption) {
    if (TTextObjData* d = TextData(*caption)) {
      const auto keep = static_cast<int32_t>(std::min<size_t>(Utf16Length(LabelText), INT32_MAX));
      const auto total = static_cast<int32_t>(d->GetText().size());
      if (total > keep) d->DeleteRange(keep, total - keep);
    }
    settle(*caption);
  } else if (TTextObjData* d = TextData(part)) {
    // Without a caption a single letter replaces the code, so the height CellScale reads is that
    // of one line, not of the whole text.
    d->SetText(u"M", h, nullptr);
    d->FlushPendingText(nullptr);
  }
  MakeTable(part, h);
  TablesServices& tables = TablesService();
  const int32_t l = part.kindData ? tables.ButtonEdgeWidth(*part.kindData) : kNoLayerEdge;
  if (part.kindData) {
    // Type 7 is the one also used for check boxes, type 8 the one for a captioned button, which
    // alone gets a mouse mode here.
    if (LabelText.empty()) {
      tables.SetProperty(*part.kindData, "DispType", -1, "7");
    } else {
      tables.SetProperty(*part.kindData, "DispType", -1, "8");
      part.anim.mouseModes = RepeatMode ? 1 : 2;
    }
  }
  double b = 1;
  if (caption) {
    // The button encloses the caption with one edge on each side: a caption of 60 by 20 with an
    // edge of 4 gives 68 by 28.
    part.SetSizeCentered(WholeUnits(2.0 * l + caption->width, 1), WholeUnits(2.0 * l + caption->height, 1),
                         nullptr);
  } else {
    b = CellScale(part, h);
    const int32_t side = WholeUnits(40 * b + 2.0 * l, 1);
    part.SetSizeCentered(side, side, nullptr);
  }
  // The code child goes to the right, its left edge on the button's right edge.
  code.SetX(code.EffectiveScaleX() * code.width * 0.5 + HalfValue(part.width));
  return b;
}

double TValueObjF::ConvertToOneLine(TObj& part, ValueScriptInput& in, int32_t& h) {
  TObj* label = nullptr;
  if (!LabelText.empty()) {
    // Cloned before the part's own text is overwritten by the measuring letter, so the label keeps
    // the wording.
    label = &TObj::Clone(part, part, -1);
    label->scriptData.script.clear();
    ResetChildPlacement(*label);
  }
  if (TTextObjData* d = TextData(part)) {
    if (part.text.empty()) {
      d->SetText(u" ", h, nullptr);
      d->FlushPendingText(nullptr);
    }
    d->SetText(u"M", h, nullptr);
    d->FlushPendingText(nullptr);
  }
  // Must come before MakeTable, which uses h as the font size and has to see the reduced value.
  const double b = CellScale(part, h);
  MakeTable(part, h);
  TablesServices& tables = TablesService();
  if (in.checkBox) {
    const int32_t side = WholeUnits(40 * b, 1);
    part.SetSizeCentered(side, side, nullptr);
    if (part.kindData) tables.SetProperty(*part.kindData, "DispType", -1, "7");
  } else {
    part.SetSizeCentered(WholeUnits(160 * b, 1), WholeUnits(40 * b, 1), nullptr);
  }
  if (label) {
    const double half = label->EffectiveScaleX() * label->width * 0.5;
    // A check box has its label on the right with a gap of a quarter of the font size, 5 for 20; a
    // value box has it on the left without a gap.
    label->SetX(in.checkBox ? half + HalfValue(part.width) + h / 4 : -HalfValue(part.width) - half);
  }
  if (in.n.empty()) {
    part.memo = kDisplayMemo;
  } else if (in.checkBox) {
    part.memo = in.clearable ? "チェックありで式が有効になります。チェックなしで変数の内容がクリアされます。"
                             : "チェックありで式が有効になります。="
                               "の右側に変数を含むためチェックなしでも変数のクリアはされません。";
  } else if (in.v.empty()) {
    // An expression with no single target name has nothing to write an entry back to, so input is
    // switched off.
    if (part.kindData) tables.SetPropertyQuietly(*part.kindData, "InputEnableMode", -1, "0");
  } else {
    part.memo = kDisplayMemo;
  }
  return b;
}

// --- The generated scripts ---

void TValueObjF::WriteValueScript(TObj& part, const ValueScriptInput& in) {
  std::string& script = part.scriptData.script;
  const auto compileAndRun = [&](const std::string& text) {
    script = text;
    CompilePart(part, true);
  };
  if (in.button && RepeatMode) {
    script = RepetitionScript(in);
  } else if (in.button) {
    if (in.hasAssignment || in.n.find('(') != std::string::npos) {
      script = "if(@d){\r\n" + in.n + ";\r\n}\r\n";
    } else {
      std::string m;
      // The message becomes a string literal in the script, so quotes and backslashes are escaped:
      // say "hi" turns into say \"hi\". It is built from in.s because in.n may have been cleared.
      for (const char ch : in.s) {
        if (ch == '"' || ch == '\\') m += '\\';
        m += ch;
      }
      m = TrimmedText(m);
      if (!m.empty()) script = "if(@d){ @@set(\"Message\",\"" + m + "\"); }\r\n";
    }
  } else if (in.checkBox) {
    if (in.clearable) {
      // This first script sets @d from the comparison, so the box starts with the state the
      // variable already has; the full script then takes its place.
      compileAndRun("@d=(" + in.c + ");\r\n");
      script =
          "if(@d){ " + in.n + "; }\r\nelse{(#" + in.c + ")?" + in.k + ";@d=0;}\r\n@d=&=(" + in.c + ");\r\n";
    } else {
      script = "if(@d){\r\n" + in.n + ";\r\n}\r\n";
    }
  } else if (!in.n.empty()) {
    if (in.v.empty()) {
      // Display only: the expression flows into @d and nothing is written back. With a target name
      // the script below goes both ways, from the variable to @d and from @d to the variable.
      script = "@d=" + in.n + ",@d;\r\n";
    } else {
      compileAndRun("@d=" + in.n + ";\r\n");
      script = "@d=" + in.n + ";\r\n" + in.n + "=@d;\r\n";
    }
  }
  const std::string label = TrimmedText(LabelText);
  // The label is used as a variable name in the script, so this is done only if sanitising leaves
  // it unchanged. "Go" adds "@@Go,@d=1;" and, for a button that does not repeat, "@@Go,@d=0;".
  if (in.button && !label.empty() && SanitizeObjectName(label, false) == label) {
    std::string prefix = "@@" + label + ",@d=1;\r\n";
    if (!RepeatMode) prefix += "@@" + label + ",@d=0;\r\n";
    script = prefix + script;
  }
  // The error flag is shared by all compilations, so it is reset here to make the test below speak
  // for this script alone.
  TheCompileState().compileError = false;
  CompilePart(part, false);
  if (TheCompileState().compileError) {
    AddSyntaxErrorLabel(part, part);
    ResultPart = &part;
  }
}

// Splits the right side into start value, limit and an optional body. "i=1,10,b=i*2" gives "1",
// "10" and "b=i*2"; the body is placed ahead of the counting and runs only while start is set.
std::string TValueObjF::RepetitionScript(const ValueScriptInput& in) {
  const std::vector<ScriptPiece>& p = in.pieces;
  std::string parts[3];
  int32_t cut = 0, depth = 0;
  for (size_t i = in.hasAssignment ? in.assignment + 1 : p.size(); i < p.size(); ++i) {
    const int32_t k = p[i].kind;
    if (k == 18 || k == 20) ++depth;
    if (k == 19 || k == 21) --depth;
    // Separators inside brackets do not cut, and after two cuts later ones stay in the body. The
    // separator that cuts is itself dropped.
    if (cut < 2 && depth == 0 && (k == 50 || k == 17 || k == 51)) {
      ++cut;
      continue;
    }
    parts[cut] += p[i].text;
  }
  const std::string& target = in.v;
  std::string out;
  if (!TrimmedText(parts[2]).empty()) out += "if(start){\r\n  " + target + "," + parts[2] + ";\r\n}\r\n";
  out += "if(@d){\r\n";
  out += "  " + target + "=" + parts[0] + ",start=1;\r\n";
  // The limit is put in parentheses so that a compound expression is compared as a whole.
  out += "  (" + target + "<(" + parts[1] + "))?" + target + "#=" + target + "+1:\r\n";
  out += "  ((@mx>0)?@d=0:" + target + "#=1);\r\n";
  out += "}else{\r\n  start=0;\r\n}\r\n";
  return out;
}

// --- Normalising a script text ---

std::string TValueObjF::NormalizeScriptText(TObj& part, const std::string& text) {
  const std::vector<TokenSpan> spans = TokenSpans(part, text);
  if (spans.empty()) return text;
  std::string out;
  std::string previousChunk;
  for (size_t i = 0; i < spans.size(); ++i) {
    const size_t from = i == 0 ? 0 : spans[i].start;
    // A chunk reaches up to the next token, so a line break after a token belongs to that token's
    // chunk. This is why the previous chunk is the one tested for a break.
    const size_t to = i + 1 < spans.size() ? spans[i + 1].start : text.size();
    std::string chunk = text.substr(from, to - from);
    const int32_t k = spans[i].kind;
    const int32_t next = i + 1 < spans.size() ? spans[i + 1].kind : 0;
    // A semicolon before an operand or kind 18 becomes a comma, and a comma before kinds 22, 23 or
    // 51 becomes a semicolon; other separators keep their form.
    if (k == 17 && (IsOperandKind(next) || next == 18)) {
      if (const size_t at = chunk.find(';'); at != std::string::npos) chunk[at] = ',';
    } else if (k == 50 && (next == 22 || next == 23 || next == 51)) {
      if (const size_t at = chunk.find(','); at != std::string::npos) chunk[at] = ';';
    }
    if (i > 0 && EndsValue(spans[i - 1].kind) && StartsValue(k))
      out += HasLineBreak(previousChunk) ? (k == 51 ? ";" : ",") : "!!";
    out += chunk;
    previousChunk = text.substr(i == 0 ? 0 : spans[i].start, to - (i == 0 ? 0 : spans[i].start));
  }
  return out;
}

// --- Syntax-error labels ---

void TValueObjF::AddSyntaxErrorLabel(TObj& compiled, TObj& under) {
  std::string e(kSyntaxError);
  if (compiled.root)
    for (auto it = compiled.root->scriptRegistry.rbegin(); it != compiled.root->scriptRegistry.rend(); ++it) {
      if (it->second != &compiled) continue;
      const size_t open = it->first.find('(');
      // Text before the first parenthesis is cut off, so "x(3) bad" shows as "(3) bad"; an entry
      // without one is shown whole.
      e += "\r\n" + (open == std::string::npos ? it->first : it->first.substr(open));
    }
  if (RepeatMode && IfCount > 0) e += "\r\n繰返し内ではif文は使えません。演算子?を使って下さい。";
  TObj* label = TObj::CreateChild(under, "Label", kindText, -1);
  if (label == nullptr) return;
  if (TTextObjData* d = TextData(*label)) {
    d->SetText(platform::Utf8ToUtf16(e), 20, nullptr);
    d->FlushPendingText(nullptr);
  }
  label->SetX(0);
  // Half of both heights in the negative direction puts the label next to the part's edge without
  // covering it.
  label->SetY(-HalfValue(under.height) - HalfValue(label->height));
  label->anim.dragFlags = 0;
}

// --- A referenced part ---

void TValueObjF::ShowOrCreateNamedPart(TObj& container, const std::string& name, int32_t size) {
  JournalServices& hub = JournalService();
  TObj* child = container.FindChild(name);
  if (child != nullptr) {
    // The page index is checked against the page count before a page list is requested, so a
    // container without a current page gains no placement.
    if (!container.IsVisibleAtPagePos(child, container.pagePos) && container.pageIndex >= 0 &&
        container.pageIndex < container.PageCount()) {
      hub.UndoRecordPartStructure(*child, nullptr);
      container.EnsurePageList(container.pageIndex)
          .push_back(std::make_unique<Placement>(Placement{child, static_cast<int16_t>(child->alpha), 0,
                                                           child->x, child->y, child->scaleX, child->scaleY,
                                                           child->angle, child->pagePos}));
      hub.NetSendPartStructure(*child, nullptr);
    }
  } else {
    child = TObj::CreateChild(container, name, kindText, -1);
    if (child == nullptr) return;
    SetLabelText(*child, name, size, TextColor);
    child->SetObjText(TrimmedText(name));
    if (TTextObjData* d = TextData(*child)) d->Save(nullptr);
    if (container.parent) child->SetY(size);
    // A null former state reports the child as newly added.
    hub.NotifyPartAddedOrRemoved(nullptr, child, -1, nullptr);
  }
  RunService().SetActivePart(child);
}

}  // namespace quillory
