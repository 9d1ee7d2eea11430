// The program's raster image: 32-bit pixels 0xAARRGGBB with straight alpha, placed in a coordinate space
// of its own, possibly as a window onto a larger stored picture.
//
// One owner frees each image. Every operation does nothing on an image without a pixel store (the empty
// image, or one whose allocation failed); rectangles are right- and bottom-exclusive and clipped by the
// fills, tints and bounds operations. The compositing operations are defined in Imgdraw.cpp, the stored
// forms in Imageblob.cpp, the picture files in Picfile.cpp, the bitmap exchange in Imgqt.cpp, background
// removal in Imgbackground.cpp and the text image in Imgtext.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/Rect.h"

class QImage;
class QPainter;

namespace quillory {

class TVFile;

// One sample of `TImg::SampleBilinear`: the packed pixel and its four channels.
struct BilinearSample {
  uint32_t pixel = 0;
  int32_t a = 0, r = 0, g = 0, b = 0;
};

// The process-wide switch that makes the affine draw always sample nearest (set by the renderers).
bool& FastDrawFlag();

// Size of the icon body `TImg::QuantizeToIcon` writes.
inline constexpr size_t kIconBodySize = 2176;

class TImg {
 public:
  // A transparent w x h image on the centred rectangle; the empty image when either side is not positive.
  TImg(int32_t width, int32_t height);
  // The empty image.
  TImg() = default;
  TImg(const TImg&) = delete;
  TImg& operator=(const TImg&) = delete;
  ~TImg();

  // As TImg(width, height), then a nearest-neighbour copy of `source` (which must have pixels).
  static std::unique_ptr<TImg> CreateScaled(int32_t width, int32_t height, const TImg& source);
  // A transparent image covering exactly the rectangle.
  static std::unique_ptr<TImg> CreateInRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // An image covering exactly the rectangle, every pixel `colour` (written once).
  static std::unique_ptr<TImg> CreateFilledInRect(const TRect& rect, uint32_t colour);
  // An image on `place`, filled with the part of the raw picture of `stored` in `stream` that it meets;
  // pixels outside that part are transparent. Reads only the rows of the window.
  static std::unique_ptr<TImg> CreateFromStreamRegion(TVFile* stream, const TRect& stored,
                                                      const TRect& place);
  // Same size, rectangles, pixels and source stream; quality 0.
  static std::unique_ptr<TImg> CreateCopy(const TImg& source);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool HasPixels() const { return pixels_ != nullptr; }
  uint32_t* pixels() { return pixels_.get(); }
  const uint32_t* pixels() const { return pixels_.get(); }
  uint32_t* Row(int32_t y) { return pixels_.get() + static_cast<size_t>(y) * width_; }
  const uint32_t* Row(int32_t y) const { return pixels_.get() + static_cast<size_t>(y) * width_; }
  const TRect& placeRect() const { return placeRect_; }
  const TRect& storedRect() const { return storedRect_; }
  TVFile* source() const { return source_; }
  int32_t quality() const { return quality_; }
  void SetQuality(int32_t quality) { quality_ = quality; }
  // Moves the placement rectangle to start at (left, top), keeping its size and the pixels.
  void MovePlaceRect(int32_t left, int32_t top) {
    placeRect_ = {left, top, left + placeRect_.Width(), top + placeRect_.Height()};
  }

  // Places the image on `place` for pixels the caller writes before it reads them: the store is kept
  // when it holds them and is less than twice their size (its pixels then stay as they lie in memory),
  // else replaced by a cleared one. The empty image on memory shortage. A draw that reads a region of
  // another size every time then neither allocates nor clears.
  void Reshape(const TRect& place);

  // --- pixels (Img.cpp) ---
  // Sets every pixel to the colour (0 clears); returns the image.
  TImg& Fill(uint32_t colour);
  void FillRect(const TRect& rect, uint32_t colour);
  // One-pixel outline of the rect, each line only where it lies inside the image.
  void FrameRect(const TRect& rect, uint32_t colour);
  void FillDiamond(const TRect& rect, uint32_t colour);
  // The rect's right and bottom are inclusive here.
  void FillEllipse(const TRect& rect, uint32_t colour);
  // Blends the colour at `opacity` over the visible pixels of the rect; never lowers an alpha.
  void TintRect(const TRect& rect, uint32_t colour, int32_t opacity);
  // The pixel at a point of the coordinate space; 0 outside.
  uint32_t GetPixel(int32_t x, int32_t y) const;
  // True when no pixel has a non-zero alpha (and for an image without pixels).
  bool IsTransparent() const;
  // Bounds of the pixels with non-zero alpha; (0, b, 0, b) when there are none.
  TRect GetOpaqueBounds() const;
  // Crops or pads around the centre to w x h (w x h <= 0 empties the image). Replaces the store.
  void ResizeCanvas(int32_t w, int32_t h);
  // Bilinear resize to w x h on the centred rectangle. Replaces the store.
  void Resample(int32_t w, int32_t h);
  // The bilinear sample at (x, y) in 1/1024 pixel of buffer coordinates.
  BilinearSample SampleBilinear(int32_t x, int32_t y) const;
  // As SampleBilinear inside [-1024, width x 1024] x [-1024, height x 1024], else all zero.
  BilinearSample SampleBilinearClamped(int32_t x, int32_t y) const;
  // Box average of this image into the destination's existing (not larger) size.
  void DownscaleTo(TImg& dest) const;

  // --- the class library's bitmap and canvas (Imgqt.cpp) ---
  // Takes size and pixels of the bitmap (converted to 32 bits in place when it has another format);
  // `opaque` forces every alpha to 255.
  void AssignFromBitmap(QImage& bitmap, bool opaque);
  // Copies each row into the bitmap's scanline; the bitmap is 32-bit and at least the image's size.
  void AssignToBitmap(QImage& bitmap) const;
  // Draws the colour channels scaled (nearest) into the rectangle of the canvas; bounded temporary.
  void DrawToCanvas(QPainter& canvas, int32_t left, int32_t top, int32_t right, int32_t bottom) const;
  void DrawToCanvasRect(QPainter& canvas, const TRect& rect) const;

  // --- compositing (Imgdraw.cpp); the source is this image unless noted ---
  // Over operation at 1:1: source pixel (0, 0) at (rect.left, rect.top), clipped to the destination.
  // Runs 16 pixels a step with AVX-512, 8 with AVX2, 4 with neither: whole opaque steps at opacity 255 cost
  // a copy, others about 0.2 ns a pixel onto opaque pixels and 0.35 ns onto translucent ones with AVX-512
  // (0.5 and 0.8 with AVX2 at 3 GHz).
  void DrawTo(TImg& dest, const TRect& rect, int32_t opacity) const;
  // Fills the rect (inside the destination) with copies of the source at full opacity.
  void TileTo(TImg& dest, const TRect& rect) const;
  // Composites the block of the rect's size starting at source pixel index `offset`; no clipping.
  void DrawPartTo(TImg& dest, const TRect& rect, int32_t opacity, int32_t offset) const;
  // Called on the destination: weighted blend of `source` centred at (x, y).
  void StampCentered(int32_t x, int32_t y, const TImg& source);
  // Draws through a destination-to-source matrix (m11, m12, dx, m21, m22, dy) into the clip rect, which
  // lies inside the destination; nearest or bilinear sampling. Visits only the columns that sample the
  // source. A clip above 2^19 pixels is shared among worker threads kept for the process, one per 2^18
  // pixels up to the CPUs the process may use; the call returns when all its rows are done. About 5 ns per
  // bilinear pixel of a turned opaque picture on one core (AVX2 at 3 GHz).
  void DrawAffine(TImg& dest, const TRect& clip, const double matrix[6], int32_t opacity, double offsetX,
                  double offsetY) const;
  void DrawAffine2(TImg& dest, const TRect& clip, const double matrix[6], int32_t opacity, double offsetX,
                   double offsetY) const;
  // Called on the destination: 17-level text coverage of a 1-bit bitmap at 4x resolution (rows of
  // `stride` bytes), OR-ed into pixels the caller cleared; `colour` is a class-library colour value.
  void DrawMask4x(const uint8_t* bits, int32_t stride, uint32_t colour, int32_t x, int32_t y, int32_t w,
                  int32_t h, bool vertical, bool inverted);
  // Called on the destination: 5-level blended text coverage of a 1-bit bitmap at 2x; colour 0x00RRGGBB.
  void BlendMask2x(const uint8_t* bits, int32_t stride, uint32_t colour, int32_t x, int32_t y, int32_t w,
                   int32_t h, bool inverted);
  // Called on the destination (the burn-in of a part into a background picture): each pixel (i, j) of its
  // placement coordinates whose point (m0 i + m1 j + m2, m3 i + m4 j + m5), computed in doubles, lies in
  // the sample's placement rectangle takes the sample's bilinear value there (as SampleBilinear, 1/1024
  // pixel, truncated) by BurnOver. Visits only the columns of each row that land in the sample; shares the
  // affine draw's sampling loops and worker threads (a destination above 2^19 pixels). A destination at the
  // sample's scale along its rows, unturned (m0 = 1, m1 = m3 = 0) and on the 1/1024 grid across, has a
  // loop of its own that samples and composites in one pass: about a third of the affine draw's time for
  // a turned opaque part.
  void BurnSampled(const TImg& sample, const double matrix[6]);

  // --- stored forms (Imageblob.cpp) ---
  // Sets source, stored rect and quality 0; reads the window of the raw picture into the existing pixels.
  void ReloadRegion(TVFile* stream, int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Sets source and both rectangles (new cleared store when the size changed), then reads the window.
  void LoadRegion(TVFile* stream, int32_t sLeft, int32_t sTop, int32_t sRight, int32_t sBottom, int32_t pLeft,
                  int32_t pTop, int32_t pRight, int32_t pBottom);
  // Writes the window into the raw picture of the stored rect, leaving it exactly W x H x 4 bytes (plus
  // one zero byte when `extraByte`).
  void SaveRegion(TVFile* stream, bool extraByte);
  // Reads an ImageBlob into the image of its current size; other or damaged data is read tolerantly and
  // the stream rewritten as a blob at quality 100 (left alone when the image has no pixels). Returns the
  // quality. Costs one JPEG decode and a pass over the pixels.
  int32_t LoadFromStream(TVFile* stream);
  // Reads an ImageBlob from memory; damaged data gives a transparent image and 100.
  int32_t LoadFromMemory(const uint8_t* data, size_t length);
  // The fallback reader: current and legacy blobs and raw pictures.
  int32_t LoadFromStreamTolerant(TVFile* stream);
  // Clears the stream and writes the image as an ImageBlob at `quality` (1-100); costs one JPEG encode.
  // Nothing is written (the stream keeps its bytes) when the image has no pixels or encoding fails.
  void SaveToStream(TVFile* stream, int32_t quality);
  // The image as an ImageBlob at `quality` (1-100), in a buffer of the calling thread that its next
  // encode reuses; empty when the image has no pixels or encoding fails. Costs one JPEG encode.
  std::span<const uint8_t> EncodeBlob(int32_t quality);

  // --- picture files (Picfile.cpp); false leaves the image unchanged unless noted ---
  // A BMP file with its optional "_M" mask file; keepSize needs the file to have the image's size. An
  // unreadable mask gives false with the picture loaded, opaque where the file had no fourth byte.
  bool LoadBmpFile(const std::string& path, bool keepSize);
  // A JPEG file; keepSize scales it (nearest) into the image's size; the mask is read only without it.
  // An unreadable mask gives false with the picture loaded and opaque.
  bool LoadJpegFile(const std::string& path, bool keepSize);
  // A PNG file with its transparency; the image takes the file's size through ResizeCanvas.
  bool LoadPngFile(const std::string& path);
  // Writes the colour channels as a baseline JPEG (quality < 0 means 100); false on a write error, which
  // may leave part of the file.
  bool SaveJpegFile(const std::string& path, int32_t quality) const;
  // The same JPEG bytes at the stream's position, which advances past them.
  bool SaveJpegToStream(TVFile* stream, int32_t quality) const;
  // Writes an 8-bit RGB (or RGBA with `withAlpha`) PNG; false on a write error.
  bool SavePngFile(const std::string& path, bool withAlpha) const;
  // The 2176-byte icon body of a 32 x 32 image; false (nothing written) for any other size.
  bool QuantizeToIcon(uint8_t* out) const;

  // --- background removal (Imgbackground.cpp) and text (Imgtext.cpp); nothing in the player ---
  // Flags bit 2: RemoveOuterBackground; then bit 1: ColorToAlpha with the key colour (0x00RRGGBB).
  void MakeBackgroundTransparent(int32_t flags, uint32_t keyColour);
  // Turns the key colour into transparency and unmixes it from partly covered pixels; never raises an
  // alpha.
  void ColorToAlpha(uint32_t keyColour);
  // Clears the background colour connected to the border and softens the new edge; never raises an
  // alpha. Costs a byte per pixel and a 1 MiB histogram for the call; on memory shortage the image is
  // left unchanged.
  void RemoveOuterBackground();
  // Draws one line of text over the image in "ＭＳゴシック" at the class-library font height
  // `fontHeight` of a twice-as-large bitmap, anti-aliased from it, in the colour (0x00RRGGBB), from the
  // left edge or centred. Costs a bitmap of 16 bytes per pixel; on memory shortage nothing is drawn.
  void DrawText(const std::string& text, int32_t fontHeight, uint32_t colour, bool centred);

 private:
  struct FreeStore {
    void operator()(uint32_t* p) const;
  };

  // Replaces the store with one of w x h pixels (cleared when asked) and sets the size; on memory
  // shortage (after releasing caches and one retry, with the message shown) the image becomes empty.
  bool Allocate(int32_t w, int32_t h, bool clear);
  void MakeEmpty();

  int32_t width_ = 0;
  int32_t height_ = 0;
  std::unique_ptr<uint32_t[], FreeStore> pixels_;
  size_t storePixels_ = 0;  // the store's size, the two spare rows included
  TRect placeRect_;
  TRect storedRect_;
  TVFile* source_ = nullptr;
  int32_t quality_ = 0;
};

// The weighted over rule of TImg::StampCentered for one pixel: `source` (alpha above 0) over `dest`.
uint32_t StampOver(uint32_t dest, uint32_t source);

// The straight-alpha over rule of TImg::BurnSampled for one pixel: a transparent sample leaves the pixel,
// an opaque sample or a transparent pixel takes the sample; otherwise channels mix by the sample's share of
// the resulting alpha, rounded.
uint32_t BurnOver(uint32_t pixel, uint32_t sample);

// The allocator of pixel stores: returns `bytes` bytes (zeroed when `clear`) from AllocStore, or nullptr.
// Tests replace it with one returning malloc blocks to simulate memory shortage; returns the previous one.
using PixelAllocator = void* (*)(size_t bytes, bool clear);
PixelAllocator SetPixelAllocator(PixelAllocator allocator);

}  // namespace quillory
