// The programs' wiring: with the start-up's services and a board window in place, every service slot
// holds a real implementation, never a null class or one derived from it, so that no operation quietly
// gets the null answer. The only slots left null are the deliberate lacks listed per program.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "dialogs/Services.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "net/Services.h"
#include "parts/Services.h"
#include "platform/Uihost.h"
#include "player/Playerprogram.h"
#include "player/Services.h"
#include "render/Services.h"
#include "run/Services.h"
#include "script/Reports.h"
#include "script/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tables/Services.h"
#include "whiteboard/Services.h"

namespace quillory::installedservices_test {
namespace {

std::string Demangled(const std::type_info& type) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// What one slot holds: the class of its object and whether that is its null class or derives from it.
struct SlotHolding {
  std::string slot;
  std::string className;
  bool null = false;
};

template <class Slot, class Null>
SlotHolding HoldingOf(const char* slot) {
  auto& impl = Slot::Get();
  return {slot, Demangled(typeid(impl)), dynamic_cast<Null*>(&impl) != nullptr};
}

// Every service slot of the programs.
std::vector<SlotHolding> AllSlots() {
  return {
      HoldingOf<platform::UiHostSlot, platform::NullUiHost>("platform UiHost"),
      HoldingOf<RenderSlot, NullRenderServices>("render"),
      HoldingOf<PartsSlot, NullPartsServices>("parts"),
      HoldingOf<WhiteboardSlot, NullWhiteboardServices>("whiteboard"),
      HoldingOf<ShellSlot, NullShellServices>("shell"),
      HoldingOf<ScriptSlot, NullScriptServices>("script"),
      HoldingOf<ScriptReportSlot, NullScriptReports>("script reports"),
      HoldingOf<RunSlot, NullRunServices>("run"),
      HoldingOf<JournalSlot, NullJournalServices>("journal"),
      HoldingOf<DocfilesSlot, NullDocfilesServices>("docfiles"),
      HoldingOf<TablesSlot, NullTablesServices>("tables"),
      HoldingOf<MediaSlot, NullMediaServices>("media"),
      HoldingOf<NetSlot, NullNetServices>("net"),
      HoldingOf<DialogsSlot, NullDialogsServices>("dialogs"),
      HoldingOf<PlayerSlot, NullPlayerServices>("player"),
  };
}

// Each slot holds a real implementation but those in `lacks`, which hold exactly the class named there.
void ExpectRealServicesBut(const std::map<std::string, std::string>& lacks) {
  for (const SlotHolding& holding : AllSlots()) {
    const auto lack = lacks.find(holding.slot);
    if (lack != lacks.end())
      EXPECT_EQ(holding.className, lack->second) << "the deliberate lack of the " << holding.slot << " slot";
    else
      EXPECT_FALSE(holding.null) << "the " << holding.slot << " slot holds " << holding.className
                                 << ", a null class or one derived from it";
  }
}

class InstalledServicesTest : public quillory::testing::ProgramServicesTest {};

TEST_F(InstalledServicesTest, TheFullProgramInstallsARealServiceInEverySlot) {
  const TMainForRunF window;
  // The control bar is the playback program's own: the full program has no player part.
  ExpectRealServicesBut({{"player", "quillory::NullPlayerServices"}});
}

// The playback program's start-up, as its main function makes it.
class InstalledPlayerServicesTest : public quillory::testing::ProgramServicesTest {
 protected:
  static void SetUpTestSuite() {
    savedFlags_ = ModeFlags();
    ModeFlags().player = true;
    ModeFlags().EditingTools = false;
    ProgramServicesTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    ProgramServicesTest::TearDownTestSuite();
    ModeFlags() = savedFlags_;
  }

 private:
  static inline BoardModeFlags savedFlags_;
};

TEST_F(InstalledPlayerServicesTest, ThePlayerLacksOnlyTheDialogsItHasNot) {
  TMainForRunF window;
  const TPlayerProgram player(window);
  // Of the dialogs the player has only the input dialog's password prompt.
  ExpectRealServicesBut({{"dialogs", "quillory::PlayerDialogsServices"}});
}

}  // namespace
}  // namespace quillory::installedservices_test
