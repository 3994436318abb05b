/*
 * Drives a PostScriptDevice through complete plots and compares the text it writes with exact
 * PostScript, with Ghostscript reading some of the files where it is installed. A plot starts with
 * keywords parsed from the interpreter's current line, runs from BeginOutput through the drawing
 * calls to EndOutput, and is then read back from its file. Device units are tenths of a point with
 * y running down, so on the default 7200 by 5220 surface (100, 200) is written as 10.00 502.00.
 * The expected strings depend on call order, because a path and its colour, width and dashes are
 * held back until something forces them out.
 */
#include "devices/postscript_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/stream.h"
#include "devices/canvas.h"
#include "devices/plot_file_fixture.h"

namespace {

class PostScriptTest : public PlotFileTest {
 protected:
  // One device serves all the plots of a test, so keywords parsed for one plot, such as color,
  // still hold in the next.
  PostScriptDevice ps;

  void Begin(const char* line = "") { ps.BeginOutput(Line(line)); }
  // The plot's drawing: what follows the header, up to the trailer, of the
  // last document in the file.
  std::string Body(const std::string& file = "terrax.ps") {
    const std::string text = TempDir::Read(file);
    // Searching from the end finds the last document when plots were appended. The newlines in the
    // marker keep it from matching the "grestore gsave" written for clipping, where a space
    // precedes gsave; 7 is the marker's length.
    const size_t start = text.rfind("\ngsave\n");
    const size_t end = text.rfind("\n%%Trailer");
    // If the last header has no trailer after it, the last trailer found belongs to an earlier
    // document, and the subtraction below would wrap round.
    if (start == std::string::npos || end == std::string::npos || end < start) return "";
    return text.substr(start + 7, end - start - 7);
  }
};

TEST_F(PostScriptTest, HeaderAndTrailerFollowThePageLayout) {
  // The default is landscape letter: 10 by 7.25 inches make 720 by 522 points at scale 1.00, so
  // the box spans 54 to 576 and 36 to 756. Portrait leaves 7.5 inches of width, giving 7.5 / 10 =
  // 0.75 and a top edge at 36 + 522 * 0.75 = 427.50. Tabloid is bound by its short side: 792 - 36
  // - 54 = 702 points, and 702 / 522 gives 1.34.
  struct Case {
    const char* settings;
    std::vector<const char*> present;
    const char* absent;
  } cases[] = {
      {"",
       {"%%BoundingBox: 54.00 36.00 576.00 756.00\n", "\n90.0 rotate 0 -612.00 translate\n",
        "\n36.00 36.00 translate\n", "\n1.00 1.00 scale\ngsave\n", "\n/@c {setgray} def\n", "\n0.0 @c\n"},
       "setrgbcolor"},
      {"portrait color",
       {"%%BoundingBox: 36.00 36.00 576.00 427.50\n", "\n0.75 0.75 scale\n", "\n/@c {setrgbcolor} def\n",
        "\n0.0 0.0 0.0 @c\n"},
       "rotate"},
      {"landscape tabloid",
       {"%%BoundingBox: 54.00 36.00 756.00 1004.28\n", "\n90.0 rotate 0 -792.00 translate\n", "\n1.34 1.34 scale\n"},
       "setrgbcolor"},
  };
  for (const Case& c : cases) {
    PostScriptDevice device;
    device.ParseKeywords(Line(c.settings), 0);
    PlotOutputName() = "page.ps";
    device.BeginOutput(Line(""));
    device.EndOutput();
    const std::string text = TempDir::Read("page.ps");
    // The next case uses the same name and must find no file, or its plot would be appended and
    // the header would not stand at the start.
    std::remove("page.ps");
    EXPECT_EQ(text.rfind("%!PS-Adobe-2.0\n%%Creator: Olvena\n%%Title: TERRAX Graphics plot\n", 0), 0u) << c.settings;
    for (const char* part : c.present) EXPECT_TRUE(Has(text, part)) << c.settings << ": " << part;
    EXPECT_FALSE(Has(text, c.absent)) << c.settings;
    const std::string tail = "%%Trailer\nshowpage\nrestore\n%%DocumentFonts: \n% End of TERRAX Plot\n\x04";
    // Stops the test before the subtraction below can wrap round on a file shorter than the
    // trailer.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << c.settings;
  }
  EXPECT_EQ(console.Take(),
            "Grayscale PostScript output to file page.ps\nColor PostScript output to file page.ps\n"
            "Grayscale PostScript output to file page.ps\n");
}

// A path line takes its @m and five @l before it breaks, and later lines take five @l each. A
// MoveTo starts a new line but does not stroke, so both lines of the first plot share the single
// @p at the end.
TEST_F(PostScriptTest, PathsHoldFiveSegmentsALineAndAreStrokedAfter200) {
  Begin();
  ps.MoveTo({0, 0});
  for (int i = 1; i <= 12; ++i) ps.LineTo({i * 600, 0});
  ps.MoveTo({0, 5220});
  ps.LineTo({7200, 5220});
  ps.EndOutput();
  EXPECT_EQ(Body(),
            "\n0.00 522.00 @m 60.00 522.00 @l 120.00 522.00 @l 180.00 522.00 @l 240.00 522.00 @l 300.00 522.00 @l "
            "\n360.00 522.00 @l 420.00 522.00 @l 480.00 522.00 @l 540.00 522.00 @l 600.00 522.00 @l "
            "\n660.00 522.00 @l 720.00 522.00 @l "
            "\n0.00 0.00 @m 720.00 0.00 @l @p ");

  // This plot is appended to the same terrax.ps, and Body reads the later document.
  Begin();
  ps.MoveTo({0, 0});
  for (int i = 1; i <= 250; ++i) ps.LineTo({i, i % 2});
  ps.EndOutput();
  const std::string body = Body();
  // One stroke comes from the full path and one from EndOutput. The path resumes with @m at the
  // last point, so no segment is written twice and the @l count stays at 250.
  EXPECT_EQ(Count(body, "@p "), 2u);
  EXPECT_EQ(Count(body, "@l "), 250u);
  // After the 201st segment the path is stroked and goes on from its end.
  EXPECT_TRUE(Has(body, "20.10 521.90 @l @p \n20.10 521.90 @m 20.20 522.00 @l ")) << body;
}

TEST_F(PostScriptTest, StateIsWrittenOnlyWhenItChanges) {
  Begin();
  ps.MoveTo({0, 0});
  ps.LineTo({100, 0});
  // In grayscale mode a colour is a level from 0 to 255, so 128 is written as 0.50.
  ps.SetColor(128);  // strokes the line in the colour it was drawn in
  ps.MoveTo({0, 100});
  ps.LineTo({100, 100});
  // These three calls repeat the values in force, so they neither write anything nor break the
  // path: the next LineTo extends it to 20.00.
  ps.SetColor(128);
  ps.SetPenWidth(0);
  ps.SetLineStyle(LineStyle());
  ps.LineTo({200, 100});
  // A real change strokes the pending path first, and the new one restarts with @m at (200, 100).
  // Width 2 is written as 2.33, and the dash lengths 5 and 10 as 1.65 and 3.30.
  ps.SetPenWidth(2);
  ps.SetLineStyle({5, 10});
  ps.LineTo({300, 100});
  ps.EndOutput();
  EXPECT_EQ(Body(),
            "\n0.00 522.00 @m 10.00 522.00 @l @p "
            "\n0.00 512.00 @m 10.00 512.00 @l 20.00 512.00 @l 0.50 @c @p "
            "\n20.00 512.00 @m 30.00 512.00 @l 2.33 @lw [ 1.65 3.30] 0 @sd @p ");

  // The mode is switched between plots, since the header defines @c as either setgray or
  // setrgbcolor.
  ps.ParseKeywords(Line("color"), 0);
  Begin();
  ps.SetColor(ps.ToColorRef(colors::kOrange));
  ps.FillRect({0, 0, 10, 10});
  ps.SetBackColor(ps.ToColorRef(colors::kLightBlue));
  ps.Clear();
  ps.EndOutput();
  // Orange's middle component, 0x7F, is written as 0.76 rather than 0.50, unlike a gray level.
  // Clear writes the background colour between the path and its fill.
  EXPECT_EQ(Body(),
            "1.00 0.76 0.00 @c \n0.00 522.00 0.00 521.00 1.00 521.00 1.00 522.00 @rect fill "
            "\n0.00 522.00 0.00 0.00 720.00 0.00 720.00 522.00 @rect 0.76 0.76 1.00 @c fill ");
}

TEST_F(PostScriptTest, ColourValuesOfBothModes) {
  EXPECT_EQ(ps.ToColorRef(colors::kNone), kNoColor);
  EXPECT_EQ(ps.ToColorRef(colors::kLightGray), 191u);
  EXPECT_EQ(ps.ToColor(51), Color(0.2, 0.2, 0.2));
  ps.ParseKeywords(Line("color"), 0);
  // Red is in the high byte here, whereas the raster device's colour values hold it in the low
  // one.
  EXPECT_EQ(ps.ToColorRef(colors::kOrange), 0xFF7F00u);
  EXPECT_EQ(ps.ToColor(0x00FF00), colors::kGreen);
  EXPECT_TRUE(ps.ToColor(kNoColor) == colors::kNone);
}

TEST_F(PostScriptTest, TextIsPlacedByItsWidthAndEscaped) {
  Begin();
  FontInfo font = ps.SelectFont(FontDesc(0, 100, 0, 0));
  EXPECT_EQ(font.faceName.str(), "Helvetica");
  // Each character's width is cut to a whole unit before summing: A is 667 thousandths of the
  // height, which gives 66 at height 100.
  EXPECT_EQ(ps.TextWidth("AV i"), 66 + 66 + 27 + 22);
  ps.DrawText({100, 200}, "f(x)");
  ps.SetTextAlign(0, 2);  // top, right
  // Right alignment moves the start left by the text width, 1000 - 132 = 868, written as 86.80.
  // Top alignment lowers the baseline by 90 units, from 502.00 to 493.00.
  ps.DrawText({1000, 200}, "AV");
  ps.SetTextAlign(2, 0);
  // Backslashes and parentheses get a backslash in front, and the tab becomes the octal escape
  // \011.
  ps.DrawText({0, 0}, "a\\b\t");
  // With bit 8 set in the style, the same kind 0 gives Times instead of Helvetica.
  font = ps.SelectFont(FontDesc(0, 100, 0, FontDesc::kBold | FontDesc::kItalic | 8));
  EXPECT_EQ(font.faceName.str(), "Times-BoldItalic");
  ps.DrawChar({0, 0}, ')');
  // Text too wide for the requested width is made lower.
  font = ps.SelectFont(FontDesc(20, 100, 0, FontDesc::kFixedPitch));
  EXPECT_EQ(font.faceName.str(), "Courier");
  // Courier characters are 600 thousandths of the height wide: 33 gives 19.8, which fits 20, while
  // 34 would give 20.4. TextWidth then counts 19 for each.
  EXPECT_EQ(font.height, 33);
  EXPECT_EQ(ps.TextWidth("ab"), 2 * 19);
  ps.EndOutput();
  EXPECT_EQ(Body(),
            "\n/Helvetica findfont 10.00 @f "
            "\n10.00 502.00 @m (f\\(x\\)) @s "
            "\n86.80 493.00 @m (AV) @s "
            "\n0.00 522.00 @m (a\\\\b\\011) @s "
            "\n/Times-BoldItalic findfont 10.00 @f "
            "\n0.00 522.00 @m (\\)) @s ");
  // Courier was selected but no text was drawn in it, so it appears neither in the body nor in
  // this list.
  EXPECT_TRUE(Has(TempDir::Read("terrax.ps"), "%%DocumentFonts: Helvetica Times-BoldItalic \n"));
}

TEST_F(PostScriptTest, ClippingGoesBackToTheSavedStateAndWritesItAgain) {
  ps.ParseKeywords(Line("color"), 0);
  Begin();
  ps.SetColor(0xFF0000);
  ps.SetPenWidth(1);
  ps.MoveTo({0, 0});
  ps.LineTo({10, 0});
  const PixelRect clip{100, 100, 200, 200};
  // A PostScript clip can only shrink, so a new one first goes back to the state saved by gsave.
  // That also drops the colour and line width, which is why both are written again before the
  // second stroke.
  ps.SetClipRect(&clip);
  RegionRef region(PixelRect{0, 0, 50, 50});
  region.SetOffset(100, 100);
  // The region's offset puts it at 100 to 150 on both axes. Its clip follows the rectangle's
  // without another grestore, so the two intersect.
  ps.SetRegion(region);
  ps.LineTo({20, 0});
  ps.EndOutput();
  EXPECT_EQ(Body(),
            "\n0.00 522.00 @m 1.00 522.00 @l 1.00 0.00 0.00 @c 1.33 @lw @p "
            "\ngrestore gsave 10.00 512.00 10.00 502.00 20.00 502.00 20.00 512.00 @rect clip newpath"
            "\n10.00 512.00 10.00 507.00 15.00 507.00 15.00 512.00 @rect\nclip newpath "
            "\n1.00 522.00 @m 2.00 522.00 @l 1.00 0.00 0.00 @c 1.33 @lw @p ");
}

TEST_F(PostScriptTest, CanvasesRealiseTheirStateAgainInTheNextPlot) {
  ps.ParseKeywords(Line("color"), 0);
  Canvas canvas(&ps);
  // Set before any plot is open. Each header starts again in black, so the canvas must send its
  // blue once more in the second plot.
  canvas.State().SetColor(0x0000FF);
  for (int plot = 0; plot < 2; ++plot) {
    Begin();
    canvas.MoveTo({0, 0});
    canvas.LineTo({10, 10});
    ps.EndOutput();
    EXPECT_TRUE(Has(Body(), "0.00 0.00 1.00 @c @p ")) << "plot " << plot << ": " << Body();
  }
}

TEST_F(PostScriptTest, PlotsToOneFileAreAppendedAsDocuments) {
  for (int i = 0; i < 2; ++i) {
    Begin();
    ps.EndOutput();
  }
  const std::string text = TempDir::Read("terrax.ps");
  EXPECT_EQ(Count(text, "%!PS-Adobe-2.0\n"), 2u);
  EXPECT_EQ(Count(text, "% End of TERRAX Plot\n\x04"), 2u);
  EXPECT_EQ(console.Take(),
            "Grayscale PostScript output to file terrax.ps\n"
            "Grayscale PostScript output appended  to file terrax.ps\n");

  // A file phrase names another file; an existing one read from a command file is appended to.
  TempDir::Write("g.ps", "old\n");
  // The extension .ps is added to a name that has none.
  Begin("file g");
  EXPECT_EQ(ps.FileName().str(), "g.ps");
  ps.EndOutput();
  EXPECT_EQ(TempDir::Read("g.ps").rfind("old\n%!PS-Adobe-2.0\n", 0), 0u);
  Begin("file g.ps overwrite");
  ps.EndOutput();
  EXPECT_EQ(TempDir::Read("g.ps").rfind("%!PS-Adobe-2.0\n", 0), 0u);

  // Discards the messages so far, so the comparison at the end covers just the create cases.
  console.Take();

  // "create" makes a new file, which the next plot is added to, and refuses
  // an existing one, leaving it as it was.
  Begin("file new.ps create");
  ps.EndOutput();
  Begin("file new.ps");
  ps.EndOutput();
  EXPECT_EQ(Count(TempDir::Read("new.ps"), "%!PS-Adobe-2.0\n"), 2u);
  EXPECT_EQ(Failure([&] { Begin("file g.ps create"); }), "Error opening file g.ps");
  EXPECT_FALSE(ps.IsOpen());
  EXPECT_EQ(TempDir::Read("g.ps").rfind("%!PS-Adobe-2.0\n", 0), 0u);
  // The overwrite above left one document in g.ps; a second header would mean the refused plot had
  // been appended.
  EXPECT_EQ(Count(TempDir::Read("g.ps"), "%!PS-Adobe-2.0\n"), 1u);
  EXPECT_EQ(console.Take(),
            "Grayscale PostScript output to file new.ps\n"
            "File new.ps appended\n"
            "Grayscale PostScript output appended  to file new.ps\n"
            "*** File already exists!\n");
}

TEST_F(PostScriptTest, KeywordsListingAndBadValues) {
  // Keywords apply from left to right, so a size given before the page is lost. The line below
  // therefore names the page first.
  ps.ParseKeywords(Line("size 3 2 letter portrait"), 0);
  EXPECT_EQ(ps.SizeX(), 7.5) << "the page keyword resets the layout";
  EXPECT_EQ(ps.SizeY(), 5.4375);
  ps.ParseKeywords(Line("custom 7 9 position 1 2 size 4 3"), 0);
  PlotOutputName() = "plot.ps";
  StringOStream out;
  ps.List(out);
  EXPECT_EQ(out.str(),
            "        Name: PostScript hardcopy driver\n"
            "       Color: Off\n"
            " Orientation: Portrait\n"
            "   Page Size: Custom (7\" X 9\")\n"
            "    Position: (1,2)\n"
            "        Size: (4,3)\n"
            " Destination: plot.ps\n");

  // A size or page of no extent is refused and the old one kept.
  EXPECT_EQ(Failure([&] { ps.ParseKeywords(Line("gray size 0 2"), 0); }), "Bad conversion parameter 2 (0)");
  EXPECT_EQ(Failure([&] { ps.ParseKeywords(Line("custom 5 -1"), 0); }), "Bad conversion parameter 2 (-1)");
  EXPECT_EQ(Failure([&] { ps.ParseKeywords(Line("size 1 x"), 0); }), "Bad conversion parameter 2 (x)");
  EXPECT_EQ(Failure([&] { ps.ParseKeywords(Line("color bogus"), 0); }), "Unrecognized parameter 1 (bogus)");
  EXPECT_TRUE(ps.IsColor()) << "words before the bad one stay applied";
  // Both numbers of a pair are checked before either is stored: "size 1 x" does not leave a width
  // of 1, and "custom 5 -1" changes neither the page nor the size.
  EXPECT_EQ(ps.SizeX(), 4.0);
  EXPECT_EQ(ps.SizeY(), 3.0);
  EXPECT_EQ(ps.PageWidth(), 7.0);
  EXPECT_EQ(ps.PageHeight(), 9.0);
}

// A plot the file cannot draw is refused before the file is touched: its
// scale, written with two decimals, would be 0 or negative (a small custom
// page leaves no room within its margins), or its numbers would lie beyond
// the reals an interpreter reads. The smallest and largest accepted layouts
// give files that Ghostscript reads.
TEST_F(PostScriptTest, LayoutsThatCannotBeDrawnAreRefused) {
  // The keywords parse without complaint and BeginOutput refuses them. For "custom 1 2" the short
  // side leaves 1 - 0.5 - 0.75 = -0.25 inches, and -0.25 / 0.725 = -0.344828 is the long side. The
  // size 1e-10 by 1e10 breaks both rules, and the range message is the one reported.
  const struct {
    const char* settings;
    const char* message;
  } refused[] = {
      {"custom 2 1", "PostScript plot size (0\" X 0\") too small: at least 0.1 inch a side"},
      {"custom 1 2", "PostScript plot size (-0.344828\" X -0.25\") too small: at least 0.1 inch a side"},
      {"size 0.04 3", "PostScript plot size (0.04\" X 3\") too small: at least 0.1 inch a side"},
      {"size 1e-10 1e10", "PostScript page, position or size beyond 1e6 inches"},
      {"position 1e300 0", "PostScript page, position or size beyond 1e6 inches"},
      {"custom 1e300 1e300", "PostScript page, position or size beyond 1e6 inches"},
  };
  PlotOutputName() = "layout.ps";
  for (const auto& c : refused) {
    PostScriptDevice device;
    device.ParseKeywords(Line(c.settings), 0);
    EXPECT_EQ(Failure([&] { device.BeginOutput(Line("")); }), c.message) << c.settings;
    EXPECT_FALSE(device.IsOpen()) << c.settings;
    EXPECT_FALSE(std::filesystem::exists("layout.ps")) << c.settings;
  }
  // The scale is the width over 10 inches, so a width of 0.1 gives 0.01, the smallest that two
  // decimals can show. On the 1.4 inch page 0.15 inches remain on the short side, just above the
  // limit.
  const char* accepted[] = {"custom 1.4 1.4", "size 0.1 1e6", "position -1e6 1e6"};
  for (const char* settings : accepted) {
    PostScriptDevice device;
    device.ParseKeywords(Line(settings), 0);
    device.BeginOutput(Line(""));
    EXPECT_GT(device.GetSize().height, 0) << settings;
    Canvas canvas(&device);
    canvas.DrawText({100, 300}, "text");
    canvas.LineTo({7200, device.GetSize().height});
    device.EndOutput();
    EXPECT_FALSE(Has(TempDir::Read("layout.ps"), " 0.00 scale")) << settings;
    if (HaveTool("gs")) {
      std::string output;
      EXPECT_EQ(RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage layout.ps", output), 0) << settings << "\n"
                                                                                                   << output;
    }
    std::remove("layout.ps");
  }
}

TEST_F(PostScriptTest, AFailedWriteIsReportedAfterTheTrailer) {
  // On Linux this device accepts an open but fails writes for lack of space. The drawing calls are
  // not expected to throw; the error comes from EndOutput, which must still close the device so
  // that the next plot can begin.
  PlotOutputName() = "/dev/full";
  Begin();
  for (int i = 0; i < 20000; ++i) ps.LineTo({i % 7000, i % 5000});
  EXPECT_EQ(Failure([&] { ps.EndOutput(); }), "Error writing file /dev/full");
  EXPECT_FALSE(ps.IsOpen());
  PlotOutputName() = "after.ps";
  Begin();
  ps.EndOutput();
  EXPECT_TRUE(Has(TempDir::Read("after.ps"), "% End of TERRAX Plot"));
}

// A circle far larger than the page (a script's radius, a large scale) is
// written as the part of it that can show: interpreters refuse a path of
// such coordinates, and the whole page would be lost.
TEST_F(PostScriptTest, CirclesFarLargerThanThePageAreWrittenAsTheirVisiblePart) {
  Begin();
  Canvas canvas(&ps);
  const int far = 2000000000;
  canvas.FillCircle({3600, 2500}, far);  // covers the page
  canvas.DrawCircle({3600, 2500}, far);  // its outline lies off the page
  canvas.DrawCircle({-far, 2500}, 1000000);
  // With this radius the arc bows by less than 0.002 units over the page's height, so its points
  // there print as 360.00.
  canvas.DrawCircle({3600 - far, 2500}, far);  // its edge is the line x = 3600
  canvas.FillCircle({3600 - far, 2500}, far);
  ps.EndOutput();
  const std::string body = Body();
  // The circle operators must not appear, since their operands would be the huge centre and
  // radius.
  EXPECT_FALSE(Has(body, "@dc") || Has(body, "@fc")) << body;
  std::vector<std::string> words;
  for (size_t at = 0; at < body.size();) {
    const size_t end = body.find_first_of(" \n", at);
    if (end != at) words.push_back(body.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  int rectangles = 0, onEdge = 0, inside = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    rectangles += words[i] == "@rect";
    // Coordinates stand before their operator, so x and y are the two words preceding @m or @l.
    if ((words[i] != "@m" && words[i] != "@l") || i < 2) continue;
    const double x = std::stod(words[i - 2]), y = std::stod(words[i - 1]);
    EXPECT_LT(std::abs(y), 2000.0) << words[i - 1];
    onEdge += x == 360.0;
    inside += x < 360.0 && x > -2000.0;
  }
  EXPECT_EQ(rectangles, 1) << "the page filled once";
  // 64 chords have 65 end points, once for the outline and once for the fill. The fill adds two
  // points to close its band on the left, which are the ones counted as inside.
  EXPECT_EQ(onEdge, 2 * 65) << "the outline and the filled edge, each 64 chords";
  EXPECT_EQ(inside, 2) << "the filled band's inner side";
  if (HaveTool("gs")) {
    std::string output;
    EXPECT_EQ(RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage terrax.ps", output), 0) << output;
  }
}

// Everything the device writes, in every mode, is a valid PostScript program.
TEST_F(PostScriptTest, GhostscriptReadsEveryKindOfPlot) {
  if (!HaveTool("gs")) GTEST_SKIP() << "Ghostscript is not installed";
  const char* settings[] = {"gray landscape letter", "color portrait a4", "color landscape custom 5 4 size 3 2",
                            "gray portrait a3"};
  int n = 0;
  for (const char* s : settings) {
    PostScriptDevice device;
    device.ParseKeywords(Line(s), 0);
    const std::string name = "plot" + std::to_string(n++) + ".ps";
    PlotOutputName() = name.c_str();
    // The second document is appended to the first, so Ghostscript also checks that one leaves
    // nothing behind that upsets the next.
    for (int document = 0; document < 2; ++document) {
      device.BeginOutput(Line(""));
      Canvas canvas(&device);
      // A second state beside the canvas's own: calls that pass it alternate with calls that
      // don't, so colour, pen and dashes keep changing within the plot.
      CanvasState item;
      item.SetDevice(&device);
      item.SetColor(device.ToColorRef(colors::kBrown));
      item.SetPen(PredefinedLineStyle(2));
      item.SetPenWidth(3);
      canvas.State().SetBackColor(device.ToColorRef(colors::kLightCyan));
      canvas.Clear();
      canvas.SetFont(FontDesc(0, 150, 0, FontDesc::kBold));
      // The space after \x01 ends the hex escape; a following e would be read as another hex
      // digit.
      canvas.DrawText({100, 300}, "Title (1) \\ \x01 end");
      canvas.LineTo({2000, 3000});
      const PixelPoint zigzag[] = {{0, 0}, {500, 900}, {900, 100}, {1500, 2000}, {7000, 5000}};
      canvas.DrawPolyline(zigzag, 5, true, &item);
      canvas.FillPolygon(zigzag, 5, &item);
      canvas.DrawText({3000, 3000}, "after a path");
      canvas.LineTo({3500, 3500});
      const PixelRect clip{500, 500, 4000, 4000};
      canvas.SetClipRect(&clip);
      canvas.DrawCircle({2000, 2000}, 300, &item);
      canvas.FillCircle({2500, 2000}, 200);
      canvas.DrawArc({2000, 2500}, 400, 0, 900, &item);
      canvas.FillRect({100, 100, 600, 400}, &item);
      canvas.DrawRect({700, 700, 900, 900});
      canvas.SetFont(FontDesc(0, 0, 0, 8 | FontDesc::kItalic));
      canvas.DrawChar({1000, 1000}, 'x');
      // 600 segments exceed the path limit several times over, and the remainders keep the points
      // on the surface.
      for (int i = 0; i < 600; ++i) canvas.LineTo({(i * 37) % 7200, (i * 53) % 5000}, &item);
      device.EndOutput();
    }
    std::string output;
    EXPECT_EQ(RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage " + name, output), 0) << s << "\n" << output;
    // With -q Ghostscript prints nothing for a good file, so a message fails the test even when
    // the exit status is 0.
    EXPECT_EQ(output, "") << s;
  }
}

}  // namespace
