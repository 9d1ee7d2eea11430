// Control texts: the "message" property of a part, run by the board window's update pass.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "board/Obj.h"
#include "core/Numbers.h"
#include "net/Services.h"
#include "run/Simmain.h"
#include "script/Values.h"
#include "shell/Commandqueue.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

// Reads a part's message text and acts on its first character or exact word: numbers drive the
// part's pages, "Send" goes to the network service and "Quit" to the shell's command queue. A
// number other than "+1" or "-1" first stops a playing animation or page transition and moves the
// page only if there was none to stop.
constexpr int32_t kCloseCommand = static_cast<int32_t>(BoardCommand::bcClose);

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool TSimMainF::StopPageActivity(TObj& part) {
  if (part.anim.playing) {
    StopPlay(part, nullptr);
    return true;
  }
  if (part.anim.transitionState) {
    CancelPageTransition(part);
    return true;
  }
  return false;
}

void TSimMainF::ControlText(TObj& part, const std::string& text) {
  if (ModeFlags().player || text.empty()) return;
  // These two exact texts go to StepPage without stopping anything first; "+1.0" falls through to
  // the arithmetic below.
  if (text == "+1" || text == "-1") {
    StepPage(part, text[0] == '+' ? 1 : -1);
    return;
  }
  const char first = text[0];
  if (first == '+' || first == '-') {
    const double n = ParseNumber(std::string_view(text).substr(1));
    const double target = first == '+' ? part.pagePos + n : part.pagePos - n;
    if (!StopPageActivity(part)) GotoPage(part, target);
    return;
  }
  if (IsDigit(first) || first == '.') {
    const double v = ParseNumber(text);
    if (StopPageActivity(part)) return;
    // "2.5" jumps to that page position, while "3" starts a move to page 3.
    if (text.find('.') != std::string::npos)
      part.GoToPagePos(nullptr, -1, v);
    else
      StartPageMove(part, part.pageIndex, ClampedInt(std::trunc(v)), false);
    return;
  }
  if (text == "Send" || text.starts_with("Send,")) {
    // Checking the destination belongs to the send itself.
    NetService().SendCommand(part, text);
    WhiteboardService().RefreshDialogButton();
    return;
  }
  // Posts nothing while a close command is already queued, so repeated passes add no second one.
  if (text == "Quit" && ShellService().CountQueuedCommands(kCloseCommand, nullptr, 0) == 0)
    ShellService().PostCommand(kCloseCommand, nullptr, 0);
}

}  // namespace quillory
