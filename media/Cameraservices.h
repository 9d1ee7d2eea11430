// What lower subsystems ask of the cameras: the capture server of a "/*2" process, the camera client of
// a board process and the camera dialogs, besides the sound output's answers.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "media/Waveservices.h"

namespace quillory {

class LocalCameraLink;
class TCaptureServerF;
class QtCaptureServerWindow;

class CameraMediaServices : public WaveMediaServices {
 public:
  // Installs the camera link of this process.
  explicit CameraMediaServices(TWaveM& module);
  // Ends the client (the page-background camera leaves its server) and a server of this process.
  ~CameraMediaServices() override;

  bool CameraExists() override;
  void CopyNewFrames() override;
  void StartBackgroundCamera(TObj& root) override;
  void CameraPartEvent(int32_t event, TObj& part) override;
  void ShowCameraImageDialog() override;
  void EditCameraPart(TObj& part) override;
  TObj* AddCameraPart(TObj& parent) override;
  void ShowCameraDefaultsDialog() override;
  void ApplyCameraDefaultsToBackground() override;
  void FreeCameraImageDialog() override;
  void HoldBackgroundCamera(bool live) override;
  bool StartCaptureServer(const std::string& request, platform::WindowId boardWindow) override;
  std::optional<uint32_t> ServeCameraLinkRequest(const platform::LinkRequest& request) override;
  bool BackgroundCameraLive() override;

 private:
  // A server process serves the message; any other process is a client.
  std::optional<int32_t> ReceiveCameraMessage(int64_t wParam, int64_t lParam);

  std::unique_ptr<LocalCameraLink> link_;
  std::unique_ptr<QtCaptureServerWindow> serverWindow_;
  std::unique_ptr<TCaptureServerF> server_;
};

}  // namespace quillory
