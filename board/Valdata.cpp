#include "board/Valdata.h"

#include <string_view>

#include "board/Obj.h"
#include "board/Objrecord.h"
#include "core/Binio.h"
#include "core/Storedtext.h"
#include "run/Services.h"

namespace quillory {

namespace {

// Each text in any stored form, as the rest of the record reads its texts.
bool ReadTexts(ByteReader& in, int32_t count, std::vector<std::string>& texts) {
  texts.clear();
  for (int32_t i = 0; i < count && in.Ok(); ++i) texts.push_back(ReadStoredText(in));
  return in.Ok();
}

// The texts of a comma text: separated by commas; a quoted text keeps blanks and commas, with doubled
// quotes for one; an unquoted text ends at a comma, a blank or a control character.
std::vector<std::string> SplitCommaText(std::string_view s) {
  const auto blank = [&s](size_t i) { return i < s.size() && static_cast<uint8_t>(s[i]) <= ' '; };
  std::vector<std::string> texts;
  size_t i = 0;
  while (blank(i)) ++i;
  if (i == s.size()) return texts;
  for (;;) {
    std::string text;
    if (s[i] == '"') {
      for (++i; i < s.size(); ++i) {
        if (s[i] != '"') {
          text += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == '"') {
          text += s[++i];
        } else {
          ++i;
          break;
        }
      }
    } else {
      while (i < s.size() && s[i] != ',' && !blank(i)) text += s[i++];
    }
    texts.push_back(std::move(text));
    while (blank(i)) ++i;
    if (i == s.size()) return texts;
    if (s[i] == ',') {
      ++i;
      while (blank(i)) ++i;
    }
  }
}

// A text list that older records store as one comma text behind a UTF-16 or legacy text prefix (the
// prefix already read). Like a counted list it must hold exactly `elementCount` texts.
bool ReadCommaList(ByteReader& in, uint32_t prefix, int32_t elementCount, std::vector<std::string>& texts) {
  const std::string text = ReadWideOrLegacyText(in, prefix);
  if (!in.Ok()) return false;
  texts = SplitCommaText(text);
  return texts.size() == static_cast<size_t>(elementCount);
}

// Watchers of values in two trees match when they name parts of the same path at the same offsets.
bool SameWatchers(const std::optional<std::vector<ValueWatcher>>& a,
                  const std::optional<std::vector<ValueWatcher>>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->size() != b->size()) return false;
  for (size_t i = 0; i < a->size(); ++i) {
    const ValueWatcher& x = (*a)[i];
    const ValueWatcher& y = (*b)[i];
    if (x.codeOffset != y.codeOffset || (x.part == nullptr) != (y.part == nullptr)) return false;
    if (x.part && x.part->GetFullPath() != y.part->GetFullPath()) return false;
  }
  return true;
}

}  // namespace

bool TValData::operator==(const TValData& o) const {
  return type == o.type && valueFlags == o.valueFlags && dimCount == o.dimCount && autoSize == o.autoSize &&
         queued == o.queued && elementCount == o.elementCount && dims == o.dims &&
         firstConnector == o.firstConnector && equationBlocks == o.equationBlocks && doubles == o.doubles &&
         pendingDoubles == o.pendingDoubles && ints == o.ints && pendingInts == o.pendingInts &&
         texts == o.texts && pendingTexts == o.pendingTexts && SameWatchers(watchers, o.watchers);
}

OwnedValue TValData::CreateCopy(TObj* owner, const TValData& source) {
  OwnedValue copy(new TValData());
  copy->owner = owner;
  copy->type = source.type;
  copy->valueFlags = source.valueFlags;
  copy->dimCount = source.dimCount;
  copy->autoSize = source.autoSize;
  copy->queued = source.queued;
  copy->elementCount = source.elementCount;
  copy->dims = source.dims;
  copy->doubles = source.doubles;
  copy->pendingDoubles = source.pendingDoubles;
  copy->ints = source.ints;
  copy->pendingInts = source.pendingInts;
  copy->texts = source.texts;
  copy->pendingTexts = source.pendingTexts;
  copy->pendingMarks = source.pendingMarks;
  // The copy's deferred stores still wait for the next step, like the source's.
  if (copy->queued) RunService().QueueChangedValue(*copy);
  return copy;
}

// ---- ValueRecord ----

void TValData::SaveToStream(ByteWriter& out) const {
  out.U8(type);
  uint8_t flags = valueFlags & 0x0F;
  if (watchers) flags |= vfWatchers;
  if (equationBlocks) flags |= vfEquations;
  out.U8(flags);
  out.I32(firstConnector);
  if (watchers) {
    out.I32(static_cast<int32_t>(watchers->size() * 2));
    for (const ValueWatcher& w : *watchers) {
      out.I32(w.part ? w.part->objectNumber : -1);
      out.I32(w.codeOffset);
    }
  }
  if (equationBlocks) {
    out.I32(static_cast<int32_t>(equationBlocks->size()));
    for (int32_t index : *equationBlocks) out.I32(index);
  }
  out.U8(static_cast<uint8_t>((dimCount & 0x0F) | (autoSize ? 0x80 : 0) | (queued ? 0x40 : 0)));
  out.I32(elementCount);
  for (int32_t d : dims) out.I32(d);
  WriteElements(out, false);
  if (queued) {
    WriteElements(out, true);
    for (int32_t i = 0; i < elementCount; ++i)
      out.U8(pendingMarks && static_cast<size_t>(i) < pendingMarks->size() ? (*pendingMarks)[i] : 0);
  }
}

void TValData::WriteElements(ByteWriter& out, bool pending) const {
  switch (type) {
    case vtDouble:
      for (double v : pending ? pendingDoubles : doubles) out.F64(v);
      break;
    case vtInt:
      for (int32_t v : pending ? pendingInts : ints) out.I32(v);
      break;
    case vtString: {
      const auto& list = pending ? pendingTexts : texts;
      out.I32(static_cast<int32_t>(list.size()));
      for (const std::string& t : list) out.Text(t);
      break;
    }
    default:
      break;
  }
}

bool TValData::LoadFromStream(TObj* owner_, ByteReader& in, ObjectTable& table) {
  owner = owner_;
  doubles.clear();
  pendingDoubles.clear();
  ints.clear();
  pendingInts.clear();
  texts.clear();
  pendingTexts.clear();
  pendingMarks.reset();
  watchers.reset();
  equationBlocks.reset();
  queued = false;
  queueSlot = kNoQueueSlot;

  type = in.U8();
  uint8_t flags = in.U8();
  firstConnector = in.I32();
  if (flags & vfWatchers) {
    const uint32_t items = in.Count(4);
    watchers.emplace();
    for (uint32_t i = 0; i < items && in.Ok(); i += 2) {
      const int32_t number = in.I32();
      const int32_t offset = in.I32();
      // A watcher outside the table names nothing this document holds.
      if (number < 0 || number >= table.Size()) continue;
      TObj* part = table.PartAt(number, true);
      if (part == nullptr) return false;
      watchers->push_back({part, offset});
    }
  }
  if (flags & vfEquations) {
    const uint32_t count = in.Count(4);
    equationBlocks.emplace(count);
    for (uint32_t i = 0; i < count; ++i) (*equationBlocks)[i] = in.I32();
  }
  if (flags & vfShortRecord) {
    valueFlags = flags & 0x07;
    type = vtDouble;
    dimCount = 0;
    dims = {1, 0, 0, 0};
    elementCount = 1;
    doubles.assign(1, 0.0);
    pendingDoubles.assign(1, 0.0);
    return in.Ok();
  }
  const uint8_t dimByte = in.U8();
  autoSize = (dimByte & 0x80) != 0;
  queued = (dimByte & 0x40) != 0;
  dimCount = dimByte & 0x0F;
  elementCount = in.I32();
  for (int32_t& d : dims) d = in.I32();
  valueFlags = flags & 0x0F;
  if (!in.Ok() || elementCount < 1 || elementCount > kMaxElements || dimCount > 4) return false;
  // The element count is the product of the counted dimensions; every element access relies on it.
  int64_t product = 1;
  for (int32_t i = 0; i < dimCount && product <= kMaxElements && product >= -kMaxElements; ++i)
    product *= dims[i];
  if (product != elementCount) return false;
  if (!ReadElements(in, false)) return false;
  if (queued) {
    if (!ReadElements(in, true)) return false;
    pendingMarks.emplace(in.Bytes(static_cast<uint64_t>(elementCount)));
  } else {
    pendingDoubles.assign(doubles.size(), 0.0);
    pendingInts.assign(ints.size(), 0);
    pendingTexts.assign(texts.size(), std::string());
  }
  return in.Ok();
}

// Reads one copy of the elements; every count is checked against the bytes left before anything is
// allocated. A counted text list must hold exactly the element count; a comma text is fitted to it.
bool TValData::ReadElements(ByteReader& in, bool pending) {
  const auto c = static_cast<uint64_t>(elementCount);
  switch (type) {
    case vtDouble: {
      if (c * 8 > in.Remaining()) return false;
      auto& list = pending ? pendingDoubles : doubles;
      list.resize(c);
      in.Bytes(list.data(), c * 8);
      return in.Ok();
    }
    case vtInt: {
      if (c * 4 > in.Remaining()) return false;
      auto& list = pending ? pendingInts : ints;
      list.resize(c);
      in.Bytes(list.data(), c * 4);
      return in.Ok();
    }
    case vtString: {
      auto& list = pending ? pendingTexts : texts;
      const auto k = static_cast<uint32_t>(in.I32());
      if (IsWideOrLegacyPrefix(k)) return ReadCommaList(in, k, elementCount, list);
      if (!in.Ok() || k != c || uint64_t{k} * 4 > in.Remaining()) return false;
      return ReadTexts(in, static_cast<int32_t>(k), list);
    }
    case vtUntyped:
      return true;
    default:
      return false;
  }
}

// ---- EquationRecord ----

void TEquationData::SaveToStream(ByteWriter& out) const {
  out.I32(codeOffset);
  out.I32(static_cast<int32_t>(variableRefs.size()));
  for (int32_t ref : variableRefs) out.I32(ref);
  if (!coefficients) {
    out.I32(0);
    return;
  }
  out.I32(static_cast<int32_t>(coefficients->size()));
  for (double c : *coefficients) out.F64(c);
}

bool TEquationData::LoadFromStream(ByteReader& in) {
  codeOffset = in.I32();
  const int32_t n = in.I32();
  if (!in.Ok() || n < 0 || n > kMaxTerms || static_cast<uint64_t>(n) * 4 > in.Remaining()) return false;
  variableRefs.resize(static_cast<size_t>(n));
  in.Bytes(variableRefs.data(), static_cast<size_t>(n) * 4);
  coefficients.reset();
  const int32_t m = in.I32();
  if (!in.Ok() || m < 0 || m > kMaxTerms || static_cast<uint64_t>(m) * 8 > in.Remaining()) return false;
  if (m > 0) {
    coefficients.emplace(static_cast<size_t>(m));
    in.Bytes(coefficients->data(), static_cast<size_t>(m) * 8);
  }
  return in.Ok();
}

}  // namespace quillory
