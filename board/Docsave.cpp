// Saving a document: numbering the tree, writing it as object records into "/", and letting the
// container write a file, a carrier or a memory image.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objrecord.h"
#include "board/Valdata.h"
#include "core/Binio.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Rect.h"
#include "core/Vfile.h"
#include "journal/Services.h"
#include "platform/Sysfile.h"
#include "render/Services.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

constexpr int64_t kCompareBlock = 4096;
constexpr char kSaveError[] = "ファイルの保存エラーが発生しました。";
constexpr char kProgramSaveError[] = "Exeﾌｧｲﾙの保存エラーが発生しました。";
constexpr char kWriteError[] = "ファイルの書き込みエラーが発生しました。";
constexpr char kInkPrefix[] = "DrawData.";  // ink layer of a page: the prefix and the page number

enum class CarrierKind { Jpeg, OldJpeg, SelfRunning };

// The carrier saves' picture quality from the document settings: bit 16 on gives 100 - 5 x level (at
// least 0), off -1 (pictures as stored).
int32_t SaveQuality(const TPFile& file) {
  const uint32_t settings = file.header.documentSettings;
  if ((settings & 0x10000) == 0) return -1;
  return std::max(0, 100 - 5 * static_cast<int32_t>(settings & 0xFF));
}

bool Exists(const std::string& path) { return platform::StatPath(path).has_value(); }

// Why writing a file failed, as the user can act on it; `error` is the failed call's errno.
std::string WriteFailureCause(int error) {
  switch (error) {
    case 0:
      return {};
    case ENOSPC:
    case EDQUOT:
      return "ディスクの空き容量が足りません。";
    case EFBIG:
      return "ファイルが大きすぎます。";
    case EACCES:
    case EPERM:
      return "書き込みが許可されていません。";
    case EROFS:
      return "書き込み禁止のドライブです。";
    default:
      return std::strerror(error);
  }
}

// A failed save's message: what failed, then the file and why on lines of their own.
void ShowWriteFailure(const char* message, const std::string& path, int error) {
  ShowErrorMessage(message + std::string("\r\r") + path + "\r" + WriteFailureCause(error));
}

bool IsReadOnlyFile(const std::string& path) {
  const std::optional<platform::PathInfo> info = platform::StatPath(path);
  return info && (info->mode & 0222) == 0;
}

bool CanWrite(const std::string& path) { return platform::IsWritable(path); }

// Rewrites the stream with `bytes`, writing only the 4 KB pieces that differ from what it holds, so
// that an in-place save after a small edit writes few blocks. The stream ends up holding exactly
// `bytes`.
void ReplaceStreamBytes(TPFile& file, const std::string& name, const std::vector<uint8_t>& bytes) {
  TVFile stream(&file, name);
  const int64_t oldSize = stream.GetSize();
  const auto newSize = static_cast<int64_t>(bytes.size());
  std::vector<uint8_t> old(static_cast<size_t>(kCompareBlock));
  for (int64_t at = 0; at < newSize; at += kCompareBlock) {
    const int64_t n = std::min(kCompareBlock, newSize - at);
    bool same = at + n <= oldSize;
    if (same) {
      stream.Seek(at).Read(old.data(), n);
      same = std::memcmp(old.data(), bytes.data() + at, static_cast<size_t>(n)) == 0;
    }
    if (!same) stream.Seek(at).Write(bytes.data() + at, n);
  }
  if (newSize < oldSize) stream.Truncate(newSize);
  if (newSize == 0) stream.Clear();
}

// The board settings stream, refreshed when the editing tools are present.
void WriteBoardSettings(TObj& root) {
  if (!ModeFlags().EditingTools || !root.container) return;
  WhiteboardServices& board = WhiteboardService();
  if (board.CurrentDocument() == &root) {
    board.SaveAllInk();
    board.WriteSettings(nullptr);
  } else {
    board.WriteSettings(root.container.get());
  }
}

// The 32 x 32 document icon into the container header.
void WriteHeaderIcon(TObj& root) {
  auto icon = TImg::CreateInRect(-16, -16, 16, 16);
  icon->Fill(0xFF000000 | (root.container->header.backgroundColor & 0xFFFFFF));
  RenderService().DrawThumbnail(root, *icon, root.pageIndex);
  root.container->SetHeaderIcon(*icon);
}

// The board picture of a JPEG parts file; the longer side at most 512 pixels when `limited`.
std::unique_ptr<TImg> BoardPicture(TObj& root, bool limited) {
  const TRect bounds = root.GetBoundsRectUniform(&root, 1.0, nullptr);
  int32_t w = std::max(1, bounds.right - bounds.left);
  int32_t h = std::max(1, bounds.bottom - bounds.top);
  double s = 1;
  if (limited && ((h < w && w > 512) || (h >= w && h > 512))) {
    s = 512.0 / (h < w ? w : h);
    w = static_cast<int32_t>(w * s + 0.5);
    h = static_cast<int32_t>(h * s + 0.5);
  }
  auto picture = std::make_unique<TImg>(w, h);
  picture->Fill(0xFF000000 | (root.container->header.backgroundColor & 0xFFFFFF));
  RenderService().DrawTreeToImage(root, root, *picture, -1, s, s, true);
  return picture;
}

// Each stream moved aside for the save gets its own bytes back.
void ReturnMovedStreams(TPFile& file, const std::vector<std::string>& moved) {
  for (const std::string& name : moved) {
    TVFile(&file, name).Clear();
    file.RenameStream(":" + name, name);
  }
}

// The document keeps the copies it stored in its own file and lets go of the streams moved aside for
// them; their empty entries go with the next save's purge.
void DropMovedStreams(TPFile& file, const std::vector<std::string>& moved) {
  for (const std::string& name : moved) TVFile(&file, ":" + name).Clear();
}

// A picture part's working copy of a page picture: "<path>!<digits>i".
bool IsWorkingCopyName(const std::string& name) {
  const auto bang = name.find('!');
  if (bang == std::string::npos || name.size() < bang + 3 || name.back() != 'i') return false;
  return std::all_of(name.begin() + static_cast<ptrdiff_t>(bang) + 1, name.end() - 1,
                     [](unsigned char c) { return std::isdigit(c); });
}

// The number at the tenth character of a name (where an ink layer "DrawData.<n>" has its page), with
// an optional sign; 0 without digits.
int64_t InkPageNumber(const std::string& name) {
  size_t i = std::strlen(kInkPrefix);
  bool negative = false;
  if (i < name.size() && (name[i] == '-' || name[i] == '+')) negative = name[i++] == '-';
  int64_t n = 0;
  for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && n < (int64_t{1} << 40);
       ++i) {
    n = n * 10 + (name[i] - '0');
  }
  return negative ? -n : n;
}

// The streams of a document whose content is out of date: the pictures' working copies, and the ink
// layers (names with "DrawData.") of pages the root no longer has.
bool IsStaleStream(const std::string& name, int32_t pageCount) {
  if (IsWorkingCopyName(name)) return true;
  if (name.find(kInkPrefix) == std::string::npos) return false;
  const int64_t page = InkPageNumber(name);
  return page < 0 || page >= pageCount;
}

// The streams a memory image (journal snapshots, network transfers) does without: the parts' icon
// streams and the tool buttons' image and colour streams.
bool LeftOutOfMemoryImages(const std::string& name) {
  return name.find("!Icon") != std::string::npos || name.find("BtnImgDrawData.0") != std::string::npos ||
         name.find("IconSysColorData.0") != std::string::npos;
}

// Settles the container for a writer, once per save: temporary and stale streams emptied, the
// pictures' work streams written back, empty entries removed (and the kind data rebound when any
// went).
void PurgeContainer(TObj& root) {
  TPFile& file = *root.container;
  const int32_t pages = root.PageCount();
  file.PurgeStreams(true, [pages](const std::string& name) { return IsStaleStream(name, pages); });
  root.FlushImageStreams();
  if (file.RemoveEmptyStreams()) root.ReopenStreams();
}

// Drops duplicate picture pages and purges the container.
void CleanUp(TObj& root) {
  root.DropDuplicateImagePages();
  PurgeContainer(root);
}

// The core of every save: the tree numbered and written into "/".
void WriteTree(TObj& root, bool keepChangeFlags = false) {
  const int32_t count = root.AssignObjectNumbers(0);
  TPFile& file = *root.container;
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  out.I32(count);
  SaveObject(root, out, keepChangeFlags);
  ReplaceStreamBytes(file, "/", bytes);
}

// The container of the board that runs; none when none does.
const TPFile* RunningContainer() {
  const TObj* running = RunService().RunningRoot();
  return running ? running->container.get() : nullptr;
}

// The run engine's active part, set aside for the save.
class ActivePartAside {
 public:
  ActivePartAside() : part_(RunService().ActivePart()) {
    if (part_) RunService().SetActivePart(nullptr);
  }
  ~ActivePartAside() {
    if (part_) RunService().SetActivePart(part_);
  }

 private:
  TObj* part_;
};

DocSaveResult SaveCarrier(TObj& root, const std::string& path, CarrierKind carrier) {
  if (!root.container) {
    ShowErrorMessage("Obj Save No PFile");
    return DocSaveResult::NoContainer;
  }
  TPFile& file = *root.container;
  root.FlushRecordParts(false);
  RunService().ClearCardCaches();
  const int32_t quality = SaveQuality(file);
  const bool sameFile =
      carrier == CarrierKind::Jpeg && !file.fileName.empty() && platform::SameFile(path, file.fileName);
  if (!sameFile && Exists(path) && !CanWrite(path)) {
    ShowErrorMessage("ﾌｧｲﾙを書き込みﾓｰﾄﾞで開けません。\r\r" + path + "\r");
    return DocSaveResult::CannotWrite;
  }
  ActivePartAside aside;
  SetProgressTitle("保存中 - " + root.name, false);
  SetWaitCursor(0, true);
  LockPump();
  JournalService().StopRecordersInside(root, path);
  WriteBoardSettings(root);
  std::unique_ptr<TImg> picture;
  if (carrier != CarrierKind::SelfRunning) {
    // The file's header shows the board as every document file does (the self-running save's caller
    // puts the program's icon there).
    WriteHeaderIcon(root);
    picture = BoardPicture(root, carrier == CarrierKind::Jpeg);
  }
  ShellService().RunBoardUpdateNow();
  ++RenderDepth();
  CleanUp(root);
  std::vector<std::string> moved;
  if (quality != -1) root.PrepareKindDataForSave(quality, moved);
  WriteTree(root);
  DocSaveResult r = DocSaveResult::Saved;
  bool writeFailed = false;  // the one failure the writers leave to the save to tell
  if (carrier == CarrierKind::SelfRunning) {
    const SelfRunningResult written = file.SaveSelfRunning(path, RunningContainer());
    r = WriterResult(written);
    writeFailed = written == SelfRunningResult::WriteFailed;
  } else {
    const JpegPartsResult written = carrier == CarrierKind::OldJpeg
                                        ? file.SaveJpegParts570(path, picture.get())
                                    : sameFile ? file.FastSaveJpegParts(picture.get())
                                               : file.SaveJpegParts(path, picture.get());
    r = WriterResult(written);
    writeFailed = written == JpegPartsResult::WriteFailed;
  }
  picture.reset();
  if (writeFailed)
    ShowWriteFailure(carrier == CarrierKind::SelfRunning ? kProgramSaveError : kSaveError, path, file.saveError);
  // Saved over its own file, the file is what the document holds from now on, compressed pictures
  // included: a second save of the unchanged board then finds nothing to compress.
  if (sameFile && r == DocSaveResult::Saved)
    DropMovedStreams(file, moved);
  else
    ReturnMovedStreams(file, moved);
  root.ReopenStreams();
  // A save that failed leaves the document counted as changed.
  root.SetChangeFlags(r == DocSaveResult::Saved ? 0 : root.changeFlags | cfAllChanged);
  SetWaitCursor(0, false);
  SetProgressTitle("", false);
  --RenderDepth();
  UnlockPump();
  return r;
}

}  // namespace

int32_t TObj::AssignObjectNumbers(int32_t first) {
  // Entries without a page ID get theirs now, as a reader would give them, so that a stored board
  // reads back as it was written.
  if (!pageAttributes.pageIds) RebuildPageIds();
  objectNumber = first;
  int32_t next = first + 1;
  for (auto& c : connectors) c->number = next++;
  next = scriptData.NumberOwnValues(next);
  for (auto& child : children) next += child->AssignObjectNumbers(next);
  return next - first;
}

DocSaveResult TObj::SaveDocument(const std::string& givenName, bool fast, int32_t quality) {
  if (!container) {
    ShowErrorMessage("Obj Save No PFile");
    return DocSaveResult::NoContainer;
  }
  TPFile& file = *container;
  FlushRecordParts(false);
  RunService().ClearCardCaches();
  const std::string target = givenName.empty() ? file.fileName : givenName;
  // Only the own file is saved over as the container's base; any other name, and a board without a
  // file, gets a file of its own.
  if (file.fileName.empty() || (target != file.fileName && !platform::SameFile(target, file.fileName)))
    fast = false;
  if (IsReadOnlyFile(target)) {
    ShowInfoMessage(
        "このﾌｧｲﾙは、書込み禁止なので保存出来ません。\r名前を付けて保存で別のﾌｧｲﾙに保存して下さい。\r\r" +
        file.fileName);
    return DocSaveResult::ReadOnly;
  }
  ++RenderDepth();
  const bool recorders = JournalService().StopAllPlayers();
  if (file.version != TPFile::kCurrentVersion) fast = false;
  ActivePartAside aside;
  if (!IsProgressShown()) {
    SetProgressTitle((fast ? "高速保存中 - " : "保存中 - ") + name, false);
    UpdateProgress("", -1);
  }
  JournalService().StopRecordersInside(*this, target);
  WriteBoardSettings(*this);
  WriteHeaderIcon(*this);
  if (quality != -1) RecompressImages(quality);
  PurgeContainer(*this);
  WriteTree(*this);
  const SaveResult written = fast ? file.FastSave() : file.SaveToFile(target, true);
  // The streams now live in the saved file.
  ReopenStreams();
  if (written == SaveResult::WriteFailed) ShowWriteFailure(kWriteError, target, file.saveError);
  const DocSaveResult r = WriterResult(written);
  // A save that failed leaves the document counted as changed.
  SetChangeFlags(r == DocSaveResult::Saved && !recorders ? 0 : changeFlags | cfAllChanged);
  SetProgressTitle("", false);
  --RenderDepth();
  return r;
}

DocSaveResult TObj::SaveDocumentAs(const std::string& path) {
  return SaveCarrier(*this, path, CarrierKind::Jpeg);
}

DocSaveResult TObj::SaveDocumentAsOldJpeg(const std::string& path) {
  return SaveCarrier(*this, path, CarrierKind::OldJpeg);
}

DocSaveResult TObj::SaveSelfRunning(const std::string& path) {
  return SaveCarrier(*this, path, CarrierKind::SelfRunning);
}

DocSaveResult TObj::SaveToMemoryStream(std::vector<uint8_t>& image, int32_t quality) {
  if (!container) return DocSaveResult::Saved;
  CleanUp(*this);
  std::vector<std::string> moved;
  if (quality != -1) PrepareKindDataForSave(quality, moved);
  // A memory image saves nothing to disk: the parts keep their change flags.
  WriteTree(*this, true);
  image.clear();
  VectorSink sink(image);
  container->SaveToStream(sink, LeftOutOfMemoryImages);
  ReturnMovedStreams(*container, moved);
  ReopenStreams();
  return DocSaveResult::Saved;
}

DocSaveResult TObj::SaveDetachedCopy(const std::string& path, TObj* source) {
  if (!container) return DocSaveResult::NoContainer;
  if (Exists(path) && !CanWrite(path)) {
    ShowErrorMessage("ﾌｧｲﾙを書き込みﾓｰﾄﾞで開けません。\r\r" + path + "\r");
    return DocSaveResult::CannotWrite;
  }
  SetProgressTitle("保存中 - " + name, false);
  SetWaitCursor(0, true);
  LockPump();
  JournalService().StopRecordersInside(*this, path);
  if (ModeFlags().EditingTools && source && source != root && source->container) {
    for (int32_t i = 0; i < root->PageCount(); ++i) {
      const std::string ink = "DrawData." + std::to_string(i);
      TVFile from(source->container.get(), ink);
      TVFile to(container.get(), ink);
      from.CopyTo(&to);
    }
  }
  ShellService().RunBoardUpdateNow();
  ++RenderDepth();
  CleanUp(*this);
  WriteHeaderIcon(*this);
  WriteTree(*this);
  const SaveResult written = container->SaveToFile(path, false);
  if (written == SaveResult::WriteFailed) ShowWriteFailure(kSaveError, path, container->saveError);
  const DocSaveResult r = WriterResult(written);
  ReopenStreams();
  SetChangeFlags(r == DocSaveResult::Saved ? 0 : changeFlags | cfAllChanged);
  SetWaitCursor(0, false);
  --RenderDepth();
  UnlockPump();
  return r;
}

DocSaveResult TObj::SavePartAsDocument(const std::string& path) {
  FlushRecordParts(false);
  RunService().ClearCardCaches();
  std::unique_ptr<TObj> copy = Clone(*this, true, -1);
  if (root) WriteBoardSettings(*root);
  return copy->SaveDetachedCopy(path, root);
}

void TObj::DropDuplicateImagePages() {
  if (IsPictureKind(kind) && kindData)
    if (auto drop = KindTable(kind).DropDuplicatePages) drop(*kindData);
  for (auto& child : children) child->DropDuplicateImagePages();
}

void TObj::PrepareKindDataForSave(int32_t quality, std::vector<std::string>& moved) {
  if (kindData)
    if (auto prepare = KindTable(kind).PrepareForSave) prepare(*kindData, quality, moved);
  for (auto& child : children) child->PrepareKindDataForSave(quality, moved);
}

void TObj::RecompressImages(int32_t quality) {
  SetChangeFlags(changeFlags | cfIcon);
  if (kindData)
    if (auto recompress = KindTable(kind).Recompress) recompress(*kindData, quality);
  const auto n = static_cast<int32_t>(children.size());
  for (int32_t i = 0; i < n; ++i) {
    UpdateProgress("画像ﾃﾞｰﾀ圧縮中", i * 100 / n);
    children[static_cast<size_t>(i)]->RecompressImages(quality);
  }
}

}  // namespace quillory
