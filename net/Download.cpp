/*
 * Streams an HTTP body to disk through one libcurl handle. The free DownloadUrlToFile owns the
 * file, and Fetch sets up the handle and runs the blocking transfer, during which libcurl calls
 * WriteBody and OnProgress. Both callbacks share the Transfer on Fetch's stack, and either can
 * stop the transfer. Failure travels back as false, and the file is removed only after it has been
 * closed.
 */
#include "net/Download.h"

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/Progress.h"
#include "net/Services.h"

namespace quillory {

namespace {

// The request as the board has always sent it.
constexpr char kUserAgent[] = "Mozilla/3.0 (compatible; Indy Library)";
constexpr char kAccept[] = "Accept: text/html, */*";

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
// Drops the result of fclose, so it serves early exits only; the normal path closes by hand to see
// that result.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct Transfer {
  std::FILE* out = nullptr;
  int64_t received = 0;
  int64_t maxBytes = 0;
  bool writeFailed = false;
  const DownloadProgress* progress = nullptr;
};

// Counts a block only once it is written in full. A body of exactly maxBytes passes; one byte more
// ends the transfer.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  // A body without Content-Length (chunked, or until close) is held to the same cap as an announced one.
  if (t.received + static_cast<int64_t>(n) > t.maxBytes || std::fwrite(data, 1, n, t.out) != n) {
    t.writeFailed = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t.received += static_cast<int64_t>(n);
  return n;
}

// A nonzero answer makes libcurl abort, so curl_easy_perform returns an error and Fetch reports
// false. The two upload counters are not used.
int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  return (*t.progress)(now, total) ? 1 : 0;
}

// Multiplies before dividing to keep the fraction: 1,500,000 of 6,000,000 bytes gives 25 percent
// and "1464 KB". An unknown total shows 0 percent and avoids a division by zero.
bool ShowInProgressWindow(int64_t received, int64_t total) {
  const int32_t percent = total > 0 ? static_cast<int32_t>(received * 100 / total) : 0;
  return UpdateProgress(std::to_string(received / 1024) + " KB", percent);
}

// The first option that fails skips the rest and returns false, so no transfer starts with a limit
// or callback unset.
bool Configure(CURL* easy, const std::string& url, const DownloadLimits& limits, Transfer& t,
               curl_slist* headers) {
  bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(limits.maxRedirects)) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes)) ==
                 CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeoutMs)) ==
                 CURLE_OK;
  // Covers the whole transfer, connecting included, so a server that sends a trickle of bytes is
  // cut off too.
  ok = ok && curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeoutMs)) == CURLE_OK;
  // Turns a status of 400 or above into an error; otherwise the server's error page would be saved
  // as the download.
  ok = ok && curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  // The board never went through a proxy; the environment's proxy settings are not followed either.
  ok = ok && curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK;
  // libcurl keeps the pointer and does not copy the list, so the list must live until the transfer
  // has ended.
  ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t) == CURLE_OK;
  // libcurl leaves progress calls off by default; without this OnProgress would not run and Cancel
  // would have no effect.
  ok = ok && curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  return ok;
}

bool Fetch(const std::string& url, std::FILE* out, const DownloadLimits& limits,
           const DownloadProgress& progress) {
  // Runs once, on the first download. A failure is remembered, so later calls return false at
  // once.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return false;
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, kAccept));
  if (!easy || !headers) return false;
  Transfer t;
  t.out = out;
  t.maxBytes = limits.maxBytes;
  t.progress = &progress;
  if (!Configure(easy.get(), url, limits, t, headers.get())) return false;
  const CURLcode rc = curl_easy_perform(easy.get());
  return rc == CURLE_OK && !t.writeFailed && std::fflush(out) == 0;
}

}  // namespace

bool DownloadUrlToFile(const std::string& url, const std::string& file, const DownloadLimits& limits,
                       const DownloadProgress& progress) {
  bool ok = false;
  {
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
    if (!out) return false;
    // A named copy, because Transfer holds only a pointer to it; it must outlive Fetch.
    const DownloadProgress shown = progress ? progress : DownloadProgress(&ShowInProgressWindow);
    ok = Fetch(url, out.get(), limits, shown);
    // Buffered bytes can still fail to reach the disk at close, so the result counts. release()
    // keeps the deleter from closing the file a second time.
    if (std::fclose(out.release()) != 0) ok = false;
  }
  if (!ok) {
    // A partial body is no picture; nothing of a failed transfer stays on disk.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
  return ok;
}

// The quillory:: prefix picks the free function; without it the name would find this method and
// call itself without end. The title is cleared after success and failure alike.
bool DownloadNetServices::DownloadUrlToFile(const std::string& url, const std::string& file) {
  SetProgressTitle("ﾌｧｲﾙ読み込み - " + url, true);
  const bool ok = quillory::DownloadUrlToFile(url, file);
  SetProgressTitle("", false);
  return ok;
}

}  // namespace quillory
