/*
 * Moves shortcut texts between a caller's record and link files on disk, and looks up the desktop
 * and documents folders. Shortcut texts pass through LimitToShortcutField in both directions, so
 * neither a record filled here nor a link written here holds more than 259 UTF-16 units in a
 * field. An over-long shortcut text is cut, whereas an over-long folder path is answered as empty.
 */
#include "shell/Shortcut.h"

#include <QStandardPaths>
#include <QString>

#include "platform/Shelllink.h"
#include "shell/Services.h"

namespace quillory {

namespace {

// A special folder's path, or empty when there is none or it does not fit a record's field (a cut path
// would name another folder).
std::string SpecialFolder(QStandardPaths::StandardLocation location) {
  std::string path = QStandardPaths::writableLocation(location).toStdString();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The path is compared with its own cut form: one of 259 units comes back equal, one of 260
  // comes back shorter and gives empty.
  return LimitToShortcutField(path) == path ? path : std::string();
}

}  // namespace

std::string LimitToShortcutField(const std::string& text) {
  QString units = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  constexpr qsizetype kMax = kShortcutFieldChars - 1;
  if (units.size() <= kMax) return units.toStdString();
  units.truncate(kMax);
  // The cut can fall between the halves of a surrogate pair; the leftover first half goes too,
  // which leaves 258 units.
  if (units.back().isHighSurrogate()) units.chop(1);
  return units.toStdString();
}

bool CreateShortcut(const ShortcutRecord& record, const std::string& path) {
  if (ModeFlags().player) return false;
  platform::ShellLink link;
  link.target = LimitToShortcutField(record.target);
  link.arguments = LimitToShortcutField(record.arguments);
  link.description = LimitToShortcutField(record.description);
  link.iconLocation = LimitToShortcutField(record.iconLocation);
  link.iconIndex = record.iconIndex;
  link.workingFolder = LimitToShortcutField(record.workingFolder);
  link.showCommand = 1;
  return platform::WriteDesktopLink(link, path);
}

bool ReadShortcut(ShortcutRecord& record, const std::string& path) {
  // An unreadable link becomes a default one, so the fields below are overwritten and keep nothing
  // of an earlier read.
  const platform::ShellLink link = platform::ReadShellLink(path).value_or(platform::ShellLink{});
  record.target = LimitToShortcutField(link.target);
  record.arguments = LimitToShortcutField(link.arguments);
  record.description = LimitToShortcutField(link.description);
  record.iconLocation = LimitToShortcutField(link.iconLocation);
  record.iconIndex = link.iconIndex;
  record.workingFolder = LimitToShortcutField(link.workingFolder);
  record.showCommand = link.showCommand;
  return true;
}

std::string GetDesktopFolder(ShortcutRecord& record) {
  record.desktopFolder = SpecialFolder(QStandardPaths::DesktopLocation);
  return record.desktopFolder;
}

std::string GetDocumentsFolder(ShortcutRecord& record) {
  record.documentsFolder = SpecialFolder(QStandardPaths::DocumentsLocation);
  return record.documentsFolder;
}

std::string DocumentsFolder() {
  ShortcutRecord record;
  return GetDocumentsFolder(record);
}

}  // namespace quillory
