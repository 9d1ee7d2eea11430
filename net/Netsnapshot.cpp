// The snapshot a server writes for a joining board, the queries it answers, and the request list a
// joined board sends after loading a snapshot.
#include "net/Sharedata.h"

namespace quillory {

void NetBoardShare::AddRequestedName(std::string_view name) {
  for (const std::string& n : RequestedNames)
    if (n == name) return;
  RequestedNames.emplace_back(name);
}

std::optional<NetBytes> NetShareData::WriteSnapshot(int32_t) { return std::nullopt; }
std::optional<NetBytes> NetShareData::AnswerQuery(NetBoardShare&, std::string_view) { return std::nullopt; }
NetBytes NetShareData::ZoomAnswerFrame() { return {}; }
std::vector<std::string> NetShareData::BuildRequestList(TObj&) { return {}; }
void NetShareData::RequestStreams(const std::vector<std::string>&) {}

}  // namespace quillory
