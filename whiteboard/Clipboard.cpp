// Copy, cut and paste of board parts: the copied part (or the whole current page) goes on the clipboard
// as a signed picture beside a detached copy that the board window keeps; a paste takes, in order, copied
// files, a web address, a picture (the own signed one first), text or a metafile and hands the part it
// makes to the drop panel.
#include "whiteboard/Clipboard.h"

#include <QImage>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "parts/Metafileobj.h"
#include "parts/Textobj.h"
#include "platform/Clipboard.h"
#include "platform/Uihost.h"
#include "render/Render.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Krpopupmenu.h"

namespace quillory {

namespace {

constexpr std::string_view kClipTag = "LXQZ";
constexpr int32_t kSignatureBytes = 8;
constexpr int32_t kCopyCommand = 48;
constexpr int32_t kPasteCommand = 25;
// Board command 25's parameter from a menu: any non-zero value, as the paste only asks whether there is one.

// The signature's eight bytes for clip id `id`.
std::array<uint8_t, kSignatureBytes> SignatureBytes(uint32_t id) {
  return {static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 8),
          static_cast<uint8_t>(id),       uint8_t(kClipTag[0]),          uint8_t(kClipTag[1]),
          uint8_t(kClipTag[2]),           uint8_t(kClipTag[3])};
}

// How many signature bytes the picture holds: one a pixel, the pixels taken in scan-line order (the
// rows lie one after another without gaps).
int32_t SignaturePixels(const TImg& picture) {
  if (!picture.HasPixels()) return 0;
  return static_cast<int32_t>(std::min<int64_t>(int64_t{picture.width()} * picture.height(), kSignatureBytes));
}

// The copy or cut the item asks for: `CutMItem`, or the cut key's stand-in for it (board command 48
// carries the keys' items as their numbers).
bool IsCutItem(const TMenuItem* item) {
  const auto code = reinterpret_cast<intptr_t>(item);
  if (code == TKRExeDM::kCutItem) return true;
  if (code == TKRExeDM::kCopyItem || item == nullptr) return false;
  return item->name == "CutMItem";
}

// The background colour (0x00RRGGBB) of the document `part` belongs to.
uint32_t DocumentColour(const TObj& part) {
  const TObj* root = part.root ? part.root : &part;
  return root->container ? root->container->header.backgroundColor & 0xFFFFFF : 0xFFFFFF;
}

// The part's tree at scale 1 on an opaque board-coloured picture of its tree bounds; none when the tree
// shows nothing or memory runs out.
std::unique_ptr<TImg> DrawCopyPicture(TObj& part, uint32_t colour) {
  const TRect bounds = part.GetTreeBounds(&part, 1, 1, false, false);
  if (bounds.IsEmpty()) return nullptr;
  std::unique_ptr<TImg> picture = TImg::CreateFilledInRect(bounds, 0xFF000000u | colour);
  if (!picture || !picture->HasPixels()) return nullptr;
  DrawTreeToImage(part, part, *picture, part.pagePos, 1, 1);
  return picture;
}

// The signed picture, the text signature and the part's text on the clipboard; false when no bitmap of
// the picture could be had.
bool PutCopyOnClipboard(TImg& picture, const TObj& part) {
  const uint32_t id = ShellService().ClipWindowId();
  WriteClipSignature(picture, id);
  platform::ClipboardCopy copy;
  copy.picture = QImage(picture.width(), picture.height(), QImage::Format_ARGB32);
  if (copy.picture.isNull()) return false;
  picture.AssignToBitmap(copy.picture);
  copy.signature = ClipSignatureText(id);
  copy.text = part.text;
  platform::Ui().SetClipboardCopy(copy);
  return true;
}

// The detached copy the board window keeps; a board root copied takes its ink as pictures.
std::unique_ptr<TObj> MakeClipObject(TObj& part, TObj* container, InkLayer& ink) {
  SetProgressTitle("複写中 - " + part.name, false);
  std::unique_ptr<TObj> clip = TObj::Clone(part, true, -1);
  if (&part == container) {
    ink.SaveCurrentInk();
    if (part.parent == nullptr) DrawDataToImageParts(part, clip.get(), -1);
  }
  SetProgressTitle("", false);
  return clip;
}

// A new execution part "Link" that opens the address.
std::unique_ptr<TObj> LinkPart(const std::string& address) {
  std::unique_ptr<TObj> part = TObj::CreateRoot("Link", kindExecution);
  const auto load = KindTable(kindExecution).LoadFile;
  if (!load || !part->kindData || !load(*part->kindData, "*" + address, "")) return nullptr;
  DocfilesService().PrepareDroppedPart(*part);
  return part;
}

// A new metafile part "Picture" of the clipboard's metafile; none when it cannot be loaded.
std::unique_ptr<TObj> MetafilePart() {
  std::unique_ptr<TObj> part = TObj::CreateRoot("Picture", kindMetafile);
  auto* data = dynamic_cast<TWMFObjData*>(part->kindData.get());
  if (data == nullptr || !data->LoadMetafile("", 0, 0)) return nullptr;
  return part;
}

// The part a pasted picture gives: the window's clip object when the picture is its signed copy, else a
// new picture part in `made`; none when there is no picture to read.
TObj* PastedPicture(const platform::ClipboardOffer& offer, std::unique_ptr<TObj>& made) {
  // A picture `QImage` refused (too large for its allocation limit) pastes nothing.
  if (offer.picture.isNull()) return nullptr;
  QImage image = offer.picture;
  TImg bitmap;
  bitmap.AssignFromBitmap(image, false);
  if (!bitmap.HasPixels()) return nullptr;
  if (const std::optional<uint32_t> id = ReadClipSignature(bitmap, offer.signature))
    if (TObj* clip = ShellService().FetchClipObject(*id)) {
      if ((clip->anim.dragFlags & 0x0F) == 0) clip->anim.dragFlags |= 4;
      return clip;
    }
  DocfilesServices& files = DocfilesService();
  files.MakePicturePart(bitmap, made);
  if (made) files.PrepareDroppedPart(*made);
  return made.get();
}

// A new text part from the text template, filled from the clipboard.
std::unique_ptr<TObj> PastedText(TKRExeDM& engine) {
  // The template's copy is made under a scratch root and taken out of it: the paste puts nothing on
  // the board before the drop panel places it.
  std::unique_ptr<TObj> scratch = TObj::CreateRoot("Paste", kindShell);
  std::unique_ptr<TObj> part = TObj::Clone(*engine.MakeTextPart(*scratch, false), false, -1);
  auto* data = dynamic_cast<TTextObjData*>(part->kindData.get());
  if (data == nullptr) return nullptr;
  data->LoadText("", nullptr);
  part->anim.dragFlags |= 4;
  return part;
}

}  // namespace

void WriteClipSignature(TImg& picture, uint32_t id) {
  const std::array<uint8_t, kSignatureBytes> bytes = SignatureBytes(id);
  uint32_t* pixels = picture.pixels();
  for (int32_t i = 0; i < SignaturePixels(picture); ++i)
    pixels[i] = (pixels[i] & 0x00FFFFFFu) | uint32_t{bytes[i]} << 24;
}

std::string ClipSignatureText(uint32_t id) {
  return std::string(kClipTag) + std::to_string(static_cast<int32_t>(id));
}

std::optional<uint32_t> ReadClipSignature(const TImg& picture, const std::optional<std::string>& text) {
  if (text) {
    if (!text->starts_with(kClipTag)) return std::nullopt;
    const char* first = text->data() + kClipTag.size();
    const char* last = text->data() + text->size();
    int32_t number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end == first) return std::nullopt;
    return static_cast<uint32_t>(number);
  }
  // Bytes the picture cannot hold keep the tag's value.
  std::array<uint8_t, kSignatureBytes> bytes = SignatureBytes(0);
  const int32_t n = SignaturePixels(picture);
  for (int32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(picture.pixels()[i] >> 24);
  if (n < 4 || !std::equal(kClipTag.begin(), kClipTag.end(), bytes.begin() + 4)) return std::nullopt;
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

void TKRExeDM::CopyMItemClick(const TMenuItem* item) {
  if (ModeFlags().player) return;
  ShellService().PostPointerCommand(kCopyCommand, nullptr, item);
}

// The player posts it as well: its command table ignores the paste.
void TKRExeDM::PasteMItemClick(const TMenuItem*) { ShellService().PostPointerCommand(kPasteCommand, nullptr, this); }

void TKRExeDM::CopyToClipboard(const TMenuItem* item) {
  if (ModeFlags().player) return;
  // The page copy reads the page's stored ink: what the page shows now is stored first.
  ink.SaveCurrentInk();
  TObj* part = RunService().ActivePart();
  std::unique_ptr<TObj> pageCopy;
  if (part == nullptr) {
    if (Container == nullptr) return;
    pageCopy = Container->ExtractPage(Container->pageIndex);
    if (!pageCopy) return;
    DrawDataToImageParts(*pageCopy, pageCopy.get(), -1);
    part = pageCopy.get();
  }
  std::unique_ptr<TImg> picture = DrawCopyPicture(*part, DocumentColour(Container ? *Container : *part));
  if (!picture || !PutCopyOnClipboard(*picture, *part)) return;
  picture.reset();
  std::unique_ptr<TObj> clip = MakeClipObject(*part, Container, ink);
  ShellService().SetClipObject(clip);
  if (IsCutItem(item) && part->parent != nullptr) {
    part->RemoveFromPage(static_cast<int32_t>(std::trunc(part->parent->pagePos)), nullptr);
    JournalService().MarkUndoStep();
  }
}

void TKRExeDM::PasteFromClipboard(void* param) {
  if (ModeFlags().player || GestureState != 0) return;
  const platform::ClipboardOffer offer = platform::Ui().ClipboardContent();
  DocfilesServices& files = DocfilesService();
  if (!offer.files.empty()) {
    files.TakeDroppedFiles(offer.files, param == nullptr);
    return;
  }
  std::unique_ptr<TObj> made;
  TObj* part = nullptr;
  if (!offer.link.empty()) {
    made = LinkPart(offer.link);
  } else if (offer.offersPicture) {
    part = PastedPicture(offer, made);
  } else if (offer.offersText) {
    made = PastedText(*this);
  } else if (offer.offersMetafile) {
    made = MetafilePart();
  }
  if (made && made->kind != kindShell) part = made.get();
  if (part == nullptr) return;
  JournalService().MarkUndoStep();
  PendingPastedPart = part;
  files.ShowPastePanel(*part, param != nullptr);
  PendingPastedPart = nullptr;
}

}  // namespace quillory
