// The board window's operation recording: the record and stop commands around the edit hub's session.
#include "journal/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

// The record button's faces for a running and a stopped recording.
constexpr int32_t kRecordingFace = -2;
constexpr int32_t kIdleFace = -1;

}  // namespace

void TMainForRunF::StartOperationRecording() {
  if (ModeFlags().player) return;
  RecordingTime = 0;
  // The session's first page copies the ink from the document, so every changed layer goes there first.
  WhiteboardService().SaveAllInk();
  JournalService().StartRecordingSession();
  WhiteboardService().DrawRecordButton(kRecordingFace);
}

void TMainForRunF::StopOperationRecording() {
  JournalService().EndRecordingSession();
  RecordingTime = -1;
  WhiteboardService().DrawRecordButton(kIdleFace);
}

}  // namespace quillory
