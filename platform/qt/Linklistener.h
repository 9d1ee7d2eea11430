// Serves a link endpoint from the Qt event loop: a socket notifier on the listening socket and one on
// each peer until its request is answered.
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "platform/Locallink.h"

class QSocketNotifier;

namespace quillory::platform {

class LinkListener : public QObject {
 public:
  // Listens at `endpoint` (see LinkServer::Listen); nullptr when it cannot.
  static std::unique_ptr<LinkListener> Listen(const std::string& endpoint, LinkServer::Handler handler);
  ~LinkListener() override;

 private:
  explicit LinkListener(std::unique_ptr<LinkServer> server);
  void AcceptPeers();
  void ServePeer(QSocketNotifier* notifier);

  std::unique_ptr<LinkServer> server_;
};

}  // namespace quillory::platform
