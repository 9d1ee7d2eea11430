// What lower subsystems ask of network and external links. Until network and external links install their
// implementation, the null one below answers.
#pragma once

#include "platform/Serviceslot.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillory {

class TImg;
class TObj;
struct TRect;

class NetServices {
 public:
  virtual ~NetServices() = default;

  // True while this board is joined to another board's shared board as a client.
  virtual bool IsJoined() = 0;
  // The station number received when joining a shared board, 0 otherwise.
  virtual int32_t StationNumber() = 0;
  // The receive part "RecForRecive", the sender of changes from the peers; none without sharing.
  virtual TObj* ReceivePart() = 0;

  // --- text parts (TTextObjData::MarkChanged) ---
  // True while board sharing is in one of its active states.
  virtual bool IsSharingActive() = 0;
  // `TNetF::QueueChangedPart`: queues the part once for sending to the peers.
  virtual void QueueChangedPart(TObj& part) = 0;
  // `TNetF::RemoveChangedPart`: the part leaves the changed parts (it is being deleted, or sent whole).
  virtual void RemoveChangedPart(TObj& part) = 0;

  // Also called by the journal data blocks (journal/Recarray.cpp) before a part is sent whole.
  // --- Journal data blocks (journal/Applyblock.cpp) ---
  // True while local input holds the page changes coming from the peers (the net form's input hold).
  virtual bool HoldsPageInput() = 0;
  // --- Applying journal entries (journal/Apply.cpp) ---
  // `TNetF::ClearInputHold`: local input no longer holds the page changes from the peers.
  virtual void ClearInputHold() = 0;

  // --- Board window (shell/) ---
  // `TNetF::Start`: starts sharing as the settings say, at the end of the board window's start-up;
  // `newBoard` when the program was started with the new-board token.
  virtual void Start(TObj* root, const std::string& documentPath, bool newBoard) = 0;
  // `TNetF::HoldIncomingPage`: pointer input on the board holds the page changes from the peers.
  virtual void HoldIncomingPage() = 0;
  // `TNetF::DocumentReplaced`: the running document is now `root`; a server serves it anew.
  virtual void DocumentReplaced(TObj* root) = 0;
  // `TNetF::RequestSnapshotsForAll`: every joined board is sent a fresh snapshot.
  virtual void RequestSnapshotsForAll() = 0;

  // --- edit event hub (journal/Hub.cpp) ---
  // The send buffer part "RecForSend", whose journal collects the changes to send; none without sharing.
  virtual TObj* SendPart() = 0;

  // --- Whiteboard engine (whiteboard/) ---
  // The network form exists.
  virtual bool NetFormExists() = 0;
  // `TNetF::GetStatusWord`; nullopt when reading it failed.
  virtual std::optional<int32_t> GetStatusWord() = 0;
  // `TNetF::DrawPointers`: the sharing peers' pointers into `rect` of the image (window pixels).
  virtual void DrawPointers(TImg& image, const TRect& rect) = 0;
  // --- Board window: the page background while joined ---
  // `TNetF::GetBackgroundPart`: the serving board's background as received, while it shows one; none
  // otherwise.
  virtual TObj* GetBackgroundPart() = 0;
  // --- Run engine: engine ---
  // The network form's two polls of a tick (`TNetF::PollServer`, `TNetF::PollSession`; either may
  // throw) and `TNetF::StopSession`, which ends board sharing.
  virtual void PollServer() = 0;
  virtual void PollSession() = 0;
  virtual void StopSession() = 0;
  // The serial-link form `TUSBCommF` exists; `PollSerial` runs its poll (may throw).
  virtual bool SerialLinkExists() = 0;
  virtual void PollSerial() = 0;
  // --- Board window: document switch ---
  // --- Document files: a dropped web link ---
  // `DownloadUrlToFile`: GETs an http:// address into `file`; false (and no file) when anything failed.
  virtual bool DownloadUrlToFile(const std::string& url, const std::string& file) = 0;
  // --- Document files: saving under a new name ---
  // `TNetF::MoveRendezvousFile`: the ".krn" rendezvous file this board holds while it shares goes beside
  // the document's new name `documentPath`; a failed move is logged and leaves the old file held.
  virtual void MoveRendezvousFile(const std::string& documentPath) = 0;
  // The serial link `TUSBCommF` (made on first use). `OpenPort`: attaches the execution part to the port
  // its whole device text "<port>:<rate>,<key>" names (the port opens only as a terminal device),
  // emptying its send text. `ClosePort`: detaches it; the port closes with the part that opened it.
  // `SendTextAsByte`: the leading integer of the part's text, when 0 or more, joins its send text.
  virtual void OpenPort(TObj& part, const std::string& device) = 0;
  virtual void ClosePort(TObj& part) = 0;
  virtual void SendTextAsByte(TObj& part) = 0;
  // --- Control texts (run/Controltext.cpp) ---
  // `TNetF::SendCommand`: sends `part`'s current page to the boards that `text` ("Send", or "Send,"
  // and a destination) selects; the send reports its own refusals.
  virtual void SendCommand(TObj& part, const std::string& text) = 0;
  // --- Board command dialog: its sharing and send buttons ---
  // `TNetF::ShowSharingDialog`: the networking form's sharing panel, modally.
  virtual void ShowSharingDialog() = 0;
  // `TNetF::OpenSendPanel`: the networking form's send panel, modally.
  virtual void OpenSendPanel() = 0;
  // --- Settings dialog: OK ---
  // `TNetF::FillServerRecord` while this board serves a share: the server record takes the link name
  // and listing of the board settings again, so that a new link name takes effect.
  virtual void RefillServerRecord() = 0;
};

class NullNetServices : public NetServices {
 public:
  bool IsJoined() override { return false; }
  int32_t StationNumber() override { return 0; }
  TObj* ReceivePart() override { return nullptr; }

  // --- text parts ---
  bool IsSharingActive() override { return false; }
  void QueueChangedPart(TObj&) override {}
  void RemoveChangedPart(TObj&) override {}

  // --- Journal data blocks ---
  bool HoldsPageInput() override { return false; }
  // --- Applying journal entries ---
  void ClearInputHold() override {}

  // --- Board window ---
  void Start(TObj*, const std::string&, bool) override {}
  void HoldIncomingPage() override {}
  void DocumentReplaced(TObj*) override {}
  void RequestSnapshotsForAll() override {}

  // --- edit event hub ---
  TObj* SendPart() override { return nullptr; }

  // --- Whiteboard engine: no network form ---
  bool NetFormExists() override { return false; }
  std::optional<int32_t> GetStatusWord() override { return std::nullopt; }
  void DrawPointers(TImg&, const TRect&) override {}
  TObj* GetBackgroundPart() override { return nullptr; }
  // --- Run engine: engine ---
  void PollServer() override {}
  void PollSession() override {}
  void StopSession() override {}
  bool SerialLinkExists() override { return false; }
  void PollSerial() override {}
  bool DownloadUrlToFile(const std::string&, const std::string&) override { return false; }
  // --- Saving under a new name: no sharing, no rendezvous file ---
  void MoveRendezvousFile(const std::string&) override {}
  // --- No serial link ---
  void OpenPort(TObj&, const std::string&) override {}
  void ClosePort(TObj&) override {}
  void SendTextAsByte(TObj&) override {}
  // --- Control texts: no page sending ---
  void SendCommand(TObj&, const std::string&) override {}
  // --- Board command dialog: no network form ---
  void ShowSharingDialog() override {}
  void OpenSendPanel() override {}
  // --- Settings dialog: no share to serve ---
  void RefillServerRecord() override {}
};

// Network work that runs without the network form: the download of dropped links. The network form
// `TNetF` completes it.
class DownloadNetServices : public NetServices {
 public:
  bool DownloadUrlToFile(const std::string& url, const std::string& file) override;
};

using NetSlot = platform::ServiceSlot<NetServices, NullNetServices>;

inline NetServices& NetService() { return NetSlot::Get(); }

}  // namespace quillory
