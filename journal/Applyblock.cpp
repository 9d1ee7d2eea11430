#include "journal/Applyblock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Pages.h"
#include "core/Binio.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Numbers.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "dialogs/Services.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "render/Services.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

TObj* ResolveBlockPath(TObj& board, std::string_view path) {
  TObj* part = &board;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    if (slash == std::string_view::npos) return nullptr;
    part = part->children.Named(path.substr(0, slash));
    if (part == nullptr) return nullptr;
    path.remove_prefix(slash + 1);
  }
  return part;
}

std::string PagePositionAndIds(TObj& part) {
  const double p = part.pagePos;
  const double whole = std::floor(p);
  std::string text = DoubleText(part.GetPageId(static_cast<int32_t>(whole)) + (p - whole));
  for (int32_t i = 0; i < part.PageCount(); ++i) text += "," + std::to_string(part.GetPageId(i));
  return text;
}

namespace {

// A block of the types that end their data with a text: the bytes before the text and the text, after
// checking the type, the range count and that range items 0 and 1 (the data's size and the text's
// length) fit the data.
struct BlockParts {
  std::span<const uint8_t> head;
  std::string_view text;
};

std::optional<BlockParts> SplitBlock(const TRecArrayData& block, uint8_t type, size_t fewestRanges,
                                     size_t mostRanges) {
  const size_t n = block.Ranges.size();
  if (block.Type != type || n < fewestRanges || n > mostRanges) return std::nullopt;
  const int32_t total = block.Ranges[0];
  const int32_t textLength = block.Ranges[1];
  if (total < 0 || static_cast<size_t>(total) != block.Data.size() || textLength < 0 || textLength > total)
    return std::nullopt;
  const auto headLength = static_cast<size_t>(total - textLength);
  const std::span<const uint8_t> data(block.Data);
  return BlockParts{data.first(headLength),
                    std::string_view(reinterpret_cast<const char*>(data.data()) + headLength,
                                     static_cast<size_t>(textLength))};
}

constexpr size_t kAnyRanges = SIZE_MAX;

bool IsUndoSender(const TObj* sender) { return sender != nullptr && sender == JournalService().UndoPart(); }

// The scratch stream `name` of the file cache holding `bytes`, positioned at its start; none without a
// scratch container.
std::optional<TVFile> ScratchWith(const char* name, std::span<const uint8_t> bytes) {
  TPFile* scratch = FileM().scratchFile();
  if (scratch == nullptr) return std::nullopt;
  TVFile work(scratch, name);
  work.Clear();
  work.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  work.Seek(0);
  return work;
}

// --- Connector block sections ---

struct ConnectorRecord {
  double x = 0;
  double y = 0;
  uint32_t flags = 0;
  std::string valueName;
};

struct Connection {
  std::string partName;
  int32_t index = -1;
};

struct ConnectorSections {
  std::vector<ConnectorRecord> connectors;                    // section A
  std::optional<std::vector<std::vector<Connection>>> links;  // section B, when present
};

uint8_t ConnectorKindOfFlags(uint32_t flags) {
  switch (flags & 0x0D000000) {
    case 0x8000000:
      return 4;
    case 0x9000000:
      return 3;
    default:
      break;
  }
  switch (flags & 0x5000000) {
    case 0x5000000:
      return 2;
    case 0:
      return 0;
    case 0x4000000:
      return 5;
    default:
      return 1;
  }
}

// Both sections, every count and length checked against the bytes; none when they do not fill the
// bytes exactly.
std::optional<ConnectorSections> ReadConnectorSections(std::span<const uint8_t> bytes) {
  ConnectorSections sections;
  if (bytes.empty()) return sections;
  MemorySource source(bytes);
  ByteReader in(source);
  // A record takes at least x, y and the flags; a connection at least a name length and an index.
  const uint32_t n = in.Count(20);
  sections.connectors.resize(n);
  for (ConnectorRecord& k : sections.connectors) {
    k.x = in.F64();
    k.y = in.F64();
    k.flags = in.U32();
    if (k.flags & kConnectorLinkedBit) k.valueName = in.Text();
  }
  if (in.Ok() && in.Remaining() > 0) {
    auto& links = sections.links.emplace(in.Count(4));
    for (auto& list : links) {
      list.resize(in.Count(8));
      for (Connection& c : list) {
        c.partName = in.Text();
        c.index = in.I32();
      }
    }
  }
  if (!in.Ok() || in.Remaining() != 0) return std::nullopt;
  return sections;
}

// --- Parent/child records (layout beside PlacementRecords in journal/Recarray.cpp) ---

constexpr size_t kPlacementRecordSize = 60;

struct PlacementRecord {
  int32_t pageId = 0;
  int32_t index = 0;
  Placement values;
};

std::optional<std::vector<PlacementRecord>> ReadPlacementRecords(std::span<const uint8_t> bytes) {
  if (bytes.size() % kPlacementRecordSize != 0) return std::nullopt;
  MemorySource source(bytes);
  ByteReader in(source);
  std::vector<PlacementRecord> records(bytes.size() / kPlacementRecordSize);
  for (PlacementRecord& r : records) {
    r.pageId = in.I32();
    r.index = in.I32();
    r.values.alpha = in.I16();
    r.values.targetPage = in.I16();
    r.values.x = in.F64();
    r.values.y = in.F64();
    r.values.scaleX = in.F64();
    r.values.scaleY = in.F64();
    r.values.angle = in.F64();
    r.values.pagePos = in.F64();
  }
  if (!in.Ok()) return std::nullopt;
  return records;
}

bool SameValues(const Placement& a, const Placement& b) {
  return a.alpha == b.alpha && a.targetPage == b.targetPage && a.x == b.x && a.y == b.y &&
         a.scaleX == b.scaleX && a.scaleY == b.scaleY && a.angle == b.angle && a.pagePos == b.pagePos;
}

void TakeValues(Placement& to, const Placement& from) {
  TObj* part = to.part;
  to = from;
  to.part = part;
}

// The index of `part`'s placement in `list`; -1 when it has none there.
int32_t PlacementIndex(const PlacementList& list, const TObj* part) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->part == part) return static_cast<int32_t>(i);
  return -1;
}

// --- Page-list text ---

struct PageListText {
  int32_t from = 0;
  int32_t to = 0;
  double position = 0;
  std::vector<int32_t> ids;
};

template <class T>
bool ParseItemNumber(std::string_view item, T& value) {
  const char* end = item.data() + item.size();
  const auto [ptr, ec] = std::from_chars(item.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// "<from>,<to>,<position>,<id>,..."; none when it has fewer than 3 items or an item is no number (the
// position a finite one whose page ID part fits an int32).
std::optional<PageListText> ParsePageListText(std::string_view text) {
  std::vector<std::string_view> items;
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    items.push_back(
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  PageListText parsed;
  if (items.size() < 3 || !ParseItemNumber(items[0], parsed.from) || !ParseItemNumber(items[1], parsed.to) ||
      !ParseItemNumber(items[2], parsed.position) || !std::isfinite(parsed.position) ||
      std::fabs(parsed.position) >= 2147483647.0)
    return std::nullopt;
  parsed.ids.resize(items.size() - 3);
  for (size_t i = 3; i < items.size(); ++i)
    if (!ParseItemNumber(items[i], parsed.ids[i - 3])) return std::nullopt;
  return parsed;
}

std::string InkStreamName(int32_t page) { return "DrawData." + std::to_string(page); }

// The index at which a page with ID `newId` goes: after the nearest page before it in the recorded
// order that the container has, past the pages there whose IDs are not greater, unless that reaches the
// nearest recorded page after it that the container has.
int32_t InsertionIndex(TObj& container, const std::vector<int32_t>& recorded, int32_t newId) {
  const auto at = std::find(recorded.begin(), recorded.end(), newId);
  int32_t w = -1;
  for (auto it = at; it != recorded.begin();) {
    const int32_t page = container.FindPageById(*--it);
    if (page < container.PageCount()) {
      w = page;
      break;
    }
  }
  int32_t v = container.PageCount();
  if (at != recorded.end())
    for (auto it = at + 1; it != recorded.end(); ++it) {
      const int32_t page = container.FindPageById(*it);
      if (page < container.PageCount()) {
        v = page;
        break;
      }
    }
  int32_t index = w + 1;
  while (index < v && container.GetPageId(index) <= newId) ++index;
  return index == v ? w + 1 : index;
}

// Moves the ink streams of the pages from `from` down to `index` one page on, and empties the one of
// `index`, for a page inserted there.
void ShiftInkForInsert(TPFile& file, int32_t pageCount, int32_t index) {
  for (int32_t n = pageCount - 1; n >= index; --n) file.RenameStream(InkStreamName(n), InkStreamName(n + 1));
  TVFile(&file, InkStreamName(index)).Clear();
}

// The ink streams follow a page moved from `from` to `to` (`to` < `from`).
void MoveInk(TPFile& file, int32_t from, int32_t to) {
  const std::string parked = InkStreamName(from) + "*";
  file.RenameStream(InkStreamName(from), parked);
  for (int32_t j = from - 1; j >= to; --j) file.RenameStream(InkStreamName(j), InkStreamName(j + 1));
  file.RenameStream(parked, InkStreamName(to));
}

// Brings the pages of `container` into the recorded order: a page ranks as its ID in `recorded`, a page
// not recorded as the page before it; pages of equal rank keep their order. Returns whether a page moved.
bool OrderPages(TObj& container, const std::vector<int32_t>& recorded, TObj* sender, TPFile* ink) {
  std::unordered_map<int32_t, int32_t> rankOf;
  for (size_t i = 0; i < recorded.size(); ++i) rankOf.emplace(recorded[i], static_cast<int32_t>(i));
  std::vector<std::pair<int32_t, int32_t>> wanted;  // (rank, page ID)
  int32_t rank = -1;
  for (int32_t i = 0; i < container.PageCount(); ++i) {
    const int32_t id = container.GetPageId(i);
    if (const auto it = rankOf.find(id); it != rankOf.end()) rank = it->second;
    wanted.emplace_back(rank, id);
  }
  std::stable_sort(wanted.begin(), wanted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  bool moved = false;
  for (int32_t v = 0; v < static_cast<int32_t>(wanted.size()); ++v) {
    const int32_t id = wanted[static_cast<size_t>(v)].second;
    if (container.GetPageId(v) == id) continue;
    const int32_t w = container.FindPageById(id);
    if (w >= container.PageCount()) continue;
    if (!moved && ink != nullptr) WhiteboardService().FreeDrawDataCaches(false);
    moved = true;
    container.MovePage(w, v, sender);
    if (ink != nullptr) MoveInk(*ink, w, v);
  }
  return moved;
}

// --- Part blocks ---

// After a part joined the board or took another's place: connectors, run engine, shown state, page list.
void SettlePlacedPart(TObj& board, TObj& part, TObj* sender) {
  part.UpdateConnectors(sender);
  RunServices& run = RunService();
  run.InitPartTreeForRun(part);
  run.PageChanged(part, static_cast<int32_t>(std::floor(part.pagePos)));
  if (board.IsOnCurrentPages(&part)) {
    run.MarkPartShown(part);
    part.MarkChanged();
  }
  DocfilesService().InvalidatePartPages(part, -1);
}

struct PartBlockResult {
  std::unique_ptr<TObj> oldState;  // a parentless clone of the part that was at the path
  std::string path;                // the path of the part there now, else of the one that was
  bool applied = false;            // false: the block was bad and nothing changed
};

// Applies a part block; with `exchange` also keeps what the block's opposite needs.
PartBlockResult PutPart(const TRecArrayData& block, TObj& board, int32_t pageId, TObj* sender,
                        bool exchange) {
  PartBlockResult result;
  const std::optional<BlockParts> parts = SplitBlock(block, btPart, 2, kAnyRanges);
  if (!parts) return result;
  const std::string_view path = parts->text;
  if (!path.empty() && path.back() != '/') return result;
  TObj* parent = nullptr;
  TObj* existing = nullptr;
  if (!path.empty()) {
    const size_t cut = path.find_last_of('/', path.size() - 2);
    const size_t nameStart = cut == std::string_view::npos ? 0 : cut + 1;
    parent = ResolveBlockPath(board, path.substr(0, nameStart));
    if (parent != nullptr)
      existing = parent->children.Named(path.substr(nameStart, path.size() - 1 - nameStart));
  }
  int32_t page = parent != nullptr ? parent->FindPageById(pageId) : -1;
  if (parent == nullptr || page >= parent->PageCount()) page = -1;

  std::unique_ptr<TObj> loaded;
  if (!parts->head.empty()) {
    loaded = TObj::OpenFromStream(parts->head);
    if (loaded->kind == 0) return result;
  }
  result.applied = true;
  if (exchange && existing != nullptr) {
    result.path = existing->GetRelativePathPrefix(&board);
    result.oldState = TObj::Clone(*existing, true, -1);
  }
  TObj* placed = nullptr;
  if (loaded != nullptr) {
    if (existing != nullptr) {
      placed = &TObj::ReplaceWith(*existing, *loaded, false, sender);
      if (page != -1)
        if (Placement* k = placed->GetPlacement(page)) {
          k->alpha = static_cast<int16_t>(loaded->alpha);
          k->x = loaded->x;
          k->y = loaded->y;
          k->scaleX = loaded->scaleX;
          k->scaleY = loaded->scaleY;
          k->angle = loaded->angle;
          k->pagePos = loaded->pagePos;
        }
      SettlePlacedPart(board, *placed, sender);
    } else if (parent != nullptr && page != -1) {
      placed = &TObj::Clone(*parent, *loaded, page);
      // A received part that was given a unique name here: the peers learn the new name.
      if (placed->name != loaded->name)
        JournalService().NotifyPartRenamed(loaded->name, *placed, exchange ? sender : nullptr);
      SettlePlacedPart(board, *placed, sender);
    }
    loaded.reset();
    if (exchange && (existing == nullptr || page != -1))
      JournalService().NotifyPartAddedOrRemoved(result.oldState.get(), placed, page, sender);
  } else if (existing != nullptr) {
    existing->RemoveFromPage(page, sender);
  }
  if (exchange) {
    // The part removed from its last page has left the tree: only a path lookup tells.
    if (placed == nullptr) placed = ResolveBlockPath(board, path);
    if (placed != nullptr && placed != &board) result.path = placed->GetRelativePathPrefix(&board);
  }
  return result;
}

}  // namespace

// --- Pictures, streams, information ---

namespace {

// The part alone as it looks on `page`, which need not be the page it shows: the redo of a picture
// change on another page must bring back that page's picture. The part stands on the page for the
// drawing only.
void DrawSelfOnPage(TObj& part, int32_t page, TImg& image) {
  const int32_t index = part.pageIndex;
  const double position = part.pagePos;
  part.pageIndex = page;
  part.pagePos = page;
  RenderService().DrawSelfToImage(part, image);
  part.pageIndex = index;
  part.pagePos = position;
}

}  // namespace

void TRecArrayData::ApplyImageData(TObj& board, int32_t pageId, TObj* sender) {
  const std::optional<BlockParts> parts = SplitBlock(*this, btImage, 3, 3);
  if (!parts) return;
  TObj* part = ResolveBlockPath(board, parts->text);
  const int32_t page = part != nullptr ? part->FindPageById(pageId) : kNoPageId;
  if (part == nullptr || page >= part->PageCount()) return;
  std::optional<TVFile> work = ScratchWith("*TempImgRecObj", parts->head);
  if (!work) return;
  TImg image(part->width, part->height);
  image.LoadFromStream(&*work);
  std::unique_ptr<TImg> old;
  if (IsUndoSender(sender)) {
    old = std::make_unique<TImg>(part->width, part->height);
    DrawSelfOnPage(*part, page, *old);
  }
  const KindHandlers& handlers = KindTable(part->kind);
  if (part->kindData != nullptr) {
    if (IsPictureKind(part->kind) && handlers.SetPageImage)
      handlers.SetPageImage(*part->kindData, page, image, sender);
    else if (part->kind == kindExecution && handlers.SetImage)
      handlers.SetImage(*part->kindData, image);
  }
  part->MarkChanged();
  work->Clear();
  const TImg none;
  JournalService().NotifyImageChanged(*part, image, page, sender, old ? *old : none);
  if (old) SetImage(part, old.get(), Ranges[2]);
}

void TRecArrayData::ApplyStreamData(TObj& board, TObj*) {
  const std::optional<BlockParts> parts = SplitBlock(*this, btStream, 2, 2);
  if (!parts || !board.container) return;
  const size_t comma = parts->text.find(',');
  if (comma == std::string_view::npos) return;
  const std::string_view suffix = parts->text.substr(comma + 1);
  // Only a part's numbered streams travel this way: a suffix never reaches another part's streams.
  if (suffix.size() < 2 || suffix[0] != '!' ||
      !std::all_of(suffix.begin() + 1, suffix.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return;
  TObj* part = ResolveBlockPath(board, parts->text.substr(0, comma));
  if (part == nullptr) return;
  const std::string name = part->GetFullPath() + std::string(suffix);
  TVFile stream(board.container.get(), name);
  stream.Clear();
  stream.Write(parts->head.data(), static_cast<int64_t>(parts->head.size()));
  part->ReloadContent(name, nullptr);
  part->FireEvent(SysVarCode::Text);
  part->FireEvent(SysVarCode::Data);
}

void TRecArrayData::ApplyPartInfo(TObj& board, TObj* sender) {
  const std::optional<BlockParts> parts = SplitBlock(*this, btPartInfo, 2, 2);
  if (!parts) return;
  TObj* part = ResolveBlockPath(board, parts->text);
  if (part == nullptr) return;
  std::optional<TVFile> work = ScratchWith("SetChangeObjInfo1", parts->head);
  if (!work) return;
  if (IsUndoSender(sender)) SetPartInfo(part);
  part->LoadSnapshot(*work);
  work->Clear();
  JournalService().NetSendPartInfo(*part, sender);
  DialogsServices& dialogs = DialogsService();
  dialogs.HintEditUpdateDisplay();
  dialogs.AnimEditUpdateDisplay();
}

// --- Whole parts ---

void TRecArrayData::ApplyPartData(TObj& board, int32_t pageId, TObj* sender) {
  PutPart(*this, board, pageId, sender, false);
}

int32_t TRecArrayData::ExchangePartData(TObj& board, TObj* sender) {
  PartBlockResult result = PutPart(*this, board, Param, sender, true);
  if (!result.applied) return 1;
  std::vector<uint8_t> document;
  if (result.oldState != nullptr) result.oldState->SaveToMemoryStream(document, 100);
  SetWithText(btPart, std::move(document), result.path, {});
  return 1;
}

// --- Page lists ---

void TRecArrayData::ApplyPageList(TObj& container, TObj* sender, bool exchange) {
  const std::optional<BlockParts> parts = SplitBlock(*this, btPageList, 2, kAnyRanges);
  if (!parts) return;
  const std::optional<PageListText> text = ParsePageListText(parts->text);
  if (!text) return;
  const bool inserting = text->from == kNoPageId;
  std::unique_ptr<TObj> pageDocument;
  if (inserting && !parts->head.empty()) {
    pageDocument = TObj::OpenFromStream(parts->head);
    // A picture container takes only a picture's page.
    if (pageDocument->kind == 0 || pageDocument->PageCount() < 1 ||
        (IsPictureKind(container.kind) && !IsPictureKind(pageDocument->kind)))
      return;
  }
  const std::string remembered = PagePositionAndIds(container);
  WhiteboardServices& whiteboard = WhiteboardService();
  TObj* shown = ShellService().DocumentRoot();
  TPFile* shownInk = &container == shown ? container.container.get() : nullptr;

  std::unique_ptr<TObj> extracted;
  if (inserting) {
    // Deleting the last page of a part only empties it, so the page may still carry the id: it takes its
    // content back in place, and the part never holds one id twice.
    const int32_t kept = container.FindPageById(text->to);
    const bool inPlace = kept < container.PageCount();
    const int32_t index = inPlace ? kept : InsertionIndex(container, text->ids, text->to);
    const std::string name = pageDocument ? pageDocument->GetPageName(0) : std::string();
    if (!inPlace && &container == RunService().RunningRoot() && container.container) {
      whiteboard.FreeDrawDataCaches(false);
      ShiftInkForInsert(*container.container, container.PageCount(), index);
      container.InsertPage(index, name, text->to);
      container.FirePageCountChanged();
    } else if (!inPlace) {
      container.InsertPage(index, name, text->to);
    }
    if (pageDocument) {
      container.RestorePage(*pageDocument, index);
      container.SetPageDuration(index, pageDocument->anim.pageTime);
      container.StorePageEffect(index, pageDocument->anim.defaultEffect);
      pageDocument.reset();
    }
    whiteboard.LoadPageInk();
    container.MarkChanged();
    JournalService().NotifyPageListChanged(container, kNoPageId, text->to, sender);
  } else if (const int32_t t = container.FindPageById(text->from);
             text->to == kNoPageId && t < container.PageCount()) {
    if (exchange) extracted = container.ExtractPage(t);
    if (shownInk != nullptr) whiteboard.FreeDrawDataCaches(false);
    container.DeletePage(t, sender);
    if (shownInk != nullptr) {
      container.FirePageCountChanged();
      whiteboard.LoadPageInk();
      container.MarkChanged();
    }
  }

  if (OrderPages(container, text->ids, sender, shownInk) && shownInk != nullptr) whiteboard.LoadPageInk();

  NetServices& net = NetService();
  const bool heldByInput =
      sender != nullptr && sender == net.ReceivePart() && container.parent == nullptr && net.HoldsPageInput();
  if (!heldByInput) {
    const double whole = std::floor(text->position);
    const int32_t page = container.FindPageById(static_cast<int32_t>(whole));
    if (page < container.PageCount()) container.GoToPagePos(sender, -1, page + (text->position - whole));
  }

  if (exchange) {
    std::vector<uint8_t> document;
    if (extracted) extracted->SaveToMemoryStream(document, 100);
    SetWithText(btPageList, std::move(document),
                std::to_string(text->to) + "," + std::to_string(text->from) + "," + remembered, {});
  } else if (inserting && static_cast<int32_t>(text->ids.size()) < container.PageCount()) {
    // The peers' list lacked pages this board has: send them the whole list.
    const int32_t first = container.GetPageId(0);
    JournalService().NotifyPageListChanged(container, first, first, nullptr);
  }
}

// --- Connectors ---

void TRecArrayData::ApplyConnectorData(TObj& board, TObj* sender) {
  const std::optional<BlockParts> parts = SplitBlock(*this, btConnectors, 2, 2);
  if (!parts) return;
  std::optional<ConnectorSections> sections = ReadConnectorSections(parts->head);
  if (!sections) return;
  TObj* part = ResolveBlockPath(board, parts->text);
  if (part == nullptr) return;
  if (IsUndoSender(sender)) SetConnectors(part);
  for (int32_t i = static_cast<int32_t>(part->connectors.size()) - 1; i >= 0; --i)
    part->DeleteConnector(i, sender);
  for (const ConnectorRecord& record : sections->connectors) {
    auto k = std::make_unique<TConnector>();
    k->owner = part;
    k->localX = record.x;
    k->localY = record.y;
    k->radius = static_cast<int32_t>(record.flags & 0xFFFF);
    k->kind = ConnectorKindOfFlags(record.flags);
    TConnector& added = *part->connectors.emplace_back(std::move(k));
    // Linked after joining the list, so that the variable learns its first connector.
    if (record.flags & kConnectorLinkedBit) added.LinkValueByName(record.valueName);
    added.UpdateWorldPos();
  }
  // Connections name sibling parts: a board root has none to look in.
  if (sections->links && part->parent != nullptr && sections->links->size() == part->connectors.size())
    for (size_t i = 0; i < part->connectors.size(); ++i)
      for (const Connection& c : (*sections->links)[i]) {
        TObj* other = part->parent->children.Named(c.partName);
        if (other != nullptr && c.index >= 0 && static_cast<size_t>(c.index) < other->connectors.size())
          part->connectors[i]->ConnectTo(*other->connectors[static_cast<size_t>(c.index)], sender);
      }
  part->MarkChanged();
}

// --- Placements on the parent's pages ---

void TRecArrayData::ApplyParentChildData(TObj& board, TObj* sender) {
  const std::optional<BlockParts> parts = SplitBlock(*this, btParentChild, 2, 2);
  if (!parts) return;
  const std::optional<std::vector<PlacementRecord>> records = ReadPlacementRecords(parts->head);
  if (!records) return;
  TObj* part = ResolveBlockPath(board, parts->text);
  if (part == nullptr || part->parent == nullptr) return;
  TObj& parent = *part->parent;
  if (IsUndoSender(sender)) SetParentChildData(part);

  std::vector<uint8_t> seen(static_cast<size_t>(parent.PageCount()), 0);
  std::vector<uint8_t> changed(seen.size(), 0);
  for (const PlacementRecord& r : *records) {
    const int32_t page = parent.FindPageById(r.pageId);
    if (page >= parent.PageCount()) continue;
    seen[static_cast<size_t>(page)] = 1;
    PlacementList& list = parent.EnsurePageList(page);
    const int32_t size = static_cast<int32_t>(list.size());
    int32_t at = PlacementIndex(list, part);
    if (at < 0) {
      at = r.index >= 0 && r.index <= size ? r.index : size;
      list.insert(list.begin() + at, std::make_unique<Placement>(Placement{part}));
      changed[static_cast<size_t>(page)] = 1;
    } else if (at == r.index) {
      if (!SameValues(*list[static_cast<size_t>(at)], r.values)) changed[static_cast<size_t>(page)] = 1;
    } else {
      const int32_t to = std::clamp(r.index, 0, size - 1);
      std::unique_ptr<Placement> moving = std::move(list[static_cast<size_t>(at)]);
      list.erase(list.begin() + at);
      list.insert(list.begin() + to, std::move(moving));
      at = to;
      changed[static_cast<size_t>(page)] = 1;
    }
    TakeValues(*list[static_cast<size_t>(at)], r.values);
  }
  for (int32_t page = 0; page < parent.PageCount(); ++page) {
    PlacementList* list = parent.PageList(page);
    if (seen[static_cast<size_t>(page)] || list == nullptr) continue;
    const int32_t at = PlacementIndex(*list, part);
    if (at < 0) continue;
    list->erase(list->begin() + at);
    if (list->empty()) parent.pages[static_cast<size_t>(page)].placements.reset();
    changed[static_cast<size_t>(page)] = 1;
  }

  TObj* shown = ShellService().DocumentRoot();
  if (shown != nullptr && shown->IsVisibleAtPagePos(part, shown->pagePos))
    part->anim.runFlags |= 0x10;
  else
    part->anim.runFlags &= ~0x10;
  DocfilesServices& pageList = DocfilesService();
  if (&parent == shown) {
    for (int32_t page = 0; page < parent.PageCount(); ++page)
      if (changed[static_cast<size_t>(page)]) pageList.InvalidatePartPages(*part, page);
  } else {
    pageList.InvalidatePartPages(*part, -1);
  }
  JournalService().NetSendPartStructure(*part, sender);
  part->ApplyPlacement(sender);
}

}  // namespace quillory
