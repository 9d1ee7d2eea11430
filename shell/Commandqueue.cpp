#include "shell/Commandqueue.h"

#include "shell/Mainforrun.h"

namespace quillory {

bool IsBusySettingCode(uint8_t) { return false; }

TEventData* CommandQueue::Post(void*, intptr_t, BoardCommand, std::string) { return nullptr; }
int32_t CommandQueue::Count(void*, intptr_t, BoardCommand) const { return 0; }
std::unique_ptr<TEventData> CommandQueue::TakeFirst() { return nullptr; }

TEventData* TMainForRunF::PostCommand(void*, intptr_t, BoardCommand) { return nullptr; }
TEventData* TMainForRunF::PostCommandText(void*, intptr_t, const std::string&, BoardCommand) { return nullptr; }
int32_t TMainForRunF::CountQueuedCommands(void*, intptr_t, BoardCommand) const { return 0; }

}  // namespace quillory
