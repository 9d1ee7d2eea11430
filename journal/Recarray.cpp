#include "journal/Recarray.h"

#include <cstring>

namespace quillory {

void TRecArrayData::Reset() {
  Ranges.clear();
  Data.clear();
  StringData.clear();
}

int64_t TRecArrayData::ElementCount() const {
  int64_t count = 0;
  for (size_t i = 0; i + 1 < Ranges.size(); i += 2) count += int64_t{Ranges[i + 1]} - Ranges[i];
  return count;
}

namespace {

template <class T>
void CopyElements(std::vector<uint8_t>& data, int32_t n, const T* values) {
  data.resize(static_cast<size_t>(n) * sizeof(T));
  if (n > 0) std::memcpy(data.data(), values, data.size());
}

template <class T>
void CopyFlagged(std::vector<uint8_t>& data, const std::vector<int32_t>& ranges, const T* values) {
  for (size_t i = 0; i + 1 < ranges.size(); i += 2) {
    const auto* first = reinterpret_cast<const uint8_t*>(values + ranges[i]);
    data.insert(data.end(), first, first + static_cast<size_t>(ranges[i + 1] - ranges[i]) * sizeof(T));
  }
}

}  // namespace

void TRecArrayData::SetInts(int32_t n, const int32_t* values) {
  Reset();
  Type = btInts;
  CopyElements(Data, n, values);
  Ranges = {0, n};
}

void TRecArrayData::SetDoubles(int32_t n, const double* values) {
  Reset();
  Type = btDoubles;
  CopyElements(Data, n, values);
  Ranges = {0, n};
}

void TRecArrayData::SetStrings(int32_t n, const std::vector<std::string>& values) {
  Reset();
  Type = btStrings;
  StringData.assign(values.begin(), values.begin() + n);
  Ranges = {0, n};
}

void TRecArrayData::RangesFromFlags(int32_t n, const uint8_t* changed) {
  for (int32_t i = 0; i < n; ++i) {
    if (!changed[i]) continue;
    const int32_t start = i;
    while (i < n && changed[i]) ++i;
    Ranges.push_back(start);
    Ranges.push_back(i);
  }
}

void TRecArrayData::SetChangedInts(int32_t n, const uint8_t* changed, const int32_t* values) {
  Reset();
  Type = btInts;
  RangesFromFlags(n, changed);
  CopyFlagged(Data, Ranges, values);
}

void TRecArrayData::SetChangedDoubles(int32_t n, const uint8_t* changed, const double* values) {
  Reset();
  Type = btDoubles;
  RangesFromFlags(n, changed);
  CopyFlagged(Data, Ranges, values);
}

void TRecArrayData::SetChangedStrings(int32_t n, const uint8_t* changed,
                                      const std::vector<std::string>& values) {
  Reset();
  Type = btStrings;
  RangesFromFlags(n, changed);
  for (size_t i = 0; i + 1 < Ranges.size(); i += 2)
    StringData.insert(StringData.end(), values.begin() + Ranges[i], values.begin() + Ranges[i + 1]);
}

}  // namespace quillory
