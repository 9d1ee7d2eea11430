// TRecArrayData: a typed data block of a journal, the home of values too large for a value word or the
// side lists (variable arrays, ink changes, part snapshots, streams, page lists, part information).
// A block belongs to one journal's block list and is named there by a value of kind 4.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillory {

// `BlockType`: what a block holds.
enum BlockType : uint8_t {
  btInts = 1,          // int32 elements of a script variable
  btDoubles = 2,       // double elements of a script variable
  btStrings = 3,       // string elements of a script variable, or text lines
  btInkChange = 7,     // an ink-layer change of one page
  btPart = 9,          // a part saved whole
  btImage = 10,        // the image of one page of a part
  btStream = 11,       // one stream of a part
  btPageList = 13,     // a page-list change of a part
  btConnectors = 14,   // a part's connectors
  btParentChild = 15,  // a part's parent/child data
  btPartInfo = 16,     // a part's information block
};

class TRecArrayData {
 public:
  // Empties the ranges and frees the data.
  void Reset();
  // Type 1, 2 or 3 holding all n values; ranges (0, n).
  void SetInts(int32_t n, const int32_t* values);
  void SetDoubles(int32_t n, const double* values);
  void SetStrings(int32_t n, const std::vector<std::string>& values);
  // Type 1, 2 or 3 holding only the elements whose flag is non-zero, a range per run of flagged
  // elements; no ranges and no data when none is flagged.
  void SetChangedInts(int32_t n, const uint8_t* changed, const int32_t* values);
  void SetChangedDoubles(int32_t n, const uint8_t* changed, const double* values);
  void SetChangedStrings(int32_t n, const uint8_t* changed, const std::vector<std::string>& values);

  // The number of elements the ranges of an element block (types 1-3, 7) cover.
  int64_t ElementCount() const;

  uint8_t Type = 0;
  // Element blocks: pairs (start, end) in ascending order; types 9 and up: the total byte count of
  // `Data`, then the type's parameters.
  std::vector<int32_t> Ranges;
  std::vector<uint8_t> Data;            // every type but 3
  std::vector<std::string> StringData;  // type 3
  int32_t Param = 0;                    // a page ID (part snapshots, received blocks)
  int32_t Sender = 0;                   // the station number of a received block

 private:
  void RangesFromFlags(int32_t n, const uint8_t* changed);
};

}  // namespace quillory
