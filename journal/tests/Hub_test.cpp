// The edit event hub: which notice with which sender reaches the send buffer, the undo journal, the page
// list and the repaint; the words of its network and undo writers; its ink notice on the change mask; the
// lists, forgetting, undo requests and the player.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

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

namespace quillory {
namespace {

constexpr int32_t kGroupBit = 1 << 29;
constexpr int32_t kStepBit = 1 << 30;

std::unique_ptr<TObj> RecordingRoot(const std::string& name) {
  std::unique_ptr<TObj> part = TObj::CreateRoot(name, kindRecording);
  part->kindData = std::make_unique<TRecObjData>(*part);
  return part;
}

TRecObjData& JournalOf(TObj& part) { return *static_cast<TRecObjData*>(part.kindData.get()); }

// A shown 16 x 12 board with parts "A" and "A/B" and a recording part "Rec", shared through a send
// buffer, with the hub under test.
class Hub : public ::testing::Test {
 public:
  Hub() {
    doc.root->width = 16;
    doc.root->height = 12;
    board = doc.root.get();
    a = TObj::CreateChild(*board, "A", kindControl, -1);
    b = TObj::CreateChild(*a, "B", kindControl, -1);
    rec = TObj::CreateChild(*board, "Rec", kindRecording, -1);
    services.shell.documentRoot = board;
    services.net.sendPart = sendPart.get();
    services.net.receivePart = receivePart.get();
    services.net.sharingActive = true;
    doc.Bind(ink);
    services.whiteboard.ink = &ink;
  }

  TRecObjData& send() { return JournalOf(*sendPart); }
  TRecObjData& undo() { return *hub.UndoJournal(); }
  // The three words of entry `i`.
  static std::vector<int32_t> Entry(const TRecObjData& j, int32_t i) {
    const JournalEntry e = j.EntryAt(i);
    return {e.ref, e.code, e.value};
  }
  // Sets change bit 0 of pixel (x, y) of `page`'s ink and gives it `value`.
  TKRDrawDataCache& Stroke(int32_t page, std::initializer_list<std::pair<int32_t, int32_t>> pixels,
                           uint8_t value = 0xFF) {
    TKRDrawDataCache& cache = *ink.GetDrawDataCache(page);
    for (auto [x, y] : pixels) {
      cache.InkPlane()[y * cache.width + x] = value;
      cache.changePlane[y * cache.width + x] |= 1;
    }
    return cache;
  }

  // The engine's before-stroke pixels: an empty layer of the page's size.
  void Snapshot() {
    ink.InkSnapshot = AllocInkBuffer(*InkPlaneBytes(16, 12) + 4);
    ink.SnapshotWidth = 16;
    ink.SnapshotHeight = 12;
  }

  testing::RecordingServices services;
  testing::InkDocument doc{16, 12};
  InkLayer ink;
  std::unique_ptr<TObj> sendPart = RecordingRoot("RecForSend");
  std::unique_ptr<TObj> receivePart = RecordingRoot("RecForRecive");
  std::unique_ptr<TObj> scratch = TObj::CreateRoot("Scratch", kindControl);
  TObj* board;
  TObj* a;
  TObj* b;
  TObj* rec;
  TCommToLXLinkF hub;
};

// --- Routing by sender ---

enum Sender { kUser, kUndo, kPeer, kScript, kPlayer };
const char* const kSenderNames[] = {"User", "Undo", "Peer", "Script", "Player"};

// Who passes the network step: user or undo edits only, every sender but a peer, or nobody (an undo-only
// operation).
enum NetRule { kUserOrUndo, kNotFromPeer, kNoNet };

struct NoticeCase {
  const char* name;
  std::function<void(Hub&, TCommToLXLinkF&, TObj* sender)> send;
  NetRule net;
  bool undoable;
  std::vector<std::string> pageList;  // what the page list window and the repaint see, whoever sends
};

class Routing : public Hub, public ::testing::WithParamInterface<std::tuple<NoticeCase, Sender>> {
 protected:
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
    return nullptr;
  }
};

TEST_P(Routing, SenderDecidesWhereTheChangeGoes) {
  const auto& [c, sender] = GetParam();
  services.log.Clear();
  c.send(*this, hub, SenderPart(sender));
  const bool sent = c.net == kUserOrUndo   ? sender == kUser || sender == kUndo
                    : c.net == kNotFromPeer ? sender != kPeer
                                            : false;
  EXPECT_EQ(send().EntryCount(), sent ? 1 : 0);
  EXPECT_EQ(undo().EntryCount(), c.undoable && sender == kUser ? 1 : 0);
  EXPECT_EQ(undo().UndoCursor, undo().EntryCount() * 3);
  EXPECT_EQ(services.log.Starting({"page-", "invalidate-board"}), c.pageList);
}

const TImg& Picture(int32_t side) {
  static const TImg small(2, 2);
  static const TImg large(4, 4);
  return side > 2 ? large : small;
}

std::vector<NoticeCase> NoticeCases() {
  const TRect view{0, 0, 16, 12};
  const TRect zoomed{4, 3, 12, 9};
  return {
      {"PropertyX", [](Hub& t, TCommToLXLinkF& h, TObj* s) { h.NotifyPropertyChanged(*t.a, SysVarCode(2), s, 5.0, -1); },
       kUserOrUndo, true, {"page-property:A:2"}},
      {"TextSize63",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) {
         h.NotifyTextChanged(*t.a, SysVarCode(63), "20,30", s, -1, "10,10");
       },
       kUserOrUndo, true, {}},
      {"TextZOrder53",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) { h.NotifyTextChanged(*t.a, SysVarCode(53), "1", s, -1, "0"); },
       kUserOrUndo, true, {}},
      {"TextContentNotUndoable",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) { h.NotifyTextChanged(*t.a, SysVarCode(10), "new", s, -1, "old"); },
       kUserOrUndo, false, {}},
      {"Ink",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) {
         t.Stroke(0, {{5, 5}});
         t.Snapshot();
         const TRect r{5, 5, 6, 6};
         h.NotifyDrawLayerChanged(&r, 0, s, 0);
       },
       kUserOrUndo, true, {"page-thumb:0"}},
      {"Image",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) { h.NotifyImageChanged(*t.a, Picture(4), 0, s, Picture(2)); },
       kNotFromPeer, true, {"page-list:A:0"}},
      {"View",
       [view, zoomed](Hub&, TCommToLXLinkF& h, TObj* s) { h.NotifyViewChanged(zoomed, 16, 12, s, view); },
       kNotFromPeer, true, {"page-repaint", "invalidate-board"}},
      {"Rename",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) { h.NotifyPartRenamed("Old", *t.b, s); },
       kNotFromPeer, true, {}},
      {"PartRemoved",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) { h.NotifyPartAddedOrRemoved(t.b, nullptr, 0, s); },
       kNotFromPeer, true, {"page-parts:B:none", "invalidate-board"}},
      {"PageListNet",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) { h.NotifyPageListChanged(*t.board, 1000, kNoPageId, s); },
       kNotFromPeer, false, {"page-list-changed:Board:1000:1048575", "invalidate-board"}},
      {"PageListUndo",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) { h.UndoRecordPageList(*t.board, 1000, kNoPageId, s); }, kNoNet, true,
       {}},
      {"PartInfo",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) {
         h.UndoRecordPartInfo(*t.a, s);
         h.NetSendPartInfo(*t.a, s);
       },
       kNotFromPeer, true, {}},
      {"Connectors",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) {
         h.UndoRecordConnectors(*t.a, s);
         h.NotifyConnectorsChanged(*t.a, s);
       },
       kNotFromPeer, true, {}},
      {"ParentChild",
       [](Hub& t, TCommToLXLinkF& h, TObj* s) {
         h.UndoRecordPartStructure(*t.b, s);
         h.NetSendPartStructure(*t.b, s);
       },
       kNotFromPeer, true, {}},
  };
}

INSTANTIATE_TEST_SUITE_P(Hub, Routing,
                         ::testing::Combine(::testing::ValuesIn(NoticeCases()),
                                            ::testing::Values(kUser, kUndo, kPeer, kScript, kPlayer)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  kSenderNames[std::get<1>(info.param)];
                         });

}  // namespace
}  // namespace quillory
