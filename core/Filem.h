// The file cache `TFileM`: the registry of open containers, the 64 KB page cache through which every
// container reads and writes its base and work files, and the queue of shell commands run one at a time
// on the worker thread `TFileExecTh`.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillory {

enum class OpenError : uint8_t;

class ByteWriter;
class TPFile;
struct OpenResult;

// One cached page of a file: file bytes index * 65536 .. index * 65536 + 65535.
struct CachePage {
  int handle = -1;  // the file's descriptor; -1 while the page is free
  int32_t index = 0;
  uint8_t* data = nullptr;  // 65536 bytes of one of the cache's slabs
  // Bytes from the page's start that hold the file's bytes; the rest read as zero and are only cleared
  // when a write leaves a gap or the page goes to the file, so a page filled by appends is never
  // cleared first.
  uint32_t filled = 0;
  // Where the page stands in the cache's ordered lists.
  bool inRead = false;
  bool inDirty = false;
  std::list<CachePage*>::iterator readPos;
  std::list<CachePage*>::iterator dirtyPos;
  std::list<std::unique_ptr<CachePage>>::iterator pagePos;
};

// One piece of a read whose bytes are copied later: `count` bytes for `dst` from page memory at `src`, or
// zeros when `src` is null.
struct PageSpan {
  const uint8_t* src;
  uint8_t* dst;
  uint32_t count;
};

// Copies the pieces, on the row workers when they hold megabytes (their destinations must not overlap).
void CopyPageSpans(std::span<const PageSpan> spans);

// The worker that runs one (command, argument) pair through the run engine's shell-open routine.
class TFileExecTh {
 public:
  TFileExecTh(std::string command, std::string argument);
  // Waits for a finished thread; one still running is left to finish on its own.
  ~TFileExecTh();
  // Sets `running` and starts the thread.
  void Start();
  // True until the thread's last step.
  bool running() const { return state_->running.load(std::memory_order_acquire); }
  // Waits at most `ms` milliseconds for the thread to finish; true when it has.
  bool WaitFinished(int ms);
  // The failure text (empty on success), taken out of the thread; call only when not running.
  std::string TakeResult();
  const std::string& command() const { return state_->command; }
  const std::string& argument() const { return state_->argument; }

 private:
  struct State {
    std::string command;
    std::string argument;
    std::string result;
    std::atomic<bool> running{false};
    std::mutex mutex;
    std::condition_variable finished;
  };
  static void Execute(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

class TFileM {
 public:
  static constexpr uint32_t kPageSize = 65536;
  static constexpr uint64_t kMaxBudget = 134217728;  // 128 MiB
  static constexpr uint64_t kMinBudget = 6291456;    // 6 MiB

  // Budget of 40 % of physical memory, at most 128 MiB; too little memory shows "メモリが少なすぎます。"
  // and asks the application to end. Opens the scratch container.
  TFileM();
  // The same with a budget in bytes given by the caller (tests, benchmarks).
  explicit TFileM(uint64_t budget);
  // Frees the scratch container, waits up to 10 s for a running command; remaining dirty pages are
  // not written.
  ~TFileM();
  TFileM(const TFileM&) = delete;
  TFileM& operator=(const TFileM&) = delete;

  // Opens a container on `path` (TPFile::Open) and registers it; a container whose open failed is
  // returned all the same, with the error. The caller owns it.
  [[nodiscard]] OpenResult OpenFile(const std::string& path);
  // How the last OpenFile went (`LastContainerOpenStatus`): the start-up leaves a board it could not
  // open because another program holds it unnamed.
  OpenError LastOpenStatus() const { return lastOpenStatus_; }
  // Builds a container over a whole container image held in memory (TPFile::CreateNew) and registers
  // it, as OpenFile does.
  [[nodiscard]] OpenResult NewFile(std::span<const uint8_t> image);
  // Drops the container's pages (base pages written back, work pages discarded) and unregisters it.
  // False when a write-back failed.
  bool ForgetFile(TPFile* file);

  // Copies `count` bytes of the file at `offset` through the cache. Bytes past the end of the file
  // read as 0; false on an I/O error (the pages already copied stay in the buffer).
  bool ReadAt(int handle, void* dst, uint32_t offset, uint32_t count);
  // Maps `count` bytes of the file at `offset` to pieces of page memory for `dst`, appended to `spans`:
  // the pages are visited, loaded and ordered as ReadAt does, but nothing is copied. The pieces stay
  // valid until the cache is next used, so mapping stops before a page that would take the place of
  // another one (maybe one a piece refers to); the caller copies the pieces and reads that page with
  // ReadAt. Returns the bytes mapped; -1 on an I/O error (pieces mapped before it stay).
  int64_t MapAt(int handle, uint8_t* dst, uint32_t offset, uint32_t count, std::vector<PageSpan>& spans);
  // Copies `count` bytes into the file at `offset` through the cache; the file is written later.
  // False when a page that had to be loaded could not be read (nothing of that page is written).
  bool WriteAt(int handle, const void* src, uint32_t offset, uint32_t count);
  // Drops every cached page of the file, writing dirty ones back first when asked. False when a
  // write-back failed (each failure is also shown).
  bool DropHandle(int handle, bool writeBack);
  // Writes back the oldest dirty page; returns the number of dirty pages left.
  int32_t FlushOldest();
  // Shows the write error of `file`'s work file, as a failed write-back does; for a stream write that
  // the work file could not take.
  void ShowWorkFileWriteError(const TPFile& file);
  // One step of background work: at most one write-back while 16 or more pages are dirty, then the
  // command queue. Does nothing while `busyCount` is raised.
  void FileTimerTimer();
  // Appends (command, argument) unless a queued or running pair has the same command and argument.
  void QueueCommand(const std::string& command, const std::string& argument);
  // The queued pairs the command thread has not started, in order, taken out of the queue.
  std::vector<std::pair<std::string, std::string>> TakeWaitingCommands();
  // True when the clipboard offers text, a picture, a metafile or files.
  bool ClipboardHasData() const;

  // Observers of the cache's state.
  int32_t maxPages() const { return maxPages_; }
  uint64_t budgetBytes() const { return budgetBytes_; }
  size_t PageCount() const { return pageList_.size(); }
  size_t ReadCount() const { return readList_.size(); }
  size_t DirtyCount() const { return dirtyList_.size(); }
  int32_t busyCount() const { return busyCount_; }
  const std::vector<std::string>& commandQueue() const { return commandQueue_; }
  TFileExecTh* commandThread() const { return commandThread_.get(); }
  const std::vector<TPFile*>& files() const { return files_; }
  TPFile* scratchFile() const { return scratchFile_.get(); }
  // Bytes written to files by page write-backs since creation.
  uint64_t BytesWritten() const { return bytesWritten_; }

 private:
  struct Busy;
  OpenError lastOpenStatus_{};  // none
  void Init(uint64_t budget);
  void Register(TPFile* file);
  CachePage* Find(int handle, int32_t index) const;
  CachePage* TakePage();
  // The page of (`handle`, `index`) made the newest read page, loaded when it is not resident; none when
  // the file cannot be read.
  CachePage* PageForRead(int handle, int32_t index);
  bool LoadPage(CachePage* page);
  // A page taken for (`handle`, `index`) and indexed, filled from the file when `load`; none when the
  // file cannot be read (the page goes back to the free pages).
  CachePage* AddPage(int handle, int32_t index, bool load);
  bool WritePage(CachePage* page);
  void Unindex(CachePage* page);
  void FreePage(CachePage* page);
  void RemoveFromRead(CachePage* page);
  void RemoveFromDirty(CachePage* page);
  void ShowWriteError(int handle);
  void StepCommandQueue();
  uint8_t* NewPageData();

  struct SlabFree {
    void operator()(uint8_t* slab) const;
  };

  int32_t busyCount_ = 0;
  std::list<CachePage*> readList_;                  // oldest first
  std::list<CachePage*> dirtyList_;                 // oldest first
  std::list<std::unique_ptr<CachePage>> pageList_;  // allocation order; owns the pages
  std::unordered_map<uint64_t, CachePage*> index_;  // (handle, index) -> page, for O(1) lookups
  // Page memory, 32 pages to a 2 MiB slab that the kernel may back with one huge page: a long stream
  // read sweeps the whole budget, and small pages would cost it a TLB miss per 4 KB.
  std::vector<std::unique_ptr<uint8_t, SlabFree>> slabs_;
  std::vector<uint8_t*> freeData_;
  std::vector<std::string> commandQueue_;
  std::unique_ptr<TFileExecTh> commandThread_;
  int32_t maxPages_ = 0;
  uint64_t budgetBytes_ = 0;
  std::vector<TPFile*> files_;
  std::unique_ptr<TPFile> scratchFile_;
  uint64_t bytesWritten_ = 0;
};

// The process's file cache, created on first use.
TFileM& FileM();
// Makes `fileM` the process's file cache (nullptr: the default one again); returns the one before.
TFileM* InstallFileM(TFileM* fileM);

// --- Small kind records (pens, paint buckets, figures, texts, tools) ---
// At most `length` bytes of the stream `name` of `document`, from its start; fewer for a shorter stream,
// none for a missing one (which is not entered). Nothing is written.
std::vector<uint8_t> ReadRecordBytes(TPFile& document, const std::string& name, size_t length);
// Writes `bytes` as the stream `name` of `document`, changing only what differs from the bytes it holds,
// so that an unchanged record never rewrites the document. False when a write failed (the stream may
// then hold part of the new bytes).
bool SaveRecordIfChanged(TPFile& document, const std::string& name, std::span<const uint8_t> bytes);
// The same for a record that `write` writes with no gap from offset 0 to its end; it is compared with the
// stored bytes as it is written, so that a large record is never held in memory.
bool SaveRecordIfChanged(TPFile& document, const std::string& name,
                         const std::function<void(ByteWriter&)>& write);

}  // namespace quillory
