// TConnector: a connection point at a fixed spot of its part (the owner). Connectors of sibling parts
// are connected both ways; a set of connectors joined by connections is a net. In a run, values of
// linked script variables and the state of parts pass along nets; parts hang together by their
// connectors when one moves (board/Conndrag.cpp).
//
// ConnectorRecord, the stored form of one connector (little-endian), 48 bytes then the partners:
//
// offset size meaning
//      0    8 localX (f64): position in the owner's own frame, relative to its centre, unscaled
//      8    8 localY (f64)
//     16    8 worldX (f64): position in the frame of the owner's parent with y reversed (recomputed
//     24    8 worldY (f64)  on reading)
//     32    4 radius (int32): circle radius in the parent's frame
//     36    1 kind (uint8): ConnectorKind
//     37    3 reserved, ignored when read
//     40    4 valueIndex (int32): item of the owner's variables the connector is linked to, -1 none
//     44    4 n (int32): number of connections
//     48  4*n the partners' object numbers in list order; 0 for a partner without owner or number
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/Sysvar.h"

namespace quillory {

class TObj;
class TConnector;
class TValData;
class TImg;
class ByteReader;
class ByteWriter;
struct DrawTransform;
struct TRect;

// ConnectorKind: 0 plain (kind mod 5 = 0), 1 and 3 snap connectors (3 never scales its part), 2 receive
// only, 4 relay.
enum ConnectorKind : uint8_t { ckPlain = 0, ckSnap = 1, ckReceive = 2, ckSnapFixed = 3, ckRelay = 4 };

constexpr bool IsPlainKind(uint8_t kind) { return kind % 5 == 0; }
constexpr bool IsSnapKind(uint8_t kind) { return kind == ckSnap || kind == ckSnapFixed; }

constexpr size_t kConnectorRecordSize = 48;

// The numbered objects of a record stream being read, as connector records see them.
class ConnectorNumbers {
 public:
  virtual ~ConnectorNumbers() = default;
  // The connector of `number` (1 .. table size - 1); a blank one is made and stored there when the entry
  // is still empty. None when the entry holds something other than a connector.
  virtual TConnector* ConnectorAt(int32_t number) = 0;
};

// The variables of a net as the script compiler collects them: (name, variable).
using NetValues = std::vector<std::pair<std::string, TValData*>>;

class TConnector {
 public:
  // No owner, kind 0, not linked, no connections, not busy, world position 0.
  TConnector() = default;
  // The source's local and world position, radius, kind and owner; not linked, no connections.
  static std::unique_ptr<TConnector> CreateCopy(const TConnector& source);
  // Frees only this end's list: a part that leaves its document disconnects first.
  ~TConnector() = default;
  TConnector(const TConnector&) = delete;
  TConnector& operator=(const TConnector&) = delete;

  // --- Stored record ---
  // Writes the ConnectorRecord; returns n.
  int32_t SaveToStream(ByteWriter& out) const;
  // Reads a ConnectorRecord. Partner numbers <= 0 or >= `tableSize` are dropped; with `table` the
  // partners come from it, without one from the connectors on the owner's parent's current page (a
  // number found nowhere shows the load error and is dropped). False when the record is truncated or its
  // count cannot fit what is left; the connector then has no connections.
  bool LoadFromStream(ByteReader& in, int32_t tableSize, ConnectorNumbers* table);
  // The connector numbered `number` among the other parts on the owner's parent's current page.
  TConnector* FindByNumber(int32_t number) const;

  // --- Position and variable link ---
  // Recomputes worldX, worldY from the owner's position, scales and angle.
  void UpdateWorldPos();
  // The name of the linked variable; "" when not linked.
  std::string GetValueName() const;
  // Links the owner's first own variable whose name equals `name` ignoring case; unlinks without one.
  void LinkValueByName(const std::string& name);
  // Sets valueIndex (-1 unlinks), keeping the variables' first-connector indexes; returns it.
  int32_t SetValueIndex(int32_t index);
  // The linked variable when the link is valid, else none.
  TValData* LinkedValue() const;

  // --- Connections ---
  // Connects both ways (with undo record and notice), then passes what the joined net holds.
  void ConnectTo(TConnector& other, TObj* sender);
  // Cuts connection `index` both ways, then passes what the separated nets hold.
  void Disconnect(int32_t index, TObj* sender);
  // Cuts every connection, last first.
  void DisconnectAll(TObj* sender);
  bool IsConnectedTo(const TConnector* other) const;

  // --- Nets and value passing ---
  // The first computed linked variable in the net, or none.
  TValData* FindNetValue(std::vector<const TConnector*>& visited) const;
  // Appends every connector of the net and every distinct linked variable.
  void CollectNet(std::vector<TConnector*>& net, NetValues& values);
  // The part that receives passes at connector `k` (search starts with part = k's owner).
  static TObj* FindValueTarget(const TConnector& k, TObj& part);
  // Passes a value (none: reset) through the net from this connector; only in the document being run.
  void PassValue(TValData* value, std::vector<const TConnector*>& visited);
  // Passes the state `code` (1 page position, 10 text, 14 data, 100 reset) of `source` through the net.
  void PassEvent(TObj& source, SysVarCode code, std::vector<const TConnector*>& visited);

  // --- Dragging, automatic connection, markers (board/Conndrag.cpp) ---
  // Drags the partners to this connector's world position as the kinds allow.
  void DragConnected(TObj* driver);
  // Moves, turns or stretches the owner so that this connector reaches (tx, ty).
  void DragTo(double tx, double ty, TObj* sender);
  // Turns the owner about its pivot toward (x, y); on return (x, y) is where this connector got to.
  void RotateTo(double& x, double& y, TObj* sender);
  // True when every non-plain connector of q has a non-plain partner owned by r.
  static bool AllSnapLinkedTo(const TObj& q, const TObj& r);
  // Connects to the overlapping connectors of sibling parts and cuts connections that no longer overlap.
  void AutoConnect(TObj* sender);
  // Draws the marker into `image` (may be none); returns its rectangle.
  TRect DrawMark(TImg* image, const DrawTransform& t, double zoom) const;

  // --- Fields ---
  double localX = 0;
  double localY = 0;
  int32_t radius = 0;
  uint8_t kind = ckPlain;
  uint8_t passBusy = 0;
  uint8_t dragBusy = 0;
  TObj* owner = nullptr;
  double worldX = 0;
  double worldY = 0;
  int32_t valueIndex = -1;
  std::vector<TConnector*> connections;  // not owned; empty when none
  int32_t number = 0;

 private:
  bool HasValidLink() const;
  void PassOn(TValData* value, TObj* source, SysVarCode code, std::vector<const TConnector*>& visited);
  void ApplyAtTarget(TValData* value, TObj* source, SysVarCode code);
};

}  // namespace quillory
