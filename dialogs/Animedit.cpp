/*
 * Converts page times, waits and jump targets between stored values and the texts, lists and
 * scroll positions that show them, and applies edits of times, transitions, page order and page
 * names to a TObj. A part holds either one shared time and transition word or optional per-page
 * lists, so the time and effect code checks which form is in force. Times are milliseconds, and a
 * negative one is a stop. An AnimEditBracket built before an edit and destroyed after it supplies
 * the undo record, the network update and the undo step for parts on the board.
 */
#include "dialogs/Animedit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "board/Obj.h"
#include "board/Pages.h"
#include "board/Sysvar.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "journal/Services.h"
#include "platform/Textengine.h"
#include "render/Transitions.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// Kept as 64-bit values so that wide sums can be compared with the int32 limits before they are
// narrowed.
constexpr int64_t kAnimInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kAnimInt32Max = std::numeric_limits<int32_t>::max();

int32_t AnimHold32(int64_t v) { return static_cast<int32_t>(std::clamp(v, kAnimInt32Min, kAnimInt32Max)); }

// A double held to the int32 range after trunc; not-a-number reads 0.
int32_t AnimTrunc32(long double v) {
  // Tested before the clamp, which would pass a not-a-number through to a cast that is undefined
  // for it.
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(v), static_cast<long double>(kAnimInt32Min),
                                         static_cast<long double>(kAnimInt32Max)));
}

// Rounds half away from zero, so that a stop scaled by 1 stays exactly the stop (-1000).
int32_t AnimRound32(long double v) { return v < 0 ? -AnimTrunc32(-v + 0.5L) : AnimTrunc32(v + 0.5L); }

std::string_view AnimSkipBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Leading blanks, sign and digits as a 64-bit value that saturates far beyond the int32 range.
int64_t AnimLeadingInteger(std::string_view s) {
  s = AnimSkipBlanks(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') break;
    // The cap of 2^40 keeps the next v * 10 within 64 bits however many digits follow, and also
    // leaves room for ReadAnimTime to multiply minutes by 60000.
    v = std::min<int64_t>(v * 10 + (c - '0'), int64_t{1} << 40);
  }
  return negative ? -v : v;
}

// Begins with a negative number because the time readers take the leading number and ignore the
// rest, so this text reads back as a negative time.
const char kAnimStopText[] = "-1:停止";
const char kAnimTimesSuffix[] = "回";
const char kAnimNoVariant[] = "なし";
const char kAnimPreviewFont[] = "ＭＳ ゴシック";
const char* const kAnimCountItems[] = {"連続", "１回", "２回", "３回", "４回", "５回", "６回", "７回",
                                       "８回", "９回", "10回", "11回", "12回", "13回", "14回", "15回"};
// Ordered by value from -7 upward: the index is the value minus kAnimJumpFirst, so -5 is at index
// 2. Both JumpPageText and JumpPageItems depend on this order.
const char* const kAnimJumpSpecials[] = {"-7:ｸﾘｯｸで移動しない",  "-6:ｱﾆﾒ効果なしで前",   "-5:ｱﾆﾒ効果なしで次",
                                         "-4:前ﾍﾟｰｼﾞ(先頭まで)", "-3:次ﾍﾟｰｼﾞ(最後まで)", "-2:ひとつ前のﾍﾟｰｼﾞ",
                                         "-1:ひとつ次のﾍﾟｰｼﾞ"};
// The refill's one-item list names the last special target differently from the dropped list.
const char kAnimJumpShownNext[] = "-1:ひとつ後のﾍﾟｰｼﾞ";
constexpr int32_t kAnimJumpFirst = -7;
// Bounds how many page rows a large stored jump value can add to the dropped list.
constexpr int32_t kAnimJumpCap = 1000;
constexpr uint32_t kAnimPreviewRed = 0xFFFF0000u;
constexpr uint32_t kAnimPreviewBlue = 0xFF0000FFu;
constexpr uint32_t kAnimPreviewText = 0x00FFFFFFu;
// Mouse modes that turn pages on a click, and the one a part with a single page falls back to.
constexpr uint8_t kAnimClickNextPage = 1;
// These mode values are also positions in kAnimTypeItems, counted from 0.
constexpr uint8_t kAnimClickPlayCount = 3;
constexpr uint8_t kAnimMouseNothing = 0;

// Callers index the returned list by page, so it has to cover every row they edit. A part with no
// list gets one based on its shared time.
std::vector<int32_t>& AnimTimeList(TObj& part) {
  part.pageAttributes.FillDurations(part.PageCount(), 1000);
  return part.pageAttributes.EnsureDurations(part.PageCount(), part.anim.pageTime);
}

// The page number is part of the stream name, which is why moving a page of the root also means
// renaming streams.
std::string AnimInkStream(int32_t page) { return "DrawData." + std::to_string(page); }

}  // namespace

// --- Time texts and scroll positions ---

std::string AnimTimeText(int64_t ms, bool editBox) {
  // The list form has a leading blank, the edit box form does not.
  if (ms < 0) return editBox ? kAnimStopText : std::string(" ") + kAnimStopText;
  char text[64];
  if (ms >= 60000) {
    // 90500 ms gives " 1'30.50": one minute, 30 whole seconds, then 90505 / 10 % 100 = 50
    // hundredths.
    std::snprintf(text, sizeof text, "%2lld'%02lld.%02lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms % 60000 / 1000), static_cast<long long>((ms + 5) / 10 % 100));
  } else {
    std::snprintf(text, sizeof text, "%8.3f", static_cast<double>(ms) / 1000);
  }
  return text;
}

// Blanks and a plus sign are stripped by hand because from_chars accepts neither. Text after the
// number is ignored, so "1.5 s" reads 1.5, while empty, unreadable or out-of-range text reads 0.
double ReadAnimSeconds(std::string_view text) {
  std::string_view s = AnimSkipBlanks(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  double v = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (error != std::errc() || !std::isfinite(v)) return 0;
  return negative ? -v : v;
}

int32_t ReadAnimCount(std::string_view text) { return AnimHold32(AnimLeadingInteger(text)); }

// Accepts both forms that AnimTimeText writes. Without a minute mark the text is plain seconds;
// with one, "1'30.5" becomes 1 * 60000 + 30500 = 90500. The result is held to the int32 range.
int32_t ReadAnimTime(std::string_view text) {
  const size_t mark = text.find('\'');
  if (mark == std::string_view::npos)
    return AnimTrunc32(static_cast<long double>(ReadAnimSeconds(text)) * 1000 + 0.5L);
  const int64_t minutes = AnimLeadingInteger(text.substr(0, mark));
  const int32_t seconds =
      AnimTrunc32(static_cast<long double>(ReadAnimSeconds(text.substr(mark + 1))) * 1000 + 0.5L);
  return AnimHold32(minutes * 60000 + seconds);
}

// The scale gets coarser as times grow: steps of 10, 50, 100, 1000, 5000 and then 60000 ms. Each
// offset makes a segment start where the previous one would have continued, so position 19 is 190
// ms, 20 is 200 ms and 36 is 1000 ms. The last position stands for the stop. TimeToScrollPos
// inverts these segments, so the two must be changed together.
int32_t ScrollPosToTime(int32_t pos) {
  if (pos < 20) return pos * 10;
  if (pos < 36) return pos * 50 - 800;
  if (pos < 126) return pos * 100 - 2600;
  if (pos < 146) return pos * 1000 - 116000;
  if (pos < 176) return pos * 5000 - 700000;
  if (pos < kAnimScrollMax) return pos * 60000 - 10380000;
  return kAnimStopTime;
}

// Picks the nearest position for times that fall between steps: 1234 ms gives 38.34 and so
// position 38, which is 1200 ms.
int32_t TimeToScrollPos(int64_t ms) {
  const auto round = [](double x) { return static_cast<int32_t>(std::trunc(x + 0.5)); };
  const double t = static_cast<double>(ms);
  if (ms < 0) return kAnimScrollMax;
  if (ms < 200) return round(t * 0.1);
  if (ms < 1000) return round((t - 200) * 0.02 + 20);
  if (ms <= 9999) return round((t - 1000) * 0.01 + 36);
  if (ms <= 29999) return round((t - 10000) * 0.001 + 126);
  if (ms <= 179999) return round((t - 30000) * 0.0002 + 146);
  // Long times end one position short of the maximum, since the maximum itself means stop.
  return std::min(kAnimScrollMax - 1, round((t - 180000) / 60000 + 176));
}

// --- Page times ---

int32_t AnimPageTime(TObj& part, int32_t page) { return part.GetPageDuration(page); }

int64_t SelectedTimeSum(TObj& part, int32_t top, int32_t bottom) {
  int64_t sum = 0;
  for (int32_t page = top; page <= bottom; ++page) sum += AnimPageTime(part, page);
  return sum;
}

// Stopped pages are left out of the sum. If no page has a running time, the result is the stop
// time rather than 0, so a part whose pages are all stopped differs from one whose times are all
// zero.
int64_t TotalPageTime(TObj& part) {
  int64_t total = kAnimStopTime;
  bool any = false;
  for (int32_t page = 0; page < part.PageCount(); ++page) {
    const int32_t t = AnimPageTime(part, page);
    if (t < 0) continue;
    total = (any ? total : 0) + t;
    any = true;
  }
  return total;
}

void ScaleSelectedTimes(TObj& part, int32_t top, int32_t bottom, int32_t v) {
  // Taken before the loop overwrites entries, so that all rows are scaled by the same ratio.
  const int64_t s = SelectedTimeSum(part, top, bottom);
  std::vector<int32_t>& list = AnimTimeList(part);
  for (int32_t page = top; page <= bottom; ++page) {
    int32_t& t = list[static_cast<size_t>(page)];
    // Keeps the proportions: 1000 and 3000 scaled to a total of 2000 become 500 and 1500. With a
    // zero sum there is no proportion to keep, so v is split evenly and the remainder of the
    // division is dropped.
    t = s != 0 ? AnimRound32(static_cast<long double>(t) * v / s) : v / (bottom - top + 1);
  }
  part.MarkChanged();
}

void SetSelectedTimes(TObj& part, int32_t top, int32_t bottom, int32_t v) {
  // A selection of all pages needs no per-page list: the shared time is set, and a list that
  // already exists is filled to agree with it. Only a partial selection creates a list.
  if (top != 0 || bottom != part.PageCount() - 1) {
    std::vector<int32_t>& list = AnimTimeList(part);
    for (int32_t page = top; page <= bottom; ++page) list[static_cast<size_t>(page)] = v;
  } else {
    part.anim.pageTime = v;
    if (part.pageAttributes.pageDurations)
      std::fill(part.pageAttributes.pageDurations->begin(), part.pageAttributes.pageDurations->end(), v);
  }
  part.MarkChanged();
}

// Spreads a new total over the pages that are running. A negative v stops all pages; a part
// without a list gets an equal share in its shared time.
void SetTotalPageTime(TObj& part, int32_t v) {
  const int32_t pages = part.PageCount();
  std::optional<std::vector<int32_t>>& list = part.pageAttributes.pageDurations;
  if (list) part.pageAttributes.FillDurations(pages, 1000);
  int64_t s = 0;
  int64_t n = 0;
  for (int32_t page = 0; page < pages; ++page) {
    const int32_t t = AnimPageTime(part, page);
    if (t < 0) continue;
    s += t;
    ++n;
  }
  // With every page stopped nothing could take a share, so the pages are first set to 0 and all of
  // them counted.
  if (n == 0) {
    n = pages;
    if (list) {
      std::fill(list->begin(), list->end(), 0);
    } else {
      part.anim.pageTime = 0;
    }
  }
  const bool increasing = v >= s;
  if (v < 0) {
    part.anim.pageTime = kAnimStopTime;
    if (list) std::fill(list->begin(), list->end(), kAnimStopTime);
  } else if (!list) {
    part.anim.pageTime = static_cast<int32_t>(v / n);
  } else if (v == 0) {
    // Zero is written to every entry, stopped pages included, unlike the branch below, which skips
    // them.
    std::fill(list->begin(), list->end(), 0);
  } else {
    const long double d = static_cast<long double>(v) - s;
    for (int32_t& t : *list) {
      if (t < 0) continue;
      const long double share = s != 0 ? static_cast<long double>(t) / s : 1.0L / n;
      // Rounds away from zero so that the sum reaches v or goes slightly past it instead of
      // falling short. Pages of 1000 and 3000 set to 5001 have d = 1001, steps of 251 and 751, and
      // end at 1251 and 3751, a sum of 5002.
      const long double step = increasing ? std::ceil(d * share) : std::floor(d * share);
      t = AnimTrunc32(t + step);
    }
  }
  part.MarkChanged();
}

// Drops the per-page list when its pages all have the same time and moves that time to the shared
// field. Entries beyond the page count are not compared. If the times differ, the list stays and
// the shared time is set to 0.
void NormalizePageTimes(TObj& part) {
  std::optional<std::vector<int32_t>>& list = part.pageAttributes.pageDurations;
  if (!list || list->empty()) return;
  const size_t pages = std::min(list->size(), static_cast<size_t>(part.PageCount()));
  const int32_t first = list->front();
  if (std::all_of(list->begin(), list->begin() + static_cast<std::ptrdiff_t>(pages),
                  [first](int32_t t) { return t == first; })) {
    part.anim.pageTime = first;
    list.reset();
  } else {
    part.anim.pageTime = 0;
  }
}

int32_t StepPageTime(int32_t typed, bool up, bool ctrl, bool shift) {
  const int64_t step = shift ? 1000 : ctrl ? 10 : 100;
  int64_t v = typed + (up ? step : -step);
  v = std::max<int64_t>(0, v);
  // Snaps to a multiple of the step after moving: 1234 stepped up by 100 is 1334, then 1384 / 100
  // * 100 = 1300. The value must already be non-negative, because integer division rounds negative
  // numbers toward zero.
  v = (v + step / 2) / step * step;
  return AnimHold32(v);
}

double StepWaitSeconds(double seconds, bool up, bool ctrl, bool shift) {
  const double step = shift ? 1.0 : ctrl ? 0.01 : 0.1;
  // Snaps to the step grid as StepPageTime does: 1.23 stepped up by 0.1 is 1.33 and lands on 1.3.
  const double v = std::floor((seconds + (up ? step : -step)) / step + 0.5) * step;
  return std::clamp(v, 0.0, 600.0);
}

uint16_t WaitSecondsToMs(double seconds) {
  // The 60-second limit gives at most 60000, which fits the 16-bit result.
  return static_cast<uint16_t>(std::floor(std::clamp(seconds, 0.0, 60.0) * 1000 + 0.5));
}

std::string WaitText(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%7.3f", seconds);
  return text;
}

AnimRows ClampRows(const TObj& part, AnimRows rows) {
  // A part without pages yields row 0 for both ends. The ends are held separately and not
  // reordered.
  const int32_t last = std::max(0, part.PageCount() - 1);
  return {std::clamp(rows.top, 0, last), std::clamp(rows.bottom, 0, last)};
}

// --- Item lists ---

const std::vector<std::string> kAnimTypeItems = {
    "何も行わない",         "ｸﾘｯｸで次ﾍﾟｰｼﾞへ", "押している間だけ次ﾍﾟｰｼﾞへ",
    "ｸﾘｯｸで実行(指定回数)", "ｸﾘｯｸで実行/停止", "押している間だけ実行"};
const std::vector<std::string> kParentAnimTypeItems = {"何も行わない",
                                                       "ｸﾘｯｸで指定ﾍﾟｰｼﾞへ",
                                                       "ｸﾘｯｸで実行(指定回数)",
                                                       "ｸﾘｯｸで実行/停止",
                                                       "ｸﾘｯｸで停止",
                                                       "移動とｸﾘｯｸでﾘﾝｸ先へ移動",
                                                       "回転とｸﾘｯｸでﾘﾝｸ先へ移動",
                                                       "ｸﾘｯｸでﾘﾝｸ先へ移動",
                                                       "ｸﾘｯｸでﾘﾝｸ先へｱﾆﾒｰｼｮﾝ開始",
                                                       "移動でﾘﾝｸ先へ移動",
                                                       "回転でﾘﾝｸ先へ移動",
                                                       "ﾄﾞﾗｯｸﾞで親を移動",
                                                       "ﾄﾞﾗｯｸﾞで親を変形",
                                                       "ﾄﾞﾗｯｸﾞで親を回転"};
const std::vector<std::string> kMouseDragItems = {"移動なし",         "移動",
                                                  "移動・回転",       "移動・変形",
                                                  "移動・変形・回転", "移動・変形・回転(背景用)",
                                                  "移動なし(背景用)", "移動なし(取込用)"};

// The fixed items are in count order with the continuous one first, so a count up to 15 is its own
// index. A larger one, such as 20, is appended as a single extra item at index 16.
std::vector<std::string> LoopCountItems(int32_t count) {
  std::vector<std::string> items(std::begin(kAnimCountItems), std::end(kAnimCountItems));
  if (count > 15) items.push_back(std::to_string(count) + kAnimTimesSuffix);
  return items;
}

// Values outside the special range show as a bare number and colon, with the page name added only
// when the parent has that page.
std::string JumpPageText(int32_t value, const TObj* parent) {
  if (value == -1) return kAnimJumpShownNext;
  if (value >= kAnimJumpFirst && value < -1) return kAnimJumpSpecials[value - kAnimJumpFirst];
  std::string text = std::to_string(value) + ":";
  if (value >= 0 && parent != nullptr && value < parent->PageCount()) text += parent->GetPageName(value);
  return text;
}

JumpPageList JumpPageItems(int32_t value, const TObj* parent) {
  JumpPageList list;
  list.items.assign(std::begin(kAnimJumpSpecials), std::end(kAnimJumpSpecials));
  const int32_t jump = std::min(value, kAnimJumpCap);
  const int32_t parentPages = parent != nullptr ? parent->PageCount() : 1;
  // The list reaches the stored target even if the parent has fewer pages. With 3 parent pages and
  // a value of 5, pages 0 to 2 are named, 3 to 5 appear in brackets, and the selected index is 5 +
  // 7 = 12. A value below -7 selects nothing.
  const int32_t n = std::max(parentPages, jump + 1);
  for (int32_t i = 0; i < n; ++i) {
    if (parent != nullptr && i < parent->PageCount()) {
      list.items.push_back(std::to_string(i) + ":" + parent->GetPageName(i));
    } else {
      list.items.push_back("(" + std::to_string(i) + "):");
    }
  }
  const int32_t selected = jump - kAnimJumpFirst;
  list.selected = selected >= 0 && selected < static_cast<int32_t>(list.items.size()) ? selected : -1;
  return list;
}

std::string PageRowText(TObj& part, int32_t page) {
  return std::to_string(page) + "(" + std::to_string(part.GetPageId(page)) + "):" + part.GetPageName(page);
}

// --- Transition words ---

uint32_t ShownEffectWord(const TObj& part) {
  const auto& list = part.pageAttributes.pageEffects;
  if (!list) return part.anim.defaultEffect;
  return part.pageAttributes.EffectAt(part.pageIndex, part.anim.defaultEffect) & ~kEffectWindowBits;
}

// Per-page transitions count as in use when the current word carries the flag or when any page's
// word differs from it. The window bits are masked on both sides, so a difference in those alone
// does not count.
bool EffectAtPageShown(const TObj& part) {
  const auto& list = part.pageAttributes.pageEffects;
  const uint32_t w = ShownEffectWord(part);
  if (!list) return (w & kEffectAtPage) != 0;
  if ((w & kEffectAtPage) != 0) return true;
  for (int32_t page = 0; page < part.PageCount(); ++page)
    if ((part.pageAttributes.EffectAt(page, part.anim.defaultEffect) & ~kEffectWindowBits) != w) return true;
  return false;
}

void SetEffectWord(TObj& part, uint32_t word, bool atPage) {
  // A new list starts from the default word, so that the pages not edited keep the transition they had.
  part.pageAttributes.FillEffects(part.PageCount(), part.anim.defaultEffect);
  // The at-page flag is cleared from the starting word so that creating the list does not by
  // itself mark pages as individually set.
  std::vector<uint32_t>& list =
      part.pageAttributes.EnsureEffects(part.PageCount(), part.anim.defaultEffect & ~kEffectAtPage);
  // An individual edit writes the current page only and flags it; otherwise every page gets the
  // word without the flag, which also ends earlier individual settings.
  if (atPage) {
    if (part.pageIndex >= 0 && part.pageIndex < static_cast<int32_t>(list.size()))
      list[static_cast<size_t>(part.pageIndex)] = word | kEffectAtPage;
  } else {
    std::fill(list.begin(), list.end(), word & ~kEffectAtPage);
  }
  part.MarkChanged();
}

std::vector<std::string> EffectVariantItems(uint32_t mode) {
  // Modes 1 to 4 map to variant tables 0 to 3. Any other mode, or a table with no names, gives the
  // single "none" item.
  if (mode >= 1 && mode <= 4)
    if (const std::vector<std::string>* names =
            TAnimEffectDM::GetVariantNames(static_cast<int32_t>(mode) - 1))
      return *names;
  return {kAnimNoVariant};
}

// --- The preview ---

AnimPreview::AnimPreview(int32_t width, int32_t height)
    : width_(width), height_(height), image_(Picture(width, height, false)) {}

std::unique_ptr<TImg> AnimPreview::Picture(int32_t width, int32_t height, bool second) {
  auto image = std::make_unique<TImg>(width, height);
  if (!image->HasPixels()) return image;
  image->Fill(second ? kAnimPreviewBlue : kAnimPreviewRed);
  const platform::TextFont font{kAnimPreviewFont, height};
  const char* digit = second ? "１" : "０";
  const int32_t x = (width - platform::TextWidth(font, digit)) / 2;
  platform::TextSurface surface{image->pixels(), width, height};
  platform::DrawTextLine(surface, font, x, 0, digit, kAnimPreviewText);
  return image;
}

// Advances the preview by one frame and returns whether the image was redrawn. When the word loses
// its effect kind, one more frame is drawn from phase 0, and later calls return false until a kind
// is set again.
bool AnimPreview::Step(uint32_t word) {
  if (EffectKind(word) != 0) {
    active_ = true;
  } else {
    if (!active_) return false;
    active_ = false;
    phase_ = 0;
  }
  // Phases 0 to 1 run from the red picture to the blue one, and 1 to 2 run back. One subtraction
  // is enough, as a step adds at most 0.8.
  if (phase_ > 2) phase_ -= 2;
  const bool back = phase_ >= 1;
  image_ = Picture(width_, height_, back);
  std::unique_ptr<TImg> to = Picture(width_, height_, !back);
  AnimEffectDM().DrawTransition(*image_, to.get(), word, back ? phase_ - 1 : phase_, nullptr);
  const uint32_t time = EffectTransitionTime(word);
  // A longer transition time moves the phase more slowly: a time of 8 adds 0.1, about 20 frames
  // for the trip there and back.
  phase_ += time != 0 ? 0.8 / time : 0.1;
  return true;
}

// --- Edit bracket ---

bool IsBoardPart(const TObj& part) {
  const TObj* root = ShellService().DocumentRoot();
  return root != nullptr && root->IsSelfOrDescendant(&part);
}

// Records the undo state on construction, so it must be created before the first change. A part
// outside the document tree leaves part_ null and the bracket does nothing. The part has to
// outlive the bracket, because the destructor sends its final state.
AnimEditBracket::AnimEditBracket(TObj& part) : part_(IsBoardPart(part) ? &part : nullptr) {
  if (part_ != nullptr) JournalService().UndoRecordPartInfo(*part_, nullptr);
}

AnimEditBracket::~AnimEditBracket() {
  if (part_ == nullptr) return;
  JournalService().NetSendPartInfo(*part_, nullptr);
  JournalService().MarkUndoStep();
}

// --- Page operations ---

bool GoToRowPage(TObj& part, int32_t row) {
  const uint8_t playing = part.anim.playing;
  part.anim.playing = 1;
  part.SetPagePos(row);
  part.anim.playing = playing;
  part.MarkChanged();
  return part.pagePos == static_cast<double>(row);
}

// Moves the block by carrying the neighbouring page across it. Rows 2 to 4 moved later take page 5
// to position 2, which pushes the block to 3 to 5. A block already at the edge has no neighbour,
// so the call returns false and changes nothing.
bool MoveSelectedPages(TKRExeDM* engine, TObj& part, AnimRows rows, bool later) {
  if (!IsBoardPart(part)) return false;
  const int32_t source = later ? rows.bottom + 1 : rows.top - 1;
  const int32_t target = later ? rows.top : rows.bottom;
  const int32_t pages = part.PageCount();
  if (source < 0 || source >= pages || target < 0 || target >= pages) return false;
  if (&part == ShellService().DocumentRoot()) {
    if (engine != nullptr) {
      // Ink is saved and the caches freed before renaming, since both go by the old page numbers.
      engine->SaveAllInk();
      engine->FreeDrawDataCaches(false);
    }
    if (TPFile* file = part.container.get()) {
      const auto rename = [file](const std::string& from, const std::string& to) {
        if (file->HasStream(from)) file->RenameStream(from, to);
      };
      // The moved page's stream is parked under a spare name to free its own. From 5 to 2 the
      // order is: park 5, then 4 to 5, 3 to 4, 2 to 3, and the parked one to 2. Going from the
      // source toward the target means each new name is already free. Pages without a stream are
      // skipped.
      const std::string parked = AnimInkStream(source) + "*";
      rename(AnimInkStream(source), parked);
      if (source < target) {
        for (int32_t i = source; i < target; ++i) rename(AnimInkStream(i + 1), AnimInkStream(i));
      } else {
        for (int32_t c = source; c > target; --c) rename(AnimInkStream(c - 1), AnimInkStream(c));
      }
      rename(parked, AnimInkStream(target));
    }
  }
  part.MovePage(source, target, nullptr);
  part.GoToPagePos(nullptr, -1, later ? rows.top + 1 : rows.top - 1);
  // Reloaded last, once streams, page order and current page agree.
  if (engine != nullptr) engine->LoadPageInk();
  part.MarkChanged();
  return true;
}

void DeletePageRange(TKRExeDM* engine, TObj& part, AnimRows rows) {
  const int32_t top = rows.top;
  int32_t bottom = std::max(rows.bottom, top);
  // At least one page must remain, so a selection of all pages spares the last one. For a part
  // with a single page, bottom becomes -1 and the loop does not run.
  if (top == 0 && bottom >= part.PageCount() - 1) bottom = part.PageCount() - 2;
  // Runs from the bottom up so that the rows still to be deleted keep their numbers.
  for (int32_t i = bottom; i >= top; --i) {
    UpdateProgress("", (bottom - i) * 100 / (bottom - top + 1));
    if (i >= part.PageCount()) continue;
    // For the engine's own container the page is made current first, because the engine deletes
    // whichever page is current.
    if (engine != nullptr && engine->Container == &part) {
      const uint8_t playing = part.anim.playing;
      part.anim.playing = 1;
      part.SetPagePos(i);
      part.anim.playing = playing;
      engine->DeleteCurrentPage();
    } else {
      part.DeletePage(i, nullptr);
    }
  }
  // With one page left there is nothing to turn to, so the click modes that turn pages are reset.
  const uint8_t mouse = part.GetMouseMode();
  if (part.PageCount() == 1 && (mouse == kAnimClickNextPage || mouse == kAnimClickPlayCount))
    part.SetMouseMode(kAnimMouseNothing, nullptr);
}

std::string RenameCaption(const TObj& part) {
  return "ﾍﾟｰｼﾞ名の入力 - " + part.name + " (" + std::to_string(part.pageIndex) + "/" +
         std::to_string(part.PageCount()) + ")";
}

bool RenamePage(TObj& part) {
  const int32_t page = part.pageIndex;
  // Copied before the change, as the notification passes the old name along. An unchanged name
  // returns false with nothing recorded or marked.
  const std::string old = part.GetPageName(page);
  const std::string name = InputName(RenameCaption(part), old, 0);
  if (name == old) return false;
  part.SetPageName(page, name);
  JournalService().NotifyPropertyChanged(part, SysVarCode::RecChangePageName, nullptr, std::string_view(old),
                                         -1);
  part.MarkChanged();
  return true;
}

}  // namespace quillory
