// The shown board of Docboard.h with a whiteboard engine whose part panel answers as the test scripts
// it, dialogs that log what is opened, and picture files in a temporary folder for dropping.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/tests/Containertest.h"
#include "dialogs/Services.h"
#include "docfiles/Docfiles.h"
#include "docfiles/tests/Docboard.h"
#include "tables/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory::testing {

// The engine: the panel answers `result` and its boxes; pages are added up to `pagesAllowed` more.
class PanelEngine final : public TKRExeDM {
 public:
  bool DropPanelShowing() override { return showing; }
  void ShowDropPanel(DropPanelRequest& request) override {
    shown.push_back(request);
    shownNames.push_back(request.part ? request.part->name : "-");
    shownKinds.push_back(request.part ? request.part->kind : 0);
    if (onShow) onShow(request);
    request.result = result;
    request.backColorToTransparent = backColour;
    request.adjustBright = outside;
  }
  void StartFeedback(int32_t kind, int32_t, int32_t) override { feedback.push_back(kind); }
  void AddPage(TObj* container, bool copy, bool goToNewPage, bool copyBackground) override {
    ++addPageCalls;
    if (pagesAllowed-- > 0) TKRExeDM::AddPage(container, copy, goToNewPage, copyBackground);
  }
  void AfterBoardChange() override { ++afterChanges; }

  std::function<void(const DropPanelRequest&)> onShow;
  bool showing = false;
  int32_t result = -1;
  bool backColour = false, outside = false;
  int32_t pagesAllowed = 1 << 20;
  std::vector<DropPanelRequest> shown;
  std::vector<std::string> shownNames;
  std::vector<uint8_t> shownKinds;
  std::vector<int32_t> feedback;
  int32_t addPageCalls = 0;
  int32_t afterChanges = 0;
};

class LoggingDialogs final : public NullDialogsServices {
 public:
  void ShowSettingsDialog() override { calls.push_back("settings"); }
  void ShowHintEdit(TObj* part) override { calls.push_back("hint-edit:" + (part ? part->name : "-")); }
  void ShowColorDialog(TObj& part) override { calls.push_back("colour:" + part.name); }
  std::vector<std::string> calls;
};

class PropertyTables final : public NullTablesServices {
 public:
  int32_t SetProperty(KindData&, const std::string& name, int32_t layer, const std::string& value) override {
    calls.push_back(name + (layer == -1 ? "" : "@" + std::to_string(layer)) + "=" + value);
    return 1;
  }
  std::vector<std::string> calls;
};

class Dropboard : public Docboard {
 public:
  Dropboard() {
    engine.Container = board.get();
    engine.Settings.OptionWord2 = 0x20;
    InstallExeDM(&engine);
  }
  ~Dropboard() {
    delete Drops().PreloadedPart;
    Drops().PreloadedPart = nullptr;
    InstallExeDM(nullptr);
  }
  // A picture file `name` in the temporary folder: a copy of a small fixture, or one that fails to load.
  std::string PictureFile(const std::string& name, bool broken = false) {
    const std::string from =
        std::string(QUILLORY_FIXTURES) + "/docfiles/" + (broken ? "broken.png" : "seq_red.png");
    std::filesystem::copy_file(from, dir / name);
    return dir / name;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : ui.boxes) texts.push_back(box.text);
    return texts;
  }
  std::vector<std::string> ChildNames() const {
    std::vector<std::string> names;
    for (const auto& child : board->children) names.push_back(child->name);
    return names;
  }

  PanelEngine engine;
  LoggingDialogs dialogs;
  platform::ScopedService<DialogsSlot, DialogsServices> dialogsSlot{&dialogs};
  PropertyTables tables;
  platform::ScopedService<TablesSlot, TablesServices> tablesSlot{&tables};
  TempDir dir;
};

}  // namespace quillory::testing
