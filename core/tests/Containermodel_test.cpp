// Random sequences of stream edits and saves, checked after every step against a plain in-memory model.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/Filem.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "core/tests/Containertest.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::containermodel_test {
namespace {

using Model = std::map<std::string, std::string>;  // every directory entry and its bytes

const std::vector<std::string> kPaths = {"A", "B", "A/C", "A/D", "G", "G/E", "H", "K"};
// Two suffixes get special treatment: "!3i" streams are emptied by a purge, and "!Icon0" streams
// are left out of a stream save.
const std::vector<std::string> kSuffixes = {"!0", "!1", "!2", "!3i", "!Icon0"};
const std::vector<std::string> kLoose = {"/", "DrawData.0", "DrawData.4", "x*tmp", "q?", "KRExeConfig.dat"};

bool StartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// Applies each random operation to a real container and to a map of the bytes it should hold.
// Every operation must change both sides alike, because Check compares them completely after each
// step.
class ContainerModel {
 public:
  // The container starts without a file of its own, so onOwnFile_ stays false until the first full
  // save. The generator is kept by reference and must outlive this object.
  ContainerModel(std::mt19937& rng, const std::string& path) : rng_(rng), path_(path) {
    file_ = cache_.OpenFile("").file;
  }

  // The limits are cumulative percentages: 70 of 100 draws edit or purge, then 12 are full saves,
  // 10 fast saves and 8 stream saves.
  void Step() {
    const int op = Pick(100);
    if (op < 35) return Write();
    if (op < 45) return Truncate();
    if (op < 50) return Clear();
    if (op < 56) return Rename();
    if (op < 61) return RenameObject();
    if (op < 66) return DeleteObject();
    if (op < 70) return Purge();
    if (op < 82) return FullSave();
    if (op < 92) return FastSave();
    return StreamSave();
  }

  // The container's entries and bytes equal the model's.
  void Check(int step) {
    Model actual;
    for (const auto& name : file_->StreamNames()) {
      TVFile f(file_.get(), name);
      std::string bytes(static_cast<size_t>(f.GetSize()), '\0');
      ASSERT_TRUE(f.Read(bytes.data(), static_cast<int64_t>(bytes.size())));
      actual[name] = bytes;
    }
    // Equal counts, together with every model name being found below, prove that the container has
    // no extra entries.
    ASSERT_EQ(actual.size(), model_.size()) << "step " << step << " after " << last_;
    for (const auto& [name, bytes] : model_) {
      ASSERT_TRUE(actual.count(name)) << name << " step " << step << " after " << last_;
      // Comparing inside ASSERT_TRUE keeps up to tens of thousands of random bytes out of the
      // failure message.
      ASSERT_TRUE(actual[name] == bytes) << name << " differs at step " << step << " after " << last_;
    }
  }

 private:
  // Gives 0 to n - 1; n must be at least 1, as the distribution needs a range that is not empty.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::string AnyName() {
    if (Pick(4) == 0) return kLoose[static_cast<size_t>(Pick(static_cast<int>(kLoose.size())))];
    // One draw after the other, so that every compiler makes the same run of a seed.
    const std::string& path = kPaths[static_cast<size_t>(Pick(static_cast<int>(kPaths.size())))];
    return path + kSuffixes[static_cast<size_t>(Pick(static_cast<int>(kSuffixes.size())))];
  }
  std::string AnyPath() { return kPaths[static_cast<size_t>(Pick(static_cast<int>(kPaths.size())))]; }

  void Write() {
    const std::string name = AnyName();
    // The lookup adds a missing name, so even a write of length 0 leaves an empty entry, and Check
    // expects the container to list it too.
    std::string& bytes = model_[name];
    const int64_t size = static_cast<int64_t>(bytes.size());
    // One write in three starts at the end or up to 5999 bytes past it; the others start inside
    // the existing bytes, or at 0 when there are none.
    const int64_t at = Pick(3) == 0 ? size + Pick(6000) : (size ? Pick(static_cast<int>(size)) : 0);
    const int len = Pick(4) == 0 ? Pick(40000) : Pick(300);
    std::string data(static_cast<size_t>(len), '\0');
    for (auto& c : data) c = static_cast<char>(Pick(256));
    // Writing nothing changes nothing, also past the end.
    if (len > 0) {
      // A gap before the write reads as zeros: with 10 bytes, writing 5 at offset 50 makes 55
      // bytes, of which 10 to 49 are zero.
      if (static_cast<int64_t>(bytes.size()) < at + len) bytes.resize(static_cast<size_t>(at + len), '\0');
      bytes.replace(static_cast<size_t>(at), data.size(), data);
    }
    TVFile f(file_.get(), name);
    ASSERT_TRUE(f.Seek(at).Write(data.data(), len));
    last_ = "write " + name;
  }
  void Truncate() {
    const std::string name = AnyName();
    std::string& bytes = model_[name];
    // The extra 100 lets the length exceed the size, which must not grow the stream, and keeps the
    // range valid for an empty one.
    const int64_t n = Pick(static_cast<int>(bytes.size()) + 100);
    if (n < static_cast<int64_t>(bytes.size())) bytes.resize(static_cast<size_t>(n));
    TVFile(file_.get(), name).Truncate(n);
    last_ = "truncate " + name;
  }
  void Clear() {
    const std::string name = AnyName();
    // The entry stays, with no bytes, until the preparation of a save removes it.
    model_[name].clear();
    TVFile(file_.get(), name).Clear();
    last_ = "clear " + name;
  }
  void Rename() {
    const std::string from = AnyName(), to = AnyName();
    if (model_.count(from)) {
      // The bytes are copied out before the erase, so renaming a stream to its own name leaves it
      // unchanged. An existing target is replaced, and a missing source changes nothing.
      std::string bytes = model_[from];
      model_.erase(from);
      model_[to] = bytes;
    }
    file_->RenameStream(from, to);
    last_ = "rename " + from + " " + to;
  }
  // True when the paths are equal or one lies inside the other, as with "A" and "A/C". Such pairs
  // are skipped, since the object would move into or over its own branch.
  static bool Related(const std::string& a, const std::string& b) {
    return a == b || StartsWith(a, b + "/") || StartsWith(b, a + "/");
  }
  void RenameObject() {
    const std::string from = AnyPath(), to = AnyPath();
    if (Related(from, to)) return;
    // "!" covers the object's own streams and "/" those of its children: moving "A" to "G" turns
    // "A!0" into "G!0" and "A/C!1" into "G/C!1". Names are collected first because the moves
    // change the map being walked.
    for (const std::string sep : {"!", "/"}) {
      std::vector<std::string> names;
      for (const auto& [name, bytes] : model_) {
        if (StartsWith(name, from + sep)) names.push_back(name);
      }
      for (const auto& name : names) {
        std::string bytes = model_[name];
        model_.erase(name);
        model_[to + name.substr(from.size())] = bytes;
      }
    }
    file_->RenameObjectStreams(from, to);
    last_ = "rename-object " + from + " " + to;
  }
  void DeleteObject() {
    const std::string path = AnyPath();
    const bool children = Pick(2) == 0;
    for (auto it = model_.begin(); it != model_.end();) {
      // The object's own streams always go, but its children only when asked: without them,
      // deleting "A" leaves "A/C!0".
      const bool gone = StartsWith(it->first, path + "!") || (children && StartsWith(it->first, path + "/"));
      it = gone ? model_.erase(it) : std::next(it);
    }
    file_->DeleteObjectStreams(path, children);
    last_ = "delete-object " + path;
  }
  // The owner's caches that are out of date in this model: the working copies "!3i" and the ink layer
  // of a fourth page of a three-page board.
  static bool Stale(const std::string& name) { return name.ends_with("!3i") || name == "DrawData.4"; }
  // What the preparation of a save does to the model: temporary and stale streams emptied, then empty
  // entries removed.
  void PurgeModel(bool removeEmpty) {
    for (auto& [name, bytes] : model_) {
      if (name.find_first_of("*?") != std::string::npos || Stale(name)) bytes.clear();
    }
    // A purge alone keeps the emptied entries, so Check still expects them with length 0.
    if (!removeEmpty) return;
    for (auto it = model_.begin(); it != model_.end();)
      it = it->second.empty() ? model_.erase(it) : std::next(it);
  }
  void Purge() {
    PurgeModel(false);
    file_->PurgeStreams(true, Stale);
    last_ = "purge";
  }
  // The owner's preparation before every save, as the board model makes it.
  void PrepareSave() {
    PurgeModel(true);
    file_->PurgeStreams(true, Stale);
    // This has to follow the purge, or the streams it has just emptied would remain and no longer
    // match the model.
    file_->RemoveEmptyStreams();
  }
  void Reopen() {
    // The old container is released before the path is opened again, so the next Check reads what
    // the save wrote. An empty fileName counts as a failed open.
    file_.reset();
    file_ = cache_.OpenFile(path_).file;
    ASSERT_FALSE(file_->fileName.empty());
    onOwnFile_ = true;
  }
  void FullSave() {
    PrepareSave();
    ASSERT_EQ(file_->SaveToFile(path_, true), SaveResult::Saved);
    onOwnFile_ = true;
    last_ = "full save";
    // Half the time editing goes on with the container that was just saved, so both the saved and
    // the reopened state meet later steps.
    if (Pick(2) == 0) Reopen();
  }
  void FastSave() {
    // A fast save needs a container tied to its own file, so before the first full save and after
    // a stream save a full one takes its place.
    if (!onOwnFile_) return FullSave();
    PrepareSave();
    ASSERT_EQ(file_->FastSave(), SaveResult::Saved);
    last_ = "fast save";
    if (Pick(2) == 0) Reopen();
  }
  void StreamSave() {
    PrepareSave();
    std::vector<uint8_t> image;
    VectorSink sink(image);
    // Streams for which the function returns true are left out of the image, so the model drops
    // the same names below.
    ASSERT_TRUE(file_->SaveToStream(
        sink, [](const std::string& name) { return name.find("!Icon") != std::string::npos; }));
    for (auto it = model_.begin(); it != model_.end();) {
      const bool left = it->first.find("!Icon") != std::string::npos;
      it = left ? model_.erase(it) : std::next(it);
    }
    file_.reset();
    file_ = cache_.NewFile(image).file;
    ASSERT_FALSE(file_->fileName.empty());
    // The container now comes from the image in memory and not from path_, so the next fast save
    // must become a full one.
    onOwnFile_ = false;
    last_ = "stream save";
  }

  std::mt19937& rng_;
  std::string path_;
  // Declared before file_, so that at destruction the container goes before the cache that opened
  // it.
  TFileM cache_{24 << 20};
  std::unique_ptr<TPFile> file_;
  Model model_;
  bool onOwnFile_ = false;
  std::string last_;
};

TEST(ContainerModelTest, RandomEditsAndSavesKeepEveryStreamEqualToTheModel) {
  testing::RecordingUiHost ui;
  testing::TempDir dir;
  // Fixed seeds make a failure repeatable from the seed and step in its message; each seed saves
  // to a file of its own.
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    ContainerModel model(rng, dir / ("doc" + std::to_string(seed) + ".krb"));
    for (int step = 0; step < 250; ++step) {
      model.Step();
      // An ASSERT inside a helper only leaves that helper, so the failure has to be tested here to
      // stop the run.
      ASSERT_FALSE(::testing::Test::HasFatalFailure()) << "seed " << seed << " step " << step;
      model.Check(step);
      ASSERT_FALSE(::testing::Test::HasFatalFailure()) << "seed " << seed << " step " << step;
    }
  }
  // None of the saves and opens may have put up a message box.
  EXPECT_TRUE(ui.boxes.empty());
}

}  // namespace
}  // namespace quillory::containermodel_test
