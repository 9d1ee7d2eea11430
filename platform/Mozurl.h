// The "text/x-moz-url" entry a browser offers with a dragged link: UTF-16 in host order,
// "<address>\n<title>".
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace quillory::platform {

// The address and the title (UTF-8), each up to its line end (CR, LF or a zero unit); an odd last byte
// is ignored, missing lines are empty.
std::pair<std::string, std::string> ParseMozUrl(std::string_view bytes);

}  // namespace quillory::platform
