// The end of a recording (start values, view, final page, pointer picture part) and the recording part's
// state cycle: activation by its page position, stopping from outside and the start when shown.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "board/Sysvar.h"
#include "board/Valdata.h"
#include "core/Img.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "media/Services.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

// Guards the steps of EndRecording that deal with captured sounds, the pointer picture part and
// the microphone; entries, blocks and state are finished in the player as well.
bool InPlayer() { return ModeFlags().player; }

bool BoardIsRunning(const TObj& part) {
  const TObj* running = RunService().RunningRoot();
  return running && part.root == running;
}

// Codes whose start value a part entry calls for.
bool TakesStartValue(int32_t code) {
  return (code >= 1 && code <= 15 && code != 14) || code == 54 || code == 104 || code == 131;
}

// Fills bits 8 to 23 of an entry's second word and leaves the low byte free for the code: code 4
// becomes 0x00FFFF04, and masking with 0xFF gives 4 back.
constexpr int32_t kAnyPageCode = 0x00FFFF00;
constexpr int32_t kPointerIconSize = 32;
constexpr int32_t kPointerPictureSize = 48;

// Page picture `page` of the pointer picture part: cursor icon 25, 26, 27 on pages 0 to 2, 28 on page 3,
// nothing on page 4.
std::unique_ptr<TImg> PointerPicture(int32_t page) {
  auto image = std::make_unique<TImg>(kPointerPictureSize, kPointerPictureSize);
  const TImg* icon = page < 4 ? ShellService().ShareIcon(page < 3 ? 25 + page : 28) : nullptr;
  // The row copy below assumes exactly 32 by 32 pixels. Offset by 16, the icon fills rows and
  // columns 16 to 47 of the 48-pixel picture, so its top left corner lies at (16, 16). With an
  // icon of another size nothing is copied.
  if (icon && icon->HasPixels() && icon->width() == kPointerIconSize && icon->height() == kPointerIconSize)
    for (int32_t r = 0; r < kPointerIconSize; ++r)
      std::copy(icon->Row(r), icon->Row(r) + kPointerIconSize, image->Row(r + 16) + 16);
  return image;
}

}  // namespace

// --- Ending a recording ---

void TRecObjData::EndRecording() {
  // Callers may call this in states where nothing is being recorded, as OnPageChanged does before
  // playback; it then changes nothing. Clearing the flag first also makes a nested call return
  // here.
  if (!Recording) return;
  Recording = false;
  StopTime = NowTime();
  if (!InPlayer()) {
    std::vector<SoundStart> starts;
    for (const auto& [part, ms] : MediaService().EndSoundCapture(*Part)) starts.push_back({part, ms});
    if (!starts.empty()) InsertSoundStarts(starts);
    if (WhiteboardService().RecordsPointer()) CreatePointerPart();
    const TObj* board = WhiteboardService().CurrentDocument();
    if (board && Part->root == board && !WhiteboardService().RecordsSound()) RemoveSoundChildren(true, Part);
  }
  TCommToLXLinkF* hub = CommToLXLink();
  if (hub) hub->RemoveRecorder(*Part);
  // The steps since the last entry become a closing wait: with LastStep 100 and the counter at
  // 130, a wait of 30 is added. A recording still armed gets none. The difference is taken in 64
  // bits and capped so that it fits the entry's value word.
  if (State != jsArmed) {
    const int64_t wait = int64_t{RunService().StepCounter()} - LastStep;
    if (wait > 0) PushEntry(kWaitRef, 0, static_cast<int32_t>(std::min<int64_t>(wait, INT32_MAX)));
  }
  if (!InPlayer() && !(hub && hub->IsRecording())) MediaService().ReleaseMicrophone();
  // Decided before the view, page and start value entries are added, since those alone must not
  // make an empty recording look filled. A changed final page does count and clears the flag
  // below.
  bool empty = IsEmpty();
  if (!empty && HasViewEntries) {
    const JournalValue view =
        MakeValue(jvView, AddDoubles({SavedView[0], SavedView[1], SavedView[2], SavedView[3]}));
    // An entry is three words: reference, code and value. This one goes to the front before
    // AddStartValues puts its own entries there, so the finished order is start values, view,
    // recorded changes.
    Entries.insert(Entries.begin(), {GetPartRefId(Target), 52, static_cast<int32_t>(view)});
  }
  if (Target->pageIndex != StartPage) {
    const double pageId = Target->GetPageId(Target->pageIndex);
    PushEntry(GetPartRefId(Target), 103, static_cast<int32_t>(MakeValue(jvDouble, AddDouble(pageId))));
    empty = false;
  }
  // Must come before TargetClone is released, because the start values are read from that
  // snapshot, and before SaveBlocks, which drops blocks that no entry names and renumbers the rest
  // in entry order.
  AddStartValues();
  SaveBlocks();
  TargetClone.reset();
  FreeBaseline();
  if (BoardIsRunning(*Part))
    ResetToStart();
  else
    Target = Part->parent ? Part->parent : Part;
  WriteText();
  ComputeInkBounds();
  if (empty) {
    Entries.clear();
    Content.clear();
    PartRefs.clear();
    VarRefs.clear();
    lastPartRef_ = 0;
    State = jsEmpty;
  } else {
    State = jsStopped;
  }
  // Cuts the list to the slots in use. The stored stream holds the whole list without a count of
  // used slots, and Load takes its full length as DoubleCount.
  Doubles.resize(static_cast<size_t>(DoubleCount));
  RunService().StopPlay(*Part, nullptr);
  if (const TObj* shown = ShellService().DocumentRoot(); shown && Part->root == shown)
    JournalService().NotifyPartAddedOrRemoved(Part, Part, -1, nullptr);
}

// Walks the entries in steps of three, notes each variable and each part property once in the
// order first met, then looks up its value in the start snapshot. The resulting entries go in
// front of the recording, variables before parts, so playback can begin from the values that held
// when recording began.
void TRecObjData::AddStartValues() {
  // Parts of the start snapshot by their path below it.
  std::unordered_map<std::string, TObj*> snapshot;
  if (TargetClone) {
    std::vector<PartRef> paths;
    CollectPartPaths(paths, "", TargetClone.get());
    for (PartRef& row : paths) snapshot.emplace(std::move(row.path), row.part);
  }
  const bool running = BoardIsRunning(*Part);
  auto snapshotPart = [&](const TObj* live) -> TObj* {
    // The lookup matches by path text, so the live part's path must have the same form as those
    // collected from the clone with an empty prefix. On a running board that means relative to
    // Target.
    const std::string path = running ? live->GetRelativePathPrefix(Target) : live->GetPathPrefix();
    const auto found = snapshot.find(path);
    return found != snapshot.end() ? found->second : nullptr;
  };
  struct KeptVariable {
    int32_t ref;
    TValData* start;
  };
  struct KeptPart {
    int32_t ref;
    TObj* live;
    TObj* start;
    std::vector<int32_t> codes;
  };
  std::vector<KeptVariable> variables;
  std::vector<KeptPart> parts;
  // Reference id to its row in `variables` or `parts`; -1: met, nothing to keep.
  std::unordered_map<int32_t, int32_t> variableRow;
  std::unordered_map<int32_t, int32_t> partRow;
  bool hasInk = false;
  for (size_t w = 0; w + 2 < Entries.size(); w += 3) {
    const int32_t ref = Entries[w];
    const int32_t word = Entries[w + 1];
    if (ref == kWaitRef) continue;
    if (static_cast<uint32_t>(word) & kVariableEntry) {
      // The first entry of a variable settles its start value, so later ones add nothing.
      if (variableRow.contains(ref)) continue;
      variableRow.emplace(ref, static_cast<int32_t>(variables.size()));
      TValData* var = ResolveVariableRef(ref);
      TValData* start = nullptr;
      if (var && var->owner) {
        const std::string& path = VarRefs[ref].path;
        // The name is what follows the last slash: "a/b/score" gives "score", and a path without a
        // slash is used whole.
        const size_t slash = path.rfind('/');
        if (TObj* owner = snapshotPart(var->owner))
          start = FindVariable(owner, slash == std::string::npos ? path : path.substr(slash + 1));
      }
      variables.push_back({ref, start});
      continue;
    }
    const int32_t code = word & 0xFF;
    if (code == 50) hasInk = true;
    if (!TakesStartValue(code)) continue;
    // The new row's index is the size of `parts` before the push below, so map and list stay in
    // step only if each added reference also pushes one row, even when the part cannot be
    // resolved.
    auto [row, added] = partRow.try_emplace(ref, static_cast<int32_t>(parts.size()));
    if (added) {
      TObj* live = ResolvePartRef(ref);
      parts.push_back({ref, live, live ? snapshotPart(live) : nullptr, {}});
    }
    std::vector<int32_t>& codes = parts[row->second].codes;
    // Codes recorded as 1, 2, 1 are kept as 1, 2, which gives one start entry per property.
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
  std::vector<int32_t> head;
  // A variable that the snapshot does not hold gets no start entry.
  for (const KeptVariable& v : variables)
    if (v.start)
      head.insert(head.end(), {v.ref, static_cast<int32_t>(kVariableEntry),
                               static_cast<int32_t>(EncodeVariable(v.start))});
  for (const KeptPart& p : parts) {
    if (!p.live && !p.start) continue;
    for (int32_t code : p.codes) {
      JournalValue value = 0;
      if (p.start)
        value = EncodeProperty(p.start, static_cast<uint8_t>(code), nullptr);
      else
        // A part made during the recording is invisible until playback makes it.
        value = code == 4 ? IntegerValue(0) : EncodeProperty(p.live, static_cast<uint8_t>(code), nullptr);
      head.insert(head.end(), {p.ref, code + kAnyPageCode, static_cast<int32_t>(value)});
    }
  }
  // Inserted as one run of whole three-word entries, which keeps the later entries aligned for
  // loops that step by three.
  if (!head.empty()) Entries.insert(Entries.begin(), head.begin(), head.end());
  if (hasInk && running) RestoreDrawLayer();
}

void TRecObjData::CreatePointerPart() {
  // A part that recorded before keeps its one pointer picture part.
  if (Part->FindChild("$Pointer")) return;
  TObj* pointer = TObj::CreateChild(*Part, "$Pointer", kindPicture, -1);
  for (int32_t i = 0; i < 4; ++i) pointer->InsertPage(0, "", pointer->NewPageId());
  const KindHandlers& kind = KindTable(kindPicture);
  if (kind.SetPageImage && pointer->kindData)
    for (int32_t page = 0; page < pointer->PageCount(); ++page)
      kind.SetPageImage(*pointer->kindData, page, *PointerPicture(page), Part);
  pointer->x = 0;
  // Half the part's height plus half the picture's scaled height: a height of 200 at scale 1 gives
  // 100 + 24 = 124.
  pointer->y = Part->height / 2 + kPointerPictureSize / 2 * pointer->EffectiveScaleY();
  pointer->StoreX(false, Part);
  pointer->StoreY(false, Part);
  // Hidden under its parent too: a running board then lists it only while the recording part is the
  // board itself or the active part, so the picture stays out of sight until playback draws its copy.
  pointer->hidden = true;
  pointer->clipToParent = true;
}

// --- Stopping, sounds ---

void TRecObjData::Stop() {
  if (State == jsRecording) {
    EndRecording();
  } else if (State == jsPlaying && Part->anim.autoZeroPage) {
    EndPlayback();
  } else {
    return;
  }
  State = Content.empty() ? jsEmpty : jsStopped;
}

void TRecObjData::RemoveSoundChildren(bool remove, TObj* sender) {
  if (!remove || Part->children.empty()) return;
  // Collected first, because removing a sound can change the child list being walked.
  std::vector<TObj*> sounds;
  for (const auto& child : Part->children)
    if (child->kind == kindSound) sounds.push_back(child.get());
  // Off its last page a part goes to the run engine, which may free it: the journal forgets it first.
  for (auto it = sounds.rbegin(); it != sounds.rend(); ++it) {
    ForgetPartTree(*it);
    (*it)->RemoveFromPage(-1, sender);
  }
}

void TRecObjData::PauseSoundChildren(bool pause) {
  std::vector<TObj*> sounds;
  for (const auto& child : Part->children)
    if (child->kind == kindSound) sounds.push_back(child.get());
  // Where SetSoundPaused reports true on pausing, the sound is also put back to page position 0;
  // resuming leaves the position alone.
  for (TObj* sound : sounds)
    if (MediaService().SetSoundPaused(*sound, pause) && pause) sound->SetPagePos(0);
}

// --- Activation ---

void TRecObjData::OnPageChanged(TObj* sender) {
  const int32_t page = Part->pageIndex;
  const bool activation = LastPartPage < 1 && page > 0;
  // Stored before the state is acted on, so that a nested call caused by a page change below
  // compares against the current page.
  LastPartPage = page;
  const AnimSettings& anim = Part->anim;
  if (!activation) {
    if (!anim.playing && !anim.autoZeroPage) {
      if (State == jsPlaying && PlayCounters[kPlayPlayedSteps] != 0) {
        State = jsPaused;
        PauseSoundChildren(true);
      } else if (State == jsPaused) {
        EndPlayback();
        State = jsStopped;
      }
    }
    if (!anim.playing && anim.autoZeroPage && State == jsPlaying && Part->scaleX < 0) {
      EndPlayback();
      State = jsStopped;
    }
    return;
  }
  if ((anim.mouseModes & 0x0F) == 2 && State == jsPlaying) return;
  switch (State) {
    case jsEmpty:
      State = jsArmed;
      EndPlayback();
      StartRecording(nullptr);
      break;
    case jsArmed:
      State = jsRecording;
      StartClock(RunService().StepCounter());
      break;
    case jsRecording:
      Part->SetPagePos(0);
      EndRecording();
      RemoveSoundChildren(!WhiteboardService().RecordsSound(), sender);
      EndPlayback();
      State = Content.empty() ? jsEmpty : jsStopped;
      break;
    case jsStopped:
      // The state is set before BeginPlayback runs, so code called from there already sees a
      // playing part.
      State = jsPlaying;
      EndRecording();
      BeginPlayback();
      break;
    case jsPlaying:
      if (anim.autoZeroPage) {
        EndRecording();
        EndPlayback();
        State = jsStopped;
      } else {
        State = jsPaused;
        PauseSoundChildren(true);
      }
      break;
    case jsPaused:
      // Playback resumes only while steps are left: 40 played with step 100 due goes on, 100 of
      // 100 ends it.
      if (PlayCounters[kPlayPlayedSteps] < PlayCounters[kPlayDueStep]) {
        State = jsPlaying;
        PauseSoundChildren(false);
      } else {
        EndRecording();
        EndPlayback();
        State = jsStopped;
      }
      break;
    default:
      EndRecording();
      EndPlayback();
      break;
  }
  if (Part->anim.playing)
    JournalService().NotifyPropertyChanged(*Part, static_cast<SysVarCode>(17), nullptr, OldValue(), -1);
  Part->SetChangeFlags(Part->changeFlags | cfAllChanged);
}

void TRecObjData::Play() {
  if (State != jsStopped || Part->anim.dispAnim || Part->EffectiveScaleY() < 0) return;
  if (Part->pagePos != 0) Part->SetPagePos(0);
  // The state is tested again because moving to page position 0 can change it. A current page with
  // a positive duration does not start playback here.
  if ((State == jsStopped || State == jsPaused) && Part->GetCurrentPageDuration() <= 0) {
    State = jsPlaying;
    EndRecording();
    BeginPlayback();
  }
}

}  // namespace quillory
