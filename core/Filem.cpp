/*
 * Caches file contents in pages of fixed size, keyed by handle and page number, and runs shell
 * commands in the background. Reads and writes are cut into pieces of one page each; a write
 * changes the cached page and puts it on the dirty list, and the file itself is written later, on
 * eviction, by the timer, by FlushOldest or when the handle is dropped. ForgetFile therefore has
 * to run while the handles are still open. The cache functions take no lock of their own;
 * `busyCount_` keeps the timer step out while a write, an eviction or a drop is under way.
 */
#include "core/Filem.h"

#include <sys/mman.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Rowworkers.h"
#include "core/Vfile.h"
#include "platform/Sysfile.h"
#include "platform/Uihost.h"
#include "run/Services.h"

namespace quillory {

namespace {

// The casts through uint32_t keep a negative index from spreading sign bits over the handle half;
// handle 5 and page 3 give 0x500000003.
uint64_t Key(int handle, int32_t index) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(handle)) << 32) | static_cast<uint32_t>(index);
}

}  // namespace

// Raises `busyCount` for a scope.
struct TFileM::Busy {
  explicit Busy(TFileM& m) : m(m) { ++m.busyCount_; }
  ~Busy() { --m.busyCount_; }
  TFileM& m;
};

// ---- TFileExecTh ----

TFileExecTh::TFileExecTh(std::string command, std::string argument) : state_(std::make_shared<State>()) {
  state_->command = std::move(command);
  state_->argument = std::move(argument);
}

TFileExecTh::~TFileExecTh() {
  // A std::thread that is still joinable ends the process when destroyed, so a started one is
  // either detached or joined; joining is short, as the thread clears `running` near its end.
  if (!thread_.joinable()) return;
  if (running()) {
    thread_.detach();  // the thread keeps its own reference to the state
  } else {
    thread_.join();
  }
}

void TFileExecTh::Start() {
  // Set before the thread exists, or a caller asking right after Start could take the command for
  // finished.
  state_->running.store(true, std::memory_order_release);
  thread_ = std::thread(&TFileExecTh::Execute, state_);
}

void TFileExecTh::Execute(std::shared_ptr<State> state) {
  std::string result = RunService().ShellOpen(state->command, state->argument);
  std::lock_guard<std::mutex> lock(state->mutex);
  state->result = std::move(result);
  // Cleared under the mutex: otherwise WaitFinished could test the flag, miss the notification and
  // sleep out its whole time.
  state->running.store(false, std::memory_order_release);
  state->finished.notify_all();
}

bool TFileExecTh::WaitFinished(int ms) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->finished.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running(); });
}

std::string TFileExecTh::TakeResult() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return std::exchange(state_->result, std::string());
}

// ---- TFileM: life ----

TFileM::TFileM() {
  const unsigned long long memory = platform::PhysicalMemoryBytes();
  // Four tenths of the memory, rounded down, without forming memory * 4, which could overflow: 27
  // gives 8 + 2 = 10.
  Init(std::min<uint64_t>(memory / 10 * 4 + memory % 10 * 4 / 10, kMaxBudget));
}

TFileM::TFileM(uint64_t budget) { Init(std::min(budget, kMaxBudget)); }

void TFileM::Init(uint64_t budget) {
  maxPages_ = static_cast<int32_t>(budget / kPageSize);
  budgetBytes_ = static_cast<uint64_t>(maxPages_) * kPageSize;
  if (budget < kMinBudget) {
    ShowErrorMessage("メモリが少なすぎます。");
    if (QCoreApplication::instance()) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }
    // Construction goes on after the message, and TakePage with a limit of 0 would take the front
    // of an empty list.
    if (maxPages_ < 1) maxPages_ = 1;
  }
  scratchFile_ = OpenFile("").file;
}

TFileM::~TFileM() {
  scratchFile_.reset();
  commandQueue_.clear();
  // Waiting commands are dropped and a running one gets ten seconds; after that the TFileExecTh
  // destructor detaches it.
  if (commandThread_) commandThread_->WaitFinished(10000);
  commandThread_.reset();
}

OpenResult TFileM::OpenFile(const std::string& path) {
  OpenResult opened = TPFile::Open(*this, path);
  lastOpenStatus_ = opened.error;
  Register(opened.file.get());
  return opened;
}

OpenResult TFileM::NewFile(std::span<const uint8_t> image) {
  OpenResult opened = TPFile::CreateNew(*this, image);
  Register(opened.file.get());
  return opened;
}

void TFileM::Register(TPFile* file) {
  // The list holds bare pointers, which ShowWriteError follows, so ForgetFile must run before a
  // listed file is destroyed.
  if (std::find(files_.begin(), files_.end(), file) == files_.end()) files_.push_back(file);
}

bool TFileM::ForgetFile(TPFile* file) {
  Busy busy(*this);
  bool ok = true;
  // Base pages are written back, work pages are thrown away. DropHandle stands left of `&& ok` so
  // that it runs whatever happened before.
  if (file->baseHandle.valid()) ok = DropHandle(file->baseHandle.get(), true) && ok;
  if (file->workHandle.valid()) ok = DropHandle(file->workHandle.get(), false) && ok;
  // Taken off the list last, since a write error above looks the file name up there.
  files_.erase(std::remove(files_.begin(), files_.end(), file), files_.end());
  return ok;
}

// ---- TFileM: pages ----

CachePage* TFileM::Find(int handle, int32_t index) const {
  const auto it = index_.find(Key(handle, index));
  return it == index_.end() ? nullptr : it->second;
}

void TFileM::RemoveFromRead(CachePage* page) {
  if (!page->inRead) return;
  readList_.erase(page->readPos);
  page->inRead = false;
}

void TFileM::RemoveFromDirty(CachePage* page) {
  if (!page->inDirty) return;
  dirtyList_.erase(page->dirtyPos);
  page->inDirty = false;
}

void TFileM::Unindex(CachePage* page) {
  if (page->handle >= 0) index_.erase(Key(page->handle, page->index));
  page->handle = -1;
  page->index = 0;
}

void TFileM::FreePage(CachePage* page) {
  RemoveFromRead(page);
  RemoveFromDirty(page);
  Unindex(page);
  // The memory returns to the pool for NewPageData; the erase below destroys the page record, so
  // nothing may touch `page` after it.
  freeData_.push_back(page->data);
  pageList_.erase(page->pagePos);
}

void TFileM::SlabFree::operator()(uint8_t* slab) const { std::free(slab); }

uint8_t* TFileM::NewPageData() {
  constexpr size_t kSlab = 2 << 20;
  if (freeData_.empty()) {
    auto* slab = static_cast<uint8_t*>(std::aligned_alloc(kSlab, kSlab));
    if (!slab) throw std::bad_alloc();
    ::madvise(slab, kSlab, MADV_HUGEPAGE);
    slabs_.emplace_back(slab);
    for (size_t at = kSlab; at > 0; at -= kPageSize) freeData_.push_back(slab + at - kPageSize);
  }
  uint8_t* data = freeData_.back();
  freeData_.pop_back();
  return data;
}

CachePage* TFileM::TakePage() {
  if (pageList_.size() < static_cast<size_t>(maxPages_)) {
    auto page = std::make_unique<CachePage>();
    page->data = NewPageData();
    CachePage* raw = page.get();
    pageList_.push_back(std::move(page));
    raw->pagePos = std::prev(pageList_.end());
    return raw;
  }
  Busy busy(*this);
  CachePage* victim;
  // At the limit a page is reused from the longer list, the dirty one on a tie, oldest use first;
  // with both lists empty the first page record goes.
  if (dirtyList_.size() < readList_.size()) {
    victim = readList_.front();
    RemoveFromRead(victim);
    if (victim->inDirty) {
      RemoveFromDirty(victim);
      WritePage(victim);
    }
  } else if (dirtyList_.empty()) {
    victim = pageList_.front().get();
  } else {
    victim = dirtyList_.front();
    RemoveFromDirty(victim);
    WritePage(victim);
    RemoveFromRead(victim);
  }
  // Comes after the writes above, because WritePage takes the file offset from the page's handle
  // and index.
  Unindex(victim);
  return victim;
}

bool TFileM::LoadPage(CachePage* page) {
  const uint64_t offset = static_cast<uint64_t>(static_cast<uint32_t>(page->index)) * kPageSize;
  const int64_t got = platform::ReadSome(page->handle, page->data, kPageSize, offset);
  if (got < 0) return false;
  page->filled = static_cast<uint32_t>(got);  // past the end of the file the page reads as zero
  return true;
}

bool TFileM::WritePage(CachePage* page) {
  const uint64_t offset = static_cast<uint64_t>(static_cast<uint32_t>(page->index)) * kPageSize;
  // The file always takes whole pages, as it did before pages were filled lazily.
  std::memset(page->data + page->filled, 0, kPageSize - page->filled);
  page->filled = kPageSize;
  if (!platform::WriteFully(page->handle, page->data, kPageSize, offset)) {
    ShowWriteError(page->handle);
    return false;
  }
  bytesWritten_ += kPageSize;
  return true;
}

void TFileM::ShowWriteError(int handle) {
  std::string name;
  for (TPFile* file : files_) {
    if (file->baseHandle.get() == handle) {
      name = file->fileName;
      break;
    }
    if (file->workHandle.get() == handle) {
      name = file->workFileName;
      break;
    }
  }
  Busy busy(*this);  // the box runs a modal loop that still ticks the timer
  ShowErrorMessage("ファイルの書き込みエラーが発生しました。\r\r" + name);
}

void TFileM::ShowWorkFileWriteError(const TPFile& file) { ShowWriteError(file.workHandle.get()); }

namespace {

// Calls `visit(page index, offset in the page, byte count)` for each piece of [offset, offset + count)
// that lies in one cache page, in order, until it returns false; returns whether all were visited.
template <class Visit>
bool ForEachPageSpan(uint32_t offset, uint32_t count, Visit visit) {
  // 64 bits, so that offset + count may pass 4 GiB without wrapping. With pages of P bytes, offset
  // P - 10 and count 30 give (0, P - 10, 10) and (1, 0, 20).
  uint64_t pos = offset;
  uint64_t left = count;
  while (left > 0) {
    const auto index = static_cast<int32_t>(pos / TFileM::kPageSize);
    const uint32_t inPage = static_cast<uint32_t>(pos % TFileM::kPageSize);
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, TFileM::kPageSize - inPage));
    if (!visit(index, inPage, n)) return false;
    pos += n;
    left -= n;
  }
  return true;
}

}  // namespace

// The caller must have found no page for this key, or two pages would hold the same bytes of the
// file. The page is indexed only after a good load, so a failure leaves nothing behind.
CachePage* TFileM::AddPage(int handle, int32_t index, bool load) {
  CachePage* page = TakePage();
  page->handle = handle;
  page->index = index;
  // The memory still holds its last user's bytes; a fill of 0 declares them void when nothing is
  // loaded.
  page->filled = 0;
  if (load && !LoadPage(page)) {
    FreePage(page);
    return nullptr;
  }
  index_[Key(handle, index)] = page;
  return page;
}

CachePage* TFileM::PageForRead(int handle, int32_t index) {
  // Reads in file order meet the newest read page again and again; it needs neither a lookup nor a move.
  if (!readList_.empty() && readList_.back()->handle == handle && readList_.back()->index == index)
    return readList_.back();
  CachePage* page = Find(handle, index);
  if (page && page->inRead) {
    readList_.splice(readList_.end(), readList_, page->readPos);
  } else if (page) {
    readList_.push_back(page);
    page->readPos = std::prev(readList_.end());
    page->inRead = true;
  } else {
    page = AddPage(handle, index, true);
  }
  return page;
}

namespace {

// The bytes of a piece that the page holds; the rest reads as zero.
uint32_t HeldBytes(const CachePage& page, uint32_t inPage, uint32_t n) {
  // With 100 bytes filled, 50 asked for at 80 give 20, and at 120 give 0 without the subtraction
  // wrapping.
  return page.filled > inPage ? std::min(n, page.filled - inPage) : 0;
}

}  // namespace

bool TFileM::ReadAt(int handle, void* dst, uint32_t offset, uint32_t count) {
  auto* out = static_cast<uint8_t*>(dst);
  return ForEachPageSpan(offset, count, [&](int32_t index, uint32_t inPage, uint32_t n) {
    const CachePage* page = PageForRead(handle, index);
    if (!page) return false;
    const uint32_t held = HeldBytes(*page, inPage, n);
    std::memcpy(out, page->data + inPage, held);
    std::memset(out + held, 0, n - held);
    out += n;
    return true;
  });
}

// Hands out pointers into cached pages instead of copying, so the spans hold only until a page is
// freed or reused. The count returned can be smaller than asked, even 0; -1 means that a page
// could not be read.
int64_t TFileM::MapAt(int handle, uint8_t* dst, uint32_t offset, uint32_t count,
                      std::vector<PageSpan>& spans) {
  int64_t mapped = 0;
  bool failed = false;
  ForEachPageSpan(offset, count, [&](int32_t index, uint32_t inPage, uint32_t n) {
    // Loading here would evict a page, perhaps one already in `spans`, so a full cache ends the
    // mapping at the first page it lacks.
    if (pageList_.size() >= static_cast<size_t>(maxPages_) && !Find(handle, index)) return false;
    const CachePage* page = PageForRead(handle, index);
    if (!page) {
      failed = true;
      return false;
    }
    const uint32_t held = HeldBytes(*page, inPage, n);
    if (held > 0) spans.push_back({page->data + inPage, dst + mapped, held});
    if (held < n) spans.push_back({nullptr, dst + mapped + held, n - held});
    mapped += n;
    return true;
  });
  return failed ? -1 : mapped;
}

namespace {

// Bytes copied per thread of a gathered read (the affine draw's share of pixels), and per chunk the threads
// take in turn.
constexpr uint64_t kCopyBytesPerThread = uint64_t{1} << 20;
constexpr uint64_t kCopyChunkBytes = uint64_t{1} << 18;

void CopyPageSpan(const PageSpan& span) {
  if (span.src)
    std::memcpy(span.dst, span.src, span.count);
  else
    std::memset(span.dst, 0, span.count);
}

}  // namespace

void CopyPageSpans(std::span<const PageSpan> spans) {
  uint64_t total = 0;
  std::vector<size_t> starts;  // the first span of each chunk
  for (size_t i = 0; i < spans.size(); ++i) {
    // A chunk starts at the first span at or past each multiple of 256 KiB: spans of 100 KiB give
    // starts 0, 3, 6.
    if (total >= kCopyChunkBytes * starts.size()) starts.push_back(i);
    total += spans[i].count;
  }
  if (total < 2 * kCopyBytesPerThread) {
    for (const PageSpan& span : spans) CopyPageSpan(span);
    return;
  }
  starts.push_back(spans.size());
  RunChunks(static_cast<int32_t>(starts.size() - 1), static_cast<int64_t>(total / kCopyBytesPerThread),
            [&](int32_t chunk) {
              for (size_t i = starts[static_cast<size_t>(chunk)]; i < starts[static_cast<size_t>(chunk) + 1];
                   ++i)
                CopyPageSpan(spans[i]);
            });
}

bool TFileM::WriteAt(int handle, const void* src, uint32_t offset, uint32_t count) {
  Busy busy(*this);
  const auto* in = static_cast<const uint8_t*>(src);
  return ForEachPageSpan(offset, count, [&](int32_t index, uint32_t inPage, uint32_t n) {
    CachePage* page = Find(handle, index);
    if (page && page->inDirty) {
      dirtyList_.splice(dirtyList_.end(), dirtyList_, page->dirtyPos);
    } else {
      // A page written whole needs nothing of the file.
      if (!page && !(page = AddPage(handle, index, n != kPageSize))) return false;
      dirtyList_.push_back(page);
      page->dirtyPos = std::prev(dirtyList_.end());
      page->inDirty = true;
    }
    // Bytes between the filled part and this piece are left from the memory's earlier use and must
    // read as zero: with 100 filled, 20 bytes at 150 clear 100 to 149 and raise `filled` to 170.
    if (inPage > page->filled) std::memset(page->data + page->filled, 0, inPage - page->filled);
    std::memcpy(page->data + inPage, in, n);
    page->filled = std::max(page->filled, inPage + n);
    in += n;
    return true;
  });
}

bool TFileM::DropHandle(int handle, bool writeBack) {
  Busy busy(*this);
  bool ok = true;
  for (auto it = dirtyList_.end(); it != dirtyList_.begin();) {
    CachePage* page = *--it;
    if (page->handle != handle) continue;
    // erase returns the newer neighbour, and the `--it` above then steps on to the older page.
    it = dirtyList_.erase(it);
    page->inDirty = false;
    if (writeBack) ok = WritePage(page) && ok;
  }
  for (auto it = pageList_.end(); it != pageList_.begin();) {
    CachePage* page = (--it)->get();
    if (page->handle != handle) continue;
    RemoveFromRead(page);
    Unindex(page);
    freeData_.push_back(page->data);
    it = pageList_.erase(it);
  }
  return ok;
}

// Writes one page and returns how many changed pages remain, so a caller can repeat it until 0.
int32_t TFileM::FlushOldest() {
  if (!dirtyList_.empty()) {
    Busy busy(*this);
    CachePage* page = dirtyList_.front();
    RemoveFromDirty(page);
    WritePage(page);
    if (!page->inRead) FreePage(page);
  }
  return static_cast<int32_t>(dirtyList_.size());
}

// ---- TFileM: background step and command queue ----

void TFileM::FileTimerTimer() {
  if (busyCount_ > 0) return;
  Busy busy(*this);
  // One page per tick, and the newest 15 are left: they reach the file by eviction, FlushOldest or
  // DropHandle.
  if (dirtyList_.size() > 15) {
    CachePage* page = dirtyList_.front();
    RemoveFromDirty(page);
    WritePage(page);
    if (!page->inRead) FreePage(page);
  }
  StepCommandQueue();
}

// The queue alternates command and argument. One tick starts the head pair, later ticks return
// while it runs, the tick after its end shows any error and removes the pair, and the next one
// starts the following pair.
void TFileM::StepCommandQueue() {
  if (commandQueue_.empty()) {
    if (commandThread_ && !commandThread_->running()) commandThread_.reset();
    return;
  }
  if (!commandThread_) {
    commandThread_ =
        std::make_unique<TFileExecTh>(commandQueue_[0], commandQueue_.size() > 1 ? commandQueue_[1] : "");
    commandThread_->Start();
    return;
  }
  if (commandThread_->running()) return;
  const std::string result = commandThread_->TakeResult();
  if (!result.empty()) ShowErrorMessage(result);
  if (commandQueue_.size() > 1) commandQueue_.erase(commandQueue_.begin(), commandQueue_.begin() + 2);
  commandThread_.reset();
}

void TFileM::QueueCommand(const std::string& command, const std::string& argument) {
  // Only a true repeat is dropped: a request for another document of the same program (a second
  // board opened by "Load") must not be lost.
  for (size_t i = 0; i + 1 < commandQueue_.size(); i += 2) {
    if (commandQueue_[i] == command && commandQueue_[i + 1] == argument) return;
  }
  commandQueue_.push_back(command);
  commandQueue_.push_back(argument);
}

std::vector<std::pair<std::string, std::string>> TFileM::TakeWaitingCommands() {
  // The head pair belongs to the command thread while there is one, running or not yet retired.
  const size_t first = commandThread_ ? 2 : 0;
  std::vector<std::pair<std::string, std::string>> waiting;
  for (size_t i = first; i + 1 < commandQueue_.size(); i += 2)
    waiting.emplace_back(commandQueue_[i], commandQueue_[i + 1]);
  // StepCommandQueue erases the head pair when its thread ends, so that pair has to stay: A, a, B,
  // b with a thread returns (B, b) and keeps A, a.
  commandQueue_.resize(std::min(first, commandQueue_.size()));
  return waiting;
}

bool TFileM::ClipboardHasData() const { return platform::Ui().ClipboardHasData(); }

// ---- the process's instance ----

namespace {
TFileM*& InstalledFileM() {
  static TFileM* installed = nullptr;
  return installed;
}
}  // namespace

TFileM& FileM() {
  if (TFileM* installed = InstalledFileM()) return *installed;
  static TFileM defaultFileM;
  return defaultFileM;
}

// Takes no ownership; the former pointer is returned so that the caller can put it back, and
// nullptr brings the default instance into use.
TFileM* InstallFileM(TFileM* fileM) { return std::exchange(InstalledFileM(), fileM); }

// --- Small kind records ---

std::vector<uint8_t> ReadRecordBytes(TPFile& document, const std::string& name, size_t length) {
  if (!document.HasStream(name)) return {};
  TVFile stream(&document, name);
  const int64_t size = stream.GetSize();
  // A longer stream is cut to `length`, a shorter one gives fewer bytes, and a negative size
  // counts as empty: a stream of 10 with length 16 gives 10.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::clamp<int64_t>(size, 0, static_cast<int64_t>(length))));
  if (!bytes.empty() && !stream.Seek(0).Read(bytes.data(), static_cast<int64_t>(bytes.size()))) return {};
  return bytes;
}

bool SaveRecordIfChanged(TPFile& document, const std::string& name,
                         const std::function<void(ByteWriter&)>& write) {
  TVFile stored(&document, name);
  VFileUpdate sink(stored);
  ByteWriter out(sink);
  write(out);
  sink.Finish();
  return out.Ok();
}

bool SaveRecordIfChanged(TPFile& document, const std::string& name, std::span<const uint8_t> bytes) {
  return SaveRecordIfChanged(document, name, [bytes](ByteWriter& out) { out.Bytes(bytes); });
}

}  // namespace quillory
