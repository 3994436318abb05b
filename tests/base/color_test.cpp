/*
 * Checks how colours are parsed, compared, named, adjusted and stored, together with the automatic
 * palette, line styles and font sizes. Parsing tests put words into a command interpreter as
 * tokens and let the colour read them back, so the interpreter's result codes and exceptions are
 * covered too. The other tests build colours from bytes and compare the four stored values
 * directly, because colour equality is tolerant and would hide small errors.
 */
#include "base/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "base/app.h"
#include "base/savestream.h"
#include "support/interp_fixture.h"
#include "support/memory_stream.h"

namespace {

class ColorTest : public ::testing::Test {
 protected:
  FakeDevice device;
  MacroTable macros;
  CommandType interp{0, &macros, true, &device};

  // Parses the words into `color`; answers the code.
  int Parse(Color& color, std::initializer_list<const char*> words) {
    // Tokens left by an earlier call would otherwise be read before the new words.
    interp.ClearTokens();
    for (const char* w : words) interp.AddToken(String(w));
    return color.Parse(interp);
  }
  // The expectation does not stop the test, so a failed parse still returns a colour and the
  // caller's checks run on it.
  Color Parsed(std::initializer_list<const char*> words) {
    Color c;
    EXPECT_EQ(Parse(c, words), CommandType::kOk);
    return c;
  }
};

void ExpectBytes(const Color& c, int r, int g, int b, int flag) {
  EXPECT_EQ(c.Red(), r);
  EXPECT_EQ(c.Green(), g);
  EXPECT_EQ(c.Blue(), b);
  EXPECT_EQ(c.Flag(), flag);
}

TEST_F(ColorTest, PhrasesClampChannelsAndComputeTheGreyLevel) {
  // Out-of-range channels are clamped and fractions cut, not rounded: 2 gives 255, -1 gives 0, and
  // 0.5 * 255 = 127.5 gives 127.
  Color rgb = Parsed({"rgb", "2", "-1", "0.5"});
  ExpectBytes(rgb, 255, 0, 127, 0);
  EXPECT_DOUBLE_EQ(rgb.Gray(), 90.0 / 255.0);
  ExpectBytes(Parsed({"hsb", "0", "0", "1"}), 255, 255, 255, 0);
  ExpectBytes(Parsed({"hsb", "0", "1", "1"}), 255, 0, 0, 0);
  ExpectBytes(Parsed({"hsb", "0.4", "0.7", "0"}), 0, 0, 0, 0);
  ExpectBytes(Parsed({"lor"}), 255, 216, 127, 0);  // abbreviations of the keywords
  ExpectBytes(Parsed({"b"}), 0, 0, 0, 0);          // black comes before blue
  EXPECT_EQ(Parsed({"dgray"}).Gray(), 0.35);
  // "gray" keeps the flag the colour had.
  Color none = colors::kNone;
  ASSERT_EQ(Parse(none, {"gray", "0.5"}), CommandType::kOk);
  ExpectBytes(none, 127, 127, 127, 1);
  EXPECT_DOUBLE_EQ(none.Gray(), 0.5);
}

TEST_F(ColorTest, BadWordsLeaveTheColourAndReportTheirCode) {
  Color c = colors::kRed;
  EXPECT_EQ(Parse(c, {"purple"}), CommandType::kUnrecognized);
  EXPECT_EQ(Parse(c, {}), CommandType::kMissing);
  EXPECT_EQ(c, colors::kRed);
  // A word that is no number throws, while an unknown or absent colour word comes back as a code.
  EXPECT_THROW(Parse(c, {"rgb", "1", "x", "1"}), CommandType::ConvertExcept);
  interp.ClearTokens();
  interp.AddToken(String("purple"));
  EXPECT_THROW(Color::ParseOrDefault(interp), CommandType::UnrecognizedExcept);
}

TEST_F(ColorTest, EqualityToleratesTwoStepsAndIgnoresGrey) {
  Color a = Color::FromBytes(100, 100, 100, 0, 0.1);
  // Both differing channels are off by exactly 2, one up and one down; the next case is off by 3
  // and the last differs only in the flag.
  EXPECT_EQ(a, Color::FromBytes(102, 98, 100, 0, 0.9));
  EXPECT_NE(a, Color::FromBytes(103, 100, 100, 0, 0.1));
  EXPECT_NE(a, Color::FromBytes(100, 100, 100, 1, 0.1));
}

TEST_F(ColorTest, NamesAndKeywords) {
  EXPECT_EQ(Color::FromBytes(129, 127, 253, 0, 0).Name().str(), "Light Blue");
  // 128 / 255 = 0.50196. The grey level is printed as it was given, 0, and not worked out from the
  // channels.
  EXPECT_EQ(Color::FromBytes(128, 128, 128, 0, 0).Name().str(), "R0.50196 G0.50196 B0.50196 GS0.00000");
  EXPECT_EQ(Color::FromBytes(128, 128, 128, 0, 0).KeywordName().str(), "rgb 0.50196 0.50196 0.50196");
  EXPECT_EQ(colors::kNone.Name().str(), "None");
  EXPECT_EQ(colors::kLightOrange.KeywordName().str(), "lorange");
  // Every keyword names its colour back.
  for (const char* word : {"black", "blue", "green", "cyan", "red", "magenta", "orange", "brown", "lgray", "dgray",
                           "lblue", "lgreen", "lcyan", "lred", "lmagenta", "lorange", "yellow", "white", "none"})
    EXPECT_EQ(Parsed({word}).KeywordName().str(), word);
}

TEST_F(ColorTest, ShadeLightenAndDarken) {
  Color c = Color::FromBytes(200, 100, 0, 0, 0.5);
  // Shade 0 keeps 15 percent instead of going black: 200 becomes 30, 100 becomes 15 and the grey
  // level 0.5 becomes 0.075.
  c.Shade(0.0);
  ExpectBytes(c, 30, 15, 0, 0);
  EXPECT_DOUBLE_EQ(c.Gray(), 0.075);
  // The results fit a shift of a quarter of the range, 63.75, cut and clamped: 100 gives 163 or
  // 36, 200 stops at 255 and 0 stays 0. The flag is cleared.
  ExpectBytes(Color::FromBytes(200, 100, 0, 1, 0.5).Lighter(), 255, 163, 63, 0);
  ExpectBytes(Color::FromBytes(200, 100, 0, 1, 0.5).Darker(), 136, 36, 0, 0);
}

TEST_F(ColorTest, RecordsAreTwelveBytesAndOldFilesHoldAFloat) {
  MemoryStream s;
  Color::FromBytes(1, 2, 3, 1, 0.25).Write(s);
  // Four single bytes and an eight-byte grey level.
  ASSERT_EQ(s.bytes.size(), 12u);
  Color back;
  back.Read(s);
  ExpectBytes(back, 1, 2, 3, 1);
  EXPECT_EQ(back.Gray(), 0.25);

  MemoryStream old;
  for (uint8_t b : {9, 8, 7, 0}) old.WriteU8(b);
  old.WriteF32(0.5f);
  // The restore version is shared state that selects the old eight-byte record; unless it is
  // reset, later reads would expect that layout too.
  CurrentRestoreVersions().format = 132;
  back.Read(old);
  ResetRestoreVersions();
  ExpectBytes(back, 9, 8, 7, 0);
  EXPECT_EQ(back.Gray(), 0.5);
  EXPECT_EQ(old.Remaining(), 0u);
}

TEST_F(ColorTest, AutomaticColoursRepeatEvery512) {
  // Comparing addresses shows that the same entry is returned, not merely an equal colour.
  EXPECT_EQ(&AutoColor(512), &AutoColor(0));
  const Color& first = AutoColor(0);
  EXPECT_EQ(first.Flag(), 1);
  // Hue 2/3 (blue) at full saturation and brightness 0.5.
  EXPECT_EQ(first.Red(), 0);
  EXPECT_EQ(first.Green(), 0);
  EXPECT_GE(first.Blue(), 253);
  EXPECT_NE(AutoColor(1), AutoColor(2));
  EXPECT_EQ(AutoColor(-1).Flag(), 1);
}

TEST_F(ColorTest, LineStylesCompareTheLengthsInUse) {
  EXPECT_EQ(PredefinedLineStyle(0).Count(), 0);
  EXPECT_EQ(PredefinedLineStyle(4).Count(), 6);
  EXPECT_EQ(PredefinedLineStyle(4).Length(2), 20);
  EXPECT_EQ(PredefinedLineStyle(5), (LineStyle{5, 5}));
  // A matching start is not enough: the number of lengths counts too.
  EXPECT_NE(PredefinedLineStyle(5), (LineStyle{5, 5, 5}));
  // An index past the table falls back to style 0.
  EXPECT_EQ(PredefinedLineStyle(99), PredefinedLineStyle(0));
  FontInfo info;
  EXPECT_EQ(info.kind, 3);
  EXPECT_EQ(info.faceName.str(), "None");
  FontDesc desc(8, 12, 0, FontDesc::kBold);
  EXPECT_EQ(desc.height, 12);
  EXPECT_TRUE(desc.faceName.IsEmpty());
}

// Label sizes times a plot's scale (which may be 1e300) stay whole numbers
// of the 32-bit range: converting a double beyond it is undefined.
TEST(FontDescTest, ScaledSizesSaturate) {
  const struct {
    double size;
    int32_t whole;
  } kCases[] = {{12.7, 12},
                {0.0, 0},
                {-3.5, -3},
                {3e9, INT32_MAX},
                {1e300, INT32_MAX},
                {-1e300, INT32_MIN},
                {std::numeric_limits<double>::infinity(), INT32_MAX},
                {std::nan(""), 0}};
  for (const auto& c : kCases) EXPECT_EQ(FontDesc::Size(c.size), c.whole) << c.size;
}

}  // namespace
