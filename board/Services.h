// What lower subsystems ask of the board object model (the part tree). Until the part tree installs its
// implementation, the null one below answers.
#pragma once

#include <string>

#include "platform/Serviceslot.h"

namespace quillory {

class TObj;

class BoardServices {
 public:
  virtual ~BoardServices() = default;
  // `TObj::GetFullPath`: the names of the part's ancestors and its own, joined by "/".
  virtual std::string GetFullPath(TObj* part) = 0;
  // `TObj::StopSounds`: stops what the part and its subtree play.
  virtual void StopSounds(TObj* part) = 0;
  // `TObj::ReopenStreams`: the part's kind data bind their streams again.
  virtual void ReopenStreams(TObj* part) = 0;
  // `TObj::FlushImageStreams`: picture parts write their working copies back.
  virtual void FlushImageStreams(TObj* part) = 0;
  // The page count of a document root (its `pages`); -1 when not known.
  virtual int PageCount(TObj* root) = 0;
};

class NullBoardServices : public BoardServices {
 public:
  std::string GetFullPath(TObj*) override { return {}; }
  void StopSounds(TObj*) override {}
  void ReopenStreams(TObj*) override {}
  void FlushImageStreams(TObj*) override {}
  int PageCount(TObj*) override { return -1; }
};

using BoardSlot = platform::ServiceSlot<BoardServices, NullBoardServices>;

inline BoardServices& BoardService() { return BoardSlot::Get(); }

}  // namespace quillory
