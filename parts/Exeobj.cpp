// Execution parts: the kind choice and its attachments, the page roads, running commands, the picture
// stream and drawing, and the kind table entry.
#include "parts/Exeobj.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>

#include "board/Geometry.h"
#include "board/Kinddata.h"
#include "board/Obj.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Procutil.h"
#include "core/Vfile.h"
#include "docfiles/Services.h"
#include "media/Services.h"
#include "net/Services.h"
#include "parts/Textobj.h"
#include "platform/Serialdevice.h"
#include "platform/Sysfile.h"
#include "platform/Uihost.h"
#include "render/Drawkind.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory {

namespace {

constexpr int kNoToAll = 9;  // the question box's No to All
constexpr int32_t kCameraAttach = 1;
// Unlike the plain attach, this event is dropped by AttachCamera while the part stands at page
// position 0.
constexpr int32_t kCameraAttachWhenOn = 4;
constexpr int32_t kCameraFrameSize = 5;
constexpr int32_t kCameraDetach = 8;
constexpr int32_t kSettingsListCommand = 61;

// The command entries of the file-list board, by their part names.
const char kNewBoardEntry[] = "新しいボード";
const char kTransparentBoardEntry[] = "透明なボード";
const char kChangeSettingsEntry[] = "設定の変更";
// The full program's file name, which alone switches the board window to another document.
const char kFullProgramName[] = "quillorypro";

}  // namespace

// Compares the bare file name without regard to case: "/opt/QuilloryPro" matches, while a name
// with an extension does not.
bool IsFullProgramFile(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name == kFullProgramName;
}

namespace {

// The run's launch permission.
enum class LaunchPermission { Ask, Allowed, Refused };
// Shared by all execution parts of the process. MayRun sets it on an answer "to all", and
// ClearRunAnswers puts it back to Ask.
LaunchPermission runPermission = LaunchPermission::Ask;
// Counts the clearings of the run's answers: a part's device answer holds while the count stays.
uint32_t runAnswersCount = 0;

// A line of the launch question broken after every 71st character.
std::string BreakQuestionLine(const std::string& line) {
  std::string out;
  size_t characters = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    out += line[i];
    // A byte ends a character when the next one is no UTF-8 continuation byte (10xxxxxx), so a
    // break cannot split a character.
    const bool lastByte = i + 1 == line.size() || (static_cast<uint8_t>(line[i + 1]) & 0xC0) != 0x80;
    if (lastByte && ++characters % 71 == 0) out += '\n';
  }
  return out;
}

// Touches only A to Z, which leaves the bytes of multi-byte UTF-8 characters as they are.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A real coordinate brought into a range where pixel arithmetic cannot overflow (NaN gives 0).
int32_t ToPixel(double v) {
  constexpr double kLimit = 1 << 30;
  // The negated comparison is also true for NaN, which has to be caught before the cast to an
  // integer.
  if (!(v > -kLimit)) return std::isnan(v) ? 0 : -(1 << 30);
  if (v > kLimit) return 1 << 30;
  return static_cast<int32_t>(v);
}

// The box (floor - 1, ceil + grow) around the corners of `r` mapped through `m`, plus (ox, oy).
TRect MappedBounds(const TRect& r, const Affine& m, double ox, double oy, int32_t grow) {
  // All four corners are mapped because under a rotation any of them may be the outermost. With
  // the identity, no offset and grow 2, a box from 0 to 10 becomes -1 to 12.
  const double xs[4] = {double(r.left), double(r.right), double(r.left), double(r.right)};
  const double ys[4] = {double(r.top), double(r.top), double(r.bottom), double(r.bottom)};
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (int i = 0; i < 4; ++i) {
    const double x = m.X(xs[i], ys[i]) + ox, y = m.Y(xs[i], ys[i]) + oy;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  return {ToPixel(std::floor(x0)) - 1, ToPixel(std::floor(y0)) - 1, ToPixel(std::ceil(x1)) + grow,
          ToPixel(std::ceil(y1)) + grow};
}

bool Exists(const std::string& path) { return platform::StatPath(path).has_value(); }

// The folder of a file name ("" without one).
std::string FolderOf(const std::string& path) {
  // A slash at the very start is kept: "/a" gives "/", and "/a/b" gives "/a".
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

// --- free helpers ---

std::string FindInBaseFolder(const std::string& command, const std::string& baseFolder) {
  const size_t colon = command.find(':');
  // A colon after the question mark belongs to a query and does not make the command count as a
  // drive or scheme.
  const size_t question = command.find('?');
  // A drive, a scheme or an absolute path is taken as it stands.
  if ((colon != std::string::npos && (question == std::string::npos || colon < question)) ||
      command.starts_with('/') || baseFolder.empty())
    return command;
  const auto isSeparator = [](char c) { return c == '/' || c == '\\'; };
  // Goes from the end to the front, so the shortest tail is tried first: "old\dir\pic.jpeg" in
  // base "/data" looks for "/data/pic.jpeg" and then "/data/dir/pic.jpeg". The first that exists
  // wins; with none, or without a separator, the command comes back unchanged.
  for (size_t n = command.size(); n >= 2; --n) {
    const char c = command[n - 1];
    if (c == ':') break;
    // Skips a separator at the very end, which would leave an empty tail, and the second of two in
    // a row.
    if (!isSeparator(c) || isSeparator(command[n - 2]) || n == command.size()) continue;
    std::string tail = command.substr(n);
    std::replace(tail.begin(), tail.end(), '\\', '/');
    const std::string candidate = baseFolder + "/" + tail;
    if (Exists(candidate)) return candidate;
  }
  return command;
}

// Reads "interval,WIDTHxHEIGHT": "0.5,320x240" on a part of 640 by 480 gives just those values.
// Missing or unreadable numbers count as 0 and are lifted to the minimum, so an empty text gives
// interval 0.01 and 160 by 120.
RecordingSettings ParseRecordingText(const std::string& text, int32_t w, int32_t h) {
  // The leading decimal number of `s` (0 without one).
  const auto leading = [](const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const char* begin = s.c_str() + i;
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    return end == begin || !std::isfinite(v) ? 0.0 : v;
  };
  // The value is limited before the cast, since converting a double outside the integer's range is
  // undefined.
  const auto clampInt = [](double v) { return static_cast<int32_t>(std::clamp(std::trunc(v), -1e9, 1e9)); };
  RecordingSettings r;
  // The floor keeps the interval above 0; RecordFrame divides by it.
  r.interval = std::max(leading(text), 0.01);
  const size_t comma = text.find(',');
  const std::string rest = comma == std::string::npos ? std::string() : text.substr(comma + 1);
  const size_t x = rest.find('x');
  // The part's own size is applied last and wins over the minimum, so a part 100 wide records 100
  // and not 160.
  r.width = std::min(std::max(clampInt(leading(rest)), 160), w);
  r.height = std::min(std::max(clampInt(x == std::string::npos ? 0 : leading(rest.substr(x + 1))), 120), h);
  return r;
}

// --- construction and streams ---

TExeObjData::TExeObjData(TObj& owner) : owner_(&owner) { ReopenStream(); }

TExeObjData::~TExeObjData() {
  if (BoardRunning() && !ModeFlags().player && execKind_ == execCamera)
    MediaService().CameraPartEvent(kCameraDetach, *owner_);
  // The serial link keeps the part until it is detached, whether or not a run goes on.
  if (execKind_ == execSerial) NetService().ClosePort(*owner_);
}

// Null while the part has no root or the root has no container; picture_ then stays null too,
// which the storage methods check.
TPFile* TExeObjData::File() const { return owner_->root ? owner_->root->container.get() : nullptr; }

// The name contains the part's full path, so a stream opened earlier no longer matches after the
// path changes, until ReopenStream is called. Suffix "0" is the picture; "rec0" and onwards are
// recorded frames.
std::string TExeObjData::StreamName(const std::string& suffix) const {
  return owner_->GetFullPath() + "!" + suffix;
}

TRect TExeObjData::Box() const { return CenteredRect(owner_->width, owner_->height); }

// The braces make the product 64 bits wide from the first factor on, and a negative size counts as
// 0.
int64_t TExeObjData::RawBytes() const {
  return int64_t{std::max(owner_->width, 0)} * std::max(owner_->height, 0) * 4;
}

void TExeObjData::ReopenStream() {
  TPFile* file = File();
  picture_ = file ? std::make_unique<TVFile>(file, StreamName("0")) : nullptr;
}

// Only the length tells raw pixels from an encoded blob, measured against the owner's current
// size. Whoever writes a picture of another size must therefore set the owner's width and height
// first, as Resize and BakeTransform do. Fewer than 5 bytes, including none, count as raw.
bool TExeObjData::IsRawStream(TVFile* s) {
  const int64_t n = s->GetSize();
  return n < 5 || n == RawBytes();
}

bool TExeObjData::BoardRunning() const { return ModeFlags().BoardRunning; }

bool TExeObjData::IsShownDocument() const {
  const TObj* shown = ShellService().DocumentRoot();
  return shown != nullptr && shown == owner_->root;
}

// --- the kind and its attachments ---

ExecKind TExeObjData::ChooseKind() const {
  // The order decides when several variables are set: the camera comes before the serial device,
  // that before the TCP server, and a part with none of them is a launcher.
  if (LowerAscii(owner_->GetVariableText("_CommandLine$")) == "*captureimage.sys") return execCamera;
  if (!TrimmedText(owner_->GetVariableText("_USBDevice$")).empty()) return execSerial;
  if (!TrimmedText(owner_->GetVariableText("_TCPServer$")).empty()) return execTcpServer;
  return execLauncher;
}

// The old kind's device is let go while execKind_ still names it, and only then is the new kind
// set and attached. With the kind unchanged, the call merely retries an attachment that had to
// wait.
void TExeObjData::UpdateKind() {
  const ExecKind kind = ChooseKind();
  if (kind == execKind_) {
    if (attachPending_) AttachPending();
    return;
  }
  const bool player = ModeFlags().player;
  if (execKind_ == execCamera) {
    if (frames_) owner_->SetPagePos(0);
    if (!player) DetachCamera();
  } else if (execKind_ == execSerial) {
    CloseSerial();
  }
  // A part that is no camera any more is drawn as a plain picture again.
  cameraView_ = false;
  execKind_ = kind;
  if (kind == execCamera) {
    cameraView_ = true;
    // A camera counts as on at any page position other than 0, while a serial part needs a page
    // index above 0.
    if (owner_->pagePos != 0 && !player) AttachCamera(kCameraAttach);
  } else if (kind == execSerial && owner_->pageIndex > 0) {
    OpenSerial();
  }
}

bool TExeObjData::OnRunningBoard() const {
  return IsShownDocument() || ShellService().PageBackgroundCamera() == owner_;
}

// Decides whether a device may be opened now. Outside a run or off the shown board it only notes
// in attachPending_ that UpdateKind should try again.
bool TExeObjData::MayAttach(const std::string& device) {
  // Devices are opened only during a run, where the launch permission lives, and only for the board's
  // own parts: a copy kept for a record or the clipboard opens nothing.
  attachPending_ = !BoardRunning() || !OnRunningBoard();
  if (attachPending_) return false;
  // A click's consent is good for one attachment, while cameraConsent_ is left standing. Neither
  // is stored as the answer for the device, so a later attachment without consent still asks.
  if (clickConsent_ || cameraConsent_) {
    clickConsent_ = false;
    return true;
  }
  // The device must match as well as the count: if the part now names another device, the user is
  // asked again.
  if (allowedDevice_ == device && allowedInRun_ == runAnswersCount) return true;
  if (!MayRun(device, "")) return false;
  // The part attaches to its device again and again (at each page change, each return to the board);
  // the user who let it open the device once is not asked again in this run.
  allowedDevice_ = device;
  allowedInRun_ = runAnswersCount;
  return true;
}

void TExeObjData::AttachCamera(int32_t event) {
  if (ModeFlags().player) return;
  if (event == kCameraAttachWhenOn && owner_->pagePos == 0) return;
  // The low byte of the options is the device number: 0x102 gives "/dev/video2".
  if (!MayAttach("/dev/video" + std::to_string(owner_->kindOptions & 0xFF))) return;
  MediaService().CameraPartEvent(event, *owner_);
}

void TExeObjData::DetachCamera() { MediaService().CameraPartEvent(kCameraDetach, *owner_); }

// A camera at page position 0 is turned away before MayAttach, so attachPending_ stays set and the
// next UpdateKind tries again.
void TExeObjData::AttachPending() {
  if (execKind_ == execCamera)
    AttachCamera(kCameraAttachWhenOn);
  else if (execKind_ == execSerial && owner_->pageIndex > 0)
    OpenSerial();
}

void TExeObjData::OpenSerial() {
  const std::string text = TrimmedText(owner_->GetVariableText("_USBDevice$"));
  const std::string port = platform::SplitSerialDeviceText(text).port;
  // The device is checked before the permission, so the user is not asked about something that is
  // no terminal. The question names the resolved path, while the link gets the whole text.
  const std::optional<std::string> device = platform::TerminalDevicePath(port);
  if (!device) {
    LogMessage(owner_->GetFullPath(), "ｼﾘｱﾙﾎﾟｰﾄ " + port + " は端末ではありません。");
    return;
  }
  if (!MayAttach(*device)) return;
  NetService().OpenPort(*owner_, text);
}

void TExeObjData::CloseSerial() { NetService().ClosePort(*owner_); }

// The frames themselves stay in frames_ until TakeRecordedFrames is called.
void TExeObjData::PostFramesCommand() { ShellService().PostCommand(39, owner_, 0); }

// --- page roads ---

void TExeObjData::OnPageChanged() {
  switch (execKind_) {
    case execCamera:
      if (ModeFlags().player) break;
      // A part with one page has no off page to tell by its index, so it goes its own way by page
      // position, without the MarkChanged at the end.
      if (owner_->PageCount() == 1) {
        SingleCameraPageChanged();
        return;
      }
      // With recorded frames at hand, switching off only hands them on; the last picture is not
      // stored in that case.
      if (frames_ && !frames_->times.empty()) {
        if (owner_->pageIndex == 0) PostFramesCommand();
      } else if (owner_->pageIndex == 0 && currentImage_ && picture_) {
        // Switching the camera off keeps its last frame as the picture.
        std::unique_ptr<TImg> last = std::move(currentImage_);
        // Raw pixels carry no size of their own and are recognized by their length, so the picture
        // must have the part's size before WriteRaw.
        if (last->width() != owner_->width || last->height() != owner_->height)
          last->ResizeCanvas(owner_->width, owner_->height);
        WriteRaw(*last);
        NetService().QueueChangedPart(*owner_);
        owner_->MarkChanged();
      }
      AttachCamera(kCameraAttachWhenOn);
      break;
    // Opening is asked for at each page above 0, not just on leaving page 0; the link keeps a port
    // that is opened again with the same key.
    case execSerial:
      if (owner_->pageIndex <= 0)
        CloseSerial();
      else
        OpenSerial();
      break;
    case execLauncher:
    case execTcpServer:
      // A launcher runs its command on arriving at page position 0, or at each change if it has a
      // single page. Commands beginning with "*" are not run as programs.
      if (owner_->pagePos == 0 || owner_->PageCount() == 1) {
        const std::string command = owner_->GetVariableText("_CommandLine$");
        if (!command.starts_with('*') && !TrimmedText(command).empty()) {
          if (!BoardRunning()) return;
          RunCommand(command, owner_->GetVariableText("_CommandArg$"));
        }
      }
      break;
  }
  owner_->MarkChanged();
}

// Relative commands are looked up in the document's folder, or, if that does not exist, in the
// folder of its save path, and failing both in the data folder. The list board gets the command
// before the launch question is asked.
void TExeObjData::RunCommand(const std::string& commandLine, const std::string& arguments) {
  if (!IsShownDocument()) return;
  std::string base;
  if (TPFile* file = File()) {
    base = FolderOf(file->fileName);
    // A path that cannot be examined counts as no folder, just like one that names a file.
    if (file->fileName.empty() || !platform::StatPath(base).value_or(platform::PathInfo{}).folder)
      base = file->savePath.empty() ? std::string() : FolderOf(file->savePath);
  }
  if (base.empty()) base = ShellService().DataFolder();
  while (base.size() > 1 && base.ends_with('/')) base.pop_back();
  const std::string command = FindInBaseFolder(TrimmedText(commandLine), base);
  if (OpenFromListBoard(command)) return;
  if (!MayRun(command, arguments)) return;
  // The command thread opens it: a program from an argument vector, never through a shell.
  FileM().QueueCommand(command, arguments);
}

// The board window acts on the two process-wide names once the run has stopped: it opens the document
// named, "*" a new board, "**" a transparent one, with the settings file named.
bool TExeObjData::OpenFromListBoard(std::string command) {
  // The result says whether the command has been dealt with. False lets RunCommand go on to the
  // launch question, so each path below that must not start a program has to return true.
  if (ModeFlags().player || !ShellService().IsListBoard()) return false;
  if (command != "?" && platform::LowerExtension(command) != ".jpeg") return false;
  const bool fullProgram = IsFullProgramFile(ShellService().ProgramFile());
  if (command == "?") {
    if (owner_->name == kNewBoardEntry) {
      command = "*";
    } else if (owner_->name == kTransparentBoardEntry) {
      command = "**";
    } else if (owner_->name == kChangeSettingsEntry) {
      RunService().StopPlay(*owner_, nullptr);
      owner_->SetPagePos(0);
      ShellService().PostCommand(kSettingsListCommand, nullptr, 0);
      return true;
    } else if (owner_->text != "?") {
      // A text other than "?" names the file directly; otherwise the user chooses one, and an
      // empty choice ends the matter without running anything.
      command = owner_->text;
    } else {
      command = DocfilesService().ChooseListBoardFile();
      if (command.empty()) return true;
      if (fullProgram && platform::LowerExtension(command) == ".krs") {
        StartSettingsPath() = command;
        CurrentDocumentPath() = "*krs";
        ShellService().PostCommand(kSettingsListCommand, nullptr, 0);
        return true;
      }
    }
  }
  // For any other program the command counts as handled although nothing is opened, so it is not
  // launched as a file either.
  if (!fullProgram) return true;
  if (platform::LowerExtension(command) == ".krs") {
    StartSettingsPath() = command;
    CurrentDocumentPath() = "*";
  } else {
    // Settings left from an earlier choice must not be applied to a plain document.
    StartSettingsPath().clear();
    CurrentDocumentPath() = command;
  }
  // Comes last because the two names are read once the run has stopped; they have to be in place
  // by then.
  RunService().RequestStop();
  return true;
}

// Asks for programs and, through MayAttach, for devices. An answer "to all" settles each later
// question of the run, while a plain yes holds for this one call and everything else, such as
// closing the box, refuses it.
bool TExeObjData::MayRun(const std::string& command, const std::string& arguments) {
  if (runPermission == LaunchPermission::Allowed) return true;
  if (runPermission == LaunchPermission::Refused) return false;
  const std::string path = owner_->parent ? owner_->GetPath() : owner_->GetFullPath();
  const std::string question =
      BreakQuestionLine("【" + path + "】(実行部品) からの実行要求です。") + "\n\n" +
      BreakQuestionLine("\"" + command + " " + arguments + "\"を開いてよろしいですか？") + "\n";
  switch (AskYesNoAll(question)) {
    case platform::mrYesToAll:
      runPermission = LaunchPermission::Allowed;
      return true;
    case kNoToAll:
      runPermission = LaunchPermission::Refused;
      return false;
    case platform::mrYes:
      return true;
    default:
      return false;
  }
}

void TExeObjData::ClearRunAnswers() {
  runPermission = LaunchPermission::Ask;
  // Raising the count makes the stored device answers of all parts stale at once, without visiting
  // the parts.
  ++runAnswersCount;
}

// Only a change of the text itself sends a byte; other codes pass without effect.
void TExeObjData::OnTextChanged(SysVarCode code) {
  if (execKind_ == execSerial && code == SysVarCode::Text) NetService().SendTextAsByte(*owner_);
}

// --- picture storage ---

std::unique_ptr<TImg> TExeObjData::LoadImage(TVFile* stream, const TRect& rect) {
  // A part too large to hold gets an image without pixels instead of null, so callers test
  // HasPixels. Otherwise the load also sets quality_, which several callers rely on.
  if (!PictureSizeFits(*owner_)) return std::make_unique<TImg>();
  std::unique_ptr<TImg> img;
  if (stream == nullptr || IsRawStream(stream)) {
    // Without a stream the result is an empty canvas of the wanted box.
    img = stream ? TImg::CreateFromStreamRegion(stream, Box(), rect)
                 : TImg::CreateInRect(rect.left, rect.top, rect.right, rect.bottom);
    quality_ = 100;
    return img;
  }
  img = TImg::CreateInRect(rect.left, rect.top, rect.right, rect.bottom);
  const int32_t q = img->LoadFromStream(stream);
  // A result outside 10 to 100 is not taken as a quality; the picture is then treated as being of
  // full quality.
  quality_ = q < 10 || q > 100 ? 100 : q;
  // A camera part whose picture shows nothing still shows where it is.
  if (execKind_ == execCamera && img->HasPixels() && img->IsTransparent()) img->Fill(0x80808080);
  return img;
}

std::unique_ptr<TImg> TExeObjData::StoredPicture(const TRect& rect) {
  return LoadImage(picture_.get(), rect);
}

void TExeObjData::WriteBlob(TVFile* stream, TImg& img, int32_t quality) {
  if (stream == nullptr) return;
  img.SaveToStream(stream, quality);
  const int64_t n = stream->GetSize();
  // An encoded blob that happens to be as long as the raw pixels would be read back as raw. Four
  // more bytes make the lengths differ: for 10 by 10 pixels, 400 becomes 404.
  if (n == RawBytes()) {
    const uint8_t zeros[4] = {0, 0, 0, 0};
    stream->Seek(n).Write(zeros, 4);
  }
}

void TExeObjData::WriteRaw(const TImg& img) {
  if (!picture_) return;
  picture_->Clear();
  // An image without pixels leaves the stream empty, which IsRawStream takes for raw.
  if (img.HasPixels()) picture_->Write(img.pixels(), int64_t{img.width()} * img.height() * 4);
}

// A given image is copied and brought to the part's size; null writes the stored picture anew.
// Both cached images are dropped afterwards, because drawing and GetPixel prefer them to the
// stream and would go on showing the old picture.
void TExeObjData::SetImage(const TImg* image) {
  std::unique_ptr<TImg> img;
  if (image) {
    img = TImg::CreateCopy(*image);
    if (img->width() != owner_->width || img->height() != owner_->height)
      img->ResizeCanvas(owner_->width, owner_->height);
  } else {
    img = StoredPicture(Box());
  }
  WriteBlob(picture_.get(), *img, quality_);
  FreeEditImage();
  FreeReadCache();
  owner_->MarkChanged();
}

void TExeObjData::Resize(const TRect& rect) {
  const TRect box = Box();
  // A picture that could not be read at the part's size is read at the new size instead.
  if (!(rect == box) && picture_ && PictureSizeFits(*owner_)) {
    std::unique_ptr<TImg> img = StoredPicture(box);
    // The picture is first laid down as raw pixels, since the region read that follows cuts the
    // new box straight out of the stream. StoredPicture has already set quality_, so the final
    // write keeps the former quality.
    WriteRaw(*img);
    const std::unique_ptr<TImg> sized = TImg::CreateFromStreamRegion(picture_.get(), box, rect);
    // The new size is the part's only once the caller applies it: the guard uses the new one.
    const int32_t w = owner_->width, h = owner_->height;
    owner_->width = rect.Width();
    owner_->height = rect.Height();
    WriteBlob(picture_.get(), *sized, quality_);
    owner_->width = w;
    owner_->height = h;
  }
  FreeEditImage();
  FreeReadCache();
  if (BoardRunning() && execKind_ == execCamera && !ModeFlags().player)
    MediaService().CameraPartEvent(kCameraFrameSize, *owner_);
}

// Measures the stored picture; changes still held in currentImage_ count only after
// FlushEditImage.
TRect TExeObjData::GetUsedRect() {
  if (!picture_) return {};
  return StoredPicture(Box())->GetOpaqueBounds();
}

void TExeObjData::BakeTransform(const Affine& t, int32_t w, int32_t h) {
  // Unsaved changes have to be in the stream before it is read, or the transformed picture would
  // lack them.
  FlushEditImage();
  const std::unique_ptr<TImg> old = StoredPicture(Box());
  TImg result(w, h);
  const bool fast = FastDrawFlag();
  // The result replaces the stored picture for good, so it is drawn without the fast mode; the
  // flag is global and is put back right after.
  FastDrawFlag() = false;
  const double matrix[6] = {t.a, t.b, t.c, t.d, t.e, t.f};
  old->DrawAffine(result, result.placeRect(), matrix, 255, old->width() * 0.5, old->height() * 0.5);
  FastDrawFlag() = fast;
  const int32_t ow = owner_->width, oh = owner_->height;
  // The owner takes the new size only for the write, because WriteBlob compares against the raw
  // length at the owner's size. The caller applies the size for real.
  owner_->width = w;
  owner_->height = h;
  WriteBlob(picture_.get(), result, quality_);
  owner_->width = ow;
  owner_->height = oh;
}

void TExeObjData::EncodeForSave(int32_t q, std::vector<std::string>& names) {
  TPFile* file = File();
  if (!picture_ || file == nullptr) return;
  // A stored blob keeps its quality in its third byte.
  if (!IsRawStream(picture_.get()) && q >= picture_->Seek(2).ReadByte()) return;
  const std::unique_ptr<TImg> img = StoredPicture({0, 0, owner_->width, owner_->height});
  if (!img->HasPixels()) return;
  const std::string name = StreamName("0");
  // The stream is closed before it is renamed, and the picture was read before that. The original
  // stays under ":" and its name, and the name is listed so that the caller knows which streams
  // were set aside.
  picture_.reset();
  file->RenameStream(name, ":" + name);
  names.push_back(name);
  picture_ = std::make_unique<TVFile>(file, name);
  WriteBlob(picture_.get(), *img, q);
}

void TExeObjData::Recompress(int32_t q) {
  if (!picture_) return;
  // The load must come before the comparison, because it is what sets quality_ to the stored
  // picture's value.
  std::unique_ptr<TImg> img = StoredPicture({0, 0, owner_->width, owner_->height});
  if (q >= quality_ || !img->HasPixels()) return;
  WriteBlob(picture_.get(), *img, q);
  quality_ = q;
}

void TExeObjData::FlushEditImage() {
  if (!currentImage_) return;
  if (picture_) {
    picture_->Clear();
    WriteBlob(picture_.get(), *currentImage_, quality_);
  }
  // The edit image is dropped even when there is no stream to write it to.
  currentImage_.reset();
}

void TExeObjData::FreeEditImage() { currentImage_.reset(); }

void TExeObjData::FreeReadCache() { readCache_.reset(); }

// Takes the edit image if there is one, and otherwise a decoded copy kept for further calls until
// FreeReadCache. Coordinates outside are moved to the nearest edge, so x = -5 reads column 0.
uint32_t TExeObjData::GetPixel(int32_t x, int32_t y) {
  const TImg* img = currentImage_.get();
  if (img) {
    FreeReadCache();
  } else {
    if (!readCache_) readCache_ = StoredPicture(Box());
    img = readCache_.get();
  }
  if (!img->HasPixels()) return 0;
  const TRect& place = img->placeRect();
  return img->GetPixel(place.left + std::clamp(x, 0, img->width() - 1),
                       place.top + std::clamp(y, 0, img->height() - 1));
}

void TExeObjData::CopyCurrentImage(const TExeObjData& source) {
  // A deep copy, so that the two parts do not share one edit image.
  currentImage_ = source.currentImage_ ? TImg::CreateCopy(*source.currentImage_) : nullptr;
}

void TExeObjData::SetCameraFrame(std::unique_ptr<TImg> frame) { currentImage_ = std::move(frame); }

// Unlike SetCameraFrame this also turns on the camera's way of drawing, so a part of another kind
// can show live pictures; a change of kind in UpdateKind decides it anew.
void TExeObjData::ShowLiveImage(std::unique_ptr<TImg> image) {
  currentImage_ = std::move(image);
  cameraView_ = true;
}

// --- drawing ---

void TExeObjData::Draw(TImg& target, const TRect& clip, const DrawTransform& t, int32_t opacity) {
  if (opacity <= 0 || Intersect(clip, target.placeRect()).IsEmpty() || !PictureSizeFits(*owner_)) return;
  if (cameraView_)
    DrawCamera(target, t, opacity);
  else
    DrawPicture(target, clip, t, opacity);
}

void TExeObjData::DrawPicture(TImg& target, const TRect&, const DrawTransform& t, int32_t opacity) {
  if (!picture_) return;
  const int32_t w = owner_->width, h = owner_->height;
  const TRect box{0, 0, w, h};
  const TRect place = target.placeRect();
  const Affine& m = t.toLocal;
  if (!IsWholePixelShift(m)) {
    // Finds the region of the picture the target can show, in coordinates counted from the
    // picture's corner, hence the added half size. The margins keep rounding from cutting off edge
    // pixels.
    const TRect src = Intersect(MappedBounds(place, m, w * 0.5, h * 0.5, 2), box);
    if (src.IsEmpty()) return;
    // The region is moved back to centred coordinates before it is mapped to the target, so only
    // that part of the target is drawn.
    const TRect dst = Intersect(MappedBounds(Shifted(src, -(w / 2), -(h / 2)), t.toTarget, 0, 0, 1), place);
    if (dst.IsEmpty()) return;
    // Kept while the part is turned or scaled, so that a repaint decodes nothing.
    if (!currentImage_) currentImage_ = StoredPicture(box);
    const double matrix[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    currentImage_->DrawAffine(target, dst, matrix, opacity, w * 0.5, h * 0.5);
    return;
  }
  // Turns a target pixel into a picture column and row: with a width of 100 and m.c = -10, dx is
  // 40, so target x = 10 shows column 50, the middle.
  const int32_t dx = w / 2 + static_cast<int32_t>(m.c), dy = h / 2 + static_cast<int32_t>(m.f);
  const TRect src = Intersect(Shifted(place, dx, dy), box);
  if (src.IsEmpty()) return;
  const TRect dst = Shifted(src, -dx, -dy);
  std::unique_ptr<TImg> own;
  const TImg* img = currentImage_.get();
  if (!img) {
    // On this path the decoded picture lives only for the one draw and does not become the edit
    // image.
    own = StoredPicture(box);
    img = own.get();
  }
  if (!img->HasPixels()) return;
  // The start is an index into the pixels row by row: column 5 of row 3 in a width of 100 is 305.
  img->DrawPartTo(target, dst, opacity, std::max(0, src.left + img->width() * src.top));
}

void TreePartsServices::ClearRunAnswers() { TExeObjData::ClearRunAnswers(); }

void TreePartsServices::NotifyTextChanged(TObj& part, SysVarCode code) {
  // The kind is checked first because the cast itself does not verify that the data belongs to an
  // execution part.
  if (part.kind == kindExecution && part.kindData)
    static_cast<TExeObjData&>(*part.kindData).OnTextChanged(code);
}

// --- the kind table ---

namespace {

TExeObjData& ExeData(KindData& data) { return static_cast<TExeObjData&>(data); }

}  // namespace

// Ties the general part handlers to this class. The handlers capture nothing and get the part's
// data at each call, so one table serves all execution parts.
void RegisterExeKind() {
  KindHandlers k;
  k.create = [](TObj& part) -> std::unique_ptr<KindData> { return std::make_unique<TExeObjData>(part); };
  k.PageChanged = [](KindData& d, TObj*) { ExeData(d).OnPageChanged(); };
  k.DisplayType = [](KindData& d) { return static_cast<int32_t>(ExeData(d).execKind()); };
  k.HandleClick = [](KindData& d, double x, double y, bool click) {
    return ExeData(d).HitControlBar(x, y, click);
  };
  k.ReopenStreams = [](KindData& d) { ExeData(d).ReopenStream(); };
  k.WriteForRecord = [](KindData& d, bool forNet) {
    // A record for the net leaves the edit image in memory; other records need it in the stream.
    if (!forNet) ExeData(d).FlushEditImage();
  };
  k.Loaded = [](KindData& d, bool) { ExeData(d).UpdateKind(); };
  k.LoadedOld = [](KindData& d, int32_t) { ExeData(d).UpdateKind(); };
  k.Reload = [](KindData& d) { ExeData(d).UpdateKind(); };
  k.WriteForCopy = [](KindData& d) { ExeData(d).FlushEditImage(); };
  k.PrepareForSave = [](KindData& d, int32_t quality, std::vector<std::string>& moved) {
    // Flushing comes first because EncodeForSave works from the stream alone.
    ExeData(d).FlushEditImage();
    ExeData(d).EncodeForSave(quality, moved);
  };
  k.Recompress = [](KindData& d, int32_t quality) { ExeData(d).Recompress(quality); };
  k.GetContentRect = [](KindData& d) { return ExeData(d).GetUsedRect(); };
  k.Resize = [](KindData& d, const TRect& rect, TObj*) { ExeData(d).Resize(rect); };
  k.SetImage = [](KindData& d, const TImg& image) { ExeData(d).SetImage(&image); };
  k.Transform = [](KindData& d, const Affine& m, int32_t w, int32_t h) { ExeData(d).BakeTransform(m, w, h); };
  k.FreeReadCache = [](KindData& d) { ExeData(d).FreeReadCache(); };
  k.FreeEditImage = [](KindData& d) { ExeData(d).FreeEditImage(); };
  k.UpdateKind = [](KindData& d) { ExeData(d).UpdateKind(); };
  k.Cloned = [](KindData& d, KindData& source) { ExeData(d).CopyCurrentImage(ExeData(source)); };
  // Hiding and resetting share one road; Deactivate itself tells by the running state whether the
  // camera is to be let go.
  k.RunHide = [](KindData& d, bool, bool) { ExeData(d).Deactivate(); };
  k.RunReset = [](KindData& d) { ExeData(d).Deactivate(); };
  k.GetPixel = [](KindData& d, int32_t column, int32_t row) { return ExeData(d).GetPixel(column, row); };
  k.LoadFile = [](KindData& d, const std::string& path, const std::string& label) {
    return ExeData(d).SetupFromPath(path, label);
  };
  RegisterKind(kindExecution, k);
  RegisterDrawRoutine(kindExecution, [](KindData& d, const DrawCall& c) {
    ExeData(d).Draw(c.target, c.clip, c.transform, c.alpha);
  });
}

}  // namespace quillory
