// What lower subsystems ask of the run engine. Until the run engine install their implementation, the null
// one below answers.
#pragma once

#include "platform/Serviceslot.h"

#include <cstdint>
#include <memory>

#include "board/Obj.h"

namespace quillory {

class RunServices {
 public:
  virtual ~RunServices() = default;

  // The run engine (TSimMainF). `part` is being deleted: drop every reference to it.
  virtual void PartDeleted(TObj& part) = 0;
  // Takes over a part that left the tree: during a run deleted at the next tick, otherwise at once.
  virtual void DeleteLater(std::unique_ptr<TObj> part, TObj* sender) = 0;
  // True while `part` waits in the deferred-deletion list.
  virtual bool IsQueuedForDeletion(const TObj& part) = 0;
  // Takes a shown part off the running board.
  virtual void HidePart(TObj& part) = 0;
  // A container switched pages from `oldPage`.
  virtual void PageChanged(TObj& container, int32_t oldPage) = 0;
  // The active (selected) part of a run, or none.
  virtual TObj* ActivePart() = 0;
  virtual void SetActivePart(TObj* part) = 0;
  // The part held under the pointer in a run, or none.
  virtual TObj* HeldPart() = 0;
  // The root of the document being run, or none.
  virtual TObj* RunningRoot() = 0;
  // Frees the first rendered picture of the cache that belongs to `part` or a descendant of it.
  virtual void FreeRenderedPictureBelow(TObj& part) = 0;
  // Frees the rendered picture of `root` itself.
  virtual void FreeRenderedPictureOf(TObj& root) = 0;
};

class NullRunServices final : public RunServices {
 public:
  void PartDeleted(TObj&) override {}
  // Without a run engine nothing runs, so the part goes at once.
  void DeleteLater(std::unique_ptr<TObj> part, TObj*) override { part.reset(); }
  bool IsQueuedForDeletion(const TObj&) override { return false; }
  void HidePart(TObj&) override {}
  void PageChanged(TObj&, int32_t) override {}
  TObj* ActivePart() override { return nullptr; }
  void SetActivePart(TObj*) override {}
  TObj* HeldPart() override { return nullptr; }
  TObj* RunningRoot() override { return nullptr; }
  void FreeRenderedPictureBelow(TObj&) override {}
  void FreeRenderedPictureOf(TObj&) override {}
};

using RunSlot = platform::ServiceSlot<RunServices, NullRunServices>;

inline RunServices& RunService() { return RunSlot::Get(); }

}  // namespace quillory
