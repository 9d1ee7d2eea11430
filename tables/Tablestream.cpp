// The table stream "<part>!0". All integers little-endian; texts as the document's stream texts:
//   reserved int32 (0) | column word | row word | colcount widths | rowcount heights | cells |
//   settings (208 bytes) | layer count n | n layers (672 bytes each) | reservedint | reservedtext |
//   reservedbyte
// The column word has bit 31 set for packed counts (top nibble 9 from this writer, 8 from older ones),
// the high twelve bits of the cell count in bits 16..27 and colcount in bits 0..15; the row word has top
// nibble 8, the low twelve bits of the cell count and rowcount. Unpacked streams hold the two counts
// alone and colcount x rowcount cells.
//
// The counts, widths, heights and cells must all be there: a stream that cannot hold them is damaged.
// What follows the cells reads as zeros where the stream ends, as older, shorter layouts need.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>

#include "board/Obj.h"
#include "core/Binio.h"
#include "core/Pfile.h"
#include "core/Storedtext.h"
#include "core/Vfile.h"
#include "journal/Services.h"
#include "run/Services.h"
#include "tables/Tableobj.h"

namespace quillory {

namespace {

constexpr int32_t kStoredVersion = 330;
constexpr int32_t kMaxColumns = 100;
constexpr int32_t kMaxRows = 65535;
constexpr size_t kMaxLayers = 100;
constexpr uint32_t kMaxCells = 0xFFFFFF;
// Every width, height and cell text takes at least its four bytes.
constexpr uint64_t kMinItemBytes = 4;

// `count` bytes from the reader, zeros for what lies past the end.
std::vector<uint8_t> ReadPadded(ByteReader& in, size_t count) {
  std::vector<uint8_t> bytes(count, 0);
  const size_t have = static_cast<size_t>(std::min<uint64_t>(in.Remaining(), count));
  in.Bytes(bytes.data(), have);
  return bytes;
}

int32_t ReadPaddedInt(ByteReader& in) {
  int32_t v = 0;
  const std::vector<uint8_t> bytes = ReadPadded(in, 4);
  std::memcpy(&v, bytes.data(), 4);
  return v;
}

uint8_t ReadPaddedByte(ByteReader& in) { return ReadPadded(in, 1)[0]; }

std::string ReadPaddedText(ByteReader& in) {
  return in.Remaining() >= 4 ? ReadStoredText(in) : std::string();
}

// The margin word as stored: the setting in bits 0..15, the working margin in bits 16..31.
int32_t PackMargin(int32_t setting, int32_t working) {
  return static_cast<int32_t>((static_cast<uint32_t>(setting) & 0xFFFF) |
                              (static_cast<uint32_t>(working) << 16));
}

// A stream's content, read in full before the data takes it.
struct Loaded {
  int32_t colcount = 0, rowcount = 0;
  std::vector<int32_t> colwidths, rowheights;
  std::vector<std::string> cells;
  TableSettings settings;
  std::vector<TableLayer> layers;
  bool defaults = false;  // the settings and layers are to be the defaults
  int32_t reservedint = 0;
  std::string reservedtext;
  uint8_t reservedbyte = 0;
  int32_t scriptpending = 0;
  bool pushButtonMode = false;  // an older stream with a push button: the part's mouse mode becomes 2
  std::array<int32_t, 4> workingMargins{};
};

// The stream's content, or nothing when it is empty or damaged.
std::optional<Loaded> Parse(TVFile& stream) {
  const std::optional<std::vector<uint8_t>> bytes = stream.ReadWhole();
  if (!bytes || bytes->empty()) return std::nullopt;
  const MemorySource source{std::span<const uint8_t>(*bytes)};
  ByteReader in(source);
  Loaded l;
  in.I32();
  const uint32_t columnWord = in.U32(), rowWord = in.U32();
  if (!in.Ok()) return std::nullopt;
  if ((columnWord >> 28) == 8) l.scriptpending = 8;
  uint32_t cellCount = 0;
  if ((columnWord & 0x80000000u) != 0) {
    cellCount = ((columnWord >> 16) & 0xFFF) * 4096 + ((rowWord >> 16) & 0xFFF);
    l.colcount = static_cast<int32_t>(columnWord & 0xFFFF);
    l.rowcount = static_cast<int32_t>(rowWord & 0xFFFF);
  } else {
    l.colcount = static_cast<int32_t>(columnWord);
    l.rowcount = static_cast<int32_t>(rowWord);
  }
  if (l.colcount < 1 || l.colcount > kMaxColumns || l.rowcount < 1 || l.rowcount > kMaxRows)
    return std::nullopt;
  if ((columnWord & 0x80000000u) == 0) cellCount = static_cast<uint32_t>(l.colcount * l.rowcount);
  const uint64_t items =
      uint64_t{static_cast<uint32_t>(l.colcount)} + static_cast<uint32_t>(l.rowcount) + cellCount;
  if (items * kMinItemBytes > in.Remaining()) return std::nullopt;
  l.colwidths.resize(static_cast<size_t>(l.colcount));
  for (int32_t& w : l.colwidths) w = in.I32();
  l.rowheights.resize(static_cast<size_t>(l.rowcount));
  for (int32_t& h : l.rowheights) h = in.I32();
  l.cells.reserve(cellCount);
  for (uint32_t i = 0; i < cellCount && in.Ok(); ++i) l.cells.push_back(ReadStoredText(in));
  if (!in.Ok()) return std::nullopt;

  DecodeTableSettings(ReadPadded(in, TableSettings::kSize).data(), l.settings);
  const int32_t version = l.settings.version;
  if (version < 300) {
    l.defaults = true;
  } else {
    const int32_t n = ReadPaddedInt(in);
    if (n < 0 || static_cast<size_t>(n) > kMaxLayers) {
      l.defaults = true;
    } else {
      l.layers.resize(static_cast<size_t>(n));
      for (TableLayer& layer : l.layers) DecodeTableLayer(ReadPadded(in, TableLayer::kSize).data(), layer);
    }
    if (version >= 310) {
      l.reservedint = ReadPaddedInt(in);
      l.reservedtext = ReadPaddedText(in);
    }
    if (version >= 330) l.reservedbyte = ReadPaddedByte(in);
    if (!in.Ok()) return std::nullopt;
  }
  const int32_t tailVersion = l.defaults ? 0 : version;
  if (tailVersion <= 310)
    for (TableLayer& layer : l.layers) {
      if (layer.disptype == dtTable) layer.linetype = 0;
      if (layer.imgtype >= 2) {
        layer.yhidescale = 1;
        layer.ymax.clear();
      }
    }
  if (tailVersion < 330)
    l.pushButtonMode = std::any_of(l.layers.begin(), l.layers.end(),
                                   [](const TableLayer& layer) { return layer.disptype == dtPushButton; });
  int32_t* words[] = {&l.settings.leftoff, &l.settings.rightoff, &l.settings.topoff, &l.settings.bottomoff};
  for (size_t i = 0; i < 4; ++i) {
    // The high half as the writer put it: read as a signed quotient, a word with bit 31 set would
    // move its working margin with every save.
    l.workingMargins[i] = static_cast<int32_t>(static_cast<uint32_t>(*words[i]) >> 16);
    *words[i] &= 0xFFFF;
  }
  return l;
}

}  // namespace

void TTableObjData::LoadStream() {
  std::optional<Loaded> loaded;
  if (TPFile* file = File(); file != nullptr && file->HasStream(StreamName('0'))) {
    TVFile stream(file, StreamName('0'));
    loaded = Parse(stream);
  }
  if (!loaded) return MakeDefaultTable();
  Loaded& l = *loaded;
  colcount = l.colcount;
  rowcount = l.rowcount;
  colwidths = std::move(l.colwidths);
  rowheights = std::move(l.rowheights);
  cells = std::move(l.cells);
  scriptpending = l.scriptpending;
  if (l.defaults) {
    SetDefaults();
  } else {
    settings = l.settings;
    layers = std::move(l.layers);
    reservedint = l.reservedint;
    reservedtext = std::move(l.reservedtext);
  }
  reservedbyte = l.reservedbyte;
  marginleft = l.workingMargins[0];
  marginright = l.workingMargins[1];
  margintop = l.workingMargins[2];
  marginbottom = l.workingMargins[3];
  if (l.pushButtonMode) owner_.SetMouseMode(2, nullptr);
}

std::vector<uint8_t> TTableObjData::EncodeStream() {
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  const uint32_t count = static_cast<uint32_t>(std::min<size_t>(cells.size(), kMaxCells));
  out.I32(0);
  out.U32(0x90000000u | ((count >> 12) & 0xFFF) << 16 | (static_cast<uint32_t>(colcount) & 0xFFFF));
  out.U32(0x80000000u | (count & 0xFFF) << 16 | (static_cast<uint32_t>(rowcount) & 0xFFFF));
  for (const int32_t w : colwidths) out.I32(w);
  for (const int32_t h : rowheights) out.I32(h);
  for (uint32_t i = 0; i < count; ++i) out.Text(cells[i]);
  settings.version = kStoredVersion;
  settings.fontcolor &= 0x00FFFFFF;
  // A margin setting keeps what its stored word has room for.
  for (int32_t* margin : {&settings.leftoff, &settings.rightoff, &settings.topoff, &settings.bottomoff})
    *margin &= 0xFFFF;
  TableSettings stored = settings;
  stored.leftoff = PackMargin(settings.leftoff, marginleft);
  stored.rightoff = PackMargin(settings.rightoff, marginright);
  stored.topoff = PackMargin(settings.topoff, margintop);
  stored.bottomoff = PackMargin(settings.bottomoff, marginbottom);
  uint8_t block[TableLayer::kSize];
  EncodeTableSettings(stored, block);
  out.Bytes(block, TableSettings::kSize);
  out.I32(static_cast<int32_t>(layers.size()));
  for (const TableLayer& layer : layers) {
    EncodeTableLayer(layer, block);
    out.Bytes(block, TableLayer::kSize);
  }
  out.I32(reservedint);
  out.Text(reservedtext);
  out.U8(reservedbyte);
  return bytes;
}

void TTableObjData::Save(bool notify) {
  if (pushstep != 0) {
    pushstep = 0;
    imagedirty = 1;
  }
  if (imagedirty) RenderImage(nullptr);
  if (!notify) {
    CommitEdit(true);
    if (imagecache_) imagecache_->Clear();
  }
  TPFile* file = File();
  if (file == nullptr) return;
  // An unchanged table writes and reports nothing.
  const std::vector<uint8_t> bytes = EncodeStream();
  TVFile stored(file, StreamName('0'));
  if (stored.GetSize() == static_cast<int64_t>(bytes.size()) && stored.EqualsBuffer(bytes.data())) return;
  stored.Clear();
  stored.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  if (notify) JournalService().NotifyTableDataChanged(owner_, "0", &stored, nullptr);
}

bool TTableObjData::Reload() {
  TPFile* file = File();
  if (file == nullptr) return false;
  TVFile stream(file, StreamName('0'));
  std::optional<Loaded> l = Parse(stream);
  if (!l || l->defaults) {
    RunService().AddLine("表ﾃﾞｰﾀが壊れています: " + owner_.GetFullPath());
    return false;
  }
  colcount = l->colcount;
  rowcount = l->rowcount;
  colwidths = std::move(l->colwidths);
  rowheights = std::move(l->rowheights);
  // Only the cells that differ are replaced.
  cells.resize(l->cells.size());
  for (size_t i = 0; i < cells.size(); ++i)
    if (cells[i] != l->cells[i]) cells[i] = std::move(l->cells[i]);
  settings = l->settings;
  layers = std::move(l->layers);
  reservedint = l->reservedint;
  reservedtext = std::move(l->reservedtext);
  reservedbyte = l->reservedbyte;
  marginleft = l->workingMargins[0];
  marginright = l->workingMargins[1];
  margintop = l->workingMargins[2];
  marginbottom = l->workingMargins[3];
  if (imagecache_) imagecache_->Clear();
  imagedirty = 1;
  return true;
}

}  // namespace quillory
