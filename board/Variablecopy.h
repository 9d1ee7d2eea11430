// Copies of a part's own variables for another part.
#pragma once

namespace quillory {

class TObj;

// Appends copies of `source`'s own variables (its user variables with their values) to `owner`'s.
void CopyOwnVariables(TObj& owner, const TObj& source);

}  // namespace quillory
