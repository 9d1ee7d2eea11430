// What a drop offers, read from its MIME data: local files as a shell drop, else a web address with the
// title "text/x-moz-url" gives it, plain text and a picture; hand-made "text/x-moz-url" bytes.
#include <gtest/gtest.h>

#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <string>
#include <vector>

#include "platform/Mozurl.h"
#include "platform/qt/Dropdata.h"

namespace quillory::dropdata_test {
namespace {

using platform::DropData;
using platform::ParseMozUrl;
using platform::ReadDropData;

// Lays the code units out in the machine's own byte order, two bytes each. This QByteArray
// constructor copies, so the result may outlive a temporary text.
QByteArray Utf16Bytes(const std::u16string& text) {
  return QByteArray(reinterpret_cast<const char*>(text.data()), static_cast<qsizetype>(text.size() * 2));
}

TEST(DropDataTest, LocalFilesAreAShellDropAndNothingElse) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/a b.png"), QUrl("http://example.org/x"),
                QUrl::fromLocalFile("/tmp/写真.jpg")});
  // These words and the web address above are offered next to the files to show that files win:
  // link and text stay empty.
  data.setText("words");
  const DropData drop = ReadDropData(data);
  EXPECT_EQ(drop.files, (std::vector<std::string>{"/tmp/a b.png", "/tmp/写真.jpg"}));
  EXPECT_EQ(drop.link, "");
  EXPECT_EQ(drop.text, "");
}

TEST(DropDataTest, AWebAddressComesWithTheTitleOfItsMozillaEntry) {
  QMimeData data;
  data.setUrls({QUrl("http://example.org/page")});
  // The title is only in this entry, on the line after the address; the URL list alone could not
  // supply it.
  data.setData("text/x-moz-url", Utf16Bytes(u"http://example.org/page\n例のページ"));
  const DropData drop = ReadDropData(data);
  EXPECT_TRUE(drop.files.empty());
  EXPECT_EQ(drop.link, "http://example.org/page");
  EXPECT_EQ(drop.title, "例のページ");
}

TEST(DropDataTest, TextAndPictureAreTakenAsOffered) {
  QMimeData data;
  data.setText("plain words");
  QImage picture(3, 2, QImage::Format_ARGB32);
  picture.fill(0xFF102030);
  data.setImageData(picture);
  const DropData drop = ReadDropData(data);
  EXPECT_EQ(drop.text, "plain words");
  ASSERT_FALSE(drop.picture.isNull());
  EXPECT_EQ(drop.picture.size(), QSize(3, 2));
}

struct MozCase {
  const char* name;
  std::string bytes;
  std::string address, title;
};

class MozUrlTest : public ::testing::TestWithParam<MozCase> {};

TEST_P(MozUrlTest, SplitsAddressAndTitle) {
  const MozCase& c = GetParam();
  const auto [address, title] = ParseMozUrl(c.bytes);
  EXPECT_EQ(address, c.address);
  EXPECT_EQ(title, c.title);
}

// The tail is added as raw bytes after the two-byte units, so a tail of one byte makes the length
// odd.
std::string Bytes(const std::u16string& text, const std::string& tail = "") {
  const QByteArray b = Utf16Bytes(text);
  return std::string(b.constData(), static_cast<size_t>(b.size())) + tail;
}

// A single byte is no whole unit, so OddByte gives two empty strings and the x that ends
// CrLfAndOddTail is dropped. In ReversedByteOrderMark the unit 0A00 would turn into a line feed if
// bytes were swapped, and the address would end there; unswapped it becomes E0 A8 80 in UTF-8.
// ZeroEnds stops the title at the zero unit, so the junk is not seen.
INSTANTIATE_TEST_SUITE_P(
    Entries, MozUrlTest,
    ::testing::Values(MozCase{"Empty", "", "", ""}, MozCase{"OddByte", "h", "", ""},
                      MozCase{"AddressOnly", Bytes(u"http://a/"), "http://a/", ""},
                      // A reversed byte-order mark is a character like any other: nothing is swapped.
                      MozCase{"ReversedByteOrderMark", Bytes(u"\uFFFEa\u0A00\nT"),
                              "\xEF\xBF\xBE"
                              "a\xE0\xA8\x80",
                              "T"},
                      MozCase{"CrLfAndOddTail", Bytes(u"http://a/\r\nTitle\r\n", "x"), "http://a/", "Title"},
                      MozCase{"ZeroEnds", Bytes(std::u16string(u"http://a/\nT") + u'\0' + u"junk"),
                              "http://a/", "T"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quillory::dropdata_test
