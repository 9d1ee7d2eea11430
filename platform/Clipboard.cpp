/*
 * Builds the MIME data that a copy puts on the clipboard and reads such data back into a
 * ClipboardOffer. The conversions work on any QMimeData, while the functions that reach the system
 * clipboard wrap them and first check that a GUI application exists. A copy carries its signature
 * in a format of its own beside the PNG and the text, and reading picks it up separately from the
 * picture.
 */
#include "platform/Clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <string_view>

#include "platform/Mozurl.h"
#include "platform/Uihost.h"

namespace quillory::platform {

namespace {

// The name under which QMimeData holds an image set as a QImage. It has no "image/" prefix, so
// PictureFormats never lists it and callers test for it separately.
constexpr char kQtImageFormat[] = "application/x-qt-image";

bool IsMetafileFormat(const QString& format) {
  return std::any_of(std::begin(kMetafileFormats), std::end(kMetafileFormats),
                     [&](const char* m) { return format == QLatin1String(m); });
}

bool OffersMetafile(const QMimeData& data) {
  return std::any_of(std::begin(kMetafileFormats), std::end(kMetafileFormats),
                     [&](const char* format) { return data.hasFormat(format); });
}

// The picture types offered, "image/png" first; metafiles are not pictures here.
QStringList PictureFormats(const QMimeData& data) {
  QStringList formats;
  if (data.hasFormat("image/png")) formats << "image/png";
  for (const QString& format : data.formats())
    if (format.startsWith("image/") && format != "image/png" && !IsMetafileFormat(format)) formats << format;
  return formats;
}

// The first picture Qt can read: an in-process image, else the bytes of a picture type decoded by
// `QImage`, whose allocation limit refuses pictures too large to hold.
QImage ReadPicture(const QMimeData& data, const QStringList& formats) {
  QImage picture;
  // The cast gives a null image when the data holds something other than an image; the loop then
  // tries the encoded types.
  if (data.hasFormat(kQtImageFormat)) picture = qvariant_cast<QImage>(data.imageData());
  for (const QString& format : formats) {
    if (!picture.isNull()) break;
    // Bytes that cannot be decoded leave the picture null, so the next type gets its turn.
    picture = QImage::fromData(data.data(format));
  }
  if (!picture.isNull() && picture.format() != QImage::Format_ARGB32)
    picture = picture.convertToFormat(QImage::Format_ARGB32);
  return picture;
}

// Every local file goes into `files`. Of the web addresses only the first http or https one is
// kept, as a fallback for the link: a file followed by two web addresses gives one file and the
// first address.
void ReadAddresses(const QMimeData& data, ClipboardOffer& offer) {
  std::string web;
  for (const QUrl& url : data.urls()) {
    if (url.isLocalFile())
      offer.files.push_back(url.toLocalFile().toStdString());
    else if (web.empty() && (url.scheme() == "http" || url.scheme() == "https"))
      web = url.toString().toStdString();
  }
  if (data.hasFormat("text/x-moz-url")) {
    const QByteArray bytes = data.data("text/x-moz-url");
    offer.link = ParseMozUrl(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))).first;
  }
  // Reached with an empty link when the text/x-moz-url format is absent or its parse gave no
  // address.
  if (offer.link.empty()) offer.link = std::move(web);
}

}  // namespace

std::unique_ptr<QMimeData> MakeClipboardData(const ClipboardCopy& copy) {
  auto data = std::make_unique<QMimeData>();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // Straight alpha: the signature bytes in the alpha of the first pixels leave their colours as drawn.
  if (!copy.picture.isNull() && copy.picture.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG"))
    data->setData("image/png", png);
  // Set on every copy, even one without a picture or text.
  data->setData(kClipSignatureFormat, QByteArray::fromStdString(copy.signature));
  if (!copy.text.empty()) data->setText(QString::fromStdString(copy.text));
  return data;
}

ClipboardOffer ReadClipboardOffer(const QMimeData& data) {
  ClipboardOffer offer;
  ReadAddresses(data, offer);
  const QStringList formats = PictureFormats(data);
  // Tells what is offered, not what could be read: it stays true with a null `picture` when no
  // type decodes.
  offer.offersPicture = data.hasFormat(kQtImageFormat) || !formats.isEmpty();
  if (offer.offersPicture) offer.picture = ReadPicture(data, formats);
  if (data.hasFormat(kClipSignatureFormat)) {
    QByteArray bytes = data.data(kClipSignatureFormat);
    // The signature ends at the first zero byte: "abc" followed by two zeros gives end = 3 and
    // keeps "abc". Without a zero, indexOf returns -1 and all bytes stay.
    if (const qsizetype end = bytes.indexOf('\0'); end >= 0) bytes.truncate(end);
    offer.signature = bytes.toStdString();
  }
  offer.offersText = data.hasText();
  offer.offersMetafile = OffersMetafile(data);
  return offer;
}

// Files, pictures, text and metafiles; a web address alone (an internet shortcut) is not offered.
bool OffersPasteable(const QMimeData& data) {
  // Decides from the formats and addresses alone without decoding a picture, so a true answer does
  // not promise a readable one.
  const QList<QUrl> urls = data.hasUrls() ? data.urls() : QList<QUrl>();
  const bool files = std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
  return files || data.hasFormat(kQtImageFormat) || !PictureFormats(data).isEmpty() || data.hasText() ||
         OffersMetafile(data);
}

void PutOnClipboard(const ClipboardCopy& copy) {
  // The cast is null both without an application and with one that has no GUI;
  // QGuiApplication::clipboard() needs the GUI one.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  QGuiApplication::clipboard()->setMimeData(MakeClipboardData(copy).release());  // the clipboard owns it
}

ClipboardOffer ReadClipboard() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
  // The clipboard keeps ownership of this data, so it is read at once and the pointer is not kept.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data ? ReadClipboardOffer(*data) : ClipboardOffer{};
}

std::string ClipboardText() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
  return QGuiApplication::clipboard()->text().toStdString();
}

std::string ClipboardMetafileBytes() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return {};
  // The order of kMetafileFormats decides which one wins when several are offered. The string
  // holds raw bytes, zeros included.
  for (const char* format : kMetafileFormats)
    if (data->hasFormat(format)) return data->data(format).toStdString();
  return {};
}

// A host without a clipboard.
void UiHost::SetClipboardCopy(const ClipboardCopy&) {}
ClipboardOffer UiHost::ClipboardContent() { return {}; }

}  // namespace quillory::platform
