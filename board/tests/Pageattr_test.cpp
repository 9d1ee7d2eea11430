// Page attributes: display times, transition progress, effect words, window modes, page IDs.
#include <gtest/gtest.h>

#include "board/Obj.h"
#include "board/Pages.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::pageattr_test {
namespace {

using Calls = std::vector<std::string>;

// Resizing the pages vector directly, instead of going through InsertPage, leaves the optional
// lists in pageAttributes unset. Tests that expect a list to be absent, or to be built on demand,
// depend on this.
std::unique_ptr<TObj> PartWithPages(int count, uint8_t kind = kindControl) {
  auto part = TObj::CreateRoot("P", kind);
  part->pages.resize(count);
  return part;
}

// Reads through GetPageDuration, so the result holds the times as a caller sees them, with
// defaults filled in, and not the stored list.
std::vector<int32_t> Durations(TObj& p) {
  std::vector<int32_t> d;
  for (int i = 0; i < p.PageCount(); ++i) d.push_back(p.GetPageDuration(i));
  return d;
}

TEST(PageDurations, DefaultsListsAndFilling) {
  testing::RecordingServices services;
  auto p = PartWithPages(3);
  p->anim.pageTime = 1500;
  EXPECT_EQ(Durations(*p), (std::vector<int32_t>{1500, 1500, 1500}));
  // Cleared here so that the mask checked below comes from the SetPageDuration call alone.
  p->changeFlags = 0;
  // Setting one page builds the list for the whole part: pages 0 and 2 take pageTime, 1500, and
  // page 1 takes 3000.
  p->SetPageDuration(1, 3000);
  EXPECT_EQ(Durations(*p), (std::vector<int32_t>{1500, 3000, 1500}));
  EXPECT_EQ(p->changeFlags, 0x73);
  p->SetPageDuration(3, 5);  // beyond the pages: nothing
  EXPECT_EQ(p->pageAttributes.pageDurations->size(), 3u);

  auto q = PartWithPages(4);
  // The stored list is shorter than the part. Pages 2 and 3 have no entry and read 1000, the time
  // a page also reads when pageTime has not been touched.
  q->pageAttributes.pageDurations = std::vector<int32_t>{3000, 2000};
  EXPECT_EQ(q->GetPageDuration(0), 3000);
  EXPECT_EQ(Durations(*q), (std::vector<int32_t>{3000, 2000, 1000, 1000}));
}

// Kind data whose playing time a test sets by hand; the GetPlayingTime handler below hands it
// back.
struct FakeRecording : KindData {
  int32_t ms = 0;
};

TEST(PageDurations, RecordingsLengthenTheirPagesForAnExportAndAreRestored) {
  testing::RecordingServices services;
  KindHandlers h;
  h.create = [](TObj&) -> std::unique_ptr<KindData> { return std::make_unique<FakeRecording>(); };
  h.GetPlayingTime = [](KindData& d) { return static_cast<FakeRecording&>(d).ms; };
  // The registration must come before CreateChild, since the casts to FakeRecording hold only for
  // kind data made by this create handler. The old handlers are kept because the registration
  // outlives the test; the last line puts them back.
  const KindHandlers previous = RegisterKind(kindRecording, h);
  auto p = PartWithPages(4);
  TObj* rec = TObj::CreateChild(*p, "R", kindRecording, 2);
  static_cast<FakeRecording&>(*rec->kindData).ms = 4200;
  TObj* mirrored = TObj::CreateChild(*p, "M", kindRecording, 3);
  static_cast<FakeRecording&>(*mirrored->kindData).ms = 9000;
  // A placement with negative scaleX does not lengthen its page. Page 3 therefore stays at 1000
  // although its recording plays for 9000 ms, while page 2 grows from 1000 to 4200.
  mirrored->GetPlacement(3)->scaleX = -1;
  std::vector<int32_t> saved;
  // The vector receives the times from before the extension, one per page, and must be handed back
  // to RestorePageDurations unchanged to undo it.
  p->ExtendPageDurationsForRecords(saved);
  EXPECT_EQ(Durations(*p), (std::vector<int32_t>{1000, 1000, 4200, 1000}));
  EXPECT_EQ(saved, (std::vector<int32_t>{1000, 1000, 1000, 1000}));
  p->RestorePageDurations(saved);
  EXPECT_EQ(Durations(*p), saved);
  RegisterKind(kindRecording, previous);
}

TEST(TransitionProgress, Table) {
  testing::RecordingServices services;
  struct Case {
    uint32_t time;
    int32_t duration;
    double fraction, progress;
  };
  // With time 4 and 2000 ms the transition fills the second half of the page: progress is 0 up to
  // fraction 0.5, then (0.75 - 0.5) / 0.5 = 0.5, and 1 at the end. Times 0 and 16 follow the
  // fraction directly, and a page without duration stays at 0.
  const Case cases[] = {{4, 2000, 0.25, 0},      {4, 2000, 0.5, 0},   {4, 2000, 0.75, 0.5},
                        {4, 2000, 1 - 1e-12, 1}, {0, 2000, 0.3, 0.3}, {16, 2000, 0.3, 0.3},
                        {4, 0, 0.9, 0},          {8, 1000, 0.5, 0.5}};
  for (const Case& c : cases) {
    auto p = PartWithPages(2);
    // The time is carried in the low bits of the effect word, so it can be combined with the
    // default effect by OR.
    p->anim.defaultEffect = kDefaultPageEffect | c.time;
    p->anim.pageTime = c.duration;
    // The whole part of pagePos is the page and the rest is how far its display time has run, so
    // this stands within page 0.
    p->pagePos = c.fraction;
    EXPECT_NEAR(p->GetTransitionProgress(), c.progress, 1e-9) << c.time << " " << c.fraction;
  }
}

struct FakePicture : KindData {
  bool same = false;
};

TEST(PageEffects, EffectAppliesByKindAndPicture) {
  testing::RecordingServices services;
  KindHandlers h;
  h.create = [](TObj&) -> std::unique_ptr<KindData> { return std::make_unique<FakePicture>(); };
  h.IsNextPageSame = [](KindData& d, int32_t) { return static_cast<FakePicture&>(d).same; };
  const KindHandlers previous = RegisterKind(kindPicture, h);
  auto text = PartWithPages(2, kindText);
  auto picture = TObj::CreateRoot("Pic", kindPicture);
  picture->InsertPage(1, "", -1);
  // InsertPage has created a list of effects. It is dropped so that GetPageEffect falls back on
  // anim.defaultEffect.
  picture->pageAttributes.pageEffects.reset();
  auto control = PartWithPages(2);
  EXPECT_EQ(text->GetPageEffect(), 0u);
  EXPECT_EQ(picture->GetPageEffect(), 0x40000u);
  // With the default effect, a picture whose next page looks the same needs no transition, so the
  // word drops from 0x40000 to 0.
  static_cast<FakePicture&>(*picture->kindData).same = true;
  EXPECT_EQ(picture->GetPageEffect(), 0u);
  // An effect other than the default applies to text and picture alike, even though the picture
  // still reports its next page as the same. The control below answers 0 for the same word.
  for (TObj* p : {text.get(), picture.get()}) {
    p->anim.defaultEffect = 0x10000;
    EXPECT_EQ(p->GetPageEffect(), 0x10000u);
  }
  control->anim.defaultEffect = 0x10000;
  EXPECT_EQ(control->GetPageEffect(), 0u);
  RegisterKind(kindPicture, previous);
}

TEST(PageEffects, SetPageEffectNotifiesWithTheOldWord) {
  testing::RecordingServices services;
  auto single = PartWithPages(1);
  // With one page the word goes into anim.defaultEffect and no list is created.
  single->SetPageEffect(0x20000, nullptr, -1);
  EXPECT_EQ(single->anim.defaultEffect, 0x20000u);
  EXPECT_FALSE(single->pageAttributes.pageEffects);
  auto multi = PartWithPages(3);
  multi->SetPageEffect(0x30000, nullptr, 1);
  // Repeating the same word changes nothing and sends no notice. The three calls thus give two
  // notices: old word 262144 (0x40000) for page 0 of the single part, and the same old word for
  // page 1 of the other.
  multi->SetPageEffect(0x30000, nullptr, 1);
  EXPECT_EQ(*multi->pageAttributes.pageEffects, (std::vector<uint32_t>{0x40000, 0x30000, 0x40000}));
  EXPECT_EQ(services.log.Starting({"notice"}),
            (Calls{"notice:P:97:none:262144:0", "notice:P:97:none:262144:1"}));
}

TEST(PageEffects, StorePageEffectMarksWithoutNotice) {
  testing::RecordingServices services;
  auto single = PartWithPages(1);
  single->pageAttributes.pageEffects = std::vector<uint32_t>{1};
  single->changeFlags = 0;
  // A part with one page keeps its word in defaultEffect, so a leftover list is dropped, or it
  // would go on holding the old word 1.
  single->StorePageEffect(0, 0x50000);
  EXPECT_EQ(single->anim.defaultEffect, 0x50000u);
  EXPECT_FALSE(single->pageAttributes.pageEffects);
  EXPECT_EQ(single->changeFlags, 0x73);
  auto multi = PartWithPages(3);
  // The list is too short for page 2. Storing there grows it to three entries, and the skipped
  // page 1 gets 0, not the default effect.
  multi->pageAttributes.pageEffects = std::vector<uint32_t>{7};
  multi->StorePageEffect(2, 9);
  EXPECT_EQ(*multi->pageAttributes.pageEffects, (std::vector<uint32_t>{7, 0, 9}));
  EXPECT_TRUE(services.log.Starting({"notice"}).empty());
}

TEST(PageEffects, WindowModeOfTheCurrentPage) {
  testing::RecordingServices services;
  auto p = PartWithPages(3);
  p->pageIndex = 1;
  p->anim.defaultEffect = 0x30040000;
  // The mode sits in the bits from 24 upwards: 2 << 24 added to 0x30040000 gives 0x32040000, with
  // the upper bits left alone. Only the current page, 1, changes; the others are filled from
  // defaultEffect.
  p->SetPageWindowMode(2, nullptr);
  EXPECT_EQ(*p->pageAttributes.pageEffects, (std::vector<uint32_t>{0x30040000, 0x32040000, 0x30040000}));
  EXPECT_EQ(p->GetPageWindowMode(1), 2);
  EXPECT_EQ(p->GetPageWindowMode(0), 0);
  // While joined, GetPageWindowMode answers 0 whatever is stored; the raw getter still shows the
  // stored 2.
  services.net.joined = true;
  EXPECT_EQ(p->GetPageWindowMode(1), 0);
  EXPECT_EQ(p->GetPageWindowModeRaw(1), 2);
}

TEST(AnimationTiming, RandomWaitAndLoopCount) {
  testing::RecordingServices services;
  auto p = PartWithPages(1);
  // With only the minimum set there is no range to draw from, and the wait is exactly that
  // minimum.
  p->anim.animMinWaitMs = 100;
  EXPECT_EQ(p->GetRandomWaitTime(), 100);
  p->anim.animMaxWaitMs = 110;
  for (int i = 0; i < 50; ++i) {
    const int32_t t = p->GetRandomWaitTime();
    EXPECT_GE(t, 100);
    EXPECT_LE(t, 110);
  }
  // While the animation is marked as playing, a new loop count also resets the loops left.
  p->anim.playing = 1;
  p->SetLoopCount(0);
  EXPECT_EQ(p->anim.loopCount, 0);
  EXPECT_EQ(p->anim.loopsLeft, 0);
  p->SetLoopCount(3);
  EXPECT_EQ(p->anim.loopsLeft, 3);
}

TEST(PageIds, RebuildRepairsDuplicatesAndEntriesWithoutIds) {
  testing::RecordingServices services;
  auto p = PartWithPages(3);
  p->pages[0].text = "5\tA";
  p->pages[1].text = "5\tB";
  p->pages[2].text = "C";
  // Page 0 keeps 5 as the first holder. Page 1 repeats it and gets the free id 0, put before its
  // whole text, so the old prefix becomes part of the name. Page 2 has no prefix and gets 1.
  p->RebuildPageIds();
  EXPECT_EQ(*p->pageAttributes.pageIds, (std::vector<int32_t>{5, 0, 1}));
  EXPECT_EQ(p->pages[0].text, "5\tA");
  EXPECT_EQ(p->pages[1].text, "0\t5\tB");
  EXPECT_EQ(p->pages[2].text, "1\tC");
  EXPECT_EQ(p->GetPageName(1), "5\tB");
}

TEST(PageIds, NewIdsUseTheStationAndLookUpsUseTheCache) {
  testing::RecordingServices services;
  services.net.station = 3;
  auto p = PartWithPages(5);
  p->pageAttributes.pageIds = std::vector<int32_t>{0, 1, 2, 3005, 3006};
  // Station 3 takes its ids from the 3000s, so 0, 1 and 2 do not matter; 3005 and 3006 are taken
  // and 3007 is free. The id is returned without being stored in the list.
  EXPECT_EQ(p->NewPageId(), 3007);
  EXPECT_EQ(p->FindPageById(3006), 4);
  EXPECT_EQ(p->pageAttributes.pageIdCacheIndex, 4);
  EXPECT_EQ(p->FindPageById(3006), 4);
  // After the swap the cached index 4 holds 3005, so looking up 3006 has to fall back on a search,
  // which finds it at 3.
  std::swap((*p->pageAttributes.pageIds)[3],
            (*p->pageAttributes.pageIds)[4]);  // the cache is checked before it is trusted
  EXPECT_EQ(p->FindPageById(3006), 3);
  EXPECT_EQ(p->FindPageById(77), kNoPageId);
  EXPECT_EQ(p->GetPageId(9), kNoPageId);
  (*p->pageAttributes.pageIds)[0] = kNoPageId;
  // An entry without an id is given one when it is read. It is 3007 again, because the earlier
  // NewPageId call did not reserve it.
  EXPECT_EQ(p->GetPageId(0), 3007);
}

TEST(PageIds, NoneIsAnsweredWithoutBuilding) {
  testing::RecordingServices services;
  auto p = PartWithPages(2);
  // Asking for no page must not match entries that lack an id, nor create the list as a side
  // effect.
  EXPECT_EQ(p->FindPageById(kNoPageId), kNoPageId);
  EXPECT_FALSE(p->pageAttributes.pageIds);
  TObj* child = TObj::CreateChild(*p, "C", kindControl, 0);
  // Builds the ids of the part and of its child as well, so one call on a parent is enough here.
  p->EnsurePageIds();
  EXPECT_TRUE(p->pageAttributes.pageIds);
  EXPECT_TRUE(child->pageAttributes.pageIds);
}

TEST(PageIds, AllThousandTakenGivesNone) {
  testing::RecordingServices services;
  auto p = PartWithPages(1);
  // The optional list has to exist before ids are pushed into it. Ids 0 to 999 use up the range of
  // the default station, and NewPageId then gives kNoPageId instead of moving into another range.
  p->pageAttributes.pageIds.emplace();
  for (int i = 0; i < 1000; ++i) p->pageAttributes.pageIds->push_back(i);
  EXPECT_EQ(p->NewPageId(), kNoPageId);
}

}  // namespace
}  // namespace quillory::pageattr_test
