// TPartPicture: one picture stream of a part, "<path><suffix>" in the document container, covering the
// part's centred rectangle of w x h pixels (the part's size):
//
//   length            meaning
//   0-4               one colour for the whole part, bytes B, G, R, A (missing bytes read 0)
//   exactly w*h*4     raw pixels, rows top first (the working form while a document is open)
//   any other         an ImageBlob (core/Imageblob.h), written by the compression passes and turned raw
//                     on first use; a blob that happens to be w*h*4 bytes long gets 4 zero bytes appended
//
// Shape parts keep one such picture, tool parts two (picture and hit mask). The raw form lets a draw read
// only the rows and columns it shows.
// A part whose size does not fit (board/Kinddata.h, PictureSizeFits) draws nothing, reads its picture as
// an empty image and keeps the stream as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Rect.h"

namespace quillory {

class TObj;
class TImg;
class TPFile;
class TVFile;
struct DrawTransform;

class TPartPicture {
 public:
  // Binds the stream "<path><suffix>" of `owner` (none without a document container).
  TPartPicture(TObj& owner, const char* suffix);
  ~TPartPicture();
  TPartPicture(const TPartPicture&) = delete;
  TPartPicture& operator=(const TPartPicture&) = delete;

  // After a rename: binds the stream under the part's new path.
  void Reopen();
  std::string Name() const;
  TVFile* stream() const { return stream_.get(); }
  // Longer than 4 bytes and not the part's raw size.
  bool IsCompressed();
  // The picture on `place` from the rows of the picture stored on `stored`; pixels outside it are
  // transparent. A compressed picture is decoded and stored raw first (left as it is when memory for the
  // decode runs out: the region then reads transparent). Empty without a container or when the part's
  // size does not fit.
  std::unique_ptr<TImg> LoadRegion(const TRect& stored, const TRect& place);
  // Writes the image's pixels as the whole raw picture.
  void StoreRaw(TImg& image);
  // Crops or pads the picture from the part's centred rectangle to `rect` (part-centred), pixels keeping
  // their place; nothing when the rectangle is the part's or memory for the new picture runs out.
  void Resize(const TRect& rect);
  // For one save: a raw picture moves to ":" + its name (appended to `names`) and its ImageBlob at
  // quality q takes the name; a compressed one stays. Costs one encode.
  void StoreForSave(int32_t q, std::vector<std::string>& names);
  // Replaces a raw picture by its ImageBlob at quality q. Costs one encode.
  void Compress(int32_t q);
  // Draws the picture into `target` within `clip` (target pixels), through `t`, at opacity 0-255, reading
  // only the part of the picture that lands in the clip.
  void Draw(TImg& target, const TRect& clip, const DrawTransform& t, int32_t opacity);

 private:
  TPFile* File() const;
  int64_t RawBytes() const;
  TRect PartRect() const;
  // Decodes a compressed picture (stored on `stored`) and writes it back raw; false when memory for the
  // decode runs out (the stream is then left as it is).
  bool MakeRaw(const TRect& stored);
  // Writes the image as an ImageBlob at quality q, keeping a blob of the raw size from reading as raw.
  void StoreBlob(TImg& image, int32_t q);

  TObj* owner_;
  const char* suffix_;
  std::unique_ptr<TVFile> stream_;
};

}  // namespace quillory
