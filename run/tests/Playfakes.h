// Recording fakes of the hub and media calls that page playback and the offline run make, on top of the
// common recording services: they write into the same call log.
#pragma once

#include <string>

#include "board/Obj.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "platform/Serviceslot.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::testing {

// Notices as "notice:<part>:<code>:<sender>:<old value>", "stop-recorders:<part>" and "export:<0|1>".
class PlayJournal final : public NullJournalServices {
 public:
  explicit PlayJournal(CallLog& log) : log_(log) {}
  void NotifyPropertyChanged(TObj& part, SysVarCode code, TObj* sender, const OldValue& old,
                             int32_t) override {
    log_.Add("notice:" + part.name + ":" + std::to_string(CodeOf(code)) + ":" + NameOf(sender) + ":" +
             OldValueText(old));
  }
  void StopPlayingRecordersInside(TObj& part) override { log_.Add("stop-recorders:" + part.name); }
  void SetExportMode(bool on) override { log_.Add(on ? "export:1" : "export:0"); }

 private:
  CallLog& log_;
};

// "sound-paused:<0|1>".
class PlayMedia final : public NullMediaServices {
 public:
  explicit PlayMedia(CallLog& log) : log_(log) {}
  void SetPaused(bool paused) override { log_.Add(paused ? "sound-paused:1" : "sound-paused:0"); }

 private:
  CallLog& log_;
};

// The common recording services with the fakes above, a board that runs while the object lives, and a
// binding of the play-state event on every part given to Bind ("event:<part>:36").
struct PlayServices {
  PlayServices() { ModeFlags().BoardRunning = true; }
  ~PlayServices() { ModeFlags().BoardRunning = false; }
  PlayServices(const PlayServices&) = delete;
  PlayServices& operator=(const PlayServices&) = delete;

  static void Bind(TObj& part) {
    part.scriptData.events.push_back(EventBinding{SysVarCode::PlayStateChanged, &part, 36});
  }
  static void AddPages(TObj& part, int count) {
    while (part.PageCount() < count) part.InsertPage(part.PageCount(), "", -1);
  }

  RecordingServices services;
  PlayJournal journal{services.log};
  PlayMedia media{services.log};

 private:
  platform::ScopedService<JournalSlot, JournalServices> journalSlot_{&journal};
  platform::ScopedService<MediaSlot, MediaServices> mediaSlot_{&media};
};

}  // namespace quillory::testing
