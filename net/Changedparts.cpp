// The queue of parts whose look changed in ways the journal does not carry, sent as "!j" frames.
#include "net/Sharedata.h"

namespace quillory {

int32_t NetShareData::QueueChangedPart(TObj&) { return 0; }
void NetShareData::RemoveChangedPart(TObj&) {}
void NetShareData::FlushChangedParts() {}

}  // namespace quillory
