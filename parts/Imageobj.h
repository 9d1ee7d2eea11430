// TImageObjData: the kind data of picture parts (kinds 1 and 8). Each page of the part has its own
// picture in the stream "<path>!<n>" of the document container:
//
//   length            meaning
//   0                 empty: the page looks like the nearest earlier page that is not empty (page 0:
//                     fully transparent)
//   1-4               one colour for the whole part, bytes B, G, R, A (missing bytes read 0)
//   exactly w*h*4     raw pixels, rows top first (the working form while a document is open)
//   any other         an ImageBlob (core/Imageblob.h); decoded once into the work stream "<path>!<n>i"
//                     (w*h*4 raw bytes and one zero byte that marks an unchanged decode)
//
// w and h are the part's current size; every page covers the part's centred rectangle. Pages stay raw
// in memory; a save encodes them as ImageBlobs for the written file only (EncodePagesForSave).
// A part whose size does not fit (board/Kinddata.h, PictureSizeFits) comes from a damaged record: it
// shows nothing, its pictures read as empty images, and its stored pages are kept as they are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Objkind.h"
#include "core/Rect.h"

namespace quillory {

class TObj;
class TImg;
class TPFile;
class TVFile;
struct Affine;
struct DrawTransform;

class TImageObjData final : public KindData {
 public:
  // Sets the owner's kind option word to 0 and binds one stream handle per page of the owner.
  explicit TImageObjData(TObj& owner);
  ~TImageObjData() override;

  // After a rename or a page operation: forgets work streams and binds every page to its page name
  // again; a part that is kind 8 only for a save (kind option word 1) becomes kind 1.
  void ReopenStreams();
  // The stream page n's pixels are read from (raw pixels, a colour or a decoded work stream); an empty
  // page resolves to the nearest earlier page. Decodes a stored picture at most once. With `materialise`
  // page n first gets content of its own. Null without a document container or for n < 0. The handle
  // is valid until the next call of this class.
  TVFile* GetPageImageStream(int32_t n, bool materialise);
  // Gives page n (every page for -1) explicit content and page n + 1 its own copy when it was empty, so
  // that a change of page n changes no other page's look.
  void MaterializePage(int32_t n);
  // Stores `image` as page n (n < 0: the current page), padded centred to the part's size; a larger
  // picture grows the part first (TObj::SetSizeCentered). Null makes the page empty. A page equal to
  // the page before it is stored empty.
  void SetPageImage(int32_t n, const TImg* image, TObj* sender);
  // Page n (n < 0: the current page) takes the look of `source`'s page `from` (an empty page: the
  // nearest earlier one), stored as SetPageImage stores it. Parts of one size copy the stored bytes as
  // they are, without decoding a stored picture or writing a picture that is one colour; otherwise the
  // picture is read and stored through SetPageImage.
  void CopyPageFrom(TImageObjData& source, int32_t from, int32_t n, TObj* sender);
  // Inserts a page at d: a copy of page s's picture, transparent for s = -1; for s = d the new page
  // d + 1 looks like page d.
  void InsertPage(int32_t s, int32_t d);
  // Removes page n; the following pages keep their look.
  void DeletePage(int32_t n);
  // Moves page `from` to `to`; every page keeps its look.
  void MovePage(int32_t from, int32_t to);
  // Carries rewritten work streams back into their pages and forgets the work streams (n = -1: all).
  void ReleaseWorkStreams(int32_t n);
  // Empties pages equal to the page they would show when empty (n = -1: every page).
  void DropDuplicatePages(int32_t n);
  // The current page's picture becomes page 0 and every other page is emptied; returns 1.
  int32_t KeepCurrentPageOnly();
  // Re-encodes the pages as ImageBlobs at quality q (1-100) for good: stored pictures only when their
  // quality is 0 or above q. A kind 1 part becomes kind 8. Costs one encode (and decode) per page.
  void CompressPages(int32_t q);
  // For one save: pages not yet stored at q or below move to ":" + their name (appended to `names`) and
  // their encoding at q takes the name; the part is kind 8 until its streams are reopened. Cancel in the
  // progress window leaves the remaining pages as they are; a page that cannot be decoded for lack of
  // memory is left as it is.
  void EncodePagesForSave(int32_t q, std::vector<std::string>& names);
  // Redraws every page through the linear part of `t` (target to source, part-centred, about pixel
  // centres) into a picture of w x h, sampling bilinearly. Called before the part takes the new size.
  void BakeTransform(const Affine& t, int32_t w, int32_t h);
  // Crops or extends every page to `rect` (part-centred); does nothing when the part already has it.
  void Resize(const TRect& rect);
  // The union of the opaque areas of all pages, part-centred.
  TRect GetUsedRect();
  // Whether going from page n to the next one (page 0 after the last) changes nothing visible. Reads
  // the pages without rewriting them.
  bool IsNextPageSame(int32_t n);
  // Whether a page stream of `length` bytes shows no visible pixel.
  bool IsPageTransparent(TVFile* stream, int64_t length);
  // Length above 4 and not the part's raw size.
  bool IsCompressedStream(TVFile* stream);
  // The pixel (0xAARRGGBB) of the current page at (x, y), clamped to the picture; through the read cache.
  uint32_t GetPixel(int32_t x, int32_t y);
  // Whether page n's read stream holds exactly the image's pixels (a work stream's extra byte aside).
  bool PageEqualsImage(int32_t n, const TImg& image);
  // Whether the page-0 streams of the two parts hold equal bytes.
  bool FirstPageEquals(TImageObjData& other);
  // Forgets the kept picture of the read stream (GetPixel and Draw read it again when needed).
  void FreeReadCache();
  void FreeEditImage();
  // With an edit image: it becomes page 0, the only page with content, as raw pixels.
  void FlushEditImage();
  // Takes a copy of `source`'s edit image (a cloned part); none when it has none.
  void CopyEditImage(const TImageObjData& source);
  // The whole picture of page n through its read stream (an empty page: the nearest earlier one).
  std::unique_ptr<TImg> PagePicture(int32_t n);
  // Draws the current page (and the transition towards the next one) into `target` within `clip`
  // (target pixels), through `t`, at opacity 0-255.
  void Draw(TImg& target, const TRect& clip, const DrawTransform& t, int32_t opacity);
  // Fills the part (a picture part with one page) with one page per frame of the animated GIF at `path`,
  // composed as a viewer shows them, each lasting its frame's delay; the part takes the GIF's size (at
  // most 10000 x 10000). Returns the page count, -1 when the user cancelled in the progress window (the
  // pages so far stay), 0 when the file is no GIF or the canvas does not fit in memory (part unchanged).
  // Costs one decode of every frame and one raw page per frame.
  int32_t ImportAnimatedGif(const std::string& path);
  // The same from the bytes of a GIF file.
  int32_t ImportAnimatedGif(const uint8_t* data, size_t size);
  // Rebuilds the pages from the frames "<recorder>!rec<n>" that the execution part at the path `recorder`
  // recorded in this part's container: times[i] is frame i's capture step
  // (10 ms steps), sizes[i] its stored size as width + height * 65536. The part takes frame 0's size and
  // keeps its shown size through its scales; each frame lasts until the next capture, at most 1 s.
  // Frames of another size are resampled to it, the others moved undecoded. Nothing without frames.
  void BuildFromRecordedFrames(const std::string& recorder, const std::vector<int32_t>& times,
                               const std::vector<int32_t>& sizes, TObj* sender);

 private:
  // One page: its stream and, once resolved, the stream its pixels are read from (the page's own
  // stream, or the work stream `work` holding the decode of a stored picture).
  struct Page {
    std::unique_ptr<TVFile> stream;
    std::unique_ptr<TVFile> work;
    bool resolved = false;
    TVFile* read() const { return resolved ? (work ? work.get() : stream.get()) : nullptr; }
  };

  TPFile* File() const;
  std::string PageName(int32_t n) const;
  int32_t Length() const { return static_cast<int32_t>(pages_.size()); }
  int64_t RawBytes() const;
  TRect Box() const;
  bool IsEmpty(int32_t n) const;
  int32_t CurrentPage() const;
  void BindPages(size_t count);
  void AppendPage();
  void ReleaseAll() { ReleaseWorkStreams(-1); }
  void ReleasePage(int32_t n);
  void MakeTransparent(int32_t n);
  void CopyPage(int32_t from, int32_t to);
  // Whether the page that page n shows while empty holds exactly the image's raw pixels (n >= 1).
  bool RawEqualsPageBefore(int32_t n, const TImg& image);
  // The stream that holds page n's look in its stored form (an empty page: the nearest earlier one);
  // a decode rewritten with pixels or a colour and not yet carried back is that look.
  TVFile* StoredPageStream(int32_t n);
  // The stream of the page that page n shows while empty (n >= 1).
  TVFile* StoredBefore(int32_t n);
  // The whole picture of the stream on the centred rectangle (raw or colour streams only).
  std::unique_ptr<TImg> ReadPicture(TVFile* stream) const;
  // A stored picture decoded onto the centred rectangle; transparent when it cannot be decoded.
  std::unique_ptr<TImg> DecodePicture(TVFile* stream) const;
  // The page whose streams page n reads: n once resolved, else the nearest page from n down that is not
  // empty (page 0 at the latest). Appends pages up to n.
  int32_t SourcePage(int32_t n);
  // The stream page n's look comes from, without decoding: its read stream once resolved, else the
  // stream of the page it shows; `stored` tells that this holds a stored picture not yet decoded. Null
  // without a document container or for n < 0.
  TVFile* LookStream(int32_t n, bool& stored);
  // The whole picture of stream `s` on (0, 0, w, h): raw pixels or a colour, or the decode of a stored
  // picture (`stored`), which then goes into no work stream. Kept while the stream's bytes and the
  // part's size stay as they are; reading it again costs a copy of the stream or a decode.
  const TImg& KeptPicture(TVFile* s, bool stored);
  // The progress (above 0) while the part moves on to the next page with a page effect; else 0.
  double TransitionProgress() const;
  // At a transition's progress (0: none): blends `img` (the window `src` of the picture on `box`) towards
  // the same window of the next page.
  void TransitionStep(TImg& img, const TRect& box, const TRect& src, double progress);
  // Appends a page entry to the part and a page handle bound to its page name.
  void AppendPartPage();

  TObj* owner_;
  std::vector<Page> pages_;
  std::unique_ptr<TImg> editImage_;
  // The kept picture, the content stamp of the stream it was read from and its place in the order of
  // use of all kept pictures (0: none kept).
  std::unique_ptr<TImg> readCache_;
  uint64_t readCacheStamp_ = 0;
  uint64_t readCacheUse_ = 0;
  bool readCacheOpaque_ = false;  // every pixel of the kept picture is opaque
};

// The picture kinds' (1 and 8) entries of the kind table and their draw routine.
void RegisterImageKinds();

}  // namespace quillory
