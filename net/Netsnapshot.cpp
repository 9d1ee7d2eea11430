// The snapshot a server writes for a joining board, the queries it answers, and the request list a
// joined board sends after loading a snapshot.
#include <cstring>

#include "board/Obj.h"
#include "core/Binio.h"
#include "core/Numbers.h"
#include "core/Pfile.h"
#include "core/Procutil.h"
#include "core/Vfile.h"
#include "net/Sharedata.h"

namespace quillory {

namespace {

// Shown when a board is too large to go out in one frame.
constexpr std::string_view kSnapshotTooLarge = "共有するボードが大きすぎるため、接続先へ送信出来ません。";

// The length is tested first, so a text shorter than the prefix gives false; case counts.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The decimal number after a query's prefix; 0 when it is not a number.
int32_t QueryNumber(std::string_view text) {
  // 64 bits wide, so that one more digit cannot overflow before the range test: n is at most
  // INT32_MAX when it is multiplied by 10.
  int64_t n = 0;
  bool negative = false;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Covers an empty text as well as a lone sign.
  if (i == text.size()) return 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    n = n * 10 + (text[i] - '0');
    // The limit is on the digits without their sign, so 2147483648 and -2147483648 both give 0,
    // while -2147483647 is kept.
    if (n > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(negative ? -n : n);
}

void ReplaceStream(TPFile& file, const std::string& name, const NetBytes& bytes) {
  TVFile stream(&file, name);
  // Without this, a shorter new content would leave the tail of the old one behind it.
  stream.Clear();
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

}  // namespace

// True means the name is waiting, whether added now or before; a duplicate is not queued twice and
// succeeds even when the queue is full. Only a new name beyond the limit gives false.
bool NetBoardShare::AddRequestedName(std::string_view name) {
  if (waiting_.contains(name)) return true;
  if (requested_.size() >= kRequestedNamesMax) return false;
  waiting_.insert(requested_.emplace_back(name));
  return true;
}

std::optional<std::string> NetBoardShare::TakeRequestedName() {
  if (requested_.empty()) return std::nullopt;
  // The entry is erased while the front string still holds its text; after the move it could no
  // longer be found by it. From here on the same name may be requested again.
  waiting_.erase(requested_.front());
  std::string name = std::move(requested_.front());
  requested_.pop_front();
  return name;
}

std::optional<NetBytes> NetShareData::WriteSnapshot(int32_t station) {
  TObj* document = host_.Document();
  if (document == nullptr || document->container == nullptr) return std::nullopt;
  host_.WriteSettings(*document->container);
  NetBytes root;
  VectorSink sink(root);
  ByteWriter out(sink);
  // The numbers are assigned before the tree is saved, and the result of that call leads the root
  // stream.
  out.I32(document->AssignObjectNumbers(0));
  document->SaveObjectForNet(out);
  // The frame adds 16 bytes to the root stream; its length must fit the header's 28 bits.
  if (!out.Ok() || root.size() > kSnapshotMaxBytes - 16) {
    LogMessage(kSnapshotTooLarge);
    return std::nullopt;
  }
  // Reached only after the size test, so a board that is too large leaves the container's root
  // entry as it was.
  ReplaceStream(*document->container, "/", root);
  std::optional<NetBytes> frame = WriteSnapshotFrame(station, root);
  if (!frame) LogMessage(kSnapshotTooLarge);
  return frame;
}

// Only the zoom query returns a frame. The others leave their value in the board's share or in
// this object, and an unknown line is ignored.
std::optional<NetBytes> NetShareData::AnswerQuery(NetBoardShare& board, std::string_view line) {
  if (StartsWith(line, "?BackImage.")) {
    const int32_t page = QueryNumber(line.substr(11));
    // Asking for the same page again leaves StripsWhole as it is, while the two flags below are
    // reset either way.
    if (page != board.BackgroundPage) board.StripsWhole = true;
    board.BackgroundPage = page;
    board.BackgroundIdle = false;
    board.BackgroundCycleOpen = false;
  } else if (StartsWith(line, "?HostName.")) {
    board.HostName = std::string(line.substr(10));
  } else if (StartsWith(line, "?Zoom.")) {
    return ZoomAnswerFrame();
  } else if (StartsWith(line, "?STB_V1.")) {
    SetTopBoxJoined = true;
  }
  return std::nullopt;
}

// Sends the view's edges as fractions of the board, so they do not depend on its pixel size: left
// 100 and right 500 on a board 1000 wide give 0.1 and 0.5. The run speed follows as the fifth
// value.
NetBytes NetShareData::ZoomAnswerFrame() {
  const TRect view = host_.CurrentView();
  const auto [w, h] = host_.BoardSize();
  auto fraction = [](int32_t edge, int32_t size) {
    // The cast comes before the division, as whole numbers would give 0 for an edge inside the
    // board.
    return DoubleText(size > 0 ? static_cast<double>(edge) / size : 0.0);
  };
  const std::string text = "+zoom=" + fraction(view.left, w) + "," + fraction(view.top, h) + "," +
                           fraction(view.right, w) + "," + fraction(view.bottom, h) + "," +
                           DoubleText(host_.RunSpeed());
  NetJournal packet;
  packet.text = text;
  return *WriteJournalFrame(packet);
}

// What is on show comes first: the settings, the current page's ink, the shown streams, then the
// other pages' ink and the hidden streams. With page 1 of 0 to 2 current, the ink order is 1, 0,
// 2.
std::vector<std::string> NetShareData::BuildRequestList(TObj& document) {
  std::vector<std::string> shown;
  std::vector<std::string> hidden;
  document.CollectStreamNames(shown, hidden);
  std::vector<std::string> names;
  names.reserve(shown.size() + hidden.size() + static_cast<size_t>(document.PageCount()) + 1);
  names.emplace_back("KRExeConfig.dat");
  names.push_back("DrawData." + std::to_string(document.pageIndex));
  names.insert(names.end(), shown.begin(), shown.end());
  for (int32_t i = 0; i < document.PageCount(); ++i)
    if (i != document.pageIndex) names.push_back("DrawData." + std::to_string(i));
  names.insert(names.end(), hidden.begin(), hidden.end());
  // A path too long for the container could neither be asked for nor stored.
  std::erase_if(names, [](const std::string& name) { return !NetStreamNameAcceptable(name); });
  return names;
}

// All names go in one text frame, with a line break between them and none after the last. An empty
// list sends nothing.
void NetShareData::RequestStreams(const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += "\r\n";
    text += name;
  }
  if (std::optional<NetBytes> frame = WriteTextFrame(text)) links_.QueueToServer(std::move(*frame));
}

}  // namespace quillory
