// A shown board over a temporary data folder ("data" with its settings folder "設定") for the file-list
// board tests: a board window that records what the list asks of it, a run engine that counts stop
// requests, dialogs that answer the name question and count the settings dialog, and a clock that moves
// on by `step` at every reading.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Clock.h"
#include "core/Cmdline.h"
#include "core/Img.h"
#include "core/Jpeg.h"
#include "core/tests/Containertest.h"
#include "dialogs/Services.h"
#include "docfiles/Listboard.h"
#include "docfiles/tests/Docboard.h"
#include "parts/Exeobj.h"
#include "parts/Textobj.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "shell/Shortcut.h"

namespace quillory::testing {

class ListShell final : public NullShellServices {
 public:
  static constexpr platform::WindowId kBoardWindow = 0x4201;
  TObj* DocumentRoot() override { return root; }
  std::string DataFolder() override { return dataFolder; }
  platform::WindowId BoardWindowHandle() override { return kBoardWindow; }
  void SetListBoard(bool on) override { listBoard = on; }
  bool IsListBoard() override { return listBoard; }
  std::string ProgramFile() override { return programFile; }
  void RequestBoardUpdate() override { ++updates; }
  void PostCommand(int32_t code, TObj*, int32_t) override { posted.push_back(code); }
  void SwitchDocument(std::unique_ptr<TObj>& part) override {
    switched = std::move(part);
    root = switched.get();
  }
  bool CreateShortcutFile(const std::string& path, const std::string& target, const std::string& arguments,
                          const std::string& description) override {
    ShortcutRecord record;
    record.target = target;
    record.arguments = arguments;
    record.description = description;
    return CreateShortcut(record, path);
  }

  TObj* root = nullptr;
  std::unique_ptr<TObj> switched;
  std::string dataFolder, programFile = "/opt/quillory/QuilloryPro";
  bool listBoard = false;
  int updates = 0;
  std::vector<int32_t> posted;
};

class ListRun final : public NullRunServices {
 public:
  void RequestStop() override { ++stops; }
  int stops = 0;
};

class ListDialogs final : public NullDialogsServices {
 public:
  platform::WindowId CreateInputDlg(const std::string& caption, const std::string& text,
                                    const std::string&) override {
    asked.push_back(caption + "|" + text);
    return 0x7001;
  }
  InputDlgResult GetInputDlgResult(platform::WindowId) override { return {answer, ok}; }
  void FreeInputDlg(platform::WindowId) override {}
  void ShowSettingsDialog() override { ++settingsShown; }

  std::string answer;
  bool ok = true;
  std::vector<std::string> asked;
  int settingsShown = 0;
};

// Every reading of the time moves it on by `step` ms.
class SteppingClock final : public Clock {
 public:
  SteppingClock() : previous_(ClockSlot::Install(this)) {}
  ~SteppingClock() override { ClockSlot::Install(previous_); }
  uint64_t NowMs() override {
    now += step;
    return now;
  }
  int64_t WallSeconds() override { return 1700000000; }
  uint64_t now = 100000, step = 0;

 private:
  Clock* previous_;
};

class ListBoardFixture : public ::testing::Test {
 protected:
  ListBoardFixture() : savedText_(KindTable(kindText)), savedExe_(KindTable(kindExecution)) {
    RegisterTextKind();
    RegisterExeKind();
    std::filesystem::create_directories(settings());
    shell.dataFolder = data();
    shell.root = root.get();
    savedDocument_ = CurrentDocumentPath();
    savedSettings_ = StartSettingsPath();
    CurrentDocumentPath().clear();
    StartSettingsPath().clear();
    ListBoard() = ListBoardState{};
  }
  ~ListBoardFixture() override {
    ListBoard() = ListBoardState{};
    CurrentDocumentPath() = savedDocument_;
    StartSettingsPath() = savedSettings_;
    // Other tests of the program expect the kind table as they found it, once the parts are gone.
    shell.root = nullptr;
    shell.switched.reset();
    root.reset();
    RegisterKind(kindText, savedText_);
    RegisterKind(kindExecution, savedExe_);
  }

  std::string data() const { return dir.path() + "/data"; }
  std::string settings() const { return data() + "/設定"; }
  TObj& Root() { return *shell.root; }

  static time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day;
    t.tm_hour = hour, t.tm_min = minute, t.tm_sec = second, t.tm_isdst = -1;
    return std::mktime(&t);
  }
  static std::string WriteFile(const std::string& path, const std::string& bytes, time_t when) {
    std::ofstream(path, std::ios::binary) << bytes;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
  }
  static struct stat Stat(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info;
  }
  // A board file whose front picture is 64 x 48 of one colour.
  std::string WriteBoard(const std::string& name, uint32_t colour, time_t when) {
    TImg picture(64, 48);
    picture.Fill(colour);
    std::vector<uint8_t> bytes;
    EncodeJpeg(picture, 95, bytes);
    return WriteFile(data() + "/" + name + ".jpeg", std::string(bytes.begin(), bytes.end()), when);
  }
  // The parts placed on a page, bottom first.
  static std::vector<std::string> Placed(const TObj& root, int32_t page) {
    std::vector<std::string> names;
    if (const PlacementList* list = root.PageList(page))
      for (const auto& k : *list) names.push_back(k->part->name);
    return names;
  }
  static TObj* EntryWithText(TObj& root, const std::string& text) {
    for (auto& child : root.children)
      if (child->text == text) return child.get();
    return nullptr;
  }
  // The board entries of the current page that have their thumbnail.
  static int LoadedBoards(TObj& root) {
    int loaded = 0;
    for (const auto& k : *root.PageList(root.pageIndex))
      if (k->part->height == 195 && k->scaleX == 1.0) ++loaded;
    return loaded;
  }
  // The pixel of an entry's stored picture at (x, y) from its top-left corner.
  static uint32_t EntryPixel(TObj& entry, int32_t x, int32_t y) {
    return dynamic_cast<TExeObjData&>(*entry.kindData).GetPixel(x, y);
  }
  // Colours match within what the stored JPEG keeps.
  static bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
      const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
      if (ca - cb > 8 || cb - ca > 8) return false;
    }
    return true;
  }

  Docboard d;
  TempDir dir;
  ListShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  ListRun run;
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
  ListDialogs dialogs;
  platform::ScopedService<DialogsSlot, DialogsServices> dialogsSlot{&dialogs};
  SteppingClock clock;
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindPicture);

 private:
  KindHandlers savedText_, savedExe_;
  std::string savedDocument_, savedSettings_;
};

}  // namespace quillory::testing
