// The download of a web link dropped on the board: one HTTP GET streamed into a local file, blocking the
// calling thread, with the limits below so that a hostile or broken server can neither fill the disk nor
// hang the board.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quillory {

struct DownloadLimits {
  int32_t maxRedirects = 5;              // followed only to http:// and https://
  int64_t maxBytes = int64_t{64} << 20;  // a larger announced Content-Length is refused unread
  int64_t connectTimeoutMs = 15'000;
  int64_t totalTimeoutMs = 60'000;
};

// Told the bytes received so far and the announced total (0 when unknown); true cancels the transfer.
using DownloadProgress = std::function<bool(int64_t received, int64_t total)>;

// GETs `url` (http:// only) into `file`, created or truncated. True when the whole body arrived with a
// success status. On any failure (unreachable host, error status, a body cut short, over the size or time
// limits, too many or non-web redirects, Cancel) the result is false and `file` no longer exists.
// Without `progress` the progress window shows the transfer and its Cancel button stops it.
bool DownloadUrlToFile(const std::string& url, const std::string& file, const DownloadLimits& limits = {},
                       const DownloadProgress& progress = {});

}  // namespace quillory
