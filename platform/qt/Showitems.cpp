/*
 * Asks the desktop's file manager over the session bus to show a file and reports whether a proper
 * reply came. The service name is one string for the whole process, read and swapped under a lock.
 */
#include "platform/qt/Showitems.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <mutex>
#include <utility>

namespace quillory::platform {
namespace {

// A file manager that does not answer within this time counts as absent.
constexpr int kFileManagerTimeoutMs = 3000;

std::mutex& FileManagerServiceLock() {
  static std::mutex lock;
  return lock;
}

std::string& FileManagerService() {
  static std::string service = "org.freedesktop.FileManager1";
  return service;
}

// Returns a copy, so the lock is already released while the bus call blocks.
std::string CurrentFileManagerService() {
  const std::lock_guard<std::mutex> hold(FileManagerServiceLock());
  return FileManagerService();
}

}  // namespace

bool ShowItemInFileManager(const std::string& file) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromStdString(CurrentFileManagerService()),
                                                     "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  // ShowItems takes URIs and not paths, with a startup id as its second argument.
  call << QStringList{QUrl::fromLocalFile(QString::fromStdString(file)).toString()} << QString();
  // An error or a timeout also yields a message, but not of type ReplyMessage, and so gives false.
  return bus.call(call, QDBus::Block, kFileManagerTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

std::string InstallFileManagerService(const std::string& service) {
  const std::lock_guard<std::mutex> hold(FileManagerServiceLock());
  return std::exchange(FileManagerService(), service);
}

}  // namespace quillory::platform
