// The queue of parts whose look changed in ways the journal does not carry, sent as "!j" frames.
//
// Frame of one part (stream data, type 6):
// | offset | size | field                                                                  |
// |      0 |    4 | header: frame length + 0x60000000                                      |
// |      4 |    4 | the part's width + 0xC0000000 (bit 31 relay, bit 30 "!j" data)         |
// |      8 |    4 | the part's height                                                      |
// |     12 |    4 | n, the name's byte length                                              |
// |     16 |    n | the part's full path + "!j"                                            |
// | 16 + n | rest | the part's NetImageData (board/Netimage.h)                             |
#include <algorithm>
#include <cstring>

#include "board/Obj.h"
#include "core/Clock.h"
#include "net/Sharedata.h"

namespace quillory {

namespace {

// The look's frame header in front of the data the part wrote behind 16 + n reserved bytes.
void WriteLookHeader(NetBytes& frame, const TObj& part, const std::string& name) {
  auto put = [&frame](size_t at, uint32_t v) { std::memcpy(frame.data() + at, &v, 4); };
  put(0, static_cast<uint32_t>(frame.size()) | 0x60000000u);
  put(4, (static_cast<uint32_t>(std::max(part.width, 0)) & 0xFFFFFF) | 0xC0000000u);
  put(8, static_cast<uint32_t>(part.height));
  put(12, static_cast<uint32_t>(name.size()));
  std::memcpy(frame.data() + 16, name.data(), name.size());
}

bool Throttled(uint8_t kind) { return kind == kindText || kind == kindMetafile || kind == kindTable; }

}  // namespace

int32_t NetShareData::QueueChangedPart(TObj& part) {
  const auto it = std::find(changedParts_.begin(), changedParts_.end(), &part);
  if (it != changedParts_.end()) return static_cast<int32_t>(it - changedParts_.begin()) + 1;
  changedParts_.push_back(&part);
  return static_cast<int32_t>(changedParts_.size()) - 1;
}

void NetShareData::RemoveChangedPart(TObj& part) {
  std::erase(changedParts_, &part);
  nextSend_.erase(&part);
}

void NetShareData::FlushChangedParts() {
  if (!links_.HasBoards()) return;
  TObj* document = host_.Document();
  const uint32_t now = TickCount();
  for (size_t i = changedParts_.size(); i-- > 0;) {
    TObj* part = changedParts_[i];
    // A part that left the document is no longer ours to read; it is only compared, never touched.
    if (document == nullptr || !document->IsSelfOrDescendant(part)) {
      changedParts_.erase(changedParts_.begin() + static_cast<std::ptrdiff_t>(i));
      nextSend_.erase(part);
      continue;
    }
    const std::string name = part->GetFullPath() + "!j";
    int32_t length = 16 + static_cast<int32_t>(name.size());
    std::optional<NetBytes> frame;
    if (Throttled(part->kind)) {
      if (const auto due = nextSend_.find(part); due != nextSend_.end()) {
        const auto wait = static_cast<int32_t>(due->second - now);
        if (wait > 0 && wait < 0x70000000) continue;
      }
      frame = part->GetNetImageData(&length);
      nextSend_[part] = now + static_cast<uint32_t>(length) / kChangedPartBytesPerMs;
    } else if (part->kind == kindExecution) {
      frame = part->GetNetImageData(&length);
    }
    changedParts_.erase(changedParts_.begin() + static_cast<std::ptrdiff_t>(i));
    if (!frame || frame->size() > kNetFrameMaxLength) continue;
    WriteLookHeader(*frame, *part, name);
    if (links_.SharingState() == 4)
      links_.QueueToAllBoards(std::move(*frame));
    else
      links_.QueueToServer(std::move(*frame));
  }
}

}  // namespace quillory
