// Applying what sharing brings in: snapshots, stream frames and journal packets; and the server's
// answers to the streams a joined board asks for.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>

#include "board/Obj.h"
#include "core/Binio.h"
#include "core/Filem.h"
#include "core/Numbers.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "journal/Recarray.h"
#include "journal/Recobj.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "net/Sharedata.h"
#include "run/Services.h"
#include "script/Lexer.h"
#include "whiteboard/Boardsettings.h"

namespace quillory {

namespace {

// Matched by exact spelling in both directions: a received stream of this name makes the host
// reload its settings, a requested one is answered with a rewritten copy instead of the stored
// bytes.
constexpr std::string_view kSettingsName = "KRExeConfig.dat";
// A page number counted from 0 follows, so "DrawData.3" is valid only on a board of at least four
// pages.
constexpr std::string_view kInkPrefix = "DrawData.";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Empty text is refused, which makes "DrawData." no page and "A/B!" no acceptable stream name.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A part's look: "<path>!j", the "!" being the name's first.
bool IsLookName(std::string_view name) {
  // The search takes the first "!", so "A/B!j" is a look, while "A!b!j" leaves "!b!j" and is none.
  const size_t bang = name.find('!');
  return bang != std::string_view::npos && name.substr(bang) == "!j";
}

// The page number after "DrawData." (at most 10 characters); -1 when it is none.
int32_t InkPageOf(std::string_view name) {
  // The caller must have checked the prefix: `substr` throws when the name is shorter than it.
  // Cutting at 10 characters and then comparing sizes refuses longer numbers, so 11 digits give -1
  // before any arithmetic.
  const std::string_view digits = name.substr(kInkPrefix.size(), 10);
  if (!AllDigits(digits) || digits.size() != name.size() - kInkPrefix.size()) return -1;
  // Ten digits reach at most 9999999999, which 64 bits hold; "2147483648" is therefore seen to
  // pass INT32_MAX and gives -1 instead of overflowing.
  int64_t n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n > INT32_MAX ? -1 : static_cast<int32_t>(n);
}

// A stream that does not exist yields empty bytes, not nullopt, so the caller can still send an
// answer for it.
std::optional<NetBytes> StreamBytes(TPFile& file, const std::string& name) {
  std::optional<TVFile> stream = TVFile::OpenExisting(&file, name);
  if (!stream) return NetBytes{};
  return stream->ReadWhole();
}

// The stream is emptied first, so that contents shorter than the old ones leave no old tail behind
// them.
void WriteStream(TPFile& file, const std::string& name, NetSpan bytes) {
  TVFile stream(&file, name);
  stream.Clear();
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// The board settings as a joined board may see them: the document password left out.
NetBytes WithoutPassword(const NetBytes& settings, std::pair<int32_t, int32_t> boardArea) {
  // A board without stored settings answers with nothing, rather than with a record of default
  // values.
  if (settings.empty()) return settings;
  MemorySource source(settings);
  ByteReader in(source);
  BoardSettings record;
  ReadSettingsRecord(in, record, boardArea);
  record.Password.clear();
  NetBytes bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  WriteSettingsRecord(out, record, nullptr);
  // When writing fails the result is empty, never the bytes passed in, since those still hold the
  // password.
  return out.Ok() ? bytes : NetBytes{};
}

std::optional<NetBytes> StreamAnswer(std::string_view name, int32_t w, int32_t h, NetSpan contents) {
  NetStream stream;
  stream.width = static_cast<uint32_t>(std::max(w, 0));
  stream.height = h;
  stream.name = name;
  stream.contents = contents;
  return WriteStreamFrame(stream);
}

// The answer carrying the stream `stored` under the name `shown`, its bytes read straight into the
// frame: a stream of a whole board moves once through memory. Nullopt when it would not fit a frame,
// memory runs out or reading fails.
std::optional<NetBytes> StreamAnswerFrom(TPFile& file, const std::string& stored, std::string_view shown,
                                         int32_t w, int32_t h) {
  std::optional<TVFile> stream = TVFile::OpenExisting(&file, stored);
  // A missing stream counts as size 0 and gives a frame with a name and no contents, so the asking
  // board still gets its answer.
  const int64_t size = stream ? stream->GetSize() : 0;
  // Four 32-bit words, the name, then the contents: "A/B!3" with 1000 bytes gives 16 + 5 + 1000 =
  // 1021. The sum is made in 64 bits and checked against the frame limit before any memory is
  // claimed.
  const uint64_t length = 16 + uint64_t{shown.size()} + static_cast<uint64_t>(std::max<int64_t>(size, 0));
  if (size < 0 || length > kNetFrameMaxLength) return std::nullopt;
  NetBytes frame;
  try {
    frame.resize(length);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  // The length shares its word with the bits 0x60000000: a frame of 1021 bytes starts with
  // 0x600003FD. The width keeps only its low 24 bits, so the top byte of the second word stays
  // zero.
  const uint32_t words[4] = {static_cast<uint32_t>(length) | 0x60000000u,
                             static_cast<uint32_t>(std::max(w, 0)) & 0xFFFFFF, static_cast<uint32_t>(h),
                             static_cast<uint32_t>(shown.size())};
  std::memcpy(frame.data(), words, sizeof words);
  std::memcpy(frame.data() + 16, shown.data(), shown.size());
  // `stream` may be empty here, but then `size` is 0 and the test stops before it is dereferenced.
  if (size > 0 && !stream->Seek(0).Read(frame.data() + 16 + shown.size(), size)) return std::nullopt;
  return frame;
}

// The part a journal line names: the path before the property ("+/A/B/@x=", "A/B/@x=" or "@x=").
TObj* LinePart(TObj& document, std::string_view line) {
  // Cutting at the first "=" keeps slashes of the value out of the path: "+/A/B/@x=1/2" becomes
  // "A/B/@x" and names the part "A/B". A line without "=" is taken whole.
  std::string_view target = line.substr(0, line.find('='));
  if (StartsWith(target, "+/")) target.remove_prefix(2);
  const size_t slash = target.rfind('/');
  if (slash == std::string_view::npos) return &document;
  return document.FindByPathOrSelf(std::string(target.substr(0, slash)));
}

// Lines that show another page or run state; local input holds them back.
bool IsHeldLine(std::string_view line) {
  // Each prefix includes its "=", so "@p=2" is held but a longer property name such as "@pen=" is
  // not.
  for (std::string_view prefix : {"@p=", "@PageUID_=", "@PageUID=", "@run="})
    if (StartsWith(line, prefix)) return true;
  return false;
}

}  // namespace

// The names a peer's stream may be stored under. A leading "*" or "?" has a meaning of its own in
// stream frames, and after a "!" only digits may follow a nonempty path: "A/B!12" passes, while
// "A/B!j", "!3" and "A!3!4" do not.
bool NetStreamNameAcceptable(std::string_view name) {
  if (name.empty() || name.size() > static_cast<size_t>(TPFile::kMaxNameBytes)) return false;
  if (name[0] == ':' || name[0] == '*' || name[0] == '?') return false;
  // Without the cast, bytes from 0x80 up would be negative where `char` is signed, and names with
  // non-ASCII letters would be refused as control characters.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  const size_t bang = name.find('!');
  if (bang == std::string_view::npos) return true;
  return bang > 0 && AllDigits(name.substr(bang + 1));
}

// --- Snapshots ---

std::optional<int32_t> NetShareData::ReadSnapshot(NetSpan frame) {
  // The frame is parsed before anything is stopped or released, so a malformed one leaves the
  // running board as it was.
  const std::optional<NetSnapshot> snapshot = ReadSnapshotFrame(frame);
  TObj* document = host_.Document();
  if (!snapshot || document == nullptr) return std::nullopt;

  host_.StopForSnapshot(*document);
  document->ReleaseContents();
  NetServices& net = NetService();
  for (TObj* buffer : {net.SendPart(), net.ReceivePart()})
    if (TRecObjData* journal = JournalOf(buffer)) journal->ResetNetworkBuffer();

  // The container is replaced, so the settings and the root stream have to be written into the new
  // one. A nullopt from here on comes after the old contents are gone.
  document->container = FileM().OpenFile("").file;
  if (document->container == nullptr) return std::nullopt;
  document->container->owner = document;
  host_.WriteSettings(*document->container);
  WriteStream(*document->container, "/", snapshot->root);

  // The size is kept from before loading, because the load may change it and the host is told
  // whether it did.
  const int32_t width = document->width;
  const int32_t height = document->height;
  MemorySource source(snapshot->root);
  ByteReader in(source);
  document->LoadObjectForNet(in);
  host_.SnapshotLoaded(*document, document->width != width || document->height != height);

  // Loading the root tells which further streams the board needs. They are requested here, and
  // their answers come in later through `ApplyStreamData`.
  const std::vector<std::string> names = BuildRequestList(*document);
  RequestStreams(names);
  for (const std::string& name : names) TVFile(document->container.get(), name).Clear();
  // Marks the end of the request: it stays set until the answer to the last name has come, and is
  // empty when nothing was asked for.
  LastRequestedName = names.empty() ? std::string() : names.back();
  // Replaces the names of an earlier snapshot, so a late answer to that one is refused unless its
  // name was asked for again.
  AwaitedNames = std::unordered_set<std::string>(names.begin(), names.end());
  // The snapshot may hold execution parts: what they would start is asked again.
  ClearLaunchAnswers();
  return snapshot->station;
}

// --- Stream frames ---

bool NetShareData::ApplyStreamData(NetSpan frame, bool fromJoinedBoard) {
  const std::optional<NetStream> stream = ReadStreamFrame(frame);
  if (!stream) return false;
  const std::string_view name = stream->name;
  // A joined board gets no further than this with other names, so it can neither remove a part
  // through "*" nor write a stream into the container.
  if (fromJoinedBoard && !IsLookName(name) && !StartsWith(name, "?PointerData.")) return false;
  if (!LastRequestedName.empty()) {
    const std::string_view last = LastRequestedName;
    // A part missing at the server answers its requests with "*" and the part's path.
    const bool missingPart = !name.empty() && name[0] == '*' && last.find('!') == name.size() - 1 &&
                             StartsWith(last, name.substr(1));
    // The request counts as answered before the contents are looked at, so an answer that is
    // refused further down still ends the wait.
    if (name == last || (!name.empty() && name[0] == '*' && name.substr(1) == last) || missingPart)
      LastRequestedName.clear();
  }
  if (name.empty()) return false;
  // Remote display data: the background strips and pointers.
  if (name[0] == '?') {
    // Handled before the document is looked up, as display data needs none.
    links_.ReceiveImageFrame(name, stream->contents, stream->width, stream->height);
    return true;
  }
  TObj* document = host_.Document();
  if (document == nullptr) return false;
  TObj* receivePart = NetService().ReceivePart();
  if (name[0] == '*') {
    TObj* part = document->FindByFullPath(std::string(name.substr(1)));
    // The document itself is never removed this way, only a part inside it.
    if (part == nullptr || part == document) return false;
    part->RemoveFromPage(-1, receivePart);
    return true;
  }
  if (IsLookName(name)) {
    // Drops the two characters "!j", leaving the part's path.
    TObj* part = document->FindByFullPath(std::string(name.substr(0, name.size() - 2)));
    if (part == nullptr) return false;
    switch (part->kind) {
      case kindText:
      case kindTable:
      case kindMetafile:
      case kindExecution:
        return part->ApplyNetImageData(stream->contents, static_cast<int32_t>(stream->width), stream->height,
                                       stream->partFlag);
      default:
        return false;
    }
  }
  return WriteReceivedStream(*document, *stream);
}

bool NetShareData::WriteReceivedStream(TObj& document, const NetStream& stream) {
  std::string name(stream.name);
  // Only what this board asked for, and only names the container takes as a peer's.
  const auto awaited = AwaitedNames.find(name);
  // Being asked for is not enough: the request list comes from a received snapshot, so the name
  // has to pass the naming rules too.
  if (awaited == AwaitedNames.end() || !NetStreamNameAcceptable(name) || document.container == nullptr)
    return false;
  // Each name is good for one answer; a second frame with it is refused until it is requested
  // again.
  AwaitedNames.erase(awaited);
  WriteStream(*document.container, name, stream.contents);
  if (name.find('!') != std::string::npos) {
    // Parts are only noted for a later reload, whereas settings and page ink are reloaded at once.
    // The name may be moved from because the other branches are then skipped.
    PartsToReload.push_back(std::move(name));
  } else if (name == kSettingsName) {
    host_.ReloadSettings(document);
  } else if (StartsWith(name, kInkPrefix)) {
    if (const int32_t page = InkPageOf(name); page >= 0) host_.ReloadPageInk(page);
  }
  return true;
}

// --- Journal packets ---

bool NetShareData::QueueJournalPacket(NetSpan frame) {
  // Text and block are copied into the line, so it can wait in the queue after the frame's bytes
  // are gone.
  const std::optional<NetJournal> packet = ReadJournalFrame(frame);
  if (!packet) return false;
  NetJournalLine line;
  line.text = std::string(packet->text);
  line.pageId = packet->pageId;
  line.station = packet->station;
  if (packet->block) {
    line.hasBlock = true;
    line.block.assign(packet->block->begin(), packet->block->end());
  }
  JournalLines.push_back(std::move(line));
  return true;
}

void NetShareData::ApplyJournalLines(TObj& receivePart) {
  // The queue is emptied before the first line is applied, so lines queued meanwhile wait for the
  // next call. Lines taken while there is no journal or document are dropped.
  std::vector<NetJournalLine> lines = std::move(JournalLines);
  JournalLines.clear();
  TRecObjData* journal = JournalOf(&receivePart);
  TObj* document = host_.Document();
  if (journal == nullptr || document == nullptr) return;
  journal->ResetNetworkBuffer();
  for (NetJournalLine& line : lines) ApplyJournalLine(line, receivePart, *document);
  journal->ResetNetworkBuffer();
}

void NetShareData::ApplyJournalLine(NetJournalLine& line, TObj& receivePart, TObj& document) {
  // Dereferenced without a test, because `ApplyJournalLines` has already made sure that the part
  // has a journal.
  TRecObjData& journal = *JournalOf(&receivePart);
  std::unique_ptr<TRecArrayData> block;
  if (line.hasBlock) {
    block = std::make_unique<TRecArrayData>();
    // A block that cannot be read drops the whole line, its text included.
    if (!block->ReadFromMemory(line.block)) return;
    block->Param = static_cast<int32_t>(line.pageId);
    block->Sender = line.station;
  }
  const auto pageId = static_cast<int32_t>(line.pageId);
  const std::string& text = line.text;

  // Without a block such a line is not handled here but goes on to the tokenizer at the end.
  if (StartsWith(text, "+kr=") && block) {
    const int32_t page = document.FindPageById(pageId);
    if (page < 0 || page >= document.PageCount()) return;
    journal.ApplyDrawLayerBlock(page, *block);
    DeferredPage = page;
    return;
  }
  // Taken before the hold test below, since `ApplyZoomLine` looks at `InputHold` itself and
  // accepts a run speed even while input is held.
  if (StartsWith(text, "+zoom=")) {
    ApplyZoomLine(std::string_view(text).substr(6));
    return;
  }
  if (StartsWith(text, "@m=")) {
    MovePointerTo(std::string_view(text).substr(3), line);
    return;
  }
  // The line is dropped, not kept for when the hold ends.
  if (IsHeldLine(text) && InputHold) return;

  // A held line that comes with a block skips the switch, and so do block types without a case:
  // both reach `ApplyNetworkLine` together with their block.
  if (block && !IsHeldLine(text)) {
    JournalServices& hub = JournalService();
    switch (block->Type) {
      case btPart:
        hub.CutRecordingPage(document, 1);
        block->ApplyPartData(document, pageId, &receivePart);
        // A part that arrives whole may be or hold an execution part.
        if (document.ContainsKind(kindExecution)) ClearLaunchAnswers();
        return;
      case btImage:
        hub.CutRecordingPage(document, 1);
        block->ApplyImageData(document, pageId, &receivePart);
        return;
      case btStream:
        block->ApplyStreamData(document, &receivePart);
        return;
      case btPageList:
        if (TObj* part = LinePart(document, text)) {
          block->ApplyPageList(*part, &receivePart, false);
          // Received pages may hold execution parts.
          ClearLaunchAnswers();
        }
        return;
      case btConnectors:
        block->ApplyConnectorData(document, &receivePart);
        return;
      case btParentChild:
        block->ApplyParentChildData(document, &receivePart);
        return;
      case btPartInfo:
        block->ApplyPartInfo(document, &receivePart);
        return;
      default:
        break;
    }
  }
  TokenList tokens;
  std::vector<int32_t> positions;
  Tokenize(receivePart, tokens, &positions, text);
  journal.ApplyNetworkLine(text, tokens, positions, block, pageId);
}

void NetShareData::MovePointerTo(std::string_view position, const NetJournalLine& line) {
  // Only what stands before the first ";" counts, so "12,34;x" moves the pointer to 12, 34;
  // without a comma the line is ignored.
  if (const size_t end = position.find(';'); end != std::string_view::npos) position = position.substr(0, end);
  const size_t comma = position.find(',');
  if (comma == std::string_view::npos) return;
  links_.MovePointer(ReadCNumber(position.substr(0, comma)), ReadCNumber(position.substr(comma + 1)),
                     line.hasBlock, line.pageId, line.station);
}

void NetShareData::ApplyZoomLine(std::string_view numbers) {
  if (const size_t end = numbers.find(';'); end != std::string_view::npos) numbers = numbers.substr(0, end);
  std::vector<std::string_view> fields;
  while (true) {
    const size_t comma = numbers.find(',');
    // At the last field `comma` is npos and `substr` takes all that is left, so "0,0,1,1" gives
    // four fields.
    fields.push_back(numbers.substr(0, comma));
    if (comma == std::string_view::npos) break;
    numbers.remove_prefix(comma + 1);
  }
  if (fields.size() < 4) return;
  if (!InputHold) {
    const auto [w, h] = host_.BoardSize();
    auto edge = [](std::string_view field, int32_t size) {
      // The fields are fractions of the board: 0.25 of a width of 800 is 200.5 with the half
      // added, and the cast makes it 200.
      const double v = size * ReadCNumber(field) + 0.5;
      // Tested before the cast, because converting a double outside the range of int32_t is
      // undefined; such an edge becomes 0.
      return std::isfinite(v) && std::fabs(v) < 1e9 ? static_cast<int32_t>(v) : 0;
    };
    host_.ApplyView({edge(fields[0], w), edge(fields[1], h), edge(fields[2], w), edge(fields[3], h)});
  }
  // The answer to "?Zoom." carries the run speed as a fifth number.
  if (fields.size() >= 5) {
    // A speed that rounds to 0, such as 0.4, is ignored, and so is a NaN, which fails the
    // comparison.
    const double speed = std::round(ReadCNumber(fields[4]));
    if (speed > 0) host_.SetRunSpeed(speed);
  }
}

// --- Answers to requested streams (server) ---

std::optional<NetBytes> NetShareData::AnswerStreamRequest(const std::string& name) {
  TObj* document = host_.Document();
  if (document == nullptr || document->container == nullptr) return std::nullopt;
  TPFile& file = *document->container;
  const size_t bang = name.find('!');
  if (bang != std::string::npos) {
    const std::string path = name.substr(0, bang);
    TObj* part = document->FindByFullPath(path);
    // The "*" form tells the asking board that the part is gone: its `ApplyStreamData` removes its
    // own copy and ends the wait for that part.
    if (part == nullptr) return StreamAnswer("*" + path, 0, 0, {});
    // The look of text and illustrations is rendered when it is asked for.
    if (part->kind == kindText || part->kind == kindMetafile) part->GetNetImageData(nullptr);
    // The part may name another stream to send in place of the one asked for. A leading "*" marks
    // a temporary stream; it is cut from the name shown, since the receiver would read it as a
    // missing part.
    const std::string sent = part->GetTransferStreamName(name).value_or(name);
    const bool temporary = !sent.empty() && sent[0] == '*';
    const std::string_view shown = temporary ? std::string_view(sent).substr(1) : std::string_view(sent);
    // Has to come before the temporary stream is cleared, as the contents are read here. `shown`
    // points into `sent`, which must stay unchanged until then.
    std::optional<NetBytes> answer = StreamAnswerFrom(file, sent, shown, part->width, part->height);
    if (temporary) TVFile(&file, sent).Clear();
    if (part->kind == kindRecording)
      if (TRecObjData* journal = JournalOf(part); journal != nullptr && journal->State == jsPlaying)
        JournalService().NotifyPropertyChanged(*part, SysVarCode{17}, nullptr, {}, -1);
    return answer;
  }
  if (StartsWith(name, kInkPrefix)) {
    const int32_t page = InkPageOf(name);
    const std::optional<NetPageInk> ink =
        page >= 0 && page < document->PageCount() ? host_.PageInk(page) : std::nullopt;
    // A page out of range or without ink is still answered under its own name, so that the asking
    // board does not go on waiting for it.
    if (!ink) return StreamAnswer(name, 0, 0, {});
    return StreamAnswer(name, ink->width, ink->height, ink->rle);
  }
  const auto [w, h] = host_.BoardSize();
  if (name != kSettingsName) return StreamAnswerFrom(file, name, name, w, h);
  // The document password stays with this board.
  const std::optional<NetBytes> bytes = StreamBytes(file, name);
  // Only a failed read ends here; a missing settings stream is answered with empty contents.
  if (!bytes) return std::nullopt;
  return StreamAnswer(name, w, h, WithoutPassword(*bytes, {w, h}));
}

}  // namespace quillory
