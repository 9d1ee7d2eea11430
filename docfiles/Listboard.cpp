/*
 * Builds the clickable board that lists settings files and boards, newest first, and fills in its
 * thumbnails. GatherFileLists turns the files into text lines that sort by date, empties or
 * creates the root, adds the pages and builds page 0; BuildListBoardPage builds any other page
 * from the same lists when asked. Board entries start with a grey picture at scale 0.98, which
 * UpdateListThumbnails later replaces, setting the scale to 1. Decoding pumps messages, so the
 * list can be rebuilt in the middle of a pass; the generation counter in ListBoard() tells the
 * pass to let go of the old entries.
 */
#include "docfiles/Listboard.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Clock.h"
#include "core/Cmdline.h"
#include "core/Img.h"
#include "core/Jpeg.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Textutil.h"
#include "core/Vfile.h"
#include "dialogs/Services.h"
#include "docfiles/Docfiles.h"
#include "parts/Exeobj.h"
#include "parts/Imageobj.h"
#include "parts/Textobj.h"
#include "platform/Codepage.h"
#include "render/Effect.h"
#include "render/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {

namespace {

constexpr int32_t kListSlotsPerPage = 9;
// Listops.cpp recognises entries by their sizes, 255 x 195 and 255 x 48, so a change here must be
// made there too.
constexpr int32_t kListEntryWidth = 255;
constexpr int32_t kListBoardEntryHeight = 195;
constexpr int32_t kListSettingsEntryHeight = 48;
// UpdateListThumbnails takes a scale of exactly 1.0 as finished, so this value must differ from
// 1.0.
constexpr double kListPlaceholderScale = 0.98;  // the not-yet-loaded marker of a board entry
constexpr uint32_t kListThumbnailBudgetMs = 100;

const char kListStandardSettings[] = "標準設定.krs";
const char kListRootName[] = "一覧（更新日時順）";
// Indexed by tm_wday + 1: Sunday (0) finds entry 1, and the empty entry 0 is not reached by a
// valid date.
const char* const kListDayNames[8] = {"", "日", "月", "火", "水", "木", "金", "土"};

bool ListExists(const std::filesystem::path& path) {
  std::error_code ignored;
  return !path.empty() && std::filesystem::exists(path, ignored);
}

std::string ListTwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// "#,##0".
std::string ListGroupedNumber(int64_t value) {
  std::string digits = std::to_string(value);
  // Working from the right keeps the earlier positions valid: 1234567 becomes 1234,567 at position
  // 4 and then 1,234,567 at position 1. The test i > 0 keeps a comma from the front of 123456.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
  return digits;
}

std::string ListLowerExtension(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// The files of `folder` with `extension`, in the directory's order.
std::vector<std::filesystem::path> ListFilesWithExtension(const std::filesystem::path& folder,
                                                      const std::string& extension) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // A folder that cannot be opened sets `error` and yields the end iterator, so the result is
  // simply empty.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code ignored;
    if (entry.is_regular_file(ignored) && ListLowerExtension(entry.path()) == extension)
      files.push_back(entry.path());
  }
  return files;
}

std::vector<std::string> ListSettingsLines(const std::filesystem::path& folder, bool presetKeys) {
  std::vector<std::string> lines;
  for (const auto& file : ListFilesWithExtension(folder, ".krs"))
    if (file.filename().string() != kListStandardSettings) lines.push_back(FileListLine(file, presetKeys));
  return lines;
}

// The text without its last UTF-8 character.
void ListDropLastCharacter(std::string& text) {
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.back());
    text.pop_back();
    // Bytes of the form 10xxxxxx continue a character, so the loop goes on until the lead byte is
    // gone: for E3 81 82 it takes 82, 81 and then E3.
    if ((c & 0xC0) != 0x80) break;
  }
}

std::string ListFileStem(const std::string& path) { return std::filesystem::path(path).stem().string(); }
std::string ListFileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// "3月05日(土)9:05" from the date line.
std::string ListDateLabel(const std::string& dateLine) {
  static const std::string prefix = "更新日時 ";
  std::string text = dateLine.rfind(prefix, 0) == 0 ? dateLine.substr(prefix.size()) : dateLine;
  // Drops the seconds, the three bytes ":07" of 9:05:07.
  text = text.size() >= 3 ? text.substr(0, text.size() - 3) : std::string();
  const size_t year = text.find("年");
  if (year != std::string::npos) text = text.substr(year + std::string("年").size());
  // Only the zero of the month goes: 03月05日 becomes 3月05日, while 10月 stays as it is.
  if (!text.empty() && text.front() == '0') text.erase(0, 1);
  return text;
}

// Parts of one page, placed at (x, y) with `scale` on that page of the parent.
void ListPlaceOnPage(TObj& part, int32_t page, double x, double y, double scale) {
  // The placement is what the page keeps; the part's own fields hold what is shown now, so they
  // follow only when the parent is on this page.
  Placement& k = part.EnsurePlacement(page);
  k.x = x;
  k.y = y;
  k.scaleX = k.scaleY = scale;
  if (part.parent != nullptr && part.parent->pageIndex == page) {
    part.x = x;
    part.y = y;
    part.scaleX = part.scaleY = scale;
  }
}

// A label keeps its place while its entry shows the pressed page.
void ListPlaceOnEveryPage(TObj& part, double x, double y) {
  // Covers the pages the parent has at this moment, so an entry must get its press page through
  // ListFinishEntry before its labels are placed.
  for (int32_t page = 0; page < part.parent->PageCount(); ++page) ListPlaceOnPage(part, page, x, y, 1.0);
}

TTextObjData* ListTextData(TObj& part) { return dynamic_cast<TTextObjData*>(part.kindData.get()); }

void ListSetLabelText(TObj& part, const std::string& shown, int32_t size) {
  if (TTextObjData* data = ListTextData(part)) {
    data->SetText(platform::Utf8ToUtf16(shown), size, nullptr);
    // ListMakeNameLabel reads the width right after this call, so the new text must not be left
    // pending.
    data->FlushPendingText(nullptr);
  }
}

// Entries and buttons neither drag nor page while the pointer passes over them.
void ListPlainPointer(TObj& part) {
  part.SetMouseDragMode(0, nullptr);
  part.anim.dragFlags &= static_cast<uint8_t>(~0x10);
}

// A second page shown for 200 ms after a click, so that an entry or button reacts while it acts.
void ListAddPressPage(TObj& part, const std::string& script) {
  // A freshly created part is expected to have one page, which makes the new one page 1, the page
  // that gets the 200 ms below.
  part.InsertPage(part.PageCount(), "", -1);
  part.RebuildPageIds();
  part.scriptData.script = script;
  part.anim.loopCount = 1;
  part.SetPageDuration(0, -1);
  part.SetPageDuration(1, 200);
}

void ListCompileForRun(TObj& part) { ScriptService().CompilePart(part, true); }

// Both values depend on the page @P: page 0 gives 255 and 1, the press page 128 and 0.96, so the
// effect ends when page 0 returns.
const std::string kListPressScript = "@R=(@P<1)?255:128;\r\n@MY=(@P<1)?1:0.96;\r\n";

struct ListButtonRow {
  const char* name;
  const char* text;
  int32_t y;
  // As the hints tell, 0 leads to the first page, -2 to the previous and -1 to the next one.
  int16_t jumpPage;
  std::array<double, 3> tint;  // added to red, green and blue
  const char* hint;
};

const ListButtonRow kListNavigationButtons[] = {
    {"先頭ページ", "【 先頭ページ 】", 210, 0, {0, 0, 0}, "先頭ページに切り替えます。Homeｷｰでも切り替え可能です。"},
    {"前ページ", "【 前ページ 】", 60, -2, {0, -100, -100},
     "前ページに切り替えます。先頭のページの場合は最後のページになります。PageUp,BackSpaceｷｰ,ﾏｳｽﾎｲｰﾙでも切り替え可能です。"},
    {"次ページ", "【 次ページ 】", -80, -1, {-100, 0, -100},
     "次ページに切り替えます。最後のページの場合は先頭のページになります。PageDown,ｽﾍﾟｰｽ,ｴﾝﾀｰｷｰ,ﾏｳｽﾎｲｰﾙでも切り替え可能です。"},
};

// The white frame the buttons and the board labels are drawn with.
TEffect ListLabelEffect() {
  TEffect effect;
  effect.Frame = 1;
  effect.FrameOutWidth = 2;
  effect.FrameShade = 1;
  effect.FrameColorFlag = 1;
  effect.FrameColor = 0xFFFFFFFF;
  return effect;
}

void ListWriteEffect(TObj& part, TEffect& effect) {
  TObj* top = &part;
  while (top->parent != nullptr) top = top->parent;
  // The effect is stored in the root's container under the part's full path, so the part must
  // already hang below the root. Without a container nothing is written.
  if (!top->container) return;
  TVFile stream(top->container.get(), part.GetFullPath() + "!Effect");
  effect.SaveToStream(stream);
}

TObj* ListMakeButton(TObj& root, int32_t page, const ListButtonRow& row, uint8_t parentMode, const std::string& script) {
  TObj* button = TObj::CreateChild(root, row.name, kindText, page);
  if (button == nullptr) return nullptr;
  // A little more opaque, and tinted as the row says.
  TEffect effect = ListLabelEffect();
  effect.ChangeColor = 1;
  effect.ColorType = 0;
  effect.ColorParam = {2, row.tint[0], row.tint[1], row.tint[2]};
  ListWriteEffect(*button, effect);
  if (TTextObjData* data = ListTextData(*button)) data->Vertical = 1;
  ListSetLabelText(*button, row.text, 15);
  button->memo = row.hint;
  ListPlainPointer(*button);
  ListPlaceOnPage(*button, page, 385, row.y, 1.0);
  button->SetMouseMode(2, nullptr);
  button->SetMouseParentMode(parentMode, nullptr);
  button->SetMouseJumpPage(row.jumpPage, nullptr);
  ListAddPressPage(*button, script);
  ListCompileForRun(*button);
  return button;
}

// The launch script of an entry: a click on a page other than 0 opens `commandLine`.
std::string ListLaunchScript(const std::string& commandLine) {
  // The command line stands between quotes in the script, hence EscapeText: a bare quote in a file
  // name would end the string early.
  return "//\r\n"
         "// 実行部品は、ページ番号が０以外の場合に\r\n"
         "// _CommandLine$変数のﾌｧｲﾙを開きます。\r\n"
         "// 最初に現在のﾌｫﾙﾀﾞ内のﾌｧｲﾙやﾌｫﾙﾀﾞを検索します。\r\n"
         "//\r\n"
         "_CommandLine$ = \"" +
         EscapeText(commandLine) +
         "\";\r\n"
         "_CommandArg$ = \"\";\r\n"
         "@R=(@P<1)?255:128;\r\n";
}

// Board entries pass their file path, settings and command entries only "?". The script must be in
// place before the compile step.
void ListFinishEntry(TObj& entry, const std::string& commandLine) {
  ListAddPressPage(entry, ListLaunchScript(commandLine));
  entry.SetMouseMode(3, nullptr);
  entry.SetMouseParentMode(0, nullptr);
  ListCompileForRun(entry);
}

// The label "名前" under `entry`, cut with ".." until it is at most `maxWidth` wide.
TObj* ListMakeNameLabel(TObj& entry, const std::string& name, int32_t maxWidth) {
  TObj* label = TObj::CreateChild(entry, "名前", kindText, 0);
  if (label == nullptr) return nullptr;
  ListPlainPointer(*label);
  label->SetObjText(TrimmedText(name));
  ListSetLabelText(*label, name, 16);
  std::string working = name;
  // Each round removes one character and measures again. The test for an empty `working` ends the
  // loop when even ".." alone is too wide.
  while (label->width > maxWidth && !working.empty()) {
    ListDropLastCharacter(working);
    label->SetObjText(TrimmedText(working) + "..");
    ListSetLabelText(*label, working + "..", 16);
  }
  return label;
}

// Must be painted first: the card drawn over it reaches to (250, 190) or (250, 45), which leaves a
// strip 5 wide on the right and 5 or 3 high at the bottom.
void ListDropShadow(TImg& picture, int32_t width, int32_t height) {
  picture.FillRect({5, 5, width, height}, 0xFF444444);
}

void ListSetEntryImage(TObj& entry, const TImg& picture) {
  if (auto* data = dynamic_cast<TExeObjData*>(entry.kindData.get())) data->SetImage(&picture);
}

// The white page symbol (tinted for the transparent board) in the icon picture.
void ListDrawPageSymbol(TImg& icon, uint32_t colour) {
  const TRect rect{15, 18, 49, 46};
  icon.FillRect(rect, colour);
  icon.FrameRect(rect, 0xFF000000);
  icon.FrameRect({rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1}, 0x80000000);
}

// A share icon at double size; white is the transparent key.
void ListDrawShareIcon2x(TImg& icon, int32_t index) {
  const TImg* source = ShellService().ShareIcon(index);
  if (source == nullptr) return;
  for (int32_t y = 0; y < source->height(); ++y)
    for (int32_t x = 0; x < source->width(); ++x) {
      const uint32_t pixel = source->pixels()[y * source->width() + x];
      // The comparison ignores alpha and the drawing forces it to FF. Source pixel (3, 5) fills
      // the square from (6, 10) up to, but not including, (8, 12).
      if ((pixel & 0xFFFFFF) != 0xFFFFFF) icon.FillRect({2 * x, 2 * y, 2 * x + 2, 2 * y + 2}, pixel | 0xFF000000);
    }
}

struct ListCommandEntry {
  const char* name;
  const char* hint;
};

// The index counts: it is the entry's place in the first settings slot, 1 tints the page symbol,
// and 2 and 3 take share icons. Listops.cpp finds the commands by these names, so both files must
// change together.
const ListCommandEntry kListCommandEntries[4] = {
    {"新しいボード", "クリックで新しいボードを作成します。右ｸﾘｯｸか大きくﾄﾞﾗｯｸﾞでﾀﾞｲｱﾛｸﾞが表示されます。"},
    {"透明なボード",
     "クリックで透明なボードを作成します。透明の上に書き込みが出来ます。右ｸﾘｯｸか大きくﾄﾞﾗｯｸﾞでﾀﾞｲｱﾛｸﾞが表示されます。"},
    {"ファイルを開く",
     "クリックでファイルを開きます。ファイルを開くダイアログが表示されます。一覧の上にファイルをﾄﾞﾗｯｸﾞしても開くことが出来"
     "ます。右ｸﾘｯｸか大きくﾄﾞﾗｯｸﾞでﾀﾞｲｱﾛｸﾞが表示されます。"},
    {"設定の変更",
     "クリックで設定ﾀﾞｲｱﾛｸﾞを開きます。ﾀﾞｲｱﾛｸﾞのOKﾎﾞﾀﾝで設定が上書き保存されます。標準設定に戻したり設定の保存も可能で"
     "す。右ｸﾘｯｸか大きくﾄﾞﾗｯｸﾞでﾀﾞｲｱﾛｸﾞが表示されます。"},
};

// Builds up to four entries in one slot. All settings slots share one numbering, n = 4 * slot + u,
// with the four commands first, so slot 2 with u = 1 is n = 9.
void ListBuildSettingsSlot(TObj& root, int32_t page, int32_t slot) {
  const std::vector<std::string>& settings = *ListBoard().SettingsList;
  const int32_t count = static_cast<int32_t>(settings.size());
  const int32_t column = slot % 3, row = (slot / 3) % 3;
  for (int32_t u = 0; u < 4; ++u) {
    const int32_t n = 4 * slot + u;
    // With 5 settings there are 9 numbers, so slot 2 builds n = 8 and stops at 9.
    if (n >= count + 4) break;
    std::string name, hint, text = "?";
    if (n < 4) {
      name = kListCommandEntries[n].name;
      hint = kListCommandEntries[n].hint;
    } else {
      // The list ascends by date and is read from its end: with 5 settings n = 4 takes index 4,
      // the newest, and n = 8 takes index 0.
      text = FileListField(settings[static_cast<size_t>(count - 1 - (n - 4))], 1);
      name = ListFileStem(text);
      hint = "クリックで\"" + name + "\"設定の新しいボードを開きます。右ｸﾘｯｸか大きくﾄﾞﾗｯｸﾞでﾀﾞｲｱﾛｸﾞが表示されます。";
    }
    TObj* entry = TObj::CreateChild(root, name, kindExecution, page);
    if (entry == nullptr) continue;
    entry->memo = hint;
    // "?" marks a command, a full path a settings file; ListMenuStatesFor tells them apart by this
    // text.
    entry->SetObjText(text);
    ListPlainPointer(*entry);
    entry->SetSizeCentered(kListEntryWidth, kListSettingsEntryHeight, nullptr);
    // The columns are centred at x = -271, -15 and 241. The rows begin at y = 271, 73 and -125,
    // and the other entries of a slot follow 48 lower each.
    ListPlaceOnPage(*entry, page, (column - 1) * 256 - 15, 271 - row * 198 - u * 48, 1.0);
    const std::unique_ptr<TImg> icon = TImg::CreateInRect(0, 0, 64, 64);
    const std::unique_ptr<TImg> picture = TImg::CreateInRect(0, 0, kListEntryWidth, kListSettingsEntryHeight);
    ListDropShadow(*picture, kListEntryWidth, kListSettingsEntryHeight);
    picture->FillRect({0, 0, 250, 45}, 0xFFFFFFFF);
    picture->FrameRect({0, 0, 250, 45}, 0xFF000000);
    if (n == 2 || n == 3)
      ListDrawShareIcon2x(*icon, 30 + n);
    else
      ListDrawPageSymbol(*icon, n == 1 ? 0xFFD0FFFF : 0xFFFFFFFF);
    // The 48 x 48 block of the icon from pixel (6, 9).
    icon->DrawPartTo(*picture, {0, 0, 48, 48}, 255, 9 * 64 + 6);
    ListSetEntryImage(*entry, *picture);
    ListFinishEntry(*entry, "?");
    // Positions are centres, so adding half the width puts the left edge at -83 for any length: a
    // label 100 wide sits at x = -33.
    if (TObj* label = ListMakeNameLabel(*entry, name, 207)) ListPlaceOnEveryPage(*label, label->width / 2 - 83, 0);
  }
}

// The grey stand-in of a board entry until its thumbnail is decoded.
std::unique_ptr<TImg> ListPlaceholder() {
  std::unique_ptr<TImg> picture = TImg::CreateInRect(0, 0, kListEntryWidth, kListBoardEntryHeight);
  ListDropShadow(*picture, kListEntryWidth, kListBoardEntryHeight);
  picture->FillRect({0, 0, 250, 190}, 0xFFEEEEEE);
  picture->FrameRect({0, 0, 250, 190}, 0xFF000000);
  return picture;
}

void ListBuildBoardSlot(TObj& root, int32_t page, int32_t slot, int32_t settingsSlots, const TImg& placeholder) {
  const std::vector<std::string>& documents = *ListBoard().DocumentList;
  const int32_t count = static_cast<int32_t>(documents.size());
  // Counts the boards from 1, newest first: with 3 settings slots, slot 3 gives d = 1 and thus the
  // last line of the ascending list. The caller passes no slot below `settingsSlots`, so d is at
  // least 1; slots past the last board stay empty.
  const int32_t d = slot - settingsSlots + 1;
  if (d > count) return;
  const std::string& line = documents[static_cast<size_t>(count - d)];
  const std::string path = FileListField(line, 1);
  const std::string name = ListFileStem(path);
  TObj* entry = TObj::CreateChild(root, name, kindExecution, page);
  if (entry == nullptr) return;
  entry->memo = "クリックで\"" + ListFileNameOf(path) +
                "\"を開きます。ここにﾌｧｲﾙをﾄﾞﾗｯｸﾞして開くことも出来ます。右ｸﾘｯｸか大きくﾄﾞﾗｯｸﾞでﾀﾞｲｱﾛｸﾞが表示されます。";
  // The whole line is kept, not only the path: it is the key of the thumbnail cache, and
  // Listops.cpp takes the path out of it.
  entry->SetObjText(line);
  ListPlainPointer(*entry);
  entry->SetSizeCentered(kListEntryWidth, kListBoardEntryHeight, nullptr);
  // The place within the page, 0 to 8: slot 13 on page 1 gives k = 4, the middle of the grid at
  // (-15, 0).
  const int32_t k = slot - kListSlotsPerPage * page;
  ListPlaceOnPage(*entry, page, (k % 3 - 1) * 256 - 15, -(k / 3 - 1) * 198, kListPlaceholderScale);
  ListSetEntryImage(*entry, placeholder);
  ListFinishEntry(*entry, path);
  TEffect effect = ListLabelEffect();
  if (TObj* label = ListMakeNameLabel(*entry, name, 239)) {
    ListWriteEffect(*label, effect);
    ListPlaceOnEveryPage(*label, 5, 77);
  }
  const std::string date = TrimmedText(ListDateLabel(FileListField(line, 2)));
  if (TObj* label = TObj::CreateChild(*entry, "更新日時", kindText, 0)) {
    ListWriteEffect(*label, effect);
    ListPlainPointer(*label);
    label->SetObjText(date);
    ListSetLabelText(*label, date, 16);
    ListPlaceOnEveryPage(*label, 10, -77);
  }
}

// The newest picture decoder's rows, keeping the window alive while it works.
class ListThumbnailRows final : public JpegRows {
 public:
  // An empty picture is refused with -1. The picture has to be made here because Row dereferences
  // it.
  int32_t Start(int32_t width, int32_t height) override {
    if (width <= 0 || height <= 0) return -1;
    picture_ = TImg::CreateInRect(0, 0, width, height);
    return height;
  }
  uint32_t* Row(int32_t y) override { return picture_->pixels() + static_cast<size_t>(y) * picture_->width(); }
  // The messages handled here may gather the lists anew while the decoder is still at work;
  // ListLoadThumbnail checks for that afterwards.
  void RowDone(int32_t) override { IdlePump(); }
  std::unique_ptr<TImg> Take() { return std::move(picture_); }

 private:
  std::unique_ptr<TImg> picture_;
};

// Loads the whole file into memory in 64 KiB pieces before decoding. Null means that the file
// could not be opened or that the decoder refused it; a read error only shortens the data.
std::unique_ptr<TImg> ListDecodeBoardPicture(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return nullptr;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  ListThumbnailRows rows;
  // A board file is a JPEG picture with the board behind it: only the picture is read.
  if (!DecodeJpegRows(bytes.data(), bytes.size(), rows)) return nullptr;
  return rows.Take();
}

// Opens the stored cache at the first call and keeps it in ListBoard(). A missing, unreadable or
// kindShell document is replaced by an empty picture document. Its pages hold whole entry
// pictures, so its size is forced to that of an entry.
TObj& ThumbnailCache() {
  std::unique_ptr<TObj>& cache = ListBoard().ThumbnailCache;
  if (!cache) {
    const std::string file = ShellService().DataFolder() + "/設定/サムネイル.jpeg";
    if (ListExists(file)) cache = TObj::OpenDocument(file);
    if (!cache || cache->kind == kindShell) cache = TObj::CreateRoot("サムネイル", kindPicture);
    if (cache->width != kListEntryWidth || cache->height != kListBoardEntryHeight)
      cache->SetSize(kListEntryWidth, kListBoardEntryHeight, nullptr);
  }
  return *cache;
}

// The key as the cache keeps it: page entries lose a final line break when the page list is renumbered.
std::string ListCacheKey(const std::string& line) {
  return line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
}

// Ignores case but nothing else. The key includes the date and size of the file, so a changed file
// finds no page and is decoded again.
int32_t ListFindCachedPage(TObj& cache, const std::string& line) {
  const std::string key = ListCacheKey(line);
  for (int32_t i = 0; i < cache.PageCount(); ++i) {
    const std::string entry = cache.GetPageName(i);
    if (entry.size() == key.size() &&
        std::equal(entry.begin(), entry.end(), key.begin(), [](unsigned char a, unsigned char b) {
          return std::tolower(a) == std::tolower(b);
        }))
      return i;
  }
  return -1;
}

// The page names of the cache are the keys; a page without a name is free.
void ListStoreInCache(TObj& cache, const std::string& key, const TImg& picture) {
  int32_t page = -1;
  // Free pages are used up before the cache grows; after ReloadFileList, page 0 is such a page.
  for (int32_t i = 0; i < cache.PageCount() && page < 0; ++i)
    if (cache.GetPageName(i).empty()) page = i;
  if (page < 0) {
    page = cache.PageCount();
    cache.InsertPage(page, "", -1);
  }
  cache.SetPageName(page, ListCacheKey(key));
  if (auto* data = dynamic_cast<TImageObjData*>(cache.kindData.get())) data->SetPageImage(page, &picture, nullptr);
}

// The thumbnail of a board entry; false when its file gives no picture.
enum class ListThumbnailResult { Loaded, Failed, ListRebuilt };

// The thumbnail of a board entry. The decoder pumps messages: when they rebuilt the list meanwhile, the
// entry is gone and nothing of it is touched.
ListThumbnailResult ListLoadThumbnail(TObj& entry) {
  const std::string key = entry.text;
  const uint64_t generation = ListBoard().generation;
  TObj& cache = ThumbnailCache();
  std::unique_ptr<TImg> picture = ListPlaceholder();
  const int32_t cached = ListFindCachedPage(cache, key);
  if (cached >= 0) {
    // A cached page already holds shadow, picture and frame, so nothing is drawn on top of it.
    RenderService().DrawThumbnail(cache, *picture, cached);
    ListSetEntryImage(entry, *picture);
    return ListThumbnailResult::Loaded;
  }
  std::unique_ptr<TImg> decoded = ListDecodeBoardPicture(FileListField(key, 1));
  // Must come before `entry` is used again: GatherFileLists raises the number when it is about to
  // remove the old parts.
  if (ListBoard().generation != generation) return ListThumbnailResult::ListRebuilt;
  if (!decoded || decoded->width() == 0 || decoded->height() == 0) return ListThumbnailResult::Failed;
  std::unique_ptr<TImg> scaled = TImg::CreateScaled(250, 190, *decoded);
  if (!scaled) return ListThumbnailResult::Failed;
  scaled->DrawPartTo(*picture, {0, 0, 250, 190}, 255, 0);
  // Drawn again because the picture has just covered the placeholder's frame. The finished card is
  // what goes into the cache.
  picture->FrameRect({0, 0, 250, 190}, 0xFF000000);
  ListSetEntryImage(entry, *picture);
  ListStoreInCache(ThumbnailCache(), key, *picture);
  return ListThumbnailResult::Loaded;
}

// Scale 1.0 in the placement is the lasting sign that this entry is done; the part's own values
// are set too, for the page on show. The change flags are added to those already set.
void ListMarkLoaded(Placement& k) {
  TObj& part = *k.part;
  k.scaleX = k.scaleY = 1.0;
  k.alpha = 255;
  part.SetAlpha(255);
  part.SetScaleX(1.0);
  part.SetScaleY(1.0);
  part.SetChangeFlags(part.changeFlags | 0x73);
}

// Reads only the leading digits: "12a" gives 12, and an empty name gives 0, the state of a page
// whose thumbnails are not finished.
int32_t ListPageNameNumber(const std::string& name) {
  int32_t value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

ListBoardState& ListBoard() {
  static ListBoardState state;
  return state;
}

std::string FileListLine(const std::filesystem::path& file, bool presetKeys) {
  struct stat info {};
  // A file that cannot be examined still gets a line, with time 0 and size 0.
  if (::stat(file.c_str(), &info) != 0) info = {};
  std::tm t{};
  const time_t seconds = info.st_mtime;
  localtime_r(&seconds, &t);
  const std::string date = std::to_string(t.tm_year + 1900) + "/" + ListTwoDigits(t.tm_mon + 1) + "/" + ListTwoDigits(t.tm_mday);
  std::string key = date + " " + ListTwoDigits(t.tm_hour) + ":" + ListTwoDigits(t.tm_min) + ":" + ListTwoDigits(t.tm_sec);
  const std::string name = file.filename().string();
  // These keys sort after ordinary dates, and the lists are shown from the end, so the two files
  // come first. The date text still shows the real time.
  if (presetKeys && name == "ヒント表示あり.krs") key = "9999/12/31";
  if (presetKeys && name == "簡単操作モード 道具の自動切替なし.krs") key = "9999/12/30";
  const std::string shown = std::to_string(t.tm_year + 1900) + "年" + ListTwoDigits(t.tm_mon + 1) + "月" +
                            ListTwoDigits(t.tm_mday) + "日(" + kListDayNames[t.tm_wday + 1] + ")" +
                            std::to_string(t.tm_hour) + ":" + ListTwoDigits(t.tm_min) + ":" + ListTwoDigits(t.tm_sec);
  return key + "\n" + file.string() + "\n更新日時 " + shown + "\nﾌｧｲﾙｻｲｽﾞ " +
         ListGroupedNumber(static_cast<int64_t>(info.st_size)) + " ﾊﾞｲﾄ\n";
}

// Skips `index` line breaks and returns the text up to the next one. Text without a closing line
// break counts as absent and gives an empty string.
std::string FileListField(const std::string& line, int32_t index) {
  size_t start = 0;
  for (int32_t i = 0; i < index; ++i) {
    const size_t end = line.find('\n', start);
    if (end == std::string::npos) return {};
    start = end + 1;
  }
  const size_t end = line.find('\n', start);
  if (end == std::string::npos) return {};
  return line.substr(start, end - start);
}

void SortFileList(std::vector<std::string>& list) { std::sort(list.begin(), list.end()); }

// Rounds (settingsCount + 4) / 4 up, the added 4 being the commands: no files need 1 slot, 1 to 4
// files need 2, and 5 files need 3.
int32_t SettingsSlots(int32_t settingsCount) { return (settingsCount + 7) / 4; }

// Rounds up to whole pages: 5 settings files and 20 boards take 3 + 20 = 23 slots, and (23 + 8) /
// 9 gives 3 pages.
int32_t ListPageCount(int32_t settingsCount, int32_t documentCount) {
  return std::max(1, (documentCount + SettingsSlots(settingsCount) + 8) / kListSlotsPerPage);
}

// Falls back step by step when a path is absent: the folder of the start settings, then 設定 in the
// data folder, then the data folder itself. That last one is not checked here, but GatherFileLists
// tests it.
std::string ListSettingsFolder() {
  const std::string base = ShellService().DataFolder();
  std::string settings = StartSettingsPath();
  if (settings.empty() || !ListExists(settings)) settings = base + "/設定/" + kListStandardSettings;
  std::string folder = std::filesystem::path(settings).parent_path().string();
  if (!ListExists(folder)) folder = base + "/設定";
  if (!ListExists(folder)) folder = base;
  return folder;
}

void GatherFileLists() {
  ShellServices& shell = ShellService();
  const std::string folder = ListSettingsFolder();
  const std::string base = shell.DataFolder();
  // Without the data folder the old lists and the shown board stay as they are.
  if (!ListExists(base)) return;
  ListBoardState& state = ListBoard();
  state.failedThumbnails.clear();
  // Raised before any part is removed, so that a thumbnail pass waiting in the decoder learns that
  // its entries are gone.
  ++state.generation;
  state.SettingsList = ListSettingsLines(folder, true);
  state.DocumentList.emplace();
  for (const auto& file : ListFilesWithExtension(base, ".jpeg")) state.DocumentList->push_back(FileListLine(file, false));
  SortFileList(*state.SettingsList);
  SortFileList(*state.DocumentList);
  std::unique_ptr<TObj> created;
  TObj* root = shell.DocumentRoot();
  if (root != nullptr) {
    shell.SetListBoard(false);
    while (!root->children.empty()) root->children.back()->RemoveFromPage(-1, nullptr);
    while (root->PageCount() > 1) root->DeletePage(0, nullptr);
    // The page name tells UpdateListThumbnails how many parts were finished. If it were left, a
    // new page 0 with the same number of parts would pass as done and stay grey.
    root->SetPageName(0, "");
    shell.SetListBoard(true);
  } else {
    created = TObj::CreateRoot(kListRootName, kindPicture);
    root = created.get();
  }
  root->memo.clear();
  root->anim.pageTime = -1;
  root->SetSize(800, 600, nullptr);
  if (root->container) root->container->header.backgroundColor = 0xCCCCCC;
  shell.SetShownSpeed(-1);
  const int32_t pages = ListPageCount(static_cast<int32_t>(state.SettingsList->size()),
                                      static_cast<int32_t>(state.DocumentList->size()));
  // Adds bare pages; just page 0 gets its parts now.
  for (int32_t page = 1; page < pages; ++page) root->InsertPage(root->PageCount(), "", -1);
  root->RebuildPageIds();
  BuildListBoardPage(*root, 0);
  // A new root is handed over only after its first page is built; an existing root was changed in
  // place and needs no switch.
  if (created) shell.SwitchDocument(created);
}

void BuildListBoardPage(TObj& root, int32_t page) {
  ListBoardState& state = ListBoard();
  // The placement list doubles as the sign that a page is built, so a repeated call adds nothing
  // twice. Before the first gathering there are no lists to build from.
  if (!state.SettingsList || !state.DocumentList || page < 0 || page >= root.PageCount() ||
      root.pages[static_cast<size_t>(page)].placements)
    return;
  const int32_t settingsSlots = SettingsSlots(static_cast<int32_t>(state.SettingsList->size()));
  // Scaled drawing during the build takes the filtered path.
  const bool fastDraw = FastDrawFlag();
  FastDrawFlag() = false;
  if (root.PageCount() > 1)
    for (const ListButtonRow& row : kListNavigationButtons) ListMakeButton(root, page, row, 1, kListPressScript);
  const ListButtonRow end{"終了", "【 終了 】", -250, -1, {0, 0, 0},
                          "一覧を閉じて終了します。ウィンドウ右上の[X]やALT+F4ｷｰでも終了可能です。"};
  // SimEnd waits until page 0 is back after page 1 has set Push, so the press is seen before the
  // program ends.
  ListMakeButton(root, page, end, 0,
             kListPressScript + "Push=0;\r\n(@P==1)?Push=1;\r\n((@P==0)&&(Push))?SimEnd();\r\n");
  const std::unique_ptr<TImg> placeholder = ListPlaceholder();
  for (int32_t k = 0; k < kListSlotsPerPage; ++k) {
    // Slots are numbered through all pages: page 1 with k = 2 is slot 11. The settings slots come
    // first and the boards follow.
    const int32_t slot = kListSlotsPerPage * page + k;
    if (slot < settingsSlots)
      ListBuildSettingsSlot(root, page, slot);
    else
      ListBuildBoardSlot(root, page, slot, settingsSlots, *placeholder);
  }
  root.EnsurePageList(page);
  FastDrawFlag() = fastDraw;
}

void UpdateListThumbnails() {
  const uint32_t start = TickCount();
  TObj* root = ShellService().DocumentRoot();
  if (root == nullptr) return;
  const int32_t page = root->pageIndex;
  PlacementList* list = root->PageList(page);
  if (list == nullptr) return;
  const int32_t placed = static_cast<int32_t>(list->size());
  // The name holds the number of placed parts once a pass has reached the end. A page with no
  // parts also returns here, as its empty name reads as 0.
  if (ListPageNameNumber(root->GetPageName(page)) == placed) return;
  ListBoardState& state = ListBoard();
  // The decoder's message pump can lead back into this function; the inner call ends here and
  // leaves the work to the running pass.
  if (state.thumbnailsLoading) return;
  state.thumbnailsLoading = true;
  bool complete = true;
  for (size_t i = 0; i < list->size(); ++i) {
    Placement& k = *(*list)[i];
    // Buttons and settings entries are placed at 1.0, so they are skipped just like finished
    // boards.
    if (k.scaleX == 1.0 || k.part == nullptr) continue;
    // A file that gives no picture is not tried again before the next gathering: a slow failure would
    // otherwise use up every pass and keep the entries after it grey.
    if (state.failedThumbnails.count(k.part->text) != 0) continue;
    const ListThumbnailResult result = ListLoadThumbnail(*k.part);
    if (result == ListThumbnailResult::ListRebuilt) {
      // `list` and `k` belong to the removed parts now and must not be touched. Clearing
      // `complete` also keeps the old count off the new page.
      complete = false;
      break;
    }
    if (result == ListThumbnailResult::Loaded)
      ListMarkLoaded(k);
    else
      state.failedThumbnails.insert(k.part->text);
    // Tested after the work, so a pass deals with at least one waiting entry however long it
    // takes. The unsigned difference stays right when the counter wraps past zero.
    if (TickCount() - start >= kListThumbnailBudgetMs) {
      // Running out of time on the very last part still counts as finished.
      complete = i + 1 == list->size();
      if (!complete) ShellService().RequestBoardUpdate();
      break;
    }
  }
  // Failed entries do not hold this back: the page counts as finished although they stay grey.
  if (complete) root->SetPageName(page, std::to_string(placed));
  state.thumbnailsLoading = false;
}

void ReloadFileList() {
  if (TObj* cache = ListBoard().ThumbnailCache.get())
    for (int32_t page = cache->PageCount() - 1; page >= 0; --page) {
      // Going from the last page down keeps the remaining numbers valid. The page left at the end
      // loses its name, which makes it free for ListStoreInCache.
      cache->DeletePage(page, nullptr);
      if (page == 0) cache->pages[0].text.clear();
    }
  GatherFileLists();
  // After a gathering, page 0 normally has its placement list already, and this call returns at
  // once.
  if (TObj* root = ShellService().DocumentRoot()) BuildListBoardPage(*root, 0);
}

void RunSettingsCommand() {
  // The marker "*krs" loads the start settings directly instead of showing the dialog. It is
  // cleared first, so it works for one command only.
  if (CurrentDocumentPath() == "*krs") {
    CurrentDocumentPath().clear();
    if (TKRExeDM* engine = ExeDM()) engine->LoadSettingsFile(StartSettingsPath(), false);
  } else {
    DialogsService().ShowSettingsDialog();
  }
  const std::vector<std::string> found = ListSettingsLines(ListSettingsFolder(), false);
  const std::optional<std::vector<std::string>>& listed = ListBoard().SettingsList;
  if (!listed || found != *listed) ReloadFileList();
}

// The quillory:: prefix picks the free function; without it the method would call itself.
void BoardDocfilesServices::UpdateListThumbnails() { quillory::UpdateListThumbnails(); }

void BoardDocfilesServices::BuildListBoardPage(TObj& root, int32_t page) { quillory::BuildListBoardPage(root, page); }

void BoardDocfilesServices::ShowSettingsList() { RunSettingsCommand(); }

void BoardDocfilesServices::ShowFileList() { ReloadFileList(); }

}  // namespace quillory
