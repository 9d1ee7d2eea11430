// What a drop or the clipboard offers, read once from its MIME data: the local files of a shell drop, or
// the one item an OLE drop hands over (a web address with its title, a picture, a plain text).
#pragma once

#include <QImage>
#include <string>
#include <vector>

class QMimeData;

namespace quillory::platform {

struct DropData {
  std::vector<std::string> files;  // local files named by "text/uri-list": a shell drop, nothing else
  std::string link;                // a web address ("text/uri-list" or "text/x-moz-url")
  std::string title;               // the title "text/x-moz-url" gives the address
  std::string text;                // plain text
  QImage picture;                  // a dropped picture; null when none
};

// Reads `data`. With local files only `files` is filled: they arrive as a shell drop.
DropData ReadDropData(const QMimeData& data);

}  // namespace quillory::platform
