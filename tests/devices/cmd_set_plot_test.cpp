/*
 * Checks how the words of SET PLOT and SET MOVIE pick an output device and set its options. The
 * fixture feeds a command line to the interpreter, skips the first two words and hands it to
 * OutputDevices, which makes the named device current; in SET PLOT a word that names no device
 * goes to the device already current. Results are read back from the devices, and refusals through
 * the text that Failure returns. The last test goes through the general SET command and the
 * program-wide devices instead of the fixture's own.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/stream.h"
#include "devices/output_devices.h"
#include "devices/plot_file_fixture.h"
#include "support/interp_fixture.h"

namespace {

class SetPlotTest : public PlotFileTest {
 protected:
  OutputDevices devices;

  // The rest of a SET PLOT or SET MOVIE line, after its first two words.
  CommandType& Rest(const char* line) {
    // The same two words lead a movie line too, since they are skipped. Words count from 0, so the
    // first word of the rest is parameter 2 in error messages.
    Line((std::string("set plot ") + line).c_str());
    interp.TokenIndex() = 2;
    return interp;
  }
  void Plot(const char* rest) { devices.SetPlot(Rest(rest)); }
  void Movie(const char* rest) { devices.SetMovie(Rest(rest)); }
};

// A word matches a keyword it is a prefix of, in upper or lower case, and the order of the
// keywords settles ties: p gives postscript, and pcx needs pc.
TEST_F(SetPlotTest, TheFirstKeywordTheWordLeadsChoosesTheDevice) {
  EXPECT_EQ(&devices.Hardcopy(), &devices.PrinterCanvas()) << "the printer at start";
  struct Case {
    const char* rest;
    Canvas* canvas;
    const char* extension;
  } cases[] = {
      {"b", &devices.BitmapCanvas(BitmapDevice::kBmp), "bmp"},  // bitmap before bmp
      {"p", &devices.PostScriptCanvas(), "ps"},                 // postscript before pcx
      {"pc", &devices.BitmapCanvas(BitmapDevice::kPcx), "pcx"},
      {"bm", &devices.BitmapCanvas(BitmapDevice::kBmp), "bmp"},
      {"j", &devices.BitmapCanvas(BitmapDevice::kJpeg), "jpg"},
      {"d", &devices.BitmapCanvas(BitmapDevice::kDcx), "dcx"},
      {"w", &devices.PrinterCanvas(), "prn"},
      {"POST color", &devices.PostScriptCanvas(), "ps"},
  };
  for (const Case& c : cases) {
    Plot(c.rest);
    EXPECT_EQ(&devices.Hardcopy(), c.canvas) << c.rest;
    EXPECT_EQ(devices.Extension().str(), c.extension) << c.rest;
  }
  EXPECT_TRUE(devices.PostScript().IsColor());

  // Without a device word the current device reads the words.
  Plot("jpg");
  Plot("size 600 400");
  Plot("");
  EXPECT_EQ(&devices.Hardcopy(), &devices.BitmapCanvas(BitmapDevice::kJpeg));
  EXPECT_EQ(devices.Bitmap(BitmapDevice::kJpeg).Width(), 600);
  EXPECT_EQ(devices.Bitmap(BitmapDevice::kJpeg).Height(), 400);
  // The bitmap formats keep separate sizes; setting JPEG leaves BMP at 1024.
  EXPECT_EQ(devices.Bitmap(BitmapDevice::kBmp).Width(), 1024);
}

// A word that names no device is the current device's, or refused: a
// misspelt device never passes for success and leaves the device as it was.
TEST_F(SetPlotTest, AWordOfNoDeviceMustBeTheCurrentDevicesOwn) {
  // jpeg is refused although j and jpg are accepted, because no device keyword begins with it.
  struct Case {
    const char* device;  // made current first
    const char* rest;
    bool accepted;
  } cases[] = {
      {"windows", "jpeg", false},      {"windows", "png", false},          {"windows", "xyz", false},
      {"windows", "size 5 4", true},   {"windows", "position 1 2", true},  {"jpg", "quality 60", true},
      {"jpg", "landscape", false},     {"postscript", "land", true},       {"postscript", "quality 60", false},
      {"avi", "frameperiod 40", true}, {"metafile", "size 640 480", true}, {"metafile", "step 2", false},
  };
  for (const Case& c : cases) {
    Plot(c.device);
    Canvas* before = &devices.Hardcopy();
    if (c.accepted) {
      Plot(c.rest);
    } else {
      // The message names the first word. Without a space find gives npos and substr keeps the
      // whole string.
      const std::string word = std::string(c.rest).substr(0, std::string(c.rest).find(' '));
      EXPECT_EQ(Failure([&] { Plot(c.rest); }), "Unrecognized parameter 2 (" + word + ")")
          << c.device << ": " << c.rest;
    }
    EXPECT_EQ(&devices.Hardcopy(), before) << c.device << ": " << c.rest;
  }
}

TEST_F(SetPlotTest, MovieTypeChoosesTheMovieDevice) {
  Movie("dcx step 5");
  EXPECT_EQ(devices.Movie(), OutputDevices::kDcxMovie);
  EXPECT_EQ(&devices.Hardcopy(), &devices.BitmapCanvas(BitmapDevice::kDcx));
  EXPECT_EQ(devices.HardcopyDevice().GetStep(), 5);

  Movie("avi size 641 481 frameperiod 40 step 3");
  EXPECT_EQ(devices.Movie(), OutputDevices::kAviMovie);
  EXPECT_EQ(&devices.Hardcopy(), &devices.AviCanvas());
  EXPECT_EQ(devices.Avi().Width(), 641) << "no minimum for a frame";
  EXPECT_EQ(devices.Avi().Height(), 481);
  EXPECT_EQ(devices.Avi().FramePeriod(), 40);
  EXPECT_EQ(devices.HardcopyDevice().GetStep(), 3);
  EXPECT_EQ(Failure([&] { Movie("avi frameperiod 0"); }), "Bad conversion parameter 4 (0)");
  EXPECT_EQ(devices.Avi().FramePeriod(), 40);

  Plot("metafile size 300 200");
  EXPECT_EQ(&devices.Hardcopy(), &devices.MetafileCanvas());
  // Asked for 300 by 200 the metafile reports 640 by 480, while the AVI frame above took its
  // numbers as given.
  EXPECT_EQ(devices.Metafile().Width(), 640);
  EXPECT_EQ(devices.Metafile().Height(), 480);
  Plot("avi");
  EXPECT_EQ(&devices.Hardcopy(), &devices.AviCanvas());
  devices.SetMovieType(OutputDevices::kDcxMovie);

  for (const char* rest : {"jpg", ""}) {
    // Set again on each pass, so kNoMovie afterwards comes from the refused line. A line naming
    // neither movie device clears the type but leaves the hardcopy device; one that names a movie
    // device and then fails keeps both.
    devices.SetMovieType(OutputDevices::kDcxMovie);
    Plot("postscript");
    EXPECT_EQ(Failure([&] { Movie(rest); }), "set movie dcx or avi must be specified!") << rest;
    EXPECT_EQ(devices.Movie(), OutputDevices::kNoMovie);
    EXPECT_EQ(&devices.Hardcopy(), &devices.PostScriptCanvas());
  }
}

// A failed SET MOVIE changes nothing: the movie type, the hardcopy device
// and the movie device's settings stay as they were.
TEST_F(SetPlotTest, AFailedSetMovieChangesNothing) {
  Movie("dcx step 5 size 320 240 file film");
  Plot("postscript");
  // The first two lines fail after good words: size 100 100 and file other come before step -1, so
  // values read earlier in the line must not survive its failure.
  for (const char* rest : {"dcx size 100 100 file other step -1", "dcx quality 9 bogus", "avi frameperiod 0"}) {
    EXPECT_NE(Failure([&] { Movie(rest); }), "") << rest;
    EXPECT_EQ(devices.Movie(), OutputDevices::kDcxMovie) << rest;
    EXPECT_EQ(&devices.Hardcopy(), &devices.PostScriptCanvas()) << rest;
    const BitmapDevice& dcx = devices.Bitmap(BitmapDevice::kDcx);
    EXPECT_EQ(dcx.Width(), 320) << rest;
    EXPECT_EQ(dcx.Height(), 240) << rest;
    EXPECT_EQ(dcx.Step(), 5) << rest;
    EXPECT_EQ(dcx.Quality(), 50) << rest;
    EXPECT_EQ(dcx.FileName().str(), "film.DCX") << rest;
  }
}

TEST_F(SetPlotTest, PrinterKeepsItsLayoutAndPassesOverOtherWords) {
  Plot("windows size 5 4 position 1 2 bogus words");
  // The printer consumes words it does not know, so none are left over to be refused.
  EXPECT_FALSE(interp.HasToken());
  StringOStream out;
  devices.Hardcopy().List(out);
  EXPECT_EQ(out.str(), "        Name: Win32 Printer Drivers\n        Size: (5,4)\n    Position: (1,2)\n");
  // A position must be a finite number, a size a positive one.
  for (const char* bad : {"windows position nan 1", "windows position 1 inf", "windows size 0 1", "windows size 1 nan"})
    EXPECT_NE(Failure([&] { Plot(bad); }).find("Bad conversion"), std::string::npos) << bad;
  StringOStream kept;
  devices.Hardcopy().List(kept);
  // The line size 1 nan leaves 5,4 in place, so the first number does not stick when the second is
  // bad.
  EXPECT_EQ(kept.str(), out.str());
  Plot("size automatic");
  EXPECT_TRUE(devices.Printer().SizeAutomatic());
  EXPECT_FALSE(devices.Printer().PositionAutomatic());
  // No print service answers here.
  setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
  // The socket path set above does not exist, so a print service on the test machine cannot
  // answer. The variable is process-wide and is removed again afterwards.
  EXPECT_EQ(Failure([&] { devices.Hardcopy().BeginOutput(Line("")); }), "Unable to select default printer");
  unsetenv("CUPS_SERVER");
  EXPECT_EQ(devices.Hardcopy().Name().str(), "Windows Printer");
}

// The general SET hands PLOT, MOVIE and OUTPUT's extension to the devices of the program.
TEST_F(SetPlotTest, GeneralSetReachesTheProgramsDevices) {
  InstallOutputDevices();
  RunLines(interp, console,
           {"set plot postscript bogus", "set plot postscript portrait size x 1", "set movie jpg", "set plot metafile",
            "set plot bmp", "set output pic", "set plot windows echo off", "set plot p"});
  EXPECT_EQ(console.Take(),
            "Terrax>set plot postscript bogus\n*** Unrecognized parameter 3 (bogus)\n"
            "Terrax>set plot postscript portrait size x 1\n*** Bad conversion parameter 5 (x)\n"
            "Terrax>set movie jpg\n*** set movie dcx or avi must be specified!\n"
            "Terrax>set plot metafile\n"
            "Terrax>set plot bmp\nTerrax>set output pic\nTerrax>set plot windows echo off\nTerrax>set plot p\n");
  OutputDevices& global = TheOutputDevices();
  EXPECT_TRUE(global.PostScript().Portrait()) << "words before the bad one are kept";
  // The extension was fixed when set output ran with BMP current; the later switch to postscript
  // does not change the name.
  EXPECT_EQ(PlotOutputName().str(), "pic.bmp");
  EXPECT_EQ(&global.Hardcopy(), &global.PostScriptCanvas());
  EXPECT_EQ(global.Movie(), OutputDevices::kNoMovie);
  EXPECT_TRUE(interp.Echo()) << "words after SET PLOT WINDOWS are passed over";
}

}  // namespace
