/*
 * Keeps posted commands until a caller takes them out again, and turns a sender's code into the
 * queue's own numbering. The board window's posting methods end in one place, which builds the
 * record, appends it and raises the update flag; records leave from the front, in posting order.
 * Taking a command out does not touch the busy flag.
 */
#include "shell/Commandqueue.h"

#include "board/Obj.h"

#include "shell/Mainforrun.h"
#include "shell/Services.h"

namespace quillory {

bool IsBusySettingCode(uint8_t code) {
  switch (code) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 14:
    case 15:
    case 16:
    case 18:
    case 19:
    case 24:
    case 25:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 59:
    case 60:
    case 63:
    case 70:
    case 71:
    case 74:
    case 75:
    case 76:
    case 77:
      return true;
    default:
      return false;
  }
}

std::optional<BoardCommand> BoardCommandFromSender(int32_t code, bool player) {
  if (code < 0 || code > 255) return std::nullopt;
  // For the player 38 stays 38, 39 becomes 59 and 65 becomes 85, while 66 gives none; the full
  // program's bytes pass unchanged.
  if (!player || code < kFirstPlayerShiftedCode) return static_cast<BoardCommand>(code);
  if (code > kLastPlayerCode) return std::nullopt;
  return static_cast<BoardCommand>(code + kPlayerCodeShift);
}

// The header only forward-declares `TObj`; the delete stands here, where the type is complete and
// its destructor can run.
void QueuedDocumentDeleter::operator()(TObj* document) const { delete document; }

TEventData* CommandQueue::Post(void* data, intptr_t param, BoardCommand code, std::string text) {
  // Tested before the append, since the queue is not empty afterwards; a busy-setting code posted
  // behind a waiting command leaves `commandBusy` as it was.
  if (items_.empty() && IsBusySettingCode(static_cast<uint8_t>(code))) commandBusy = true;
  auto item = std::make_unique<TEventData>();
  item->Code = static_cast<uint8_t>(code);
  item->Data = data;
  item->Param = param;
  item->Text = std::move(text);
  TEventData* posted = item.get();
  items_.push_back(std::move(item));
  ModeFlags().UpdateNeeded = true;
  return posted;
}

int32_t CommandQueue::Count(void* data, intptr_t param, BoardCommand code) const {
  int32_t count = 0;
  for (const auto& item : items_)
    if (item->Code == static_cast<uint8_t>(code) && item->Data == data && item->Param == param) ++count;
  return count;
}

std::unique_ptr<TEventData> CommandQueue::TakeFirst() {
  if (items_.empty()) return nullptr;
  std::unique_ptr<TEventData> first = std::move(items_.front());
  items_.pop_front();
  return first;
}

TEventData* TMainForRunF::PostCommand(void* data, intptr_t param, BoardCommand code) {
  return PostCommandText(data, param, {}, code);
}

TEventData* TMainForRunF::PostCommandText(void* data, intptr_t param, const std::string& text,
                                          BoardCommand code) {
  return commandQueue_.Post(data, param, code, text);
}

int32_t TMainForRunF::CountQueuedCommands(void* data, intptr_t param, BoardCommand code) const {
  return commandQueue_.Count(data, param, code);
}

}  // namespace quillory
