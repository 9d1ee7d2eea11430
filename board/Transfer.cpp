// Moving parts between documents as data for board sharing and the journal: emptying a part before a
// whole board arrives, the kind-data streams sent and taken up, pages cut out and put back as one-page
// documents, and the NetImageData block of a part's look.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "board/Connector.h"
#include "board/Kinddata.h"
#include "board/Netimage.h"
#include "board/Obj.h"
#include "core/Binio.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "run/Services.h"
#include "script/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

// The largest side a part can have; a received size beyond it is no size of a peer's part.
constexpr int32_t kMaxSide = 10000;

TPFile* DocumentOf(const TObj& part) { return part.root ? part.root->container.get() : nullptr; }

// The byte size of the part's picture as raw pixels.
uint64_t RawSize(const TObj& part) {
  return static_cast<uint64_t>(std::max(part.width, 0)) * static_cast<uint64_t>(std::max(part.height, 0)) * 4;
}

// The stream in which the kind keeps the look as raw pixels; "" for kinds without one.
std::string RenderStreamName(const TObj& part) {
  switch (part.kind) {
    case kindText:
    case kindTable:
    case kindMetafile:
      return part.GetFullPath() + "!2";
    case kindExecution:
      return part.GetFullPath() + "!0";
    default:
      return "";
  }
}

// The w x h raw picture of the stream (one colour when it holds at most 4 bytes).
std::unique_ptr<TImg> ReadRaw(TVFile& stream, int32_t w, int32_t h) {
  const TRect r{0, 0, w, h};
  return TImg::CreateFromStreamRegion(&stream, r, r);
}

// An ImageBlob decoded into a transparent w x h image; damaged bytes leave it transparent.
std::unique_ptr<TImg> DecodeBlob(const std::vector<uint8_t>& bytes, int32_t w, int32_t h) {
  auto img = std::make_unique<TImg>(w, h);
  if (img->HasPixels()) img->LoadFromMemory(bytes.data(), bytes.size());
  return img;
}

void ReplaceBytes(TVFile& stream, std::span<const uint8_t> bytes) {
  stream.Clear();
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void WriteRaw(TVFile& stream, const TImg& img) {
  if (!img.HasPixels()) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(img.pixels());
  ReplaceBytes(stream, {bytes, static_cast<size_t>(img.width()) * static_cast<size_t>(img.height()) * 4});
}

// The whole stream, or nothing when the document lacks it or it cannot be read.
std::vector<uint8_t> StreamBytes(TPFile& file, const std::string& name) {
  if (!file.HasStream(name)) return {};
  return TVFile(&file, name).ReadWhole().value_or(std::vector<uint8_t>{});
}

// The value of the suffix's leading decimal digits; none without a digit or above the int32 range.
std::optional<int32_t> CheckedLeadingNumber(const std::string& suffix) {
  int64_t n = 0;
  size_t digits = 0;
  for (char c : suffix) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > INT32_MAX) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<int32_t>(n);
}

// The look of the part as a w x h image: from the render stream when it holds the raw picture, else
// from "<path>!1", which then also refreshes the render stream. An execution part's render stream is its
// stored picture and is never replaced here.
std::unique_ptr<TImg> TakeLook(TObj& part, TPFile& file) {
  const std::string render = RenderStreamName(part);
  const bool hasRender = !render.empty() && file.HasStream(render);
  if (hasRender) {
    TVFile stream(&file, render);
    if (static_cast<uint64_t>(stream.GetSize()) == RawSize(part))
      return ReadRaw(stream, part.width, part.height);
  }
  std::unique_ptr<TImg> look;
  const std::string lookName = part.GetFullPath() + "!1";
  if (file.HasStream(lookName) && static_cast<uint64_t>(TVFile(&file, lookName).GetSize()) == RawSize(part)) {
    TVFile stream(&file, lookName);
    look = ReadRaw(stream, part.width, part.height);
  } else {
    look = DecodeBlob(StreamBytes(file, lookName), part.width, part.height);
  }
  if (!render.empty() && part.kind != kindExecution) {
    TVFile stream(&file, render);
    WriteRaw(stream, *look);
  }
  return look;
}

// The look packed as an ImageBlob at quality 100 through the file cache's work stream.
std::vector<uint8_t> PackLook(TImg& look) {
  TPFile* scratch = FileM().scratchFile();
  if (scratch == nullptr) return {};
  TVFile work(scratch, "*TmpImageData");
  work.Clear();
  look.SaveToStream(&work, 100);
  std::vector<uint8_t> bytes = work.ReadWhole().value_or(std::vector<uint8_t>{});
  work.Clear();
  return bytes;
}

}  // namespace

// --- Emptying a part ---

void TObj::ReleaseContents() {
  TObj* net = NetService().ReceivePart();
  JournalService().StopAllPlayers();
  RunService().SetRunningRoot(nullptr);
  // The part's own connectors are cut first: a record may connect them to its children's, which a
  // disconnection after the children were gone would still visit.
  while (!connectors.empty()) {
    TConnector& k = *connectors.back();
    k.SetValueIndex(-1);
    k.DisconnectAll(net);
    connectors.pop_back();
  }
  // The page lists go below in any case. Dropped before the children, they spare each leaving child a
  // search through them, which costs the square of the parts on a page; nothing a child's destruction
  // calls reads its parent's placements.
  for (PageEntry& page : pages) page.placements.reset();
  DestroyChildren(false);
  if (!scriptData.script.empty()) {
    scriptData.script.clear();
    ScriptService().CompilePart(*this, false);
  }
  while (!scriptData.variables.empty()) scriptData.variables.pop_back();
  pageAttributes.pageDurations.reset();
  pageAttributes.pageEffects.reset();
  scriptRegistry.clear();
  scriptData.events.clear();
  while (!scriptData.equations.empty()) scriptData.equations.pop_back();
  DeleteKindData(*this);
  pages.clear();
  pageAttributes.pageIds.reset();
  pageAttributes.pageIdCacheId = -1;
  pageAttributes.pageIdCacheIndex = -1;
  placementIndexCache.clear();
  RunService().SetRunningRoot(this);
}

// --- Kind-data streams ---

std::optional<std::string> TObj::GetTransferStreamName(const std::string& name) {
  const std::string path = GetFullPath();
  const size_t bang = name.find('!');
  if (bang != path.size() || name.compare(0, bang, path) != 0) return std::nullopt;
  const std::string suffix = name.substr(bang + 1);
  std::string wanted;
  if (IsPictureKind(kind) || kind == kindTool) {
    const std::optional<int32_t> n = CheckedLeadingNumber(suffix);
    if (!n) return name;
    wanted = path + "!" + std::to_string(*n);
  } else if ((kind == kindText && suffix == "1") ||
             ((kind == kindExecution || kind == kindShape) && suffix == "0")) {
    wanted = name;
  } else {
    return name;
  }
  TPFile* file = DocumentOf(*this);
  if (file == nullptr || !file->HasStream(wanted)) return wanted;
  TVFile stream(file, wanted);
  const auto size = static_cast<uint64_t>(stream.GetSize());
  const bool raw = size != 0 && (size <= 4 || size == RawSize(*this));
  if (!raw) return wanted;
  const std::unique_ptr<TImg> picture = ReadRaw(stream, width, height);
  TVFile packed(file, "*" + wanted);
  packed.Clear();
  picture->SaveToStream(&packed, 100);
  return "*" + wanted;
}

void TObj::ReloadContent(const std::string& name, std::vector<std::pair<std::string, TObj*>>* received) {
  ReopenStreams();
  if (kindData) {
    const KindHandlers& h = KindTable(kind);
    switch (kind) {
      case kindPen:
      case kindPaint:
      case kindFigure:
      case kindRecording:
      case kindTable:
        if (h.Reload) h.Reload(*kindData);
        break;
      case kindText:
        if (h.Reload) h.Reload(*kindData);
        if (h.MarkChanged) h.MarkChanged(*kindData, NetService().ReceivePart());
        break;
      case kindExecution:
        if (h.FreeReadCache) h.FreeReadCache(*kindData);
        if (h.FreeEditImage) h.FreeEditImage(*kindData);
        if (h.UpdateKind) h.UpdateKind(*kindData);
        break;
      default:
        break;
    }
  }
  if (kind == kindMetafile)
    if (TPFile* file = DocumentOf(*this); file && file->HasStream(RenderStreamName(*this)))
      TVFile(file, RenderStreamName(*this)).Clear();
  MarkChanged();
  if (received)
    for (auto& entry : *received)
      if (entry.second == this) entry.second = nullptr;
  DocfilesService().InvalidateObject(*this, name);
}

// --- Pages as one-page documents ---

namespace {

// The w x h picture of a picture part's page, read through its kind data; none without kind data or
// without the hook.
std::unique_ptr<TImg> PageImage(TObj& part, int32_t page, int32_t w, int32_t h) {
  TPFile* file = DocumentOf(part);
  auto stream = part.kindData ? KindTable(part.kind).GetPageImageStream : nullptr;
  if (file == nullptr || stream == nullptr) return nullptr;
  TVFile pixels(file, stream(*part.kindData, page));
  return ReadRaw(pixels, w, h);
}

void SetPageImage(TObj& part, int32_t page, const TImg& image, TObj* sender) {
  if (!part.kindData) return;
  if (auto set = KindTable(part.kind).SetPageImage) set(*part.kindData, page, image, sender);
}

// Every field of the keyframe but the part it places.
void CopyKeyframe(Placement& to, const Placement& from) {
  TObj* placed = to.part;
  to = from;
  to.part = placed;
}

// Copies a non-empty ink layer between documents.
void CopyInk(TPFile& from, const std::string& fromName, TPFile& to, const std::string& toName) {
  if (!from.HasStream(fromName)) return;
  TVFile source(&from, fromName);
  if (source.GetSize() == 0) return;
  TVFile dest(&to, toName);
  source.CopyTo(&dest);
}

// A one-page document whose keyframes all place its own children.
bool IsOnePageDocument(const TObj& doc) {
  if (doc.parent != nullptr || !doc.container || doc.PageCount() < 1) return false;
  if (const PlacementList* list = doc.PageList(0))
    for (const auto& k : *list)
      if (k->part == nullptr || k->part->parent != &doc) return false;
  return true;
}

}  // namespace

std::unique_ptr<TObj> TObj::ExtractPage(int32_t page) {
  if (PageCount() == 0) return nullptr;
  const int32_t i = std::clamp(page, 0, PageCount() - 1);
  std::unique_ptr<TObj> doc = CreateRoot(name, kind);
  doc->SetSizeCentered(width, height, nullptr);
  doc->x = x;
  doc->y = y;
  doc->scaleX = scaleX;
  doc->scaleY = scaleY;
  doc->angle = angle;
  doc->alpha = alpha;
  if (IsPictureKind(kind))
    if (const std::unique_ptr<TImg> picture = PageImage(*this, i, width, height))
      SetPageImage(*doc, 0, *picture, nullptr);
  doc->pages[0].text = pages[static_cast<size_t>(i)].text;
  doc->RebuildPageIds();
  if (const PlacementList* list = PageList(i); list && !list->empty()) {
    RunServices& run = RunService();
    TObj* running = run.RunningRoot();
    run.SetRunningRoot(doc.get());
    for (const auto& k : *list) {
      TObj& clone = Clone(*doc, *k->part, -1);
      if (Placement* copied = clone.GetPlacement(0)) CopyKeyframe(*copied, *k);
    }
    run.SetRunningRoot(running);
  }
  if (parent == nullptr && container)
    CopyInk(*container, "DrawData." + std::to_string(i), *doc->container, "DrawData.0");
  doc->anim = anim;
  if (pageAttributes.pageDurations) doc->anim.pageTime = pageAttributes.DurationAt(i, anim.pageTime);
  if (pageAttributes.pageEffects) doc->anim.defaultEffect = pageAttributes.EffectAt(i, anim.defaultEffect);
  doc->scriptData.script = scriptData.script;
  ScriptService().CompilePart(*doc, false);
  return doc;
}

bool TObj::RestorePage(TObj& doc, int32_t page) {
  if (page < 0 || page >= PageCount() || !IsOnePageDocument(doc)) return false;
  if (IsPictureKind(kind) && !IsPictureKind(doc.kind)) return false;
  TObj* net = NetService().ReceivePart();
  SetPageName(page, doc.GetPageName(0));
  if (IsPictureKind(kind))
    if (const std::unique_ptr<TImg> picture = PageImage(doc, 0, width, height))
      SetPageImage(*this, page, *picture, net);
  if (const PlacementList* list = doc.PageList(0))
    for (const auto& k : *list) {
      Placement* restored = nullptr;
      if (TObj* child = children.NamedIgnoringCase(k->part->name)) {
        restored = EnsurePageList(page).emplace_back(std::make_unique<Placement>(Placement{child})).get();
      } else {
        restored = Clone(*this, *k->part, page).GetPlacement(page);
        if (restored == nullptr) break;
      }
      CopyKeyframe(*restored, *k);
    }
  if (parent == nullptr && container && doc.container->HasStream("DrawData.0") &&
      TVFile(doc.container.get(), "DrawData.0").GetSize() > 0) {
    WhiteboardService().FreeDrawDataCaches(false);
    CopyInk(*doc.container, "DrawData.0", *container, "DrawData." + std::to_string(page));
  }
  return true;
}

// --- The look for board sharing ---

std::optional<std::vector<uint8_t>> TObj::GetNetImageData(int32_t* offset) {
  if (kindData && (kind == kindText || kind == kindTable || kind == kindMetafile))
    if (auto render = KindTable(kind).RenderIfOutdated) render(*kindData);
  TPFile* file = DocumentOf(*this);
  if (offset == nullptr || file == nullptr || *offset < 0) return std::nullopt;
  if (kind == kindExecution && kindData)
    if (auto drop = KindTable(kind).FreeEditImage) drop(*kindData);

  const std::vector<uint8_t> look = PackLook(*TakeLook(*this, *file));
  const std::vector<uint8_t> content =
      kind == kindText ? StreamBytes(*file, GetFullPath() + "!0") : std::vector<uint8_t>{};
  NetImageData data;
  data.look = look;
  data.text = content;
  data.scaleX = scaleX;
  data.scaleY = scaleY;
  if (parent)
    for (int32_t i = 0; i < parent->PageCount(); ++i)
      if (const Placement* k = GetPlacement(i))
        data.parentKeyframes.push_back({parent->GetPageId(i), k->scaleX, k->scaleY});
  std::unordered_map<const TObj*, int32_t> numbers;
  for (const auto& child : children) {
    numbers.emplace(child.get(), static_cast<int32_t>(data.childNames.size()));
    data.childNames.push_back(child->name);
  }
  for (int32_t i = 0; i < PageCount(); ++i) {
    const PlacementList* list = PageList(i);
    if (list == nullptr) continue;
    for (const auto& k : *list) {
      const auto it = numbers.find(k->part);
      if (it == numbers.end()) continue;
      data.childKeyframes.push_back({GetPageId(i), it->second, k->x, k->y, k->scaleX, k->scaleY, k->angle});
    }
  }

  std::vector<uint8_t> block;
  VectorSink sink(block);
  ByteWriter out(sink, static_cast<uint64_t>(*offset));
  WriteNetImageData(data, out);
  if (!out.Ok() || out.Pos() > static_cast<uint64_t>(INT32_MAX)) return std::nullopt;
  *offset = static_cast<int32_t>(out.Pos());
  return block;
}

bool TObj::ApplyNetImageData(std::span<const uint8_t> block, int32_t w, int32_t h, bool fullForm) {
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return false;
  std::optional<NetImageData> full;
  std::optional<NetImageShort> brief;
  if (fullForm)
    full = ReadNetImageData(block);
  else
    brief = ReadNetImageShort(block);
  TPFile* file = DocumentOf(*this);
  if ((!full && !brief) || file == nullptr) return false;

  TObj* net = NetService().ReceivePart();
  if (w != width || h != height) SetSizeCentered(w, h, net);
  const std::string path = GetFullPath();
  {
    TVFile lookStream(file, path + "!1");
    ReplaceBytes(lookStream, full ? full->look : brief->look);
  }
  if (full && kind == kindText && !full->text.empty()) {
    TVFile content(file, path + "!0");
    ReplaceBytes(content, full->text);
    if (kindData)
      if (auto reload = KindTable(kind).Reload) reload(*kindData);
  }
  const std::string render = RenderStreamName(*this);
  if (!render.empty() && file->HasStream(render) && TVFile(file, render).GetSize() > 0) {
    const std::unique_ptr<TImg> look = DecodeBlob(StreamBytes(*file, path + "!1"), width, height);
    TVFile stream(file, render);
    WriteRaw(stream, *look);
  }

  if (full) {
    if (parent)
      for (const NetParentKeyframe& r : full->parentKeyframes) {
        const int32_t page = parent->FindPageById(r.pageId);
        if (page < 0 || page >= parent->PageCount()) continue;
        if (Placement* k = GetPlacement(page)) {
          k->scaleX = r.scaleX;
          k->scaleY = r.scaleY;
        }
      }
    std::vector<TObj*> found(full->childNames.size(), nullptr);
    std::vector<TObj*> touched;
    for (const NetChildKeyframe& r : full->childKeyframes) {
      const int32_t page = FindPageById(r.pageId);
      if (page < 0 || page >= PageCount() || r.child < 0 || static_cast<size_t>(r.child) >= found.size())
        continue;
      TObj*& child = found[static_cast<size_t>(r.child)];
      if (child == nullptr) {
        child = children.Named(full->childNames[static_cast<size_t>(r.child)]);
        if (child) touched.push_back(child);
      }
      if (child == nullptr) continue;
      if (Placement* k = child->GetPlacement(page)) {
        k->x = r.x;
        k->y = r.y;
        k->scaleX = r.scaleX;
        k->scaleY = r.scaleY;
        k->angle = r.angle;
      }
    }
    for (TObj* child : touched) child->ApplyPlacement(net);
    ApplyPlacement(net);
  } else if (brief->scaleX != scaleX || brief->scaleY != scaleY) {
    scaleX = brief->scaleX;
    scaleY = brief->scaleY;
    StoreScaleX(true, net);
    StoreScaleY(true, net);
  }
  MarkChanged();
  return true;
}

}  // namespace quillory
