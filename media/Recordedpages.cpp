/*
 * Replays a stream of timed screen records and turns each group with a visible change into a page
 * of the recording part. BuildRecordedPages decodes rows into `current` and notes the pointer
 * state; when the time changes, MakePage repeats the previous page and lays picture, cursor and
 * mouse changes over it. `full` holds the last picture stored whole, and patches are measured
 * against it, not against the previous page. Cursor pages and the mouse part must exist before the
 * first MakePage. FinishRecordingPart then sets up playback and, with sound, a lead-in page.
 */
#include "media/Recordedpages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "media/Mousetemplate.h"
#include "media/Screenrecstream.h"
#include "media/Wavem.h"
#include "parts/Imageobj.h"
#include "parts/Soundobj.h"
#include "run/Services.h"
#include "script/Services.h"

namespace quillory {

namespace {

constexpr int32_t kCursorSide = 32;
// Frames above this size are never patched: every page holds its own full picture.
constexpr int32_t kLargestPatchedSide = 4096;

TImageObjData* PictureData(TObj& part) {
  return IsPictureKind(part.kind) && part.kindData ? static_cast<TImageObjData*>(part.kindData.get())
                                                   : nullptr;
}

void CopyPixels(const TImg& from, TImg& to) {
  for (int32_t y = 0; y < from.height(); ++y)
    std::memcpy(to.Row(y), from.Row(y), static_cast<size_t>(from.width()) * sizeof(uint32_t));
}

TObj& CreatePictureChild(TObj& parent, const std::string& name, int32_t w, int32_t h) {
  TObj& child = *TObj::CreateChild(parent, name, kindPicture, -1);
  if (child.PageCount() == 0) child.InsertPage(0, "", -1);
  child.SetSizeCentered(w, h, nullptr);
  return child;
}

// The cursor drawn over white within the 32 x 32 picture; pixels the cursor leaves clear stay transparent.
std::unique_ptr<TImg> CursorPage(const platform::CursorPicture& cursor) {
  auto picture = std::make_unique<TImg>(kCursorSide, kCursorSide);
  picture->Fill(0);
  const int32_t w = std::min(cursor.width, kCursorSide), h = std::min(cursor.height, kCursorSide);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const size_t at = static_cast<size_t>(y) * cursor.width + x;
      if (at >= cursor.argb.size()) continue;
      const uint32_t c = cursor.argb[at], a = c >> 24;
      if (a == 0) continue;
      uint32_t out = 0xFF000000;
      for (int shift = 0; shift < 24; shift += 8) {
        // Blends each channel with white: black at alpha 128 becomes (0 + 255 * 127) / 255 = 127,
        // and the result is stored opaque.
        const uint32_t v = c >> shift & 0xFF;
        out |= ((v * a + 255 * (255 - a)) / 255) << shift;
      }
      picture->Row(y)[x] = out;
    }
  }
  return picture;
}

}  // namespace

RecordedPageBuilder::RecordedPageBuilder(TObj& part, const RecordedScreen& screen)
    : part_(part), screen_(screen) {}

void RecordedPageBuilder::AppendRepeatPage(TObj& part, int32_t p, TObj* a, TObj* b) {
  // The placements are copied by value before the page is inserted, so nothing depends on the old
  // list staying put. Time and page effect are carried over too; callers that need another time
  // set it afterwards, as MakePage and SplitForButtons do.
  std::vector<Placement> copies;
  if (const PlacementList* list = part.PageList(p))
    for (const auto& k : *list)
      if (a == nullptr || k->part == a || k->part == b) copies.push_back(*k);
  const int32_t duration = part.GetPageDuration(p);
  part.InsertPage(p + 1, part.GetPageName(p), -1);
  // An empty picture page shows the page before it: no pixels are copied.
  if (TImageObjData* data = PictureData(part)) data->SetPageImage(p + 1, nullptr, nullptr);
  part.SetPageDuration(p + 1, duration);
  if (part.pageAttributes.pageEffects) part.StorePageEffect(p + 1, part.GetPageEffectWordAt(p));
  PlacementList& list = part.EnsurePageList(p + 1);
  for (const Placement& k : copies) list.push_back(std::make_unique<Placement>(k));
}

// Page i shows cursor i, so a recorded cursor index serves directly as page position. A hot spot
// is kept as x * 100 + y: (5, 7) becomes 507, which PlaceCursor splits again. A hidden cursor gets
// a clear page and the code -1.
void RecordedPageBuilder::BuildCursorPages(TObj& cursorPart) {
  hotSpots_.clear();
  TImageObjData* data = PictureData(cursorPart);
  for (size_t i = 0; i < screen_.cursors.size(); ++i) {
    const auto& cursor = screen_.cursors[i];
    std::unique_ptr<TImg> picture;
    if (cursor) {
      // Clamped into the picture so that the code's two halves stay apart.
      hotSpots_.push_back(std::clamp(cursor->hotX, 0, kCursorSide - 1) * 100 +
                          std::clamp(cursor->hotY, 0, kCursorSide - 1));
      picture = CursorPage(*cursor);
    } else {
      hotSpots_.push_back(-1);
      picture = std::make_unique<TImg>(kCursorSide, kCursorSide);
      picture->Fill(0);
    }
    if (i > 0) AppendRepeatPage(cursorPart, static_cast<int32_t>(i) - 1, nullptr, nullptr);
    if (data) data->SetPageImage(static_cast<int32_t>(i), picture.get(), nullptr);
  }
}

// Searches the newest children first and gives up after three failed pixel comparisons, which
// bounds the cost per band. Children of another size or place are skipped without counting. Those
// in `used` already cover a band of this page and cannot serve twice.
TObj* RecordedPageBuilder::ReusablePatch(const std::vector<TObj*>& used, const TImg& patch, int32_t x,
                                         int32_t y) {
  int32_t compared = 0;
  for (size_t i = part_.children.size(); i-- > 0 && compared < 3;) {
    TObj* child = part_.children[i].get();
    if (std::find(used.begin(), used.end(), child) != used.end()) continue;
    if (child->kind != kindPicture || child->width != patch.width() || child->height != patch.height())
      continue;
    if (child->x != x || child->y != y) continue;
    TImageObjData* data = PictureData(*child);
    if (data && data->PageEqualsImage(0, patch)) return child;
    ++compared;
  }
  return nullptr;
}

bool RecordedPageBuilder::PlaceChangedRegions(int32_t p, const TImg& current, TImg& full) {
  const int32_t w = current.width(), h = current.height();
  // An oversized picture is handled as page 0 is, so it is copied whole and no comparison runs.
  if (w > kLargestPatchedSide || h > kLargestPatchedSide) p = 0;
  if (p == 0) {
    patchCounter_ = 0;
    CopyPixels(current, full);
    return true;
  }
  // `full` is left as it is when patches suffice, so later pages are compared with the same stored
  // picture until a new full one replaces it.
  const std::vector<ChangedBand> bands = FindChangedBands(current.Row(0), full.Row(0), w, h);
  // From half the area on a whole picture is taken: for 100 x 50 pixels, at a changed area of
  // 2500.
  if (ChangedArea(bands) >= static_cast<int64_t>(w) * h / 2) {
    CopyPixels(current, full);
    return true;
  }
  PlacementList& list = part_.EnsurePageList(p);
  std::vector<TObj*> used;
  for (const ChangedBand& band : bands) {
    const PatchPlace place = PlacePatch(band, w, h);
    const std::unique_ptr<TImg> patch = TImg::CreateInRect(
        -place.width / 2, -place.height / 2, place.width - place.width / 2, place.height - place.height / 2);
    for (int32_t y = place.top; y < place.bottom; ++y)
      std::memcpy(patch->Row(y - place.top), current.Row(y) + place.left,
                  static_cast<size_t>(place.right - place.left) * sizeof(uint32_t));
    TObj* child = ReusablePatch(used, *patch, place.x, place.y);
    if (child) {
      list.push_back(std::make_unique<Placement>(
          Placement{child, 255, 0, static_cast<double>(place.x), static_cast<double>(place.y), 1, 1, 0, 0}));
    } else {
      child =
          &CreatePictureChild(part_, "Image_" + std::to_string(patchCounter_++), place.width, place.height);
      child->anim.dragFlags &= 0xF0;
      if (TImageObjData* data = PictureData(*child)) data->SetPageImage(0, patch.get(), nullptr);
    }
    child->SetX(place.x);
    child->SetY(place.y);
    used.push_back(child);
  }
  return false;
}

void RecordedPageBuilder::PlaceCursor() {
  TObj& cursor = *cursorPart_;
  cursor.SetPagePos(cursor_);
  if (screen_.runMode)
    if (Placement* k = cursor.GetPlacement(page_)) k->pagePos = cursor_;
  const double sx = cursor.EffectiveScaleX(), sy = cursor.EffectiveScaleY();
  const int32_t hx = hotSpot_ / 100, hy = hotSpot_ % 100;
  const int32_t w = part_.width, h = part_.height;
  // Turns screen pixels, with y downwards from the top left, into an offset from the part's centre
  // with y upwards, then moves by half the cursor's size to reach its centre. With pointer 300,
  // hot spot 5, left 100, part width 200 and scale 1, x is 95 + 16 = 111, which puts the hot spot
  // at 100.
  cursor.SetX(std::trunc(pointerX_ - sx * hx - screen_.left - w / 2) + cursor.width * sx * 0.5);
  cursor.SetY(std::trunc(h / 2 - (pointerY_ - sy * hy - screen_.top)) - cursor.height * sy * 0.5);
}

void RecordedPageBuilder::AddMousePart() {
  const int32_t m = screen_.mouseChoice;
  if (m < 1) return;
  const std::vector<uint8_t>& image = MousePartTemplate();
  std::unique_ptr<TObj> loaded = TObj::OpenFromStream(image);
  if (!loaded || loaded->kind == 0) return;
  if (m >= 3) {
    loaded->SetScaleX(2.0);
    loaded->SetScaleY(2.0);
  }
  // Odd choices are the silent ones: the click child is taken off before Clone, so that the copy
  // is made without it.
  if (m % 2 == 1 && !loaded->children.empty()) loaded->children[0]->RemoveFromPage(-1, nullptr);
  TObj& mouse = TObj::Clone(part_, *loaded, -1);
  mouse.clipToParent = true;
  mouse.anim.dragFlags = static_cast<uint8_t>((mouse.anim.dragFlags & 0xF0) | 4);
  ScriptService().RecompileDependants(mouse);
  mouse.anim.stepAnim = 1;
  mousePart_ = &mouse;
  // During a run the click part taken off the template is freed at the run engine's next tick, and until
  // then it still names the template as its parent: the template is handed over too and goes after it.
  RunService().DeleteLater(loaded, nullptr);
}

bool RecordedPageBuilder::PlaceMouse() {
  TObj& mouse = *mousePart_;
  bool split = false;
  // On page 0 there is no earlier button state, so the new one is set at once. Later the mouse
  // part keeps its old state here and true is returned, so that SplitForButtons can show the
  // change on a page of its own.
  if (buttons_ == static_cast<int32_t>(mouse.pagePos) || page_ == 0) {
    if (buttons_ != static_cast<int32_t>(mouse.pagePos)) {
      mouse.SetPagePos(buttons_);
      if (screen_.runMode)
        if (Placement* k = mouse.GetPlacement(page_)) k->pagePos = buttons_ % std::max(mouse.PageCount(), 1);
    }
  } else {
    split = true;
  }
  const double sx = mouse.EffectiveScaleX(), sy = mouse.EffectiveScaleY();
  const int32_t w = part_.width, h = part_.height;
  // In doubles, as for the cursor: a recorded pointer may lie anywhere in the integer range.
  const double x = pointerX_, y = pointerY_;
  mouse.SetX((x - screen_.left - w / 2) + mouse.width * sx * 0.5);
  mouse.SetY((h / 2 - (y - screen_.top)) - mouse.height * sy * 0.5);
  return split;
}

// The old button state shows for no time, the new one for the page's time.
void RecordedPageBuilder::SplitForButtons() {
  // The time is saved first because the repeated page inherits the 0 set here: a page with time
  // 400 becomes one of 0 and one of 400. page_ moves on here and again in MakePage, so one group
  // can make two pages.
  const int32_t kept = part_.GetPageDuration(page_);
  part_.SetPageDuration(page_, 0);
  ++page_;
  AppendRepeatPage(part_, page_ - 1, nullptr, nullptr);
  part_.SetPagePos(page_);
  part_.SetPageDuration(page_, kept);
  mousePart_->SetPagePos(buttons_);
  if (screen_.runMode)
    if (Placement* k = mousePart_->GetPlacement(page_))
      k->pagePos = buttons_ % std::max(mousePart_->PageCount(), 1);
}

void RecordedPageBuilder::MakePage(int32_t elapsed) {
  // A changed image takes over only the cursor and mouse placements, since PlaceChangedRegions
  // lays out the patches afresh; otherwise the old patches still hold and are repeated.
  if (page_ > 0) AppendRepeatPage(part_, page_ - 1, imageChanged_ ? cursorPart_ : nullptr, mousePart_);
  // The page's time runs from the end of the page before to `elapsed`, groups without a change
  // included: after a page that ended at 100, one ending at 300 lasts 200.
  part_.SetPageDuration(page_, elapsed - lastElapsed_);
  lastElapsed_ = elapsed;
  part_.SetPagePos(page_);
  if (imageChanged_ && PlaceChangedRegions(page_, *current_, *full_))
    if (TImageObjData* data = PictureData(part_)) data->SetPageImage(page_, full_, nullptr);
  // A hidden cursor has code -1 and leaves the last hot spot in force, as does an index outside
  // the list.
  if (cursor_ >= 0 && static_cast<size_t>(cursor_) < hotSpots_.size() && hotSpots_[cursor_] != -1)
    hotSpot_ = hotSpots_[cursor_];
  PlaceCursor();
  if (mousePart_ != nullptr && PlaceMouse()) SplitForButtons();
  ++page_;
  changed_ = imageChanged_ = false;
}

void RecordedPageBuilder::BuildRecordedPages(const uint8_t* stream, size_t size) {
  if (!part_.pageAttributes.pageDurations) part_.SetPageDuration(0, part_.GetPageDuration(0));
  cursorPart_ = &CreatePictureChild(part_, "CursorImg", kCursorSide, kCursorSide);
  cursorPart_->clipToParent = true;
  cursorPart_->anim.stepAnim = 1;
  if (screen_.cursorDisplay != 0) {
    cursorPart_->SetScaleX(screen_.cursorDisplay);
    cursorPart_->SetScaleY(screen_.cursorDisplay);
  }
  BuildCursorPages(*cursorPart_);
  AddMousePart();

  const int32_t w = part_.width, h = part_.height;
  TImg current(w, h), full(w, h);
  // imageChanged_ starts true, so the first page stores this picture whole even if no rows have
  // come yet; it is black until they do.
  current.Fill(0xFF000000);
  current_ = &current;
  full_ = &full;
  CaptureBitmap probe(1, 1, screen_.bitsPerPixel);
  const RowDecoder decoder(probe);
  const int32_t stride = ScreenRowStride(screen_.bitsPerPixel, w);
  ScreenRecordReader reader(stream, size, h, stride, static_cast<int32_t>(screen_.cursors.size()));

  ScreenRecord record = reader.Next();
  const int32_t start = record.time();
  int32_t now = start;
  while (!UpdateProgress("", size == 0 ? 100 : static_cast<int32_t>(reader.position() * 100 / size))) {
    if (record.code() == kScreenRecordCursor) {
      cursor_ = record.words[2];
      pointerX_ = record.words[3];
      pointerY_ = record.words[4];
      buttons_ = record.words[5];
      const bool mouse = mousePart_ != nullptr;
      // Pointer data is stored in any case, but makes a page only when something visible depends
      // on it; a button change alone counts only with the mouse part.
      if ((screen_.cursorDisplay != 0 || mouse) &&
          (cursor_ != lastCursor_ || pointerX_ != lastX_ || pointerY_ != lastY_ ||
           (mouse && buttons_ != lastButtons_))) {
        lastCursor_ = cursor_, lastX_ = pointerX_, lastY_ = pointerY_, lastButtons_ = buttons_;
        changed_ = true;
      }
    } else if (record.code() == kScreenRecordRows) {
      // Both row bounds are inclusive, and the record's bytes begin at its first row: for rows 10
      // to 12, row 12 is read at 2 * stride.
      for (int32_t y = record.words[2]; y <= record.words[3]; ++y)
        decoder.Decode(reader.rows() + static_cast<size_t>(y - record.words[2]) * stride, w, current.Row(y));
      imageChanged_ = changed_ = true;
    } else {
      break;
    }
    // The next record is read before this group is closed, but after the current rows are decoded.
    // Consecutive records of one time thus share a page, and the end record closes the last group.
    const ScreenRecord next = reader.Next();
    if (next.code() == kScreenRecordEnd || next.time() != now) {
      now = next.time();
      if (changed_) MakePage(ScreenRecordElapsed(start, now));
    }
    record = next;
  }

  // Done after the loop because patch parts are created during it, later than the cursor and mouse
  // parts.
  if (screen_.cursorDisplay == 0)
    cursorPart_->hidden = true;
  else
    cursorPart_->MoveInZOrder(-2, 100000, nullptr);
  if (mousePart_ != nullptr) mousePart_->MoveInZOrder(-2, 100000, nullptr);
  current_ = full_ = nullptr;
}

void FinishRecordingPart(TObj& part, const WaveFormat* format, TVFile* recordedSound) {
  part.SetPagePos(0);
  part.anim.loopCount = 1;
  part.anim.autoZeroPage = 1;
  if (part.PageCount() > 1) part.anim.animMode = 3;
  if (recordedSound == nullptr || format == nullptr) return;
  // The lead-in: page 1 becomes a copy of page 0 with its placements and time.
  part.InsertPageCopy(1, part.GetPageName(0), -1);
  part.SetPageDuration(1, part.GetPageDuration(0));
  if (part.pageAttributes.pageEffects) part.StorePageEffect(1, part.GetPageEffectWordAt(0));
  std::vector<Placement> copies;
  if (const PlacementList* list = part.PageList(0))
    for (const auto& k : *list) copies.push_back(*k);
  PlacementList& lead = part.EnsurePageList(1);
  for (const Placement& k : copies) lead.push_back(std::make_unique<Placement>(k));

  // With the lead-in at page 0, the page built as n now stands at n + 1, so the sound is placed on
  // page 1.
  TObj& sound = *TObj::CreateChild(part, "Sound", kindSound, 1);
  sound.SetSizeCentered(32, 32, nullptr);
  sound.hidden = true;
  sound.anim.dispAnim = 1;
  sound.anim.autoZeroPage = 1;
  auto* data = dynamic_cast<TSoundObjData*>(sound.kindData.get());
  if (data && data->SoundFile) {
    data->SoundFile->Clear();
    TWaveM::WriteSoundStream(*format, *recordedSound, *data->SoundFile);
    data->Reload(0);
  }
  sound.SetY(0);
}

}  // namespace quillory
