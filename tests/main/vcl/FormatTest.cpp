/*
 * Pins down the text made by two families of formatting calls: Format, FormatFloat and FloatToStr,
 * which take their separators from the settings in force, and FormatC, which follows printf and
 * keeps the point. The fixture puts the English separators in force for each test, and the German
 * test lays a second scope over them.
 */
#include <gtest/gtest.h>

#include <string>

#include "vcl/Format.h"

namespace {

// The decimal separator comes first, then the thousands one: %n writes 1,234,567.89 under kEnglish
// and 1.234,50 under kGerman.
const TFormatSettings kEnglish{".", ","};
const TFormatSettings kGerman{",", "."};

class FormatTest : public ::testing::Test {
 protected:
  TFormatSettingsScope english{kEnglish};
};

TEST_F(FormatTest, ClassLibraryConversions) {
  struct Case {
    std::string got, want;
  };
  // The calls run while the table is built, so a throw in one row ends the test before a single
  // row is compared. Halves go away from zero (-2.5 gives -3), and a result that rounds to zero
  // loses its minus. In %02d the 0 does not pad with zeros, in %.3e the 3 counts significant
  // digits, and a plain %s after %0:s goes on with argument 1.
  const Case cases[] = {
      {Format("%f", 12.5), "12.50"},
      {Format("%.0f %%", 45.4), "45 %"},
      {Format("%.0f", 2.5), "3"},
      {Format("%.0f", -2.5), "-3"},
      {Format("%.2f", 2.345), "2.35"},
      {Format("%.3f", -0.0004), "0.000"},
      {Format("%.2F", 1.0 / 3), "0.33"},
      {Format("%7.1f|", 3.14159), "    3.1|"},
      {Format("%-7.1f|", 3.14159), "3.1    |"},
      {Format("%.*f", 3, 1.5), "1.500"},
      {Format("%f", 1e20), "100000000000000000000.00"},
      {Format("%n", 1234567.891), "1,234,567.89"},
      {Format("%d", -42), "-42"},
      {Format("%.3d", 7), "007"},
      {Format("%.3d", -7), "-007"},
      {Format("%5d|%-5d|", 42, 42), "   42|42   |"},
      {Format("%02d", 5), " 5"},
      {Format("%u", -1), "4294967295"},
      {Format("%x", 255), "FF"},
      {Format("%.4x", 255), "00FF"},
      {Format("%X", -1), "FFFFFFFF"},
      {Format("%x", static_cast<std::uint64_t>(0x1234567890ULL)), "1234567890"},
      {Format("%e", 1234.5), "1.23450000000000E+003"},
      {Format("%.3e", -0.000123456), "-1.23E-004"},
      {Format("%g", 0.5), "0.5"},
      {Format("%g", 1e20), "1E020"},
      {Format("%g", 123456.0), "123456"},
      {Format("%s is %s", std::string("Power"), "high"), "Power is high"},
      {Format("%.3s", "abcdef"), "abc"},
      {Format("%-6s|%6s", "ab", std::string_view("cd")), "ab    |    cd"},
      {Format("%s", QString::fromUtf8("\xC2\xB0"
                                      "F")),
       "\xC2\xB0"
       "F"},
      {Format("%1:s %0:s %s", "a", "b"), "b a b"},
      {Format("%f", std::numeric_limits<double>::infinity()), "INF"},
      {Format("%f", -std::numeric_limits<double>::infinity()), "-INF"},
      {Format("%.1f", std::numeric_limits<double>::quiet_NaN()), "NAN"},
      {Format("100%% done"), "100% done"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(FormatTest, NamesAreArgumentsNeverFormats) {
  // A '%' inside an argument is written as it stands.
  EXPECT_EQ(Format("%s: %.1f %s", "Boost %d", 12.25, "%"), "Boost %d: 12.3 %");
}

// Integers and reals are not converted into each other. The later formats lack an argument, use an
// unknown letter, end before their letter, take a width from a string, or index past the last
// argument.
TEST_F(FormatTest, MismatchedArgumentsThrow) {
  EXPECT_THROW(Format("%d", 1.5), EConvertError);
  EXPECT_THROW(Format("%f", 3), EConvertError);
  EXPECT_THROW(Format("%s", 3), EConvertError);
  EXPECT_THROW(Format("%d %d", 3), EConvertError);
  EXPECT_THROW(Format("%q", 3), EConvertError);
  EXPECT_THROW(Format("%.2", 3.0), EConvertError);
  EXPECT_THROW(Format("%*d", "x", 3), EConvertError);
  EXPECT_THROW(Format("%5:d", 3), EConvertError);
  // EXPECT_THROW checks just the type, so the message, which quotes the format, needs a catch of
  // its own; FAIL reports a call that returns.
  try {
    Format("%d", "text");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Format '%d' invalid or incompatible with argument");
  }
}

TEST_F(FormatTest, UserSeparatorsInClassLibraryRoutinesOnly) {
  // Covers the fixture's scope until the end of the test. In a FormatFloat pattern the comma and
  // point stay placeholders: #,##0.0 writes 12.345,7.
  TFormatSettingsScope german(kGerman);
  EXPECT_EQ(Format("%f", 12.5), "12,50");
  EXPECT_EQ(Format("%n", 1234.5), "1.234,50");
  EXPECT_EQ(FloatToStr(0.25), "0,25");
  EXPECT_EQ(FormatFloat("#,##0.0", 12345.67), "12.345,7");
  EXPECT_EQ(FormatC("%f", 12.5), "12.500000");
  EXPECT_EQ(FormatC("%.2f", 12.5), "12.50");
}

TEST_F(FormatTest, PrintfStyle) {
  struct Case {
    std::string got, want;
  };
  // Unlike Format, an exact half goes to the even digit here: 0.25 with one decimal gives 0.2.
  const Case cases[] = {
      {FormatC("%f", 12.5), "12.500000"},
      {FormatC("(%f, %f)", 1.0, -2.0), "(1.000000, -2.000000)"},
      {FormatC("%.2f", 2.675), "2.67"},  // the binary value lies below the half
      {FormatC("%05d|%-4d|%+d", 42, 7, 3), "00042|7   |+3"},
      {FormatC("%08.3f", -3.14159), "-003.142"},
      {FormatC("%x %X %#x %o", 255, 255, 255, 8), "ff FF 0xff 10"},
      {FormatC("%lu", 4000000000UL), "4000000000"},
      {FormatC("%e", 1234.5), "1.234500e+03"},
      {FormatC("%g %g", 0.0001, 1e20), "0.0001 1e+20"},
      {FormatC("<%-6s>%c", "ab", 'z'), "<ab    >z"},
      {FormatC("%.*f", 1, 0.25), "0.2"},
      {FormatC("%5.1f%%", 99.95), "100.0%"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_THROW(FormatC("%d", 2.0), EConvertError);
  EXPECT_THROW(FormatC("%s"), EConvertError);
}

TEST_F(FormatTest, FloatToStrFifteenDigitsGeneral) {
  struct Case {
    double v;
    const char* want;
  };
  // Fifteen significant digits are the limit: 123456789012345 stays plain, while 1e15 needs a
  // sixteenth and takes an exponent, as does 0.00001. The float 12.34f is widened to double, which
  // brings its binary error into view.
  const Case cases[] = {
      {0.0, "0"},
      {0.1, "0.1"},
      {1e20, "1E20"},
      {-1.5, "-1.5"},
      {100.0, "100"},
      {1.0 / 3, "0.333333333333333"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {1.5e-7, "1.5E-7"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {2.0 / 3, "0.666666666666667"},
      {12.34f, "12.3400001525879"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.v), c.want) << c.v;
}

TEST_F(FormatTest, FormatFloatPatterns) {
  struct Case {
    const char* pattern;
    double v;
    const char* want;
  };
  // A 0 forces a digit and a # does not, so #.## writes 1 without its point. The sections serve
  // positive, negative and zero values. Zero is judged after rounding, so -0.01 reads as zero, and
  // an empty negative section falls back to the first with a minus. With an exponent, 00.0E+0
  // keeps two digits before the point: 12345 becomes 12.3E+3.
  const Case cases[] = {
      {"0.00", 2.345, "2.35"},
      {"0.00", -2.345, "-2.35"},
      {"#,##0.0", 12345.67, "12,345.7"},
      {"#,##0.0", 1234567.0, "1,234,567.0"},
      {"#,##0.0", 0.04, "0.0"},
      {"#0.0", 7.25, "7.3"},
      {"#0.00", 0.5, "0.50"},
      {"#0.000", 12.0, "12.000"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"#0", 123.4, "123"},
      {".000", 0.5, ".500"},
      {".000", 12.5, "12.500"},
      {"#.##", 1.0, "1"},
      {"#.##", 1.256, "1.26"},
      {"0.0#", 1.5, "1.5"},
      {"0.0#", 1.256, "1.26"},
      {"000", 7.0, "007"},
      {"0.00E+00", 12345.0, "1.23E+04"},
      {"0.00E+00", 0.000123, "1.23E-04"},
      {"0.0e-0", 1234.0, "1.2e3"},
      {"00.0E+0", 12345.0, "12.3E+3"},
      {".00E+00", 12345.0, ".12E+05"},
      {"0.0 \"kW\"", 45.44, "45.4 kW"},
      {"'x='0.0", 3.0, "x=3.0"},
      {"0.0;(0.0)", -12.34, "(12.3)"},
      {"0.0;(0.0)", 12.34, "12.3"},
      {"0.0;(0.0);\"zero\"", 0.0, "zero"},
      {"0.0;(0.0);\"zero\"", -0.01, "zero"},
      {"0.0;;\"zero\"", -5.0, "-5.0"},
      {"", 0.1, "0.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.pattern, c.v), c.want) << c.pattern << " " << c.v;
  EXPECT_EQ(FormatFloat("0.0", std::numeric_limits<double>::infinity()), "INF");
}

TEST_F(FormatTest, QStringConveniences) {
  EXPECT_EQ(QFormat("%s: %.1f", QString::fromUtf8("Torque"), 1.25), QString("Torque: 1.3"));
  EXPECT_EQ(QFloatToStr(0.1), QString("0.1"));
}

}  // namespace
