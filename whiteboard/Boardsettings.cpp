#include "whiteboard/Boardsettings.h"

#include <cstring>

namespace quillory {

int32_t GetDefaultButtons(int32_t* ids, size_t bytes) {
  std::memset(ids, 0, bytes);
  static constexpr int32_t kDefault[] = {1, 2, 0, 66, 67, 3, 4, 5, 6, 7, 8, 11, 12, 13};
  std::memcpy(ids, kDefault, sizeof kDefault);
  return static_cast<int32_t>(std::size(kDefault));
}

void LoadBuiltinPresets(BoardSettings&) {}

BoardSettings StandardSettings() {
  BoardSettings settings;
  settings.ButtonCount = GetDefaultButtons(settings.ButtonIds.data(), sizeof settings.ButtonIds);
  LoadBuiltinPresets(settings);
  return settings;
}

}  // namespace quillory
