/*
 * Carries out what the user picks in the board's main dialog: saving, leaving, switching
 * background or window, toggling grid and tool bar, and mailing the board. PrepareKRDialogShow
 * clears the pending window and page modes, and the later handlers record choices in them instead
 * of switching at once. Buttons are matched by control name and mostly turn into posted commands
 * or calls on the shell, network and engine services. Mailing first writes an attachment and then
 * hands it to a note program, a web page, a mail link or a mail thread. Guard objects restore
 * addresses, picture quality, progress title and board position on the way out, so their order of
 * declaration matters.
 */
#include "dialogs/Krdialog.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "dialogs/Services.h"
#include "docfiles/Saveimage.h"
#include "docfiles/Services.h"
#include "media/Services.h"
#include "net/Sendmail.h"
#include "net/Services.h"
#include "platform/Shellopen.h"
#include "platform/Sysfile.h"
#include "platform/qt/Showitems.h"
#include "render/Services.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Krexepanel2.h"

namespace quillory {
namespace {

// Lies above the low byte of the tool bar mode, so the bar can be marked hidden without losing the
// mode stored in that byte.
constexpr int32_t kToolbarHiddenBit = 0x100;
// Board commands the dialog posts.
constexpr int32_t kSaveCommand = 8;
constexpr int32_t kExitCommand = 18;
constexpr int32_t kToolbarCommand = 85;
// Command 8's data when the board ends after a successful save.
constexpr int32_t kSaveAndEnd = 1;
constexpr int32_t kLastAttachmentSuffix = 9999;
// The camera panel's answers the dialog acts on.
constexpr int32_t kCameraAsPart = 0;
constexpr int32_t kCameraAsBackground = 1;
constexpr int32_t kCameraDefaults = 2;
constexpr int32_t kCameraStill = 5;
// Option word 1 bits: a background change adds a page; the mail's.
constexpr int32_t kKRDialogAddPageOnBackChange = 0x0008;
constexpr int32_t kMailWholeDocument = 0x0001;
constexpr int32_t kMailByLink = 0x0002;
constexpr int32_t kMailNoDescription = 0x0080;
constexpr int32_t kMailToNoteProgram = 0x1000;
constexpr size_t kMailQuestionLine = 50;
// How far the see-through board steps aside for the mail program, and how long the dialog waits for the
// program: 1800 checks 100 ms apart.
constexpr int32_t kBoardAside = 15000;
constexpr int32_t kMailWaitChecks = 1800;
constexpr auto kMailWaitStep = std::chrono::milliseconds(100);
const char* const kMailWaitText = "ﾒｰﾙﾀﾞｲｱﾛｸﾞが閉じるのを待っています。";

const char* const kKRDialogGroupCaption = "背景の切換、新しいページや部品の追加";
const char* const kKRDialogJoinedCaption = "ネットワーク接続中は接続先背景を表示";

// The panel needs its engine and mode before it is shown, and its result is read afterwards. That
// result, the chosen save type, travels as the data of the save command; -1 means the user backed
// out and nothing is posted.
void PostKRDialogSaveAs() {
  TKRExePanel2& panel = KRExePanel2();
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr) return;
  panel.Engine = engine;
  panel.PanelMode = kSaveTypeMode;
  // A panel that cannot show is cancelled: nothing is saved.
  if (!ShowKRExePanel2(panel) || panel.PanelResult == -1) return;
  ShellServices& shell = ShellService();
  shell.PostCommandToPart(kSaveCommand, nullptr, panel.PanelResult, shell.DocumentRoot());
}

// The camera panel's choice: a camera part on the running board, the camera as the page background,
// the default camera settings or the still capture.
void RunKRDialogCamera(TKRExeDM& engine) {
  // A camera part goes to the running root, while the background camera goes to the document root;
  // either step is skipped when its root is null. A panel that cannot be shown changes nothing.
  TKRExePanel2& panel = KRExePanel2();
  panel.Engine = &engine;
  panel.PanelMode = kCameraMode;
  if (!ShowKRExePanel2(panel)) return;
  switch (panel.PanelResult) {
    case kCameraAsPart:
      if (TObj* root = RunService().RunningRoot()) MediaService().AddCameraPart(*root);
      break;
    case kCameraDefaults:
      MediaService().ShowCameraDefaultsDialog();
      break;
    case kCameraAsBackground:
      if (TObj* root = ShellService().DocumentRoot()) MediaService().StartBackgroundCamera(*root);
      engine.PendingPageMode = 3;
      break;
    case kCameraStill:
      engine.ShowCameraImageDialog();
      break;
    default:
      break;
  }
}

// Showing has to come before the bit is flipped, because the test reads the old state. Mode 0x101
// shows the bar, becomes 0x001 and ends as 0, since a low byte of 1 would make the next
// PrepareKRDialogShow mark it hidden again. Mode 0x002 becomes 0x102 and keeps its low byte.
void ToggleKRDialogToolbar(TKRExeDM& engine) {
  int32_t& mode = engine.Settings.ToolbarDisplayMode;
  if ((mode & kToolbarHiddenBit) != 0) engine.ShowToolbar(true, false);
  mode ^= kToolbarHiddenBit;
  if ((mode & 0xFF) == 1) mode &= ~0xFF;
}

}  // namespace

std::string KRDialogGroupCaption(bool joined) {
  return joined ? kKRDialogJoinedCaption : kKRDialogGroupCaption;
}

// Must run before the dialog's handlers, as -1 in both pending modes stands for "nothing chosen"
// and wipes what an earlier show left. It also writes to the settings: the hidden bit is brought
// into line with the real tool bar.
KRDialogView PrepareKRDialogShow(TKRExeDM& engine) {
  engine.PendingWindowMode = -1;
  engine.PendingPageMode = -1;
  ShellServices& shell = ShellService();
  KRDialogView view;
  view.joined = NetService().IsJoined();
  view.selfRunning = ModeFlags().SelfRunningEditable;
  // A transparent page counts as background 1 whatever the setting says, the same number the
  // PageBackPCBtn choice leaves pending.
  view.pageBackground = shell.IsTransparentPage() ? 1 : engine.Settings.PageBackgroundMode;
  view.windowMode = shell.WindowMode();
  view.gridDown = engine.Settings.GridDisplay;
  const int32_t hints = shell.HintLevel();
  // Levels 1 to 7 show the button pressed; 0, 8 and negative levels show it released.
  view.hintDown = hints >= 1 && hints <= 7;
  int32_t& toolbar = engine.Settings.ToolbarDisplayMode;
  // The bit is set here but not cleared, so a bar already marked hidden stays so until it is
  // toggled.
  if ((toolbar & 0xFF) == 1 || !engine.ToolbarShown) toolbar |= kToolbarHiddenBit;
  view.toolbarHidden = (toolbar & kToolbarHiddenBit) != 0;
  return view;
}

// Returns true for a recognised name even when a missing engine leaves its action undone; false
// means that the name belongs to none of these buttons. The names must therefore match the
// controls' names exactly.
bool RunKRDialogButton(std::string_view control) {
  ShellServices& shell = ShellService();
  TKRExeDM* engine = ExeDM();
  if (control == "NewBtn") {
    // The tool bar's "New" command opens the new and add dialog once this dialog has gone.
    shell.PostCommandText(kToolbarCommand, nullptr, "New");
  } else if (control == "SaveBtn") {
    shell.PostCommand(kSaveCommand, nullptr, 0);
  } else if (control == "SaveAsBtn") {
    PostKRDialogSaveAs();
  } else if (control == "ExitBtn") {
    RunKRDialogExit();
  } else if (control == "OpenBtn") {
    shell.OpenDataFolder();
  } else if (control == "SendBtn" || control == "SendToNetBtn") {
    if (control == "SendBtn")
      NetService().OpenSendPanel();
    else
      NetService().ShowSharingDialog();
    // The connection state may have changed in the network form.
    if (engine != nullptr) engine->RefreshDialogButton();
  } else if (control == "PrintBtn") {
    shell.PrintMItemClick();
  } else if (control == "ConfigBtn") {
    DialogsService().ShowSettingsDialog();
  } else if (control == "HelpBtn") {
    if (ModeFlags().SelfRunningEditable) {
      ShowInfoMessage(std::string("ダイアログ") + "\r" +
                      "現在、単一ﾌｧｲﾙで動作可能な実行形式Exeﾌｧｲﾙとして動作中です。\r"
                      "実行形式ﾌｧｲﾙでは、保存や設定、ﾍﾙﾌﾟ表示の機能は使用出来ません。");
    } else if (engine != nullptr) {
      engine->HelpMItemClick();
    }
  } else if (control == "HintDispBtn") {
    if (engine != nullptr) engine->HintWinMItemClick();
  } else if (control == "HideOrShowToolBtn") {
    if (engine != nullptr) ToggleKRDialogToolbar(*engine);
  } else {
    return false;
  }
  return true;
}

// Gives -1 for a missing engine, a panel that cannot show and a cancelled one alike, so a caller
// treats all three as "stay".
int32_t ShowKRExitPanel() {
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr) return -1;
  TKRExePanel2& panel = KRExePanel2();
  panel.Engine = engine;
  panel.PanelMode = kExitMode;
  if (!ShowKRExePanel2(panel)) return -1;
  return panel.PanelResult;
}

// Auto-save settings 2 and 3 leave without asking, and so does 1 for a document with no file name.
// Otherwise the panel decides: 1 saves and then ends, -1 stays, and another answer stops the board
// without posting a save. For example, setting 1 with a named document still asks.
void RunKRDialogExit() {
  TKRExeDM* engine = ExeDM();
  const int32_t setting = engine != nullptr ? engine->Settings.AutoSaveMode : 0;
  ShellServices& shell = ShellService();
  TObj* root = shell.DocumentRoot();
  // A root may lack a container, so both are checked before the file name is read.
  const bool named = root != nullptr && root->container != nullptr && !root->container->fileName.empty();
  if (setting == 2 || setting == 3 || (setting == 1 && !named)) {
    shell.PostCommand(kExitCommand, nullptr, 0);
    return;
  }
  ProcessMessagesGuarded();
  const int32_t answer = ShowKRExitPanel();
  if (answer == 1) {
    // The data value makes the save command end the board after a successful save, so no separate
    // exit is posted that could overtake the save.
    shell.PostCommandToPart(kSaveCommand, nullptr, kSaveAndEnd, nullptr);
  } else if (answer != -1) {
    RunService().RequestStop();
  }
}

// Mostly records the choice in the engine's pending modes. A window choice of 0, 7 or 4 also asks
// for page background 0, while full screen leaves the page mode alone. An unknown sender changes
// nothing.
void RunKRDialogWindowMode(std::string_view sender) {
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr) return;
  ShellServices& shell = ShellService();
  if (sender == "PageBackKRBtn") {
    engine->PendingPageMode = 0;
  } else if (sender == "PageBackPCBtn") {
    engine->PendingPageMode = 1;
    TObj* root = shell.DocumentRoot();
    // The current page's old capture is dropped unless a background change is set to add a page,
    // in which case this page keeps its picture.
    if ((engine->Settings.OperationFlags & kKRDialogAddPageOnBackChange) == 0 && root != nullptr)
      shell.RemoveBackgroundCapture(root->pageIndex, true);
  } else if (sender == "PageBackFileBtn") {
    // The board window's open dialog makes a chosen presentation the page's background (and asks for
    // that display itself); any other choice is opened onto the board.
    engine->PresentationFile.clear();
    DocfilesService().OpenFileDialog(true);
  } else if (sender == "PageBackCameraBtn") {
    RunKRDialogCamera(*engine);
  } else if (sender == "NormalWindowBtn") {
    // Works as a toggle: from window mode 0 it asks for 7, from any other mode for 0.
    engine->PendingWindowMode = shell.WindowMode() == 0 ? 7 : 0;
    engine->PendingPageMode = 0;
  } else if (sender == "TopMostWindowBtn") {
    engine->PendingWindowMode = 4;
    engine->PendingPageMode = 0;
  } else if (sender == "FullScreenBtn") {
    engine->PendingWindowMode = 2;
  }
}

void RunKRDialogGrid(bool down) {
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr) return;
  // Stored before ApplyToolGrid is called, so that the call finds the new state. The grid switches
  // even with no document; when there is one, its root is marked as changed.
  engine->Settings.GridDisplay = down;
  engine->ApplyToolGrid();
  TObj* root = ShellService().DocumentRoot();
  if (root != nullptr) root->MarkChanged();
}

// --- Mail ---

std::string EscapeMailText(std::string_view text) {
  static const std::string_view kKept = "?=<>[](){}\\^`|&#%";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Letters, digits and a few signs such as "@" and ":" pass through. Bytes below "0" are
    // escaped, which covers spaces, line ends, "+" and "/", as are the listed signs and bytes from
    // 0x80 up. "a b&c" becomes "a%20b%26c", and a multi-byte UTF-8 character becomes one escape
    // per byte.
    if (byte >= '0' && byte < 0x80 && kKept.find(c) == std::string_view::npos) {
      out += c;
    } else {
      // Holds "%", two hex digits and the closing zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02x", byte);
      out += hex;
    }
  }
  return out;
}

// With memo.jpg and memo_1.jpg present the answer is memo_2.jpg. Once suffix 9999 is taken too,
// the result is empty, which the caller must treat as failure. The name is merely found free, not
// reserved.
std::string FreeMailAttachmentPath(const std::string& folder, const std::string& base,
                                   const std::string& extension) {
  namespace fs = std::filesystem;
  // Passing an error code keeps the existence checks from throwing.
  std::error_code error;
  const fs::path first = fs::path(folder) / (base + extension);
  if (!fs::exists(first, error)) return first.string();
  for (int n = 1; n <= kLastAttachmentSuffix; ++n) {
    const fs::path candidate = fs::path(folder) / (base + "_" + std::to_string(n) + extension);
    if (!fs::exists(candidate, error)) return candidate.string();
  }
  return {};
}

std::string UnnamedAttachmentName(const std::string& rootName, const std::tm& now) {
  char stamp[32];
  // tm_mon counts from 0, hence the + 1: month 2, day 5 at 14:07:09 adds " 0305_140709". No colons
  // are used, as some file systems refuse them in names.
  std::snprintf(stamp, sizeof stamp, " %02d%02d_%02d%02d%02d", now.tm_mon + 1, now.tm_mday, now.tm_hour,
                now.tm_min, now.tm_sec);
  return rootName + stamp;
}

namespace {

enum class MailPicture { None, Jpeg, Png, StillGif, AnimatedGif };

struct MailAttachmentType {
  const char* extension;
  MailPicture picture;  // None: a JPEG parts file
};

// Types 1 and the default both write a parts file and differ in extension alone; a setting outside
// 1 to 5 therefore still yields an attachment.
MailAttachmentType MailTypeOf(int32_t type) {
  switch (type) {
    case 1:
      return {".jpg", MailPicture::None};
    case 2:
      return {".jpg", MailPicture::Jpeg};
    case 3:
      return {".gif", MailPicture::AnimatedGif};
    case 4:
      return {".gif", MailPicture::StillGif};
    case 5:
      return {".png", MailPicture::Png};
    default:
      return {".jpeg", MailPicture::None};
  }
}

// The stored copy of a parts file carries the reply-to address as its recipient; the board's own
// addresses come back whatever the save does.
class SwappedMailAddresses {
 public:
  // `saved` is the document written for the mail, `root` the board's own.
  SwappedMailAddresses(BoardSettings& settings, TKRExeDM& engine, TObj& saved, TObj& root)
      : settings_(settings),
        engine_(engine),
        root_(root),
        address_(settings.MailAddress),
        reply_(settings.ReplyAddress) {
    // With address A and reply address R, the copy stores R as recipient and A as reply address,
    // so mail sent back from it goes to R. With no reply address both are stored empty. The
    // originals were copied in the initialiser list, before this overwrite.
    settings_.MailAddress = reply_;
    settings_.ReplyAddress = reply_.empty() ? std::string() : address_;
    engine_.WriteSettings(saved.container.get());
  }
  // Restores the shared settings first, then writes them into the board's own container. That
  // matters when the saved document was the root itself, since its container then holds the
  // swapped pair.
  ~SwappedMailAddresses() {
    settings_.MailAddress = address_;
    settings_.ReplyAddress = reply_;
    engine_.WriteSettings(root_.container.get());
  }
  SwappedMailAddresses(const SwappedMailAddresses&) = delete;
  SwappedMailAddresses& operator=(const SwappedMailAddresses&) = delete;

 private:
  BoardSettings& settings_;
  TKRExeDM& engine_;
  TObj& root_;
  std::string address_;
  std::string reply_;
};

// The parts file's pictures are recompressed at the mail's quality; the document's own word comes back
// after the save.
class MailPictureQuality {
 public:
  MailPictureQuality(TPFile& file, int32_t quality) : file_(file), kept_(file.header.documentSettings) {
    // Stored as a distance from the best quality: 8 becomes 0x10000 | 2, and values outside 0 to
    // 10 are clamped first. The whole word is replaced, so the destructor puts back the whole
    // word.
    file_.header.documentSettings = kQualitySetBit | static_cast<uint32_t>(10 - std::clamp(quality, 0, 10));
  }
  ~MailPictureQuality() { file_.header.documentSettings = kept_; }
  MailPictureQuality(const MailPictureQuality&) = delete;
  MailPictureQuality& operator=(const MailPictureQuality&) = delete;

 private:
  static constexpr uint32_t kQualitySetBit = 0x10000;
  TPFile& file_;
  uint32_t kept_;
};

// Transparency is set in both the still and the movie options, so one setting serves either value
// of `animated`. A loop count of 0 or less selects the endless entry; 3 is passed as "3".
bool WritePageGif(TObj& root, const std::string& path, bool animated, const BoardSettings& settings) {
  TSaveImageF exporter;
  exporter.part = &root;
  exporter.image.GIFTrColorCBox = settings.TransparentGif;
  exporter.movie.GIFTrColorCBox2 = settings.TransparentGif;
  exporter.movie.FPSUpDown = settings.FramesPerSecond;
  exporter.movie.LoopCountCBox =
      settings.LoopCount <= 0 ? std::string("0 (連続)") : std::to_string(settings.LoopCount);
  return exporter.SaveGif(path, animated, root.width, root.height);
}

bool WritePagePicture(TObj& root, const std::string& path, const MailAttachmentType& type,
                      const BoardSettings& settings) {
  if (type.picture == MailPicture::StillGif || type.picture == MailPicture::AnimatedGif)
    return WritePageGif(root, path, type.picture == MailPicture::AnimatedGif, settings);
  const bool png = type.picture == MailPicture::Png;
  TImg picture(root.width, root.height);
  // Transparency applies to PNG alone. Other pictures are first filled with the document's
  // background colour, made opaque by the 0xFF top byte, or with white when there is no container;
  // this has to precede the drawing, which would otherwise be covered.
  const bool alpha = png && settings.TransparentPng;
  const uint32_t back = root.container != nullptr ? root.container->header.backgroundColor : 0xFFFFFF;
  if (!alpha) picture.FillRect(TRect{0, 0, root.width, root.height}, 0xFF000000 | back);
  RenderService().DrawTreeToImage(root, root, picture, -1, 1.0, 1.0, false);
  if (png) return picture.SavePngFile(path, alpha);
  // Maps the 0 to 10 setting onto JPEG quality 50 to 100; 7 gives 85.
  const int32_t quality = std::min(100, 5 * std::clamp(settings.MailQuality, 0, 10) + 50);
  return picture.SaveJpegFile(path, quality);
}

// The mail's file name: the document's, else the root's with the time.
std::string MailAttachmentBase(TObj& root, const std::tm& now) {
  // A named document lends its file name without folder and last extension: "plan.v2.jpg" gives
  // "plan.v2". Slashes in a root's name become "_", so "a/b" cannot point into another folder.
  const std::string file = root.container != nullptr ? root.container->fileName : std::string();
  if (!file.empty()) return std::filesystem::path(file).stem().string();
  // The root's name is the part's own text: one file-name component, never a path.
  std::string name = UnnamedAttachmentName(root.name, now);
  for (char& c : name)
    if (c == '/' || c == '\\') c = '_';
  if (name == "." || name == "..") name = "_";
  return name;
}

std::string MailQuestion(const std::string& recipient) {
  std::string text =
      "メールの宛先にメールアドレス以外が設定されています。\n宛先の設定をURLやﾌｧｲﾙとして開きます。\n\n";
  for (size_t at = 0; at < recipient.size(); at += kMailQuestionLine) {
    if (at != 0) text += "\n";
    text += recipient.substr(at, kMailQuestionLine);
  }
  return text + "\nを開いてよろしいですか？";
}

bool IsWebAddress(const std::string& text) {
  // The test is case-sensitive and looks at the prefix alone; other schemes, plain host names and
  // file paths give false.
  return text.starts_with("http://") || text.starts_with("https://");
}

// The attachment is shown, selected in the file manager or else in its opened folder, so that the file
// can be attached by hand.
void ShowAttachmentFolder(const std::string& attachment) {
  // Three steps, each tried when the one before fails: select the file, open its folder, and
  // finally name the folder in a message.
  if (platform::ShowItemInFileManager(attachment)) return;
  const std::string folder = std::filesystem::path(attachment).parent_path().string();
  const platform::ShellResult opened = platform::OpenWithDesktop(folder, "");
  if (!opened.ok()) ShowInfoMessage(folder + "\rの起動に失敗しました。");
}

// The note program when it is wanted and on the search path; empty otherwise.
std::string FindEvernote(bool wanted) { return wanted ? platform::FindOnPath("evernote") : std::string(); }

std::string MailSubject(TObj& root, const std::tm& now) {
  const std::string file = root.container != nullptr ? root.container->fileName : std::string();
  const std::string name = file.empty() ? root.name : std::filesystem::path(file).stem().string();
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, " %04d/%02d/%02d %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  return "[Board] " + name + stamp;
}

std::string Utf8PageText(TObj& root) {
  const std::u16string text = root.CollectPageText();
  return QString::fromStdU16String(text).toStdString();
}

// Ends the progress phase a mail step began on every way out of it.
class MailProgressPhase {
 public:
  MailProgressPhase(const std::string& title, const std::string& text) {
    // The title is set before the text, and an empty text leaves the title alone on display. The
    // object must stay a named local: a temporary would end the phase at once.
    SetProgressTitle(title, false);
    if (!text.empty()) UpdateProgressQuiet(text, 0);
  }
  ~MailProgressPhase() { SetProgressTitle("", false); }
  MailProgressPhase(const MailProgressPhase&) = delete;
  MailProgressPhase& operator=(const MailProgressPhase&) = delete;
};

// In the layered display the see-through board would lie over the mail program's window: it steps
// 15000 pixels aside for as long as the mail takes, and comes back shown, the full-screen board's other
// forms closed.
class BoardWindowAside {
 public:
  // Leaves the handle at 0 when the page is not transparent or there is no window, which makes the
  // destructor and Active() treat the board as never moved.
  BoardWindowAside() {
    ShellServices& shell = ShellService();
    if (!shell.IsTransparentPage()) return;
    window_ = shell.BoardWindowHandle();
    if (window_ == 0) return;
    const platform::Rect at = platform::Ui().WindowRect(window_);
    platform::Ui().MoveWindow(window_, at.left - kBoardAside, at.top);
  }
  ~BoardWindowAside() {
    if (window_ == 0) return;
    ShellServices& shell = ShellService();
    // The position is read again and shifted back by the same distance, so a move made meanwhile
    // is kept. A board at left 200 goes to -14800 and returns to 200.
    const platform::Rect at = platform::Ui().WindowRect(window_);
    platform::Ui().MoveWindow(window_, at.left + kBoardAside, at.top);
    shell.ShowBoardWindow();
    if (shell.WindowMode() == 2) shell.CloseOtherForms();
  }
  BoardWindowAside(const BoardWindowAside&) = delete;
  BoardWindowAside& operator=(const BoardWindowAside&) = delete;
  bool Active() const { return window_ != 0; }

 private:
  platform::WindowId window_ = 0;
};

}  // namespace

void WaitForMailWindow(const std::atomic<bool>& programEnded) {
  SetProgressTitle(kMailWaitText, true);
  // 1800 checks of 100 ms give up after about three minutes, plus the time spent handling events.
  // The percentage follows the checks, so check 900 shows 50.
  for (int32_t i = 0; i < kMailWaitChecks && !programEnded.load(); ++i) {
    if (UpdateProgress(kMailWaitText, i * 100 / kMailWaitChecks)) break;
    IdlePump();
    // Checked again because the program may have ended while events were handled; this saves one
    // more sleep.
    if (programEnded.load()) break;
    std::this_thread::sleep_for(kMailWaitStep);
  }
  SetProgressTitle("", false);
}

// Returns the path of the written file, or an empty string when there is no engine or root, no
// free name, or the save fails. Picture types draw the root as shown; the other types save a parts
// document with the mail's addresses and picture quality put in for the duration of the save.
std::string MakeMailAttachment(const std::tm& now) {
  ShellServices& shell = ShellService();
  TKRExeDM* engine = ExeDM();
  TObj* root = shell.DocumentRoot();
  if (engine == nullptr || root == nullptr) return {};
  // Done before anything is drawn, extracted or saved, since all of these work from this root.
  shell.CaptureTransparentBackground(*root);
  BoardSettings& settings = engine->Settings;
  const MailAttachmentType type = MailTypeOf(settings.MailFileType);
  const std::filesystem::path folder = std::filesystem::path(shell.DataFolder()) / "メール送信用";
  platform::MakeFolders(folder.string());
  const std::string path =
      FreeMailAttachmentPath(folder.string(), MailAttachmentBase(*root, now), type.extension);
  if (path.empty()) {
    ShowInfoMessage("ﾌｧｲﾙの保存に失敗しました。\nメール送信用ﾌｫﾙﾀﾞ内にﾌｧｲﾙが作れません。");
    return {};
  }
  const MailProgressPhase saving("ﾌｧｲﾙ保存中 - " + path, {});
  if (type.picture != MailPicture::None)
    return WritePagePicture(*root, path, type, settings) ? path : std::string();
  // A board of one page is saved directly even without the option. With more pages and the option
  // off, the shown page is extracted into a document of its own and the board's pages stay out of
  // the file.
  const bool wholeDocument = (settings.OperationFlags & kMailWholeDocument) != 0 || root->PageCount() <= 1;
  const std::unique_ptr<TObj> shownPage = wholeDocument ? nullptr : root->ExtractPage(root->pageIndex);
  TObj& saved = shownPage ? *shownPage : *root;
  if (saved.container == nullptr) return {};
  // Declared after shownPage because locals are destroyed in reverse: quality and addresses are
  // restored while the extracted page still exists. The save in the return statement runs before
  // either is restored.
  const SwappedMailAddresses swapped(settings, *engine, saved, *root);
  const MailPictureQuality quality(*saved.container, settings.MailQuality);
  return saved.SaveDocumentAs(path) == DocSaveResult::Saved ? path : std::string();
}

void SendMail() {
  ShellServices& shell = ShellService();
  TKRExeDM* engine = ExeDM();
  TObj* root = shell.DocumentRoot();
  if (engine == nullptr || root == nullptr) return;
  const BoardSettings& settings = engine->Settings;
  // One time is taken for both the attachment's name and the subject, so they agree even when
  // saving is slow.
  const std::tm now = LocalNow();
  UpdateProgressQuiet("送信先を探しています。", 0);
  const std::string noteProgram = FindEvernote((settings.OperationFlags & kMailToNoteProgram) != 0);
  // Full screen is left before the attachment is made, since a mail program or browser may need
  // the screen. The note program route keeps the window mode.
  if (noteProgram.empty() && shell.WindowMode() == 2) shell.SetWindowMode(0);
  const std::string attachment = MakeMailAttachment(now);
  if (attachment.empty()) return;
  if (!noteProgram.empty()) {
    if (platform::StartProgram({noteProgram, attachment}) != 0)
      ShowInfoMessage(noteProgram + "\rの起動に失敗しました。");
    return;
  }
  // Read after MakeMailAttachment, which has put the board's own addresses back by then. A
  // non-empty recipient without "@" is taken as something to open, not as a mail address; if the
  // user declines, the attachment already written remains.
  const std::string recipient = TrimmedText(settings.MailAddress);
  if (!recipient.empty() && recipient.find('@') == std::string::npos) {
    if (!AskYesCancel(MailQuestion(recipient))) return;
    UpdateProgressQuiet("ファイルを開いています", 0);
    // Only a web page may be opened from a document's settings: any other target could run a program.
    const bool opened = IsWebAddress(recipient) && platform::OpenWithDesktop(recipient, "").ok();
    if (!opened) {
      ShowInfoMessage(recipient + "\nの起動に失敗しました。\n" +
                      "ﾌｫﾙﾀﾞを開きますので、手動で添付ﾌｧｲﾙの追加を行って下さい。");
      ShowAttachmentFolder(attachment);
    }
    return;
  }
  std::string body = "\r\n" + Utf8PageText(*root);
  if ((settings.OperationFlags & kMailNoDescription) == 0) body += settings.MailText;
  const std::string subject = MailSubject(*root, now);
  // Created after the note-program and web-page routes have returned, so those do not move the
  // board. It lives to the end of the function, which keeps the board aside during the link call
  // or the wait below.
  const BoardWindowAside aside;
  if ((settings.OperationFlags & kMailByLink) != 0) {
    const MailProgressPhase calling("メール作成中 - " + attachment, "Mailto:呼び出し");
    // The recipient comes from the document: escaped like the values, it cannot add a header either.
    const std::string to = recipient.empty() ? ";" : EscapeMailText(recipient);
    const std::string link =
        "mailto:" + to + "?SUBJECT=" + EscapeMailText(subject) + "&BODY=" + EscapeMailText(body);
    if (!platform::OpenWithDesktop(link, "").ok()) ShowInfoMessage("mailto:の起動に失敗しました。");
    // The link carries subject and text but no file, so the attachment is shown for adding by
    // hand, even when the link could not be opened.
    ShowAttachmentFolder(attachment);
    return;
  }
  auto mail = std::make_unique<TSendMailTh>();
  mail->Subject = subject;
  mail->Body = body;
  mail->Attachment = attachment;
  mail->Recipient = recipient.empty() ? ";" : recipient;
  // With the board not moved there is nothing to put back, so the thread is left to run on its
  // own.
  if (!aside.Active()) {
    TSendMailTh::Start(std::move(mail));
    return;
  }
  // The wait follows the mail program the thread started: the thread outlives this call when the wait is
  // cancelled, so the flag is shared.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  // The callback ignores its argument, so success and failure both end the wait. Capturing the
  // pointer by value keeps the flag alive for a thread that finishes after this function has
  // returned.
  TSendMailTh::Start(std::move(mail), [ended](bool) { ended->store(true); });
  WaitForMailWindow(*ended);
}

}  // namespace quillory
