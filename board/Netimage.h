// NetImageData: the block in which board sharing sends the current look of a part whose content the
// program draws (text, table, metafile and execution parts), with its keyframe scales under its parent
// and its children's keyframes. All numbers little-endian, doubles IEEE 754; the caller's own frame
// header comes before field 1 and is not part of the block.
//
// | # | field             | size          | meaning                                                      |
// | 1 | look              | d             | the look as an ImageBlob at quality 100                      |
// | 2 | text              | e             | text parts: the raw content of "<path>!0"; e = 0 otherwise   |
// | 3 | parent keyframes  | 24 each       | per parent page holding the part: f64 page ID, f64 scale x,  |
// |   |                   |               | f64 scale y of the part's first keyframe there               |
// | 4 | names length      | 4             | int32 n                                                      |
// | 5 | child names       | n             | UTF-8, each child's name followed by ","                     |
// | 6 | child keyframes   | 56 each       | f64 page ID, f64 child number (0-based in field 5), f64 x,   |
// |   |                   |               | y, scale x, scale y, angle                                   |
// | 7 | trailer           | 40            | f64 d, f64 e, f64 byte length of field 3, f64 the part's     |
// |   |                   |               | scale x, f64 its scale y                                     |
//
// The short form: an ImageBlob followed by f64 scale x and f64 scale y (the last 16 bytes).
//
// The readers take a block from a peer: every length must fit the block exactly, every number stored
// as a double must be finite, and the page IDs and child numbers must fit an int32 before they are
// truncated. A block that breaks any rule is refused whole.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillory {

class ByteWriter;

// The part's scales on one page of its parent.
struct NetParentKeyframe {
  int32_t pageId = 0;
  double scaleX = 1;
  double scaleY = 1;
};

// One keyframe of a child on one page of the part.
struct NetChildKeyframe {
  int32_t pageId = 0;
  int32_t child = 0;  // index into the child names
  double x = 0;
  double y = 0;
  double scaleX = 1;
  double scaleY = 1;
  double angle = 0;
};

// The full form. `look` and `text` view the bytes they were read from or are written from.
struct NetImageData {
  std::span<const uint8_t> look;
  std::span<const uint8_t> text;
  std::vector<NetParentKeyframe> parentKeyframes;
  std::vector<std::string> childNames;
  std::vector<NetChildKeyframe> childKeyframes;
  double scaleX = 1;
  double scaleY = 1;
};

// The short form: the look and the part's scales.
struct NetImageShort {
  std::span<const uint8_t> look;  // the whole block, the scales included, as the look stream takes it
  double scaleX = 1;
  double scaleY = 1;
};

// Writes fields 1 to 7 at the writer's position.
void WriteNetImageData(const NetImageData& data, ByteWriter& out);

// Reads a full-form block; nullopt when it is malformed or memory runs out.
std::optional<NetImageData> ReadNetImageData(std::span<const uint8_t> block);

// Reads a short-form block; nullopt when it is shorter than its scales or they are not finite.
std::optional<NetImageShort> ReadNetImageShort(std::span<const uint8_t> block);

}  // namespace quillory
