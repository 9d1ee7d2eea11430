// The command-line switches: the scanner and number reader on hand-written lines, the page list and the
// shuffle through the board window on small boards with ink, the window fields the switches set, the
// password taken off the command line, and the playback program's screen-saver start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Sysvar.h"
#include "core/Cmdline.h"
#include "core/Pfile.h"
#include "core/Random.h"
#include "core/Vfile.h"
#include "journal/Services.h"
#include "parts/Imageobj.h"
#include "parts/tests/Pixels.h"
#include "platform/Serviceslot.h"
#include "shell/Mainforrun.h"
#include "shell/Switches.h"
#include "shell/tests/Programservices.h"

namespace quillory::switches_test {
namespace {

// "<letter>=<value>#<number>" for each switch found.
std::string Describe(std::string_view line) {
  std::string text;
  for (const CommandLineSwitch& s : ScanSwitches(line)) {
    if (!text.empty()) text += ' ';
    text += s.letter;
    text += "=" + std::string(line.substr(s.valueBegin, s.valueEnd - s.valueBegin)) + "#" +
            std::to_string(s.number);
  }
  return text;
}

TEST(SwitchScanner, FindsSwitchesOnlyAfterABlankAndOutsideQuotes) {
  const struct {
    std::string line;
    std::string switches;
  } cases[] = {
      {"prog /S50 /V3", "S=50#50 V=3#3"},
      {"prog /s50", "S=50#50"},                   // lower case acts as upper case
      {"prog /S", "S=#0"},                        // no digits: 0
      {"prog /S 150", "S=#150"},                  // the number reads past the token's end
      {"prog /S /V7", "S=#0 V=7#7"},              // ... but stops at the next switch
      {"prog /S\t/V7", "S=#0 V=7#7"},             // any character of code 32 or less ends a token
      {"/S5", "S=5#5"},                           // the line's start counts as after a blank
      {"prog x/S50", ""},                         // a slash after a letter
      {"\"C:/My Docs/S50\" /V3", "V=3#3"},        // quoted, though after a blank
      {"prog \"a\"/S50", ""},                     // after a closing quote
      {"prog \"/S50", ""},                        // an open quote hides the rest
      {"prog /", ""},                             // nothing follows the slash
      {"prog / /V2", "V=2#2"},                    // a blank after the slash is no letter
      {"prog /S50/V3", "S=50/V3#50"},             // one token
      {"prog /Pab\"c d /V1", "P=ab\"c#0 V=1#1"},  // a quote inside a value is part of it
      {"prog /P secret", "P=#0"},                 // an empty value
      {"prog /Q9 /%x", "Q=9#9 %=x#0"},            // every letter is reported; applying ignores others
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(c.line), c.switches) << c.line;
}

TEST(SwitchScanner, ReadsNumbersWithSignAndSaturates) {
  const struct {
    std::string text;
    int32_t number;
  } cases[] = {
      {"42x", 42},
      {"-12", -12},
      {"+7", 7},
      {"  \t 9", 9},
      {"- 5", 0},
      {"x5", 0},
      {"", 0},
      {"2147483647", std::numeric_limits<int32_t>::max()},
      {"2147483648", std::numeric_limits<int32_t>::max()},
      {"99999999999999999999999", std::numeric_limits<int32_t>::max()},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"-99999999999999999999999", std::numeric_limits<int32_t>::min()},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadSwitchNumber(c.text, 0), c.number) << c.text;
  EXPECT_EQ(ReadSwitchNumber("abc", 7), 0);  // past the end
}

std::string Joined(const std::vector<int32_t>& pages) {
  std::string text;
  for (int32_t page : pages) text += (text.empty() ? "" : ",") + std::to_string(page);
  return text;
}

TEST(PageList, WalksItemsInTheirDirectionAndSkipsWhatIsOutside) {
  const struct {
    std::string value;
    int32_t pages;
    std::string list;
  } cases[] = {
      {"3-1,0", 4, "3,2,1,0"},
      {"0,0", 1, "0,0"},
      {"0-3", 4, "0,1,2,3"},
      {"9", 4, ""},
      {"5-", 7, "5,4,3,2,1,0"},  // an empty end reads 0
      {"-5", 3, "0,1,2"},        // -5 up to 5
      {"1--3", 5, "1,2,3"},      // the last "-" gives the end
      {"1,,2,", 3, "1,2"},       // empty items add nothing
      {"x", 2, "0"},             // no digits: 0
      {"0-2000000000", 3, "0,1,2"},
      {"2000000000-0", 3, "2,1,0"},
      {"-2000000000--2000000000", 3, "0,1,2"},
      {"-2147483648-2147483647", 2, "0,1"},
      {"99999999999-99999999999", 2, ""},
      {"1", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Joined(ReadPageList(c.value, c.pages)), c.list) << c.value;
}

TEST(PageList, StopsAtTheMostPagesABoardKeeps) {
  EXPECT_EQ(ReadPageList("0-2000000000,0-2000000000", 600).size(), kMaxListedPages);
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "2,";
  const std::vector<int32_t> list = ReadPageList(many, 3);
  EXPECT_EQ(list.size(), kMaxListedPages);
  EXPECT_TRUE(std::all_of(list.begin(), list.end(), [](int32_t page) { return page == 2; }));
}

TEST(Password, MatchesOnlyTheSameText) {
  EXPECT_TRUE(PasswordMatches("secret", "secret"));
  EXPECT_TRUE(PasswordMatches("", ""));
  EXPECT_FALSE(PasswordMatches("secret", "secreT"));
  EXPECT_FALSE(PasswordMatches("secret", "secret "));
  EXPECT_FALSE(PasswordMatches("secret", "secre"));
  EXPECT_FALSE(PasswordMatches("", "\t"));
  EXPECT_FALSE(PasswordMatches(std::string("a\0b", 3), "a"));
}

TEST(ScreenSaver, TheProgramsOwnExtensionAndTheModeDecide) {
  const struct {
    std::string program;
    std::string arguments;
    ScreenSaverStart start;
  } cases[] = {
      {"/opt/q/KRPlayer", " /c", ScreenSaverStart::Run},  // not a screen saver
      {"/opt/q/KRPlayer.scr", " /c", ScreenSaverStart::ShowNoSettings},
      {"/opt/q/KRPlayer.scr", " /C:1234", ScreenSaverStart::ShowNoSettings},
      {"/opt/q/KRPlayer.scr", "", ScreenSaverStart::ShowNoSettings},
      {"/opt/q/KRPlayer.scr", " board", ScreenSaverStart::ShowNoSettings},
      {"/opt/q/KRPlayer.scr", " /s", ScreenSaverStart::Run},
      {"/opt/q/KRPlayer.SCR", " /S", ScreenSaverStart::Run},
      {"/opt/q/KRPlayer.scr", " /p 4711", ScreenSaverStart::Run},
      {"/opt/q/KRPlayer.scr", " /a", ScreenSaverStart::Run},
      {"/opt/q/KRPlayer.scr", " /l", ScreenSaverStart::Run},
      {"/opt/q/KRPlayer.scr", " -s", ScreenSaverStart::Run},
      {"/opt/q/KRPlayer.scr", " -x /s", ScreenSaverStart::Run},  // a slash goes before a dash
      {"/opt/q/KRPlayer.scr", " /x", ScreenSaverStart::Exit},
      {"/opt/q/KRPlayer.scr", " /", ScreenSaverStart::Exit},
      {"/opt/my saver/KRPlayer.scr", " /s", ScreenSaverStart::Run},
  };
  for (const auto& c : cases) {
    // The program's own path is quoted in the process command line; its slashes are not the mode's.
    const std::string line = "\"" + c.program + "\"" + c.arguments;
    EXPECT_EQ(ScreenSaverStartOf(c.program, line), c.start) << line;
  }
  EXPECT_EQ(ScreenSaverStartOf("/x/KRPlayer.scr", "/x/KRPlayer.scr /c"), ScreenSaverStart::ShowNoSettings);
}

// ---- Applying the switches in the board window ----

// Writable argument memory as main receives it; the process command line is rebuilt from it.
class Arguments {
 public:
  explicit Arguments(const std::vector<std::string>& arguments) {
    texts_.push_back("QuilloryPro");
    texts_.insert(texts_.end(), arguments.begin(), arguments.end());
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
    ParseCommandLine(pointers_.data());
  }
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// Counts the board window's requests to minimise the other board windows.
class BoardWindow final : public TMainForRunF {
 public:
  void MinimizeOtherBoards() override { ++minimizeRequests; }
  int minimizeRequests = 0;
};

// Counts the run-speed notices to the edit event hub.
class SpeedNotices final : public NullJournalServices {
 public:
  void NotifyPropertyChanged(TObj& part, SysVarCode code, TObj*, const OldValue&, int32_t) override {
    if (code == SysVarCode::SimSpeed) notices.push_back(&part);
  }
  std::vector<TObj*> notices;
};

std::string StreamText(TPFile& file, const std::string& name) {
  if (!file.HasStream(name)) return "";
  const std::optional<std::vector<uint8_t>> bytes = TVFile(&file, name).ReadWhole();
  return bytes ? std::string(bytes->begin(), bytes->end()) : "?";
}

std::string Ink(int64_t page) { return "DrawData." + std::to_string(page); }

// A board of `count` pages "p0", "p1", ...: page i places a part "C<i>", lasts 100 + i ms, has the
// effect word 0x10000 + i and the ink "ink<i>", but every third page from page 2 on has no ink.
std::unique_ptr<TObj> SmallBoard(int32_t count) {
  auto root = TObj::CreateRoot("Board", kindControl);
  root->SetPageName(0, "p0");
  for (int32_t i = 1; i < count; ++i) root->InsertPage(i, "p" + std::to_string(i), -1);
  for (int32_t i = 0; i < count; ++i) {
    TObj::CreateChild(*root, "C" + std::to_string(i), kindControl, i);
    root->SetPageDuration(i, 100 + i);
    root->StorePageEffect(i, 0x10000 + static_cast<uint32_t>(i));
    if (i % 3 != 2) {
      const std::string ink = "ink" + std::to_string(i);
      TVFile(root->container.get(), Ink(i)).Write(ink.data(), static_cast<int64_t>(ink.size()));
    }
  }
  root->changeFlags = 0;
  return root;
}

// The page names in order; and a failure for each page whose part, time, effect or ink is not that of
// the page it is a copy of, for a page ID used twice and for ink left beside the pages.
std::string PagesOf(TObj& root) {
  std::string names;
  std::set<int32_t> ids;
  TPFile& file = *root.container;
  for (int32_t page = 0; page < root.PageCount(); ++page) {
    const std::string name = root.GetPageName(page);
    names += (names.empty() ? "" : " ") + name;
    const int32_t origin = std::stoi(name.substr(1));
    std::string parts;
    if (const PlacementList* list = root.PageList(page))
      for (const auto& k : *list) parts += k->part->name;
    EXPECT_EQ(parts, "C" + std::to_string(origin)) << name << " at " << page;
    EXPECT_EQ(root.GetPageDuration(page), 100 + origin) << name;
    EXPECT_EQ(root.GetPageEffectWordAt(page), 0x10000u + static_cast<uint32_t>(origin)) << name;
    EXPECT_EQ(StreamText(file, Ink(page)), origin % 3 == 2 ? "" : "ink" + std::to_string(origin)) << name;
    EXPECT_TRUE(ids.insert(root.GetPageId(page)).second) << name;
  }
  for (const std::string& stream : file.StreamNames())
    if (stream.starts_with("DrawData.") && !StreamText(file, stream).empty()) {
      const std::string number = stream.substr(9);
      const bool pageInk = !number.empty() && number.find_first_not_of("0123456789") == std::string::npos &&
                           number.size() < 6 && std::stoi(number) < root.PageCount() && number != "000";
      EXPECT_TRUE(pageInk) << "ink left in " << stream;
    }
  return names;
}

std::multiset<std::string> Words(const std::string& text) {
  std::multiset<std::string> words;
  for (size_t at = 0, next = 0; at <= text.size(); at = next + 1) {
    next = std::min(text.find(' ', at), text.size());
    words.insert(text.substr(at, next - at));
  }
  return words;
}

class SwitchesTest : public testing::ProgramServicesTest {
 protected:
  ~SwitchesTest() override {
    CurrentDocumentPath() = savedDocument_;
    StartSettingsPath() = savedSettings_;
  }

 private:
  const std::string savedDocument_ = CurrentDocumentPath();
  const std::string savedSettings_ = StartSettingsPath();
};

struct BoardCase {
  const char* label;
  std::vector<std::string> arguments;
  int32_t pages;
  const char* result;  // page names after; nullptr: any order of the same pages
  bool marked;         // the document is marked changed
};

void PrintTo(const BoardCase& c, std::ostream* os) { *os << c.label; }

class BoardSwitchesTest : public SwitchesTest, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(BoardSwitchesTest, RebuildsAndShufflesPagesWithTheirInk) {
  const BoardCase& c = GetParam();
  SeedRandom(12345);
  BoardWindow window;
  TObj* root = testing::ShowRoot(window, SmallBoard(c.pages));
  const std::string before = PagesOf(*root);
  const Arguments arguments(c.arguments);
  int32_t startPage = -2;
  window.ApplyCommandLineSwitches(root, startPage);

  const std::string after = PagesOf(*root);
  if (c.result)
    EXPECT_EQ(after, c.result);
  else
    EXPECT_EQ(Words(after), Words(before)) << after;
  EXPECT_EQ((root->changeFlags & cfAllChanged) == cfAllChanged, c.marked);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, BoardSwitchesTest,
    ::testing::Values(BoardCase{"ListReversed", {"/L3-1,0"}, 4, "p3 p2 p1 p0", true},
                      BoardCase{"ListTwiceTheOnlyPage", {"/L0,0"}, 1, "p0 p0", true},
                      BoardCase{"ListOfEveryPageInOrder", {"/L0-3"}, 4, "p0 p1 p2 p3", false},
                      BoardCase{"ListOutsideThePages", {"/L9"}, 4, "p0 p1 p2 p3", false},
                      BoardCase{"ListDropsAPage", {"/L2,0,2"}, 4, "p2 p0 p2", true},
                      BoardCase{"ListLowerCase", {"/l1"}, 3, "p1", true},
                      BoardCase{"LaterListWins", {"/L2", "/L1,0"}, 3, "p1 p0", true},
                      BoardCase{"ListFarOutsideClamped", {"/L0-2000000000"}, 3, "p0 p1 p2", false},
                      BoardCase{"ListFarOutsideDownwards", {"/L2000000000-1"}, 3, "p2 p1", true},
                      BoardCase{"ListInQuotes", {"a /L1"}, 3, "p0 p1 p2", false},
                      BoardCase{"ShuffleOfTheOnlyPage", {"/H-1"}, 1, "p0", false},
                      BoardCase{"ShuffleKeepsTheFirst", {"/H0"}, 3, "p0 p2 p1", false},
                      BoardCase{"ShuffleKeepsTheFirstTwo", {"/H1"}, 4, "p0 p1 p3 p2", false},
                      BoardCase{"ShuffleWithOnePageLeft", {"/H1"}, 3, "p0 p1 p2", false},
                      BoardCase{"ShuffleBelowMinusOne", {"/H-2"}, 4, "p0 p1 p2 p3", false},
                      BoardCase{"ShuffleAtTheLargestNumber", {"/H2147483647"}, 4, "p0 p1 p2 p3", false},
                      BoardCase{"ShuffleAtTheSmallestNumber", {"/H-2147483648"}, 4, "p0 p1 p2 p3", false},
                      BoardCase{"ShuffleAll", {"/H-1"}, 7, nullptr, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SwitchesTest, ShuffleAfterTheListSeesTheRebuiltPages) {
  SeedRandom(7);
  BoardWindow window;
  TObj* root = testing::ShowRoot(window, SmallBoard(5));
  const Arguments arguments({"/H0", "/L4-0,0"});
  int32_t startPage = -2;
  window.ApplyCommandLineSwitches(root, startPage);
  const std::string pages = PagesOf(*root);
  EXPECT_TRUE(pages.starts_with("p4 ")) << pages;
  EXPECT_EQ(root->PageCount(), 6);
}

// A picture board (a JPEG opened as a board) keeps its pictures in the root's own page streams: the
// rebuilt pages must carry them, not come out transparent.
TEST_F(SwitchesTest, APictureBoardsRebuiltPagesKeepTheirPictures) {
  using testing::Fill;
  const std::vector<uint32_t> colours = {testing::kRed, testing::kGreen, testing::kBlue};
  auto board = TObj::CreateRoot("Board", kindPicture);
  board->width = 2;
  board->height = 2;
  for (int32_t i = 1; i < 3; ++i) board->InsertPage(i, "p" + std::to_string(i), -1);
  for (int32_t i = 0; i < 3; ++i) {
    TVFile page(board->container.get(), board->GetFullPath() + "!" + std::to_string(i));
    const testing::Bytes raw = testing::RawOf(Fill(4, colours[static_cast<size_t>(i)]));
    page.Clear();
    page.Write(raw.data(), static_cast<int64_t>(raw.size()));
  }
  board->ReopenStreams();
  BoardWindow window;
  TObj* root = testing::ShowRoot(window, std::move(board));
  const Arguments arguments({"/L2,0"});
  int32_t startPage = -2;
  window.ApplyCommandLineSwitches(root, startPage);

  ASSERT_EQ(root->PageCount(), 2);
  auto& pictures = static_cast<TImageObjData&>(*root->kindData);
  const TRect box = CenteredRect(2, 2);
  const auto look = [&](int32_t n) {
    return testing::PixelsOf(*TImg::CreateFromStreamRegion(pictures.GetPageImageStream(n, false), box, box));
  };
  EXPECT_EQ(look(0), Fill(4, testing::kBlue));
  EXPECT_EQ(look(1), Fill(4, testing::kRed));
}

// While the old pages are still there, the board passes the number of page IDs; the copies get IDs all
// the same once the old pages have gone.
TEST_F(SwitchesTest, ARebuiltBoardKeepsAtMostAThousandPages) {
  BoardWindow window;
  TObj* root = testing::ShowRoot(window, SmallBoard(100));
  std::string list = "/L99-0";
  for (int i = 0; i < 10; ++i) list += ",0-2000000000";
  const Arguments arguments({list});
  int32_t startPage = -2;
  window.ApplyCommandLineSwitches(root, startPage);
  ASSERT_EQ(root->PageCount(), static_cast<int32_t>(kMaxListedPages));
  EXPECT_EQ(root->GetPageName(0), "p99");
  EXPECT_EQ(root->GetPageName(100), "p0");
  EXPECT_EQ(root->GetPageName(999), "p99");
  PagesOf(*root);
}

struct FieldCase {
  const char* label;
  std::vector<std::string> arguments;
  bool borderlessBefore;
  int32_t speed, volume, startPage;
  const char* password;
  bool borderlessAfter;
  int minimizeRequests;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.label; }

class WindowSwitchesTest : public SwitchesTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(WindowSwitchesTest, SetTheWindowFieldsClamped) {
  const FieldCase& c = GetParam();
  SpeedNotices hub;
  const platform::ScopedService<JournalSlot, JournalServices> installed(&hub);
  BoardWindow window;
  TObj* root = testing::ShowRoot(window, SmallBoard(2));
  window.setWindowFlag(Qt::FramelessWindowHint, c.borderlessBefore);
  const Arguments arguments(c.arguments);
  int32_t startPage = -2;
  window.ApplyCommandLineSwitches(root, startPage);

  EXPECT_EQ(window.Speed, c.speed);
  EXPECT_EQ(window.Volume, c.volume);
  EXPECT_EQ(startPage, c.startPage);
  EXPECT_EQ(window.CommandLinePassword, c.password);
  EXPECT_EQ(window.windowFlags().testFlag(Qt::FramelessWindowHint), c.borderlessAfter);
  EXPECT_EQ(window.minimizeRequests, c.minimizeRequests);
  const size_t speedSwitches =
      std::count_if(c.arguments.begin(), c.arguments.end(),
                    [](const std::string& a) { return a.starts_with("/S") || a.starts_with("/s"); });
  EXPECT_EQ(hub.notices, std::vector<TObj*>(speedSwitches, root));
  EXPECT_EQ(root->PageCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, WindowSwitchesTest,
    ::testing::Values(FieldCase{"None", {}, false, 100, 100, -2, "\t", false, 0},
                      FieldCase{"Speed", {"/S50"}, false, 50, 100, -2, "\t", false, 0},
                      FieldCase{"SpeedLowerCase", {"/s50"}, false, 50, 100, -2, "\t", false, 0},
                      FieldCase{"SpeedAlone", {"/S"}, false, 0, 100, -2, "\t", false, 0},
                      FieldCase{
                          "SpeedFromTheNextArgument", {"/S", "150"}, false, 150, 100, -2, "\t", false, 0},
                      FieldCase{"SpeedAboveTheLimit", {"/S900"}, false, 500, 100, -2, "\t", false, 0},
                      FieldCase{"SpeedBelowZero", {"/S-5"}, false, 0, 100, -2, "\t", false, 0},
                      FieldCase{"LaterSpeedWins", {"/S20", "/S30"}, false, 30, 100, -2, "\t", false, 0},
                      FieldCase{"SlashAfterALetter", {"x/S50"}, false, 100, 100, -2, "\t", false, 0},
                      FieldCase{"QuotedPath", {"C:/My Docs/S50"}, false, 100, 100, -2, "\t", false, 0},
                      FieldCase{"Volume", {"/v40"}, false, 100, 40, -2, "\t", false, 0},
                      FieldCase{"VolumeAboveTheLimit", {"/V250"}, false, 100, 100, -2, "\t", false, 0},
                      FieldCase{"VolumeBelowZero", {"/V-1"}, false, 100, 0, -2, "\t", false, 0},
                      FieldCase{"StartPage", {"/R3"}, false, 100, 100, 3, "\t", false, 0},
                      FieldCase{"NoPagePlayback", {"/R-1"}, false, 100, 100, -1, "\t", false, 0},
                      FieldCase{"Password", {"/Pabc"}, false, 100, 100, -2, "abc", false, 0},
                      FieldCase{"EmptyPassword", {"/P", "abc"}, false, 100, 100, -2, "", false, 0},
                      FieldCase{"LaterPasswordWins", {"/Pa", "/Pb"}, false, 100, 100, -2, "b", false, 0},
                      FieldCase{"Borderless", {"/W2"}, false, 100, 100, -2, "\t", true, 1},
                      FieldCase{"BorderAgain", {"/W0"}, true, 100, 100, -2, "\t", false, 0},
                      FieldCase{"SizeableBorder", {"/W1"}, true, 100, 100, -2, "\t", false, 0},
                      FieldCase{"OtherBorderValue", {"/W7"}, true, 100, 100, -2, "\t", true, 0},
                      FieldCase{"UnknownLetters", {"/Q5", "/", "/Z"}, false, 100, 100, -2, "\t", false, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// The password leaves the argument memory and the process command line once read; a second reading, as
// a board opened again in the same process makes, keeps the password read first.
TEST_F(SwitchesTest, ThePasswordIsReadOnceAndBlanked) {
  BoardWindow window;
  TObj* root = testing::ShowRoot(window, SmallBoard(1));
  const Arguments arguments({"/S5", "/Psecret", "/V7", "/Pmore"});
  int32_t startPage = -2;
  window.ApplyCommandLineSwitches(root, startPage);
  EXPECT_EQ(window.CommandLinePassword, "more");
  for (const std::string& argument : arguments.texts()) {
    EXPECT_EQ(argument.find("secret"), std::string::npos) << argument;
    EXPECT_EQ(argument.find("more"), std::string::npos) << argument;
  }
  EXPECT_EQ(arguments.texts()[2], "/-------");
  EXPECT_EQ(arguments.texts()[4], "/-----");
  EXPECT_TRUE(ProcessCommandLine().ends_with(" /S5 /------- /V7 /-----")) << ProcessCommandLine();

  window.Speed = window.Volume = 1;
  window.ApplyCommandLineSwitches(root, startPage);
  EXPECT_EQ(window.CommandLinePassword, "more");
  EXPECT_EQ(window.Speed, 5);
  EXPECT_EQ(window.Volume, 7);

  BoardWindow fresh;
  fresh.ApplyCommandLineSwitches(root, startPage);
  EXPECT_EQ(fresh.CommandLinePassword, "\t");
}

// Deleting a page moves the later pages' ink only for the document the window shows; the rebuilt pages
// keep their ink also for one it does not show yet.
TEST_F(SwitchesTest, InkFollowsThePagesOfADocumentNotShownYet) {
  BoardWindow window;
  auto root = SmallBoard(4);
  const Arguments arguments({"/L3-1,0,3", "/H2"});
  int32_t startPage = -2;
  window.ApplyCommandLineSwitches(root.get(), startPage);
  EXPECT_EQ(PagesOf(*root), "p3 p2 p1 p3 p0");
}

// Without a document only the window's fields change.
TEST_F(SwitchesTest, WithoutADocumentOnlyTheWindowChanges) {
  BoardWindow window;
  TObj* root = testing::ShowRoot(window, SmallBoard(3));
  const Arguments arguments({"/L2-0", "/H-1", "/V30"});
  int32_t startPage = -2;
  window.ApplyCommandLineSwitches(nullptr, startPage);
  EXPECT_EQ(window.Volume, 30);
  EXPECT_EQ(PagesOf(*root), "p0 p1 p2");
}

}  // namespace
}  // namespace quillory::switches_test
