/*
 * Connects the program to the camera client, the camera dialogs and, in a server process, the
 * capture server. Messages from the camera link arrive in ReceiveCameraMessage, which hands them
 * to the server if this process has one and otherwise to the client. CameraClient makes the client
 * on demand and needs the link that the constructor installs; calls that merely ask or copy go
 * through CaptureImageF and make nothing. In player mode the calls that would start a camera or
 * open a dialog do nothing.
 */
#include "media/Cameraservices.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <exception>

#include "core/Msgbox.h"
#include "core/Procutil.h"
#include "media/Addcameraimage.h"
#include "media/Cameralink.h"
#include "media/Captureimage.h"
#include "media/Camerasettings.h"
#include "media/Camerasettingsform.h"
#include "media/Captureserver.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr int kServerWindowWidth = 432;
constexpr int kServerWindowHeight = 192;

// The playback program has no cameras.
bool CamerasRefused() { return ModeFlags().player; }

std::unique_ptr<TCaptureImageF>& OwnedCameraClient() {
  static std::unique_ptr<TCaptureImageF> client;
  return client;
}

}  // namespace

// The board window of a "/*2" process as the server window: hidden, captioned, with the log memo.
class QtCaptureServerWindow final : public CaptureServerWindow {
 public:
  explicit QtCaptureServerWindow(QWidget* board) : board_(board) {}

  void BecomeServerWindow(int32_t, const std::string& caption) override {
    if (!board_) return;
    board_->hide();
    board_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    board_->resize(kServerWindowWidth, kServerWindowHeight);
    if (const QScreen* screen = board_->screen()) {
      const QRect area = screen->geometry();
      // On a 1920 x 1080 screen at the origin the centre is (959, 539), so the window goes to
      // (743, 443).
      board_->move(area.center() - QPoint(kServerWindowWidth / 2, kServerWindowHeight / 2));
    }
    SetCaption(caption);
    // Made while the board is hidden, so it needs no show call of its own and appears together
    // with its parent.
    memo_ = new QPlainTextEdit(board_);  // owned by the board window
    memo_->setObjectName("CaptureMemo");
    memo_->setReadOnly(true);
    memo_->setGeometry(0, 0, kServerWindowWidth, kServerWindowHeight);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  }
  void SetCaption(const std::string& caption) override {
    if (board_) board_->setWindowTitle(QString::fromStdString(caption));
  }
  void SetApplicationTitle(const std::string& title) override {
    QGuiApplication::setApplicationDisplayName(QString::fromStdString(title));
  }
  bool IsApplicationActive() override { return QGuiApplication::applicationState() == Qt::ApplicationActive; }
  // Replaces the whole text each time, so lines must hold the full log. Before BecomeServerWindow
  // there is no memo and the call does nothing.
  void ShowMemo(const std::vector<std::string>& lines) override {
    if (!memo_) return;
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    memo_->setPlainText(QString::fromStdString(text));
  }
  // The server's process ends with its window.
  void CloseWindow() override {
    if (board_) board_->close();
    // Called outright because closing a window that is already hidden, or gone, cannot be relied
    // on to end the event loop.
    QCoreApplication::quit();
  }

 private:
  QPointer<QWidget> board_;
  QPointer<QPlainTextEdit> memo_;
};

// The link's receiver captures this, so the link must not outlive the object; link_ owns it and
// the destructor uninstalls it.
CameraMediaServices::CameraMediaServices(TWaveM& module)
    : WaveMediaServices(module),
      link_(std::make_unique<LocalCameraLink>(
          [this](const CameraLinkMessage& m) { return ReceiveCameraMessage(m.wParam, m.lParam); })) {
  SetCameraLink(link_.get());
}

// The order matters: the still picture dialog detaches its preview through the client, so it goes
// first, and the client and the server both work on the link, so they go before it is uninstalled.
CameraMediaServices::~CameraMediaServices() {
  FreeAddCameraImageF();
  FreeCameraSettingsForm();
  OwnedCameraClient().reset();
  server_.reset();
  SetCameraLink(nullptr);
}

bool CameraMediaServices::CameraExists() { return CaptureImageF() != nullptr; }

// Errors of one frame stay with that frame.
void CameraMediaServices::CopyNewFrames() {
  if (TCaptureImageF* client = CaptureImageF()) {
    try {
      client->CopyNewFrames();
    } catch (const std::exception& e) {
      LogMessage(e.what());
    }
  }
}

void CameraMediaServices::CameraPartEvent(int32_t event, TObj& part) {
  // Only an attachment makes the client; without one nothing is attached.
  TCaptureImageF* client = (event == 1 || event == 4) && !CamerasRefused() ? CameraClient() : CaptureImageF();
  if (!client) return;
  try {
    client->CameraPartEvent(event, part);
  } catch (const std::exception& e) {
    LogMessage(e.what());
  }
}

void CameraMediaServices::StartBackgroundCamera(TObj&) {
  if (!CamerasRefused()) ::quillory::StartBackgroundCamera();
}

void CameraMediaServices::ShowCameraImageDialog() {
  if (CamerasRefused()) return;
  TAddCameraImageF& form = MakeAddCameraImageF();
  ShowModalTracked(platform::IdOf(&form));
}

void CameraMediaServices::EditCameraPart(TObj& part) {
  if (CamerasRefused()) return;
  CameraSettingsDialog& form = CameraSettingsForm();
  form.LoadSettings(&part, false);
  PlaceFormAtCursor(platform::IdOf(&form));
  ShowModalTracked(platform::IdOf(&form));
}

// The qualified name picks the free function; a bare AddCameraPart would find this member and call
// itself without end.
TObj* CameraMediaServices::AddCameraPart(TObj& parent) {
  return CamerasRefused() ? nullptr : ::quillory::AddCameraPart(parent);
}

void CameraMediaServices::ShowCameraDefaultsDialog() {
  if (CamerasRefused()) return;
  CameraSettingsDialog& form = CameraSettingsForm();
  // A null part loads the defaults, where EditCameraPart passes the part to be edited.
  form.LoadSettings(nullptr, false);
  PlaceFormAtCursor(platform::IdOf(&form));
  ShowModalTracked(platform::IdOf(&form));
}

void CameraMediaServices::ApplyCameraDefaultsToBackground() { ::quillory::ApplyCameraDefaultsToBackground(); }

void CameraMediaServices::FreeCameraImageDialog() { FreeAddCameraImageF(); }

// Makes the client if there is none yet, unlike BackgroundCameraLive, which answers false without
// one.
void CameraMediaServices::HoldBackgroundCamera(bool live) {
  if (CamerasRefused()) return;
  if (TCaptureImageF* client = CameraClient()) client->HoldBackgroundCamera(live);
}

bool CameraMediaServices::BackgroundCameraLive() {
  const TCaptureImageF* client = CaptureImageF();
  return client && client->backgroundLive;
}

// A process serves at most one request: a second call returns false and leaves the running server
// alone. The window is made first because the server is built on a reference to it.
bool CameraMediaServices::StartCaptureServer(const std::string& request, platform::WindowId boardWindow) {
  if (server_ || CamerasRefused()) return false;
  serverWindow_ = std::make_unique<QtCaptureServerWindow>(platform::WidgetOf(boardWindow));
  server_ = std::make_unique<TCaptureServerF>(*link_, *serverWindow_);
  // Set before StartRequest, so code that runs during the request already finds the server.
  CaptureServerF() = server_.get();
  server_->StartRequest(request);
  return true;
}

std::optional<uint32_t> CameraMediaServices::ServeCameraLinkRequest(const platform::LinkRequest& request) {
  return link_->Serve(request);
}

// An empty result makes the link leave the request unanswered. No client is made just to receive a
// message.
std::optional<int32_t> CameraMediaServices::ReceiveCameraMessage(int64_t wParam, int64_t lParam) {
  const CameraLinkMessage message{wParam, lParam};
  if (server_) return server_->HandleLinkMessage(message);
  if (TCaptureImageF* client = CaptureImageF()) return client->HandleLinkMessage(message);
  return std::nullopt;
}

// Returns null when no client exists and no link is installed, so callers have to test the result.
TCaptureImageF* CameraClient() {
  if (CaptureImageF()) return CaptureImageF();
  if (!OwnedCameraClient() && TheCameraLink()) OwnedCameraClient() = std::make_unique<TCaptureImageF>(*TheCameraLink());
  return OwnedCameraClient().get();
}

}  // namespace quillory
