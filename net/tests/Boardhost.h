// The board host of sharing benchmarks and fuzz targets: a document set by the caller, a board of fixed
// size whose pages all carry the same ink, and nothing done for the engine's other steps.
#pragma once

#include <optional>
#include <utility>

#include "net/Sharedata.h"

namespace quillory::testing {

class FixedBoardHost final : public NetBoardHost {
 public:
  FixedBoardHost(std::pair<int32_t, int32_t> boardSize, NetPageInk pageInk)
      : size_(boardSize), ink_(std::move(pageInk)) {}

  TObj* Document() override { return document; }
  void StopForSnapshot(TObj&) override {}
  void WriteSettings(TPFile&) override {}
  void SnapshotLoaded(TObj&, bool) override {}
  void ReloadSettings(TObj&) override {}
  void ReloadPageInk(int32_t) override {}
  std::optional<NetPageInk> PageInk(int32_t) override { return ink_; }
  std::pair<int32_t, int32_t> BoardSize() override { return size_; }
  TRect CurrentView() override { return {0, 0, size_.first, size_.second}; }
  void ApplyView(const TRect&) override {}
  double RunSpeed() override { return 100; }
  void SetRunSpeed(double) override {}

  TObj* document = nullptr;

 private:
  std::pair<int32_t, int32_t> size_;
  NetPageInk ink_;
};

}  // namespace quillory::testing
