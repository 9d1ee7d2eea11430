/*
 * Keeps the settings dialog's state and rules apart from its widgets: a table of rows ties each
 * named control to the board settings through a show and a store function. Fill copies the
 * settings into the control values; a change comes in through SetValue or SetText, and UpdateData
 * then writes the rows back at once, before OK. Stored values that no list item stands for are
 * noted in `kept_` and left alone by that write. FormShow has to run first, since it records the
 * opening modes that OKBtnClick and FormHide compare with.
 */
#include "dialogs/Krexedialog.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Sysvar.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "dialogs/Services.h"
#include "docfiles/Docfiles.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "net/Services.h"
#include "parts/Soundobj.h"
#include "platform/Codepage.h"
#include "platform/Uihost.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "shell/Stylus.h"
#include "whiteboard/Krbtnconfigform.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Krexepanel2.h"

namespace quillory {

namespace {

// The largest width or height a board may get; SizeOfItem and ResizeBoard both clamp to 1..8192.
constexpr int32_t kMaxBoardSide = 8192;

// WinTab counts as open while the module holds a context of the driver.
bool WinTabOpen(const TStylusDM* stylus) { return stylus != nullptr && stylus->wintabContext != 0; }
constexpr char kProportionQuestion[] =
    "新しいサイズと現在のサイズの縦横比率がちがいます。\r余白を追加して縦横比率を同じにしますか？\r"
    "いいえを選ぶと拡大縮小します。";

// --- Conversions shared by several rows ---

// Option word 1 bit `Mask`, checked when the bit is set (`SetWhenChecked`) or clear.
template <int32_t Mask, bool SetWhenChecked>
int32_t ShowWord1(const BoardSettings& s) {
  // With `SetWhenChecked` false the box reads the bit upside down: mask 0x0020 shows a check while
  // that bit is clear.
  return ((s.OperationFlags & Mask) != 0) == SetWhenChecked ? 1 : 0;
}
template <int32_t Mask, bool SetWhenChecked>
void StoreWord1(BoardSettings& s, int32_t checked) {
  // The bit goes on when the box state equals `SetWhenChecked`. For mask 0x0020 with false and a
  // word of 0x0120, checking gives 0x0100 and unchecking gives 0x0120 again.
  const bool set = (checked != 0) == SetWhenChecked;
  s.OperationFlags = set ? (s.OperationFlags | Mask) : (s.OperationFlags & ~Mask);
}
// Option word 2 is rebuilt from its boxes on every write, so each box only adds its bit.
template <int32_t Mask, bool SetWhenChecked>
int32_t ShowWord2(const BoardSettings& s) {
  return ((s.OptionWord2 & Mask) != 0) == SetWhenChecked ? 1 : 0;
}
template <int32_t Mask, bool SetWhenChecked>
void StoreWord2(BoardSettings& s, int32_t checked) {
  // Nothing here clears a bit, so UpdateData has to zero the word before the rows run. A bit that
  // no row stands for is lost in that write.
  if ((checked != 0) == SetWhenChecked) s.OptionWord2 |= Mask;
}
// A bit of flag byte A or B, checked when set (`SetWhenChecked`) or clear.
template <uint8_t BoardSettings::*Byte, uint8_t Mask, bool SetWhenChecked>
int32_t ShowFlag(const BoardSettings& s) {
  return ((s.*Byte & Mask) != 0) == SetWhenChecked ? 1 : 0;
}
template <uint8_t BoardSettings::*Byte, uint8_t Mask, bool SetWhenChecked>
void StoreFlag(BoardSettings& s, int32_t checked) {
  const bool set = (checked != 0) == SetWhenChecked;
  // The bit operations are done in int, hence the cast back to a byte. Bits outside the mask stay
  // as they were, unlike in option word 2.
  s.*Byte = static_cast<uint8_t>(set ? (s.*Byte | Mask) : (s.*Byte & ~Mask));
}
template <bool BoardSettings::*Field, bool Inverted>
int32_t ShowBool(const BoardSettings& s) {
  // `Inverted` serves fields that store the negative: with NetNotListed, the box "一覧に表示" is
  // checked while the field is false.
  return (s.*Field != Inverted) ? 1 : 0;
}
template <bool BoardSettings::*Field, bool Inverted>
void StoreBool(BoardSettings& s, int32_t checked) {
  s.*Field = (checked != 0) != Inverted;
}
// An index combo box: item = value; -1 (outside the list) for anything else.
template <int32_t BoardSettings::*Field, int32_t Count>
int32_t ShowIndex(const BoardSettings& s) {
  // Fill turns the -1 into item 0 on screen plus an entry in `kept_`, so an unknown stored value
  // is not overwritten by what the box happens to show.
  return s.*Field >= 0 && s.*Field < Count ? s.*Field : -1;
}
template <int32_t BoardSettings::*Field>
void StoreIndex(BoardSettings& s, int32_t item) {
  // No range check: the item has to come from the row's own list.
  s.*Field = item;
}
template <std::string BoardSettings::*Field>
std::string ShowString(const BoardSettings& s) {
  return s.*Field;
}
template <std::string BoardSettings::*Field>
void StoreString(BoardSettings& s, const std::string& text) {
  s.*Field = text;
}
// The index of a name here is the index of its port in `NetPorts`. SetText demands a valid port
// number for these edits.
constexpr const char* kPortEdits[] = {"NetPortNo0Edit", "NetPortNo1Edit", "NetPortNo2Edit", "NetPortNo3Edit"};

bool IsPortEdit(const std::string& name) {
  return std::find(std::begin(kPortEdits), std::end(kPortEdits), name) != std::end(kPortEdits);
}

// The port is a template argument because a row holds plain function pointers, which cannot carry
// an index of their own.
template <size_t Port>
std::string ShowPort(const BoardSettings& s) {
  return std::to_string(s.NetPorts[Port]);
}
template <size_t Port>
void StorePort(BoardSettings& s, const std::string& text) {
  s.NetPorts[Port] = NumberOfText(text);
}

// The leading number of an item's text ("0.5秒ごと" 0.5); 0 when it starts with none.
double LeadingNumber(const std::string& text) {
  double value = 0;
  // from_chars stops at the first character that is no part of the number and ignores the locale,
  // so the point always marks the decimals.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Both ends are included: 9 to 24 gives the 16 items that the font size row names as its count.
std::vector<std::string> Numbered(int32_t from, int32_t to, const char* suffix) {
  std::vector<std::string> items;
  for (int32_t n = from; n <= to; ++n) items.push_back(std::to_string(n) + suffix);
  return items;
}

// Fourteen items: four steps of 200 ms, then 1 to 10 seconds. ShowHintDelay and StoreHintDelay
// calculate with that split, so a change to the list has to be made in both.
const std::vector<std::string>& HintDelayItems() {
  static const std::vector<std::string> items = [] {
    std::vector<std::string> list = {"0.2秒後", "0.4秒後", "0.6秒後", "0.8秒後"};
    for (const std::string& s : Numbered(1, 10, "秒後")) list.push_back(s);
    return list;
  }();
  return items;
}
const std::vector<std::string> kOpacityItems = {"255", "224", "192", "160", "128", "96",
                                                "64",  "32",  "16",  "8",   "4"};
const std::vector<std::string> kTimeoutItems = {"3秒",  "5秒",  "10秒", "15秒",
                                                "30秒", "45秒", "60秒", "120秒"};
const std::vector<std::string> kIntervalItems = {"0.1秒ごと", "0.2秒ごと", "0.5秒ごと", "1秒ごと",
                                                 "2秒ごと",   "3秒ごと",   "5秒ごと",   "10秒ごと",
                                                 "30秒ごと",  "60秒ごと"};
// Lies parallel to the items of "PauseReciveAfterActionTimeCBox": -1 never updates, 0 always does,
// the rest are seconds after the last action.
constexpr int32_t kPauseSeconds[] = {-1, 0, 1, 3, 5, 10, 30, 60};

int32_t ShowHintDelay(const BoardSettings& s) {
  const int32_t ms = s.HintDelay;
  // 600 ms gives (600 - 200) / 200 = item 2, and 3000 ms gives 2 + 4 = item 6. Values between
  // steps round down, so 700 ms also shows item 2. Below 200 ms or from 11000 ms on there is no
  // item.
  const int32_t item = ms < 1000 ? (ms - 200) / 200 : (ms - 1000) / 1000 + 4;
  return ms >= 200 && item < static_cast<int32_t>(HintDelayItems().size()) ? item : -1;
}
void StoreHintDelay(BoardSettings& s, int32_t item) {
  // The inverse for exact steps: item 2 gives 200 * 3 = 600 and item 6 gives 1000 * 3 = 3000.
  s.HintDelay = item < 4 ? 200 * (item + 1) : 1000 * (item - 3);
}

int32_t ShowStartTool(const BoardSettings& s) {
  // Tools 3 to 10 are items 0 to 7. Any other value shows item 2, the eraser, and the next
  // UpdateData stores it as tool 5.
  return s.StartTool < 3 || s.StartTool > 10 ? 2 : s.StartTool - 3;
}
void StoreStartTool(BoardSettings& s, int32_t item) { s.StartTool = item + 3; }

int32_t ShowOpacity(const BoardSettings& s) {
  // An exact entry is looked for first because the list leaves its steps of 32 after "32"; 8 and 4
  // are found only this way.
  for (size_t i = 0; i < kOpacityItems.size(); ++i)
    if (std::to_string(s.ToolbarAlpha) == kOpacityItems[i]) return static_cast<int32_t>(i);
  // Other values fall to a step of 32: 200 gives (256 - 200) / 32 = 1, the item "224".
  const int32_t item = (256 - s.ToolbarAlpha) / 32;
  return item >= 0 && item < static_cast<int32_t>(kOpacityItems.size()) ? item : -1;
}
void StoreOpacity(BoardSettings& s, int32_t item) {
  s.ToolbarAlpha = NumberOfText(kOpacityItems[static_cast<size_t>(item)]);
}

int32_t ShowToolDisplay(const BoardSettings& s) {
  // Only the low byte holds the display mode. The store below keeps the higher bits: 0x0102 shows
  // item 2, and choosing item 3 gives 0x0103.
  const int32_t mode = s.ToolbarDisplayMode & 0xFF;
  return mode < 6 ? mode : -1;
}
void StoreToolDisplay(BoardSettings& s, int32_t item) {
  s.ToolbarDisplayMode = (s.ToolbarDisplayMode & ~0xFF) | item;
}

int32_t ShowEraserAction(const BoardSettings& s) {
  // Values of 3 and above count as the first item, while negative ones are reported as unknown and
  // so kept.
  if (s.EraserButtonAction >= 3) return 0;
  return s.EraserButtonAction >= 0 ? s.EraserButtonAction : -1;
}

// Rounds up to the next listed pause: 4 seconds shows the 5-second item, 20 the 30-second one, and
// anything above 30 the last.
int32_t ShowPause(const BoardSettings& s) {
  const int32_t v = s.UpdatePause;
  if (v < 0) return 0;
  if (v == 0) return 1;
  if (v <= 1) return 2;
  if (v <= 3) return 3;
  if (v <= 5) return 4;
  if (v <= 10) return 5;
  if (v <= 30) return 6;
  return 7;
}
void StorePause(BoardSettings& s, int32_t item) { s.UpdatePause = kPauseSeconds[item]; }

int32_t ShowTimeout(const BoardSettings& s) {
  // Compared as text, so the list itself is the only table. A time not in it, such as 7 seconds,
  // shows item 2, "10秒", which the next UpdateData stores.
  const std::string text = std::to_string(s.CheckTimeout) + "秒";
  const auto found = std::find(kTimeoutItems.begin(), kTimeoutItems.end(), text);
  return found != kTimeoutItems.end() ? static_cast<int32_t>(found - kTimeoutItems.begin()) : 2;
}
void StoreTimeout(BoardSettings& s, int32_t item) {
  // The seconds are read back from the item's own text; the lower bound of 1 rules out a timeout
  // of zero.
  s.CheckTimeout = std::max(1, static_cast<int32_t>(LeadingNumber(kTimeoutItems[static_cast<size_t>(item)])));
}

// The item's seconds in milliseconds: "0.5秒ごと" gives 500. Showing and storing both use it, so they
// cannot drift apart.
int32_t IntervalMs(size_t item) { return static_cast<int32_t>(LeadingNumber(kIntervalItems[item]) * 1000); }
int32_t ShowInterval(const BoardSettings& s) {
  for (size_t i = 0; i < kIntervalItems.size(); ++i)
    if (IntervalMs(i) == s.BackgroundInterval) return static_cast<int32_t>(i);
  // An interval that is not listed shows as 500 ms, the third item.
  return 2;
}
void StoreInterval(BoardSettings& s, int32_t item) {
  s.BackgroundInterval = IntervalMs(static_cast<size_t>(item));
}

int32_t ShowLoopCount(const BoardSettings& s) {
  // Item 0 is "連続" and items 1 to 10 are the counts themselves, so the item number is the stored
  // value.
  return s.LoopCount >= 0 && s.LoopCount <= 10 ? s.LoopCount : -1;
}

OptionRow Check(const char* name, int32_t tab, const char* caption, int32_t (*show)(const BoardSettings&),
                void (*store)(BoardSettings&, int32_t)) {
  // Filled by position, so these three helpers depend on the order of the members in OptionRow.
  return {name, tab, OptionKind::Check, caption, {}, show, store};
}
OptionRow Combo(const char* name, int32_t tab, const char* label, std::vector<std::string> items,
                int32_t (*show)(const BoardSettings&), void (*store)(BoardSettings&, int32_t)) {
  return {name, tab, OptionKind::Combo, label, std::move(items), show, store};
}
OptionRow Edit(const char* name, int32_t tab, const char* label, std::string (*show)(const BoardSettings&),
               void (*store)(BoardSettings&, const std::string&)) {
  // The two nulls are the number functions. A reader of the table has to test `kind` before it
  // calls `show` or `store`, as Fill and UpdateData do.
  return {name, tab, OptionKind::Text, label, {}, nullptr, nullptr, show, store};
}

std::vector<OptionRow> MakeRows() {
  using S = BoardSettings;
  // The second argument of each row is its tab's index in SettingsTabs. A count given to ShowIndex
  // has to equal the number of items: too small a count would treat the last items as unknown, too
  // large a one would let through a value without an item.
  std::vector<OptionRow> rows;
  // --- "基本設定" ---
  rows.push_back(Combo("StartModeCBox", 0, "起動時", {"最後に保存したボード", "新しいボードを作成"},
                       ShowIndex<&S::StartMode, 2>, StoreIndex<&S::StartMode>));
  rows.push_back(Combo("HintDispComboBox", 0, "ﾋﾝﾄ",
                       {"ﾋﾝﾄ表示なし", "部品のﾋﾝﾄ(ﾒﾓのみ)", "部品のﾋﾝﾄ(名前とﾒﾓ)", "道具のﾋﾝﾄを表示",
                        "道具と部品(ﾒﾓのみ)", "道具と部品(名前とﾒﾓ)"},
                       ShowIndex<&S::HintLevel, 6>, StoreIndex<&S::HintLevel>));
  rows.push_back(Combo("HintDispTimeCBox", 0, "ﾋﾝﾄ表示", HintDelayItems(), ShowHintDelay, StoreHintDelay));
  rows.push_back(Combo("FontSizeCBox", 0, "文字サイズ", Numbered(9, 24, ""), ShowIndex<&S::FontSizeIndex, 16>,
                       StoreIndex<&S::FontSizeIndex>));
  rows.push_back(
      Combo("ToolPosComboBox", 0, "道具位置",
            {"右下側", "右上側", "左下側", "左上側", "左右の下側", "左右の上側", "右中央", "左中央",
             "左右の中央", "下側の右", "下側の左", "下側の中央", "上側の右", "上側の左", "上側の中央"},
            ShowIndex<&S::ToolbarPosition, 15>, StoreIndex<&S::ToolbarPosition>));
  // Nine sizes from 70 to 30 followed by nine percentages from 100% to 20% make the 18 of the
  // count. The position is what gets stored, so a new size put in between would change the meaning
  // of saved settings.
  rows.push_back(Combo("ToolSizeComboBox", 0, "道具サイズ",
                       {"70", "65", "60", "55", "50", "45", "40", "35", "30", "100%", "90%", "80%", "70%",
                        "60%", "50%", "40%", "30%", "20%"},
                       ShowIndex<&S::ButtonSizeSetting, 18>, StoreIndex<&S::ButtonSizeSetting>));
  rows.push_back(
      Combo("ToolDispCBox", 0, "道具表示",
            {"常に表示 (F3ｷｰで切替え)", "表示しない (F3ｷｰで切替え)", "道具位置に移動で表示（１秒）",
             "道具位置に移動で表示（３秒）", "道具位置に移動で表示（５秒）", "道具位置に移動で表示（７秒）"},
            ShowToolDisplay, StoreToolDisplay));
  rows.push_back(Combo("StartToolBtnCBox", 0, "開始道具",
                       {"はさみ", "矢印", "消しゴム", "ペン０", "ペン１", "ペン２", "ペン３", "ペン４"},
                       ShowStartTool, StoreStartTool));
  rows.push_back(
      Combo("ToolNotSelectTrRateComboBox", 0, "非選択の道具", kOpacityItems, ShowOpacity, StoreOpacity));
  rows.push_back(Check("UsePassWordCBox", 0, "ﾊﾟｽﾜｰﾄﾞ", ShowBool<&S::PasswordRequired, false>,
                       StoreBool<&S::PasswordRequired, false>));
  // SetText checks the length with PasswordFits before the text gets as far as this store.
  rows.push_back(Edit(kPasswordEdit, 0, "", ShowString<&S::Password>, StoreString<&S::Password>));
  // Upside down: the box is checked while bit 0x08 of flag byte A is clear, so an all-clear byte
  // prefers WinTab. The same holds for the other rows that pass false with a mask.
  rows.push_back(Check("UseTabletCBox", 0, "ﾀﾌﾞﾚｯﾄ:WinTab優先", ShowFlag<&S::FlagsA, 0x08, false>,
                       StoreFlag<&S::FlagsA, 0x08, false>));
  rows.push_back(Check("UseStylusCBox", 0, "ｽﾀｲﾗｽやﾏﾙﾁﾀｯﾁ使用", ShowFlag<&S::FlagsB, 0x20, false>,
                       StoreFlag<&S::FlagsB, 0x20, false>));
  // --- "設定1" ---
  rows.push_back(Check("UseSelectToolClcikCBox", 1, "道具ﾎﾞﾀﾝｸﾘｯｸでﾀﾞｲｱﾛｸﾞ", ShowWord1<0x0020, false>,
                       StoreWord1<0x0020, false>));
  rows.push_back(Check("DivZeroErrCBox", 1, "0割りや演算ｴﾗｰを表示", ShowBool<&S::ReportDivisionByZero, false>,
                       StoreBool<&S::ReportDivisionByZero, false>));
  rows.push_back(Check("HideExecErrMessageCBox", 1, "実行ｴﾗｰ表示を行わない",
                       ShowBool<&S::SilenceScriptErrors, false>, StoreBool<&S::SilenceScriptErrors, false>));
  rows.push_back(Check("EnableSpaceKeyCBox", 1, "ｽﾍﾟｰｽや矢印で次ﾍﾟｰｼﾞ", ShowFlag<&S::FlagsB, 0x01, false>,
                       StoreFlag<&S::FlagsB, 0x01, false>));
  rows.push_back(Check("CutObjByLineCBox", 1, "はさみの直線で部品分割", ShowWord1<0x0100, false>,
                       StoreWord1<0x0100, false>));
  rows.push_back(Check("UsePointCursorCBox", 1, "操作中はｶｰｿﾙを隠す", ShowBool<&S::HidePointer, false>,
                       StoreBool<&S::HidePointer, false>));
  rows.push_back(Check("SelectByEraserDragCBox", 1, "消しゴムドラッグでも選択", ShowWord1<0x0400, false>,
                       StoreWord1<0x0400, false>));
  rows.push_back(Check("ErasePageDragCBox", 1, "矢印ﾄﾞﾗｯｸﾞでﾍﾟｰｼﾞ送り", ShowBool<&S::SwipeEnabled, false>,
                       StoreBool<&S::SwipeEnabled, false>));
  rows.push_back(Combo("EraseBtnActionCBox", 1, "",
                       {"消しｺﾞﾑﾎﾞﾀﾝのｸﾘｯｸで通常のﾀﾞｲｱﾛｸﾞを表示", "消しｺﾞﾑ選択中のﾎﾞﾀﾝｸﾘｯｸで描画を全てｸﾘｱ",
                        "消しｺﾞﾑﾎﾞﾀﾝのｸﾘｯｸで描画を全てｸﾘｱ"},
                       ShowEraserAction, StoreIndex<&S::EraserButtonAction>));
  rows.push_back(Check("ObjPopUpBtnCBox", 1, "部品のポップアップボタン", ShowWord1<0x0004, false>,
                       StoreWord1<0x0004, false>));
  rows.push_back(Check("UseCursorAutoHideCBox", 1, "ｶｰｿﾙ表示を自動で消す",
                       ShowFlag<&S::FlagsB, kFlagNoCursorHiding, false>,
                       StoreFlag<&S::FlagsB, kFlagNoCursorHiding, false>));
  rows.push_back(Check("AutoSelectPenByPresserData", 1, "筆圧有効でﾍﾟﾝを選択",
                       ShowFlag<&S::FlagsA, 0x04, false>, StoreFlag<&S::FlagsA, 0x04, false>));
  rows.push_back(Check("UsePinchZoomCBox", 1, "２本指で拡大縮小を行う", ShowFlag<&S::FlagsB, 0x04, true>,
                       StoreFlag<&S::FlagsB, 0x04, true>));
  rows.push_back(Check("NotCloseTextEditCBox", 1, "ﾃｷｽﾄ編集を自動で閉じる", ShowWord1<0x4000, true>,
                       StoreWord1<0x4000, true>));
  rows.push_back(Check("AddPageByBackModeChangeCBox", 1, "背景切換でﾍﾟｰｼﾞを追加", ShowWord1<0x0008, true>,
                       StoreWord1<0x0008, true>));
  // Stored the other way round: checked means a hold-off of 0. Every other value shows unchecked
  // and is written back as 1.
  rows.push_back(Check(
      "DispLongTimeBtnDownCBox", 1, "計算用ﾎﾞﾀﾝを長めに表示",
      [](const S& s) { return s.ButtonHoldOff == 0 ? 1 : 0; },
      [](S& s, int32_t checked) { s.ButtonHoldOff = checked != 0 ? 0 : 1; }));
  rows.push_back(Check("AddConnectorInTableCBox", 1, "計算作成時にｺﾈｸﾀ追加",
                       ShowFlag<&S::FlagsB, 0x08, false>, StoreFlag<&S::FlagsB, 0x08, false>));
  rows.push_back(Check("SelectByRightBtnCBox", 1, "右クリックで部品を選択", ShowWord1<0x0010, false>,
                       StoreWord1<0x0010, false>));
  rows.push_back(Check("ToolPopUpBtnCBox", 1, "道具のポップアップボタン", ShowWord1<0x0040, true>,
                       StoreWord1<0x0040, true>));
  // --- "ﾌｫﾙﾀﾞ等" ---
  rows.push_back(Edit("FolderNameEdit", 2, "フォルダボタンで開くフォルダ", ShowString<&S::SaveFolder>,
                      StoreString<&S::SaveFolder>));
  rows.push_back(Edit("LoadFileFolderEdit", 2, "ファイル読み込み・別名保存フォルダ",
                      ShowString<&S::OpenFolder>, StoreString<&S::OpenFolder>));
  rows.push_back(Edit("RecFileFolderEdit", 2, "記録保存先フォルダ", ShowString<&S::RecordingFolder>,
                      StoreString<&S::RecordingFolder>));
  rows.push_back(Combo("AutoSaveModeCBox", 2, "終了時",
                       {"保存するかどうかの確認を行う", "確認なしで上書き保存、新規も保存",
                        "確認なしで上書き保存、新規は確認", "保存しない、保存の確認も行わない"},
                       ShowIndex<&S::AutoSaveMode, 4>, StoreIndex<&S::AutoSaveMode>));
  rows.push_back(Edit("DefaultNameEdit", 2, "新規作成時の名前", ShowString<&S::NewBoardName>,
                      StoreString<&S::NewBoardName>));
  // --- "ﾌｧｲﾙ" ---
  rows.push_back(Check("SaveWMVCBox", 3, "WMVﾌｧｲﾙで動画保存", ShowWord1<kOptVideoAsAvi, false>,
                       StoreWord1<kOptVideoAsAvi, false>));
  rows.push_back(Combo("MailFileTypeCBox", 3, "ﾌｧｲﾙ形式",
                       {"JPEG画像+部品 (*.jpeg) ", "JPEG画像+部品 (*.jpg) ", "JPEG画像 (*.jpg) ",
                        "ｱﾆﾒｰｼｮﾝGIFﾌｧｲﾙ (*.gif) ", "静止画像GIFﾌｧｲﾙ (*.gif) ", "PNG画像ﾌｧｲﾙ (*.png) "},
                       ShowIndex<&S::MailFileType, 6>, StoreIndex<&S::MailFileType>));
  rows.push_back(Check("RecOrMailGIFTrColorCBox", 3, "透過GIF", ShowBool<&S::TransparentGif, false>,
                       StoreBool<&S::TransparentGif, false>));
  rows.push_back(Check("RecOrMailPNGTrColorCBox", 3, "透過PNG", ShowBool<&S::TransparentPng, false>,
                       StoreBool<&S::TransparentPng, false>));
  // Text that is not a whole number is stored as 0, by the rule of NumberOfText.
  rows.push_back(Edit(
      "RecOrMailFPSEdit", 3, "ﾌﾚｰﾑ数", [](const S& s) { return std::to_string(s.FramesPerSecond); },
      [](S& s, const std::string& text) { s.FramesPerSecond = NumberOfText(text); }));
  // The list is built in place: "連続" first, then 1 to 10, so that the item number equals the loop
  // count.
  rows.push_back(Combo(
      "RecOrMailLoopCountCBox", 3, "ループ",
      [] {
        std::vector<std::string> items = {"連続"};
        for (const std::string& n : Numbered(1, 10, "")) items.push_back(n);
        return items;
      }(),
      ShowLoopCount, StoreIndex<&S::LoopCount>));
  rows.push_back(Check("MovieSizeAutoAddjustCBox", 3, "動画を縦480以下に調整", ShowWord1<0x0200, false>,
                       StoreWord1<0x0200, false>));
  rows.push_back(Check("UseX2DrawCBox", 3, "出来るだけきれいな描画を行う", ShowBool<&S::HighResInk, false>,
                       StoreBool<&S::HighResInk, false>));
  rows.push_back(Check("SkipFileDragDialogCBox", 3, "ダイアログ表示なしで外からﾄﾞﾗｯｸﾞしたﾌｧｲﾙを追加",
                       ShowWord2<0x0020, false>, StoreWord2<0x0020, false>));
  rows.push_back(Check("MakeRecDateFolderCBox", 3, "記録はフォルダを作成して保存", ShowWord2<0x0008, false>,
                       StoreWord2<0x0008, false>));
  rows.push_back(Check("ShowRecEndDialogCBox", 3, "記録終了時にはﾀﾞｲｱﾛｸﾞを表示", ShowWord1<0x0800, false>,
                       StoreWord1<0x0800, false>));
  rows.push_back(Check("UseRecPointerCBox", 3, "ｶｰｿﾙも記録する", ShowFlag<&S::FlagsA, 0x20, false>,
                       StoreFlag<&S::FlagsA, 0x20, false>));
  rows.push_back(Check("UseRecSoundCBox", 3, "音声も記録する", ShowFlag<&S::FlagsA, 0x10, false>,
                       StoreFlag<&S::FlagsA, 0x10, false>));
  rows.push_back(Check("ShowPasteDialogCBox", 3, "新規追加以外の貼付け(Ctrl+V)時にもダイアログを表示",
                       ShowWord2<0x0040, true>, StoreWord2<0x0040, true>));
  rows.push_back(Check("CopyBackImageByNextPageBtnCBox", 3,
                       "次ページボタンで新しいページ作成時は背景を複写する", ShowWord2<0x0400, false>,
                       StoreWord2<0x0400, false>));
  // --- "メール" ---
  rows.push_back(Edit("MailToAddressEdit", 4, "宛先（メール宛先、ﾌﾞﾗｳｻﾞﾒｰﾙURL等）",
                      ShowString<&S::MailAddress>, StoreString<&S::MailAddress>));
  rows.push_back(Edit("MailToAddress2Edit", 4, "返信先（設定時は宛先と返信先が送信されます)",
                      ShowString<&S::ReplyAddress>, StoreString<&S::ReplyAddress>));
  rows.push_back(Check("MailDescTextCBox", 4, "本文に添付ﾌｧｲﾙの説明文を追加", ShowWord1<0x0080, false>,
                       StoreWord1<0x0080, false>));
  // There is no store function: MailDocEditBtnClick's panel edits `MailText` in the settings
  // directly, and UpdateData passes over this row.
  rows.push_back(Edit(kMailTextMemo, 4, "", ShowString<&S::MailText>, nullptr));
  rows.push_back(Check("NotUseMAPICBox", 4, "MAPI（ﾏｯﾋﾟ）を使わずに添付ﾌｧｲﾙを手動で追加する。",
                       ShowWord1<0x0002, true>, StoreWord1<0x0002, true>));
  rows.push_back(Check("SendToEvanoteCBox", 4, "ﾃﾞｽｸﾄｯﾌﾟ用のEvernoteが見つかれば、送り先とする",
                       ShowWord1<0x1000, true>, StoreWord1<0x1000, true>));
  rows.push_back(Check("Send1PageCBox", 4, "表示中ﾍﾟｰｼﾞのみを送信、チェックなしは全ﾍﾟｰｼﾞが対象",
                       ShowWord1<0x0001, false>, StoreWord1<0x0001, false>));
  // --- "共有" ---
  rows.push_back(Check("AutoStartNetServerCBox", 5, "起動時に接続ｻｰﾋﾞｽを開始",
                       ShowBool<&S::NetStartService, false>, StoreBool<&S::NetStartService, false>));
  rows.push_back(Check("AutoStartNetConnectCBox", 5, "起動時に接続を開始",
                       ShowBool<&S::NetConnectAtStart, false>, StoreBool<&S::NetConnectAtStart, false>));
  rows.push_back(Edit("LinkNameEdit", 5, "接続名", ShowString<&S::LinkName>, StoreString<&S::LinkName>));
  // The field says "not listed", hence `Inverted`. The reconnect and background boxes further down
  // work the same way.
  rows.push_back(Check("DispLinkInListCBox", 5, "一覧に表示", ShowBool<&S::NetNotListed, true>,
                       StoreBool<&S::NetNotListed, true>));
  rows.push_back(Check("CreateKRNFileCBox", 5, "共有情報ﾌｧｲﾙ(.krn)作成", ShowBool<&S::NetShareFile, false>,
                       StoreBool<&S::NetShareFile, false>));
  rows.push_back(Edit(kPortEdits[0], 5, "ポート番号", ShowPort<0>, StorePort<0>));
  rows.push_back(Edit(kPortEdits[1], 5, "", ShowPort<1>, StorePort<1>));
  rows.push_back(Edit(kPortEdits[2], 5, "", ShowPort<2>, StorePort<2>));
  rows.push_back(Edit(kPortEdits[3], 5, "", ShowPort<3>, StorePort<3>));
  // These items have to stay in the order of `kPauseSeconds`, which StorePause indexes with the
  // item number.
  rows.push_back(
      Combo("PauseReciveAfterActionTimeCBox", 5, "接続先からのページの更新 (緑のページ番号枠を表示)",
            {"更新しない （ページ一覧の自動ﾎﾞﾀﾝで更新開始）", "常に更新 （ページと拡大表示と手書きの更新）",
             "最後の操作から1秒後から更新開始", "最後の操作から3秒後から更新開始",
             "最後の操作から5秒後から更新開始", "最後の操作から10秒後から更新開始",
             "最後の操作から30秒後から更新開始", "最後の操作から60秒後から更新開始"},
            ShowPause, StorePause));
  rows.push_back(Combo("TimeOutCheckTimeCBox", 5, "ﾀｲﾑｱｳﾄ", kTimeoutItems, ShowTimeout, StoreTimeout));
  rows.push_back(Check("TimeOuAutoConnectCheckCBox", 5, "自動再接続", ShowBool<&S::NetNoReconnect, true>,
                       StoreBool<&S::NetNoReconnect, true>));
  rows.push_back(Check("SendBackImageCBox", 5, "背景を送信", ShowBool<&S::NetNoBackground, true>,
                       StoreBool<&S::NetNoBackground, true>));
  rows.push_back(Combo("SendBackImageTImeCBox", 5, "", kIntervalItems, ShowInterval, StoreInterval));
  rows.push_back(Edit(
      "RemotePortEdit", 5, "ﾘﾓｰﾄｺﾝﾄﾛｰﾙﾎﾟｰﾄ", [](const S& s) { return std::to_string(s.RemotePort); },
      [](S& s, const std::string& text) { s.RemotePort = NumberOfText(text); }));
  rows.push_back(Check("RemoteShowDialogCBox", 5, "モード変更時に確認", ShowWord2<0x0001, true>,
                       StoreWord2<0x0001, true>));
  return rows;
}

// Null for the size, monitor, page, window-mode and wheel boxes, which have no row. The pointer
// stays valid because the table is built once and never changed.
const OptionRow* FindRow(const std::string& name) {
  for (const OptionRow& row : OptionRows())
    if (name == row.name) return &row;
  return nullptr;
}

const std::vector<std::string> kPageBackItems = {"白板背景", "透明背景", "カメラ背景", "ファイル背景"};
// Parallel to `kPageBackItems`: the camera is item 2 with mode 3, the file item 3 with mode 2.
constexpr int32_t kPageBackModes[] = {0, 1, 3, 2};
const std::vector<std::string> kWindowModeItems = {"標準ｳｨﾝﾄﾞｳ表示", "前面ｳｨﾝﾄﾞｳ表示", "全画面表示"};
// Parallel to `kWindowModeItems`: item 1, in front, is mode 4 and item 2, full screen, is mode 2.
constexpr int32_t kWindowModes[] = {0, 4, 2};

template <size_t N>
int32_t ItemOfMode(const int32_t (&modes)[N], int32_t mode) {
  for (size_t i = 0; i < N; ++i)
    if (modes[i] == mode) return static_cast<int32_t>(i);
  // Unknown modes give -1; Fill has to turn that into an item the box can show.
  return -1;
}

// The width and height an entry of the size list stands for ("800x600 (…)").
std::pair<int32_t, int32_t> SizeOfItem(const std::string& text) {
  const size_t x = text.find('x');
  // A text without an "x" gives a zero size, which SizeBoxSelected ignores.
  if (x == std::string::npos) return {0, 0};
  const auto number = [](const std::string& part) {
    int32_t value = 0;
    std::from_chars(part.data(), part.data() + part.size(), value);
    // The number ends at the first other character, so "1280x720 (ワイド)" gives 720 for the height.
    // The clamp also raises a part that cannot be read from 0 to 1.
    return std::clamp(value, 1, kMaxBoardSide);
  };
  return {number(text.substr(0, x)), number(text.substr(x + 1))};
}

// A uniform scale, or one per axis, set on the document root with the hub's notices, then baked.
void ScaleAndBake(TObj& root, double sx, double sy) {
  // Read before the setters overwrite them, because the notices below carry the old scales.
  const double oldX = root.scaleX, oldY = root.scaleY;
  root.SetScaleX(sx);
  root.SetScaleY(sy);
  JournalServices& hub = JournalService();
  hub.NotifyPropertyChanged(root, SysVarCode::ScaleX, nullptr, OldValue(oldX), -1);
  hub.NotifyPropertyChanged(root, SysVarCode::ScaleY, nullptr, OldValue(oldY), -1);
  hub.NotifyTextChanged(root, SysVarCode::SendApplyMag, "1", nullptr, -1, "");
  // Comes last: both scales have to be set and announced before they are baked.
  root.BakeTransform(true, nullptr);
}

}  // namespace

const std::vector<SettingsTab>& SettingsTabs() {
  // The position in this list is the tab number the rows use, not the number in the name:
  // "TabSheet2" is tab 2, but "TabSheet1" is tab 5.
  static const std::vector<SettingsTab> tabs = {{"SaveExitSheet", "基本設定"}, {"ConfigSheet", "設定1"},
                                                {"TabSheet2", "ﾌｫﾙﾀﾞ等"},      {"Mail2Sheet", "ﾌｧｲﾙ"},
                                                {"Mail1Sheet", "メール"},      {"TabSheet1", "共有"}};
  return tabs;
}

const std::vector<OptionRow>& OptionRows() {
  // Built at the first call and shared from then on, so pointers to rows may be kept.
  static const std::vector<OptionRow> rows = MakeRows();
  return rows;
}

int32_t NumberOfText(const std::string& text) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  // The whole text has to be the number: "80" gives 80, while "80a", " 80", an empty text or one
  // too large for 32 bits gives 0. LeadingNumber, in contrast, accepts a suffix.
  return error == std::errc() && ptr == end ? value : 0;
}

// The limit counts bytes in code page 932 and not characters: fifteen kanji take 30 bytes and fit,
// sixteen take 32 and do not.
bool PasswordFits(const std::string& text) { return platform::Utf8ToCp932(text).size() <= 31; }

std::vector<std::string> BoardSizeItems(const std::vector<std::pair<int32_t, int32_t>>& monitors,
                                        int32_t width, int32_t height) {
  std::vector<std::string> items;
  // The monitors come first, so an item's index is also its monitor's. SizeBoxSelected relies on
  // this, and on the 16 fixed sizes and one custom entry that follow.
  for (size_t i = 0; i < monitors.size(); ++i) {
    std::string item =
        std::to_string(monitors[i].first) + "x" + std::to_string(monitors[i].second) + " (全画面";
    // The first monitor goes without a number; the second reads "(全画面2)".
    if (i > 0) item += std::to_string(i + 1);
    items.push_back(item + ")");
  }
  for (const char* fixed :
       {"320x240", "640x480", "800x600", "1024x768", "400x225 (ワイド)", "800x450 (ワイド)",
        "1280x720 (ワイド)", "1600x900 (ワイド)", "891x630 (横用紙)", "1181x840 (横用紙)",
        "1485x1050 (横用紙)", "1782x1260 (横用紙)", "630x891 (縦用紙)", "840x1181 (縦用紙)",
        "1050x1485 (縦用紙)", "1260x1782 (縦用紙)"})
    items.emplace_back(fixed);
  items.push_back(std::to_string(width) + "x" + std::to_string(height) + " (ｶｽﾀﾑ設定)");
  return items;
}

std::string StoredFolderOf(const std::string& chosen, const std::string& dataFolder,
                           const std::string& desktop) {
  namespace fs = std::filesystem;
  // Normalising works on the text alone: "." and ".." are resolved without touching the disk, and
  // links are not followed.
  const fs::path path = fs::path(chosen).lexically_normal();
  const auto componentsEqual = [](const fs::path& a, const fs::path& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const fs::path& x, const fs::path& y) {
      return x.native() == y.native() || (x.empty() && y.empty());
    });
  };
  const fs::path desk = fs::path(desktop).lexically_normal();
  // A trailing slash leaves a path without a file name; parent_path then removes it, so both
  // spellings of the desktop compare equal.
  if (!desktop.empty() && componentsEqual(path.has_filename() ? path : path.parent_path(),
                                          desk.has_filename() ? desk : desk.parent_path()))
    return "";
  if (!dataFolder.empty()) {
    fs::path base = fs::path(dataFolder).lexically_normal();
    // The same trimming for the data folder: an empty last component would match no folder below
    // it.
    if (!base.has_filename()) base = base.parent_path();
    auto p = path.begin();
    bool inside = true;
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
      // Compared component by component, so "/home/data2" does not count as inside "/home/data".
      if (p == path.end() || p->native() != b->native()) {
        inside = false;
        break;
      }
    }
    if (inside) {
      std::string rest;
      // What is left becomes a path relative to the data folder: "/home/data/a/b" gives "./a/b"
      // and the data folder itself gives ".". Empty components from a trailing slash are skipped.
      for (; p != path.end(); ++p)
        if (!p->empty()) rest += "/" + p->string();
      return "." + rest;
    }
  }
  return chosen;
}

// --- The dialog ---

KRExeDialog::KRExeDialog(TKRExeDM& engine) : engine_(engine) {}

// A name not set yet gives 0, and the lookup does not add it to the map.
int32_t KRExeDialog::Value(const std::string& name) const {
  const auto found = values_.find(name);
  return found != values_.end() ? found->second : 0;
}

std::string KRExeDialog::Text(const std::string& name) const {
  const auto found = texts_.find(name);
  return found != texts_.end() ? found->second : std::string();
}

std::vector<std::string> KRExeDialog::Items(const std::string& name) const {
  if (name == kSizeBox) return sizeItems_;
  if (name == kPageBackBox) return kPageBackItems;
  if (name == kWindowModeBox) return kWindowModeItems;
  if (name == kMonitorBox) {
    // Item 0 is automatic and item n is monitor n, so the item number can be stored as `Monitor`
    // unchanged.
    std::vector<std::string> items = {"自動"};
    for (int32_t n = 1; n <= monitorCount_; ++n) items.push_back(std::to_string(n));
    return items;
  }
  const OptionRow* row = FindRow(name);
  return row != nullptr ? row->items : std::vector<std::string>();
}

void KRExeDialog::SetValue(const std::string& name, int32_t value) {
  values_[name] = value;
  // A value set through here is a real choice, so it replaces the unknown stored one from now on.
  kept_.erase(name);
  if (filling_) return;
  // Has to come before UpdateData, which works out `WheelMode` from both wheel boxes.
  if (name == kWheelPageBox || name == kWheelZoomBox) WheelChanged(name);
  UpdateData(name);
  // Runs after UpdateData because it puts the chosen size into the settings itself; no row does
  // that.
  if (name == kSizeBox) SizeBoxSelected();
}

bool KRExeDialog::SetText(const std::string& name, const std::string& text) {
  // A refused text leaves `texts_` and the settings as they were, and the false tells the caller
  // so.
  if (name == kPasswordEdit && !PasswordFits(text)) return false;
  if (IsPortEdit(name) && !IsNetPort(NumberOfText(text))) {
    ShowErrorMessage(BadPortMessage(text));
    return false;
  }
  texts_[name] = text;
  if (!filling_) UpdateData(name);
  return true;
}

void KRExeDialog::WheelChanged(const std::string& name) {
  const std::string other = name == kWheelPageBox ? kWheelZoomBox : kWheelPageBox;
  // Checking one wheel box clears the other; clearing one leaves the other alone, so both may be
  // off.
  if (values_[name] != 0) values_[other] = 0;
}

void KRExeDialog::Fill() {
  // While this is set, SetValue and SetText only record what they get. A half-filled dialog would
  // otherwise be written over the settings.
  filling_ = true;
  const BoardSettings& s = engine_.Settings;
  kept_.clear();
  for (const OptionRow& row : OptionRows()) {
    if (row.kind == OptionKind::Text) {
      texts_[row.name] = row.showText(s);
      continue;
    }
    int32_t value = row.show(s);
    // The control needs some item to show, so it gets the first, and `kept_` keeps UpdateData from
    // storing it.
    if (value < 0) {
      value = 0;
      kept_.insert(row.name);
    }
    values_[row.name] = value;
  }
  // At least one monitor is assumed, so the box offers "1" even when none is reported.
  monitorCount_ = std::max<int32_t>(1, static_cast<int32_t>(platform::Ui().Monitors().size()));
  values_[kMonitorBox] = s.Monitor >= 0 && s.Monitor <= monitorCount_ ? s.Monitor : 0;
  if (s.Monitor < 0 || s.Monitor > monitorCount_) kept_.insert(kMonitorBox);
  const int32_t page = ItemOfMode(kPageBackModes, s.PageBackgroundMode);
  // Not noted in `kept_` when unknown, since UpdateData stores the page background only when its
  // own box was the source.
  values_[kPageBackBox] = std::max(page, 0);
  // Mode 1 has no item and is shown as full screen, which is mode 2.
  const int32_t window = ItemOfMode(kWindowModes, s.WindowMode == 1 ? 2 : s.WindowMode);
  values_[kWindowModeBox] = std::max(window, 0);
  if (window < 0) kept_.insert(kWindowModeBox);
  // An unknown wheel mode is treated as 2. Mode 2 checks the page box, 0 the zoom box and 1
  // neither.
  const int32_t wheel = s.WheelMode >= 0 && s.WheelMode <= 2 ? s.WheelMode : 2;
  values_[kWheelPageBox] = wheel == 2 ? 1 : 0;
  values_[kWheelZoomBox] = wheel == 0 ? 1 : 0;
  FillSizeBox();
  filling_ = false;
}

void KRExeDialog::FillSizeBox() {
  std::vector<std::pair<int32_t, int32_t>> monitors;
  for (const platform::MonitorInfo& m : platform::Ui().Monitors())
    monitors.emplace_back(m.bounds.right - m.bounds.left, m.bounds.bottom - m.bounds.top);
  const BoardSettings& s = engine_.Settings;
  sizeItems_ = BoardSizeItems(monitors, s.BoardWidth, s.BoardHeight);
  const std::string size = std::to_string(s.BoardWidth) + "x" + std::to_string(s.BoardHeight);
  // The custom entry is the fallback. The search leaves it out, and the first match wins, so a
  // monitor's own size goes before an equal fixed one.
  int32_t chosen = static_cast<int32_t>(sizeItems_.size()) - 1;
  for (int32_t i = 0; i + 1 < static_cast<int32_t>(sizeItems_.size()); ++i) {
    const std::string& item = sizeItems_[static_cast<size_t>(i)];
    // The whole size must match: "640x48" is no entry of "640x480".
    if (item.rfind(size, 0) == 0 && (item.size() == size.size() || item[size.size()] == ' ')) {
      chosen = i;
      break;
    }
  }
  values_[kSizeBox] = chosen;
}

void KRExeDialog::SizeBoxSelected() {
  // FillSizeBox must have run: the index is clamped against a list that has at least the custom
  // entry.
  const int32_t last = static_cast<int32_t>(sizeItems_.size()) - 1;
  int32_t index = std::clamp(Value(kSizeBox), 0, last);
  TObj* root = ShellService().DocumentRoot();
  TRect rect;
  // The custom entry asks for its size first. When that is cancelled, the entry keeps its text and
  // the size in it is used.
  if (index == last && root != nullptr && DialogsService().ShowChangeObjDialog(*root, 2, rect))
    sizeItems_.back() = std::to_string(rect.Width()) + "x" + std::to_string(rect.Height()) + " (ｶｽﾀﾑ設定)";
  const auto [width, height] = SizeOfItem(sizeItems_[static_cast<size_t>(index)]);
  BoardSettings& s = engine_.Settings;
  if (width > 0 && height > 0) {
    s.BoardWidth = width;
    s.BoardHeight = height;
  }
  // 17 is the 16 fixed sizes plus the custom entry. With two monitors the list has 19 items: index
  // 1 gives choice 2, and index 2, "320x240", gives 0.
  const int32_t monitors = static_cast<int32_t>(sizeItems_.size()) - 17;
  s.SizeChoice = index < monitors ? index + 1 : 0;
}

void KRExeDialog::UpdateData(const std::string& source) {
  if (filling_) return;
  BoardSettings& s = engine_.Settings;
  engine_.SettingsDirty = true;
  // The rows only add bits to this word, so it starts from zero each time.
  s.OptionWord2 = 0;
  for (const OptionRow& row : OptionRows()) {
    if (row.kind == OptionKind::Text) {
      if (row.storeText != nullptr) row.storeText(s, Text(row.name));
    } else if (kept_.count(row.name) == 0) {
      row.store(s, Value(row.name));
    }
  }
  if (kept_.count(kMonitorBox) == 0) s.Monitor = Value(kMonitorBox);
  if (kept_.count(kWindowModeBox) == 0) {
    s.WindowMode = kWindowModes[std::clamp(Value(kWindowModeBox), 0, 2)];
    // A request for the engine is left only when the window box itself was changed; an edit
    // elsewhere must not switch the window.
    if (source == kWindowModeBox) engine_.PendingWindowMode = s.WindowMode;
  }
  // The page background belongs to the page on show, so other edits leave both the mode and the
  // request untouched.
  if (source == kPageBackBox) {
    s.PageBackgroundMode = kPageBackModes[std::clamp(Value(kPageBackBox), 0, 3)];
    engine_.PendingPageMode = s.PageBackgroundMode;
  }
  // The page box gives 2, the zoom box 0 and neither box 1, the reverse of what Fill does.
  s.WheelMode = Value(kWheelPageBox) != 0 ? 2 : Value(kWheelZoomBox) != 0 ? 0 : 1;
  if (source == "PauseReciveAfterActionTimeCBox" && s.UpdatePause < 0) NetService().HoldIncomingPage();
}

std::string KRExeDialog::StartModeFile() const {
  return SettingsStartPath(engine_.SettingsFilePath, ShellService().DataFolder());
}

void KRExeDialog::FormShow() {
  ShellServices& shell = ShellService();
  BoardSettings& s = engine_.Settings;
  okPressed_ = false;
  // FormHide compares with this and puts it back, so it has to be taken before any edit.
  openWindowMode_ = s.WindowMode;
  engine_.PendingWindowMode = -1;
  TObj* root = shell.DocumentRoot();
  if (root != nullptr) {
    // The board's real size replaces the stored one. OKBtnClick then sees a difference only if the
    // size was changed in the dialog.
    s.BoardWidth = root->width;
    s.BoardHeight = root->height;
  }
  // Taken before the page's own mode replaces the setting below, so FormHide puts back the
  // setting's mode and not the page's.
  openPageMode_ = s.PageBackgroundMode;
  if (root != nullptr && !shell.IsListBoard())
    s.PageBackgroundMode = root->GetPageWindowMode(root->pageIndex);
  openSizeChoice_ = s.SizeChoice;
  // The start mode comes from a file of its own. Its opening value lets ApplyAfterOK write that
  // file only after a change.
  s.StartMode = engine_.ReadStartModeFromFile(StartModeFile());
  openStartMode_ = s.StartMode;
  engine_.WriteSettings(nullptr);
  // Cleared after the write, so the caption's " *" appears only once UpdateData has run.
  engine_.SettingsDirty = false;
  Fill();
}

std::string KRExeDialog::Caption() const {
  std::string caption = "設定 - " + std::filesystem::path(engine_.SettingsFilePath).stem().string();
  if (engine_.SettingsDirty) caption += " *";
  return caption;
}

bool KRExeDialog::ResizeBoard() {
  TObj* root = ShellService().DocumentRoot();
  // Nothing to scale counts as success. The test also keeps the divisions below from a zero size.
  if (root == nullptr || root->width <= 0 || root->height <= 0) return true;
  const BoardSettings& s = engine_.Settings;
  const int32_t width = std::clamp(s.BoardWidth, 1, kMaxBoardSide);
  const int32_t height = std::clamp(s.BoardHeight, 1, kMaxBoardSide);
  const double sx = static_cast<double>(width) / root->width;
  const double sy = static_cast<double>(height) / root->height;
  // 800x600 to 1280x720 gives 1.6 / 1.2 = 1.33, so the question is asked. To 1600x1200 it gives 1,
  // and the answer stays "no" without asking. A difference of about one percent is let through.
  const double ratio = sx / sy;
  int answer = platform::mrNo;
  if (ratio >= 1.01 || ratio < 0.99) answer = AskYesNoCancel(kProportionQuestion);
  // Cancel leaves before the board has been touched.
  if (answer != platform::mrYes && answer != platform::mrNo) return false;
  // The board's ink is resized where it is stored: the ink drawn since the last save goes there first,
  // and the page shows the resized ink afterwards instead of the maps held in memory.
  engine_.SaveAllInk();
  if (answer == platform::mrYes) {
    // The ink is turned into image parts so that it goes through the scaling and the new margins
    // with everything else; the merge at the end turns it back.
    DrawDataToImageParts(*root, nullptr, -1);
    // The smaller factor makes the whole board fit: 800x600 to 1280x720 scales by 1.2 to 960x720,
    // and SetSizeCentered then widens it to 1280.
    const double scale = std::min(sx, sy);
    ScaleAndBake(*root, scale, scale);
    if (root->width != width || root->height != height) root->SetSizeCentered(width, height, nullptr);
    MergeDrawImagesIntoDrawData(*root, *root);
  } else {
    // Stretches each axis by its own factor, here also for sizes whose proportions match.
    ScaleAndBake(*root, sx, sy);
  }
  // The caches still hold ink of the old size, so they are dropped before the page's ink is loaded
  // again.
  engine_.FreeDrawDataCaches(true);
  engine_.LoadPageInk();
  ShellService().FitWindowToBoard();
  return true;
}

bool KRExeDialog::OKBtnClick() {
  ShellServices& shell = ShellService();
  BoardSettings& s = engine_.Settings;
  okPressed_ = true;
  // A list board takes the settings only: they are applied, written and saved to the file, and no
  // board is resized.
  if (shell.IsListBoard()) {
    engine_.ApplySettingsToDocument();
    engine_.WriteSettings(nullptr);
    engine_.SaveSettingsFile(engine_.SettingsFilePath, false);
    // Item 0 of the font list is size 9, hence the offset.
    shell.SetToolTextSize(s.FontSizeIndex + 9);
    return false;
  }
  SetProgressTitle("設定変更中", false);
  RunService().SetActivePart(nullptr);
  TObj* root = shell.DocumentRoot();
  bool resized = false;
  // A different size choice alone also goes through the resize, even when width and height are
  // equal.
  if ((root != nullptr && (s.BoardWidth != root->width || s.BoardHeight != root->height)) ||
      s.SizeChoice != openSizeChoice_) {
    if (!ResizeBoard()) {
      SetProgressTitle("", false);
      return false;
    }
    resized = true;
  }
  // Compared here because ApplyAfterOK hands the settings to the document first, after which a
  // difference might no longer show.
  const bool colourChanged = root != nullptr && root->container != nullptr &&
                             s.BoardBackColor != root->container->header.backgroundColor;
  ApplyAfterOK(resized, colourChanged);
  SetProgressTitle("", false);
  return true;
}

void KRExeDialog::ApplyAfterOK(bool resized, bool colourChanged) {
  ShellServices& shell = ShellService();
  BoardSettings& s = engine_.Settings;
  engine_.ApplySettingsToDocument();
  engine_.WriteSettings(nullptr);
  if (s.StartMode != openStartMode_)
    engine_.WriteStartModeToFile(StartModeFile(), static_cast<uint8_t>(s.StartMode));
  // Mode 1 is the item that keeps the tools hidden; every other mode shows the tool bar again.
  if ((s.ToolbarDisplayMode & 0xFF) != 1) engine_.ShowToolbar(true, false);
  shell.SetHintLevel(s.HintLevel);
  if (!shell.TranslucentDisplay()) engine_.RebuildToolbar();
  engine_.ApplyToolGrid();
  shell.SetToolTextSize(s.FontSizeIndex + 9);
  if (resized || colourChanged) shell.FormResize();
  ApplyTabletSettings();
  // A new link name reaches the boards looking for shares.
  NetService().RefillServerRecord();
  engine_.SetTool(static_cast<uint8_t>(s.StartTool));
}

void KRExeDialog::ApplyTabletSettings() {
  const BoardSettings& s = engine_.Settings;
  StylusSettings& tablet = TabletSettings();
  // Has to be worked out before the next line overwrites the old tablet settings.
  const bool stylusChanged = tablet.useStylus != s.UsesStylus();
  tablet = {s.UsesStylus(), s.PrefersWinTab(), s.SelectsPenByPressure(), s.TwoFingerPinch()};
  ShellServices& shell = ShellService();
  TStylusDM* stylus = shell.StylusModule();
  if (stylus == nullptr) return;
  // What counts is whether WinTab really opened or closed, not what was asked for. The tool bar is
  // laid out anew only when that changed.
  const bool wasOpen = WinTabOpen(stylus);
  stylus->SetWinTab(tablet.preferWinTab);
  if (stylusChanged) stylus->SetRealTimeStylus(tablet.useStylus);
  if (WinTabOpen(stylus) == wasOpen) return;
  if (!shell.TranslucentDisplay()) engine_.LayoutToolbar();
  shell.InvalidateBoard();
}

void KRExeDialog::FormHide() {
  ShellServices& shell = ShellService();
  BoardSettings& s = engine_.Settings;
  // A request survives only when OK was pressed and the mode differs from the opening one;
  // otherwise closing the dialog changes nothing on the board.
  if (!okPressed_ || s.WindowMode == openWindowMode_) engine_.PendingWindowMode = -1;
  if (!okPressed_ || s.PageBackgroundMode == openPageMode_) engine_.PendingPageMode = -1;
  if (!shell.IsListBoard()) {
    // The settings return to their opening modes, and a change lives on only as the pending
    // request. A list board keeps the edited modes.
    s.WindowMode = openWindowMode_;
    s.PageBackgroundMode = openPageMode_;
  }
  // The page-background camera was made with the defaults the camera dialog has changed since.
  if (s.CameraDefaultsChanged && shell.PageBackgroundCamera()) {
    MediaService().ApplyCameraDefaultsToBackground();
    // Cleared only after the camera has taken the defaults; without a background camera the mark
    // stays for a later close.
    s.CameraDefaultsChanged = false;
  }
  engine_.ReadSettings();
  engine_.LayoutToolbar();
  shell.InvalidateBoard();
}

// --- Buttons ---

namespace {

constexpr char kSoundHint[] = "ｸﾘｯｸでｻｳﾝﾄﾞを再生します。";

bool ShowPanel2(TKRExeDM& engine, int32_t mode) {
  // One panel object serves all the modes, so the engine and the mode are set anew before each
  // show.
  TKRExePanel2& panel = KRExePanel2();
  panel.Engine = &engine;
  panel.PanelMode = mode;
  return ShowKRExePanel2(panel);
}

}  // namespace

void KRExeDialog::ReadConfigBtnClick() {
  ShowPanel2(engine_, kLoadConfigMode);
  // Has to precede UpdateData, which would otherwise write the old control values over the
  // settings the panel has loaded.
  Fill();
  UpdateData("");
  ShellService().InvalidateBoard();
}

void KRExeDialog::WriteConfigBtnClick() {
  ShowPanel2(engine_, kSaveConfigMode);
  Fill();
}

void KRExeDialog::ResetConfigBtnClick() {
  engine_.ResetSettings(false, 0);
  // Set after the reset so that white holds whatever the reset leaves there, and before Fill,
  // which reads the settings.
  engine_.Settings.BoardBackColor = 0xFFFFFF;
  Fill();
  engine_.LayoutToolbar();
  ShellService().InvalidateBoard();
}

void KRExeDialog::GridBtnClick() {
  ShowPanel2(engine_, kGridMode);
  ShellService().InvalidateBoard();
}

void KRExeDialog::KRBtnConfigBtnClick() { ShowBtnConfigForm(false); }

void KRExeDialog::SetDefaultCaptureBtnClick() { MediaService().ShowCameraDefaultsDialog(); }

void KRExeDialog::TestRecBtnClick() {
  TObj* root = ShellService().DocumentRoot();
  if (root == nullptr) return;
  // The sound editor works on a part, so a temporary one is made on the document root and taken
  // off again at the end, whether the editor was accepted or not.
  TObj& part = *TObj::CreateChild(*root, "Sound", kindSound, -1);
  part.memo = kSoundHint;
  ScriptService().CompilePart(part, true);
  part.SetPagePos(0);
  part.x = part.y = 0;
  part.StoreX(false, nullptr);
  part.StoreY(false, nullptr);
  auto* sound = dynamic_cast<TSoundObjData*>(part.kindData.get());
  if (sound != nullptr) sound->LoadFile("", static_cast<SoundFormatCode>(engine_.Settings.SoundFormat));
  // Only an accepted editor changes the stored format. The cast above gives null for other part
  // data, hence the second test.
  if (MediaService().ShowSoundEditor(part, false) && sound != nullptr)
    engine_.Settings.SoundFormat = static_cast<int32_t>(sound->GetFormatCode());
  part.RemoveFromPage(-1, nullptr);
}

void KRExeDialog::MailDocEditBtnClick() {
  ShowPanel2(engine_, kMemoEditMode);
  // The panel has already changed the settings. This brings the dialog's copy in line, and
  // UpdateData marks the settings as changed.
  if (engine_.Settings.MailText != Text(kMailTextMemo)) {
    texts_[kMailTextMemo] = engine_.Settings.MailText;
    UpdateData(kMailTextMemo);
  }
}

uint32_t KRExeDialog::BackgroundColour() const { return engine_.Settings.BoardBackColor; }

const char* KRExeDialog::TabletBoxCaption() const {
  return WinTabOpen(ShellService().StylusModule()) ? "ﾀﾌﾞﾚｯﾄ:WinTab使用" : "ﾀﾌﾞﾚｯﾄ:WinTab優先";
}

void KRExeDialog::BkColorShapeMouseDown() {
  const uint32_t rgb = engine_.Settings.BoardBackColor;
  // Exchanges the first and third bytes: 0x112233 becomes 0x332211. Applying it twice gives the
  // start value, so one function converts both ways between the setting and the colour dialog.
  const auto swap = [](uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
  uint32_t colour = swap(rgb);
  if (!DialogsService().EditColor("背景色", colour) || swap(colour) == rgb) return;
  engine_.Settings.BoardBackColor = swap(colour);
  // No row has this name; the call serves to mark the settings as changed.
  UpdateData("BkColorShape");
}

void KRExeDialog::FolderRefBtnClick(const std::string& edit) {
  // The settings dialog gives up its place in front so that it does not cover the folder dialog.
  // The last line restores it after a cancel too.
  DialogsService().SetSettingsDialogTopmost(false);
  platform::FileDialogRequest request;
  request.folder = true;
  request.title = "フォルダを選択してください";
  // The edit may hold the short form StoredFolderOf makes, so it is resolved to a real folder
  // first.
  request.initialFolder = ResolveFolderPath(Text(edit));
  if (platform::Ui().RunFileDialog(request) && !request.files.empty()) {
    texts_[edit] = StoredFolderOf(request.files.front(), ShellService().DataFolder(), GetDesktopFolder());
    UpdateData(edit);
  }
  DialogsService().SetSettingsDialogTopmost(true);
}

}  // namespace quillory
