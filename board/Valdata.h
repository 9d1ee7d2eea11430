// Script variable values `TValData` and equation blocks `TEquationData` as data, with their stored
// forms inside a part's object record. The script language works on these objects; the board model
// owns them through the parts' variable tables and equation lists and stores them with the records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/Scriptdata.h"

namespace quillory {

class ByteReader;
class ByteWriter;
class ObjectTable;
class TObj;

// Element types of a value.
enum ValueType : uint8_t { vtDouble = 0, vtInt = 1, vtString = 2, vtUntyped = 9 };

// Value flags.
enum ValueFlag : uint8_t {
  vfEquation = 0x01,     // equation variable
  vfAssigned = 0x02,     // assigned by a statement
  vfTypeFixed = 0x04,    // declared type
  vfShortRecord = 0x08,  // stored record only: it ends after the equation block list
  vfWatchers = 0x10,     // stored record only: watcher pairs follow
  vfEquations = 0x20,    // stored record only: the equation block list follows
  vfSolverMark = 0x80,   // the equation solver's working mark, only while a solve gathers; never stored
};

// A statement of `part`'s compiled code, starting at `codeOffset`, that runs when the value changes.
struct ValueWatcher {
  TObj* part = nullptr;
  int32_t codeOffset = -1;  // -1: kept but inactive
  bool operator==(const ValueWatcher&) const = default;
};

// `ValueRecord`, the stored value (little-endian):
//
// | #  | size            | field                                                                   |
// |  1 | 1               | type (ValueType)                                                        |
// |  2 | 1               | flags: value flags 0x01-0x08, 0x10 watchers, 0x20 equations follow      |
// |  3 | 4               | first connector (int32)                                                 |
// |  4 | 4               | watcher item count n, twice the pairs (with 0x10)                       |
// |  5 | n/2 x 8         | watcher pairs: object number of the watching part, code offset          |
// |  6 | 4               | equation index count m (with 0x20)                                      |
// |  7 | m x 4           | equation indexes                                                        |
// |  8 | 1               | dimension byte: bits 0-3 dimension count, 0x80 auto-size, 0x40 queued   |
// |  9 | 4               | element count c                                                         |
// | 10 | 16              | the four dimensions                                                     |
// | 11 | ...             | values: c doubles, c int32, or int32 k and k texts; none when untyped   |
// |    |                 | (older records: for texts one UTF-16 or legacy text holding the list as |
// |    |                 | comma text, its prefix in place of k)                                   |
// | 12 | ...             | pending values, as 11 (when queued)                                     |
// | 13 | c               | pending marks (when queued)                                             |
class TValData {
 public:
  static constexpr int32_t kNoQueueSlot = 0x10000;
  static constexpr int32_t kMaxElements = 100000000;

  // An untyped scalar: element count 1, dimensions {1, 0, 0, 0}, no owner, watchers or lists.
  TValData() = default;

  // Writes the `ValueRecord`; watchers are stored by their parts' `objectNumber`.
  void SaveToStream(ByteWriter& out) const;
  // Reads a `ValueRecord` into this value for `owner`. Watchers outside the table are dropped; a
  // watcher number whose entry is empty gets a blank part there. Texts are read in every stored form
  // (UTF-8, UTF-16, legacy). A text list may also be stored as one comma text (a text count with bit 30
  // or 31 set is that text's prefix). False on damage (a count beyond the bytes left, more than four
  // dimensions, an element count other than the product of the counted dimensions, a counted or
  // comma-text list of another length than the element count, a table entry that is no part); the value
  // is then left half read and must not be used.
  bool LoadFromStream(TObj* owner, ByteReader& in, ObjectTable& table);

  bool operator==(const TValData& other) const;

  // A new value of `owner` with the source's flags, elements, pending elements and marks, and
  // dimensions; no watchers, equation blocks or connector link. The copy of a queued value joins the run
  // engine's change queue.
  static OwnedValue CreateCopy(TObj* owner, const TValData& source);

  TObj* owner = nullptr;
  uint8_t type = vtUntyped;
  uint8_t valueFlags = 0;
  uint8_t dimCount = 0;
  bool autoSize = false;
  bool queued = false;
  int32_t queueSlot = kNoQueueSlot;
  int32_t elementCount = 1;
  std::array<int32_t, 4> dims{1, 0, 0, 0};
  int32_t firstConnector = -1;
  std::optional<std::vector<ValueWatcher>> watchers;
  std::optional<std::vector<int32_t>> equationBlocks;
  // The elements by type: doubles for Double, ints for Int, texts (UTF-8) for String.
  std::vector<double> doubles;
  std::vector<double> pendingDoubles;
  std::vector<int32_t> ints;
  std::vector<int32_t> pendingInts;
  std::vector<std::string> texts;
  std::vector<std::string> pendingTexts;
  std::optional<std::vector<uint8_t>> pendingMarks;
  int32_t notifyFlags = 0;
  int32_t objectNumber = 0;

 private:
  void WriteElements(ByteWriter& out, bool pending) const;
  bool ReadElements(ByteReader& in, bool pending);
};

// `EquationRecord`, the stored equation block (little-endian):
//
// | # | size   | field                          |
// | 1 | 4      | code offset                    |
// | 2 | 4      | n, variable reference count    |
// | 3 | n x 4  | variable references            |
// | 4 | 4      | m, coefficient count           |
// | 5 | m x 8  | coefficients                   |
class TEquationData {
 public:
  static constexpr int32_t kMaxTerms = 65536;

  explicit TEquationData(TObj* owner) : owner(owner) {}

  // Writes the `EquationRecord`.
  void SaveToStream(ByteWriter& out) const;
  // Reads an `EquationRecord`; false when n or m is negative or above 65536, or the bytes run out
  // (what was read up to there stays read).
  bool LoadFromStream(ByteReader& in);

  bool operator==(const TEquationData& other) const {
    return codeOffset == other.codeOffset && variableRefs == other.variableRefs &&
           coefficients == other.coefficients;
  }

  TObj* owner;
  int32_t codeOffset = 0;
  std::vector<int32_t> variableRefs;  // bits 0-23 variable index, bit 24 term flag
  std::optional<std::vector<double>> coefficients;
  bool visited = false;
  bool hasValues = false;
};

}  // namespace quillory
