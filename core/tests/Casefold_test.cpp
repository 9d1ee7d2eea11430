// The one case folding of the program: the same on every machine, full-width letters included.
#include <gtest/gtest.h>

#include <string>

#include "core/Casefold.h"

namespace quillory {
namespace {

TEST(CasefoldTest, TextsEqualIgnoringCaseFoldAlike) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  const Case cases[] = {
      {"ABC xyz", "abc XYZ", true},
      {"ＡＢＣ", "ａｂｃ", true},  // full-width letters
      {"ÀÉÎ", "àéî", true},        // Latin-1
      {"ΣΑΣ", "σας", true},        // the final sigma folds with the others
      {"部品ﾃｷｽﾄ", "部品ﾃｷｽﾄ", true},
      {"ＡＢＣ", "abc", false},  // full-width is no ASCII
      {"I", "ı", false},         // no Turkish dotless i, whatever the locale
  };
  for (const Case& c : cases) EXPECT_EQ(FoldCase(c.a) == FoldCase(c.b), c.same) << c.a << " / " << c.b;
}

TEST(CasefoldTest, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  EXPECT_EQ(FoldCase("A\xff"
                     "B"),
            u"a\uFFFDb");
  EXPECT_EQ(FoldCase(""), u"");
}

}  // namespace
}  // namespace quillory
