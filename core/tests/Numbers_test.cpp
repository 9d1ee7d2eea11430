#include "core/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quillory::numbers_test {
namespace {

TEST(ParseNumber, ReadsWhatTheRulesAllowAndStopsAtTheRest) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},           {" 2,5.5e1", 255},  // thousands separator, fraction, exponent after a blank
      {"0x1F", 31},                          // hexadecimal
      {"0X1f", 31},      {"12abc", 12},      // the rest is ignored
      {"1e999", 1e200},                      // the exponent is capped at 200
      {".5", 0.5},       {"+7", 7},         {"1,000", 1000},
      {"\t\n42", 42},                // control characters count as blanks
      {"3.25xyz", 3.25}, {"1e", 1},  // an "e" at the very end starts no exponent
      {"2e+3", 2000},                // a "+" after the "e" is passed over
      {"2e-3", 0.002},   {"-1.5", -1.5},    {"1.5e1.5", 15},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseNumber, SignedHexadecimalAndABlankAfterTheSignGiveNegativeZero) {
  for (const char* text : {"-0x10", "- 5"}) {
    const double value = ParseNumber(text);
    EXPECT_EQ(value, 0) << text;
    EXPECT_TRUE(std::signbit(value)) << text;
  }
}

TEST(FormatFloat, PlaceholdersSectionsAndLiterals) {
  const struct {
    const char* pattern;
    double value;
    const char* text;
  } cases[] = {
      {"0.00", 3.14159, "3.14"},
      {"0.##", 1, "1"},  // no point without decimals
      {"#.##", 0.5, ".5"},
      {"0.##", 0.5, "0.5"},
      {"000", 7, "007"},
      {"#", 0, ""},
      {"0", 2.5, "3"},  // halves away from zero
      {"0", -2.5, "-3"},
      {"0.00", 0.125, "0.13"},
      {"0.00", 2.675, "2.67"},  // 2.675 is a little below the half in binary
      {"0", -0.2, "0"},         // no sign on a rounded zero
      {"#,##0", 1234567, "1,234,567"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"0", 1e20, "100000000000000000000"},
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.00E-00", 12345, "1.23E04"},
      {"0.0E+0", 0.000123, "1.2E-4"},
      {"00.0E+00", 12345, "12.3E+03"},
      {"0.00E+00", 99999, "1.00E+05"},  // the rounded mantissa carries into the exponent
      {"\"$\"0.00", 5, "$5.00"},
      {"0 'kg'", 3, "3 kg"},
      {"0.0;(0.0);zero", -1.5, "(1.5)"},
      {"0.0;(0.0);zero", 0, "zero"},
      {"0.0;(0.0);zero", 0.01, "zero"},  // rounds to zero in its section
      {"0.0;;zero", -2, "-2.0"},         // an empty negative section uses the first with a sign
      {"abc", 5, "abc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFloat(c.pattern, c.value), c.text) << c.pattern << " " << c.value;
}

TEST(FormatNumber, ForcesAnIntegerDigitAndWritesPlainExponents) {
  const struct {
    const char* pattern;
    double value;
    const char* text;
  } cases[] = {
      {"#.##", 0.5, "0.5"},       // formatted with 0.##
      {"0.0E0", 99.96, "1.0E2"},  // the rounded mantissa reaches 10
      {"0.0e0", 0.00123, "1.2e-3"},
      {"", 3.14159265, "3.141593"},  // FormatSignificant(value, 8, 255)
      {"##", 7.6, "8"},              // the last "#" becomes "0"
      {"abc", 1, "1abc"},            // "0" is put in front
      {"0", -2.5, "-2"},             // rounded half up, toward +infinity
      {"#,##0.0", 1234.56, "1,234.6"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatNumber(c.pattern, c.value), c.text) << c.pattern << " " << c.value;
}

TEST(FormatSignificant, FitsTheWidthInPlainOrScientificNotation) {
  const struct {
    double value;
    int w, c;
    const char* text;
  } cases[] = {
      {0.0001234, 8, 255, "0.000123"},  // e = -4 is not below 2 - 8
      {0.0000001234, 8, 255, "1.234E-7"},
      {98765, 4, 255, "1E5"},  // the mantissa 9.8765 rounds up to 10
      {123456789, 8, 255, "1.2346E8"},
      {12345678, 8, 255, "12345678"},
      {-2.5, 4, 255, "-2.5"},   // one place goes to the sign
      {3.14159, 8, 2, "3.14"},  // the cap writes exactly c decimals
      {0, 8, 255, "0"},
      {0.5, 8, 255, "0.5"},
      {5, 1, 255, "5"},
      {123, 2, 255, "?"},  // no room for a mantissa
      {1.5, 0, 255, "?"},
      {1.5, -10, 255, "       1.5"},  // right-aligned
      {1.5, 99, 255, "1.5"},          // the width is clamped to 32
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatSignificant(c.value, c.w, c.c), c.text) << c.value << " " << c.w << " " << c.c;
  }
}

TEST(Formatters, NonFiniteValuesAndOverlongPatternsStayBounded) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(FormatSignificant(inf, 8, 255), "?");
  EXPECT_EQ(FormatSignificant(std::nan(""), 8, 255), "?");
  EXPECT_EQ(FormatNumber("0.00", inf), "INF");
  EXPECT_EQ(FormatNumber("0.0E0", -inf), "-INF");
  EXPECT_EQ(FormatFloat("0", std::nan("")), "NAN");
  EXPECT_EQ(FormatNumber("0." + std::string(500, '#'), 0.5), "0.5");
  EXPECT_EQ(FormatNumber("0." + std::string(500, '#'), 0), "0");
}

TEST(FormatDecimals, TrimmedDropsTrailingZerosFixedKeepsThem) {
  EXPECT_EQ(FormatDecimalsTrimmed(2.5, 3), "2.5");
  EXPECT_EQ(FormatDecimalsFixed(2.5, 3), "2.500");
  EXPECT_EQ(FormatDecimalsTrimmed(2.5, 0), "3");
  EXPECT_EQ(FormatDecimalsFixed(-2.5, -4), "-3");
  // At most 30 decimals.
  EXPECT_EQ(FormatDecimalsFixed(1.25, 40), "1.250000000000000000000000000000");
}

}  // namespace
}  // namespace quillory::numbers_test
