// Applying what sharing brings in: snapshots, stream frames and journal packets; and the server's
// answers to the streams a joined board asks for.
#include "net/Sharedata.h"

namespace quillory {

std::optional<int32_t> NetShareData::ReadSnapshot(NetSpan) { return std::nullopt; }
bool NetShareData::ApplyStreamData(NetSpan, bool) { return false; }
bool NetShareData::QueueJournalPacket(NetSpan) { return false; }
void NetShareData::ApplyJournalLines(TObj&) { JournalLines.clear(); }
std::optional<NetBytes> NetShareData::AnswerStreamRequest(const std::string&) { return std::nullopt; }
bool NetStreamNameAcceptable(std::string_view) { return false; }

}  // namespace quillory
