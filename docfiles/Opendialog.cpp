/*
 * Turns the user's choices into work for the board: files picked in a dialog, presentations, a
 * picture from a web address, a text part made from a string, and programs or folders to start.
 * Picked files are not loaded here; their names go into the shared Drops() state and a command is
 * posted for later. Presentations likewise leave their path in the engine before their command is
 * posted. Web pictures and text parts are built at once. Several entry points return without
 * effect in player mode, and the launching ones also need the editing tools.
 */
#include <filesystem>
#include <system_error>

#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Fileutil.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "docfiles/Docfiles.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "parts/Imageobj.h"
#include "parts/Textobj.h"
#include "platform/Codepage.h"
#include "platform/Shellopen.h"
#include "platform/Sysfile.h"
#include "platform/Uihost.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

constexpr int32_t kOpenDroppedFiles = 11;
constexpr int32_t kPageDisplayMode = 64;
constexpr int32_t kOverPresentation = 2;  // page display mode: the page over a presentation file

bool Exists(const std::string& path) {
  // The error_code form keeps a path that cannot be examined from throwing; it then counts as
  // missing.
  std::error_code ignored;
  return !path.empty() && std::filesystem::exists(path, ignored);
}

// The files chosen last time decide where the open dialog starts next time.
std::string& OpenDialogFolder() {
  // Shared by both dialogs and kept for the life of the process, so it is empty until the first
  // choice.
  static std::string folder;
  return folder;
}

// Shows an open dialog from the first filter in the folder of the last choice; true when files were
// chosen, whose folder is then kept for the next dialog.
bool RunOpenDialog(platform::FileDialogRequest& dialog) {
  dialog.filterIndex = 1;
  dialog.initialFolder = OpenDialogFolder();
  platform::Ui().SetScreenCursor(platform::crHourGlass);
  // Testing the list as well lets callers use files.front() after a true result without checking
  // it again.
  const bool chosen = ExecuteCommonDialog(dialog) && !dialog.files.empty();
  platform::Ui().SetScreenCursor(platform::crDefault);
  if (chosen) OpenDialogFolder() = PathFolder(dialog.files.front());
  return chosen;
}

// Takes an errno value. Null for a code not listed, and LaunchLinkedFile then shows no message.
const char* LaunchFailureText(int error) {
  switch (error) {
    case ENOMEM:
      return "システムに､ メモリまたはリソースが足りません。";
    case ENOENT:
      return "指定されたファイルが見つかりませんでした。";
    case ENOTDIR:
      return "指定されたパスが見つかりませんでした。";
    case ENOEXEC:
      return ".EXEファイルが無効です (Win32 .EXEではないか､ .EXEイメージ内のエラーです)。";
    default:
      return nullptr;
  }
}

std::string OwnProgram() {
  std::error_code ignored;
  return std::filesystem::read_symlink("/proc/self/exe", ignored).string();
}

// The copy of `part` that a second process edits, written as a container beside the scratch files; its
// path, empty when it could not be written.
std::string WriteEditLinkCopy(TObj& part, TObj& root) {
  // Only when the whole board is copied; this has to come before the clone, which is taken from
  // the board as it stands.
  if (&part == &root) WhiteboardService().SaveAllInk();
  std::unique_ptr<TObj> copy = TObj::Clone(part, true, 0);
  // The copy's rectangle is set to the bounds measured over its tree rather than those of the part
  // alone.
  const TRect bounds = copy->GetTreeBounds(nullptr, 1, 1, false, false);
  copy->SetBoundsRect(bounds.left, bounds.top, bounds.right, bounds.bottom, nullptr);
  MergeDrawImagesIntoDrawData(*copy, *copy);
  if (!copy->container) return {};
  // The name is made with its extension: a name made first and given the extension after would leave
  // the empty file it reserved behind.
  const std::string path = copy->container->MakeTempFileName(".bhn");
  if (path.empty()) return {};
  // Any result other than Saved gives an empty path, on which LaunchLinkedFile starts nothing.
  return copy->SaveDocument(path, false, 100) == DocSaveResult::Saved ? path : std::string();
}

// The last path segment without its last extension: "a/b/cat.v2.png" gives "cat.v2". A backslash
// is looked for only when there is no slash, and text with neither gives "file". A query must be
// cut off first, since a slash or dot inside it would be taken for the name's.
std::string PartNameOf(const std::string& address) {
  size_t cut = address.rfind('/');
  if (cut == std::string::npos) cut = address.rfind('\\');
  if (cut == std::string::npos) return "file";
  std::string name = address.substr(cut + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// A picture part named `name` holding the picture file at `path`; none when it does not load.
std::unique_ptr<TObj> PicturePartFromFile(const std::string& path, const std::string& ext,
                                          const std::string& name, const std::string& address) {
  SetProgressTitle("ﾌｧｲﾙ読み込み - " + name, false);
  std::unique_ptr<TObj> part = TObj::CreateRoot(name, kindPicture);
  TImg picture;
  // Whatever is neither JPEG nor PNG goes to the BMP loader, so the caller must restrict `ext`
  // first; ImportFileAsPart lets only .bmp and .dib get that far.
  const bool jpeg = ext == ".jpg" || ext == ".jpeg";
  const bool png = ext == ".png";
  const bool loaded = jpeg  ? picture.LoadJpegFile(path, false)
                      : png ? picture.LoadPngFile(path)
                            : picture.LoadBmpFile(path, false);
  // Cleared before the result is tested, so that a failed load does not leave the title standing.
  SetProgressTitle("", false);
  if (!loaded) {
    // The message names the address the user gave, because `path` is a temporary file they have
    // never seen.
    ShowErrorMessage(std::string(jpeg  ? "JPEGﾌｧｲﾙ\r"
                                 : png ? "PNGﾌｧｲﾙ\r"
                                       : "BMPﾌｧｲﾙ\r") +
                     address + "\rの読み込みｴﾗｰが発生しました。");
    return nullptr;
  }
  part->SetSizeCentered(picture.width(), picture.height(), nullptr);
  if (auto* data = dynamic_cast<TImageObjData*>(part->kindData.get()))
    data->SetPageImage(0, &picture, nullptr);
  return part;
}

}  // namespace

// Replaces the pending list with those names that exist. The old list and insertion settings are
// reset first, so they are lost even when no name exists and no command is posted.
void QueueFileList(const std::vector<std::string>& names) {
  DropState& drops = Drops();
  drops.PendingInsertMode = 0;
  drops.DropTransparencyFlags = 0;
  drops.PendingDropList.clear();
  for (const std::string& name : names)
    if (Exists(name)) drops.PendingDropList.push_back(name);
  if (drops.PendingDropList.empty()) return;
  // The list must be complete by now: the command carries no names, and messages are processed
  // before this function returns.
  ShellService().PostCommand(kOpenDroppedFiles, nullptr, 0);
  platform::Ui().SetScreenCursor(platform::crDefault);
  EndProgressPhase(false);
  ProcessMessagesGuarded();
}

void OpenFileDialog() {
  platform::FileDialogRequest dialog;
  dialog.multiSelect = true;
  dialog.defaultExt = ".jpeg";
  dialog.title = "開く - ﾌｧｲﾙを開いて追加します";
  dialog.filter =
      "画像ﾌｧｲﾙ等 "
      "(*.jpeg,*.gif,*.bmp,*.dib,*.jpg,*.png,,,)|*.jpeg;*.gif;*.bmp;*.dib;*.jpg;*.png;*.jpeg;*.ppt;*."
      "pptx;*.pptm;*.pot;*.potx;*.potm;*.pps;*.ppsx;*.ppsm|画像ﾌｧｲﾙ "
      "(*.jpeg,*.gif,*.bmp,*.dib,*.jpg,*.png)|*.jpeg;*.gif;*.bmp;*.dib;*.jpg;*.png|ﾊﾟﾜｰﾎﾟｲﾝﾄﾌｧｲﾙ "
      "(*.ppt,*.pptx,*.pptm,,,)|*.ppt;*.pptx;*.pptm;*.pot;*.potx;*.potm;*.pps;*.ppsx;*.ppsm|全てのﾌｧｲﾙ "
      "(*.*)|*.*";
  if (!RunOpenDialog(dialog)) return;
  // The first file alone decides the route. A presentation or a list board takes just that one,
  // and only the last branch passes on the whole selection.
  const std::string& chosen = dialog.files.front();
  if (ShellService().IsPresentationFile(platform::LowerExtension(chosen))) {
    ShowPresentationFile(chosen);
  } else if (ShellService().IsListBoard()) {
    // The file-list board opens one board at a time; a name that is gone leaves its list as it was.
    Drops().PendingInsertMode = 0;
    Drops().DropTransparencyFlags = 0;
    // Tested here although QueueFileList tests too, because that function empties the pending list
    // before looking at the names.
    if (Exists(chosen)) QueueFileList({chosen});
  } else {
    QueueFileList(dialog.files);
  }
}

// Empty when the dialog is cancelled. The choice is only returned; nothing is queued.
std::string ChooseListBoardFile() {
  platform::FileDialogRequest dialog;
  dialog.defaultExt = ".jpeg";
  dialog.title = "ファイルを開く";
  dialog.filter =
      "読み込み可能なﾌｧｲﾙ "
      "(*.jpeg,*.gif,*.bmp,*.dib,*.png,,,)|*.jpeg;*.bhn;*.gif;*.bmp;*.dib;*.jpg;*.png;*.exe;*.krr;*.krs;*."
      "krn;"
      "*.ppt;*.pptx;*.pptm;*.pot;*.potx;*.potm;*.pps;*.ppsx;*.ppsm|画像ﾌｧｲﾙ "
      "(*.gif,*.bmp,*.dib,*.jpg,*.png)|*.gif;*.bmp;*.dib;*.jpg;*.png|部品,JPEG部品,実行ﾌｧｲﾙ "
      "(*.bhn,*.jpeg,*.exe)|*.bhn;*.jpeg;*.exe|記録ﾌｧｲﾙ (*.krr)|*.krr|設定ﾌｧｲﾙ (*.krs)|*.krs|ﾊﾟﾜｰﾎﾟｲﾝﾄﾌｧｲﾙ "
      "(*.ppt,*.pptx,*.pptm,,,)|*.ppt;*.pptx;*.pptm;*.pot;*.potx;*.potm;*.pps;*.ppsx;*.ppsm|全てのﾌｧｲﾙ "
      "(*.*)|*.*";
  if (!RunOpenDialog(dialog)) return {};
  return dialog.files.front();
}

void ShowPresentationFile(const std::string& path) {
  if (TObj* const root = ShellService().DocumentRoot()) {
    // Page positions count from 0, so a board of 5 pages goes to position 4, and one already there
    // is not moved.
    const int32_t last = root->PageCount() - 1;
    if (root->pagePos != last) root->GoToPagePos(nullptr, last, last);
  }
  // Stored before posting, since the command carries only the display mode and not the path.
  if (TKRExeDM* engine = ExeDM()) engine->PresentationFile = path;
  ShellService().PostCommand(kPageDisplayMode, nullptr, kOverPresentation);
}

void OpenSettingFolder() {
  TKRExeDM* engine = ExeDM();
  const std::string folder =
      ResolveFolderPath(engine != nullptr ? engine->Settings.SaveFolder : std::string());
  SetProgressTitle("フォルダを開いています。", false);
  UpdateProgress("", -50);
  // Only a folder that exists goes to the desktop's opener.
  std::error_code ignored;
  if (std::filesystem::is_directory(folder, ignored)) FileM().QueueCommand("*", folder);
  platform::Ui().SetScreenCursor(platform::crDefault);
  EndProgressPhase(false);
  ProcessMessagesGuarded();
}

void ShowHelp() {
  if (!ModeFlags().EditingTools || ModeFlags().player) return;
  const std::string path =
      (std::filesystem::path(ShellService().ProgramFolder()) / "KRSoft_Help.chm").string();
  if (!Exists(path)) {
    ShowErrorMessage("Helpﾌｧｲﾙ " + path + " がないため、Helpを起動出来ません。");
    return;
  }
  FileM().QueueCommand(path, "");
}

// True only when this call created the folder. False covers a folder that already exists and a
// mode that may not create one, as well as a failure, so it must not be read as "the folder is
// missing".
bool EnsureFolder(const std::string& folder, bool /*silent*/) {
  const BoardModeFlags& flags = ModeFlags();
  if (!flags.EditingTools || flags.player || flags.RunOnly || flags.SelfRunningEditable || Exists(folder))
    return false;
  if (platform::MakeFolders(folder)) return true;
  ShowErrorMessage(folder + " の作成に失敗しました。");
  return false;
}

// Returned by reference, so assigning to the result changes how LaunchLinkedFile starts its
// processes.
ProgramStarter& LaunchStarter() {
  static ProgramStarter starter = &platform::StartProgram;
  return starter;
}

// Starts this same program again. With a part, the new process gets an edit-link word and a copy
// of the part, and `name` is ignored; without one it gets `name` alone.
void LaunchLinkedFile(TObj* part, const std::string& name) {
  if (!ModeFlags().EditingTools || ModeFlags().player) return;
  std::vector<std::string> words{OwnProgram()};
  if (part != nullptr) {
    TObj* const root = ShellService().DocumentRoot();
    if (root == nullptr || !root->IsSelfOrDescendant(part)) return;
    const std::string copy = WriteEditLinkCopy(*part, *root);
    if (copy.empty()) return;
    // For part path P and window id 42 the word is "/EditLink*P:42". The copy's path must be
    // pushed after it, because words.back() is recorded below as the link's file.
    words.push_back("/EditLink*" + part->GetPath() + ":" + std::to_string(ShellService().ClipWindowId()));
    words.push_back(copy);
  } else {
    words.push_back(name);
  }
  const int error = LaunchStarter()(words);
  // Recorded only once the process has started, so a failed start leaves no link behind.
  if (error == 0 && part != nullptr) ShellService().RecordEditLink(part->GetPath(), words.back());
  if (error == 0) return;
  if (const char* text = LaunchFailureText(error))
    ShowErrorMessage(std::string("子プロセスの起動に失敗しました。\r\n") + text + "\r\r");
}

std::unique_ptr<TObj> ImportFileAsPart(const std::string& address) {
  if (ModeFlags().player) return nullptr;
  if (address.rfind("https://", 0) == 0) {
    ShowInfoMessage(
        "https:// "
        "からのファイルドラッグには対応していません。リンクとして追加します。\r画像として読み込む場合は一度フ"
        "ァ"
        "イルに保存してから読み込んで下さい。");
    return nullptr;
  }
  if (address.rfind("http://", 0) != 0) return nullptr;
  // "pic.png?size=2" becomes "pic.png"; otherwise the query would spoil the extension test and the
  // part's name. The download still uses the full address.
  const std::string base = address.substr(0, address.find('?'));
  const std::string ext = PathExtension(base);
  if (ext != ".jpeg" && ext != ".jpg" && ext != ".bmp" && ext != ".dib" && ext != ".png") return nullptr;
  const std::string name = PartNameOf(base);
  std::string file;
  const platform::UniqueFd fd = platform::CreateTempFile(ShellService().TempFolder(), "LXR", &file);
  if (!fd.valid()) return nullptr;
  // A second file beside the reserved one, which is why two are removed at the end.
  const std::string target = file + ext;
  std::unique_ptr<TObj> part;
  // Downloaded bytes are only ever read as a picture: a board from the web would bring scripts and
  // programs with it.
  if (NetService().DownloadUrlToFile(address, target)) part = PicturePartFromFile(target, ext, name, address);
  // Reached whether or not the download and the picture succeeded. The error_code keeps the
  // removal of a target that was never written from throwing.
  std::error_code ignored;
  std::filesystem::remove(target, ignored);
  std::filesystem::remove(file, ignored);
  return part;
}

// The string serves as both the part's name and its content. Nothing is made when the parent
// already has a child of that name or lies outside the current document.
void CreateTextPartByName(TObj& parent, const std::string& text) {
  TObj* const root = ShellService().DocumentRoot();
  if (ModeFlags().player || root == nullptr || !root->IsSelfOrDescendant(&parent) ||
      parent.FindChild(text) != nullptr)
    return;
  // The template lends its size and colour. Without one the size is passed as 0 and no colour is
  // set.
  TObj* const model = WhiteboardService().FindTextTemplate(parent);
  auto* modelText = model != nullptr ? dynamic_cast<TTextObjData*>(model->kindData.get()) : nullptr;
  TObj* const part = TObj::CreateChild(parent, text, kindText, -1);
  if (part == nullptr) return;
  if (auto* data = dynamic_cast<TTextObjData*>(part->kindData.get())) {
    data->SetText(platform::Utf8ToUtf16(text), modelText != nullptr ? modelText->GetSize() : 0, nullptr);
    // Sets the top byte and keeps the colour: 0x00336699 becomes 0xFF336699.
    if (modelText != nullptr) data->SetColor(modelText->GetColor() | 0xFF000000, nullptr);
    data->FlushPendingText(nullptr);
    // Trims spaces at both ends: "  ab " has its first letter at 2 and its last at 3, so 2
    // characters are kept. Text of spaces alone is handled apart, because substr from npos would
    // throw.
    const size_t first = text.find_first_not_of(' ');
    part->text = first == std::string::npos ? std::string()
                                            : text.substr(first, text.find_last_not_of(' ') - first + 1);
    data->Save(nullptr);
  }
  ScriptService().CompilePartTree(parent, false);
  RunServices& run = RunService();
  run.InitPartTreeForRun(*part);
  run.PageChanged(*part, -1);
  run.ShowPart(*part);
  // The journal is told last, when the part has its text, is compiled and is shown.
  JournalService().NotifyPartAddedOrRemoved(nullptr, part, -1, nullptr);
}

void ReleaseCaches() {
  WhiteboardService().FreeDrawDataCaches(false);
  TObj* const running = RunService().RunningRoot();
  if (running != nullptr && running->container) running->container->FlushCache();
  TObj* const shown = ShellService().DocumentRoot();
  // The running and the shown board may be the same object; the comparison keeps its cache from
  // being flushed twice.
  if (shown != nullptr && shown != running && shown->container) shown->container->FlushCache();
}

}  // namespace quillory
