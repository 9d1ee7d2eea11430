// What lower subsystems ask of document files, export and printing. Until document files, export and printing
// install their implementation, the null one below answers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Serviceslot.h"

namespace quillory {

class TObj;

class DocfilesServices {
 public:
  virtual ~DocfilesServices() = default;
  // Frees memory held in caches (the board window's draw-layer caches, the page-cache blocks of the
  // running and the edited document) so that a following allocation can succeed.
  virtual void ReleaseCaches() = 0;
  // The page list window (TPageSelectF), when open, refreshes the thumbnails of the pages showing
  // `part` and of `page`.
  virtual void InvalidatePartPages(TObj& part, int32_t page) = 0;
  // `TPageSelectF::InvalidateObject`: the page list window, when open, refreshes the thumbnails of the
  // pages on which `part` is placed (all pages for the board itself) after its stream `stream` changed.
  virtual void InvalidateObject(TObj& part, const std::string& stream) = 0;

  // --- edit event hub (journal/Hub.cpp): the page list window, when open ---
  // `TPageSelectF::InvalidatePage`: refreshes the thumbnail of `page` (every page for a negative one).
  virtual void InvalidatePage(int32_t page) = 0;
  // `TPageSelectF::InvalidateParts`: refreshes the pages showing either given part.
  virtual void InvalidateParts(TObj* removed, TObj* added) = 0;
  // `TPageSelectF::PropertyChanged`: a property `code` of `part` changed.
  virtual void PropertyChanged(TObj& part, int32_t code) = 0;
  // `TPageSelectF::PageListChanged`: pages of the shown board were added, deleted or moved.
  virtual void PageListChanged(TObj& container, int32_t oldId, int32_t newId) = 0;
  // `TPageSelectF::RepaintAll`: the board view moved.
  virtual void RepaintAll() = 0;
  // `TPageSelectF::CurrentPageChanged`: the shown board switched pages.
  virtual void CurrentPageChanged() = 0;
  // --- Run engine: engine ---
  // The page list window refreshes when it exists and is visible.
  virtual void RefreshPageList() = 0;
  // --- Board window: update pass ---
  // `TMainForRunF::UpdateListThumbnails`: the file-list board loads the thumbnails of the entries it shows.
  virtual void UpdateListThumbnails() = 0;
  // --- Board window: caption ---
  // `TMainForRunF::BuildListBoardPage`: on the file-list board, builds `page` of `root` unless that page
  // is built already.
  virtual void BuildListBoardPage(TObj& root, int32_t page) = 0;
};

// With no board window there are no caches to release and no page list to refresh.
class NullDocfilesServices : public DocfilesServices {
 public:
  void ReleaseCaches() override {}
  void InvalidatePartPages(TObj&, int32_t) override {}
  void InvalidateObject(TObj&, const std::string&) override {}
  // --- edit event hub ---
  void InvalidatePage(int32_t) override {}
  void InvalidateParts(TObj*, TObj*) override {}
  void PropertyChanged(TObj&, int32_t) override {}
  void PageListChanged(TObj&, int32_t, int32_t) override {}
  void RepaintAll() override {}
  void CurrentPageChanged() override {}
  // --- Run engine: engine ---
  void RefreshPageList() override {}
  // --- Board window: update pass ---
  void UpdateListThumbnails() override {}
  // --- Board window: caption ---
  void BuildListBoardPage(TObj&, int32_t) override {}
};

using DocfilesSlot = platform::ServiceSlot<DocfilesServices, NullDocfilesServices>;

inline DocfilesServices& DocfilesService() { return DocfilesSlot::Get(); }

}  // namespace quillory
