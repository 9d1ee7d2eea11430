// Helpers of the container tests: a scratch folder, whole-file reads and writes, a file size limit and
// container images built byte by byte.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/Pfile.h"
#include "core/Vfile.h"

namespace quillory::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qtestXXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The whole file in one read: some files are whole programs of a hundred megabytes and more.
inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0).read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void PutI32(std::vector<uint8_t>& out, int32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

using Streams = std::vector<std::pair<std::string, std::string>>;

// A container image: header with `signature`, directory at 4096, the streams' bytes behind it. Extent
// offsets and the directory offset are relative to the image plus `extentShift` (a JPEG parts file
// stores file offsets).
inline std::vector<uint8_t> BuildImage(const Streams& streams, const char* signature = "Lumetrixa 021000",
                                       int64_t extentShift = 0) {
  ContainerHeader header{};
  std::memcpy(header.signature, signature, std::min<size_t>(16, std::strlen(signature)));
  std::vector<uint8_t> dir;
  PutI32(dir, static_cast<int32_t>(streams.size()));
  int64_t dirSize = 4;
  for (const auto& [name, data] : streams) dirSize += 16 + static_cast<int64_t>(name.size());
  int64_t at = 4096 + dirSize;
  std::vector<uint8_t> data;
  for (const auto& [name, bytes] : streams) {
    PutI32(dir, static_cast<int32_t>(name.size()));
    dir.insert(dir.end(), name.begin(), name.end());
    PutI32(dir, 8);
    PutI32(dir, bytes.empty() ? 0 : static_cast<int32_t>(at + extentShift));
    PutI32(dir, static_cast<int32_t>(bytes.size()));
    data.insert(data.end(), bytes.begin(), bytes.end());
    at += static_cast<int64_t>(bytes.size());
  }
  header.directoryOffset = static_cast<int32_t>(4096 + extentShift);
  header.directorySize = static_cast<int32_t>(dir.size());
  std::vector<uint8_t> image(reinterpret_cast<uint8_t*>(&header), reinterpret_cast<uint8_t*>(&header) + 4096);
  image.insert(image.end(), dir.begin(), dir.end());
  image.insert(image.end(), data.begin(), data.end());
  return image;
}

// The names in a folder, sorted.
inline std::vector<std::string> FileNames(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Writes past `limit` bytes of any file fail for the life of the object.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit l = saved_;
    l.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  sighandler_t previous_;
};

// Every stream of `file` by name, with its bytes.
inline std::map<std::string, std::string> StreamContents(TPFile& file) {
  std::map<std::string, std::string> out;
  for (const auto& name : file.StreamNames()) {
    TVFile f(&file, name);
    std::string s(static_cast<size_t>(f.GetSize()), '\0');
    f.Read(s.data(), static_cast<int64_t>(s.size()));
    out[name] = s;
  }
  return out;
}

}  // namespace quillory::testing
