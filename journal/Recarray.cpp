#include "journal/Recarray.h"

#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Pages.h"
#include "core/Binio.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "journal/Applyblock.h"
#include "journal/Recobj.h"
#include "net/Services.h"
#include "shell/Services.h"

namespace quillory {

namespace {

// The least bytes one element of an element block takes in the block-stream form: its value, or for a
// string its length word; 0 for the other types.
int64_t ElementBytes(uint8_t type) {
  switch (type) {
    case btInts:
    case btStrings:
      return 4;
    case btDoubles:
      return 8;
    case btInkChange:
      return 1;
    default:
      return 0;
  }
}

// The data bytes the ranges of a block of `type` promise (the least for a string block); none for a
// reversed pair or more than `limit`.
std::optional<uint64_t> DataBytes(uint8_t type, const std::vector<int32_t>& ranges, uint64_t limit) {
  if (type >= btPart) {
    if (ranges[0] < 0 || static_cast<uint64_t>(ranges[0]) > limit) return std::nullopt;
    return static_cast<uint64_t>(ranges[0]);
  }
  const int64_t each = ElementBytes(type);
  if (each == 0) return 0;
  // The header pair of an ink change stands for its 4 size bytes whatever flag bits its end carries,
  // so that the undo journal's (0, 260) writes and reads no more than the block holds.
  const bool inkHeader = type == btInkChange && ranges.size() >= 2;
  uint64_t bytes = inkHeader ? 4 : 0;
  for (size_t i = inkHeader ? 2 : 0; i + 1 < ranges.size(); i += 2) {
    if (ranges[i + 1] < ranges[i]) return std::nullopt;
    bytes += static_cast<uint64_t>((int64_t{ranges[i + 1]} - ranges[i]) * each);
    if (bytes > limit) return std::nullopt;
  }
  return bytes;
}

// The path of `part` below its document root, a "/" after each name; "" for the root.
std::string PathText(const TObj& part) { return part.GetRelativePathPrefix(part.root); }

// The whole stream; none when it cannot be read.
std::vector<uint8_t> WholeStream(TVFile& stream) {
  return stream.ReadWhole().value_or(std::vector<uint8_t>{});
}

// `part` saved as a document at quality 100, through a parentless clone when it has a parent.
std::vector<uint8_t> SaveAsDocument(TObj& part) {
  std::vector<uint8_t> bytes;
  if (part.parent == nullptr) {
    part.SaveToMemoryStream(bytes, 100);
    return bytes;
  }
  TObj::Clone(part, true, -1)->SaveToMemoryStream(bytes, 100);
  return bytes;
}

bool InShownDocument(const TObj* part) {
  return part != nullptr && part->root != nullptr && part->root == ShellService().DocumentRoot();
}

// Connector block, section A (per connector x, y, flags and the linked variable's name) and section B
// (per connector its connections by part name and connector index), both only for a part with
// connectors:
//   int32 n; n x { f64 x; f64 y; int32 flags; [int32 length, name bytes when flags bit 25] }
//   int32 n; n x { int32 m; m x { int32 length, part name bytes; int32 connector index or -1 } }
// Flags: bits 0-15 the radius, the type code of ConnectorTypeBits, bit
// 25 linked to a variable.
uint32_t ConnectorTypeBits(uint8_t kind) {
  switch (kind) {
    case 1:
      return 0x1000000;
    case 2:
      return 0x5000000;
    case 3:
      return 0x9000000;
    case 4:
      return 0x8000000;
    case 5:
      return 0x4000000;
    default:
      return 0;
  }
}

std::vector<uint8_t> ConnectorSections(const TObj& part) {
  std::vector<uint8_t> bytes;
  if (part.connectors.empty()) return bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  out.I32(static_cast<int32_t>(part.connectors.size()));
  for (const auto& k : part.connectors) {
    out.F64(k->localX);
    out.F64(k->localY);
    const bool linked = k->valueIndex >= 0 && k->valueIndex < part.scriptData.ItemCount();
    // Only the low 16 bits hold the radius: a negative one must not set type bits.
    out.U32((static_cast<uint32_t>(k->radius) & 0xFFFF) | ConnectorTypeBits(k->kind) |
            (linked ? kConnectorLinkedBit : 0));
    if (linked) out.Text(k->GetValueName());
  }
  out.I32(static_cast<int32_t>(part.connectors.size()));
  for (const auto& k : part.connectors) {
    out.I32(static_cast<int32_t>(k->connections.size()));
    for (const TConnector* other : k->connections) {
      const TObj* owner = other->owner;
      out.Text(owner != nullptr ? owner->name : std::string());
      int32_t index = -1;
      if (owner != nullptr)
        for (size_t i = 0; i < owner->connectors.size(); ++i)
          if (owner->connectors[i].get() == other) index = static_cast<int32_t>(i);
      out.I32(index);
    }
  }
  return bytes;
}

// Parent/child block record, one per page of the parent placing the part (its first placement there):
//   offset size field
//        0    4 page ID of the parent's page
//        4    4 index of the placement in the page's placement list
//        8    2 alpha
//       10    2 target page
//       12    8 x
//       20    8 y
//       28    8 scale x
//       36    8 scale y
//       44    8 angle
//       52    8 page position
std::vector<uint8_t> PlacementRecords(TObj& part) {
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  TObj& parent = *part.parent;
  for (int32_t page = 0; page < parent.PageCount(); ++page) {
    const PlacementList* list = parent.PageList(page);
    if (list == nullptr) continue;
    for (size_t i = 0; i < list->size(); ++i) {
      const Placement& p = *(*list)[i];
      if (p.part != &part) continue;
      out.I32(parent.GetPageId(page));
      out.I32(static_cast<int32_t>(i));
      out.I16(p.alpha);
      out.I16(p.targetPage);
      out.F64(p.x);
      out.F64(p.y);
      out.F64(p.scaleX);
      out.F64(p.scaleY);
      out.F64(p.angle);
      out.F64(p.pagePos);
      break;
    }
  }
  return bytes;
}

}  // namespace

void TRecArrayData::Reset() {
  Ranges.clear();
  Data.clear();
  StringData.clear();
}

int64_t TRecArrayData::ElementCount() const {
  int64_t count = 0;
  for (size_t i = 0; i + 1 < Ranges.size(); i += 2) count += int64_t{Ranges[i + 1]} - Ranges[i];
  return count;
}

// --- Element blocks ---

namespace {

template <class T>
void CopyElements(std::vector<uint8_t>& data, int32_t n, const T* values) {
  data.resize(static_cast<size_t>(n) * sizeof(T));
  if (n > 0) std::memcpy(data.data(), values, data.size());
}

template <class T>
void CopyFlagged(std::vector<uint8_t>& data, const std::vector<int32_t>& ranges, const T* values) {
  for (size_t i = 0; i + 1 < ranges.size(); i += 2) {
    const auto* first = reinterpret_cast<const uint8_t*>(values + ranges[i]);
    data.insert(data.end(), first, first + static_cast<size_t>(ranges[i + 1] - ranges[i]) * sizeof(T));
  }
}

template <class T>
void AppendElement(std::vector<uint8_t>& data, T value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  data.insert(data.end(), bytes, bytes + sizeof(T));
}

}  // namespace

// The elements the block holds when its ranges are ascending pairs that cover exactly them; none else.
std::optional<int64_t> TRecArrayData::CoveredElements() const {
  int64_t held = -1;
  if (Type == btInts) held = static_cast<int64_t>(Data.size() / sizeof(int32_t));
  if (Type == btDoubles) held = static_cast<int64_t>(Data.size() / sizeof(double));
  if (Type == btStrings) held = static_cast<int64_t>(StringData.size());
  if (held < 0 || Ranges.size() % 2 != 0) return std::nullopt;
  int64_t last = 0;
  for (size_t i = 0; i < Ranges.size(); i += 2) {
    if (Ranges[i] < last || Ranges[i + 1] < Ranges[i]) return std::nullopt;
    last = Ranges[i + 1];
  }
  return ElementCount() == held ? std::optional<int64_t>(held) : std::nullopt;
}

bool TRecArrayData::RefillNumbers(const std::vector<double>& values, bool toDoubles) {
  if (Type == btStrings || !CoveredElements()) return false;
  if (toDoubles) Type = btDoubles;
  std::vector<uint8_t> data;
  for (size_t r = 0; r < Ranges.size(); r += 2)
    for (int32_t i = Ranges[r]; i < Ranges[r + 1]; ++i) {
      const double value = static_cast<size_t>(i) < values.size() ? values[static_cast<size_t>(i)] : 0;
      if (Type == btDoubles)
        AppendElement(data, value);
      else
        // An int block is refilled from an int variable's elements only: the value is whole and in range.
        AppendElement(data, static_cast<int32_t>(value));
    }
  Data = std::move(data);
  return true;
}

bool TRecArrayData::RefillStrings(const std::vector<std::string>& values) {
  if (!CoveredElements()) return false;
  std::vector<std::string> texts;
  for (size_t r = 0; r < Ranges.size(); r += 2)
    for (int32_t i = Ranges[r]; i < Ranges[r + 1]; ++i) {
      if (static_cast<size_t>(i) < values.size())
        texts.push_back(values[static_cast<size_t>(i)]);
      else
        texts.push_back(values.empty() ? std::string() : values.back());
    }
  Type = btStrings;
  Data.clear();
  StringData = std::move(texts);
  return true;
}

void TRecArrayData::SetInts(int32_t n, const int32_t* values) {
  Reset();
  Type = btInts;
  CopyElements(Data, n, values);
  Ranges = {0, n};
}

void TRecArrayData::SetDoubles(int32_t n, const double* values) {
  Reset();
  Type = btDoubles;
  CopyElements(Data, n, values);
  Ranges = {0, n};
}

void TRecArrayData::SetStrings(int32_t n, const std::vector<std::string>& values) {
  Reset();
  Type = btStrings;
  StringData.assign(values.begin(), values.begin() + n);
  Ranges = {0, n};
}

void TRecArrayData::RangesFromFlags(int32_t n, const uint8_t* changed) {
  for (int32_t i = 0; i < n; ++i) {
    if (!changed[i]) continue;
    const int32_t start = i;
    while (i < n && changed[i]) ++i;
    Ranges.push_back(start);
    Ranges.push_back(i);
  }
}

void TRecArrayData::SetChangedInts(int32_t n, const uint8_t* changed, const int32_t* values) {
  Reset();
  Type = btInts;
  RangesFromFlags(n, changed);
  CopyFlagged(Data, Ranges, values);
}

void TRecArrayData::SetChangedDoubles(int32_t n, const uint8_t* changed, const double* values) {
  Reset();
  Type = btDoubles;
  RangesFromFlags(n, changed);
  CopyFlagged(Data, Ranges, values);
}

void TRecArrayData::SetChangedStrings(int32_t n, const uint8_t* changed,
                                      const std::vector<std::string>& values) {
  Reset();
  Type = btStrings;
  RangesFromFlags(n, changed);
  for (size_t i = 0; i + 1 < Ranges.size(); i += 2)
    StringData.insert(StringData.end(), values.begin() + Ranges[i], values.begin() + Ranges[i + 1]);
}

// --- Blocks of board changes ---

void TRecArrayData::SetWithText(uint8_t type, std::vector<uint8_t> head, const std::string& text,
                                std::initializer_list<int32_t> parameters) {
  Reset();
  Type = type;
  Data = std::move(head);
  Data.insert(Data.end(), text.begin(), text.end());
  Ranges = {static_cast<int32_t>(Data.size()), static_cast<int32_t>(text.size())};
  Ranges.insert(Ranges.end(), parameters);
}

int32_t TRecArrayData::SetInkChange(TRecObjData* journal, int32_t width, int32_t height, int32_t x0,
                                    int32_t y0, int32_t x1, int32_t y1, const uint8_t* ink,
                                    const uint8_t* mask, bool undo) {
  Reset();
  Type = btInkChange;
  Ranges = {0, undo ? 260 : 4};
  // The baseline marks what the journal changed, so that its end can put the pixels back.
  uint8_t* baselineMask = journal != nullptr && !journal->InkBase.empty() && journal->InkWidth == width &&
                                  journal->InkHeight == height
                              ? journal->InkMask
                              : nullptr;
  Data.resize(4);
  for (int32_t y = y0; y < y1; ++y) {
    const int64_t row = int64_t{y} * width;
    for (int32_t x = x0; x < x1;) {
      if (mask[row + x] == 0) {
        ++x;
        continue;
      }
      const int32_t start = x;
      for (; x < x1 && mask[row + x] != 0; ++x) {
        Data.push_back(ink[row + x]);
        if (baselineMask != nullptr) baselineMask[row + x] = 1;
      }
      Ranges.push_back(static_cast<int32_t>(4 + row + start));
      Ranges.push_back(static_cast<int32_t>(4 + row + x));
    }
  }
  if (Data.size() == 4) {
    Data.clear();
    return 0;
  }
  VectorSink sink(Data);
  ByteWriter header(sink);
  header.U16(static_cast<uint16_t>(width));
  header.U16(static_cast<uint16_t>(height));
  return static_cast<int32_t>(Data.size());
}

void TRecArrayData::SetImage(TObj* part, TImg* image, int32_t page) {
  std::vector<uint8_t> blob;
  if (TPFile* scratch = FileM().scratchFile()) {
    TVFile work(scratch, "*TempImgRecObj");
    image->SaveToStream(&work, 100);
    blob = WholeStream(work);
    work.Clear();
  }
  SetWithText(btImage, std::move(blob), PathText(*part), {page});
}

void TRecArrayData::SetStream(TObj* part, const std::string& suffix, TVFile* stream) {
  SetWithText(btStream, WholeStream(*stream), PathText(*part) + "," + suffix, {});
}

void TRecArrayData::SetPart(TObj* other, TObj* part) {
  std::string path;
  if (InShownDocument(part))
    path = PathText(*part);
  else if (InShownDocument(other))
    path = PathText(*other);
  std::vector<uint8_t> document;
  if (part != nullptr) {
    NetService().RemoveChangedPart(*part);
    document = SaveAsDocument(*part);
  }
  SetWithText(btPart, std::move(document), path, {});
}

void TRecArrayData::SetPageList(TObj* part, int32_t oldPageId, int32_t newPageId) {
  const std::string text =
      std::to_string(oldPageId) + "," + std::to_string(newPageId) + "," + PagePositionAndIds(*part);
  std::vector<uint8_t> document;
  if (oldPageId == kNoPageId) {
    const int32_t page = part->FindPageById(newPageId);
    if (page < 0xFFFF)
      if (std::unique_ptr<TObj> extracted = part->ExtractPage(page))
        extracted->SaveToMemoryStream(document, 100);
  }
  SetWithText(btPageList, std::move(document), text, {});
}

void TRecArrayData::SetPartInfo(TObj* part) {
  std::vector<uint8_t> info;
  if (TPFile* scratch = FileM().scratchFile()) {
    TVFile work(scratch, "SetChangeObjInfo2");
    work.Clear();
    part->SaveSnapshot(work);
    info = WholeStream(work);
    work.Clear();
  }
  SetWithText(btPartInfo, std::move(info), PathText(*part), {});
}

void TRecArrayData::SetConnectors(TObj* part) {
  SetWithText(btConnectors, ConnectorSections(*part), PathText(*part), {});
}

void TRecArrayData::SetParentChildData(TObj* part) {
  if (part->parent == nullptr) {
    Reset();
    Type = btParentChild;
    return;
  }
  SetWithText(btParentChild, PlacementRecords(*part), PathText(*part), {});
}

// --- Byte forms ---
//
// Block-stream form, all integers little-endian:
//   offset  size            meaning
//        0  4               n: the number of range items; 0 = an empty block, and nothing follows
//        4  4 n             the range list
//    4+4 n  4               the type (read back into the type byte)
//    8+4 n  ...             the data: type 1 4 bytes, type 2 8 bytes, type 7 one byte per element of
//                           the ranges (the header pair counting 4); type 3 per element an int32 byte
//                           length and the UTF-8 bytes; type 9 or more range item 0 bytes; other types
//                           none
// Memory form: an int32 total size (the bytes of the form including this word), then the block-stream
// form.

void TRecArrayData::WriteForm(ByteWriter& out) const {
  out.I32(static_cast<int32_t>(Ranges.size()));
  if (Ranges.empty()) return;
  for (int32_t item : Ranges) out.I32(item);
  out.I32(Type);
  if (Type == btStrings)
    for (const std::string& s : StringData) out.Text(s);
  else
    out.Bytes(Data);
}

bool TRecArrayData::ReadForm(ByteReader& in) {
  Reset();
  Type = 0;
  const uint32_t n = in.Count(4);
  if (n == 0) return in.Ok();
  Ranges.resize(n);
  for (int32_t& item : Ranges) item = in.I32();
  Type = static_cast<uint8_t>(in.I32());
  const std::optional<uint64_t> bytes = DataBytes(Type, Ranges, in.Remaining());
  if (in.Ok() && bytes) {
    if (Type == btStrings) {
      StringData.resize(static_cast<size_t>(ElementCount()));
      for (std::string& s : StringData) s = in.Text();
    } else {
      Data = in.Bytes(*bytes);
    }
    if (in.Ok()) return true;
  }
  Reset();
  Type = 0;
  return false;
}

void TRecArrayData::WriteTo(TVFile* stream) const {
  std::vector<uint8_t> form;
  VectorSink sink(form);
  ByteWriter out(sink);
  WriteForm(out);
  stream->Write(form.data(), static_cast<int64_t>(form.size()));
}

bool TRecArrayData::ReadFrom(TVFile* stream) {
  VFileBytes bytes(*stream);
  ByteReader in(bytes, static_cast<uint64_t>(stream->Position()));
  const bool ok = ReadForm(in);
  stream->Seek(static_cast<int64_t>(in.Pos()));
  return ok;
}

int32_t TRecArrayData::WriteToMemory(ByteWriter& out) const {
  if (Ranges.empty()) return 0;
  const uint64_t start = out.Pos();
  out.I32(0);
  WriteForm(out);
  const uint64_t end = out.Pos();
  const auto size = static_cast<int32_t>(end - start);
  out.Seek(start);
  out.I32(size);
  out.Seek(end);
  return size;
}

bool TRecArrayData::ReadFromMemory(std::span<const uint8_t> bytes) {
  MemorySource source(bytes);
  ByteReader in(source);
  return ReadForm(in);
}

// --- The journal's blocks ---

JournalValue TRecObjData::AddImageBlock(TObj* part, TImg* image, int32_t page) {
  auto block = std::make_unique<TRecArrayData>();
  block->SetImage(part, image, page);
  return AddBlock(std::move(block));
}

JournalValue TRecObjData::AddPartInfoBlock(TObj* part) {
  auto block = std::make_unique<TRecArrayData>();
  block->SetPartInfo(part);
  return AddBlock(std::move(block));
}

JournalValue TRecObjData::AddStreamBlock(TObj* part, const std::string& suffix, TVFile* stream) {
  auto block = std::make_unique<TRecArrayData>();
  block->SetStream(part, suffix, stream);
  return AddBlock(std::move(block));
}

JournalValue TRecObjData::AddPartBlock(TObj* other, TObj* part, int32_t pageId) {
  auto block = std::make_unique<TRecArrayData>();
  block->Param = pageId;
  block->SetPart(other, part);
  return AddBlock(std::move(block));
}

JournalValue TRecObjData::AddConnectorBlock(TObj* part) {
  auto block = std::make_unique<TRecArrayData>();
  block->SetConnectors(part);
  return AddBlock(std::move(block));
}

JournalValue TRecObjData::AddParentChildBlock(TObj* part) {
  auto block = std::make_unique<TRecArrayData>();
  block->SetParentChildData(part);
  return AddBlock(std::move(block));
}

void TRecObjData::EnsureBlockLoaded(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(Blocks.size()) || Blocks[index] != nullptr) return;
  if (BlockStream == nullptr) {
    // A journal whose document has no container has no stored blocks to read.
    if (Part == nullptr || Part->root == nullptr || !Part->root->container) return;
    BlockStream = std::make_unique<TVFile>(Part->root->container.get(), Part->GetFullPath() + "!1");
  }
  if (BlockStream->Position() != BlockReadPos) BlockStream->Seek(BlockReadPos);
  for (int32_t i = NextBlockToRead; i <= index; ++i) {
    if (Blocks[i] == nullptr) Blocks[i] = std::make_unique<TRecArrayData>();
    // A block that does not fit leaves nothing readable after it: the later blocks read as empty.
    if (!Blocks[i]->ReadFrom(BlockStream.get())) BlockStream->Seek(BlockStream->GetSize());
  }
  NextBlockToRead = index + 1;
  BlockReadPos = static_cast<int32_t>(BlockStream->Position());
}

}  // namespace quillory
