// Independent readers for the movie tests: ffprobe's view of a file and whether ffmpeg decodes it
// without a single complaint.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quillory::testing {

// Standard output and error of a command line (test paths hold no quotes).
inline std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Per stream (in file order) ffprobe's fields, the frames and packets counted by reading.
inline std::vector<std::map<std::string, std::string>> ProbeStreams(const std::string& path) {
  const std::string text =
      RunCommand("ffprobe -v error -count_frames -count_packets -show_streams -of flat '" + path + "'");
  std::vector<std::map<std::string, std::string>> streams;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    const std::string prefix = "streams.stream.";
    const size_t eq = line.find('=');
    if (line.rfind(prefix, 0) != 0 || eq == std::string::npos) continue;
    const size_t dot = line.find('.', prefix.size());
    const size_t index = std::stoul(line.substr(prefix.size(), dot - prefix.size()));
    if (streams.size() <= index) streams.resize(index + 1);
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    streams[index][line.substr(dot + 1, eq - dot - 1)] = value;
  }
  return streams;
}

// What `ffmpeg -v error` says while decoding every stream: empty for a sound file.
inline std::string DecodeErrors(const std::string& path) {
  return RunCommand("ffmpeg -nostdin -v error -i '" + path + "' -f null -");
}

// The file's sound decoded as signed 16-bit samples.
inline std::vector<int16_t> DecodeSound(const std::string& path) {
  const std::string raw = RunCommand("ffmpeg -nostdin -v quiet -i '" + path + "' -vn -f s16le -");
  std::vector<int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  return samples;
}

}  // namespace quillory::testing
