// Stand-ins for operations of neighbouring units that are built at the same time; removed when they land.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Uihost.h"

namespace quillory {

class TMainForRunF;

// The process command line rebuilt from the arguments: the program's path, then each argument.
const std::string& ProcessCommandLine();
// The stored document password equals the given one, compared in constant time.
bool PasswordMatches(std::string_view stored, std::string_view given);

struct ShortcutRecord {
  std::string target;
};
bool ReadShortcut(ShortcutRecord& record, const std::string& path);
std::string DocumentsFolder();
std::string ReadLastSaveFileName();

int32_t GetMonitorRect(const TMainForRunF& window, int32_t index, platform::Rect* monitor,
                       platform::Rect* workArea);

enum class ScreenSaverStart { Run, ShowNoSettings, Exit };
ScreenSaverStart ScreenSaverStartOf(const std::string& programFile, std::string_view line);
inline constexpr char kNoSettingsMessage[] = "   設定項目はありません。  ";
inline constexpr char kNoSettingsTitle[] = "設定";

}  // namespace quillory
