// The clipboard as board parts use it: what a copy puts on it and what a paste finds there, read once
// from its MIME data. QtGui only: the in-process clipboard of the running Qt application (offscreen it
// never leaves the process). The user-interface hosts reach it through these functions.
#pragma once

#include <QImage>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace quillory::platform {

// The MIME type of the text signature beside a copied picture.
inline constexpr char kClipSignatureFormat[] = "application/x-quillory-clip-signature";

// What a copy of board parts offers.
struct ClipboardCopy {
  QImage picture;         // offered as "image/png" of its `Format_ARGB32` form (straight alpha)
  std::string signature;  // offered under kClipSignatureFormat
  std::string text;       // UTF-8, offered as "text/plain" when not empty
};

// What the clipboard offers, each item read as far as a paste needs it.
struct ClipboardOffer {
  std::vector<std::string> files;  // local files "text/uri-list" names, in order
  std::string link;                // a web address: "text/x-moz-url", else an http(s) entry of the list
  bool offersPicture = false;
  QImage picture;  // the picture in `Format_ARGB32`; null when `QImage` refused it (its allocation limit)
  std::optional<std::string> signature;  // the text under kClipSignatureFormat, up to a zero byte
  bool offersText = false;
  bool offersMetafile = false;
};

// The metafile types a paste takes, in order of preference.
inline constexpr const char* kMetafileFormats[] = {"image/emf", "image/x-emf", "image/wmf", "image/x-wmf"};

std::unique_ptr<QMimeData> MakeClipboardData(const ClipboardCopy& copy);
ClipboardOffer ReadClipboardOffer(const QMimeData& data);
// Whether a paste finds anything in `data` (files, a web address, a picture of any type, text or a
// metafile), without reading a picture.
bool OffersPasteable(const QMimeData& data);

// The running Qt application's clipboard: `copy` replaces what it holds; what it offers. Without a Qt
// application nothing is put there and nothing is offered.
void PutOnClipboard(const ClipboardCopy& copy);
ClipboardOffer ReadClipboard();
// Its plain text as UTF-8; empty when it offers none.
std::string ClipboardText();
// The bytes of the first metafile type it offers (kMetafileFormats); empty when it offers none.
std::string ClipboardMetafileBytes();

}  // namespace quillory::platform
