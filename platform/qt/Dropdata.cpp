/*
 * Reads the formats in a fixed order: a local file in the URL list ends the reading, otherwise
 * link, title, text and picture may all be filled together.
 */
#include "platform/qt/Dropdata.h"

#include <QMimeData>
#include <QString>
#include <QUrl>
#include <string_view>

#include "platform/Mozurl.h"

namespace quillory::platform {

namespace {

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

DropData ReadDropData(const QMimeData& data) {
  DropData drop;
  if (data.hasUrls()) {
    for (const QUrl& url : data.urls()) {
      if (url.isLocalFile())
        drop.files.push_back(Utf8(url.toLocalFile()));
      else if (drop.link.empty() && url.isValid() && !url.scheme().isEmpty())
        drop.link = Utf8(url.toString());
    }
    // One local file outweighs a link from the same list, whichever came first.
    if (!drop.files.empty()) {
      drop.link.clear();
      return drop;
    }
  }
  if (data.hasFormat("text/x-moz-url")) {
    // Held in a local so that the view given to the parser has live bytes behind it.
    const QByteArray bytes = data.data("text/x-moz-url");
    auto [address, title] =
        ParseMozUrl(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    // A link from the URL list stays; the title is taken either way.
    if (drop.link.empty()) drop.link = std::move(address);
    drop.title = std::move(title);
  }
  if (data.hasText()) drop.text = Utf8(data.text());
  if (data.hasImage()) drop.picture = qvariant_cast<QImage>(data.imageData());
  return drop;
}

}  // namespace quillory::platform
