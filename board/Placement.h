// Placement: the keyframe that places a child on one page of its parent, and the page entries that own
// the keyframes of a page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillory {

class TObj;

// One keyframe of a child on one page of its parent; owned by the page's placement list. In memory it
// points at the child; its stored form (numbering the child) belongs to the object record.
struct Placement {
  TObj* part = nullptr;    // the child placed; not owned
  int16_t alpha = 255;     // opacity 0..255 of the child on this page
  int16_t targetPage = 0;  // the child's targetPage when its page position was last written back
  double x = 0;            // position in the parent's coordinates
  double y = 0;
  double scaleX = 1;  // scale as seen under the parent
  double scaleY = 1;
  double angle = 0;    // radians
  double pagePos = 0;  // the child's own page position on this page
};

// The keyframes of one page in z-order (the last is drawn on top).
using PlacementList = std::vector<std::unique_ptr<Placement>>;

// One page of a part: its entry text "<id>\t<name>" and its placement list, none while no child is
// placed on the page.
struct PageEntry {
  std::string text;
  std::unique_ptr<PlacementList> placements;
};

}  // namespace quillory
