// `TSaveImageF`, the picture and movie export dialog: its state behind the controls of both panels, the
// handlers the form (Saveimageform.cpp) calls, the picture export, the movie export and the animated GIF
// writer (`SaveGif`, Gifwriter.cpp). The model runs without any window: the form copies its controls
// into the panels before a handler and back after it.
//
// The dialog's choices live in the document's container header (`ContainerHeader::imageExport`):
//
// | bits of word | meaning                                                               |
// |          0-3 | image type (`ImageType`)                                              |
// |          4-7 | JPEG track bar position                                               |
// |         8-15 | frames per second; 0 reads as 10                                     |
// |           16 | one numbered file per page                                            |
// |           17 | grey mask files                                                       |
// |           18 | GIF transparency of the panel in use                                  |
// |           19 | open-folder box of the panel in use NOT checked                       |
// |           20 | PNG transparency NOT checked                                          |
// |           21 | hide recording, sound and MIDI parts NOT checked                      |
// |        22-23 | page range: 0 all, bit 22 the shown page, bit 23 a given range        |
// |        24-27 | size list index of the panel in use when above 0 (not read back)      |
// |        28-31 | movie type (`MovieType`)                                              |
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillory {

class TImg;
class TObj;
struct SaveClipChoice;

enum class ImageType : int32_t { Bmp = 0, Icon = 1, Jpeg = 2, Gif = 5, Png = 6 };
enum class MovieType : int32_t { Video = 0, Recording = 1, Gif = 2 };
enum class PageRange : int32_t { All = 0, Shown = 1, Given = 2 };

// The controls of the image panel `SaveImagePanel`.
struct SaveImagePanel {
  ImageType type = ImageType::Gif;  // BmpRBtn, JPEGRBtn, IconRBtn, ImgGIFRBtn, PNGRBtn
  bool AllPageCBox = false;
  bool ImageAndMaskCBox = false;
  int32_t CompTrackBar = 0;  // 0..10; JPEG quality 100 - 5 x position
  bool GIFTrColorCBox = false;
  bool PNGTrColorCBox = true;
  std::string SaveSizeWEdit, SaveSizeHEdit;
  std::vector<std::string> sizeItems;  // SizeSelectCBox's items
  int32_t SizeSelectCBox = -1;         // selected item, -1 none
  bool HideRecSoundMidiObjCBox = true;
  bool OpenAfterSaveCBox = true;
};

// The controls of the movie panel `SaveMoivePanel`.
struct SaveMoivePanel {
  MovieType type = MovieType::Video;  // RecRBtn, GIFRBtn, WMVRBtn
  PageRange range = PageRange::All;   // AllPageRBtn, OnePageRBtn, StartAndEndPageRBtn
  std::string StartPageNoEdit = "0", EndPageNoEdit = "0";
  bool GIFTrColorCBox2 = false;
  int32_t FPSUpDown = 10;  // 1..100
  std::string LoopCountCBox = "0 (連続)";
  std::string SaveSizeWEdit2, SaveSizeHEdit2;
  int32_t SizeSelectCBox2 = -1;  // its items are the image panel's
  bool OpenAfterSaveCBox2 = true;
};

// Which controls the chosen type enables (`FileTypeRBtnClick`).
struct SaveImageEnabling {
  bool PNGRBtn = true;
  bool AllPageCBox = false, CompTrackBar = false, GIFTrColorCBox = false, PNGTrColorCBox = false;
  bool ImageAndMaskCBox = false, imageSize = false;
  bool GIFTrColorCBox2 = false, rate = false, loop = false, movieSize = false;
};

class TSaveImageF {
 public:
  TSaveImageF();
  // Gives a clone still held to the run engine's deferred deletion (`FormClose`).
  ~TSaveImageF();
  TSaveImageF(const TSaveImageF&) = delete;
  TSaveImageF& operator=(const TSaveImageF&) = delete;

  // Readies both panels for `movieMode`, `fileName` and `part` from the stored settings.
  void FormShow();
  // Enables the controls of the chosen type and sets the caption.
  void FileTypeRBtnClick();
  // Item `index` of the size list of the image panel (or the movie panel) was chosen: both panels' size
  // edits get its size.
  void SizeSelectCBoxClick(int32_t index, bool moviePanel);
  void SetDefaultBtnClick();
  // The picture export of the image panel; `saved` tells whether every file was written. Runs modally
  // with a progress window; Cancel stops after the page being written.
  void OKBtnClick();
  // The movie export of the movie panel (animated GIF, recording file or video).
  void OKBtn2Click();
  // Deletes the clone of the last export through the run engine.
  void FormClose();
  // The file the chosen type writes first for `fileName`: its extension, and the first page's number
  // when every page goes to a numbered file.
  std::string WrittenName() const;

  // Writes `path` (".gif" added when it has no extension) as a GIF of `part` at width x height: the
  // shown page, or with `animated` all pages played by the offline run. False when the file could not be
  // made or written (an earlier file of that name is then left as it was); Cancel sets `exportError` and
  // still completes the file.
  bool SaveGif(const std::string& path, bool animated, int32_t width, int32_t height);

  // --- Set by the creator ---
  bool movieMode = false;
  std::string fileName;
  TObj* part = nullptr;
  // Board settings "動画を縦480以下に調整" and "WMVﾌｧｲﾙで動画保存".
  bool movieHeightLimit = false;
  bool videoAsWmv = true;

  // --- Read by the creator ---
  bool saved = false;

  // --- The controls and what the form shows ---
  SaveImagePanel image;
  SaveMoivePanel movie;
  SaveImageEnabling enabled;
  std::string caption;
  std::string videoCaption;  // WMVRBtn's caption and hint
  std::string videoHint;
  bool jpegLongExt = false;
  bool exportError = false;

 private:
  struct Size {
    int32_t width = 0, height = 0;
  };
  Size PartSize() const;
  Size MovieSize() const;
  Size TypedSize(bool moviePanel) const;
  std::vector<std::string> SizeItems() const;
  std::string MovieExtension() const;
  // Whether the picture export writes one numbered file per page.
  bool Numbered() const;
  void ApplySettingsWord(int32_t word);
  void StoreSettings(bool moviePanel);
  // Replaces an earlier clone by a clone of `part` as a root of its own and exports that.
  void ClonePart();
  void ReleaseClone();
  void BeginExportProgress();
  // Writes one page of the picture export; false when the export must stop.
  bool ExportPage(int32_t page, int32_t first, int32_t count, const std::string& name, TImg& image);
  void DrawPage(TImg& image, int32_t page, uint32_t fill);
  // Opens the folder of `fileName` unless the export failed or was cancelled.
  void OpenFolder(bool wanted);
  void KeepPageRange(int32_t start, int32_t end, bool inkFromShownDocument);

  uint32_t background_ = 0;  // the document's background colour word
  std::unique_ptr<TObj> clone_;
};

// Shows the form modally (Saveimageform.cpp): Qt widgets over the model; returns the modal result.
int ShowSaveImageForm(TSaveImageF& form);

// The video choice of the movie panel: the WMV or AVI export of `part` to `baseName` (no extension) at
// width x height; false when it failed or was cancelled.
bool ExportVideo(TSaveImageF& form, TObj& part, const std::string& baseName, int32_t width, int32_t height);

// The movie or animated GIF of a finished recording session: `document` written to `baseName` plus the
// extension at the clip's output size; a GIF also takes the clip's transparency, rate and loop count, a
// movie tries WMV first with `wmv` and otherwise shows the AVI form. Failures are told in error boxes.
// True when the movie or GIF was written.
bool ExportRecording(TObj& document, const std::string& baseName, bool gif, bool wmv,
                     const SaveClipChoice& clip);

// A 24-bit bottom-up BMP file of the image's colour channels.
std::vector<uint8_t> EncodeBmp24(const TImg& image);

}  // namespace quillory
