// Object records: the part tree stored in the stream "/" of a document container, the object table that
// resolves the numbers records refer to each other by, and the record reader and writer.
//
// The "/" stream:
// | offset | size | meaning                                                             |
// |      0 |    4 | int32 object table size (the count of numbers of the last numbering) |
// |      4 |  ... | the root's ObjectRecord, holding every other record                  |
//
// ObjectRecord, in stream order ("text" is a stored text of core/Storedtext.h, written as an int32 byte
// length and UTF-8 bytes; counts from the header):
// |  # | size   | content                                                               |
// |  1 | text   | name                                                                  |
// |  2 | text   | memo                                                                  |
// |  3 | 112    | ObjectRecordHeader                                                    |
// |  4 | text   | text                                                                  |
// |  5 | ...    | per connector: int32 number, ConnectorRecord                          |
// |  6 | text   | script                                                                |
// |  7 | ...    | variable pairs (below)                                                |
// |  8 | 4 each | int32 code words                                                      |
// |  9 | 8 each | f64 number constants                                                  |
// | 10 | texts  | string constants                                                      |
// | 11 | texts  | data lines                                                            |
// | 12 | ...    | equation blocks (EquationRecord)                                      |
// | 13 | 4 each | int32 event words: code, part number, entry                           |
// | 14 | 48     | AnimSettings                                                          |
// | 15 | 4      | int32 page-list flags: 1 durations follow, 2 effect words follow      |
// | 16 | 4 each | int32 duration per page (flag 1)                                      |
// | 17 | 4 each | uint32 effect word per page (flag 2)                                  |
// | 18 | ...    | per child: int32 number, its ObjectRecord                             |
// | 19 | ...    | per page: text entry, int32 n, n x (int32 number, 52-byte placement)  |
// | 20 | ...    | root only: int32 n, n x (text name, int32 number)                     |
//
// A variable pair: text name, int32 descriptor, text second name, int32 number (-1 none; a part when any
// of descriptor bits 8-19 is set, else a value), then the ValueRecord of an own variable (bits 20-23
// are 1 and bits 8-19 are 0), whatever its number.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "board/Connector.h"
#include "core/Pfile.h"

namespace quillory {

class ByteReader;
class ByteWriter;
class TObj;
class TValData;

// | offset | size | field                                                                |
// |      0 |    1 | kind                                                                 |
// |      4 |    4 | flags: 1 relativeScale, 2 hidden, 4 clipToParent, bits 16-31 reserved |
// |      8 |    8 | width, height (int32)                                                |
// |     16 |   16 | x, y (f64)                                                           |
// |     32 |    4 | alpha (int16), kindOptions (uint16)                                  |
// |     36 |    4 | data-line count                                                      |
// |     40 |   32 | scaleX, scaleY, angle, pagePos (f64)                                 |
// |     72 |   36 | counts: pages, connectors, variable entries, code words, number      |
// |        |      | constants, string constants plus data lines, equations, event words, |
// |        |      | children                                                             |
// |    108 |    4 | 0                                                                    |
struct ObjectRecordHeader {
  uint8_t kind = 0;
  uint8_t zero0[3] = {};
  int32_t flags = 0;
  int32_t width = 0;
  int32_t height = 0;
  double x = 0;
  double y = 0;
  int16_t alpha = 0;
  uint16_t kindOptions = 0;
  int32_t dataLineCount = 0;
  double scaleX = 0;
  double scaleY = 0;
  double angle = 0;
  double pagePos = 0;
  int32_t pageCount = 0;
  int32_t connectorCount = 0;
  int32_t variableEntryCount = 0;
  int32_t codeWordCount = 0;
  int32_t numberConstCount = 0;
  int32_t stringAndLineCount = 0;
  int32_t equationCount = 0;
  int32_t eventWordCount = 0;
  int32_t childCount = 0;
  int32_t zero1 = 0;
};
static_assert(sizeof(ObjectRecordHeader) == 112);

// The header of `part`'s record, all unnamed bytes 0.
ObjectRecordHeader MakeRecordHeader(const TObj& part);
// Marks the part's AnimSettings as of the current layout (bits 6 and 7 of the drag flags).
void MarkCurrentAnimLayout(TObj& part);
// Writes the 48 bytes of the part's AnimSettings.
void WriteAnimSettings(const TObj& part, ByteWriter& out);
// Takes the flag word of a record header: relativeScale, hidden, clipToParent and reservedFlags.
void ApplyRecordFlags(TObj& part, const ObjectRecordHeader& h);

// The objects of a document being read, by object number. Objects that a record mentions before the
// record that defines them are created here and kept by the table until their record adopts them.
class ObjectTable final : public ConnectorNumbers {
 public:
  static constexpr int32_t kMinSize = 1024;
  static constexpr int32_t kMaxSize = 0x10000000;

  // A table of `storedSize` entries (below 1024 or above 0x10000000: 1024) with `root` at 0. Numbers
  // at or above `limit` cannot be defined by the stream being read and are refused without growth.
  ObjectTable(int32_t storedSize, TObj* root, int64_t limit);
  ~ObjectTable() override;

  int32_t Size() const { return size_; }
  // Grows the size by 1024 entries at a time until it exceeds `n` (never past 0x10000000); false when
  // `n` is negative, stays outside or lies at or beyond the limit.
  bool Reach(int32_t n);
  // The part at `n`; an empty entry gets a blank part when `create`. None when `n` cannot be reached,
  // the entry is empty (without `create`) or holds another kind of object.
  TObj* PartAt(int32_t n, bool create);
  // The same for a value.
  TValData* ValueAt(int32_t n, bool create);
  // The same for a connector, always created when the entry is empty (partners of connector records).
  TConnector* ConnectorAt(int32_t n) override;
  // The record of the part at `n` is read now: the table hands over the part it kept (`owned`, empty
  // when it keeps none). False when `n` holds no part or its record was read before.
  bool AdoptPart(int32_t n, std::unique_ptr<TObj>* owned);
  // The same for a value's record.
  bool AdoptValue(int32_t n, std::unique_ptr<TValData>* owned);
  // The same for a connector's record.
  bool AdoptConnector(int32_t n, std::unique_ptr<TConnector>* owned);
  // True when every object the table created was adopted by its record.
  bool AllAdopted() const { return keptParts_.empty() && keptValues_.empty() && keptConnectors_.empty(); }

 private:
  enum class Kind : uint8_t { Empty, Part, Value, Connector };
  struct Entry {
    Kind kind = Kind::Empty;
    bool adopted = false;
    void* object = nullptr;
  };
  Entry* EntryAt(int32_t n);

  int32_t size_;
  int64_t limit_;
  std::vector<Entry> entries_;  // only up to the highest number met
  std::unordered_map<int32_t, std::unique_ptr<TObj>> keptParts_;
  std::unordered_map<int32_t, std::unique_ptr<TValData>> keptValues_;
  std::unordered_map<int32_t, std::unique_ptr<TConnector>> keptConnectors_;
};

// Writes the record of `part` and its subtree (numbers assigned). The parts' kind data write their
// pending state first; unless `keepChangeFlags`, stale icons are dropped and every written part's change
// flags become 0 (a memory image keeps them: the document is not saved by it). True.
bool SaveObject(TObj& part, ByteWriter& out, bool keepChangeFlags = false);
// Reads one record of the current format into `part` (its `root`, and below the root its `parent`,
// set), children recursively. False on damage, after the numbered message where the damage has one;
// what was read stays attached to the tree.
bool LoadObject(TObj& part, ByteReader& in, ObjectTable& table);

// The load error "部品が正しく読み込めません。#<n>" with the container path of `part`'s document.
void ShowLoadError(const TObj& part, int number);

// ---- Readers of older document versions (board/Legacyload.cpp) ----

// How a record of the layout above is read: the current form, the network's, and the forms of container
// versions 501 to 979, which differ from the current one only in the places named here.
struct RecordForm {
  bool forNet = false;            // no messages, "~" names kept, placement counts of 28 bits
  bool ansiTexts = false;         // texts as older documents store them (ReadStoredAnsiText)
  bool keepTildeNames = false;    // a name holding "~" is taken as it stands
  bool keepKindData = false;      // kind data the part already has is not deleted first
  uint8_t startFlags = 0;         // the change flags every part read starts with
  int nameError = 1;              // load error of an empty name or one beginning with "*"
  int equationError = 2;          // of an equation block that cannot be read; 0: it joins, reading goes on
  int pagePosError = 3;           // of a page position outside the pages
  bool earlyTextKindData = true;  // a text part gets its kind data right after its text, else at the end
  int placementBytes = 52;        // 44: the page position is not stored and is 0
  int32_t version = 1000;         // below 980 the kinds hear of the read through LoadedOld
  void (*textKindDataMade)(TObj& part) = nullptr;  // after a text part's kind data is made early
  void (*animRead)(TObj& part) = nullptr;          // after the 48 bytes of AnimSettings
};

// Reads one record of `form` into `part` as LoadObject does, children recursively in the same form.
bool ReadRecord(TObj& part, ByteReader& in, ObjectTable& table, const RecordForm& form);

// A reader of a record with its object table: LoadObject and the readers below.
using RecordLoader = bool (*)(TObj& part, ByteReader& in, ObjectTable& table);
// Reads the "/" bytes of a document (int32 table size, the root's record) into `root` with `load`; the
// root keeps the object table, of the stored size when `storedTableSize`, else of 1024 entries. False on
// any damage.
bool ReadRecordTree(TObj& root, std::span<const uint8_t> bytes, RecordLoader load, bool storedTableSize);

// Versions 555 to 979: the record with texts of older documents. Contract as LoadObject.
bool LoadObject555(TObj& part, ByteReader& in, ObjectTable& table);
// Versions 501 to 554: as LoadObject555, with older layouts of AnimSettings and placements converted.
// Always false in the playback program.
bool LoadObject501(TObj& part, ByteReader& in, ObjectTable& table);

// The connectors a legacy record made, under their stored names, owned here until the opener attaches
// them to their parts.
using LegacyConnectors = std::vector<std::pair<std::string, std::unique_ptr<TConnector>>>;
// Versions below 501: reads a legacy record (children inline, at their first placement) into `part`,
// whose `root` (with the container) is set, adding every connector read to `connectors`. False on
// damage, after the numbered message where the damage has one. Always false in the playback program.
bool LoadLegacyObject(TObj& part, ByteReader& in, LegacyConnectors& connectors);

// Reads the "/" bytes of a document of container `version` below 980 into `root` with the reader of
// that version, then does what that reader's opening asks (connectors of legacy records attached,
// names beginning with a digit prefixed). False on damage.
bool ReadOlderDocumentTree(TObj& root, std::span<const uint8_t> bytes, int32_t version);
// The fix-ups of an opened document of container `version`: names sorted below 610, old script syntax
// converted and every script compiled again below 970.
void ApplyVersionFixUps(TObj& root, int32_t version);

}  // namespace quillory
