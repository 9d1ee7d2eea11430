// Opening one file as a new part by its extension and handing it to the insertion by mode; numbered
// picture sequences; the preload that lets the drop panel show a part before the user chooses the mode.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "board/Obj.h"
#include "core/Binio.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Procutil.h"
#include "core/Progress.h"
#include "core/Textutil.h"
#include "dialogs/Services.h"
#include "docfiles/Docfiles.h"
#include "docfiles/Ico.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "render/Services.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"

namespace quillory {

namespace {

const char kReadErrorTail[] = "\rの読み込みｴﾗｰが発生しました。";
const char kLoadingTitle[] = "ﾌｧｲﾙ読み込み - ";
// Stands for a document already opened while preparing: upper case, which no lower-cased extension is.
const char kDocumentMarker[] = ".JPG";
// Stands for the part held from a preload; matches no extension test.
const char kPreloadedMarker[] = "Loaded";
constexpr uint32_t kOptionHasPassword = 1u << 24;
constexpr uint32_t kOptionOpenAsFile = 1u << 28;
constexpr int32_t kMaxPagesForAppend = 1000;
constexpr size_t kPasswordFileLimit = 8191;

std::string AsciiLowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : char(c); });
  return text;
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension with its dot, as spelled; "" when the file name has none.
std::string ExtensionOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string StemOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  return name.substr(0, name.size() - ExtensionOf(path).size());
}

bool IsOneOf(const std::string& text, std::initializer_list<const char*> items) {
  return std::any_of(items.begin(), items.end(), [&](const char* item) { return text == item; });
}

uint32_t OptionWord(const TObj& document) {
  return document.container ? document.container->header.documentFlags : 0;
}

// What one call builds, and whether it failed.
struct LoadRun {
  std::string path;
  std::string name;
  std::string extension;
  std::unique_ptr<TObj> part;
  bool failed = false;
  bool foundMedia = false;
  bool damagedBoard = false;  // a board file that did not open as a board
};

std::string BoardReadAsPictureMessage(const std::string& path) {
  return path + "\r読み込みｴﾗｰが発生しました。\r\rﾎﾞｰﾄﾞのﾃﾞｰﾀが読込めないため、画像として読み込みます。";
}

void Fail(LoadRun& run, const std::string& message) {
  ShowErrorMessage(message);
  run.failed = true;
}

// A file of a kind that no registered loader takes.
void FailNotOpenable(LoadRun& run) {
  Fail(run, "ﾌｧｲﾙ " + run.path + " は、この種類のﾌｧｲﾙをまだ開けません。");
}

// A new parentless part of `kind` named by the file, filled by the kind's loader. None when the kind has
// no loader (the run then fails with the message) or the loader refused the file.
std::unique_ptr<TObj> LoadByKind(LoadRun& run, uint8_t kind, const std::string& label) {
  const auto loader = KindTable(kind).LoadFile;
  if (!loader) {
    FailNotOpenable(run);
    return nullptr;
  }
  std::unique_ptr<TObj> part = TObj::CreateRoot(run.name, kind);
  if (!part->kindData || !loader(*part->kindData, run.path, label)) return nullptr;
  return part;
}

// A part that opens the file (or link) at the run's path when it runs.
std::unique_ptr<TObj> MakeExecutionPart(LoadRun& run, const std::string& label) {
  std::unique_ptr<TObj> part = LoadByKind(run, kindExecution, label);
  if (part) ScriptService().CompilePart(*part, true);
  return part;
}

std::string ClickToPlayHint(const std::string& name, const char* what) {
  return std::string("ｸﾘｯｸで\"") + name + "\"" + what;
}

// Sounds and MIDI play when clicked.
void SetUpPlayer(TObj& part, const std::string& hint) {
  part.memo = hint;
  part.SetPagePos(0);
  part.anim.mouseModes = 3;
}

// One picture part with a page per file of `files`; the first file gives the size.
void LoadPictures(LoadRun& run, const std::vector<std::string>& files) {
  SetProgressTitle(kLoadingTitle + FileNameOf(run.path), false);
  std::unique_ptr<TObj> part = TObj::CreateRoot(run.name, kindPicture);
  SetProgressTitle("画像読み込み中", false);
  const auto setPageImage = KindTable(kindPicture).SetPageImage;
  const int32_t n = static_cast<int32_t>(files.size());
  for (int32_t i = 0; i < n; ++i) {
    const std::string& file = files[i];
    std::unique_ptr<TImg> image = TImg::CreateInRect(0, 0, 32, 32);
    UpdateProgress("", -(100 * i) / n);
    const std::string ext = AsciiLowered(ExtensionOf(file));
    bool loaded = false;
    const char* kindText = nullptr;
    if (ext == ".jpg" || ext == ".jpeg") {
      loaded = image->LoadJpegFile(file, false);
      kindText = "JPEGﾌｧｲﾙ\r";
    } else if (ext == ".bmp" || ext == ".dib") {
      loaded = image->LoadBmpFile(file, false);
      kindText = "BMPﾌｧｲﾙ\r";
    } else {
      loaded = image->LoadPngFile(file);
      kindText = "PNGﾌｧｲﾙ\r";
    }
    if (!loaded) {
      Fail(run, kindText + file + kReadErrorTail);
      break;
    }
    if (i == 0) {
      part->SetSizeCentered(image->width(), image->height(), nullptr);
    } else {
      if (image->width() != part->width || image->height() != part->height)
        image->ResizeCanvas(part->width, part->height);
      part->InsertPage(i, "", -1);
      part->RebuildPageIds();
    }
    if (part->kindData && setPageImage) setPageImage(*part->kindData, i, *image, nullptr);
  }
  SetProgressTitle("", false);
  if (!run.failed) run.part = std::move(part);
}

// A picture part from an icon, or from a bitmap file that carries the icon extension.
void LoadIcon(LoadRun& run) {
  std::vector<uint8_t> bytes;
  const bool read = ReadFileBytes(run.path, bytes);
  Bitmap32 picture;
  bool decoded = false;
  if (read && bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M' &&
      DecodeBmp(bytes.data(), bytes.size(), picture)) {
    // The colour of the top-left pixel is the transparent one.
    const uint32_t key = picture.pixels.empty() ? 0 : picture.pixels[0] & 0x00FFFFFFu;
    for (uint32_t& p : picture.pixels) p = (p & 0x00FFFFFFu) == key ? 0 : (p | 0xFF000000u);
    decoded = true;
  } else {
    decoded = read && LoadIcoKeyed(bytes.data(), bytes.size(), picture);
  }
  if (!decoded) {
    Fail(run, "ICOﾌｧｲﾙ\r" + run.path + kReadErrorTail);
    return;
  }
  TImg image(picture.width, picture.height);
  if (!image.HasPixels()) {
    Fail(run, "ICOﾌｧｲﾙ\r" + run.path + kReadErrorTail);
    return;
  }
  std::copy(picture.pixels.begin(), picture.pixels.end(), image.pixels());
  std::unique_ptr<TObj> part = TObj::CreateRoot(run.name, kindPicture);
  part->SetSizeCentered(image.width(), image.height(), nullptr);
  if (const auto setPageImage = KindTable(kindPicture).SetPageImage; part->kindData && setPageImage)
    setPageImage(*part->kindData, 0, image, nullptr);
  run.part = std::move(part);
}

void LoadTable(LoadRun& run) {
  std::unique_ptr<TObj> part = LoadByKind(run, kindTable, "");
  if (!part) return;
  part->memo =
      "上下のﾄﾞﾗｯｸﾞで表の値が変化します。左右のﾄﾞﾗｯｸﾞで上下の変化量が変わります。"
      "ﾏｳｽｶｰｿﾙが枠上にある時はｷｰﾎﾞｰﾄﾞからの入力も可能です。";
  ScriptService().CompilePart(*part, true);
  // 100 pixels a column and 31.25 a row, truncated over the whole.
  const int32_t columns = TablesService().ColumnCount(*part->kindData);
  const int32_t rows = TablesService().RowCount(*part->kindData);
  part->SetSizeCentered(columns * 8000 / 80, rows * 2500 / 80, nullptr);
  run.part = std::move(part);
}

void LoadDocument(LoadRun& run, std::unique_ptr<TObj> opened) {
  SetProgressTitle(kLoadingTitle + FileNameOf(run.path), false);
  std::unique_ptr<TObj> document = opened ? std::move(opened) : TObj::OpenDocument(run.path);
  if (document->kind == kindShell || (OptionWord(*document) & kOptionOpenAsFile)) {
    run.extension.clear();  // ends as a part that opens the file
    return;
  }
  if (!DocumentPasswordAccepted(*document, run.path)) {
    run.failed = true;
    return;
  }
  run.part = std::move(document);
}

// The media import: video and sound files, and what no other loader took.
void ImportMedia(LoadRun& run) {
  SetProgressTitle("", false);
  MediaImportResult result = MediaService().ImportMediaFile(run.path);
  std::unique_ptr<TObj> part(result.part);
  if (!result.available) {
    FailNotOpenable(run);
    return;
  }
  if (result.cancelled)
    part.reset();
  else if (result.hasVideo || result.hasSound)
    run.foundMedia = true;
  if (!part) return;
  part->hidden = false;
  part->SetPagePos(0);
  // Each axis is fitted into the board separately.
  if (TObj* root = ShellService().DocumentRoot()) {
    if (root->width < part->width * part->EffectiveScaleX())
      part->SetScaleX(double(root->width) / part->width);
    if (root->height < part->height * part->EffectiveScaleY())
      part->SetScaleY(double(root->height) / part->height);
  }
  if (IsPictureKind(part->kind) && part->PageCount() > 1 && run.extension != ".gif") {
    part->UpdatePageControls(true, false, nullptr);
    part->anim.loopCount = 1;
  }
  run.part = std::move(part);
}

// Builds the run's part by its extension; `prepared` is a document found by the marker.
void BuildByExtension(LoadRun& run, int32_t sequence, std::unique_ptr<TObj> prepared) {
  const std::string& ext = run.extension;
  if (IsOneOf(ext, {".bmp", ".dib", ".png", ".jpg", ".jpeg"})) {
    std::vector<std::string> files;
    if (sequence == 1)
      FindNumberedSequence(run.path, files);
    else
      files.assign(1, run.path);
    LoadPictures(run, files);
  } else if (ext == ".ico") {
    LoadIcon(run);
  } else if (ext == ".csv") {
    LoadTable(run);
  } else if (ext == ".wmf" || ext == ".emf") {
    run.part = LoadByKind(run, kindMetafile, "");
  } else if (ext == ".gif") {
    run.part = LoadByKind(run, kindPicture, "");
  } else if (ext == ".wav") {
    run.part = LoadByKind(run, kindSound, "");
    if (run.part) SetUpPlayer(*run.part, ClickToPlayHint(run.name, "ｻｳﾝﾄﾞを再生します。"));
  } else if (ext == ".mid") {
    // Taken as it is: the content is not checked.
    run.part = LoadByKind(run, kindMidi, "");
    if (run.part) SetUpPlayer(*run.part, ClickToPlayHint(run.name, "MIDIを再生します。"));
  } else if (ext == ".txt" || ext == ".rtf") {
    SetProgressTitle(kLoadingTitle + FileNameOf(run.path), false);
    run.part = LoadByKind(run, kindText, "");
  } else if (IsOneOf(ext, {".exe", ".lnk", ".url", ".html", ".htm"})) {
    run.part = MakeExecutionPart(run, "");
  } else if (ext == ".bhn" || ext == ".krr" || ext == kDocumentMarker) {
    LoadDocument(run, std::move(prepared));
  }
  // A file that no row took, a sound the sound loader refused, a document that cannot be used.
  if (!run.failed && !run.part && !run.extension.empty() && run.extension != kPreloadedMarker)
    ImportMedia(run);
  // An empty path, a program and what the media import refused open the file when run.
  if (!run.failed && !run.part) run.part = MakeExecutionPart(run, "");
}

// Mode 118: the inserted part gives way to an execution part that opens the file, showing a picture of
// the part of at most 256 pixels a side (2 of them margin).
TObj* ReplaceByLinkPart(LoadRun& run, TObj& inserted) {
  const int32_t w = std::max(inserted.width, 1);
  const int32_t h = std::max(inserted.height, 1);
  const double px = static_cast<int32_t>(inserted.x);
  const double py = static_cast<int32_t>(inserted.y);
  int32_t tw, th;
  if (w > h) {
    tw = std::min(w + 2, 256);
    th = (tw - 2) * h / w;
  } else {
    th = std::min(h + 2, 256);
    tw = (th - 2) * w / h;
  }
  TImg picture(tw, th);
  picture.Fill(0);
  RenderService().DrawTreeToImage(inserted, inserted, picture, -1, double(tw - 2) / w, double(th - 2) / h,
                                  false);
  inserted.RemoveFromPage(-1, nullptr);

  TObj* root = ShellService().DocumentRoot();
  if (!root) return nullptr;
  TObj* link = TObj::CreateChild(*root, run.name, kindExecution, -1);
  if (link->kindData) KindTable(kindExecution).LoadFile(*link->kindData, run.path, Drops().DropLinkLabel);
  ScriptService().CompilePart(*link, true);
  link->SetSizeCentered(tw, th, nullptr);
  link->SetX(px);
  link->SetY(py);
  // The label sits under the picture.
  for (const auto& child : link->children)
    if (child->kind == kindText) child->SetY(-(link->height / 2 + child->height / 2));
  if (const int32_t flags = Drops().DropTransparencyFlags; flags != 0 && root->container)
    picture.MakeBackgroundTransparent(flags, root->container->header.backgroundColor);
  if (const auto setImage = KindTable(kindExecution).SetImage; link->kindData && setImage)
    setImage(*link->kindData, picture);
  JournalService().NotifyPartAddedOrRemoved(nullptr, link, root->pageIndex, nullptr);
  return link;
}

// The selection after an insertion, while the board has its editing tools.
void SelectAfterInsertion(TObj* inserted, TObj* target) {
  if (inserted) {
    if ((inserted->anim.dragFlags & 0x0F) < 6) RunService().SetActivePart(inserted);
    return;
  }
  RunService().SetActivePart(target != ShellService().DocumentRoot() ? target : nullptr);
}

}  // namespace

DropState& Drops() {
  static DropState state;
  return state;
}

std::string PasswordFileOf(const std::string& path) {
  const std::string ext = ExtensionOf(path);
  return path.substr(0, path.size() - ext.size()) + "_Password.txt";
}

bool PasswordFileAccepts(const std::string& password, const std::string& passwordFile) {
  std::vector<uint8_t> saved;
  if (auto source = FileSource::Open(passwordFile)) {
    saved.resize(static_cast<size_t>(std::min<uint64_t>(source->Size(), kPasswordFileLimit)));
    if (!source->ReadAt(0, saved.data(), saved.size())) saved.clear();
  }
  const std::string savedText(saved.begin(), saved.end());
  return !savedText.empty() && savedText.find(MakeMachineBoundCode(password)) != std::string::npos;
}

std::string DocumentPassword(const TObj& document) {
  if (!document.container) return {};
  const ContainerHeader& header = document.container->header;
  return {header.password, strnlen(header.password, sizeof header.password)};
}

bool DocumentPasswordAccepted(const TObj& document, const std::string& path) {
  if (!(OptionWord(document) & kOptionHasPassword)) return true;
  const std::string password = DocumentPassword(document);
  // A document from memory has no file beside which a password could be remembered.
  const std::string passwordFile = path.empty() ? std::string() : PasswordFileOf(path);
  if (!passwordFile.empty() && PasswordFileAccepts(password, passwordFile)) return true;
  return DialogsService().AskDocumentPassword("ﾊﾟｽﾜｰﾄﾞ入力 - " + FileNameOf(path), password, passwordFile);
}

int32_t LoadFile(const std::string& path, TObj* target, int32_t mode, int32_t x, int32_t y, bool preload,
                 int32_t spare, int32_t sequence) {
  if (ModeFlags().player) return 0;
  WaitCursorGuard waitCursor;
  LoadRun run;
  run.path = path;
  run.name = StemOf(path);
  run.extension = AsciiLowered(ExtensionOf(path));
  DropState& drops = Drops();
  std::unique_ptr<TObj> prepared;
  if (!preload && drops.PreloadedPart) {
    run.part.reset(drops.PreloadedPart);
    drops.PreloadedPart = nullptr;
    run.extension = kPreloadedMarker;
  } else if (IsOneOf(run.extension, {".jpg", ".jpeg", ".exe"})) {
    // A JPEG parts file or a self-running program carries a board.
    std::unique_ptr<TObj> document = TObj::OpenDocument(path);
    if (document->kind != kindShell && !(OptionWord(*document) & kOptionOpenAsFile)) {
      prepared = std::move(document);
      run.extension = kDocumentMarker;
    } else {
      run.damagedBoard = document->kind == kindShell && HoldsBoardSignature(path);
    }
  }
  if (!run.part) BuildByExtension(run, sequence, std::move(prepared));
  // What could be recovered from such a file is the user's to decide: it is never silently a picture.
  if (run.damagedBoard && !run.failed && run.part && IsPictureKind(run.part->kind))
    ShowErrorMessage(BoardReadAsPictureMessage(path));

  if (preload) {
    if (run.failed) run.part.reset();
    // A part still held is the board window's: it goes rather than leaking.
    delete drops.PreloadedPart;
    drops.PreloadedPart = run.part.release();
    SetProgressTitle("", false);
    return run.foundMedia ? 2 : 1;
  }

  // No target stands for the board itself.
  TObj* const modeTarget = target ? target : ShellService().DocumentRoot();
  if (!run.failed && run.part) {
    uint8_t& dragFlags = run.part->anim.dragFlags;
    if (mode == 0 && (dragFlags & 0x0F) == 0) dragFlags = (dragFlags & 0xF0) | 4;
    if (mode == 1 && modeTarget) dragFlags = (dragFlags & 0xF0) | (modeTarget->anim.dragFlags & 0x0F);
    // The link part of mode 118 needs the execution kind's loader.
    if (mode == kInsertLink && !KindTable(kindExecution).LoadFile) FailNotOpenable(run);
    if (mode == 3 && modeTarget && modeTarget->PageCount() > kMaxPagesForAppend) {
      ShowInfoMessage("すでにページ数が1000を超えているため追加出来ません。");
      run.failed = true;
    }
  }
  if (!run.failed && !run.part) Fail(run, "ﾌｧｲﾙ " + path + " の読み込みに失敗しました。");
  TObj* inserted = nullptr;
  if (!run.failed) {
    if (mode == kInsertPreloadOnly)
      ShellService().SwitchDocument(run.part);
    else
      inserted = InsertObjectByMode(run.part.get(), target, mode, x, y, spare);
    if (mode == kInsertLink && inserted) inserted = ReplaceByLinkPart(run, *inserted);
  }
  // The insertion worked on a copy.
  run.part.reset();
  SetProgressTitle("", false);
  if (ModeFlags().EditingTools && !run.failed) SelectAfterInsertion(inserted, target);
  return 0;
}

int32_t FindNumberedSequence(const std::string& path, std::vector<std::string>& list) {
  list.assign(1, path);
  const std::string ext = AsciiLowered(ExtensionOf(path));
  if (!IsOneOf(ext, {".bmp", ".dib", ".jpg", ".jpeg", ".png"})) return 0;
  const std::string stem = StemOf(path);
  const size_t digitsAt = stem.find_last_not_of("0123456789") + 1;  // npos + 1 is 0: digits only
  if (digitsAt == stem.size()) return 0;
  const std::string prefix = AsciiLowered(stem.substr(0, digitsAt));
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);

  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
    const std::string name = entry.path().filename().string();
    if (AsciiLowered(ExtensionOf(name)) != ext) continue;
    const std::string otherStem = StemOf(name);
    const size_t otherDigitsAt = otherStem.find_last_not_of("0123456789") + 1;
    if (otherDigitsAt == otherStem.size()) continue;
    if (AsciiLowered(otherStem.substr(0, otherDigitsAt)) != prefix) continue;
    found.push_back(folder + name);
  }
  if (found.size() < 2) return 0;
  std::vector<int32_t> order(found.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
  std::sort(order.begin(), order.end(),
            [&](int32_t a, int32_t b) { return CompareByLengthThenText(found, a, b) < 0; });
  std::vector<std::string> sorted;
  for (int32_t i : order) sorted.push_back(found[i]);

  int32_t answer = Drops().SequenceLoadAnswer;
  if (answer == 0) {
    const std::string question =
        "フォルダ内に連番画像が見つかりました。\r\r[ " + FileNameOf(sorted[0]) + " , " +
        FileNameOf(sorted[1]) +
        " ... ]\r\r連番画像をまとめて読み込みますか？\rいいえを選ぶと１枚だけを読み込みます。";
    answer = AskYesNo(question) ? 2 : 1;
  }
  if (answer < 2) return 0;
  list = std::move(sorted);
  return 1;
}

}  // namespace quillory
