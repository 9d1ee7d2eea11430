// What lower subsystems ask of the whiteboard engine. Until the whiteboard engine install their
// implementation, the null one below answers.
#pragma once

#include "platform/Serviceslot.h"

#include <cstdint>

namespace quillory {

class TObj;

class WhiteboardServices {
 public:
  virtual ~WhiteboardServices() = default;

  // The whiteboard engine (TKRExeDM). The current tool (`BoardTool`): 3 scissors, 5 eraser, 6..10 pens.
  virtual int32_t BoardTool() = 0;
  // The selected part, or none.
  virtual TObj* SelectedPart() = 0;
  virtual void SetSelectedPart(TObj* part) = 0;
  // Frees the cached ink layers; unless `discard`, changed ones are written back first.
  virtual void FreeDrawDataCaches(bool discard) = 0;
  // Makes the ink of the document's current page the active ink map again.
  virtual void LoadPageInk() = 0;
  // Clears the ink-changed flag.
  virtual void ClearInkChanged() = 0;
  // The grid is shown and the setting that shows connectors and transparent parts with it is on.
  virtual bool ShowsHiddenPartsOnGrid() = 0;
  // The part that holds the whiteboard's pages, or none.
  virtual TObj* PageContainer() = 0;
  // The page container was resized: the whiteboard takes its size as the page size.
  virtual void TakePageSize(int32_t width, int32_t height) = 0;
  // `TKRExeDM::ResetZoom`: the whiteboard view goes back to its plain zoom.
  virtual void ResetZoom() = 0;
  // `TKRExeDM::FindTextTemplate`: the text part that serves as the template for new text in
  // `container`, or none.
  virtual TObj* FindTextTemplate(TObj& container) = 0;
};

class NullWhiteboardServices : public WhiteboardServices {
 public:
  int32_t BoardTool() override { return 0; }
  TObj* SelectedPart() override { return nullptr; }
  void SetSelectedPart(TObj*) override {}
  void FreeDrawDataCaches(bool) override {}
  void LoadPageInk() override {}
  void ClearInkChanged() override {}
  bool ShowsHiddenPartsOnGrid() override { return false; }
  TObj* PageContainer() override { return nullptr; }
  void TakePageSize(int32_t, int32_t) override {}
  void ResetZoom() override {}
  TObj* FindTextTemplate(TObj&) override { return nullptr; }
};

using WhiteboardSlot = platform::ServiceSlot<WhiteboardServices, NullWhiteboardServices>;

inline WhiteboardServices& WhiteboardService() { return WhiteboardSlot::Get(); }

}  // namespace quillory
