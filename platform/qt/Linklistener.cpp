#include "platform/qt/Linklistener.h"

#include <QSocketNotifier>

namespace quillory::platform {

std::unique_ptr<LinkListener> LinkListener::Listen(const std::string& endpoint, LinkServer::Handler handler) {
  std::unique_ptr<LinkServer> server = LinkServer::Listen(endpoint, std::move(handler));
  if (!server) return nullptr;
  return std::unique_ptr<LinkListener>(new LinkListener(std::move(server)));
}

LinkListener::LinkListener(std::unique_ptr<LinkServer> server) : server_(std::move(server)) {
  auto* listening = new QSocketNotifier(server_->fd(), QSocketNotifier::Read, this);  // owned by this
  connect(listening, &QSocketNotifier::activated, this, &LinkListener::AcceptPeers);
}

// The notifiers go (as children) before the server closes the descriptors they watch.
LinkListener::~LinkListener() {
  qDeleteAll(findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly));
}

void LinkListener::AcceptPeers() {
  for (const int fd : server_->AcceptPeers()) {
    auto* peer = new QSocketNotifier(fd, QSocketNotifier::Read, this);  // owned by this
    connect(peer, &QSocketNotifier::activated, this, [this, peer] { ServePeer(peer); });
  }
}

void LinkListener::ServePeer(QSocketNotifier* notifier) {
  // Off while the request is handled: the handler may run a nested event loop.
  notifier->setEnabled(false);
  if (server_->ServePeer(static_cast<int>(notifier->socket()))) {
    notifier->deleteLater();
  } else {
    notifier->setEnabled(true);
  }
}

}  // namespace quillory::platform
