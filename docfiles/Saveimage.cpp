/*
 * Saves a board part as a picture or numbered pictures, or as a movie: an animated GIF, a .krr
 * recording or a video. FormShow fills the control state from the file name and from the settings
 * kept in the document's header, and the control handlers keep sizes, captions and enabled flags
 * in step. OKBtnClick and OKBtn2Click write the settings back and then export. During an export
 * `part` may point at a clone, so both keep the given pointer and put it back before FormClose
 * lets the clone go. Failures collect in `exportError`, which clears `saved` at the end.
 * ExportRecording makes a movie without showing the dialog.
 */
#include "docfiles/Saveimage.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Filem.h"
#include "core/Fileutil.h"
#include "core/Img.h"
#include "core/Jpeg.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Rect.h"
#include "core/Vfile.h"
#include "docfiles/Aviexport.h"
#include "docfiles/Docfiles.h"
#include "docfiles/Wmvexport.h"
#include "journal/Services.h"
#include "platform/Sysfile.h"
#include "render/Render.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory {

namespace {

constexpr char kExportTitle[] = "画像ﾌｧｲﾙ保存中 - ";
constexpr char kWriteError[] = "ﾌｧｲﾙ保存ｴﾗｰが発生しました。 ";
constexpr char kWriteProtectedHint[] = "\r\rﾌｧｲﾙが書き込み禁止の場合は別名保存で保存下さい。";
constexpr char kCannotSave[] = "保存できません。 ";
constexpr char kOpeningFolder[] = "フォルダを開いています。";
constexpr int32_t kIconSide = 32;
// The icon directory, entry, bitmap header, palette, pixels and mask at the start of the header.
constexpr size_t kIconFileSize = 2238;

std::string Lower(std::string text) {
  // tolower is undefined for negative values, and bytes above 0x7F in a file name may be negative
  // as char, hence the unsigned char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A whole decimal number (blanks around it allowed); nothing for any other text.
std::optional<int64_t> ParseNumber(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const size_t last = text.find_last_not_of(' ');
  int64_t value = 0;
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  // from_chars stops at the first character that does not fit, so `ptr` has to reach the end: "
  // 120 " gives 120, while "12a", "+5" and a number too large for 64 bits give nothing.
  const auto [ptr, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// The leading number of a text such as "0 (連続)"; 0 when it has none.
int32_t LeadingNumber(const std::string& text) {
  int32_t value = 0;
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return 0;
  // from_chars leaves `value` at 0 when there is no number or it does not fit, so the result needs
  // no test. "320x240" gives 320.
  std::from_chars(text.data() + first, text.data() + text.size(), value);
  return value;
}

// The stored type has four bits, so a file can hold 0 to 15. For the values refused here FormShow
// keeps the type it already has.
bool IsImageType(int32_t value) { return value == 0 || value == 1 || value == 2 || value == 5 || value == 6; }

// "_<digits>" at the end of a numbered export's name goes, so that a numbered name is not numbered twice.
std::string WithoutPageNumber(const std::string& name) {
  // `end` stops just after the last character that is no digit. "trip_012" becomes "trip";
  // "trip12", "trip_" and "2024" stay as they are, for want of an underscore, of digits, or of
  // anything before the digits.
  size_t end = name.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
  if (end == name.size() || end == 0 || name[end - 1] != '_') return name;
  return name.substr(0, end - 1);
}

const char* ImageExtension(ImageType type, bool jpegLongExt) {
  switch (type) {
    case ImageType::Bmp:
      return ".bmp";
    case ImageType::Icon:
      return ".ico";
    case ImageType::Jpeg:
      return jpegLongExt ? ".jpeg" : ".jpg";
    case ImageType::Gif:
      return ".gif";
    case ImageType::Png:
      return ".png";
  }
  return "";
}

void ShowPageWriteError(const std::string& fileName) {
  ShowErrorMessage(kWriteError + fileName + kWriteProtectedHint);
}

bool WriteFileBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::optional<platform::FileReplacement> file = platform::FileReplacement::Begin(
      path, platform::FileShare::Read, platform::TargetHeld::ByOthersRefused);
  // The order of the && matters: Commit runs only after the bytes have been written in full, so a
  // failed write is not committed.
  return file && platform::WriteFully(file->fd(), data, size, 0) && file->Commit();
}

void RemoveIfExists(const std::string& path) {
  if (platform::FileExists(path)) platform::RemoveFile(path);
}

// Every pixel's colour becomes its alpha as a grey level.
void AlphaToGrey(TImg& image) {
  // Pixels hold alpha in the top byte: 0x80FF0000 becomes 0x80808080. In a mask, opaque places
  // come out white and empty ones black.
  const size_t count = static_cast<size_t>(image.width()) * image.height();
  uint32_t* pixels = image.pixels();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t a = pixels[i] >> 24;
    pixels[i] = (a << 24) | (a << 16) | (a << 8) | a;
  }
}

// The settings sit in the header of the topmost parent's container, so the parts of one document
// share them. The result is null without a part or a container, and callers have to test it. It
// points into the header and is no copy.
ExportSettings* SettingsOf(TObj* part) {
  if (part == nullptr) return nullptr;
  TPFile* container = TopParentOf(*part).container.get();
  return container ? &container->header.imageExport : nullptr;
}

}  // namespace

// Builds the file in memory: a 54-byte header, then the rows. The buffer starts zeroed, which
// covers the header fields not set here and the padding at the row ends.
std::vector<uint8_t> EncodeBmp24(const TImg& image) {
  const int32_t w = image.width(), h = image.height();
  // BMP rows take a multiple of four bytes: 5 pixels need 15 bytes and get 16.
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  const size_t imageSize = stride * static_cast<size_t>(h);
  std::vector<uint8_t> out(54 + imageSize, 0);
  auto put32 = [&out](size_t at, uint32_t v) {
    // BMP numbers are stored low byte first, whatever the machine's own order.
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  out[26] = 1;
  out[28] = 24;
  put32(34, static_cast<uint32_t>(imageSize));
  put32(38, 2835);  // 72 dots per inch
  put32(42, 2835);
  for (int32_t y = 0; y < h; ++y) {
    // BMP rows run from the bottom up, so the first one written is the picture's last.
    const uint32_t* row = image.Row(h - 1 - y);
    uint8_t* dest = out.data() + 54 + stride * static_cast<size_t>(y);
    for (int32_t x = 0; x < w; ++x) {
      // Blue, green and red go out in that order; the alpha byte is dropped.
      dest[3 * x] = static_cast<uint8_t>(row[x]);
      dest[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
      dest[3 * x + 2] = static_cast<uint8_t>(row[x] >> 16);
    }
  }
  return out;
}

TSaveImageF::TSaveImageF() = default;

// A form destroyed without FormClose still hands its clone over for deletion.
TSaveImageF::~TSaveImageF() { FormClose(); }

// --- Showing and the controls ---

TSaveImageF::Size TSaveImageF::PartSize() const { return part ? Size{part->width, part->height} : Size{}; }

// The size the movie fields start with. With the limit on, a 1920x1080 part gives 853x480; the
// width is cut to a whole number, and the 64-bit product cannot overflow.
TSaveImageF::Size TSaveImageF::MovieSize() const {
  Size size = PartSize();
  if (movieHeightLimit && size.height > 480) {
    size.width = static_cast<int32_t>(int64_t{size.width} * 480 / size.height);
    size.height = 480;
  }
  return size;
}

TSaveImageF::Size TSaveImageF::TypedSize(bool moviePanel) const {
  const std::optional<int64_t> w = ParseNumber(moviePanel ? movie.SaveSizeWEdit2 : image.SaveSizeWEdit);
  const std::optional<int64_t> h = ParseNumber(moviePanel ? movie.SaveSizeHEdit2 : image.SaveSizeHEdit);
  // One bad field drops both, so a typed width is not paired with the part's height. The test
  // comes before the narrowing to 32 bits.
  if (!w || !h || *w < 1 || *h < 1 || !PictureSizeAllowed(*w, *h)) return PartSize();
  return {static_cast<int32_t>(*w), static_cast<int32_t>(*h)};
}

// The order matters: SizeSelectCBoxClick handles entries 0 to 2 by index and reads the later ones
// back from their "WxH" text.
std::vector<std::string> TSaveImageF::SizeItems() const {
  std::vector<std::string> items = {"今のｻｲｽﾞ", "２倍ｻｲｽﾞ", "1/2ｻｲｽﾞ"};
  const Size size = PartSize();
  for (int32_t lines : {120, 240, 480, 600}) {
    const double ratio = size.height > 0 ? static_cast<double>(size.width) / size.height : 1.0;
    // The added 0.5 rounds to the nearest width: an 800x600 part gives 160x120 for 120 lines. A
    // part without height counts as square.
    const auto w = static_cast<int64_t>(ratio * lines + 0.5);
    items.push_back(std::to_string(w) + "x" + std::to_string(lines));
  }
  return items;
}

// Reads the bits that StoreSettings writes; the two have to change together. Bits 19 to 21 are
// stored inverted, so a word of 0 turns those three options on, and a rate of 0 reads as 10. The
// file types in the lowest and highest four bits are read by FormShow.
void TSaveImageF::ApplySettingsWord(int32_t word) {
  const auto bits = static_cast<uint32_t>(word);
  // Four bits can hold up to 15, while the track bar ends at 10.
  image.CompTrackBar = std::min<int32_t>((bits >> 4) & 0x0F, 10);
  const int32_t fps = static_cast<int32_t>((bits >> 8) & 0xFF);
  movie.FPSUpDown = fps == 0 ? 10 : std::min(fps, 100);
  image.AllPageCBox = (bits & (1u << 16)) != 0;
  image.ImageAndMaskCBox = (bits & (1u << 17)) != 0;
  image.GIFTrColorCBox = (bits & (1u << 18)) != 0;
  image.OpenAfterSaveCBox = (bits & (1u << 19)) == 0;
  image.PNGTrColorCBox = (bits & (1u << 20)) == 0;
  image.HideRecSoundMidiObjCBox = (bits & (1u << 21)) == 0;
  // Should both bits be set, the shown page wins over the given range.
  movie.range = (bits & (1u << 22))   ? PageRange::Shown
                : (bits & (1u << 23)) ? PageRange::Given
                                      : PageRange::All;
}

void TSaveImageF::FormShow() {
  saved = false;
  ReleaseClone();
  // A copy; a part without a document gets the default settings.
  const ExportSettings stored = SettingsOf(part) ? *SettingsOf(part) : ExportSettings{};
  const std::string ext = Lower(PathExtension(fileName));
  image.type = ImageType::Gif;
  movie.type = MovieType::Video;
  jpegLongExt = false;
  if (ext == ".bmp") {
    image.type = ImageType::Bmp;
  } else if (ext == ".jpg") {
    image.type = ImageType::Jpeg;
  } else if (ext == ".jpeg") {
    image.type = ImageType::Jpeg;
    jpegLongExt = true;
  } else if (ext == ".ico") {
    image.type = ImageType::Icon;
  } else if (ext == ".gif") {
    image.type = ImageType::Gif;
    movie.type = MovieType::Gif;
  } else if (ext == ".png") {
    image.type = ImageType::Png;
  } else if (ext == ".wmv" || ext == ".avi") {
    movie.type = MovieType::Video;
  } else if (ext == ".krr") {
    movie.type = MovieType::Recording;
  } else {
    // The stored word comes from the file: only the values the dialog writes are taken.
    const int32_t type = stored.word & 0x0F;
    if (IsImageType(type)) image.type = static_cast<ImageType>(type);
    const auto movieType = static_cast<int32_t>((static_cast<uint32_t>(stored.word) >> 28) & 0x0F);
    // A stored value of 3 to 15 leaves the type at Video.
    if (movieType <= 2) movie.type = static_cast<MovieType>(movieType);
  }
  // Both the file name and the stored word can ask for PNG, so this test comes after both.
  if (image.type == ImageType::Png && ModeFlags().player) image.type = ImageType::Gif;
  const Size size = PartSize();
  // A stored size counts only while the part has the size it was stored for. 400x300 kept for an
  // 800x600 part is dropped once the part measures 1024x768.
  const bool storedFits = stored.width > 0 && stored.height > 0 && stored.partWidth == size.width &&
                          stored.partHeight == size.height && PictureSizeAllowed(stored.width, stored.height);
  const Size imageSize = storedFits ? Size{stored.width, stored.height} : size;
  image.SaveSizeWEdit = std::to_string(imageSize.width);
  image.SaveSizeHEdit = std::to_string(imageSize.height);
  const Size movieSize = MovieSize();
  movie.SaveSizeWEdit2 = std::to_string(movieSize.width);
  movie.SaveSizeHEdit2 = std::to_string(movieSize.height);
  ApplySettingsWord(stored.word);
  image.sizeItems = SizeItems();
  image.SizeSelectCBox = 0;
  movie.SizeSelectCBox2 = -1;
  movie.LoopCountCBox = "0 (連続)";
  // One stored bit serves both panels, so these two copies have to follow ApplySettingsWord.
  movie.GIFTrColorCBox2 = image.GIFTrColorCBox;
  movie.OpenAfterSaveCBox2 = image.OpenAfterSaveCBox;
  movie.StartPageNoEdit = "0";
  movie.EndPageNoEdit = std::to_string(part ? std::max(part->PageCount() - 1, 0) : 0);
  // The enabled flags and the caption derive from the types and the mode, so this comes after the
  // types are settled.
  FileTypeRBtnClick();
  const char* const ext2 = videoAsWmv ? "(*.wmv)" : "(*.avi)";
  videoCaption = std::string("動画ﾌｧｲﾙ") + ext2;
  videoHint = std::string("動画ﾌｧｲﾙ ") + ext2 + "\r動画ファイルとして保存します。";
}

void TSaveImageF::FileTypeRBtnClick() {
  const ImageType t = image.type;
  // The player writes no PNG pictures, so it offers none rather than report a picture it did not write.
  enabled.PNGRBtn = !ModeFlags().player;
  enabled.AllPageCBox = t == ImageType::Bmp || t == ImageType::Jpeg || t == ImageType::Png;
  enabled.CompTrackBar = t == ImageType::Jpeg;
  enabled.GIFTrColorCBox = t == ImageType::Gif;
  enabled.PNGTrColorCBox = t == ImageType::Png;
  enabled.ImageAndMaskCBox = t == ImageType::Bmp || t == ImageType::Jpeg;
  enabled.imageSize = t != ImageType::Icon;
  const bool gif = movie.type == MovieType::Gif;
  // Outside movie mode the second box follows the picture panel's, set just above.
  enabled.GIFTrColorCBox2 = movieMode ? gif : enabled.GIFTrColorCBox;
  enabled.rate = movieMode && gif;
  enabled.loop = movieMode && gif;
  enabled.movieSize = movie.type != MovieType::Recording;
  const std::string ext = movieMode ? MovieExtension() : ImageExtension(t, false);
  caption = "保存 " + PathWithoutExtension(PathFileName(fileName)) + ext;
}

std::string TSaveImageF::MovieExtension() const {
  return movie.type == MovieType::Gif         ? ".gif"
         : movie.type == MovieType::Recording ? ".krr"
         : videoAsWmv                         ? ".wmv"
                                              : ".avi";
}

// The all-pages box can stay ticked while an icon or a GIF is chosen; those are written as one
// file, so the tick does not count for them.
bool TSaveImageF::Numbered() const {
  return image.AllPageCBox && image.type != ImageType::Icon && image.type != ImageType::Gif;
}

// For numbered pictures this is the name of the first file, page 0: "trip_007" saved as JPEG gives
// "trip_000.jpg".
std::string TSaveImageF::WrittenName() const {
  const std::string stem = PathWithoutExtension(fileName);
  if (movieMode) return stem + MovieExtension();
  return (Numbered() ? WithoutPageNumber(stem) + "_000" : stem) + ImageExtension(image.type, jpegLongExt);
}

void TSaveImageF::SizeSelectCBoxClick(int32_t index, bool moviePanel) {
  if (moviePanel)
    movie.SizeSelectCBox2 = index;
  else
    image.SizeSelectCBox = index;
  const std::optional<int64_t> typedW = ParseNumber(image.SaveSizeWEdit);
  const std::optional<int64_t> typedH = ParseNumber(image.SaveSizeHEdit);
  // A field that is no number counts as 0, which the clamp below turns into 1.
  int64_t w = typedW.value_or(0), h = typedH.value_or(0);
  if (index == 0) {
    w = PartSize().width;
    h = PartSize().height;
  } else if (index == 1) {
    w *= 2;
    h *= 2;
  } else if (index == 2) {
    w /= 2;
    h /= 2;
  } else if (index > 2 && static_cast<size_t>(index) < image.sizeItems.size()) {
    // The entry's text is the source of the numbers: "160x120" splits at the "x" into 160 and 120.
    const std::string& item = image.sizeItems[static_cast<size_t>(index)];
    const size_t x = item.find('x');
    w = LeadingNumber(item.substr(0, x));
    h = x == std::string::npos ? 0 : LeadingNumber(item.substr(x + 1));
  }
  // Halving 1 gives 0, which comes back up to 1, and doubling stops at kMaxPictureSide. The sides
  // are held separately, so the proportions can change at the limit.
  w = std::clamp<int64_t>(w, 1, kMaxPictureSide);
  h = std::clamp<int64_t>(h, 1, kMaxPictureSide);
  image.SaveSizeWEdit = movie.SaveSizeWEdit2 = std::to_string(w);
  image.SaveSizeHEdit = movie.SaveSizeHEdit2 = std::to_string(h);
}

// Resets both panels at once but leaves the chosen file types and the height limit, which
// MovieSize still applies.
void TSaveImageF::SetDefaultBtnClick() {
  image.AllPageCBox = image.ImageAndMaskCBox = false;
  image.GIFTrColorCBox = movie.GIFTrColorCBox2 = false;
  image.CompTrackBar = 0;
  image.PNGTrColorCBox = true;
  movie.FPSUpDown = 10;
  movie.LoopCountCBox = "0(連続)";
  image.OpenAfterSaveCBox = movie.OpenAfterSaveCBox2 = image.HideRecSoundMidiObjCBox = true;
  movie.range = PageRange::All;
  movie.StartPageNoEdit = "0";
  movie.EndPageNoEdit = std::to_string(part ? std::max(part->PageCount() - 1, 0) : 0);
  image.SizeSelectCBox = 0;
  const Size size = PartSize();
  image.SaveSizeWEdit = std::to_string(size.width);
  image.SaveSizeHEdit = std::to_string(size.height);
  const Size movieSize = MovieSize();
  movie.SaveSizeWEdit2 = std::to_string(movieSize.width);
  movie.SaveSizeHEdit2 = std::to_string(movieSize.height);
  movie.SizeSelectCBox2 = -1;
}

// Packs the controls into one word: picture type in bits 0 to 3, compression in 4 to 7, frame rate
// in 8 to 15, switches in 16 to 23, size entry in 24 to 27 and movie type in 28 to 31. Compression
// 3 and rate 10 add 0x30 and 0xA00. The clamps keep a value from spilling into its neighbour's
// bits.
void TSaveImageF::StoreSettings(bool moviePanel) {
  ExportSettings* settings = SettingsOf(part);
  if (settings == nullptr) return;
  uint32_t word = static_cast<uint32_t>(image.type) & 0x0F;
  word |= static_cast<uint32_t>(std::clamp(image.CompTrackBar, 0, 10)) << 4;
  word |= static_cast<uint32_t>(std::clamp(movie.FPSUpDown, 1, 100)) << 8;
  if (image.AllPageCBox) word |= 1u << 16;
  if (image.ImageAndMaskCBox) word |= 1u << 17;
  // The two panels share one bit for transparency and one for opening the folder; the panel whose
  // OK was pressed decides.
  if (moviePanel ? movie.GIFTrColorCBox2 : image.GIFTrColorCBox) word |= 1u << 18;
  if (!(moviePanel ? movie.OpenAfterSaveCBox2 : image.OpenAfterSaveCBox)) word |= 1u << 19;
  if (!image.PNGTrColorCBox) word |= 1u << 20;
  if (!image.HideRecSoundMidiObjCBox) word |= 1u << 21;
  if (movie.range == PageRange::Shown) word |= 1u << 22;
  if (movie.range == PageRange::Given) word |= 1u << 23;
  const int32_t sizeIndex = moviePanel ? movie.SizeSelectCBox2 : image.SizeSelectCBox;
  if (sizeIndex > 0) word |= static_cast<uint32_t>(std::min(sizeIndex, 15)) << 24;
  word |= (static_cast<uint32_t>(movie.type) & 0x0F) << 28;
  settings->word = static_cast<int32_t>(word);
  const std::optional<int64_t> w = ParseNumber(moviePanel ? movie.SaveSizeWEdit2 : image.SaveSizeWEdit);
  const std::optional<int64_t> h = ParseNumber(moviePanel ? movie.SaveSizeHEdit2 : image.SaveSizeHEdit);
  // A field that is no number is stored as 0, which FormShow takes as no stored size.
  settings->width = static_cast<int32_t>(std::clamp<int64_t>(w.value_or(0), INT32_MIN, INT32_MAX));
  settings->height = static_cast<int32_t>(std::clamp<int64_t>(h.value_or(0), INT32_MIN, INT32_MAX));
  // The part's size goes along so that FormShow can tell whether the stored size still applies.
  settings->partWidth = PartSize().width;
  settings->partHeight = PartSize().height;
}

// --- Exports ---

void TSaveImageF::ReleaseClone() {
  // The clone goes to the run service for later deletion and is not destroyed here. `part` may
  // still point at it, so the exports set `part` back first. Without a clone nothing happens, so
  // repeated calls do no harm.
  if (clone_) RunService().DeleteLater(clone_, nullptr);
  clone_.reset();
}

void TSaveImageF::FormClose() { ReleaseClone(); }

// Afterwards `part` is the clone; a caller that needs the given part has to keep its pointer
// beforehand.
void TSaveImageF::ClonePart() {
  ReleaseClone();
  clone_ = TObj::Clone(*part, true, -1);
  part = clone_.get();
}

void TSaveImageF::BeginExportProgress() {
  FastDrawFlag() = false;
  RenderStartHook();
  SetProgressTitle(kExportTitle + part->name, true);
  UpdateProgress("", 0);
}

// The parameter `image` hides the member of that name, which holds the picture panel's controls.
// The part stays turned to `page` afterwards.
void TSaveImageF::DrawPage(TImg& image, int32_t page, uint32_t fill) {
  image.Fill(fill);
  // Width and height scale separately: a 400x300 picture of an 800x600 part gets 0.5 both ways,
  // while 400x600 squeezes it sideways.
  part->SetPagePos(page);
  const double zoomX = part->width > 0 ? static_cast<double>(image.width()) / part->width : 1.0;
  const double zoomY = part->height > 0 ? static_cast<double>(image.height()) / part->height : 1.0;
  DrawTreeToImage(*part, *part, image, -1, zoomX, zoomY);
  JournalService().DrawRecordingPointers(image, image.placeRect());
}

// False ends the page loop: the progress call returned true, or the icon could not be written.
// Other failed writes set `exportError` and still return true, so the remaining pages are tried.
bool TSaveImageF::ExportPage(int32_t page, int32_t first, int32_t count, const std::string& name,
                             TImg& picture) {
  const int32_t done = page - first + 1;
  // The pages fill the first 80 percent: the third of four gives 60. The folder step later reports
  // 95.
  if (UpdateProgress("ﾌｧｲﾙ保存中 (" + std::to_string(done) + "/" + std::to_string(count) + ")",
                     static_cast<int32_t>(int64_t{done} * 80 / count))) {
    exportError = true;
    return false;
  }
  const ImageType type = image.type;
  const bool transparentPng = type == ImageType::Png && image.PNGTrColorCBox;
  if (type == ImageType::Icon) {
    picture.Fill(background_);
    DrawThumbnail(*part, picture, page);
  } else {
    // A transparent PNG starts from empty pixels; otherwise the document's background is made
    // opaque by setting the alpha byte.
    DrawPage(picture, page, transparentPng ? 0 : (0xFF000000u | background_));
  }
  bool written = true;
  switch (type) {
    case ImageType::Jpeg:
      // Each compression step costs 5 points of quality, from 100 at step 0 down to 50 at step 10.
      written = picture.SaveJpegFile(name + ImageExtension(type, jpegLongExt), 100 - 5 * image.CompTrackBar);
      break;
    case ImageType::Icon: {
      TPFile* container = TopParentOf(*part).container.get();
      if (container == nullptr) break;
      // The front of the header is laid out as an icon file, so the picture goes into the header
      // and those bytes are written out unchanged. OKBtnClick sets the header's icon again after
      // the loop.
      container->SetHeaderIcon(picture);
      const auto* bytes = reinterpret_cast<const uint8_t*>(&container->header);
      if (!WriteFileBytes(name + ".ico", bytes, kIconFileSize)) {
        ShowErrorMessage(kCannotSave + name + ".ico");
        exportError = true;
        return false;
      }
      break;
    }
    case ImageType::Png:
      written = picture.SavePngFile(name + ".png", transparentPng);
      break;
    case ImageType::Bmp: {
      const std::vector<uint8_t> bmp = EncodeBmp24(picture);
      written = WriteFileBytes(name + ".bmp", bmp.data(), bmp.size());
      break;
    }
    case ImageType::Gif:
      break;
  }
  const bool maskable = type == ImageType::Bmp || type == ImageType::Jpeg || type == ImageType::Png;
  const std::string maskName =
      name + (type == ImageType::Jpeg ? (jpegLongExt ? "_M.jpeg" : "_M.jpg") : "_M.bmp");
  if (maskable && image.ImageAndMaskCBox) {
    // The mask reuses `picture`, so the colour file has to be written by now. Filling with 0
    // leaves alpha only where the page draws something.
    DrawPage(picture, page, 0);
    AlphaToGrey(picture);
    if (type == ImageType::Jpeg) {
      // The write stands before the && so that the mask is tried even after the picture failed,
      // and the earlier failure is still kept.
      written = picture.SaveJpegFile(maskName, 100 - 5 * image.CompTrackBar) && written;
    } else {
      const std::vector<uint8_t> bmp = EncodeBmp24(picture);
      written = WriteFileBytes(maskName, bmp.data(), bmp.size()) && written;
    }
  } else {
    // Without a mask wanted, one left from an earlier export under this name is removed, so that
    // it does not pass for the new picture's mask.
    RemoveIfExists(maskName);
  }
  if (!written) {
    ShowPageWriteError(fileName);
    exportError = true;
  }
  return true;
}

void TSaveImageF::OpenFolder(bool wanted) {
  if (exportError || !wanted) return;
  // A true return here counts as an error as well, so the caller clears `saved` although the files
  // have been written.
  if (UpdateProgress(kOpeningFolder, 95)) {
    exportError = true;
    return;
  }
  const std::string folder = PathFolder(fileName);
  // Only a folder that exists goes to the desktop's opener.
  std::error_code ignored;
  // The error_code overload reports a failure as false where the other one would throw.
  if (std::filesystem::is_directory(folder, ignored)) FileM().QueueCommand(folder, "");
}

void TSaveImageF::OKBtnClick() {
  if (part == nullptr) return;
  // Returns before StoreSettings, so the document's settings stay as they were.
  if (image.type == ImageType::Png && ModeFlags().player) {
    saved = false;
    return;
  }
  saved = true;
  StoreSettings(false);
  exportError = false;
  // ClonePart redirects `part`; this pointer brings the given one back at the end.
  TObj* const given = part;
  TObj& document = TopParentOf(*part);
  // Read from the given part's document, before a clone can take its place.
  background_ = document.container ? document.container->header.backgroundColor : 0xFFFFFF;
  const bool numbered = Numbered();
  const Size size = TypedSize(false);
  fileName = PathWithoutExtension(fileName);
  BeginExportProgress();
  // A part inside another one is exported from a clone; a topmost part is used directly, so what
  // the export changes on it has to be undone below.
  if (part->parent) ClonePart();
  if (ModeFlags().BoardRunning && part->anim.playing) RunService().StopPlay(*part, nullptr);
  std::vector<TObj*> hiddenParts;
  if (image.HideRecSoundMidiObjCBox) HideRecSoundMidiParts(*part, hiddenParts);
  if (image.type == ImageType::Gif) {
    if (!SaveGif(fileName, false, size.width, size.height)) {
      ShowErrorMessage(kWriteError + fileName);
      exportError = true;
    }
  } else {
    const bool icon = image.type == ImageType::Icon;
    const int32_t first = numbered ? 0 : static_cast<int32_t>(part->pagePos);
    const int32_t count = numbered ? part->PageCount() : 1;
    // An icon is a 32x32 picture around the origin, and the typed size does not apply to it.
    std::unique_ptr<TImg> picture =
        icon ? TImg::CreateInRect(-16, -16, 16, 16) : std::make_unique<TImg>(size.width, size.height);
    if (!picture->HasPixels()) {
      ShowPageWriteError(fileName);
      exportError = true;
    } else {
      TPFile* container = TopParentOf(*part).container.get();
      // Exporting "trip_007" again gives "trip_000", "trip_001" and so on, not "trip_007_000".
      if (numbered) fileName = WithoutPageNumber(fileName);
      for (int32_t page = first; page < first + count; ++page) {
        char number[16];
        // Pads to at least three digits: page 12 gives "_012" and page 1000 gives "_1000".
        std::snprintf(number, sizeof number, "_%03d", page);
        const std::string name = numbered ? fileName + number : fileName;
        if (!ExportPage(page, first, count, name, *picture)) break;
      }
      if (icon && container) PutDocumentIconInHeader(TopParentOf(*part));
    }
  }
  // The listed parts may belong to the clone, so they are shown again before FormClose lets it go.
  for (TObj* hidden : hiddenParts) hidden->hidden = false;
  OpenFolder(image.OpenAfterSaveCBox);
  SetProgressTitle("", false);
  // Tested after OpenFolder, which can still set the flag.
  if (exportError) saved = false;
  part = given;
  FormClose();
}

// Makes `part` a clone holding just the pages `start` to `end`. With six pages and the range 2 to
// 3, the ink streams DrawData.2 and DrawData.3 are copied to DrawData.0 and DrawData.1, then pages
// 5, 4, 1 and 0 are deleted.
void TSaveImageF::KeepPageRange(int32_t start, int32_t end, bool inkFromShownDocument) {
  TObj* source = part;
  ClonePart();
  if (inkFromShownDocument && source->container && part->container) {
    for (int32_t i = start; i <= end; ++i) {
      const std::string from = "DrawData." + std::to_string(i);
      // A page without an ink stream is skipped.
      if (!source->container->HasStream(from)) continue;
      TVFile ink(source->container.get(), from);
      TVFile copy(part->container.get(), "DrawData." + std::to_string(i - start));
      ink.CopyTo(&copy);
    }
  }
  // The tail goes first and both loops count down, so the indices still to be deleted do not
  // shift.
  for (int32_t i = part->PageCount() - 1; i > end; --i) part->DeletePage(i, nullptr);
  for (int32_t i = start - 1; i >= 0; --i) part->DeletePage(i, nullptr);
}

void TSaveImageF::OKBtn2Click() {
  if (part == nullptr) return;
  saved = true;
  StoreSettings(true);
  exportError = false;
  TObj* const given = part;
  TObj& document = TopParentOf(*part);
  background_ = document.container ? document.container->header.backgroundColor : 0xFFFFFF;
  fileName = PathWithoutExtension(fileName);
  const Size size = TypedSize(true);
  const int32_t last = std::max(part->PageCount() - 1, 0);
  // 64 bits wide because the typed numbers can exceed 32 bits; they are narrowed after the limits
  // below.
  int64_t start = 0, end = last;
  if (movie.range == PageRange::Shown) {
    start = end = part->pageIndex;
  } else if (movie.range == PageRange::Given) {
    start = ParseNumber(movie.StartPageNoEdit).value_or(0);
    end = ParseNumber(movie.EndPageNoEdit).value_or(last);
  }
  // Holds the range to existing pages. With five pages, 3 to 99 becomes 3 to 4, and 10 to 20
  // becomes 4 to 4. A reversed range such as 4 to 1 shrinks to its end, page 1.
  start = std::max<int64_t>(start, 0);
  end = std::min<int64_t>(end, last);
  start = std::min(start, end);
  const bool partial = start != 0 || end != last;
  BeginExportProgress();
  // Cutting pages would change the given part, so a partial range works on a clone; nested parts
  // and recordings do so as well.
  if (part->parent || movie.type == MovieType::Recording || partial) {
    // Has to be asked before KeepPageRange, which points `part` at the clone.
    const bool shown = part == RunService().RunningRoot();
    KeepPageRange(static_cast<int32_t>(start), static_cast<int32_t>(end), shown);
  }
  if (ModeFlags().BoardRunning && part->anim.playing) RunService().StopPlay(*part, nullptr);
  std::vector<int32_t> durations;
  // The old durations go into the list, and RestorePageDurations puts them back below. That
  // matters when the given part itself is exported; it has to happen while `part` is still the one
  // extended.
  ExtendPageDurationsForExport(*part, durations);
  switch (movie.type) {
    case MovieType::Gif: {
      const std::string path = fileName + ".gif";
      if (!SaveGif(path, true, size.width, size.height)) {
        ShowErrorMessage(kWriteError + path);
        exportError = true;
      }
      break;
    }
    case MovieType::Recording: {
      const std::string path = fileName + ".krr";
      SetProgressTitle("ﾌｧｲﾙ保存中 - " + path, false);
      // A clone lives in a scratch container without a file of its own to save into in place.
      const bool fast = part->container && !part->container->fileName.empty();
      if (part->SaveDocument(path, fast, 100) != DocSaveResult::Saved) exportError = true;
      SetProgressTitle("", false);
      break;
    }
    case MovieType::Video:
      if (!ExportVideo(*this, *part, fileName, size.width, size.height)) exportError = true;
      break;
  }
  part->RestorePageDurations(durations);
  OpenFolder(movie.OpenAfterSaveCBox2);
  SetProgressTitle("", false);
  if (exportError) saved = false;
  part = given;
  FormClose();
}

// Passes the form's choice of format on to the overload that needs no form.
bool ExportVideo(TSaveImageF& form, TObj& part, const std::string& baseName, int32_t width, int32_t height) {
  return ExportVideo(part, baseName, width, height, form.videoAsWmv, ShellService().ProgramFolder(),
                     ShowSaveAviForm);
}

bool ExportRecording(TObj& document, const std::string& baseName, bool gif, bool wmv,
                     const SaveClipChoice& clip) {
  if (!gif)
    return ExportVideo(document, baseName, clip.width, clip.height, wmv, ShellService().ProgramFolder(),
                       ShowSaveAviForm);
  // The form serves as a holder for the values SaveGif works with and is not shown. StoreSettings
  // is not called, so the document keeps its stored export settings.
  TSaveImageF form;
  form.movieMode = true;
  form.fileName = baseName + ".gif";
  form.part = &document;
  form.image.GIFTrColorCBox = clip.transparent;
  form.movie.GIFTrColorCBox2 = clip.transparent;
  // The clip dialog's rate field goes up to 255; here 255 becomes 100.
  form.movie.FPSUpDown = std::clamp(clip.framesPerSecond, 1, 100);
  // A count of 0 or less selects the continuous loop, under the same text FormShow uses.
  form.movie.LoopCountCBox = clip.loopCount <= 0 ? std::string("0 (連続)") : std::to_string(clip.loopCount);
  if (form.SaveGif(form.fileName, true, clip.width, clip.height)) return true;
  ShowErrorMessage(kWriteError + form.fileName);
  return false;
}

}  // namespace quillory
