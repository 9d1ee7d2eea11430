// `TRecArrayData`: a data block of a journal, holding a value too large for a value word: a script
// variable's array (whole or its changed elements), an ink-layer change, a part's picture, a part saved
// whole, one of a part's streams, a page-list change or a part's information block. A block belongs to
// one journal's block list and is named by a value word of kind 4. Runs on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillory {

class ByteReader;
class ByteWriter;
class TImg;
class TObj;
class TRecObjData;
class TVFile;

// What a block holds. For the element types (1, 2, 3, 7) the range list holds pairs (start, end), each
// the half-open range of element indices (byte offsets for 7) that the block holds, in ascending order,
// and the data holds the elements of all ranges one after another. For every type of 9 or more, range
// item 0 is the byte count of the data and the further items are parameters of the type.
enum BlockType : uint8_t {
  btInts = 1,          // int32 elements of a script variable: 4 bytes each
  btDoubles = 2,       // double elements of a script variable: 8 bytes each
  btStrings = 3,       // string elements or text lines: one UTF-8 item each in StringData
  btInkChange = 7,     // code 50: header pair (0, 4) or (0, 260) for undo, then (4 + i, 4 + j) per pixel
                       // run; data: width and height as uint16, then the ink byte of every pixel
  btPart = 9,          // code 90: (total, path length); a part saved as a document, then the path
  btImage = 10,        // code 91: (total, path length, page); an ImageBlob, then the path
  btStream = 11,       // code 92: (total, text length); the stream's bytes, then "<path>,<suffix>"
  btPageList = 13,     // code 95: (total, text length); an optional page document, then the page-list text
  btConnectors = 14,   // code 104: a part's connectors
  btParentChild = 15,  // code 105: a part's placements on its parent's pages
  btPartInfo = 16,     // code 93: (total, path length); the part's snapshot, then the path
};

class TRecArrayData {
 public:
  // Empties the range list and frees the data; the type and the other fields stay.
  void Reset();

  // --- Element blocks: reset, then type 1, 2 or 3 ---
  // The first n values whole: ranges (0, n).
  void SetInts(int32_t n, const int32_t* values);
  void SetDoubles(int32_t n, const double* values);
  void SetStrings(int32_t n, const std::vector<std::string>& values);
  // Only the values whose flag (of n) is non-zero, one range per run of flagged elements; no ranges
  // and no data when none is flagged.
  void SetChangedInts(int32_t n, const uint8_t* changed, const int32_t* values);
  void SetChangedDoubles(int32_t n, const uint8_t* changed, const double* values);
  void SetChangedStrings(int32_t n, const uint8_t* changed, const std::vector<std::string>& values);

  // --- Refreshing an element block in place: the type and the ranges stay, each element covered takes
  // the value at its index. False, with the block unchanged, when the ranges are not ascending pairs
  // that cover exactly the elements the block holds. ---
  // From numbers, 0 past their end; an int block becomes a double block with `toDoubles`. A string block
  // is left as it is (false).
  bool RefillNumbers(const std::vector<double>& values, bool toDoubles);
  // From texts, past their end the last one (none: ""); a block of numbers becomes a string block.
  bool RefillStrings(const std::vector<std::string>& values);

  // --- Blocks of board changes (the path text is the part's path below its root, with a "/" after each
  // name) ---
  // The pixels of [x0, x1) x [y0, y1) of a width x height ink layer whose mask byte is non-zero (both
  // planes indexed y * width + x), one range per run within a row; the journal's ink baseline, when it
  // has one, takes the size and marks the pixels. Returns 4 + the pixel count, or 0 when no pixel is
  // flagged: the block is then of no use and the caller frees it.
  int32_t SetInkChange(TRecObjData* journal, int32_t width, int32_t height, int32_t x0, int32_t y0,
                       int32_t x1, int32_t y1, const uint8_t* ink, const uint8_t* mask, bool undo);
  // Page `page`'s picture of `part` as an ImageBlob at quality 100. Costs one JPEG encode.
  void SetImage(TObj* part, TImg* image, int32_t page);
  // The bytes of `stream`, then "<path>,<suffix>".
  void SetStream(TObj* part, const std::string& suffix, TVFile* stream);
  // `part` saved whole as a document (through a parentless clone when it has a parent), after the
  // sharing connection dropped it from its queue; the path is `part`'s when it lies in the shown
  // document, else `other`'s when that does, else empty. Without `part` only the path. Costs a clone
  // and a document save.
  void SetPart(TObj* other, TObj* part);
  // "<old>,<new>,<position>,<ID of page 0>,..." of `part`; when a page was inserted (old ID 0xFFFFF) and
  // the new one exists, that page extracted as a document before the text.
  void SetPageList(TObj* part, int32_t oldPageId, int32_t newPageId);
  // The part's information block as TObj::SaveSnapshot writes it.
  void SetPartInfo(TObj* part);
  // The part's connectors: place, radius, type, linked variable, and connections by part name and
  // connector index.
  void SetConnectors(TObj* part);
  // The part's first placement on every page of its parent that places it; without a parent the block
  // stays empty.
  void SetParentChildData(TObj* part);

  // --- Applying to a board (journal/Applyblock.cpp) ---
  // Each applier first checks the block against its own bytes (range count, lengths, counts, names,
  // indices, records) and resolves its path from `board` (ResolveBlockPath); a block that fails a check
  // or names no part changes nothing. `sender` is the hub's sender of the changes made: the Undo part,
  // a journal's own part or the network receive part. With the Undo part as sender the image, connector,
  // parent/child and part-information appliers first rebuild the block from the part's current state,
  // so that applying it again undoes the change.
  // Type 10: the picture of the part's page with ID `pageId`. Costs a JPEG decode (and an encode and a
  // render for undo).
  void ApplyImageData(TObj& board, int32_t pageId, TObj* sender);
  // Type 11: replaces the part's stream named by the block and reloads the part. Only suffixes "!" and
  // digits are taken.
  void ApplyStreamData(TObj& board, TObj* sender);
  // Type 9, as received: puts the part saved in the block in place of the part at the path (or on the
  // parent's page with ID `pageId` when none is there), or removes it when the block holds no document.
  // Costs a document load and a clone.
  void ApplyPartData(TObj& board, int32_t pageId, TObj* sender);
  // Type 9 for entry application, the page ID being Param: as ApplyPartData, then the block holds the
  // state before (the old part saved, or only a path). Returns 1.
  int32_t ExchangePartData(TObj& board, TObj* sender);
  // Type 13: inserts, deletes and orders the pages of `container` as the page-list text says and goes to
  // the recorded position; with `exchange` the block then holds the opposite change.
  void ApplyPageList(TObj& container, TObj* sender, bool exchange);
  // Type 14: the part's connectors become those of the block, connected as recorded.
  void ApplyConnectorData(TObj& board, TObj* sender);
  // Type 15: the part's placements on its parent's pages become those of the block's records.
  void ApplyParentChildData(TObj& board, TObj* sender);
  // Type 16: the part loads the information block.
  void ApplyPartInfo(TObj& board, TObj* sender);

  // --- Byte forms ---
  // The block-stream form at the stream's position, which ends up after it.
  void WriteTo(TVFile* stream) const;
  // Reads the block-stream form at the stream's position, which ends up after it. False when a count
  // does not fit in the bytes left: the block is then empty and the position undefined.
  bool ReadFrom(TVFile* stream);
  // The memory form (an int32 total size including itself, then the block-stream form) at the writer's
  // position; returns the size, or 0 with nothing written for a block without ranges.
  int32_t WriteToMemory(ByteWriter& out) const;
  // Reads the block-stream form from `bytes`, which start just after the memory form's size word and
  // end where the buffer ends. False, with the block empty, when the block does not fit in them.
  bool ReadFromMemory(std::span<const uint8_t> bytes);

  // The number of elements the pairs of the range list cover.
  int64_t ElementCount() const;

  // --- Fields ---
  uint8_t Type = 0;                     // BlockType; 0 after construction
  std::vector<int32_t> Ranges;          // the range list; empty for an empty block
  std::vector<uint8_t> Data;            // the data bytes of every type but 3
  std::vector<std::string> StringData;  // the elements of a string block
  int32_t Param = 0;                    // a part block's page ID, or a received block's page ID
  int32_t Sender = 0;                   // the station number of a block received from a peer

 private:
  std::optional<int64_t> CoveredElements() const;
  void WriteForm(ByteWriter& out) const;
  bool ReadForm(ByteReader& in);
  void RangesFromFlags(int32_t n, const uint8_t* changed);
  void SetWithText(uint8_t type, std::vector<uint8_t> head, const std::string& text,
                   std::initializer_list<int32_t> parameters);
};

}  // namespace quillory
