// The deferred command queue: which codes block keys, how senders' codes are numbered in each program,
// and what the board window's queue holds after posting.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "shell/Commandqueue.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"

namespace quillory::commandqueue_test {
namespace {

using CodeRanges = std::vector<std::pair<int, int>>;

// The codes of the inclusive ranges of both lists.
std::set<int> CodesInRanges(const CodeRanges& shared, const CodeRanges& own) {
  std::set<int> codes;
  // Both ends of a range count, so {63, 63} adds the single code 63.
  for (const CodeRanges* ranges : {&shared, &own})
    for (const auto& [first, last] : *ranges)
      for (int code = first; code <= last; ++code) codes.insert(code);
  return codes;
}

// The codes that set the key-blocking flag when posted to an empty queue, in each program's numbering;
// both programs share those up to 38.
const CodeRanges kSharedBusyRanges{{0, 3}, {5, 8}, {10, 12}, {14, 16}, {18, 19}, {24, 25}, {27, 31}};
// These own ranges are the player's below plus 20: 59 and 60 here are 39 and 40 there. The shared
// list has to stay above both sets, since the globals of one file are initialised in the order
// they are written.
const std::set<int> kFullProgramBusyCodes =
    CodesInRanges(kSharedBusyRanges, {{59, 60}, {63, 63}, {70, 71}, {74, 77}});
const std::set<int> kPlayerBusyCodes =
    CodesInRanges(kSharedBusyRanges, {{39, 40}, {43, 43}, {50, 51}, {54, 57}});

TEST(CommandQueueTest, OnlyBusySettingCodesPostedToAnEmptyQueueBlockKeys) {
  const std::set<int>& busy = kFullProgramBusyCodes;
  for (int code = 0; code <= 255; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    // The predicate and the flag set by Post are held against the same set, over all 256 values of
    // a byte, so codes outside the ranges must come out as not blocking too.
    EXPECT_EQ(IsBusySettingCode(static_cast<uint8_t>(code)), busy.count(code) == 1);
    CommandQueue empty;
    empty.Post(nullptr, 0, static_cast<BoardCommand>(code));
    EXPECT_EQ(empty.commandBusy, busy.count(code) == 1);
    // Behind a waiting command no code blocks keys.
    CommandQueue waiting;
    // The waiting command must itself leave the flag clear, or the check below would fail whatever
    // code follows it.
    waiting.Post(nullptr, 0, BoardCommand::bcContextMenu);
    waiting.Post(nullptr, 0, static_cast<BoardCommand>(code));
    EXPECT_FALSE(waiting.commandBusy);
  }
}

TEST(CommandQueueTest, PlayerCodesMapOntoTheFullProgramsAndKeepTheirBusyClass) {
  const std::set<int>& busy = kPlayerBusyCodes;
  for (int code = 0; code <= kLastPlayerCode; ++code) {
    SCOPED_TRACE("player code " + std::to_string(code));
    const std::optional<BoardCommand> command = BoardCommandFromSender(code, true);
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(static_cast<int>(*command), code < 39 ? code : code + 20);
    // The predicate takes the full program's number while the set holds the player's: for player
    // code 43 it is asked about 63, and the answer is compared with the entry for 43.
    EXPECT_EQ(IsBusySettingCode(static_cast<uint8_t>(*command)), busy.count(code) == 1);
  }
  struct SenderCase {
    int code;
    bool player;
    std::optional<int> queued;
  };
  // No value means the code is refused: 66 lies past the player's last code, and -1 and 256 do not
  // fit a byte. Without the player flag 39 and 58 pass unchanged, though no player code maps to
  // them, as 38 gives 38 and 39 gives 59.
  for (const SenderCase& c : {SenderCase{66, true, std::nullopt},
                              {255, true, std::nullopt},
                              {-1, true, std::nullopt},
                              {-1, false, std::nullopt},
                              {256, false, std::nullopt},
                              {39, false, 39},
                              {58, false, 58},
                              {200, false, 200}}) {
    SCOPED_TRACE((c.player ? "player code " : "code ") + std::to_string(c.code));
    const std::optional<BoardCommand> command = BoardCommandFromSender(c.code, c.player);
    ASSERT_EQ(command.has_value(), c.queued.has_value());
    if (command) {
      EXPECT_EQ(static_cast<int>(*command), *c.queued);
    }
  }
}

TEST(CommandQueueTest, CommandsComeOutOldestFirstAndCountMatchesCodeDataAndParam) {
  // The flag is global, so it is cleared first to show that posting raised it, and cleared again
  // at the end for later tests.
  ModeFlags().UpdateNeeded = false;
  CommandQueue queue;
  int first = 0, second = 0;
  // Post hands back the queued entry's address, compared later to see that TakeFirst gives out
  // that very entry and not a copy.
  TEventData* posted = queue.Post(&first, 7, BoardCommand::bcRenamePart, "新しい名前");
  queue.Post(&first, 7, BoardCommand::bcRenamePart);
  queue.Post(&second, 7, BoardCommand::bcRenamePart);
  queue.Post(&first, 8, BoardCommand::bcRenamePart);
  queue.Post(&first, 7, BoardCommand::bcFitText);
  EXPECT_TRUE(ModeFlags().UpdateNeeded);
  // The first two posts differ in their text alone, yet both count: the text is no part of the
  // match.
  EXPECT_EQ(queue.Count(&first, 7, BoardCommand::bcRenamePart), 2);
  EXPECT_EQ(queue.Count(&second, 7, BoardCommand::bcRenamePart), 1);
  EXPECT_EQ(queue.Count(nullptr, 7, BoardCommand::bcRenamePart), 0);
  EXPECT_EQ(queue.Count(&first, 7, BoardCommand::bcExit), 0);

  std::unique_ptr<TEventData> taken = queue.TakeFirst();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken.get(), posted);
  EXPECT_EQ(taken->Text, "新しい名前");
  EXPECT_EQ(queue.Count(&first, 7, BoardCommand::bcRenamePart), 1);
  // Five were posted and one taken, so four remain; the call after them finds the queue empty and
  // gets null.
  for (size_t left = 4; left > 0; --left) EXPECT_NE(queue.TakeFirst(), nullptr);
  EXPECT_EQ(queue.TakeFirst(), nullptr);
  EXPECT_TRUE(queue.Empty());
  ModeFlags().UpdateNeeded = false;
}

// What the board window's services queue for the lower subsystems' posting calls.
class PostingThroughServicesTest : public ::testing::Test {
 protected:
  // This runs before the fixture's members are destroyed, so the window goes down with the player
  // flag already cleared.
  void TearDown() override {
    ModeFlags().player = false;
    ModeFlags().UpdateNeeded = false;
  }

  // Initialised in this order: the root needs the window that shows it, and the part needs the
  // root as its parent.
  TMainForRunF window;
  TObj* document = testing::ShowRoot(window, TObj::CreateRoot("Board", kindShell));
  TObj& part = *TObj::CreateChild(*document, "Text", kindText, -1);
};

TEST_F(PostingThroughServicesTest, PartsGoWhereTheExecutorReadsThem) {
  ShellServices& shell = ShellService();
  // The param is 327683, more than 16 bits hold, so the count below would miss the command if its
  // upper half were lost.
  shell.PostCommand(67, &part, 5 * 65536 + 3);
  shell.PostCommandText(82, &part, "Label");
  shell.PostCommandToPart(41, &part, 0, document);
  shell.PostCommandToPart(66, nullptr, 0x1234, &part);
  // 300 does not fit a byte and is dropped, which leaves four commands from five posts.
  shell.PostCommand(300, &part, 0);
  CommandQueue& queue = window.Commands();
  // Stops the test on a wrong size, because the TakeFirst() results below are dereferenced and an
  // empty queue gives null.
  ASSERT_EQ(queue.Size(), 4u);
  EXPECT_EQ(window.CountQueuedCommands(&part, 5 * 65536 + 3, BoardCommand::bcSelectPart), 1);
  EXPECT_EQ(
      window.CountQueuedCommands(nullptr, reinterpret_cast<intptr_t>(&part), BoardCommand::bcScriptTextPart),
      1);
  EXPECT_EQ(queue.TakeFirst()->Code, 67);
  EXPECT_EQ(queue.TakeFirst()->Text, "Label");
  const std::unique_ptr<TEventData> insert = queue.TakeFirst();
  EXPECT_EQ(insert->Data, &part);
  EXPECT_EQ(insert->Param, reinterpret_cast<intptr_t>(document));
  const std::unique_ptr<TEventData> typing = queue.TakeFirst();
  // Posted with a null data pointer, the command carries its number in the Data slot instead; it
  // is no address to follow.
  EXPECT_EQ(typing->Data, reinterpret_cast<void*>(intptr_t{0x1234}));
  EXPECT_EQ(typing->Param, reinterpret_cast<intptr_t>(&part));
}

TEST_F(PostingThroughServicesTest, ThePlayersSendersUseItsNumbering) {
  ModeFlags().player = true;
  ShellServices& shell = ShellService();
  // Code 40 becomes 60, which blocks keys, and has to be posted first: behind a waiting command it
  // would leave commandBusy clear. 44 becomes 64, which does not block them.
  shell.PostCommand(40, nullptr, 0);  // the player's video save
  shell.PostCommand(44, nullptr, 2);  // its page display mode
  shell.PostCommand(70, nullptr, 0);  // no code of the player
  CommandQueue& queue = window.Commands();
  ASSERT_EQ(queue.Size(), 2u);
  EXPECT_TRUE(queue.commandBusy);
  EXPECT_EQ(queue.TakeFirst()->Code, static_cast<uint8_t>(BoardCommand::bcSaveVideo));
  EXPECT_EQ(queue.TakeFirst()->Code, static_cast<uint8_t>(BoardCommand::bcPageDisplayMode));
}

}  // namespace
}  // namespace quillory::commandqueue_test
