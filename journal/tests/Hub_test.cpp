// The edit event hub: which notice with which sender reaches the send buffer, the undo journal, the page
// list and the repaint; the words of its network and undo writers; its ink notice on the change mask; the
// lists, forgetting, undo requests and the player.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "board/Obj.h"
#include "board/Pages.h"
#include "board/Sysvar.h"
#include "board/Valdata.h"
#include "core/Img.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "render/Ink.h"
#include "render/tests/Inkdocument.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::hub_test {
namespace {

// Both bits sit above the page ID, which fills bits 8 to 27 of an entry's word 1, so a flagged
// entry still decodes to the same code and page.
constexpr int32_t kGroupBit = 1 << 29;
constexpr int32_t kStepBit = 1 << 30;

// The kind data is attached by hand here. JournalOf casts it without a check, so a part passed to
// JournalOf must have received a TRecObjData first.
std::unique_ptr<TObj> RecordingRoot(const std::string& name) {
  std::unique_ptr<TObj> part = TObj::CreateRoot(name, kindRecording);
  part->kindData = std::make_unique<TRecObjData>(*part);
  return part;
}

// An unchecked downcast: the part must be a recording part whose kindData is already set,
// otherwise the dereference is undefined.
TRecObjData& JournalOf(TObj& part) { return *static_cast<TRecObjData*>(part.kindData.get()); }

// A shown 16 x 12 board with parts "A" and "A/B" and a recording part "Rec", shared through a send
// buffer, with the hub under test.
class Hub : public ::testing::Test {
 public:
  // The hub is a member, so it is already built when this body runs. The board, the two shared
  // journals and the ink are wired in afterwards, and the hub has to look them up at the time of a
  // notice.
  Hub() {
    doc.root->width = 16;
    doc.root->height = 12;
    board = doc.root.get();
    a = TObj::CreateChild(*board, "A", kindControl, -1);
    b = TObj::CreateChild(*a, "B", kindControl, -1);
    rec = TObj::CreateChild(*board, "Rec", kindRecording, -1);
    // Page IDs other than 0, which a word without a page ID also shows.
    board->pages[0].text = "500\t";
    // The IDs follow from the page text, so they are rebuilt after the text is set. From here the
    // board's page 0 has ID 500 and A's page 0 has ID 700, the numbers the expected words below
    // rely on.
    board->RebuildPageIds();
    a->pages[0].text = "700\t";
    a->RebuildPageIds();
    services.shell.documentRoot = board;
    services.net.sendPart = sendPart.get();
    services.net.receivePart = receivePart.get();
    // Without this flag the send buffer stays empty whatever the sender, as the test with sharing
    // off shows.
    services.net.sharingActive = true;
    doc.Bind(ink);
    services.whiteboard.ink = &ink;
  }

  TRecObjData& send() { return JournalOf(*sendPart); }
  // Needs a hub that keeps an undo journal. In player mode there is no undo part, which is why the
  // player test does not use this accessor.
  TRecObjData& undo() { return *hub.UndoJournal(); }
  // The three words of entry `i`.
  static std::vector<int32_t> Entry(const TRecObjData& j, int32_t i) {
    const JournalEntry e = j.EntryAt(i);
    return {e.ref, e.code, e.value};
  }
  // Sets change bit 0 of pixel (x, y) of `page`'s ink and gives it `value`.
  TKRDrawDataCache& Stroke(int32_t page, std::initializer_list<std::pair<int32_t, int32_t>> pixels,
                           uint8_t value = 0xFF) {
    // The planes are indexed row by row, y * width + x, and the change bit is or-ed in so that
    // bits already set in the byte survive.
    TKRDrawDataCache& cache = *ink.GetDrawDataCache(page);
    for (auto [x, y] : pixels) {
      cache.InkPlane()[y * cache.width + x] = value;
      cache.changePlane[y * cache.width + x] |= 1;
    }
    return cache;
  }

  // The engine's before-stroke pixels: an empty layer of the page's size.
  void Snapshot() {
    // An undo entry for ink needs these pixels: with no snapshot the notice still writes to the
    // network but leaves the undo journal alone. The recorded width and height have to match the
    // 16 x 12 layer.
    ink.InkSnapshot = AllocInkBuffer(*InkPlaneBytes(16, 12) + 4);
    ink.SnapshotWidth = 16;
    ink.SnapshotHeight = 12;
  }

  // Declaration order matters: members are destroyed in reverse, so the hub goes first, while the
  // services, the document, the ink and both journals it works with still exist.
  testing::RecordingServices services;
  testing::InkDocument doc{16, 12};
  InkLayer ink;
  std::unique_ptr<TObj> sendPart = RecordingRoot("RecForSend");
  std::unique_ptr<TObj> receivePart = RecordingRoot("RecForRecive");
  // A root of its own, outside the board's tree. It stands for a script as sender: neither null,
  // nor one of the journals, nor a recording part.
  std::unique_ptr<TObj> scratch = TObj::CreateRoot("Scratch", kindControl);
  // Borrowed pointers into the tree under doc.root. A removal notice only reports the removal, so
  // b stays valid after one.
  TObj* board;
  TObj* a;
  TObj* b;
  TObj* rec;
  TCommToLXLinkF hub;
};

// --- Routing by sender ---

enum Sender { kUser, kUndo, kPeer, kScript, kPlayer };
// Indexed by the value of Sender, so the order must follow the enumerators; a mismatch would give
// the generated tests wrong names.
const char* const kSenderNames[] = {"User", "Undo", "Peer", "Script", "Player"};

// Who passes the network step: user or undo edits only, every sender but a peer, or nobody (an undo-only
// operation).
enum NetRule { kUserOrUndo, kNotFromPeer, kNoNet };

struct NoticeCase {
  const char* name;
  // The row gets the fixture as an argument because the table is built before a fixture exists. A
  // null sender means the user.
  std::function<void(Hub&, TCommToLXLinkF&, TObj* sender)> send;
  NetRule net;
  // Holds for the user as sender. No other sender in this suite writes an undo entry, whatever
  // this flag says.
  bool undoable;
  std::vector<std::string> pageList;  // what the page list window and the repaint see, whoever sends
  int32_t undoEntries = 1;            // the entries an undoable user edit writes
  bool work = true;                   // a change of the board that its file keeps
};

// Each row runs once per sender, so the 14 rows and 5 senders make 70 tests, each with a fresh
// board and empty journals.
class Routing : public Hub, public ::testing::WithParamInterface<std::tuple<NoticeCase, Sender>> {
 protected:
  // The hub recognises a sender by the part it is handed: null for the user, its own undo part for
  // undo and redo, the receive buffer for a peer, and a recording part on the board for a player.
  TObj* SenderPart(Sender s) {
    switch (s) {
      case kUser:
        return nullptr;
      case kUndo:
        return hub.UndoPart();
      case kPeer:
        return receivePart.get();
      case kScript:
        return scratch.get();
      case kPlayer:
        return rec;
    }
    // Not reached for the five enumerators; it gives the function a return value on the path after
    // the switch.
    return nullptr;
  }
};

TEST_P(Routing, SenderDecidesWhereTheChangeGoes) {
  const auto& [c, sender] = GetParam();
  // Drops what building the board may have logged, so the comparison below sees the notice alone.
  services.log.Clear();
  c.send(*this, hub, SenderPart(sender));
  // A script moving a part (kUserOrUndo) is not sent, while a script changing an image
  // (kNotFromPeer) is. A peer's edit is never sent back under any of the rules, which would
  // otherwise echo it between the boards.
  const bool sent = c.net == kUserOrUndo    ? sender == kUser || sender == kUndo
                    : c.net == kNotFromPeer ? sender != kPeer
                                            : false;
  // One network entry at most, even where the undo journal gets two, as for a removed part.
  EXPECT_EQ(send().EntryCount(), sent ? 1 : 0);
  // An edit made by undo itself reaches the peers but is not recorded again; otherwise undoing
  // would keep adding entries to the journal it is walking through.
  EXPECT_EQ(undo().EntryCount(), c.undoable && sender == kUser ? c.undoEntries : 0);
  // The cursor counts words, not entries. An entry has three words, so after two entries it stands
  // at 6, the end of the journal.
  EXPECT_EQ(undo().UndoCursor, undo().EntryCount() * 3);
  // The expected list does not depend on the sender: even a peer's change has to show in the page
  // list. The prefixes leave out the ink's "invalidate:" lines, which the ink tests compare.
  EXPECT_EQ(services.log.Starting({"page-", "invalidate-board"}), c.pageList);
  // What the user, undo or a peer changes is work a save keeps; what scripts and recordings change is
  // not.
  const bool work = c.work && (sender == kUser || sender == kUndo || sender == kPeer);
  // A view change has work set to false, so it is undoable and still leaves the board without
  // unsaved changes.
  EXPECT_EQ(services.whiteboard.unsavedChanges > 0, work);
}

// Static images, so the reference returned stays valid whenever a row runs. A side above 2 picks
// the 4 x 4 picture, the new image; otherwise the 2 x 2 one, the old image.
const TImg& Picture(int32_t side) {
  static const TImg small(2, 2);
  static const TImg large(4, 4);
  return side > 2 ? large : small;
}

std::vector<NoticeCase> NoticeCases() {
  // The view rows capture both rectangles by value, since their functions run long after this one
  // has returned.
  const TRect view{0, 0, 16, 12};
  // The middle half of the board in each direction: 8 of 16 wide and 6 of 12 high.
  const TRect zoomed{4, 3, 12, 9};
  return {
      {"PropertyX",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) { h.NotifyPropertyChanged(*t.a, SysVarCode(2), s, 5.0, -1); },
       kUserOrUndo,
       true,
       {"page-property:A:2"}},
      {"TextSize63",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) {
         // The new text comes before the sender and the old text last. Swapping them would send
         // the old text to the peers and make undo restore the new one.
         h.NotifyTextChanged(*t.a, SysVarCode(63), "20,30", s, -1, "10,10");
       },
       kUserOrUndo,
       true,
       {}},
      {"TextZOrder53",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) { h.NotifyTextChanged(*t.a, SysVarCode(53), "1", s, -1, "0"); },
       kUserOrUndo,
       true,
       {}},
      {"TextContentNotUndoable",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) {
         h.NotifyTextChanged(*t.a, SysVarCode(10), "new", s, -1, "old");
       },
       kUserOrUndo,
       false,
       {}},
      {"Ink",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) {
         // The notice needs a pixel with a change bit inside its rectangle, or it stops before
         // writing anything; the snapshot is what makes the stroke undoable.
         t.Stroke(0, {{5, 5}});
         t.Snapshot();
         const TRect r{5, 5, 6, 6};
         h.NotifyDrawLayerChanged(&r, 0, s, 0);
       },
       kUserOrUndo,
       true,
       {"page-thumb:0"}},
      {"Image",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) { h.NotifyImageChanged(*t.a, Picture(4), 0, s, Picture(2)); },
       kNotFromPeer,
       true,
       {"page-list:A:0"}},
      {"View",
       [view, zoomed](Hub&, TCommToLXLinkF& h, TObj* s) { h.NotifyViewChanged(zoomed, 16, 12, s, view); },
       kNotFromPeer,
       true,
       {"page-repaint", "invalidate-board"},
       1,
       false},
      {"Rename",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) { h.NotifyPartRenamed("Old", *t.b, s); },
       kNotFromPeer,
       true,
       {}},
      // The part's places on its parent's pages go first.
      {"PartRemoved",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) { h.NotifyPartAddedOrRemoved(t.b, nullptr, 0, s); },
       kNotFromPeer,
       true,
       {"page-parts:B:none", "invalidate-board"},
       2},
      {"PageListNet",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) { h.NotifyPageListChanged(*t.board, 1000, kNoPageId, s); },
       kNotFromPeer,
       false,
       {"page-list-changed:Board:1000:1048575", "invalidate-board"}},
      {"PageListUndo",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) { h.UndoRecordPageList(*t.board, 1000, kNoPageId, s); },
       kNoNet,
       true,
       {}},
      {"PartInfo",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) {
         // This change is reported in two calls, one for undo and one for the network, and each
         // applies the sender rule on its own. Leaving out one of them would lose that side
         // without a sign of it.
         h.UndoRecordPartInfo(*t.a, s);
         h.NetSendPartInfo(*t.a, s);
       },
       kNotFromPeer,
       true,
       {}},
      {"Connectors",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) {
         h.UndoRecordConnectors(*t.a, s);
         h.NotifyConnectorsChanged(*t.a, s);
       },
       kNotFromPeer,
       true,
       {}},
      {"ParentChild",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) {
         h.UndoRecordPartStructure(*t.b, s);
         h.NetSendPartStructure(*t.b, s);
       },
       kNotFromPeer,
       true,
       {}},
  };
}

INSTANTIATE_TEST_SUITE_P(Hub, Routing,
                         ::testing::Combine(::testing::ValuesIn(NoticeCases()),
                                            ::testing::Values(kUser, kUndo, kPeer, kScript, kPlayer)),
                         [](const auto& info) {
                           // Gives names such as "PropertyXUser". Google Test wants them unique
                           // and made of letters, digits and underscores, so row names must not
                           // contain spaces or punctuation.
                           return std::string(std::get<0>(info.param).name) +
                                  kSenderNames[std::get<1>(info.param)];
                         });

// Turning the board's pages only looks at the board; a part turned to another page is changed.
TEST_F(Hub, TurningTheBoardsPagesIsNoUnsavedChange) {
  // The counter is not reset between the two notices, so the board's has to come first: it must
  // leave 0 before the one for A raises it to 1.
  const OldValue old(OldPagePos{0, 0});
  hub.NotifyPropertyChanged(*board, SysVarCode::PageUID, nullptr, old, -1);
  EXPECT_EQ(services.whiteboard.unsavedChanges, 0);
  hub.NotifyPropertyChanged(*a, SysVarCode::PageUID, nullptr, old, -1);
  EXPECT_EQ(services.whiteboard.unsavedChanges, 1);
}

// --- The writers' words ---

std::string Num(double v) { return testing::Num(v); }

// A value word as text: its kind and what it points at.
std::string ValueText(const TRecObjData& j, JournalValue v) {
  // Reads n doubles in a row starting at the index in the value word, so a view takes four
  // neighbouring slots of the pool and a single number takes one.
  auto doubles = [&](int32_t n) {
    std::string text;
    for (int32_t i = 0; i < n; ++i) text += (i ? "," : "") + Num(j.Doubles[ValueIndex(v) + i]);
    return text;
  };
  // A zero word means no value, so it is tested before the kind is taken apart; it must not be
  // read as an index into one of the pools.
  if (v == 0) return "none";
  switch (ValueKind(v)) {
    case jvInteger:
      // An integer is held in the value word itself; the other kinds decoded here hold an index
      // into the journal's doubles, strings or blocks.
      return "int:" + std::to_string(ValueInteger(v));
    case jvDouble:
      return "dbl:" + doubles(1);
    case jvString:
      return "str:" + j.Strings[ValueIndex(v)];
    case jvBlock: {
      // For a page list, Ranges[1] is the length of the text at the end of the data. Its first 14
      // characters are shown, enough for the two page IDs, as in "500,1048575,50".
      const TRecArrayData& block = *j.Blocks[ValueIndex(v)];
      std::string text = "block:" + std::to_string(block.Type);
      // The page-list block ends with its text.
      if (block.Type == btPageList && block.Ranges.size() >= 2)
        text += ":" + std::string(block.Data.end() - block.Ranges[1], block.Data.end()).substr(0, 14);
      // This number tells the ink entries apart: the undo entry of a pen stroke shows 4, that of
      // an eraser stroke 260.
      if (block.Type == btInkChange) text += ":" + std::to_string(block.Ranges[1]);
      return text;
    }
    case jvView:
      return "view:" + doubles(4);
    case jvTwoDoubles:
      return "two:" + doubles(2);
    default:
      // A kind not handled above is printed by number, so an unexpected one appears in the failure
      // message instead of passing unseen.
      return "kind:" + std::to_string(ValueKind(v));
  }
}

// Word 1 with "+" when the group continues and the page ID written as "P" for the board's page 0, "A"
// for A's page 0, "-" for none.
std::string Word1Text(Hub& t, int32_t word1) {
  // The shift binds tighter than the mask. Code 2 on page 500 is 500 * 256 + 2 = 128002, and
  // shifting it by 8 gives 500 again. The group and step bits move to positions 21 and 22 and are
  // masked off.
  const int32_t id = word1 >> 8 & 0xFFFFF;
  // ID 0 means the word names no page and prints nothing, which differs from "-", the explicit ID
  // for no page. An ID not known here is printed as its number, such as 1 for A's second page.
  const std::string page = id == 0                       ? ""
                           : id == t.board->GetPageId(0) ? "P"
                           : id == t.a->GetPageId(0)     ? "A"
                           : id == kNoPageId             ? "-"
                                                         : std::to_string(id);
  // The step bit is not printed, so these rows say nothing about it; the tests on groups and steps
  // check it.
  return std::to_string(word1 & 0xFF) + (word1 & kGroupBit ? "+" : "") + (page.empty() ? "" : "@" + page);
}

struct WriterCase {
  const char* name;
  // Takes no sender: the rows pass null, the user, because that is the sender whose edits can
  // reach both journals.
  std::function<void(Hub&, TCommToLXLinkF&)> notice;
  // The entry in the send buffer and in the undo journal, as "ref|word 1|value"; empty: none.
  std::string net;
  // Holds what brings the old state back, while the network text holds the new state. A ref of -1
  // points at no row of the name table.
  std::string undo;
};

// Turns a whole journal into one string, so a row checks the number and order of the entries along
// with their words.
class Writers : public Hub, public ::testing::WithParamInterface<WriterCase> {
 protected:
  // Every entry, " ; " between them.
  std::string Written(TRecObjData& j) {
    std::string text;
    for (int32_t i = 0; i < j.EntryCount(); ++i) {
      const JournalEntry e = j.EntryAt(i);
      // The ref is an index into the journal's own table, so the same part can have different
      // numbers in the two journals.
      text += (i ? " ; " : "") + std::to_string(e.ref) + "|" + Word1Text(*this, e.code) + "|" +
              ValueText(j, static_cast<JournalValue>(e.value));
    }
    return text;
  }
};

TEST_P(Writers, WriteTheirWords) {
  const WriterCase& c = GetParam();
  // The network writer reads the property from the part, so this 5 is what the peers get, while
  // the old value passed by the row goes to undo.
  a->x = 5;
  // Gives A a second page before the notice, so rows can turn to page 1 or name it.
  a->InsertPage(1, "", -1);
  c.notice(*this, hub);
  EXPECT_EQ(Written(send()), c.net);
  EXPECT_EQ(Written(undo()), c.undo);
}

INSTANTIATE_TEST_SUITE_P(
    Hub, Writers,
    ::testing::Values(
        WriterCase{
            "PropertyX",
            [](Hub& t, TCommToLXLinkF& h) { h.NotifyPropertyChanged(*t.a, SysVarCode(2), nullptr, 3.0, -1); },
            "0|112@P|int:5", "0|2@P|dbl:3"},
        WriterCase{
            "PropertyOnOwnPage",
            [](Hub& t, TCommToLXLinkF& h) { h.NotifyPropertyChanged(*t.a, SysVarCode(2), nullptr, 3.0, 0); },
            "0|112@A|int:5", "0|2@P|dbl:3"},
        WriterCase{"ScaleXBecomesWidth",
                   [](Hub& t, TCommToLXLinkF& h) {
                     // A scale is recorded as the size it stands for. The old scale 0.5 of width
                     // 40 becomes an old width of 20 under code 7, and the peers get the present
                     // width 40 as an integer under 117.
                     t.a->width = 40;
                     h.NotifyPropertyChanged(*t.a, SysVarCode(6), nullptr, 0.5, -1);
                   },
                   "0|117@P|int:40", "0|7@P|dbl:20"},
        WriterCase{"ScaleYBecomesHeight",
                   [](Hub& t, TCommToLXLinkF& h) {
                     // Same rule for the height: 10 times the old scale 3.0 gives 30 for undo,
                     // under code 9 instead of 8.
                     t.a->height = 10;
                     h.NotifyPropertyChanged(*t.a, SysVarCode(8), nullptr, 3.0, -1);
                   },
                   "0|119@P|int:10", "0|9@P|dbl:30"},
        WriterCase{"PagePosOfTheBoard",
                   [](Hub& t, TCommToLXLinkF& h) {
                     // Page positions are written as page IDs: position 0 becomes 500 in both
                     // journals. IDs still name the right page when pages before it come or go.
                     h.NotifyPropertyChanged(*t.board, SysVarCode(1), nullptr, OldPagePos{0, -1}, -1);
                   },
                   "0|103@-|int:500", "-1|103@-|dbl:500"},
        WriterCase{"NoOldValueNoUndo",
                   [](Hub& t, TCommToLXLinkF& h) {
                     // Without an old value there is nothing to restore, so the undo entry is
                     // skipped, but the peers still get the change.
                     h.NotifyPropertyChanged(*t.a, SysVarCode(2), nullptr, std::monostate(), -1);
                   },
                   "0|112@P|int:5", ""},
        WriterCase{"PagePosWithTargetOnWholePage",
                   [](Hub& t, TCommToLXLinkF& h) {
                     // Turns A to page 1 first, so new and old position differ. For undo, the old
                     // position 0 becomes A's page ID 700 and the target -1 becomes 1048575, the
                     // ID for no page.
                     t.a->pagePos = 1;
                     h.NotifyPropertyChanged(*t.a, SysVarCode(131), nullptr, OldPagePos{0, -1}, -1);
                   },
                   "0|132@P|two:1,-1", "0|131@P|two:700,1048575"},
        WriterCase{"TextSize",
                   [](Hub& t, TCommToLXLinkF& h) {
                     h.NotifyTextChanged(*t.a, SysVarCode(63), "20,30", nullptr, -1, "10,10");
                   },
                   "0|63@P|str:20,30", "0|63@P|str:10,10"},
        WriterCase{
            "EmptyTextIsNoValue",
            [](Hub& t, TCommToLXLinkF& h) { h.NotifyTextChanged(*t.a, SysVarCode(63), "", nullptr, -1, ""); },
            "0|63@P|none", "0|63@P|none"},
        WriterCase{"ZOrderKeepsTheIndex",
                   [](Hub& t, TCommToLXLinkF& h) {
                     // Rec is the board's second child, so undo stores its present index 1; the
                     // old text passed in is not used.
                     h.NotifyTextChanged(*t.rec, SysVarCode(53), "0", nullptr, -1, "ignored");
                   },
                   "0|53@P|str:0", "0|53@P|str:1"},
        WriterCase{"Rename", [](Hub& t, TCommToLXLinkF& h) { h.NotifyPartRenamed("Old", *t.b, nullptr); },
                   "0|94|str:A/Old,B", "-1|94|str:A/B,Old"},
        WriterCase{"RenameBelowTheBoard",
                   [](Hub& t, TCommToLXLinkF& h) { h.NotifyPartRenamed("Old", *t.a, nullptr); },
                   "0|94|str:Old,A", "-1|94|str:A,Old"},
        WriterCase{"View",
                   [](Hub&, TCommToLXLinkF& h) {
                     // The view is stored as fractions of the board size, so it does not depend on
                     // pixels: 4/16, 3/12, 12/16 and 9/12 give 0.25, 0.25, 0.75 and 0.75.
                     h.NotifyViewChanged(TRect{4, 3, 12, 9}, 16, 12, nullptr, TRect{0, 0, 16, 12});
                   },
                   "0|52|view:0.25,0.25,0.75,0.75", "-1|52|view:0,0,1,1"},
        // Undo keeps the part's places (stacking order included) before the part, in one group.
        WriterCase{"PartRemoved",
                   [](Hub& t, TCommToLXLinkF& h) { h.NotifyPartAddedOrRemoved(t.b, nullptr, 0, nullptr); },
                   "0|90@A|block:9", "0|105+|block:15 ; -1|90@A|block:9"},
        // A part taken off all pages while its parent shows another: the page it stood on.
        WriterCase{"PartRemovedFromAPageNotShown",
                   [](Hub& t, TCommToLXLinkF& h) {
                     // A now shows page 1, but B stood on page 0. Both journals must still name
                     // A's page 0, or undo would put B back on the wrong page.
                     t.a->SetPagePos(1);
                     h.NotifyPartAddedOrRemoved(t.b, nullptr, -1, nullptr);
                   },
                   "0|90@A|block:9", "0|105+|block:15 ; -1|90@A|block:9"},
        WriterCase{"CurrentPageName",
                   [](Hub& t, TCommToLXLinkF& h) {
                     // The old name reaches undo alone. The page differs as well: undo names A's
                     // own renamed page, while the network word names the board page A stands on.
                     h.NotifyPropertyChanged(*t.a, SysVarCode::RecChangePageName, nullptr,
                                             std::string_view("Old"), -1);
                   },
                   "0|102@P|str:", "0|102@A|str:Old"},
        // The page renamed is the part's own page 1; no peer names another page than the one it shows.
        WriterCase{"OtherPageName",
                   [](Hub& t, TCommToLXLinkF& h) {
                     h.NotifyPropertyChanged(*t.a, SysVarCode::RecChangePageName, nullptr,
                                             std::string_view("Old"), 1);
                   },
                   "", "0|102@1|str:Old"},
        WriterCase{"PageDeleted",
                   [](Hub& t, TCommToLXLinkF& h) {
                     // Undo stores the two IDs in reverse order: the peers read 500 replaced by
                     // none, undo reads none replaced by 500, which brings the page back.
                     const int32_t id = t.board->GetPageId(0);
                     h.UndoRecordPageList(*t.board, id, kNoPageId, nullptr);
                     h.NotifyPageListChanged(*t.board, id, kNoPageId, nullptr);
                   },
                   "0|95|block:13:500,1048575,50", "-1|95|block:13:1048575,500,50"},
        WriterCase{"PartInfo",
                   [](Hub& t, TCommToLXLinkF& h) {
                     // Both sides get a whole block under the same code, unlike a property, whose
                     // network code differs from its undo code.
                     h.UndoRecordPartInfo(*t.a, nullptr);
                     h.NetSendPartInfo(*t.a, nullptr);
                   },
                   "0|93|block:16", "0|93|block:16"},
        WriterCase{"Connectors",
                   [](Hub& t, TCommToLXLinkF& h) {
                     h.UndoRecordConnectors(*t.a, nullptr);
                     h.NotifyConnectorsChanged(*t.a, nullptr);
                   },
                   "0|104|block:14", "0|104|block:14"},
        WriterCase{"ParentChild",
                   [](Hub& t, TCommToLXLinkF& h) {
                     h.UndoRecordPartStructure(*t.b, nullptr);
                     h.NetSendPartStructure(*t.b, nullptr);
                   },
                   "0|105|block:15", "0|105|block:15"},
        WriterCase{"Image",
                   [](Hub& t, TCommToLXLinkF& h) {
                     // The images live only as long as this call, so the notice has to take what
                     // it needs from them before it returns. Page 1 is named by its ID, though A
                     // shows page 0.
                     const TImg before(2, 2);
                     const TImg after(4, 4);
                     h.NotifyImageChanged(*t.a, after, 1, nullptr, before);
                   },
                   "0|91@1|block:10", "0|91@1|block:10"},
        WriterCase{"PenStroke",
                   [](Hub& t, TCommToLXLinkF& h) {
                     t.Stroke(0, {{5, 5}});
                     t.Snapshot();
                     h.NotifyDrawLayerChanged(nullptr, 0, nullptr, 0);
                   },
                   "0|50@P|block:7:4", "-1|50@P|block:7:4"},
        WriterCase{"EraserStroke",
                   [](Hub& t, TCommToLXLinkF& h) {
                     // The last argument 1 marks the eraser. It changes the undo block's number
                     // from 4 to 260, that is by 256, and leaves the network block's at 4.
                     t.Stroke(0, {{5, 5}});
                     t.Snapshot();
                     h.NotifyDrawLayerChanged(nullptr, 0, nullptr, 1);
                   },
                   "0|50@P|block:7:4", "-1|50@P|block:7:260"},
        WriterCase{"InkWithoutBeforePixels",
                   [](Hub& t, TCommToLXLinkF& h) {
                     // No snapshot is taken here, so the pixels before the stroke are unknown and
                     // only the peers can be told.
                     t.Stroke(0, {{5, 5}});
                     h.NotifyDrawLayerChanged(nullptr, 0, nullptr, 0);
                   },
                   "0|50@P|block:7:4", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Hub, VariablesAreSentWithTheirOwnReference) {
  auto* value = new TValData();
  value->type = vtDouble;
  value->owner = a;
  value->doubles = {2.5};
  // The variable has to be in A's list as well as have A as owner, the way a real one would,
  // before its path can be written as "A/v".
  a->scriptData.variables.push_back(VariableEntry{"v", 1 << 20, "", OwnedValue(value), nullptr});
  hub.NotifyVariableChanged(*value, nullptr);
  // The user's notice and the script's queued one together leave a single entry in the send
  // buffer.
  hub.NotifyQueuedVariableChanged(*value, scratch.get());
  ASSERT_EQ(send().EntryCount(), 1);
  EXPECT_EQ(static_cast<uint32_t>(send().EntryAt(0).code), kVariableEntry);
  // The entry's first word is an index into VarRefs here, not into PartRefs as for a part's
  // entries.
  EXPECT_EQ(send().VarRefs[send().EntryAt(0).ref].path, "A/v");
  EXPECT_EQ(undo().EntryCount(), 0);
}

// --- Exceptions of the property notice ---

struct PageOwnCase {
  const char* name;
  uint8_t kind;
  bool sent;
};

class OwnPlayback : public Hub, public ::testing::WithParamInterface<PageOwnCase> {};

TEST_P(OwnPlayback, PagePositionOfARecordingOrExecutionPartStaysHere) {
  // Only the kind of the part differs between the rows, so a different result can come from
  // nothing else.
  TObj* part = TObj::CreateChild(*board, "P", GetParam().kind, -1);
  hub.NotifyPropertyChanged(*part, SysVarCode(1), nullptr, OldPagePos{0, -1}, -1);
  EXPECT_EQ(send().EntryCount(), GetParam().sent ? 1 : 0);
  EXPECT_EQ(undo().EntryCount(), 1);
  // The counts add up over both notices. For a recording they go from 0 to 1 and for a text part
  // from 1 to 2, so the exception covers the page position and not the part's other properties.
  hub.NotifyPropertyChanged(*part, SysVarCode(2), nullptr, 1.0, -1);
  EXPECT_EQ(send().EntryCount(), GetParam().sent ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Hub, OwnPlayback,
                         ::testing::Values(PageOwnCase{"Recording", kindRecording, false},
                                           PageOwnCase{"Execution", kindExecution, false},
                                           PageOwnCase{"Text", kindText, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Hub, APartOfAnotherBoardReachesOnlyThePageList) {
  std::unique_ptr<TObj> other = TObj::CreateRoot("Other", kindShell);
  // C has a root that is not the shell's document root, so its changes belong neither to the
  // peers' board nor to this undo journal.
  TObj* c = TObj::CreateChild(*other, "C", kindControl, -1);
  hub.NotifyPropertyChanged(*c, SysVarCode(2), nullptr, 1.0, -1);
  hub.NotifyTextChanged(*c, SysVarCode(63), "1,1", nullptr, -1, "2,2");
  EXPECT_EQ(send().EntryCount(), 0);
  EXPECT_EQ(undo().EntryCount(), 0);
  EXPECT_EQ(services.log.Starting({"page-"}), std::vector<std::string>{"page-property:C:2"});
}

TEST_F(Hub, NothingIsSentWhileSharingIsOff) {
  services.net.sharingActive = false;
  hub.NotifyPropertyChanged(*a, SysVarCode(2), nullptr, 1.0, -1);
  hub.NotifyPartRenamed("Old", *a, nullptr);
  EXPECT_EQ(send().EntryCount(), 0);
  // Switching sharing off must not cost the user undo: both edits are still recorded.
  EXPECT_EQ(undo().EntryCount(), 2);
}

TEST_F(Hub, AViewBelowTheBoardIsNeitherSentNorUndoableNorRepainted) {
  // The bottom edge 13 lies beyond the board's height of 12, so the notice drops this view
  // altogether.
  hub.NotifyViewChanged(TRect{0, 2, 16, 13}, 16, 12, nullptr, TRect{0, 0, 16, 12});
  EXPECT_EQ(send().EntryCount(), 0);
  EXPECT_EQ(undo().EntryCount(), 0);
  EXPECT_TRUE(services.log.Starting({"page-", "invalidate-board"}).empty());
}

TEST_F(Hub, AnUnmagnifiedViewFreesTheMagnifiedImage) {
  services.whiteboard.hasViewImage = true;
  // The new view covers the whole 16 x 12 board at its own size, so an image kept for a magnified
  // view has no more use.
  services.whiteboard.view = services.whiteboard.viewImage = TRect{0, 0, 16, 12};
  hub.NotifyViewChanged(TRect{0, 0, 16, 12}, 16, 12, nullptr, TRect{4, 3, 12, 9});
  EXPECT_EQ(services.log.Starting({"free-magnified"}).size(), 1u);
}

TEST_F(Hub, AnAddedPartOnTheCurrentPageIsShown) {
  // The three calls should show B once. The second is held back by the run flag, and the third,
  // given two parts, must not show it either.
  hub.NotifyPartAddedOrRemoved(nullptr, b, -1, nullptr);
  b->anim.runFlags |= 0x10;
  hub.NotifyPartAddedOrRemoved(nullptr, b, -1, nullptr);
  hub.NotifyPartAddedOrRemoved(a, b, -1, nullptr);
  EXPECT_EQ(services.log.Starting({"show:"}), std::vector<std::string>{"show:B"});
  // Both parts given: no page ID.
  EXPECT_EQ(static_cast<uint32_t>(send().EntryAt(2).code) >> 8, static_cast<uint32_t>(kNoPageId));
}

// --- The ink notice ---

struct InkCase {
  const char* name;
  std::vector<std::pair<int32_t, int32_t>> changed;  // pixels with change bit 0
  std::optional<TRect> rect;                         // none: the whole layer
  bool passed;
  // For an inner pixel this is 9, itself and its eight neighbours. A changed pixel on the border
  // brings no neighbours, so the corner and right column rows have 1.
  int32_t pixels;  // pixels in the network block
  std::string invalidated;
};

class InkNotice : public Hub, public ::testing::WithParamInterface<InkCase> {};

TEST_P(InkNotice, FindsTheChangeAndMarksItsNeighbours) {
  const InkCase& c = GetParam();
  TKRDrawDataCache& cache = *ink.GetDrawDataCache(0);
  for (auto [x, y] : c.changed) cache.changePlane[y * 16 + x] |= 1;
  // Bits 4-7 belong to others: they stay, and a pixel with only those set is no change.
  cache.changePlane[11 * 16 + 8] = 0x30;
  Snapshot();
  services.log.Clear();
  // An empty optional becomes a null rectangle, which the notice takes as the whole layer.
  hub.NotifyDrawLayerChanged(c.rect ? &*c.rect : nullptr, 0, nullptr, 0);
  EXPECT_EQ(send().EntryCount(), c.passed ? 1 : 0);
  EXPECT_EQ(undo().EntryCount(), c.passed ? 1 : 0);
  // The layer may be marked dirty only for a real change, so a notice that finds none must leave
  // the flag alone.
  EXPECT_EQ(cache.dirty, c.passed);
  if (c.passed) {
    const TRecArrayData& block = *send().Blocks[0];
    // The block has four bytes besides the pixels, so the 9 pixels of an inner dot make 13 bytes.
    EXPECT_EQ(static_cast<int32_t>(block.Data.size()) - 4, c.pixels);
  }
  // The repainted area is the rectangle grown by 4 on each side and cut at the layer's edge:
  // 5,5,6,6 becomes 1,1,10,10, and 15,11,16,12 becomes 11,7,16,12. The thumbnail line has to come
  // first.
  const std::vector<std::string> seen =
      c.passed ? std::vector<std::string>{"page-thumb:0", c.invalidated} : std::vector<std::string>{};
  EXPECT_EQ(services.log.Starting({"page-thumb", "invalidate:"}), seen);
  EXPECT_EQ(cache.changePlane[11 * 16 + 8], 0x30);
  // A recorded change has its low four bits cleared, so the next notice does not write it twice. A
  // change outside the rectangle keeps its bit for a later notice.
  for (auto [x, y] : c.changed) EXPECT_EQ(cache.changePlane[y * 16 + x] & 0x0F, c.passed ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Hub, InkNotice,
    ::testing::Values(
        // The eight neighbours join the changed pixel; the row of the others' bits is outside the rect.
        InkCase{"Interior", {{5, 5}}, TRect{5, 5, 6, 6}, true, 9, "invalidate:1,1,10,10"},
        InkCase{"NoChangedPixel", {}, TRect{5, 5, 6, 6}, false, 0, ""},
        InkCase{"ChangeOutsideTheRectangle", {{14, 1}}, TRect{2, 5, 3, 6}, false, 0, ""},
        InkCase{"TopLeftCorner", {{0, 0}}, TRect{0, 0, 1, 1}, true, 1, "invalidate:0,0,5,5"},
        InkCase{"BottomRightCorner", {{15, 11}}, TRect{15, 11, 16, 12}, true, 1, "invalidate:11,7,16,12"},
        InkCase{"RightColumn", {{15, 6}}, TRect{15, 6, 16, 7}, true, 1, "invalidate:11,2,16,11"},
        // The whole layer takes in the pixel with the others' bits too: the block keeps every marked byte.
        InkCase{"WholeLayer", {{3, 3}, {9, 8}}, std::nullopt, true, 19, "invalidate:0,0,16,12"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Hub, AMagnifiedViewMapsTheRectangleToPagePixels) {
  services.whiteboard.hasViewImage = true;
  // The view shows 8 x 6 page pixels on a 16 x 12 image, a magnification of 2 from the origin 4,3.
  services.whiteboard.view = TRect{4, 3, 12, 9};
  services.whiteboard.viewImage = TRect{0, 0, 16, 12};
  Stroke(0, {{5, 4}});
  // Image position 2,2 maps to page pixel 4 + 1, 3 + 1, the stroked one. The far corner 3,3 also
  // gives 5,4, as halves are dropped; growing by 4 then makes 1,0,9,8.
  const TRect r{2, 2, 3, 3};
  hub.NotifyDrawLayerChanged(&r, 0, nullptr, 0);
  EXPECT_EQ(services.log.Starting({"invalidate:"}), std::vector<std::string>{"invalidate:1,0,9,8"});
}

// --- Undo groups and steps ---

TEST_F(Hub, ChangesOfOneStepFormOneGroupAndTheMarkClosesTheStep) {
  // The step counter decides what belongs together: entries written under the same value are
  // undone as one group.
  services.run.stepCounter = 7;
  hub.NotifyPropertyChanged(*a, SysVarCode(2), nullptr, 1.0, -1);
  hub.NotifyPropertyChanged(*a, SysVarCode(3), nullptr, 2.0, -1);
  // A view change never groups, and leaves the group before it open.
  hub.NotifyViewChanged(TRect{4, 3, 12, 9}, 16, 12, nullptr, TRect{0, 0, 16, 12});
  // With a new counter value B's change starts a group of its own, so the entry before it gets no
  // group bit.
  services.run.stepCounter = 8;
  hub.NotifyPropertyChanged(*b, SysVarCode(2), nullptr, 1.0, -1);
  // The mark is set on the last entry written, the one just before the cursor, and adds no entry.
  hub.MarkUndoStep();
  std::vector<int32_t> flags;
  for (int32_t i = 0; i < undo().EntryCount(); ++i)
    flags.push_back(undo().EntryAt(i).code & (kGroupBit | kStepBit));
  // The group bit is on the first entry of the pair, not the second: it says that the group goes
  // on with the next entry.
  EXPECT_EQ(flags, (std::vector<int32_t>{kGroupBit, 0, 0, kStepBit}));
  EXPECT_EQ(hub.GetUndoCursor(), 12);
}

TEST_F(Hub, UndoEntriesGoInAtTheCursorAndEndTheRedoPart) {
  hub.NotifyPropertyChanged(*a, SysVarCode(2), nullptr, 1.0, -1);
  hub.NotifyPropertyChanged(*a, SysVarCode(3), nullptr, 2.0, -1);
  // Three words is one entry, so this is the state after one undo: the second change is now in the
  // redo part.
  undo().UndoCursor = 3;
  hub.NotifyPartRenamed("Old", *b, nullptr);
  ASSERT_EQ(undo().EntryCount(), 2);
  EXPECT_EQ(undo().EntryAt(0).code & 0xFF, 2);
  // The rename has taken the place of the undone second change, which can no longer be redone.
  EXPECT_EQ(undo().EntryAt(1).code & 0xFF, 94);
  EXPECT_EQ(undo().UndoCursor, 6);
  // Nothing is left beyond the cursor, so the last button update must report undo but no redo.
  EXPECT_EQ(services.log.Starting({"undo-buttons"}).back(), "undo-buttons:1:0");
}

TEST_F(Hub, MarkAtTheStartMarksNothing) {
  // With the cursor at 0 there is no entry before it that could carry the step bit, so the call
  // must neither write nor read out of range.
  hub.MarkUndoStep();
  EXPECT_EQ(undo().EntryCount(), 0);
}

TEST_F(Hub, UndoNamesAreReusedAndForgottenWithTheirSubtree) {
  hub.NotifyPropertyChanged(*a, SysVarCode(2), nullptr, 1.0, -1);
  hub.NotifyPropertyChanged(*b, SysVarCode(2), nullptr, 1.0, -1);
  // A already has a row in the name table, so this entry reuses row 0 instead of adding a third
  // name.
  hub.NotifyPropertyChanged(*a, SysVarCode(3), nullptr, 1.0, -1);
  EXPECT_EQ(undo().EntryAt(2).ref, 0);
  ASSERT_EQ(undo().UndoNames.size(), 2u);
  EXPECT_EQ(undo().UndoNames[1].path, "A/B");
  // Clears the part pointers of A and of B below it, but keeps the rows and their paths, because
  // entries already in the journal refer to them by index.
  hub.UndoForgetPart(*a);
  EXPECT_EQ(undo().UndoNames[0].part, nullptr);
  EXPECT_EQ(undo().UndoNames[1].part, nullptr);
  // The path finds its row again and caches the part.
  hub.NotifyPropertyChanged(*b, SysVarCode(3), nullptr, 1.0, -1);
  EXPECT_EQ(undo().EntryAt(3).ref, 1);
  EXPECT_EQ(undo().UndoNames[1].part, b);
}

TEST_F(Hub, ClearingTheUndoJournalKeepsItsNames) {
  hub.NotifyPropertyChanged(*a, SysVarCode(2), nullptr, 1.5, -1);
  hub.ClearUndoJournal();
  EXPECT_EQ(undo().EntryCount(), 0);
  // The value pool is emptied with the entries, or old doubles would stay behind with nothing
  // pointing at them.
  EXPECT_EQ(undo().DoubleCount, 0);
  EXPECT_EQ(hub.GetUndoCursor(), 0);
  EXPECT_EQ(undo().UndoNames.size(), 1u);
}

// --- Undo requests ---

TEST_F(Hub, RequestsWithinOneTickCollapseIntoTheLast) {
  hub.NotifyPropertyChanged(*a, SysVarCode(2), nullptr, 1.0, -1);
  // A request is only noted here. It is carried out by RunUndoRequest, so a later request can
  // still replace it.
  hub.RequestUndo();
  EXPECT_EQ(hub.UndoRequest, TCommToLXLinkF::kUndoOneStep);
  hub.RequestRedo();
  EXPECT_EQ(hub.UndoRequest, TCommToLXLinkF::kRedoOneStep);
  // Remembering the cursor is no request.
  hub.RequestUndoJump(TCommToLXLinkF::kRememberUndoCursor);
  // One entry has been written, so the cursor remembered is 3, counted in words.
  EXPECT_EQ(hub.RememberedCursor, 3);
  EXPECT_EQ(hub.UndoRequest, TCommToLXLinkF::kRedoOneStep);
  hub.RequestUndoJump(-36);
  EXPECT_EQ(hub.UndoRequest, TCommToLXLinkF::kUndoJump);
  EXPECT_EQ(hub.JumpTarget, -36);
  hub.RunUndoRequest();
  // Running clears the request, so it is not carried out again on the next run.
  EXPECT_EQ(hub.UndoRequest, TCommToLXLinkF::kNoUndoRequest);
}

// --- Lists and forgetting ---

TEST_F(Hub, AStoppedRecorderLeavesASlotTheNextOneTakes) {
  TObj* r2 = TObj::CreateChild(*board, "R2", kindRecording, -1);
  TObj* r3 = TObj::CreateChild(*board, "R3", kindRecording, -1);
  hub.AddRecorder(*rec);
  hub.AddRecorder(*r2);
  hub.LastPointerX = 10;
  // Adding a part already in the list must not start a new recording: the pointer position stays
  // at 10 and no second slot is taken.
  hub.AddRecorder(*rec);
  EXPECT_EQ(hub.LastPointerX, 10);
  hub.RemoveRecorder(*rec);
  // The slot is emptied, not erased, so R2 keeps its index. Code that walks this list has to
  // expect null entries.
  EXPECT_EQ(hub.ActiveRecorders, (std::vector<TObj*>{nullptr, r2}));
  EXPECT_TRUE(hub.IsRecording());
  hub.AddRecorder(*r3);
  EXPECT_EQ(hub.ActiveRecorders, (std::vector<TObj*>{r3, r2}));
  // A newly added recorder resets the last pointer position and cursor, here to 9999 and -1, so
  // what was last seen for an earlier recorder does not carry over.
  EXPECT_EQ(hub.LastPointerX, 9999);
  EXPECT_EQ(hub.LastCursor, -1);
  hub.AddPlayer(*rec);
  // The recorders come first, then the players.
  EXPECT_EQ(hub.GetAllRecorders(), (std::vector<TObj*>{r3, r2, rec}));
  hub.ClearPlaybackList();
  EXPECT_FALSE(hub.StopAllPlayers());
}

TEST_F(Hub, AForgottenPartLeavesEveryReferenceTable) {
  // This notice also enters A in the send buffer's reference table, as row 0, which the forgetting
  // has to clear.
  hub.NotifyPropertyChanged(*a, SysVarCode(2), nullptr, 1.0, -1);
  TRecObjData& received = JournalOf(*receivePart);
  received.GetPartRefId(a);
  received.GetPartRefId(b);
  hub.ForgetPart(*a);
  EXPECT_EQ(send().PartRefs[0].part, nullptr);
  EXPECT_EQ(received.PartRefs[0].part, nullptr);
  // Unlike UndoForgetPart, this call forgets only the part it is given: B, a child of A, keeps its
  // row.
  EXPECT_EQ(received.PartRefs[1].part, b);
}

// --- The player ---

TEST(HubInPlayer, KeepsNoUndoAndSendsNothing) {
  // The fixture cannot be used here: its hub is built as a member, before a test body could turn
  // on player mode.
  testing::RecordingServices services;
  testing::InkDocument doc{16, 12};
  InkLayer ink;
  doc.Bind(ink);
  services.whiteboard.ink = &ink;
  std::unique_ptr<TObj> sendPart = RecordingRoot("RecForSend");
  services.shell.documentRoot = doc.root.get();
  services.net.sendPart = sendPart.get();
  services.net.sharingActive = true;
  TObj* a = TObj::CreateChild(*doc.root, "A", kindControl, -1);
  // Set before the hub is built, so that its constructor already runs in player mode. The flag is
  // global and must be put back at the end, or later tests in the same process would run as
  // players too.
  ModeFlags().player = true;
  {
    // The inner block ends the hub's life before the flag is put back. CommToLXLink returns this
    // hub while it lives and null once it is gone.
    TCommToLXLinkF hub;
    EXPECT_EQ(CommToLXLink(), &hub);
    EXPECT_EQ(hub.UndoPart(), nullptr);
    hub.NotifyPropertyChanged(*a, SysVarCode(2), nullptr, 1.0, -1);
    hub.RequestUndo();
    // With no undo journal a request is dropped at once instead of being left waiting.
    EXPECT_EQ(hub.UndoRequest, TCommToLXLinkF::kNoUndoRequest);
    TKRDrawDataCache& cache = *ink.GetDrawDataCache(0);
    cache.changePlane[5 * 16 + 5] = 1;
    hub.NotifyDrawLayerChanged(nullptr, 0, nullptr, 0);
    // The dirty region is still updated.
    EXPECT_EQ(cache.changePlane[5 * 16 + 5], 0);
    // No page list line appears, since the list of prefixes would let it through; the repaint is
    // all that remains of the ink notice in the player.
    EXPECT_EQ(services.log.Starting({"page-", "invalidate:"}),
              std::vector<std::string>{"invalidate:0,0,16,12"});
  }
  ModeFlags().player = false;
  EXPECT_EQ(CommToLXLink(), nullptr);
  // Sharing was on and a send buffer was in place, so the empty journal is the work of player mode
  // alone.
  EXPECT_EQ(JournalOf(*sendPart).EntryCount(), 0);
}

}  // namespace
}  // namespace quillory::hub_test
