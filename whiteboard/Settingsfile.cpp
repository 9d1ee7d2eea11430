// The engine's share of the board settings: the document entry "KRExeConfig.dat", `.krs` settings files
// and the three presets, the start mode inside a settings file, and the copy of the settings into the
// document container.
#include <algorithm>
#include <filesystem>

#include "board/Obj.h"
#include "core/Binio.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Storedtext.h"
#include "core/Vfile.h"
#include "parts/Textobj.h"
#include "platform/Codepage.h"
#include "platform/Sysfile.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace quillory {
namespace {

constexpr const char* kEntryName = "KRExeConfig.dat";
constexpr const char* kTempStreamName = "TmpKRExeConfig.dat";
constexpr const char* kFileHeader = "KRConfigData 1.0";
constexpr const char* kSettingsFolder = "設定";
constexpr const char* kPresetFiles[] = {"標準設定.krs", "簡単操作モード 道具の自動切替なし.krs",
                                        "ヒント表示あり.krs"};
constexpr const char* kShortcutFailed =
    "ｼｮｰﾄｶｯﾄの作成に失敗しました。ﾌｧｲﾙが書き込み禁止でないか確認下さい。\r";

bool IsFolder(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

bool IsFile(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

// The folder of the presets: "設定" in the data folder, or the data folder itself without it.
std::string PresetFolder() {
  const std::string data = ShellService().DataFolder();
  const std::string settings = data.empty() ? std::string(kSettingsFolder) : data + "/" + kSettingsFolder;
  return IsFolder(settings) ? settings : data;
}

std::string PresetPath(int32_t preset) {
  const std::string folder = PresetFolder();
  const char* file = kPresetFiles[std::clamp(preset, 0, 2)];
  return folder.empty() ? std::string(file) : folder + "/" + file;
}

// "" the standard preset, "*" and "*2" the other two, anything else itself.
std::string SavePathOf(const std::string& path) {
  if (path.empty()) return PresetPath(0);
  if (path == "*") return PresetPath(1);
  if (path == "*2") return PresetPath(2);
  return path;
}

// An empty path or one with no file behind it is the standard preset.
std::string LoadPathOf(const std::string& path) {
  return path.empty() || !IsFile(path) ? PresetPath(0) : path;
}

std::string FileStem(const std::string& path) { return std::filesystem::path(path).stem().string(); }
std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A temporary document holding one stream, for importing and exporting settings files.
struct SettingsScratch {
  SettingsScratch()
      : root(TObj::CreateRoot("Temp", kindPicture)), stream(root->container.get(), kTempStreamName) {}
  ~SettingsScratch() { stream.Clear(); }
  std::unique_ptr<TObj> root;
  TVFile stream;
};

// The position after the header of a settings file in `stream`, or nothing for any other file.
std::optional<int64_t> ReadFileHeader(TVFile& stream) {
  VFileBytes bytes(stream);
  ByteReader in(bytes);
  if (!ReadSettingsFileHeader(in)) return std::nullopt;
  return static_cast<int64_t>(in.Pos());
}

// Writes the whole stream as a file readable by its owner alone. The new file has those permissions from
// its creation on, so the password is never readable by others, not even while it is written.
bool ExportOwnerOnly(TVFile& stream, const std::string& path) {
  std::optional<platform::FileReplacement> out =
      platform::FileReplacement::Begin(path, platform::FileShare::Read, platform::TargetHeld::ByOthersRefused,
                                       nullptr, platform::NewFileReaders::OwnerOnly);
  bool ok = out.has_value();
  if (ok) {
    const std::optional<std::vector<uint8_t>> bytes = stream.ReadWhole();
    ok = bytes && platform::WriteFully(out->fd(), bytes->data(), bytes->size(), 0) && out->Commit();
  }
  if (!ok) ShowErrorMessage("ﾌｧｲﾙに書けません。" + path);
  return ok;
}

// The container's password field: the system code page, at most 31 bytes, never half a character.
void StorePassword(ContainerHeader& header, const std::string& password) {
  std::string coded = platform::Utf8ToCp932(password);
  if (coded.size() > 31) {
    size_t keep = 0;
    for (size_t i = 0; i < coded.size();) {
      const auto lead = static_cast<uint8_t>(coded[i]);
      const size_t width = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
      if (i + width > 31) break;
      i += width;
      keep = i;
    }
    coded.resize(keep);
  }
  std::fill(std::begin(header.password), std::end(header.password), '\0');
  std::copy(coded.begin(), coded.end(), header.password);
}

// The template's text-data and effect streams.
std::string TemplateStreamName(const TObj& part, const char* suffix) { return part.GetFullPath() + suffix; }
constexpr const char* kTextDataSuffix = "!0";
constexpr const char* kEffectSuffix = "!Effect";

std::vector<uint8_t> ReadStream(TObj& part, const char* suffix) {
  TVFile stream(part.container.get(), TemplateStreamName(part, suffix));
  return stream.ReadWhole().value_or(std::vector<uint8_t>{});
}

void ReplaceStream(TObj& part, const char* suffix, const std::vector<uint8_t>& bytes) {
  TVFile stream(part.container.get(), TemplateStreamName(part, suffix));
  stream.Clear();
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// "TEXT" at size 50 on the grey editing background, its text data saved.
std::unique_ptr<TObj> NewTextTemplate() {
  std::unique_ptr<TObj> part = TObj::CreateRoot("Text", kindText);
  part->text = "TEXT";
  if (auto* data = dynamic_cast<TTextObjData*>(part->kindData.get())) {
    data->Size = 50;
    data->GrayBack = 1;
    data->Rtf.clear();
    data->BuildDefaultRtf();
    data->Save(nullptr);
    data->Reload();
  }
  return part;
}

}  // namespace

std::pair<int32_t, int32_t> TKRExeDM::BoardArea() {
  const TRect area = ShellService().GetBoardRect();
  return {area.Width(), area.Height()};
}

void TKRExeDM::LoadBoardSettings() { LoadBoardSettings(ShellService().DocumentRoot()); }

void TKRExeDM::LoadBoardSettings(TObj* container) {
  Container = container;
  TObj* root = container != nullptr ? container->root : nullptr;
  SettingsDirty = false;
  ResetSettings(true, -1);
  if (root != nullptr && root->container != nullptr) {
    TVFile entry(root->container.get(), kEntryName);
    if (entry.GetSize() == 0 && ModeFlags().player) {
      // The player reads an entry but never makes one: the standard defaults stand.
    } else {
      if (entry.GetSize() == 0) TakeEntryFromPreset(*root, entry);
      entry.Seek(0);
      ReadSettings(entry);
    }
  }
  constexpr uint8_t kFirstPen = 6;
  uint8_t tool = Settings.StartTool >= 3 && Settings.StartTool <= 10
                     ? static_cast<uint8_t>(Settings.StartTool)
                     : kFirstPen;
  if (ShellService().IsListBoard()) tool = 4;
  SetTool(tool);
  PressedButton = tool;
  LastTool = tool;
  LastPen = pointer::IsPen(tool) ? tool : kFirstPen;
}

// A board without settings takes the current settings file's and keeps its own page size and background
// colour when it has a file already.
void TKRExeDM::TakeEntryFromPreset(TObj& root, TVFile& entry) {
  Settings.WindowMode = 0;
  Settings.MailText.clear();
  Settings.KeyStringMode = 0;
  Settings.ButtonCount = GetDefaultButtons(Settings.ButtonIds.data(), sizeof Settings.ButtonIds);
  LoadSettingsFile(SettingsFilePath, true);
  const bool named = !root.container->fileName.empty();
  if (named && (root.width != Settings.BoardWidth || root.height != Settings.BoardHeight)) {
    Settings.SizeChoice = 0;
    Settings.Monitor = 0;
    Settings.BoardWidth = root.width;
    Settings.BoardHeight = root.height;
  }
  if (named) Settings.BoardBackColor = root.container->header.backgroundColor & 0xFFFFFF;
  WriteSettings(entry);
}

void TKRExeDM::ReadSettings(TVFile& stream) {
  VFileBytes bytes(stream);
  ByteReader in(bytes, static_cast<uint64_t>(std::max<int64_t>(stream.Position(), 0)));
  // Only the template streams this record carries replace the template's.
  Settings.TemplateText.clear();
  Settings.TemplateEffect.clear();
  const SettingsReadResult result = ReadSettingsRecord(in, Settings, BoardArea());
  stream.Seek(static_cast<int64_t>(in.Pos()));
  if (result.resetToStandard) {
    SettingsFilePath = PresetPath(0);
    ResetTextTemplate();
  }
  TakeTemplateStreams();
  SettingsDirty = false;
}

TObj& TKRExeDM::TextTemplatePart() {
  if (!BuiltinTextTemplate) BuiltinTextTemplate = NewTextTemplate();
  return *BuiltinTextTemplate;
}

void TKRExeDM::ResetTextTemplate() { BuiltinTextTemplate = NewTextTemplate(); }

void TKRExeDM::TakeTemplateStreams() {
  TObj& part = TextTemplatePart();
  if (!Settings.TemplateText.empty()) ReplaceStream(part, kTextDataSuffix, Settings.TemplateText);
  if (!Settings.TemplateEffect.empty()) ReplaceStream(part, kEffectSuffix, Settings.TemplateEffect);
  if (!Settings.TemplateText.empty() || !Settings.TemplateEffect.empty())
    if (auto* data = dynamic_cast<TTextObjData*>(part.kindData.get())) data->Reload();
  KeepTemplateStreams();
}

void TKRExeDM::KeepTemplateStreams() {
  TObj& part = TextTemplatePart();
  Settings.TemplateText = ReadStream(part, kTextDataSuffix);
  Settings.TemplateEffect = ReadStream(part, kEffectSuffix);
}

void TKRExeDM::ReadSettings() {
  TObj* root = CurrentDocument();
  if (root == nullptr || root->container == nullptr) return;
  TVFile entry(root->container.get(), kEntryName);
  ReadSettings(entry);
}

void TKRExeDM::WriteSettings(TVFile& stream) {
  TObj* root = CurrentDocument();
  const bool currentBoard =
      root != nullptr && stream.owner() == root->container.get() && stream.IsNamed(kEntryName);
  std::optional<TRect> fractions;
  if (currentBoard) fractions = StoreViewFractions(nullptr);
  KeepTemplateStreams();
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  WriteSettingsRecord(out, Settings, fractions ? &*fractions : nullptr);
  if (currentBoard) {
    // The entry is rewritten where it changed only, so an unchanged setting leaves its blocks alone.
    VFileUpdate update(stream);
    update.WriteAt(0, bytes.data(), bytes.size());
    update.Finish();
  } else {
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  SettingsDirty = false;
}

void TKRExeDM::WriteSettings(TPFile* container) {
  if (container == nullptr) {
    TObj* root = CurrentDocument();
    if (root == nullptr || root->container == nullptr) return;
    container = root->container.get();
  }
  TVFile entry(container, kEntryName);
  if (CurrentDocument() == nullptr || CurrentDocument()->container.get() != container) entry.Clear();
  WriteSettings(entry);
}

void TKRExeDM::ResetSettings(bool withBoardSize, int32_t preset) {
  const std::pair<int32_t, int32_t> area = BoardArea();
  ResetBoardSettings(Settings, preset, withBoardSize ? &area : nullptr);
  ResetTextTemplate();
  KeepTemplateStreams();
  if (preset >= 0 && preset <= 2) SettingsFilePath = PresetPath(preset);
  SettingsDirty = false;
}

TRect TKRExeDM::StoreViewFractions(const TRect* rect) {
  const TRect view = rect != nullptr ? *rect : ViewRect;
  const int64_t w = Board ? Board->placeRect().Width() : 0;
  const int64_t h = Board ? Board->placeRect().Height() : 0;
  TRect fractions{0, 0, 0x10000, 0x10000};
  if (w > 0 && h > 0 && view != Board->placeRect()) {
    const auto scale = [](int64_t v, int64_t extent) {
      return static_cast<int32_t>(std::clamp<int64_t>(v * 0x10000 / extent, -0x7FFFFFFF, 0x7FFFFFFF));
    };
    fractions = {scale(view.left, w), scale(view.top, h), scale(view.right, w), scale(view.bottom, h)};
  }
  Settings.ViewFractions = fractions;
  return fractions;
}

bool TKRExeDM::SaveSettingsFile(const std::string& path, bool withShortcut) {
  const std::string file = SavePathOf(path);
  SettingsFilePath = file;
  SettingsScratch scratch;
  const TRect window = Settings.WindowRect;
  Settings.WindowRect = TRect{};
  scratch.stream.WriteString(kFileHeader);
  WriteSettings(scratch.stream);
  Settings.WindowRect = window;
  // A file that carries a password is for its owner's eyes only.
  const bool ownerOnly = Settings.PasswordRequired || !Settings.Password.empty();
  const bool saved =
      ownerOnly ? ExportOwnerOnly(scratch.stream, file) : scratch.stream.ExportFile(file, true);
  if (saved && withShortcut &&
      !ShellService().CreateDesktopShortcut(file, FileStem(file), FileName(file) + " へのショートカット"))
    ShowErrorMessage(kShortcutFailed + file);
  return saved;
}

bool TKRExeDM::LoadSettingsFile(const std::string& path, bool full) {
  const std::string file = LoadPathOf(path);
  SettingsScratch scratch;
  if (!IsFile(file) || !scratch.stream.ImportFile(file, false)) return false;
  const std::optional<int64_t> body = ReadFileHeader(scratch.stream);
  // Only a settings file becomes the current one: a later save must never overwrite another file.
  if (!body) return false;
  SettingsFilePath = file;
  const BoardSettings kept = Settings;
  scratch.stream.Seek(*body);
  ReadSettings(scratch.stream);
  if (!full) {
    Settings.BoardWidth = kept.BoardWidth;
    Settings.BoardHeight = kept.BoardHeight;
    Settings.BoardBackColor = kept.BoardBackColor;
    Settings.SizeChoice = kept.SizeChoice;
    Settings.Monitor = kept.Monitor;
    Settings.WindowRect = kept.WindowRect;
  }
  return true;
}

uint8_t TKRExeDM::ReadStartModeFromFile(const std::string& path) {
  SettingsScratch scratch;
  const std::string file = LoadPathOf(path);
  if (!IsFile(file) || !scratch.stream.ImportFile(file, false)) return 0;
  const std::optional<int64_t> body = ReadFileHeader(scratch.stream);
  if (!body) return 0;
  scratch.stream.Seek(*body);
  return static_cast<uint8_t>((scratch.stream.ReadDword() >> 16) & 0xFF);
}

bool TKRExeDM::WriteStartModeToFile(const std::string& path, uint8_t mode) {
  SettingsScratch scratch;
  const std::string file = SavePathOf(path);
  // Only a settings file is rewritten; any other file is left as it is.
  if (!IsFile(file) || !scratch.stream.ImportFile(file, false)) return false;
  const std::optional<int64_t> body = ReadFileHeader(scratch.stream);
  if (!body) return false;
  scratch.stream.Seek(*body);
  const uint32_t word = (scratch.stream.ReadDword() & ~0xFF0000u) | (static_cast<uint32_t>(mode) << 16);
  scratch.stream.Seek(*body);
  scratch.stream.WriteDword(word);
  // The rewritten file keeps the old one's permissions.
  return scratch.stream.ExportFile(file, true);
}

void TKRExeDM::TakeDocumentOptions(uint32_t flags, uint32_t settings) {
  Settings.SilenceScriptErrors = (flags & (1u << 30)) != 0;
  Settings.ReportDivisionByZero = (flags & (1u << 31)) != 0;
  Settings.FlagsB = static_cast<uint8_t>((Settings.FlagsB & ~1) | ((flags & (1u << 18)) != 0 ? 1 : 0));
  Settings.PasswordRequired = (flags & (1u << 24)) != 0;
  Settings.HintLevel = static_cast<int32_t>((settings >> 20) & 0x0F);
}

void TKRExeDM::ApplySettingsToDocument() {
  TObj* root = CurrentDocument();
  if (root != nullptr && root->container != nullptr) {
    ContainerHeader& header = root->container->header;
    header.backgroundColor = Settings.BoardBackColor;
    const auto bit = [](uint32_t word, int32_t n, bool on) {
      return on ? word | (1u << n) : word & ~(1u << n);
    };
    uint32_t flags = header.documentFlags;
    flags = bit(flags, 30, Settings.SilenceScriptErrors);
    flags = bit(flags, 31, Settings.ReportDivisionByZero);
    flags = bit(flags, 18, Settings.PageKeysDisabled());
    flags = bit(flags, 24, Settings.PasswordRequired);
    header.documentFlags = flags;
    uint32_t third = header.documentSettings & ~0x00F100FFu;
    third |= static_cast<uint32_t>(std::clamp(Settings.HintLevel, 0, 15)) << 20;
    third |= Settings.DocOptionFlag ? 0x10000u : 0u;
    third |= static_cast<uint32_t>(Settings.DocOptionByte) & 0xFF;
    header.documentSettings = third;
    StorePassword(header, Settings.Password);
    header.textSize = static_cast<int8_t>(std::clamp(Settings.FontSizeIndex, 0, 15) + 9);
  }
  ShellService().ApplyDocumentOptions();
  if (Container == nullptr || ink.InkWidth == 0) return;
  const int32_t factor = Settings.HighResInk ? 2 : 1;
  if (ink.InkWidth != Settings.BoardWidth * factor || ink.InkHeight != Settings.BoardHeight * factor) {
    ink.FreeDrawDataCaches(false);
    ink.LoadPageInk();
  }
}

}  // namespace quillory
