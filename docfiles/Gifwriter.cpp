/*
 * Exports a board as a still or animated GIF with one global palette. SaveGif first renders the
 * pages to gather colours, then steps through the time and draws again whenever the board is
 * flagged as changed. A visibly changed picture becomes the pending frame, written only once the
 * next change or the end of the run tells how long it lasted. The encoders append to the buffer of
 * GifFileWriter, which needs Begin, header, looping block, frames and Finish in that order. Header
 * and frames must get the same colour count, since it sets both the table size and the LZW code
 * size.
 */
#include "docfiles/Gifwriter.h"

#include <algorithm>
#include <cstring>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Jpeg.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "docfiles/Docfiles.h"
#include "docfiles/Saveimage.h"
#include "journal/Services.h"
#include "render/Render.h"
#include "run/Services.h"
#include "run/Simmain.h"

namespace quillory {

namespace {

constexpr uint8_t kTrailer = 0x3B;
constexpr int32_t kMaxCodes = 4096;  // the twelve-bit code space of GIF's LZW
constexpr int32_t kCubeColours = 64;

// Some channel (alpha included) differs by more than 3.
bool ChannelsDiffer(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    // The values are signed because an unsigned difference of -1 would wrap to a huge number and
    // count as a change.
    const int32_t d = static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF);
    if (d > 3 || d < -3) return true;
  }
  return false;
}

// Nearly invisible pixels count as the same whatever their colour.
bool PixelsDiffer(uint32_t a, uint32_t b) {
  if ((a >> 24) <= 7 && (b >> 24) <= 7) return false;
  return ChannelsDiffer(a, b);
}

// The loop setting's number from its text ("0 (連続)", "3"); 0 when it has none.
int32_t LeadingNumberOfLoops(const std::string& text) {
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Capping at each digit keeps the next multiplication within 64 bits, however many digits the
    // text has.
    value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
  }
  return static_cast<int32_t>(value);
}

struct Box {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  void Add(int32_t x, int32_t y) {
    // Zero in both marks an empty box; the first pixel makes both at least 1, so even pixel (0, 0)
    // leaves the mark behind.
    if (right == 0 && bottom == 0) {
      left = x, top = y, right = x + 1, bottom = y + 1;
      return;
    }
    left = std::min(left, x), top = std::min(top, y);
    right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
  }
};

// With transparency the frame replaces the whole picture, so its box holds every pixel it shows;
// otherwise the box of the pixels that changed visibly.
Box FrameBox(const TImg& frame, const TImg& previous, bool transparent) {
  Box box;
  for (int32_t y = 0; y < frame.height(); ++y) {
    const uint32_t* now = frame.Row(y);
    const uint32_t* before = previous.Row(y);
    for (int32_t x = 0; x < frame.width(); ++x) {
      // A transparent frame is cleared away before the next one (disposal 2), so unchanged pixels
      // have to be sent again as well.
      const bool counts = transparent ? (now[x] >> 24) > 0 : PixelsDiffer(now[x], before[x]);
      if (counts) box.Add(x, y);
    }
  }
  // Nothing shows, for instance when a transparent picture has become empty. One pixel still makes
  // a valid frame, which is needed to end the picture before it.
  if (box.right == 0) box = {0, 0, 1, 1};
  return box;
}

// The colours of the cube every animation may need: each channel one of 0, 85, 170 and 255.
uint32_t CubeColour(int32_t k) {
  // The index is read as three base-4 digits, red lowest: 7 is 3 + 1 * 4, so red 255, green 85,
  // blue 0.
  const uint32_t r = static_cast<uint32_t>(k % 4) * 255 / 3;
  const uint32_t g = static_cast<uint32_t>((k / 4) % 4) * 255 / 3;
  const uint32_t b = static_cast<uint32_t>((k / 16) % 4) * 255 / 3;
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

void PutU16(std::vector<uint8_t>& out, int32_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Packs codes least significant bit first into sub-blocks of at most 255 bytes.
class CodePacker {
 public:
  explicit CodePacker(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t code, int32_t bits) {
    // Fewer than 8 bits are left over from the call before and a code has at most 12, so the
    // accumulator never overflows. A 9-bit code put into an empty packer writes one byte and
    // leaves one bit.
    acc_ |= static_cast<uint64_t>(code) << filled_;
    filled_ += bits;
    while (filled_ >= 8) {
      PutByte(static_cast<uint8_t>(acc_ & 0xFF));
      acc_ >>= 8;
      filled_ -= 8;
    }
  }
  // The last partial byte, the last sub-block and the block end.
  void Finish() {
    if (filled_ > 0) PutByte(static_cast<uint8_t>(acc_ & 0xFF));
    acc_ = 0;
    filled_ = 0;
    FlushBlock();
    out_.push_back(0);
  }

 private:
  void PutByte(uint8_t byte) {
    block_[blockSize_++] = byte;
    if (blockSize_ == 255) FlushBlock();
  }
  void FlushBlock() {
    // A block of length zero would be read as the end of the image data.
    if (blockSize_ == 0) return;
    out_.push_back(static_cast<uint8_t>(blockSize_));
    out_.insert(out_.end(), block_, block_ + blockSize_);
    blockSize_ = 0;
  }

  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  int32_t filled_ = 0;
  uint8_t block_[255] = {};
  int32_t blockSize_ = 0;
};

// The string table of the encoder: (prefix code, next index) to code, open addressing at most half
// full, emptied at every clear code.
class LzwTable {
 public:
  LzwTable() : keys_(kSlots), codes_(kSlots) {}
  void Clear() { std::fill(keys_.begin(), keys_.end(), 0u); }
  // The code of the string, or -1 with `slot` where it goes.
  int32_t Find(uint32_t key, uint32_t& slot) const {
    // Multiplicative hashing: the top 13 bits of the product choose the slot, and collisions move
    // on to the next one, wrapping at the end. The search ends because the table always has empty
    // slots.
    slot = (key * 2654435761u) >> (32 - kBits);
    while (keys_[slot] != 0) {
      if (keys_[slot] == key + 1) return codes_[slot];
      slot = (slot + 1) & (kSlots - 1);
    }
    return -1;
  }
  void Insert(uint32_t slot, uint32_t key, int32_t code) {
    // `slot` must come from a Find of the same key with no insertion in between. Keys stay below
    // 2^20, so key + 1 never becomes the empty mark 0.
    keys_[slot] = key + 1;
    codes_[slot] = static_cast<uint16_t>(code);
  }

 private:
  static constexpr int32_t kBits = 13;
  static constexpr uint32_t kSlots = 1u << kBits;
  std::vector<uint32_t> keys_;  // key + 1; 0 is an empty slot
  std::vector<uint16_t> codes_;
};

}  // namespace

int32_t GifTableBits(int32_t colours) {
  // Five colours give 3 bits, a table of eight entries; the count stops at 8 because indices are
  // single bytes.
  int32_t bits = 1;
  while (bits < 8 && (1 << bits) < colours) ++bits;
  return bits;
}

void AppendGifLzw(const uint8_t* indices, size_t count, int32_t colours, std::vector<uint8_t>& out) {
  // GIF allows no minimum code size below 2, even for two colours. Then 4 is the clear code, 5 the
  // end code, codes start at 3 bits and the first string gets 6.
  const int32_t minCodeSize = std::max(2, GifTableBits(colours));
  const int32_t clearCode = 1 << minCodeSize;
  out.push_back(static_cast<uint8_t>(minCodeSize));
  CodePacker packer(out);
  LzwTable table;
  table.Clear();
  int32_t codeSize = minCodeSize + 1;
  int32_t lastCode = clearCode + 1;  // the highest code in use
  packer.Put(static_cast<uint32_t>(clearCode), codeSize);
  // An empty image still gets its clear and end codes; going on would read indices[0], which does
  // not exist.
  if (count == 0) {
    packer.Put(static_cast<uint32_t>(clearCode + 1), codeSize);
    packer.Finish();
    return;
  }
  int32_t current = indices[0];
  for (size_t i = 1; i < count; ++i) {
    const uint8_t next = indices[i];
    const uint32_t key = (static_cast<uint32_t>(current) << 8) | next;
    uint32_t slot = 0;
    const int32_t found = table.Find(key, slot);
    if (found >= 0) {
      // The string so far plus this pixel is known, so it grows and nothing is written yet.
      current = found;
      continue;
    }
    packer.Put(static_cast<uint32_t>(current), codeSize);
    table.Insert(slot, key, ++lastCode);
    // The decoder learns each string one code later than the encoder, so the width grows only when
    // the code just assigned no longer fits. With 9-bit codes that is at 512, not at 511.
    if (lastCode >= (1 << codeSize)) ++codeSize;
    // Clearing at 4095 keeps the width at 12 bits, as code 4096 would need 13. The clear code
    // itself still goes out in the old width, so the reset has to follow it.
    if (lastCode == kMaxCodes - 1) {
      // The table is full: start a new one rather than go on with stale strings.
      packer.Put(static_cast<uint32_t>(clearCode), codeSize);
      table.Clear();
      codeSize = minCodeSize + 1;
      lastCode = clearCode + 1;
    }
    // The pixel that broke the match begins the next string, also after a clear; it has not been
    // written yet.
    current = next;
  }
  packer.Put(static_cast<uint32_t>(current), codeSize);
  packer.Put(static_cast<uint32_t>(clearCode + 1), codeSize);
  packer.Finish();
}

void AppendGifFrame(const GifFrame& frame, int32_t colours, std::vector<uint8_t>& out) {
  // GIF counts hundredths of a second. 700000 ms are 70000 hundredths, written as one frame of
  // 65535 and the same frame again with 4465. The loop tests at its end, so a frame without delay
  // is still written once.
  int64_t remaining = std::max<int64_t>(frame.delayMs, 0) / 10;
  do {
    const int64_t delay = std::min(remaining, kGifMaxDelay);
    remaining -= delay;
    // The packed byte holds the disposal from bit 2 up and the transparency flag in bit 0, so a
    // transparent frame with disposal 2 gives 9. The last two bytes are the transparent index 0
    // and the terminator.
    const uint8_t control[] = {0x21,
                               0xF9,
                               0x04,
                               static_cast<uint8_t>(frame.disposal * 4 + (frame.transparent ? 1 : 0)),
                               static_cast<uint8_t>(delay & 0xFF),
                               static_cast<uint8_t>((delay >> 8) & 0xFF),
                               0x00,
                               0x00};
    out.insert(out.end(), std::begin(control), std::end(control));
    out.push_back(0x2C);
    PutU16(out, frame.left);
    PutU16(out, frame.top);
    PutU16(out, frame.width);
    PutU16(out, frame.height);
    // No local colour table and no interlacing: the indices refer to the global table.
    out.push_back(0x00);
    AppendGifLzw(frame.indices.data(), frame.indices.size(), colours, out);
  } while (remaining > 0);
}

bool GifFileWriter::Begin(const std::string& path) {
  file_.reset();
  std::optional<platform::FileReplacement> file = platform::FileReplacement::Begin(
      path, platform::FileShare::Read, platform::TargetHeld::ByOthersRefused);
  if (file) file_.emplace(std::move(*file));
  ok_ = file_.has_value();
  buffer_.clear();
  written_ = 0;
  return ok_;
}

void GifFileWriter::WriteHeader(int32_t width, int32_t height, const Palette768& palette, int32_t colours) {
  const int32_t bits = GifTableBits(colours);
  const char signature[] = "GIF89a";
  buffer_.insert(buffer_.end(), signature, signature + 6);
  PutU16(buffer_, width);
  PutU16(buffer_, height);
  // The low three bits hold the table bits less one. Five colours give 0x82, a table of eight
  // entries: 15 bytes from the palette, then 9 zero bytes, because a reader expects the full power
  // of two.
  buffer_.push_back(static_cast<uint8_t>(0x80 + bits - 1));
  buffer_.push_back(0);
  buffer_.push_back(0);
  const size_t used = static_cast<size_t>(std::clamp(colours, 0, 256)) * 3;
  buffer_.insert(buffer_.end(), palette.begin(), palette.begin() + static_cast<std::ptrdiff_t>(used));
  buffer_.insert(buffer_.end(), (size_t{3} << bits) - used, 0);
  Flush();
}

void GifFileWriter::WriteLoopBlock(int32_t loops) {
  if (loops == 1) return;
  // The file stores the repeats after the first pass, so 3 loops become 2, while 0 means endless;
  // negative settings also count as endless.
  const int32_t repeats = loops <= 0 ? 0 : loops - 1;
  const uint8_t head[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S',  'C',
                          'A',  'P',  'E',  '2', '.', '0', 0x03, 0x01};
  buffer_.insert(buffer_.end(), std::begin(head), std::end(head));
  PutU16(buffer_, repeats);
  buffer_.push_back(0);
  Flush();
}

void GifFileWriter::WriteFrame(const GifFrame& frame, int32_t colours) {
  AppendGifFrame(frame, colours, buffer_);
  Flush();
}

bool GifFileWriter::Finish() {
  // May also be called after a failed Begin: Flush then only drops the bytes and the result is
  // false.
  buffer_.push_back(kTrailer);
  Flush();
  const bool done = ok_ && file_ && file_->Commit();
  file_.reset();
  ok_ = false;
  return done;
}

void GifFileWriter::Flush() {
  if (ok_ && !buffer_.empty())
    ok_ = platform::WriteFully(file_->fd(), buffer_.data(), buffer_.size(), written_);
  // `written_` is the file offset of the next write. The buffer is emptied after a failure too, so
  // the remaining frames do not pile up in memory.
  written_ += buffer_.size();
  buffer_.clear();
}

void DitherGifAlpha(TImg& image) {
  if (!image.HasPixels()) return;
  const int32_t width = image.width();
  for (int32_t r = 0; r < image.height(); ++r) {
    uint32_t* row = image.Row(r);
    for (int32_t x = 0; x < width; ++x) {
      const int64_t i = static_cast<int64_t>(r) * width + x;
      const uint32_t a = row[x] >> 24;
      // The pattern follows the running index, not the column. At width 4 and alpha 100, row 0
      // keeps columns 0 and 2, and row 1 (indices 4 to 7) keeps columns 1 and 3.
      const bool rowOdd = (r & 1) != 0, indexOdd = (i & 1) != 0;
      bool clear = false;
      if (a > 192) continue;
      if (a < 15)
        clear = true;
      else if (a < 64)
        clear = rowOdd || indexOdd;
      else if (a < 128)
        clear = rowOdd != indexOdd;
      else
        clear = rowOdd && indexOdd;
      // Only the alpha goes to zero, which is what FrameBox tests to leave a pixel out of a
      // transparent frame.
      if (clear) row[x] &= 0x00FFFFFFu;
    }
  }
}

bool GifFramesDiffer(const TImg& a, const TImg& b) {
  // Most steps change nothing: equal runs go at memcmp's speed, and only runs with a differing byte are
  // looked at pixel by pixel.
  constexpr size_t kRun = 1024;
  // The count comes from `a` alone, so both pictures must have the same size.
  const size_t count = static_cast<size_t>(a.width()) * a.height();
  const uint32_t* pa = a.pixels();
  const uint32_t* pb = b.pixels();
  for (size_t start = 0; start < count; start += kRun) {
    const size_t n = std::min(kRun, count - start);
    if (std::memcmp(pa + start, pb + start, n * 4) == 0) continue;
    for (size_t i = start; i < start + n; ++i)
      if (pa[i] != pb[i] && PixelsDiffer(pa[i], pb[i])) return true;
  }
  return false;
}

GifFrame TakeGifFrame(const TImg& frame, TImg& previous, bool first, bool transparent,
                      TCompressColorF& quantiser, std::vector<uint8_t>& indices) {
  const int32_t width = frame.width();
  const Box box = first ? Box{0, 0, width, frame.height()} : FrameBox(frame, previous, transparent);
  // The box must be found before this copy: afterwards both pictures are equal and no change would
  // show. `indices` must already have one entry per pixel, as its size sets how much is copied.
  std::copy(frame.pixels(), frame.pixels() + indices.size(), previous.pixels());
  quantiser.MapPixels(frame, indices.data(), transparent);
  GifFrame taken{.left = box.left,
                 .top = box.top,
                 .width = box.right - box.left,
                 .height = box.bottom - box.top,
                 .delayMs = 0,
                 .transparent = transparent,
                 .disposal = transparent ? 2 : 1,
                 .indices = {}};
  taken.indices.reserve(static_cast<size_t>(taken.width) * taken.height);
  for (int32_t y = box.top; y < box.bottom; ++y) {
    // The whole picture was mapped, so the box is cut out row by row: at width 100, a box from 10
    // to 30 takes entries y * 100 + 10 to y * 100 + 29.
    const uint8_t* row = indices.data() + static_cast<size_t>(y) * width;
    taken.indices.insert(taken.indices.end(), row + box.left, row + box.right);
  }
  return taken;
}

bool TSaveImageF::SaveGif(const std::string& given, bool animated, int32_t width, int32_t height) {
  if (part == nullptr) return false;
  const size_t slash = given.rfind('/');
  const size_t dot = given.rfind('.');
  // A dot in a folder name is no extension: "a.b/pic" becomes "a.b/pic.gif".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string path = hasExtension ? given : given + ".gif";
  TObj* const source = part;
  SetProgressTitle("画像ﾌｧｲﾙ保存 - " + part->name, true);
  UpdateProgress("", 0);
  TObj* root = part;
  while (root->parent) root = root->parent;
  const uint32_t background = root->container ? root->container->header.backgroundColor : 0xFFFFFF;
  const bool transparent = animated ? movie.GIFTrColorCBox2 : image.GIFTrColorCBox;
  // The range keeps the step of 1000 / fps between 10 and 1000 ms, so the time loop always moves
  // on.
  const int32_t fps = std::clamp(movie.FPSUpDown, 1, 100);
  const uint32_t fill = transparent ? 0 : (0xFF000000u | background);

  TImg frame(width, height), previous(width, height);
  if (!PictureSizeAllowed(width, height) || !frame.HasPixels() || !previous.HasPixels()) {
    SetProgressTitle("", false);
    return false;
  }
  std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
  std::vector<int32_t> durations;
  // Must come before the total is summed, which counts the extended durations; they are put back
  // on `source` at the end.
  ExtendPageDurationsForExport(*source, durations);
  int64_t total = 0;
  for (int32_t i = 0; i < source->PageCount(); ++i) total += std::max(source->GetPageDuration(i), 0);
  std::unique_ptr<TObj> clone;
  // The running board is exported through a clone, because hiding parts, setting flags and the
  // offline run would otherwise act on the board in use. `part` points to the clone until the end.
  if (animated && source == RunService().RunningRoot()) {
    clone = CloneWithInk(*source, true);
    part = clone.get();
  }
  std::vector<TObj*> hiddenParts;
  if (animated) HideRecSoundMidiParts(*part, hiddenParts);
  const double zoomX = part->width > 0 ? static_cast<double>(width) / part->width : 1.0;
  const double zoomY = part->height > 0 ? static_cast<double>(height) / part->height : 1.0;
  auto render = [&](double pagePos) {
    frame.Fill(fill);
    DrawTreeToImage(*part, *part, frame, pagePos, zoomX, zoomY);
    if (transparent) DitherGifAlpha(frame);
  };

  TCompressColorF quantiser;
  quantiser.Init();
  if (!animated) {
    render(-1);
    quantiser.AddColors(frame);
  } else {
    for (int32_t i = 0; i < part->PageCount(); ++i) {
      render(i);
      quantiser.AddColors(frame);
    }
    // Colours that only the run brings (moving parts, pointers) find a near entry in the cube.
    if (int64_t{width} * height < 256) {
      TImg cube(kCubeColours, 1);
      for (int32_t k = 0; k < kCubeColours; ++k) cube.pixels()[k] = CubeColour(k);
      quantiser.AddColors(cube);
    } else {
      // `frame` serves as scratch space here and is filled anew before each drawing. The cube
      // repeats over all pixels, so at 640 x 480 each of its colours appears 4800 times; smaller
      // pictures use a strip with each colour once.
      const size_t count = static_cast<size_t>(width) * height;
      for (size_t p = 0; p < count; ++p)
        frame.pixels()[p] = CubeColour(static_cast<int32_t>(p % kCubeColours));
      quantiser.AddColors(frame);
    }
  }
  Palette768 palette{};
  const int32_t colours = quantiser.BuildPalette(palette, transparent);

  GifFileWriter writer;
  if (writer.Begin(path)) {
    writer.WriteHeader(width, height, palette, colours);
    // The upper limit of 65536 loops becomes 65535 repeats, the most that the block's 16 bits can
    // hold.
    if (animated) writer.WriteLoopBlock(std::clamp(LeadingNumberOfLoops(movie.LoopCountCBox), 0, 65536));
    TSimMainF* const engine = animated ? SimMain() : nullptr;
    if (engine) engine->BeginOfflineRun(*part, 0);
    // Raises the flag that the loop tests, so the first step draws even if nothing has changed
    // yet.
    part->SetChangeFlags(part->changeFlags | cfExported);
    GifFrame pending;
    int64_t pendingTime = 0;
    bool hasPending = false;
    int64_t t = 0, t10 = 0;
    while (t < total) {
      if (part->changeFlags & cfExported) {
        // Cleared before drawing, so that a change raised from here on is seen at the next step.
        part->changeFlags &= static_cast<uint8_t>(~cfExported);
        frame.Fill(fill);
        if (animated)
          DrawViewToImage(*part, frame, zoomX, zoomY);
        else
          DrawTreeToImage(*part, *part, frame, -1, zoomX, zoomY);
        JournalService().DrawRecordingPointers(frame, frame.placeRect());
        if (transparent) DitherGifAlpha(frame);
        if (!hasPending || GifFramesDiffer(frame, previous)) {
          if (hasPending) {
            pending.delayMs = t10 - pendingTime;
            writer.WriteFrame(pending, colours);
          }
          pending = TakeGifFrame(frame, previous, !hasPending, transparent, quantiser, indices);
          pendingTime = t10;
          hasPending = true;
        }
      }
      ProcessMessagesGuarded();
      t += 1000 / fps;
      // Rounded down to GIF's hundredths from the exact time, so the rounding does not add up: at
      // 30 fps, 33, 66 and 99 become 30, 60 and 90.
      t10 = t / 10 * 10;
      if (!animated) break;
      if (UpdateProgress("GIF保存 (ファイル出力中） ", static_cast<int32_t>(t * 90 / total))) {
        exportError = true;
        break;
      }
      // The run moves to the same rounded time that the next picture is stamped with.
      if (engine) engine->AdvanceOfflineRun(static_cast<int32_t>(std::min<int64_t>(t10, INT32_MAX)));
    }
    if (engine) engine->EndOfflineRun();
    // The last picture has no successor to end it, so it lasts until the time reached; a still
    // picture is written here too.
    if (hasPending && pendingTime < t10) {
      pending.delayMs = t10 - pendingTime;
      writer.WriteFrame(pending, colours);
    }
  }
  const bool written = writer.Finish();
  quantiser.Release();
  // The list may point into the clone, so the parts are shown again before the clone is given up
  // for deletion.
  for (TObj* hidden : hiddenParts) hidden->hidden = false;
  if (clone) RunService().DeleteLater(clone, nullptr);
  part = source;
  source->RestorePageDurations(durations);
  SetProgressTitle("", false);
  return written;
}

}  // namespace quillory
