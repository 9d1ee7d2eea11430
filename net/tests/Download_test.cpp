// The download of dropped links against a loopback HTTP server: what counts as a whole body, and that no
// failure leaves a file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/tests/Containertest.h"
#include "net/Download.h"
#include "net/tests/Httpserver.h"
#include "net/tests/Loopback.h"

namespace quillory::download_test {
namespace {

using quillory::testing::HttpServer;

// Read in binary so the bytes compare unchanged. A file that cannot be opened reads as an empty
// string, so absence is tested separately with exists.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A small size cap so that the size cases stay quick. A transfer that comes to an end never meets the
// time limits, however slow the machine: only a stalled server reaches them.
DownloadLimits TestLimits() {
  DownloadLimits limits;
  limits.maxBytes = 1000;
  limits.connectTimeoutMs = 120'000;
  limits.totalTimeoutMs = 120'000;
  return limits;
}

// The callback's result decides whether the transfer goes on: false continues, true cancels.
const DownloadProgress kNoCancel = [](int64_t, int64_t) { return false; };

struct Case {
  const char* name;
  std::vector<std::pair<std::string, HttpServer::Answer>> answers;
  bool ok;
  std::string body;                  // expected file contents when ok
  int64_t totalTimeoutMs = 120'000;  // short only where the server stalls: the case fails at any speed
};

std::string Redirects(int n) { return "/r" + std::to_string(n); }

std::vector<Case> Cases() {
  // 1000 bytes is exactly the cap of TestLimits and must still pass; the cases below use 1001, the
  // first size over it.
  const std::string atLimit(1000, 'a');
  // Over the cap, one answer gives its length in the header and the other leaves it out, so there
  // the excess shows only while counting bytes. "not found" sets no answer for the path. The cut
  // body promises 100 bytes, sends 10 and closes. The slow server sends 5 and then holds the
  // connection, so its 400 ms limit must end it.
  std::vector<Case> cases{
      {"whole body", {{"/a.png", {HttpServer::Ok("hello"), false}}}, true, "hello"},
      {"body exactly at the cap", {{"/a.png", {HttpServer::Ok(atLimit), false}}}, true, atLimit},
      {"announced length over the cap",
       {{"/a.png", {"HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n" + std::string(1001, 'b'), false}}},
       false,
       ""},
      {"unannounced body over the cap",
       {{"/a.png", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(1001, 'c'), false}}},
       false,
       ""},
      {"error status",
       {{"/a.png", {"HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\nfail", false}}},
       false,
       ""},
      {"not found", {}, false, ""},
      {"body cut short",
       {{"/a.png", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly ten b", false}}},
       false,
       ""},
      {"slow server",
       {{"/a.png", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nstart", true}}},
       false,
       "",
       400},
      {"redirect loop", {{"/a.png", {HttpServer::Redirect("/a.png"), false}}}, false, ""},
      {"redirect to another scheme",
       {{"/a.png", {HttpServer::Redirect("ftp://127.0.0.1/x.png"), false}}},
       false,
       ""},
      {"redirect to a file", {{"/a.png", {HttpServer::Redirect("file:///etc/passwd"), false}}}, false, ""},
  };
  // Five redirects are followed, a sixth is not.
  for (int hops : {5, 6}) {
    // With 5 hops /a.png leads to /r1 and /r1 to /r4 each lead one further, five redirects in all,
    // and /r5 holds the body. With 6 hops the body is at /r6, one redirect too far.
    Case c{hops == 5 ? "five redirects" : "six redirects", {}, hops == 5, "end"};
    c.answers.push_back({"/a.png", {HttpServer::Redirect(Redirects(1)), false}});
    for (int i = 1; i < hops; ++i)
      c.answers.push_back({Redirects(i), {HttpServer::Redirect(Redirects(i + 1)), false}});
    c.answers.push_back({Redirects(hops), {HttpServer::Ok("end"), false}});
    cases.push_back(c);
  }
  return cases;
}

TEST(DownloadTest, WholeBodiesOnlyAndNoFileAfterAFailure) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Server and folder are new for each case, so neither an answer nor a file of an earlier case
    // can decide a later one.
    HttpServer server;
    for (const auto& [path, answer] : c.answers) server.On(path, answer);
    quillory::testing::TempDir dir;
    const std::string file = dir / "LXR1.png";
    DownloadLimits limits = TestLimits();
    // The limit comes from the case: two minutes for transfers that end by themselves, 400 ms for
    // the server that stalls.
    limits.totalTimeoutMs = c.totalTimeoutMs;
    EXPECT_EQ(DownloadUrlToFile(server.Url("/a.png"), file, limits, kNoCancel), c.ok);
    if (c.ok)
      EXPECT_EQ(Contents(file), c.body);
    else
      EXPECT_FALSE(std::filesystem::exists(file));
  }
}

TEST(DownloadTest, SendsTheBoardsRequestHead) {
  HttpServer server;
  server.On("/a.png", {HttpServer::Ok("x"), false});
  quillory::testing::TempDir dir;
  ASSERT_TRUE(DownloadUrlToFile(server.Url("/a.png"), dir / "f.png", TestLimits(), kNoCancel));
  // The lines below are searched with their line ends, so extra text after a header value would
  // fail the test.
  const std::string head = server.Requests().at(0);
  EXPECT_NE(head.find("GET /a.png HTTP/1.1\r\n"), std::string::npos);
  EXPECT_NE(head.find("User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"), std::string::npos);
  EXPECT_NE(head.find("Accept: text/html, */*\r\n"), std::string::npos);
}

TEST(DownloadTest, CancelStopsTheTransferAndRemovesTheFile) {
  HttpServer server;
  // 900 bytes are promised, 300 sent, and the connection is then held open. The transfer cannot
  // finish by itself, so its end can come from the cancel alone, well before the two-minute limit.
  server.On("/a.png", {"HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\n" + std::string(300, 'x'), true});
  quillory::testing::TempDir dir;
  const std::string file = dir / "f.png";
  int64_t seen = 0;
  int callsAfterCancel = 0;  // a transfer that went on would report again, at the latest a second later
  const DownloadProgress cancelOnData = [&](int64_t received, int64_t) {
    // `seen` is still 0 in the call that cancels, so that call is not counted, nor are earlier
    // ones that report no bytes. Any call after it finds `seen` above 0 and is.
    if (seen > 0) ++callsAfterCancel;
    seen = received;
    return received > 0;
  };
  EXPECT_FALSE(DownloadUrlToFile(server.Url("/a.png"), file, TestLimits(), cancelOnData));
  EXPECT_GT(seen, 0);
  EXPECT_EQ(callsAfterCancel, 0);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(DownloadTest, RefusesOtherSchemesAndUnreachableHosts) {
  quillory::testing::TempDir dir;
  const std::string file = dir / "f.png";
  // The first three are refused for their scheme. The last is plain HTTP to a free port where
  // nothing listens, so there the connection itself fails.
  for (const std::string& url : std::vector<std::string>{
           "https://127.0.0.1:1/a.png", "file:///etc/hostname", "ftp://127.0.0.1/a.png",
           "http://127.0.0.1:" + std::to_string(quillory::testing::FreePort()) + "/a.png"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(DownloadUrlToFile(url, file, TestLimits(), kNoCancel));
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

TEST(DownloadTest, AFileThatCannotBeCreatedFails) {
  HttpServer server;
  server.On("/a.png", {HttpServer::Ok("x"), false});
  EXPECT_FALSE(DownloadUrlToFile(server.Url("/a.png"), "/nonexistent-folder/f.png", TestLimits(), kNoCancel));
  // The server saw no request, which shows that the file is created before anything is asked of
  // the server.
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace quillory::download_test
