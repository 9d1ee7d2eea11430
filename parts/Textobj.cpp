/*
 * Keeps the content of a text part: its record is parsed from "<path>!0", edited and written back
 * there when the bytes differ. The RTF in the record is the master form; an edit loads it into the
 * one hidden rich edit, changes it there and takes RTF and plain text back out. Edits then raise
 * NeedRender and the change flags, and Save renders through the installed hooks before it writes
 * the record. Because the rich edit is shared by the text parts, an operation has to load its own
 * content first. RegisterTextKind at the end connects all this to the generic part code through a
 * table of handlers.
 */
#include "parts/Textobj.h"

#include <charconv>

#include "board/Obj.h"
#include "core/Binio.h"
#include "core/Numbers.h"
#include "core/Storedtext.h"
#include "core/Vfile.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "parts/Textdraw.h"
#include "platform/Codepage.h"
#include "platform/Richtext.h"
#include "platform/Textengine.h"
#include "platform/Uihost.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr int32_t kMaxRtfSize = 1000000;
constexpr int32_t kMaxCharacters = 2048;
// Applies to plain-text files only; a rich-text file is bounded later by kMaxCharacters in
// SetFromRichEdit.
constexpr int32_t kMaxFileCharacters = 1000;
constexpr uint8_t kTextChanged = 0x73;
// Taken off the part's width or height before text is fitted: a part 212 wide offers 200.
constexpr int32_t kFitMargin = 12;

// The static sits inside the function, so it exists on first use whatever the order of
// initialisation. Callers test a hook before calling it.
TextRenderHooks& Hooks() {
  static TextRenderHooks hooks;
  return hooks;
}

// The order of the reads is the stored format and must stay equal to WriteBlock. FrameLineRSize is
// absent here because it is stored behind both blocks, where ReadTextRecord fetches it.
std::unique_ptr<TTextBkColorData> ReadBlock(ByteReader& in) {
  auto b = std::make_unique<TTextBkColorData>();
  b->BkTypeWord = in.U32();
  b->BkObjName = ReadStoredText(in);
  b->BkColor = in.U32();
  b->FrameType = in.I32();
  b->FrameLineSize = in.I32();
  b->FrameAddSizeL = in.I32();
  b->FrameAddSizeR = in.I32();
  b->FrameAddSizeT = in.I32();
  b->FrameAddSizeB = in.I32();
  b->FrameColor1 = in.U32();
  b->FrameColor2 = in.U32();
  b->ShadowLength = in.I32();
  b->ShadowColor = in.U32();
  // A block cut short is dropped whole, so no half-filled block reaches the part; its
  // FrameLineRSize is then not read either.
  if (!in.Ok()) b.reset();
  return b;
}

void WriteBlock(ByteWriter& out, const TTextBkColorData& b) {
  out.U32(b.BkTypeWord);
  out.Text(b.BkObjName);
  out.U32(b.BkColor);
  out.I32(b.FrameType);
  out.I32(b.FrameLineSize);
  out.I32(b.FrameAddSizeL);
  out.I32(b.FrameAddSizeR);
  out.I32(b.FrameAddSizeT);
  out.I32(b.FrameAddSizeB);
  out.U32(b.FrameColor1);
  out.U32(b.FrameColor2);
  out.I32(b.ShadowLength);
  out.U32(b.ShadowColor);
}

std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

platform::TextFont FontOf(const platform::CharFormat& f) {
  platform::TextFont font;
  font.name = f.fontName;
  // Points to pixels at 96 per inch: 12 points become 16.
  font.height = f.Points() * 4 / 3;
  font.bold = f.bold;
  font.italic = f.italic;
  return font;
}

int32_t WidthOf(const platform::TextFont& font, std::u16string_view text) {
  return platform::TextWidth(font, Utf8(text));
}

std::u16string_view TrimRight(std::u16string_view s) {
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return s;
}

// Unlike TrimRight, which takes spaces only, this removes everything up to code 32, line breaks
// and tabs included.
std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
  return s;
}

// Gives a value only when the whole trimmed text is a number: " 12.5 " yields 12.5, "12 kg"
// nothing.
std::optional<double> ReadNumber(std::u16string_view text) {
  std::string s = Utf8(Trim(text));
  if (s.empty()) return std::nullopt;
  double v = 0;
  // from_chars does not accept a leading plus sign, so it is stepped over.
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The length of the character at i: two for a surrogate pair.
size_t UnitAt(std::u16string_view s, size_t i) {
  // A surrogate without its partner counts as one unit, so the index still moves on and stays
  // inside the text.
  return (s[i] >= 0xD800 && s[i] < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) ? 2
                                                                                                          : 1;
}

// Breaks the text with CR LF where a character of code 32 or more would take the running extent (its
// `step`, or its width when step is 0) beyond `usable`; a CR starts over.
std::u16string Wrap(std::u16string_view text, const platform::TextFont& font, int32_t usable, int32_t step) {
  std::u16string out;
  int32_t run = 0;
  for (size_t i = 0; i < text.size();) {
    size_t n = UnitAt(text, i);
    std::u16string_view c = text.substr(i, n);
    i += n;
    // Control characters are copied without taking any extent; the CR of a line break resets the
    // count, so breaks already in the text are respected.
    if (c[0] < 32) {
      out += c;
      if (c[0] == u'\r') run = 0;
      continue;
    }
    int32_t w = step > 0 ? step : WidthOf(font, c);
    // With usable 100 and step 30, three characters reach 90 and the fourth would reach 120, so
    // the break goes in front of it.
    if (run + w > usable) {
      out += u"\r\n";
      run = 0;
    }
    out += c;
    run += w;
  }
  return out;
}

// Loads a rich-text file, or the first characters of a plain-text file; an unreadable file leaves the
// rich edit empty.
void LoadFileToRichEdit(platform::RichText& rich, const std::string& path, const platform::CharFormat& f) {
  std::optional<FileSource> file = FileSource::Open(path);
  if (!file) return;
  ByteReader in(*file);
  std::vector<uint8_t> bytes = in.Bytes(file->Size());
  if (!in.Ok()) return;
  std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Rich text is tried first; a file that does not parse, or parses to no characters, is read
  // again as plain text.
  if (rich.ReadRtf(view) && rich.Length() > 0) return;
  std::u16string plain = platform::Utf8ToUtf16(platform::TextFileToUtf8(view));
  if (plain.size() > kMaxFileCharacters) plain.resize(kMaxFileCharacters);
  rich.SetDefaultFormat(f);
  rich.SetPlainText(plain);
}

}  // namespace

// Values up to 0xFFFFFF, negative ones included, are pixels. Larger ones are 0x1000000 plus a
// share of the extent in 200ths: 0x1000000 + 50 with an extent of 400 gives 100. The product is
// formed in 64 bits so that it cannot overflow.
int32_t MarginPixels(int32_t value, int32_t extent) {
  if (value <= 0xFFFFFF) return value;
  return static_cast<int32_t>(static_cast<int64_t>(value - 0x1000000) * extent / 200);
}

TextRecord ReadTextRecord(std::span<const uint8_t> bytes) {
  MemorySource source(bytes);
  ByteReader in(source);
  TextRecord r;
  int32_t n = in.I32();
  // The length is checked against the limit and the bytes left before anything is read, so a
  // damaged length cannot ask for a huge buffer; Rtf then stays empty and BuildDefaultRtf fills it
  // later.
  if (n >= 1 && n <= kMaxRtfSize && static_cast<uint64_t>(n) <= in.Remaining()) r.Rtf = in.Bytes(n);
  r.Vertical = in.U8();
  uint32_t spacing = in.U32();
  // Two signed 16-bit halves, line spacing in the low one: 0xFFFE0003 gives LineSpace 3 and
  // CharSpace -2.
  r.LineSpace = static_cast<int16_t>(spacing & 0xFFFF);
  r.CharSpace = static_cast<int16_t>(spacing >> 16);
  r.AutoSize = in.U8();
  r.GrayBack = in.U8();
  r.Reserved = in.U8();
  r.Size = in.I32();
  r.Color = in.U32();
  r.Bold = in.U8();
  r.Italic = in.U8();
  uint32_t styles = in.U32();
  // The low byte is the alignment, bit 8 underline, bit 9 strikeout: 0x302 means alignment 2 with
  // both styles on.
  r.Alignment = static_cast<int32_t>(styles & 0xFF);
  r.Underline = (styles >> 8) & 1;
  r.StrikeOut = (styles >> 9) & 1;
  uint32_t mask = in.U32();
  if (mask & 1) r.BkColorData0 = ReadBlock(in);
  if (mask & 2) r.BkColorData1 = ReadBlock(in);
  // These values follow both blocks in the stream, so they can be read only after the second block
  // has been consumed.
  if (r.BkColorData0) r.BkColorData0->FrameLineRSize = in.I32();
  if (r.BkColorData1) r.BkColorData1->FrameLineRSize = in.I32();
  return r;
}

std::vector<uint8_t> WriteTextRecord(const TextRecord& r) {
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  out.I32(static_cast<int32_t>(r.Rtf.size()));
  out.Bytes(r.Rtf);
  out.U8(r.Vertical);
  // The mask keeps the sign bits of a negative LineSpace out of the half that belongs to
  // CharSpace: -1 must contribute 0xFFFF only.
  out.U32((static_cast<uint32_t>(r.LineSpace) & 0xFFFF) | (static_cast<uint32_t>(r.CharSpace) << 16));
  out.U8(r.AutoSize);
  out.U8(r.GrayBack);
  out.U8(r.Reserved);
  out.I32(r.Size);
  out.U32(r.Color);
  out.U8(r.Bold);
  out.U8(r.Italic);
  out.U32((static_cast<uint32_t>(r.Alignment) & 0xFF) | (r.Underline ? 0x100u : 0u) |
          (r.StrikeOut ? 0x200u : 0u));
  out.U32((r.BkColorData0 ? 1u : 0u) | (r.BkColorData1 ? 2u : 0u));
  if (r.BkColorData0) WriteBlock(out, *r.BkColorData0);
  if (r.BkColorData1) WriteBlock(out, *r.BkColorData1);
  if (r.BkColorData0) out.I32(r.BkColorData0->FrameLineRSize);
  if (r.BkColorData1) out.I32(r.BkColorData1->FrameLineRSize);
  return bytes;
}

void SetTextRenderHooks(const TextRenderHooks& hooks) { Hooks() = hooks; }

// One instance serves all text parts, and its content is that of whoever loaded it last. Do not
// rely on it across a call that may load another part's text.
platform::RichText& HiddenRichEdit() {
  static platform::RichText richEdit;
  return richEdit;
}

// Leaves printable characters and CR LF pairs: a tab becomes a space, while a lone CR or LF and
// other control characters vanish. "a\tb\nc" becomes "a bc".
std::u16string FilterText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= 32) {
      out += c;
    } else if (c == u'\t') {
      out += u' ';
    } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      out += u"\r\n";
      ++i;
    }
  }
  return out;
}

// --- TTextObjData ---

TTextObjData::TTextObjData(TObj& owner) : Obj(&owner) {
  ReopenRenderStream();
  ReadRecord(true);
  // Text comes from the part's own text here, so creating a part does not disturb the hidden rich
  // edit.
  Text = platform::Utf8ToUtf16(owner.text);
}

TTextObjData::~TTextObjData() = default;

bool TTextObjData::Editing() const { return !ModeFlags().player; }

// The stream is bound to a container and a path, so it has to be made anew when either changes.
// Without a container it is null, which is why Reload tests it.
void TTextObjData::ReopenRenderStream() {
  TPFile* file = Obj->root ? Obj->root->container.get() : nullptr;
  RawImageFile = file ? std::make_unique<TVFile>(file, Obj->GetFullPath() + "!2") : nullptr;
}

void TTextObjData::ReadRecord(bool defaultsWhenEmpty) {
  TPFile* file = Obj->root ? Obj->root->container.get() : nullptr;
  std::vector<uint8_t> bytes;
  if (file) {
    TVFile stream(file, Obj->GetFullPath() + "!0");
    bytes = stream.ReadWhole().value_or(std::vector<uint8_t>{});
  }
  // Only the TextRecord base is assigned; the object's other members keep their values. With
  // defaultsWhenEmpty false, an empty stream is parsed like any other record.
  static_cast<TextRecord&>(*this) = bytes.empty() && defaultsWhenEmpty ? TextRecord{} : ReadTextRecord(bytes);
}

// Pending text must be applied first, since it changes both the record and what is to be rendered;
// the render then comes before the record is written.
void TTextObjData::Save(TObj* source) {
  FlushPendingText(source);
  if (NeedRender) {
    if (Hooks().Render)
      Hooks().Render(*this);
    else
      NeedRender = 0;
  }
  TPFile* file = Obj->root ? Obj->root->container.get() : nullptr;
  if (!file) return;
  std::vector<uint8_t> bytes = WriteTextRecord(*this);
  TVFile stream(file, Obj->GetFullPath() + "!0");
  // An unchanged record is not written again.
  if (stream.ReadWhole() == bytes) return;
  // Truncating first keeps the tail of a longer old record from surviving behind a shorter new
  // one.
  stream.Truncate(0);
  stream.Seek(0);
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TTextObjData::Reload() {
  ReadRecord(false);
  LoadRtfToRichEdit();
  // The cached pixels belong to the old content; once emptied, the cache is rebuilt from the
  // stored look when it is needed.
  if (RawImageFile) RawImageFile->Clear();
}

// Does nothing when RTF exists. Otherwise it derives RTF from the part's plain text, Color and
// Size, overwriting the hidden rich edit on the way.
void TTextObjData::BuildDefaultRtf() {
  if (!Rtf.empty()) return;
  platform::RichText& rich = HiddenRichEdit();
  platform::CharFormat f;
  f.fontName = "ＭＳ ゴシック";
  f.colour = Color;
  f.SetPoints(Size);
  rich.SetDefaultFormat(f);
  rich.SetPlainText(platform::Utf8ToUtf16(Obj->text));
  std::string rtf = rich.WriteRtf();
  Rtf.assign(rtf.begin(), rtf.end());
}

// Brings the hidden rich edit and Text in line with Rtf. Text is overwritten, so a caller holding
// new text there must copy it first, as ApplyText does.
void TTextObjData::LoadRtfToRichEdit() {
  BuildDefaultRtf();
  platform::RichText& rich = HiddenRichEdit();
  rich.ReadRtf(std::string_view(reinterpret_cast<const char*>(Rtf.data()), Rtf.size()));
  Text = rich.PlainText();
}

// Leaves this part's content in the hidden rich edit, a side effect LoadText depends on.
std::string TTextObjData::GetFontName() {
  LoadRtfToRichEdit();
  return HiddenRichEdit().FormatAt(0).fontName;
}

// Both branches apply the text at once, but only the one for a board that is not running also
// saves; otherwise rendering and writing wait for a later Save. The result is the filtered text,
// without the breaks or shortening ApplyText may add.
std::u16string TTextObjData::SetText(std::u16string_view text, int32_t size, TObj* source) {
  std::u16string filtered = FilterText(text);
  Text = filtered;
  if (ModeFlags().BoardRunning) {
    TextPending = 1;
    PendingSize = size;
    FlushPendingText(source);
  } else {
    PendingSize = size;
    ApplyText(source);
    Save(source);
  }
  return filtered;
}

void TTextObjData::FlushPendingText(TObj* source) {
  if (!TextPending) return;
  // Cleared before applying, so that a Save reached from within ApplyText would find nothing left
  // to apply.
  TextPending = 0;
  ApplyText(source);
}

// Replaces the content while keeping the look of the old text's first character and first line;
// other formatting in the old text is lost. Without AutoSize the text is also fitted to the part,
// by shortening a number or adding line breaks.
void TTextObjData::ApplyText(TObj* source) {
  const int32_t size = PendingSize;
  std::u16string text = Text;  // LoadRtfToRichEdit puts the old content into Text
  if (size > 0) Size = size;
  LoadRtfToRichEdit();
  platform::RichText& rich = HiddenRichEdit();
  if (size > 0) rich.ChangeFormat(0, rich.Length(), [size](platform::CharFormat& f) { f.SetPoints(size); });
  // Set before fitting, so the part keeps the text as given while Text and Rtf hold the fitted
  // form.
  Obj->text = Utf8(text);
  platform::CharFormat first = rich.FormatAt(0);
  if (!AutoSize) {
    platform::TextFont font = FontOf(first);
    const int32_t h = font.height;
    const int32_t usable = (Vertical ? Obj->height : Obj->width) - kFitMargin;
    std::optional<double> number = ReadNumber(text);
    if (number && WidthOf(font, TrimRight(text)) > Obj->width - kFitMargin) {
      // A number too wide is reformatted rather than broken over lines. In a part 112 wide with a
      // zero 10 wide, (112 - 12) / 10 passes 10 to FormatSignificant. The lower bound of 1
      // prevents a division by zero.
      int32_t zero = std::max(1, WidthOf(font, u"0"));
      text = platform::Utf8ToUtf16(FormatSignificant(*number, (Obj->width - kFitMargin) / zero, 255));
    } else if (text.size() >= 2 && 2 * h < (Vertical ? Obj->width : Obj->height)) {
      if (!Vertical) {
        if (WidthOf(font, text) > usable) text = Wrap(text, font, usable, 0);
      } else {
        const int32_t ch = platform::FontMetrics(font).height;
        // Characters that fit in one column: height 212 with LineSpace + ch of 20 gives 10. A
        // negative spacing can bring the divisor to zero or below, hence the test.
        const int32_t per = LineSpace + ch > 0 ? (Obj->height - kFitMargin) / (LineSpace + ch) : 0;
        if (static_cast<int32_t>(TrimRight(text).size()) >= per && ch > 0)
          text = Wrap(text, font, usable, ch);
      }
    }
  }
  Text = text;
  // Has to be read before SetPlainText replaces the lines it comes from.
  platform::TextAlign align = rich.Lines().front().align;
  rich.SetDefaultFormat(first);
  // An empty text goes in as one space, so Text ends up as that space while the part's own text
  // stays empty.
  rich.SetPlainText(text.empty() ? u" " : std::u16string_view(text));
  rich.SetAlign(0, rich.Length(), align);
  SetFromRichEdit(&rich, true, source);
}

// Takes over the rich edit's content, or with a null one only reacts to changed layout values.
// With `fit` false the part is neither resized nor marked changed. The part's own text is not set
// here; callers do that.
void TTextObjData::SetFromRichEdit(platform::RichText* richEdit, bool fit, TObj* source) {
  if (richEdit) {
    if (richEdit->Length() > kMaxCharacters)
      richEdit->Delete(kMaxCharacters, richEdit->Length() - kMaxCharacters);
    Text = richEdit->PlainText();
    std::string rtf = richEdit->WriteRtf();
    Rtf.assign(rtf.begin(), rtf.end());
  }
  if (!fit) return;
  if (AutoSize && Hooks().MeasureText) {
    // Measuring works on this object, so Rtf must already hold the new content.
    TRect extent = Hooks().MeasureText(*this);
    Obj->SetContentSize(0, 0, extent.Width(), extent.Height(), source);
  }
  MarkChanged(source);
  Obj->SetChangeFlags(Obj->changeFlags | kTextChanged);
}

// An empty path takes the clipboard, "*" leaves the part empty, and any other path is a file. The
// starting format is that of the template's first character, or 20 points without a text template.
void TTextObjData::LoadText(const std::string& path, TObj* templatePart) {
  if (!Editing()) return;
  platform::RichText& rich = HiddenRichEdit();
  auto* templ = templatePart && templatePart->kind == kindText
                    ? static_cast<TTextObjData*>(templatePart->kindData.get())
                    : nullptr;
  platform::CharFormat f;
  if (templ) {
    // Called for its side effect: it loads the template into the hidden rich edit, whose first
    // format is read next.
    templ->GetFontName();
    f = rich.FormatAt(0);
  } else {
    f.halfPoints = 40;
  }
  rich.SetDefaultFormat(f);
  rich.SetPlainText(u"");
  if (path.empty()) {
    // Clipboard RTF that fails to parse or shows nothing but blanks gives way to the plain-text
    // clipboard.
    if (!rich.ReadRtf(platform::Ui().ClipboardRtf()) || Trim(rich.PlainText()).empty()) {
      rich.SetDefaultFormat(f);
      rich.SetPlainText(platform::Utf8ToUtf16(platform::Ui().ClipboardPlainText()));
    }
  } else if (path != "*") {
    LoadFileToRichEdit(rich, path, f);
  }
  SetFromRichEdit(&rich, true, nullptr);
  // Copied last because SetFromRichEdit may have cut the text to kMaxCharacters.
  Obj->text = Utf8(Text);
}

void TTextObjData::DeleteRange(int32_t start, int32_t length) {
  if (!Editing()) return;
  LoadRtfToRichEdit();
  platform::RichText& rich = HiddenRichEdit();
  rich.Delete(start, length);
  Text = rich.PlainText();
  Obj->text = Utf8(Text);
  SetFromRichEdit(&rich, true, nullptr);
}

// Recolours every character, using the low 24 bits only. The extent does not depend on colour, so
// nothing is measured.
void TTextObjData::SetColor(uint32_t colour, TObj* source) {
  if (!Editing()) return;
  LoadRtfToRichEdit();
  platform::RichText& rich = HiddenRichEdit();
  rich.ChangeFormat(0, rich.Length(), [colour](platform::CharFormat& f) { f.colour = colour & 0xFFFFFF; });
  std::string rtf = rich.WriteRtf();
  Rtf.assign(rtf.begin(), rtf.end());
  Obj->SetChangeFlags(Obj->changeFlags | kTextChanged);
  MarkChanged(source);
}

// Scales fonts and line spacing by the one factor that fits both directions. Text measuring 200 x
// 50 put into 300 x 100 gets min(1.5, 2) = 1.5, so 20 points become 30 and a LineSpace of 4
// becomes 6.
void TTextObjData::ScaleToSize(int32_t w, int32_t h, TObj* source) {
  LoadRtfToRichEdit();
  if (!Hooks().MeasureText) return;
  TRect m = Hooks().MeasureText(*this);
  // An extent of zero would mean dividing by zero.
  if (m.Width() == 0 || m.Height() == 0) return;
  const double f = std::min(static_cast<double>(w) / m.Width(), static_cast<double>(h) / m.Height());
  const double spacing = LineSpace * f;  // a stored spacing may be far beyond any sensible one
  // Converting a double outside the int32_t range is undefined, so the limits are applied before
  // the cast.
  LineSpace = spacing >= INT32_MAX   ? INT32_MAX
              : spacing <= INT32_MIN ? INT32_MIN
                                     : static_cast<int32_t>(spacing);
  platform::RichText& rich = HiddenRichEdit();
  // One character at a time, so each is scaled from its own size and mixed sizes keep their
  // proportions.
  for (int32_t i = rich.Length() - 1; i >= 0; --i) {
    rich.ChangeFormat(i, 1, [f](platform::CharFormat& c) { c.SetPoints(c.Points() * f); });
  }
  std::string rtf = rich.WriteRtf();
  Rtf.assign(rtf.begin(), rtf.end());
  if (AutoSize) {
    // Measured afresh from the new Rtf instead of multiplying the old extent by the factor.
    TRect extent = Hooks().MeasureText(*this);
    Obj->SetContentSize(0, 0, extent.Width(), extent.Height(), source);
  }
  Save(source);
  MarkChanged(source);
  Obj->SetChangeFlags(Obj->changeFlags | kTextChanged);
}

void TTextObjData::SetLineSpace(int32_t value, TObj* source) {
  if (!Editing() || value == LineSpace) return;
  LineSpace = value;
  // The null rich edit leaves Rtf alone; the part is only fitted again and marked changed.
  SetFromRichEdit(nullptr, true, source);
}

void TTextObjData::SetCharSpace(int32_t value, TObj* source) {
  if (!Editing() || value == CharSpace) return;
  CharSpace = value;
  SetFromRichEdit(nullptr, true, source);
}

void TTextObjData::Resize(TObj* source) { MarkChanged(source); }

// Sets the render flag even in the player, but queues the part for the network only while editing,
// and then for a local change (null source), an undo, or active sharing.
void TTextObjData::MarkChanged(TObj* source) {
  NetServices& net = NetService();
  // A change that arrives from the network stops here, so it is not queued to go out again.
  if (source && source == net.ReceivePart()) return;
  NeedRender = 1;
  if (!Editing()) return;
  if (!source || source == JournalService().UndoPart() || net.IsSharingActive()) net.QueueChangedPart(*Obj);
}

void TTextObjData::InitBkColorData(TTextBkColorData& block) { block = TTextBkColorData{}; }

void TTextObjData::ClearBkColorData() {
  if (!Editing()) return;
  BkColorData0.reset();
  BkColorData1.reset();
  Obj->SetChangeFlags(Obj->changeFlags | kTextChanged);
}

// Creates both blocks but colours one; any `which` other than 0 means the second.
void TTextObjData::SetBkColor(int32_t which, uint32_t colour) {
  if (!Editing()) return;
  if (!BkColorData0) BkColorData0 = std::make_unique<TTextBkColorData>();
  if (!BkColorData1) BkColorData1 = std::make_unique<TTextBkColorData>();
  TTextBkColorData& b = which == 0 ? *BkColorData0 : *BkColorData1;
  b.BkColor = colour;
  b.BkTypeWord = which == 0 ? 1u : 0xFF000000u;
  Obj->SetChangeFlags(Obj->changeFlags | kTextChanged);
}

// Creates the first block when missing; the second is coloured only if it already exists.
void TTextObjData::SetBkColorAll(uint32_t colour) {
  if (!Editing()) return;
  if (!BkColorData0) BkColorData0 = std::make_unique<TTextBkColorData>();
  for (TTextBkColorData* b : {BkColorData0.get(), BkColorData1.get()}) {
    if (!b) continue;
    b->BkColor = colour;
    b->BkTypeWord = 0xFF000001u;
  }
  Obj->SetChangeFlags(Obj->changeFlags | kTextChanged);
}

void TTextObjData::OnPageDeleted(int32_t index) {
  // When index 0 goes, the second block takes its place, leaving BkColorData1 null. If only one
  // block exists, nothing moves.
  if (index == 0 && BkColorData0 && BkColorData1) BkColorData0 = std::move(BkColorData1);
  if (Obj->PageCount() == 2) BkColorData1.reset();
}

bool TTextObjData::UsesBkObj(const std::string& name) const {
  return (BkColorData0 && BkColorData0->BkObjName == name) ||
         (BkColorData1 && BkColorData1->BkObjName == name);
}

}  // namespace quillory

namespace quillory {
namespace {

// The cast is unchecked; it holds because these handlers are registered for kindText, whose create
// handler makes a TTextObjData.
TTextObjData& TextOf(KindData& data) { return static_cast<TTextObjData&>(data); }

}  // namespace

void RegisterTextKind() {
  KindHandlers k;
  k.create = [](TObj& part) -> std::unique_ptr<KindData> { return std::make_unique<TTextObjData>(part); };
  k.GetPlainText = [](KindData& d) { return Utf8(TextOf(d).Text); };
  k.SetText = [](KindData& d, const std::string& text, int32_t size, TObj* sender) {
    TextOf(d).SetText(platform::Utf8ToUtf16(text), size, sender);
  };
  k.RefersToName = [](KindData& d, const std::string& name) { return TextOf(d).UsesBkObj(name); };
  k.MarkChanged = [](KindData& d, TObj* sender) { TextOf(d).MarkChanged(sender); };
  k.ReopenStreams = [](KindData& d) { TextOf(d).ReopenRenderStream(); };
  k.WriteForRecord = [](KindData& d, bool forNet) {
    // A record meant for the network does not trigger a save or a render.
    if (!forNet) TextOf(d).Save(nullptr);
  };
  k.Resize = [](KindData& d, const TRect&, TObj* sender) { TextOf(d).Resize(sender); };
  k.ScaleFontsToSize = [](KindData& d, int32_t w, int32_t h, TObj* sender) {
    TextOf(d).ScaleToSize(w, h, sender);
  };
  k.IsAutoSized = [](KindData& d) { return TextOf(d).AutoSize != 0; };
  k.SetRenderPending = [](KindData& d) { TextOf(d).NeedRender = 1; };
  k.Reload = [](KindData& d) { TextOf(d).Reload(); };
  k.RenderIfOutdated = [](KindData& d) {
    // Goes through Save, so pending text is applied and the record written along with the render.
    if (TextOf(d).NeedRender) TextOf(d).Save(nullptr);
  };
  k.LoadFile = [](KindData& d, const std::string& path, const std::string&) {
    TextOf(d).LoadText(path, nullptr);
    return true;
  };
  RegisterKind(kindText, k);
  RegisterTextDraw();
}

// Gives nothing for other kinds or a part without data. Asking for the font name loads the part
// into the hidden rich edit, so do not call this while another part's content there is still
// needed.
std::optional<TextStyle> TreePartsServices::TextStyleOf(TObj& part) {
  if (part.kind != kindText || !part.kindData) return std::nullopt;
  auto& data = static_cast<TTextObjData&>(*part.kindData);
  return TextStyle{data.GetSize(), data.GetColor(), data.GetFontName()};
}

}  // namespace quillory
