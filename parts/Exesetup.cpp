// Launchers made from dropped files, folders, links and shortcuts: the internet shortcut reader, the
// generated script, the label, the file icon and the shortcut mark.
#include <QAbstractFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <algorithm>
#include <cstring>
#include <fstream>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Textutil.h"
#include "core/Vfile.h"
#include "parts/Exeobj.h"
#include "parts/Textobj.h"
#include "platform/Codepage.h"
#include "platform/Shelllink.h"
#include "platform/Sysfile.h"
#include "platform/Uihost.h"
#include "render/Effect.h"
#include "shell/Services.h"

namespace quillory {

namespace {

// Turns a dropped path, a "*name" or the clipboard text into a launcher part. SetupFromPath
// settles two strings: the target, which goes into the memo and the script, and the path, which
// supplies the default label and the icon. MakeLabel copies the memo and uses the part's height,
// so both must be set before it runs. SetIconPicture and AddShortcutMark both end by writing the
// part's picture as raw pixels.
constexpr size_t kUrlReadLimit = 8192;
constexpr int32_t kShareIconUnknown = 30;
constexpr uint32_t kIconClear = 0x03FFFFFF;

// The file name part of a path (after the last "/" or "\").
std::string FileNameOf(const std::string& path) {
  // A path ending in a separator gives an empty name, and SetupFromPath then makes no label unless
  // one was passed in.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A text longer than one character that begins with a double quote loses it and the next one.
std::string Unquoted(std::string s) {
  // `"C:\a b.exe" /x` becomes `C:\a b.exe /x`. A missing closing quote is tolerated, and a lone
  // quote stays as it is.
  if (s.size() > 1 && s[0] == '"') {
    s.erase(0, 1);
    if (const size_t q = s.find('"'); q != std::string::npos) s.erase(q, 1);
  }
  return s;
}

std::string LabelFromPath(const std::string& path) { return FileNameOf(path); }

// The label text cut into `lines` lines of equal length (CR LF between them).
std::u16string CutIntoLines(const std::u16string& text, size_t lines) {
  std::u16string cut = text;
  // `lines` must be at least 1. The remainder goes to the last line: 10 units in 3 lines give k =
  // 3 and pieces of 3, 3 and 4. A text shorter than `lines` stays uncut.
  const size_t k = text.size() / lines;
  if (k == 0) return cut;
  // Inserting from the back keeps the earlier cut positions valid, since each CR LF shifts only
  // what follows it.
  for (size_t i = lines - 1; i >= 1; --i) cut.insert(k * i, u"\r\n");
  return cut;
}

// The shortcut arrow, 11 x 11 cells of 2 x 2 pixels over the bottom-left corner.
constexpr const char* kArrow[11] = {
    "++++++++++*", "+         *", "+   ****  *", "+    ***  *", "+   ****  *", "+  *** *  *",
    "+  **     *", "+  *      *", "+   *     *", "+         *", "***********",
};

}  // namespace

std::string UrlFileTarget(std::string_view bytes) {
  bytes = bytes.substr(0, std::min(bytes.size(), kUrlReadLimit));
  size_t at = bytes.find("URL=");
  size_t skip = 4;
  if (at == std::string_view::npos) at = bytes.find("url=");
  if (at == std::string_view::npos) at = bytes.find('='), skip = 1;
  if (at == std::string_view::npos) return {};
  size_t end = at + skip;
  while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 32) ++end;
  const std::string_view raw = bytes.substr(at + skip, end - at - skip);
  size_t replaced = 0;
  std::string text = platform::Utf16ToUtf8(platform::Utf8ToUtf16(raw, &replaced));
  // The UTF-8 result is dropped as a whole after even one replaced sequence, and the raw bytes are
  // decoded again.
  if (replaced != 0) text = platform::Cp932ToUtf8(raw);
  return TrimmedText(text);
}

bool TExeObjData::SetupFromPath(const std::string& givenPath, const std::string& label) {
  TObj& part = *owner_;
  if (part.width != 64 || part.height != 64) part.SetSizeCentered(64, 64, nullptr);
  std::string script =
      "//\r\n// 実行部品は、ページ番号が０以外の場合に\r\n// _CommandLine$変数のﾌｧｲﾙを開きます。\r\n"
      "// 最初に現在のﾌｫﾙﾀﾞ内のﾌｧｲﾙやﾌｫﾙﾀﾞを検索します。\r\n//\r\n";
  std::string path = givenPath, target, arguments;
  if (path.empty()) {
    target = platform::Ui().ClipboardPlainText();
  } else if (path.starts_with('*')) {
    target = path.substr(1);
    // Clearing the path makes this case end like the clipboard one: no default label, and the
    // share icon instead of a file icon.
    path.clear();
  } else if (platform::LowerExtension(path) == ".url") {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string bytes(kUrlReadLimit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the limit leaves the read in a failed state, but gcount still tells how
    // many bytes arrived; the resize drops the zero padding.
    bytes.resize(static_cast<size_t>(in.gcount()));
    target = UrlFileTarget(bytes);
  } else {
    // A path that yields no shell link gives an empty one, so the path itself becomes the target
    // with no arguments.
    const platform::ShellLink link = platform::ReadShellLink(path).value_or(platform::ShellLink{});
    target = Unquoted(link.target.empty() ? path : link.target);
    arguments = Unquoted(link.arguments);
  }
  part.memo = target.empty() ? "対象が不明のためｸﾘｯｸしても開きません。"
                             : "ｸﾘｯｸで\"" + FileNameOf(target) + "\"を開きます。";
  const std::string escapedTarget = EscapeText(target);
  script += "_CommandLine$ = \"" + escapedTarget + "\";\r\n";
  script += "@T = \"" + escapedTarget + "\"; // ﾃｷｽﾄCopy用\r\n";
  script += "_CommandArg$ = \"" + EscapeText(arguments) + "\";\r\n";
  script += "@R=(@P<1)?255:128;\r\n";
  part.scriptData.script = script;

  // The new page goes after the existing ones. The duration set for page 1 below counts on it when
  // the part had a single page.
  part.InsertPage(part.PageCount(), "OPEN", -1);
  part.RebuildPageIds();
  part.anim.mouseModes = 3;
  part.anim.loopCount = 1;
  part.SetPageDuration(0, -1);
  part.SetPageDuration(1, 200);

  // The default label comes from the path and not from the target, so a shortcut shows its own
  // file name while the memo names what it opens.
  const std::string labelText = label.empty() ? LabelFromPath(path) : label;
  if (!labelText.empty()) MakeLabel(labelText);
  SetIconPicture(path);
  return true;
}

void TExeObjData::MakeLabel(const std::string& labelText) {
  TObj& part = *owner_;
  TObj* label = TObj::CreateChild(part, "Label", kindText, -1);
  // Clears the low four drag flags and keeps the high four.
  label->anim.dragFlags &= 0xF0;
  if (TPFile* file = File()) {
    TEffect effect;
    effect.Frame = 1;
    effect.FrameOutWidth = 2;
    effect.FrameShade = 1;
    effect.FrameColorFlag = 1;
    effect.FrameColor = 0xFFFFFFFF;
    TVFile stream(file, label->GetFullPath() + "!Effect");
    effect.SaveToStream(stream);
  }
  if (auto* text = dynamic_cast<TTextObjData*>(label->kindData.get())) {
    const std::u16string whole = platform::Utf8ToUtf16(labelText);
    // Long labels are broken into more lines until they fit under the icon.
    for (size_t lines = 1; lines <= 10; ++lines) {
      text->SetText(CutIntoLines(whole, lines), 15, nullptr);
      text->FlushPendingText(nullptr);
      // The width is read after the flush, for the text just set. If ten lines are still wider
      // than 319, the ten-line version stays.
      if (label->width <= 319) break;
    }
  }
  label->memo = part.memo;
  // Half of each height puts the two edges together: a label 20 high on a part 64 high gets -10 -
  // 32 = -42. This has to follow the loop above, which changes the label's height.
  label->SetY(-(label->height / 2) - (part.height / 2));
  label->PlaceOnAllPages();
}

void TExeObjData::SetIconPicture(const std::string& path) {
  // An empty path and one that cannot be found both lead to the share icon on a white ground.
  const std::optional<platform::PathInfo> info = path.empty() ? std::nullopt : platform::StatPath(path);
  TImg picture(64, 64);
  if (!info) {
    picture.Fill(0x00FFFFFF);
    if (const TImg* icon = ShellService().ShareIcon(kShareIconUnknown); icon && icon->HasPixels()) {
      const std::unique_ptr<TImg> big = TImg::CreateScaled(icon->width() * 2, icon->height() * 2, *icon);
      const TRect place = picture.placeRect();
      big->DrawTo(picture,
                  {place.left + (64 - big->width()) / 2, place.top + (64 - big->height()) / 2, place.right,
                   place.bottom},
                  255);
    }
    WriteRaw(picture);
    return;
  }
  // The desktop's icon for the file; without a display there is none and the picture stays.
  if (QGuiApplication::instance() == nullptr) return;
  QAbstractFileIconProvider provider;
  const QIcon icon = provider.icon(QFileInfo(QString::fromStdString(path)));
  if (icon.isNull()) return;
  QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) return;
  // The pixmap can come back in another size than requested, while the loop below reads exactly 32
  // rows of 32 pixels.
  image = image.scaled(32, 32);
  TImg small(32, 32);
  for (int y = 0; y < 32; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    uint32_t* out = small.Row(y);
    // Partial transparency is not kept: 0x40112233 becomes 0xFF112233, and only pixels with zero
    // alpha take the clear value.
    for (int x = 0; x < 32; ++x) out[x] = (row[x] >> 24) == 0 ? kIconClear : (row[x] | 0xFF000000u);
  }
  const std::unique_ptr<TImg> big = TImg::CreateScaled(64, 64, small);
  WriteRaw(*big);
}

void TExeObjData::AddShortcutMark(TImg* image) {
  std::unique_ptr<TImg> own;
  if (!image) {
    // `own` keeps the loaded picture alive until the function ends, as `image` only points into
    // it.
    own = LoadImage(picture_.get(), Box());
    image = own.get();
  }
  if (!image->HasPixels()) return;
  const int32_t w = image->width(), h = image->height();
  const TRect place = image->placeRect();
  image->FrameRect(place, 0xFF000000);
  // The arrow needs 11 * 2 = 22 rows; with fewer, y would start below 0. At h = 64 it covers rows
  // 42 to 63. A narrow picture just loses the columns past its right edge.
  if (h >= 22) {
    for (int32_t cy = 0; cy < 11; ++cy)
      for (int32_t cx = 0; cx < 11; ++cx) {
        const char c = kArrow[cy][cx];
        const uint32_t colour = c == '*' ? 0xFF000000 : c == '+' ? 0xFF808080 : 0xFFFFFFFF;
        for (int32_t py = 0; py < 2; ++py)
          for (int32_t px = 0; px < 2; ++px) {
            const int32_t x = cx * 2 + px, y = h - 22 + cy * 2 + py;
            if (x < w) image->Row(y)[x] = colour;
          }
      }
  }
  const TPFile* file = File();
  const uint32_t background = (file ? file->header.backgroundColor : 0xFFFFFF) | 0xFF000000u;
  // The marked image is drawn over an opaque ground of the board's colour, or white without a
  // file, and this copy is what gets stored. The caller's image receives only the frame and the
  // arrow.
  const std::unique_ptr<TImg> result = TImg::CreateFilledInRect(place, background);
  image->DrawTo(*result, place, 255);
  WriteRaw(*result);
  // Both held images go once the new picture is written, so neither can still show it without the
  // mark.
  FreeEditImage();
  FreeReadCache();
}

}  // namespace quillory
