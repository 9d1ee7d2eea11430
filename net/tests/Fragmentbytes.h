// The datagrams of a board that sends pages as UDP fragments, written byte for byte by the tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillory::testing {

inline void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

inline uint32_t Get32(std::string_view s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

inline std::string Fragment(int32_t index, int32_t count, int32_t port, std::string_view payload) {
  std::string out = "LXS1";
  Put32(out, static_cast<uint32_t>(index));
  Put32(out, static_cast<uint32_t>(count));
  Put32(out, static_cast<uint32_t>(20 + payload.size()));
  Put32(out, static_cast<uint32_t>(port));
  return out.append(payload);
}

// A transfer's joined payloads: kind, document length, targets (address in network order, port),
// document.
inline std::string Transfer(char kind, const std::vector<std::pair<uint32_t, int32_t>>& targets,
                            std::string_view doc) {
  std::string out{kind, 0, 0, 0};
  Put32(out, static_cast<uint32_t>(doc.size()));
  Put32(out, static_cast<uint32_t>(targets.size()));
  for (const auto& [address, port] : targets) {
    out.append(reinterpret_cast<const char*>(&address), 4);
    Put32(out, static_cast<uint32_t>(port));
  }
  return out.append(doc);
}

// `body` cut into `count` fragments.
inline std::vector<std::string> Split(const std::string& body, int32_t count, int32_t port) {
  std::vector<std::string> out;
  const size_t step = (body.size() + static_cast<size_t>(count) - 1) / static_cast<size_t>(count);
  for (int32_t i = 0; i < count; ++i) {
    const size_t at = std::min(body.size(), step * static_cast<size_t>(i));
    out.push_back(Fragment(i, count, port, std::string_view(body).substr(at, step)));
  }
  return out;
}

}  // namespace quillory::testing
