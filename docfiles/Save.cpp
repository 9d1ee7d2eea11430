#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "board/Obj.h"
#include "core/Clock.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/Fileutil.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "docfiles/Docfiles.h"
#include "docfiles/Saveclip.h"
#include "docfiles/Saveimage.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "platform/Sysfile.h"
#include "render/Icons.h"
#include "render/Services.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

constexpr char kSavingTitle[] = "ﾌｧｲﾙ保存中 - ";
constexpr uint32_t kRunOnlyFlag = 1u << 27;

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// " MMDD_HHMMSS" of the current local time.
std::string DatedSuffix() {
  const std::tm now = LocalNow();
  char text[32];
  std::snprintf(text, sizeof text, " %02d%02d_%02d%02d%02d", now.tm_mon + 1, now.tm_mday, now.tm_hour,
                now.tm_min, now.tm_sec);
  return text;
}

void BeginSaveProgress(const std::string& title) {
  SetProgressTitle(title, false);
  UpdateProgress("", -1);
}

bool IsPictureExtension(const std::string& ext) {
  return ext == ".bmp" || ext == ".dib" || ext == ".gif" || ext == ".png";
}

// The video bit of the board settings: AVI when set; WMV without an engine.
bool VideoIsAvi() {
  const TKRExeDM* engine = ExeDM();
  return engine != nullptr && engine->Settings.VideoAsAvi();
}

SaveFilterChoice FilterFor(int32_t code, bool document, bool krrDocument) {
  constexpr char kRecordingFirst[] =
      "記録ﾌｧｲﾙ (*.krr)|*.krr|JPEG部品ﾌｧｲﾙ (*.jpeg)|*.jpeg|古いバージョン用(12.10)JPEG部品ﾌｧｲﾙ "
      "(*.jpeg)|*.jpeg|";
  constexpr char kJpegFirst[] =
      "JPEG部品ﾌｧｲﾙ (*.jpeg)|*.jpeg|記録ﾌｧｲﾙ (*.krr)|*.krr|古いバージョン用(12.10)用JPEG部品ﾌｧｲﾙ "
      "(*.jpeg)|*.jpeg|";
  switch (code) {
    case kSaveStandard:
    case kSavePrepared:
      if (!document) return {"JPEG部品ﾌｧｲﾙ (*.jpeg)|*.jpeg|", "部品保存", true};
      return {krrDocument ? kRecordingFirst : kJpegFirst, "別名保存 - ", false};
    case kSaveImage:
      return {
          "画像ﾌｧｲﾙ (*.gif,*.bmp,*.jpg,*.ico,*.png)|*.gif;*.bmp;*.jpg;*.ico;*.png|GIF画像ﾌｧｲﾙ "
          "(*.gif)|*.gif|BMP画像ﾌｧｲﾙ (*.bmp)|*.bmp|JPEG画像ﾌｧｲﾙ (*.jpg)|*.jpg|256色ｱｲｺﾝﾌｧｲﾙ "
          "(*.ico)|*.ico|PNG画像ﾌｧｲﾙ (*.png)|*.png",
          "画像保存 - ", false};
    case kSaveSelfRunning:
      return {"実行ﾌｧｲﾙ (*.exe)|*.exe", "単体実行ﾌｧｲﾙ保存 - ", false};
    case kSaveVideo:
      return {VideoIsAvi() ? "動画・ｱﾆﾒGIF・記録ﾌｧｲﾙ (*.avi,*.gif,*.krr)|*.avi;*.gif;*.krr|動画ﾌｧｲﾙ "
                             "(*.avi)|*.avi|ｱﾆﾒGIFﾌｧｲﾙ (*.gif)|*.gif|記録ﾌｧｲﾙ (*.krr)|*.krr"
                           : "動画・ｱﾆﾒGIF・記録ﾌｧｲﾙ (*.wmv,*.gif,*.krr)|*.wmv;*.gif;*.krr|動画ﾌｧｲﾙ "
                             "(*.wmv)|*.wmv|ｱﾆﾒGIFﾌｧｲﾙ (*.gif)|*.gif|記録ﾌｧｲﾙ (*.krr)|*.krr",
              "動画・ｱﾆﾒGIF・記録ﾌｧｲﾙ保存 - ", false};
    default:
      return {};
  }
}

// The hourglass over the board window while a dialog is prepared and shown.
bool RunSaveDialog(platform::FileDialogRequest& dialog) {
  platform::Ui().SetScreenCursor(platform::crHourGlass);
  const bool ok = ExecuteCommonDialog(dialog);
  platform::Ui().SetScreenCursor(platform::crDefault);
  return ok;
}

// Readies the picture (or movie) export dialog for `part` with `name`.
void PrepareExportForm(TSaveImageF& form, TObj& part, const std::string& name, bool movieMode) {
  form.movieMode = movieMode;
  form.fileName = name;
  form.part = &part;
  form.videoAsWmv = !VideoIsAvi();
}

// Runs the picture (or movie) export dialog for `part` with `name`; true when it wrote everything.
bool RunExportDialog(TObj& part, const std::string& name, bool movieMode) {
  if (ModeFlags().EditingTools) WhiteboardService().SaveAllInk();
  TSaveImageF form;
  PrepareExportForm(form, part, name, movieMode);
  ShowSaveImageForm(form);
  return form.saved;
}

// The file the export dialog for `part` first writes for `name`, by the type that name chooses in it.
std::string ExportedNameOf(TObj& part, const std::string& name, bool movieMode) {
  TSaveImageF form;
  PrepareExportForm(form, part, name, movieMode);
  form.FormShow();
  return form.WrittenName();
}

// Writes `obj` as a JPEG parts file, in the older layout when `old`.
DocSaveResult WriteJpegParts(TObj& obj, const std::string& name, bool old) {
  return old ? obj.SaveDocumentAsOldJpeg(name) : obj.SaveDocumentAs(name);
}

// The board goes by `name` from now on; while it is shared, its rendezvous file follows it, so that
// a board opening the file finds the share.
void TakeDocumentName(const std::string& name) {
  CurrentDocumentPath() = name;
  NetService().MoveRendezvousFile(name);
}

// The board goes by a new name only once a file of that name holds it: a failed save leaves the
// caption, the next save and the rendezvous file at the old one.
void TakeNameWhenSaved(const std::string& name, DocSaveResult result) {
  if (result == DocSaveResult::Saved) TakeDocumentName(name);
  ShellService().UpdateCaption();
}

// The name save-as of `obj` writes for the name chosen in its dialog. The standard form keeps a name of
// a format it writes (a recording file, a JPEG parts file by either of its extensions, in any case) and
// writes any other as a JPEG parts file; a self-running program ends in ".exe"; the picture and movie
// exports write the type the name chooses in their dialog.
std::string WrittenNameOf(int32_t code, TObj& obj, const std::string& chosen) {
  const std::string ext = platform::LowerExtension(chosen);
  switch (code) {
    case kSaveStandard:
    case kSavePrepared:
      if (ext == ".krr" || CarrierOfName(chosen) == Carrier::JpegParts) return chosen;
      return PathWithoutExtension(chosen) + ".jpeg";
    case kSaveSelfRunning:
      return ext == ".exe" ? chosen : PathWithoutExtension(chosen) + ".exe";
    case kSaveImage:
    case kSaveVideo:
      return ExportedNameOf(obj, chosen, code == kSaveVideo);
    default:
      return chosen;
  }
}

// The name the player's video save writes for the name chosen: an animated GIF by its extension, any
// other a movie of the board's video format.
std::string RecordingVideoNameOf(const std::string& chosen, const std::string& movieExt) {
  const bool gif = platform::LowerExtension(chosen) == ".gif";
  return PathWithoutExtension(chosen) + (gif ? ".gif" : movieExt);
}

void SaveStandardForm(int32_t code, TObj& obj, const std::string& name, int32_t filterIndex) {
  TObj* const root = ShellService().DocumentRoot();
  const bool isDocument = &obj == root;
  const bool renames = isDocument && code != kSavePrepared;
  const bool old = filterIndex == 3;
  if (platform::LowerExtension(name) == ".krr") {
    std::vector<int32_t> durations;
    obj.ExtendPageDurationsForRecords(durations);
    BeginSaveProgress(kSavingTitle + name);
    const DocSaveResult result = obj.SaveDocument(name, true, 100);
    SetProgressTitle("", false);
    obj.RestorePageDurations(durations);
    if (renames) TakeNameWhenSaved(name, result);
    return;
  }
  WhiteboardService().WriteSettings(nullptr);
  BeginSaveProgress(kSavingTitle + name);
  if (code == kSavePrepared || isDocument) {
    const DocSaveResult result = WriteJpegParts(obj, name, old);
    if (renames) TakeNameWhenSaved(name, result);
    if (renames && !old && result == DocSaveResult::Saved) WriteLastSaveFileName(name);
  } else {
    std::unique_ptr<TObj> copy = TObj::Clone(obj, true, -1);
    WriteJpegParts(*copy, name, old);
  }
  SetProgressTitle("", false);
}

// Writes the board as a self-running program at exactly `name`.
DocSaveResult WriteSelfRunningFile(const std::string& name) {
  TObj* const root = ShellService().DocumentRoot();
  if (root == nullptr) return DocSaveResult::NoContainer;
  SetProgressTitle("", false);
  BeginSaveProgress("実行形式保存中");
  const WaitCursorGuard busy(0);
  ++ModeFlags().UpdateBusy;
  BeginSaveProgress("実行形式保存中 - " + root->name);
  InvalidateIcons(*root);
  if (ModeFlags().EditingTools) WhiteboardService().SaveAllInk();
  PutDocumentIconInHeader(*root);
  const DocSaveResult result = root->SaveSelfRunning(name);
  --ModeFlags().UpdateBusy;
  // The program's folder goes to the desktop's opener once the program is in it; a failed save has told
  // the user why, and an opened folder would only hide that.
  const std::string folder = PathFolder(name);
  if (result == DocSaveResult::Saved && std::filesystem::is_directory(folder)) {
    UpdateProgress("フォルダを開いています。", -95);
    FileM().QueueCommand(folder, "");
  }
  ShellService().CloseOtherForms();
  SetProgressTitle("", false);
  return result;
}

DocSaveResult SaveAsSelfRunning(TObj& document, const std::string& name) {
  TPFile* const container = document.container.get();
  const bool runOnly = container != nullptr && (container->header.documentFlags & kRunOnlyFlag) != 0;
  // The runtime is chosen as for an editable board: the full program, and the copy is not run-only.
  if (runOnly) container->header.documentFlags &= ~kRunOnlyFlag;
  const DocSaveResult result = WriteSelfRunningFile(name);
  if (runOnly) container->header.documentFlags |= kRunOnlyFlag;
  return result;
}

// Writes the board under `name` in the carrier the opener reads that name as, whatever the dialog's
// filter said: a name the user typed decides.
DocSaveResult WriteInCarrierOfName(TObj& root, const std::string& name) {
  switch (CarrierOfName(name)) {
    case Carrier::JpegParts:
      return root.SaveDocumentAs(name);
    case Carrier::Program:
      return SaveAsSelfRunning(root, name);
    case Carrier::Plain:
      break;
  }
  return root.SaveDocument(name, false, 100);
}

}  // namespace

SaveFilterChoice SaveFilterOf(int32_t code, bool document, bool krrDocument) {
  return FilterFor(code, document, krrDocument);
}

std::string ShortenPathForTitle(const std::string& path) {
  const std::string documents = ShellService().GetDocumentsFolder();
  const std::string parent = PathFolder(documents);
  if (!parent.empty() && path.size() > parent.size() && path.compare(0, parent.size(), parent) == 0 &&
      path[parent.size()] == '/')
    return path.substr(parent.size());
  return path;
}

std::string DefaultExtensionOf(const std::string& filter, int32_t filterIndex) {
  const int32_t k = filterIndex - 1;
  size_t i = 0;
  for (int32_t bars = 0; i < filter.size() && bars <= 2 * k; ++i)
    if (filter[i] == '|') ++bars;
  const size_t dot = filter.find('.', i);
  if (k < 0 || dot == std::string::npos) return {};
  const size_t end = filter.find_first_of(";| ", dot);
  return Trim(filter.substr(dot, end == std::string::npos ? std::string::npos : end - dot));
}

void SaveDialogTypeChange(platform::FileDialogRequest& dialog) {
  dialog.defaultExt = DefaultExtensionOf(dialog.filter, dialog.filterIndex);
}

bool ExecuteCommonDialog(platform::FileDialogRequest& dialog) {
  if (dialog.save) dialog.typeChanged = &SaveDialogTypeChange;
  return platform::Ui().RunFileDialog(dialog);
}

std::string ResolveFolderPath(const std::string& setting) {
  if (Trim(setting).empty()) return GetDesktopFolder();
  std::string path = setting;
  if (path[0] == '.') {
    std::filesystem::path base(ShellService().DataFolder());
    for (;;) {
      if (path.rfind("./", 0) == 0 || path.rfind(".\\", 0) == 0) {
        path.erase(0, 2);
      } else if (path.rfind("../", 0) == 0 || path.rfind("..\\", 0) == 0) {
        path.erase(0, 3);
        base = base.parent_path();
      } else {
        break;
      }
    }
    path = base.string() + "/" + path;
  }
  std::replace(path.begin(), path.end(), '\\', '/');
  if (!path.empty() && path.back() == '/' && path.size() > 1) path.pop_back();
  return path;
}

std::string GetDesktopFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
}

std::string Save() {
  if (ModeFlags().player || ModeFlags().SelfRunningEditable) return {};
  TObj* const root = ShellService().DocumentRoot();
  if (root == nullptr) return {};
  root->FlushRecordParts(false);
  // An edit link writes back to the file its owner reads; a save that wrote nothing is no save.
  if (ShellService().IsEditLink())
    return ShellService().SendEditLinkResult() ? CurrentDocumentPath() : std::string();
  std::string name = CurrentDocumentPath();
  const std::string ext = platform::LowerExtension(name);
  ShellService().CaptureTransparentBackground(*root);
  if (ext == ".krr") {
    BeginSaveProgress(kSavingTitle + name);
    WhiteboardService().WriteSettings(nullptr);
    const DocSaveResult result = root->SaveDocument(name, false, 100);
    SetProgressTitle("", false);
    ShellService().UpdateCaption();
    return result == DocSaveResult::Saved ? name : std::string();
  }
  if (IsPictureExtension(ext)) return RunExportDialog(*root, name, false) ? name : std::string();
  if (ext != ".jpeg" && ext != ".jpg") {
    // A board whose own file this user cannot write has no name to be saved under: say so before asking.
    if (root->container) root->container->SaysOwnFileUnwritable();
    platform::FileDialogRequest dialog;
    dialog.save = true;
    dialog.defaultExt = ".jpeg";
    dialog.initialFolder = ShellService().DataFolder();
    dialog.filter = "JPEG部品ﾌｧｲﾙ (*.jpeg)|*.jpeg";
    dialog.filterIndex = 1;
    dialog.fileName = root->name + DatedSuffix() + ".jpeg";
    dialog.title = "保存";
    name = ExecuteCommonDialog(dialog) && !dialog.files.empty() ? dialog.files.front() : std::string();
    ProcessMessagesGuarded();
  }
  if (name.empty()) return {};
  BeginSaveProgress(kSavingTitle + name);
  WhiteboardService().WriteSettings(nullptr);
  const DocSaveResult result = WriteInCarrierOfName(*root, name);
  if (result != DocSaveResult::Saved) {
    // The board keeps its change and ink marks, so that closing still asks and "save and exit" stays.
    SetProgressTitle("", false);
    return {};
  }
  TakeDocumentName(name);
  // Only a board saved as a JPEG parts file is remembered as the last saved one, as save-as does.
  if (CarrierOfName(name) == Carrier::JpegParts) WriteLastSaveFileName(name);
  root->FlushRecordParts(true);
  WhiteboardService().ClearInkChanged();
  SetProgressTitle("", false);
  ShellService().UpdateCaption();
  return name;
}

std::string SaveFileAs(int32_t code, TObj& obj) {
  TObj* const root = ShellService().DocumentRoot();
  if (ModeFlags().player || root == nullptr) return {};
  const bool isDocument = &obj == root;
  std::string name;
  if (isDocument) {
    ShellService().CaptureTransparentBackground(*root);
    name = CurrentDocumentPath();
    const std::string ext = platform::LowerExtension(name);
    if (ext != ".jpeg" && ext != ".krr") name.clear();
    if (name.empty()) name = root->name + DatedSuffix();
  } else {
    name = obj.name;
  }
  TKRExeDM* engine = ExeDM();
  const std::string folder =
      ResolveFolderPath(engine != nullptr ? engine->Settings.OpenFolder : std::string());
  const SaveFilterChoice choice = FilterFor(code, isDocument && code != kSavePrepared,
                                            platform::LowerExtension(CurrentDocumentPath()) == ".krr");
  platform::FileDialogRequest dialog;
  dialog.save = true;
  dialog.defaultExt = ".jpeg";
  dialog.filter = choice.filter;
  dialog.title = choice.fixedTitle ? choice.title : choice.title + ShortenPathForTitle(folder);
  dialog.initialFolder = folder;
  dialog.fileName = PathFileName(PathWithoutExtension(name));
  dialog.filterIndex = 1;
  dialog.writtenName = [code, &obj](const std::string& chosen) { return WrittenNameOf(code, obj, chosen); };
  if (!RunSaveDialog(dialog) || dialog.files.empty()) return {};
  const std::string chosen = dialog.files.front();
  obj.FlushRecordParts(false);
  JournalService().Tick();
  switch (code) {
    case kSaveStandard:
    case kSavePrepared:
      SaveStandardForm(code, obj, WrittenNameOf(code, obj, chosen), dialog.filterIndex);
      break;
    case kSaveImage:
    case kSaveVideo:
      // The movie panel writes a video, an animated GIF or a recording file by the chosen extension.
      RunExportDialog(obj, chosen, code == kSaveVideo);
      SetProgressTitle("", false);
      break;
    case kSaveSelfRunning:
      SaveAsSelfRunning(*root, WrittenNameOf(code, obj, chosen));
      break;
    default:
      break;
  }
  (code == kSaveSelfRunning ? *root : obj).FlushRecordParts(true);
  return chosen;
}

void SaveRecordingAsVideo() {
  TObj* const root = ShellService().DocumentRoot();
  if (!ModeFlags().player || root == nullptr) return;
  const bool avi = VideoIsAvi();
  const std::string movieExt = avi ? ".avi" : ".wmv";
  const std::string document = CurrentDocumentPath();
  const std::string folder = PathFolder(document);
  platform::FileDialogRequest dialog;
  dialog.save = true;
  dialog.defaultExt = movieExt;
  dialog.filter = avi ? "動画ﾌｧｲﾙ (*.avi)|*.avi|ｱﾆﾒｰｼｮﾝGIFﾌｧｲﾙ (*.gif)|*.gif"
                      : "動画ﾌｧｲﾙ (*.wmv)|*.wmv|ｱﾆﾒｰｼｮﾝGIFﾌｧｲﾙ (*.gif)|*.gif";
  dialog.title = "File Save - " + ShortenPathForTitle(folder);
  dialog.initialFolder = folder;
  dialog.fileName = PathFileName(PathWithoutExtension(document)) + movieExt;
  dialog.filterIndex = 1;
  dialog.writtenName = [movieExt](const std::string& chosen) { return RecordingVideoNameOf(chosen, movieExt); };
  if (!RunSaveDialog(dialog) || dialog.files.empty()) return;
  const std::string chosen = dialog.files.front();
  const bool gif = platform::LowerExtension(chosen) == ".gif";
  SaveClipChoice clip;
  if (!ShowSaveClipDialog(*root, gif, clip)) return;
  RunService().SetExportArea(clip.area);
  const bool written = ExportRecording(*root, PathWithoutExtension(chosen), gif, !avi, clip);
  // Every offline run reads the area: a later export must not film this one's.
  RunService().SetExportArea(TRect{});
  if (gif && written) {
    UpdateProgress("フォルダを開いています。", 95);
    const std::string target = PathFolder(chosen);
    if (std::filesystem::is_directory(target)) FileM().QueueCommand(target, "");
  }
  SetProgressTitle("", false);
}

int32_t WriteSelfRunningProgram(const std::string& path) {
  WriteSelfRunningFile(PathWithoutExtension(path) + ".exe");
  return 0;
}

void PutDocumentIconInHeader(TObj& root) {
  if (!root.container) return;
  std::unique_ptr<TImg> icon = TImg::CreateInRect(-16, -16, 16, 16);
  icon->Fill(0xFF000000 | root.container->header.backgroundColor);
  RenderService().DrawThumbnail(root, *icon, -1);
  root.container->SetHeaderIcon(*icon);
}

void WriteLastSaveFileName(const std::string& path) {
  QSettings settings("Velmora", "Quillory");
  if (settings.status() != QSettings::NoError || !settings.isWritable()) return;
  settings.setValue("LastSaveFileName", QString::fromStdString(path));
}

std::string ReadLastSaveFileName() {
  const QSettings settings("Velmora", "Quillory");
  if (settings.status() != QSettings::NoError) return {};
  return settings.value("LastSaveFileName").toString().toStdString();
}

}  // namespace quillory
