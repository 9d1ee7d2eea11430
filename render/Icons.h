// Part icons: the 32 x 32 icon of a part, cached in its "<path>!Icon" stream and overridden by a user
// icon in "<path>!UserIcon", the picture of the part-information window, and the invalidation of cached
// icons. Both icon streams count only when they hold exactly a 32 x 32 raw picture.
#pragma once

namespace quillory {

class TObj;
class TImg;

// The image of the icon being rendered (none outside an icon render); pens and paint buckets draw their
// icon only into it.
TImg*& IconTargetImage();

// `TObj::GetIcon`: into a 32 x 32 target the user icon, else the cached icon while change bit 0x20 is
// clear (true); otherwise renders the part (with `allParts` also its `Local` children) and caches a
// 32 x 32 render, clearing bit 0x20 and setting 0x10 (false). Renders cost one draw of the subtree.
bool GetIcon(TObj& part, TImg& target, bool allParts);

// `TObj::DrawInfoIcon`: fills the target with the document's opaque background colour, then (not for the
// document root) draws the user icon or renders the part as GetIcon does without `allParts`.
void DrawInfoIcon(TObj& part, TImg& target);

// `TObj::InvalidateIcon`: sets change bit 0x10 and empties the part's "!Icon" stream.
void InvalidateIcon(TObj& part);

// `TObj::InvalidateIcons`: InvalidateIcon on the part and every part below it.
void InvalidateIcons(TObj& part);

}  // namespace quillory
