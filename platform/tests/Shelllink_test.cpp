// Desktop link files read from hand-written text: which keys count and which never do.
#include "platform/Shelllink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillory::platform::shelllink_test {
namespace {

// One text and the link it must give. When isLink is false the loop goes on to the next case
// before the last three fields are compared.
struct DesktopCase {
  const char* name;
  std::string text;
  bool isLink;
  std::string target;
  std::string description;
  int32_t iconIndex;
};

TEST(ShelllinkTest, DesktopEntryKeysAndTheirLimits) {
  using namespace std::string_literals;
  const DesktopCase cases[] = {
      {"first value wins", "[Desktop Entry]\nType=Link\nURL=/a.krs\nURL=/b.krs\nComment=c\n", true, "/a.krs",
       "c", 0},
      {"other groups ignored",
       "[Desktop Action x]\nType=Link\nURL=/x.krs\n[Desktop "
       "Entry]\nType=Link\nURL=/a.krs\n[Other]\nComment=no\n",
       true, "/a.krs", "", 0},
      {"second entry group ignored", "[Desktop Entry]\nType=Link\n[Desktop Entry]\nURL=/b.krs\n", true, "",
       "", 0},
      {"not a link type", "[Desktop Entry]\nType=Directory\nURL=/a\n", false, "", "", 0},
      {"no type", "[Desktop Entry]\nURL=/a.krs\n", false, "", "", 0},
      {"remote host", "[Desktop Entry]\nType=Link\nURL=file://server/share/a.krs\n", true, "", "", 0},
      {"local host", "[Desktop Entry]\nType=Link\nURL=file://localhost/home/a.krs\n", true, "/home/a.krs", "",
       0},
      {"relative program", "[Desktop Entry]\nType=Application\nTryExec=QuilloryPro\nExec=/bin/rm -rf /\n",
       true, "", "", 0},
      {"blanks at both ends", "[Desktop Entry]\nType=Link\nComment=\\s a \\s\n", true, "", "  a  ", 0},
      {"escapes", "[Desktop Entry]\nType=Link\nComment=\\sa\\tb\\\\n\\q\n", true, "", " a\tb\\n\\q", 0},
      {"malformed UTF-8",
       "[Desktop Entry]\nType=Link\nComment=a\xff\xfe"
       "b\n",
       true, "",
       "a\xEF\xBF\xBD\xEF\xBF\xBD"
       "b",
       0},
      {"path beginning with two slashes", "[Desktop Entry]\nType=Link\nURL=file:////Boards/a%20b.krs\n", true,
       "//Boards/a b.krs", "", 0},
      {"relative path", "[Desktop Entry]\nType=Link\nURL=file:Boards/a.krs\n", true, "Boards/a.krs", "", 0},
      {"icon index", "[Desktop Entry]\nType=Link\nX-Quillory-IconIndex=-7\n", true, "", "", -7},
      {"icon index too large", "[Desktop Entry]\nType=Link\nX-Quillory-IconIndex=4294967296\n", true, "", "",
       0},
      {"icon index not a number", "[Desktop Entry]\nType=Link\nX-Quillory-IconIndex=3x\n", true, "", "", 0},
      {"NUL inside", "[Desktop Entry]\nType=Link\nComment=a\0b\n"s, true, "", "a\0b"s, 0},
  };
  for (const DesktopCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The text is a std::string and not a character pointer, so the case with a NUL inside reaches
    // the parser whole.
    const std::optional<ShellLink> link = ParseDesktopLink(c.text);
    // The link is read below, so a wrong result ends the test here; SCOPED_TRACE adds the name of
    // the case to the message.
    ASSERT_EQ(link.has_value(), c.isLink);
    if (!link) continue;
    EXPECT_EQ(link->target, c.target);
    EXPECT_EQ(link->description, c.description);
    EXPECT_EQ(link->iconIndex, c.iconIndex);
    // What is read is written back to the same link.
    EXPECT_EQ(ParseDesktopLink(DesktopLinkText(*link)), link);
  }
}

}  // namespace
}  // namespace quillory::platform::shelllink_test
