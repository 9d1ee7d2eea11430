// The journal's network form: the send buffer's first entry written as a packet's data block and
// statement line, and a received line parsed into the receive buffer's entries and applied at once.
#include <cstdint>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Pages.h"
#include "board/Valdata.h"
#include "core/Binio.h"
#include "core/Numbers.h"
#include "journal/Recobj.h"
#include "journal/Textparse.h"
#include "parts/Services.h"
#include "run/Services.h"
#include "script/Lexer.h"
#include "script/Reports.h"
#include "shell/Services.h"

namespace quillory {

namespace {

using namespace journaltext;

constexpr int32_t kNetBlockIndex = 0;  // the block that came with a line

// Codes whose page is one of the part's own pages rather than its parent's: the effect word and the
// page-time list.
bool PagedOnOwnPages(int32_t code) { return code == 97 || code == 106; }
// "@SendResize" concerns the part on every page.
constexpr int32_t kResizeCode = 63;

}  // namespace

uint32_t TRecObjData::SerializeFirstEntry(ByteWriter& out) {
  if (IsEmpty()) return 0;
  const JournalEntry entry = EntryAt(0);
  if (entry.ref == kWaitRef) return 0;
  const std::optional<std::string> target = StatementTarget(entry, false);
  if (!target) return 0;
  const auto code = static_cast<uint32_t>(entry.code);
  uint32_t result = (code & kVariableEntry) ? kNetPageIdMask : code >> 8 & kNetPageIdMask;
  const auto value = static_cast<JournalValue>(entry.value);
  if (ValueKind(value) == jvBlock) {
    result |= kNetBlockFollows;
    const auto index = static_cast<size_t>(ValueIndex(value));
    if (index < Blocks.size() && Blocks[index] != nullptr) Blocks[index]->WriteToMemory(out);
  }
  const std::string line = *target + PlainValueText(value) + ";";
  out.Bytes(line.data(), line.size());
  return result;
}

void TRecObjData::ResetNetworkBuffer() {
  DoubleCount = 0;
  Strings.clear();
  Entries.clear();
  Blocks.clear();
  PartRefs.clear();
  VarRefs.clear();
}

void TRecObjData::ApplyNetworkLine(const std::string& line, const std::vector<Token>& tokens,
                                   const std::vector<int32_t>& positions,
                                   std::unique_ptr<TRecArrayData>& block, int32_t pageId) {
  if (Doubles.empty()) Doubles.assign(kDoubleGrowth, 0);
  ResetNetworkBuffer();
  TObj* root = ShellService().DocumentRoot();
  StatementTokens in{line, tokens, positions};
  const size_t count = in.Count();
  size_t& i = in.i;
  bool launchesChanged = false;
  ValueRules rules;
  // Only the block that came with the line can be named.
  rules.blockAt = [&](size_t at) -> JournalValue {
    if (block == nullptr) {
      ReportAt(in, at, NoBlockMessage(kNetBlockIndex));
      return 0;
    }
    return MakeValue(jvBlock, kNetBlockIndex);
  };

  // The page index a property entry of `part` carries; none when the line's page is not the parent's.
  auto pageIndexOf = [&](TObj& part, int32_t code) -> std::optional<int32_t> {
    if (PagedOnOwnPages(code)) return part.FindPageById(pageId);
    if (code == kResizeCode || part.parent == nullptr) return kAnyPageIndex;
    const int32_t page = part.parent->FindPageById(pageId);
    if (page >= kAnyPageIndex || page < 0) return std::nullopt;
    return page;
  };

  // A statement from token i (after "+/" when `fromPart`); false when it ends the line.
  auto readStatement = [&](bool fromPart) -> bool {
    TObj* part = fromPart ? Part : root;
    size_t last = count;
    while (IsWord(in.KindAt(i)) || in.KindAt(i) == K::Divide) {
      if (in.KindAt(i) == K::Divide) {
        if (last == count) return false;
        TObj* child = part->children.Named(in.TextAt(last));
        if (child == nullptr) {
          ReportAt(in, last, "部品名 " + in.TextAt(last) + " が見つかりません。");
          return false;
        }
        part = child;
        last = count;
      } else {
        last = i;
      }
      ++i;
    }
    if (in.KindAt(i) != K::Assign) {
      if (in.KindAt(i) != K::Semicolon) ReportAt(in, i, kNoVariable);
      return false;
    }
    if (last == count) return false;
    const bool changedElements = in.TextAt(i) == "#=";
    ++i;
    const std::string& name = in.TextAt(last);
    const int32_t code = name[0] == '@' ? TheProgF().FindSystemNameId(name) : 0;
    TValData* var = name[0] == '@' ? nullptr : FindOwnVariable(*part, name);
    if (code == 0 && var == nullptr && name[0] != '@') return false;
    const JournalValue value = ReadValue(in, rules);
    if (!value) return true;
    if (var != nullptr) {
      PushEntry(GetVariableRefId(var), static_cast<int32_t>(kVariableEntry | (changedElements ? 1u : 0u)),
                static_cast<int32_t>(value));
      // Nothing received starts anything here: what an execution part would launch is asked again.
      if (part->kind == kindExecution) launchesChanged = true;
      return true;
    }
    if (code == 0) return true;
    const std::optional<int32_t> page = pageIndexOf(*part, code);
    if (!page) return true;
    PushEntry(GetPartRefId(part), code | (*page & kAnyPageIndex) << 8, static_cast<int32_t>(value));
    return true;
  };

  bool goOn = root != nullptr;
  while (goOn && i < count) {
    const K kind = in.KindAt(i);
    if (IsPlus(kind) && in.KindAt(i + 1) == K::Divide) {
      i += 2;
      goOn = readStatement(true);
    } else if (IsWord(kind)) {
      goOn = readStatement(false);
    } else {
      ++i;
      continue;
    }
    StatementFailed = false;
    while (i < count && in.KindAt(i) != K::Semicolon) ++i;
  }

  // Before the values arrive: a watcher they wake may already ask to launch.
  if (launchesChanged) ClearLaunchAnswers();
  PlayCounters[kPlayCursor] = 0;
  const bool lent = block != nullptr;
  if (lent) Blocks.push_back(std::move(block));
  ApplyDueEntries(1);
  if (lent && !Blocks.empty()) block = std::move(Blocks.front());
  Blocks.clear();
}

}  // namespace quillory
