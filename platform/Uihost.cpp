/*
 * Stands in for the user interface when there are no windows: a message box becomes a line on
 * standard error and a stored answer. The answer is fixed from the buttons when the box is
 * created, looked up by id when it is shown and dropped when it is destroyed, all through one
 * list.
 */
#include "platform/Uihost.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quillory::platform {
namespace {

// Red lands in the lowest byte: Bgr(0, 120, 215) gives 0x00D77800.
constexpr uint32_t Bgr(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// Indices 0..30 of the system colours, as a light desktop theme shows them.
constexpr std::array<uint32_t, 31> kSystemColors = {
    Bgr(200, 200, 200), Bgr(0, 0, 0),       Bgr(153, 180, 209), Bgr(191, 205, 219), Bgr(240, 240, 240),
    Bgr(255, 255, 255), Bgr(100, 100, 100), Bgr(0, 0, 0),       Bgr(0, 0, 0),       Bgr(0, 0, 0),
    Bgr(180, 180, 180), Bgr(244, 247, 252), Bgr(171, 171, 171), Bgr(0, 120, 215),   Bgr(255, 255, 255),
    Bgr(240, 240, 240), Bgr(160, 160, 160), Bgr(109, 109, 109), Bgr(0, 0, 0),       Bgr(0, 0, 0),
    Bgr(255, 255, 255), Bgr(105, 105, 105), Bgr(227, 227, 227), Bgr(0, 0, 0),       Bgr(255, 255, 225),
    Bgr(0, 0, 0),       Bgr(0, 102, 204),   Bgr(185, 209, 234), Bgr(215, 228, 242), Bgr(51, 153, 255),
    Bgr(240, 240, 240),
};

}  // namespace

int RefusingAnswer(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok:
      return mrOk;
    case MsgButtons::YesNo:
      return mrNo;
    default:
      return mrCancel;
  }
}

// An index outside 0..30, negative ones included, gives 0, which reads as black.
uint32_t DefaultSystemColor(int index) {
  return index >= 0 && index < static_cast<int>(kSystemColors.size()) ? kSystemColors[index] : 0;
}

WindowId NullUiHost::CreateMessageBox(MsgType, MsgButtons buttons, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  // Ids count up from 1, so 0 stays free to mean no window.
  const WindowId id = nextBox_++;
  boxes_.emplace_back(id, RefusingAnswer(buttons));
  return id;
}

void NullUiHost::SetMessageBoxText(WindowId, const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// Returns at once and leaves the box in the list, so it can be shown again with the same answer;
// an id not in the list gives mrCancel.
int NullUiHost::ShowModal(WindowId window) {
  for (const auto& [id, answer] : boxes_) {
    if (id == window) return answer;
  }
  return mrCancel;
}

void NullUiHost::DestroyWindow(WindowId window) {
  std::erase_if(boxes_, [window](const auto& box) { return box.first == window; });
}

std::vector<MonitorInfo> NullUiHost::Monitors() { return {}; }

}  // namespace quillory::platform
