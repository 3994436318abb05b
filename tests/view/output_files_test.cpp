// Movies, metafiles and printed pages of views, read back by the standard
// readers: ffprobe and ffmpeg for AVI movies, a walk over the metafile's
// records, pdftoppm for pages printed into a PDF file. A reader missing
// fails the test under CI, whose dependency script installs it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../base/temp_dir.h"
#include "../devices/plot_file_fixture.h"
#include "base/app.h"
#include "devices/output_devices.h"
#include "model/model_app.h"
#include "model/model_interpreter.h"
#include "model/services.h"
#include "support/checks.h"
#include "support/device_settings_kept.h"
#include "support/interp_fixture.h"
#include "support/program_subsystems.h"
#include "view/view_harness.h"
#include "view/view_manager.h"

namespace {

#define REQUIRE_TOOL(name)                                                                      \
  if (!HaveTool(name)) {                                                                        \
    if (std::getenv("CI")) FAIL() << name << " is not installed (scripts/deps.sh installs it)"; \
    GTEST_SKIP() << name << " is not installed";                                                \
  }

std::string ReadFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

uint32_t U32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// A 24-bit BMP file as a raster.
Raster ReadBmp(const std::string& name) {
  const std::string b = ReadFile(name);
  Raster r;
  if (b.size() < 54) return r;
  const int w = int(U32(b, 18)), h = int(U32(b, 22));
  r.Resize(w, h);
  const size_t row = (size_t(w) * 3 + 3) / 4 * 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t at = U32(b, 10) + size_t(h - 1 - y) * row + size_t(x) * 3;
      r.SetPixel(x, y, PackColor(uint8_t(b[at + 2]), uint8_t(b[at + 1]), uint8_t(b[at])));
    }
  return r;
}

// A binary PPM file (as pdftoppm writes it) as a raster.
Raster ReadPpm(const std::string& name) {
  const std::string b = ReadFile(name);
  Raster r;
  int w = 0, h = 0, max = 0, used = 0;
  if (std::sscanf(b.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255) return r;
  const size_t at = size_t(used) + 1;
  if (b.size() < at + size_t(w) * size_t(h) * 3) return r;
  r.Resize(w, h);
  for (int y = 0; y < h; ++y) std::memcpy(r.Row(y), b.data() + at + size_t(y) * r.Stride(), r.Stride());
  return r;
}

// The mean difference of the colour channels of `a` and the part of `b`
// whose top left corner is `at`; -1 when `b` does not hold `a`.
double MeanDifference(const Raster& a, const Raster& b, PixelPoint at = {}) {
  if (a.Width() <= 0 || at.x + a.Width() > b.Width() || at.y + a.Height() > b.Height()) return -1;
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 3; ++x) sum += std::abs(int(a.Row(y)[x]) - int(b.Row(y + at.y)[at.x * 3 + x]));
  return sum / (double(a.Width()) * a.Height() * 3);
}

class OutputFilesTest : public ::testing::Test {
 protected:
  TempDir dir;
  DeviceSettingsKept keptDevices;
  FakeDevice device;
  MacroTable macros;
  ModelInterpreter interp{&macros, &device};
  ModelApp app{&interp};

  void SetUp() override {
    InstallProgramSubsystems(interp.TheModel());
    app.Identity();
    interp.SetApp(&app);
    // No print service answers: the default printer is missing everywhere.
    setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
  }
  void TearDown() override {
    unsetenv("CUPS_SERVER");
    app.New();
    ResetRestoreVersions();
    InstallPlotItemLists(nullptr);
  }

  std::string Run(std::initializer_list<const char*> lines) {
    RunLines(interp, device, lines);
    return device.Take();
  }
  // The model the pictures show, without the caption's time stamp.
  void Model() { Run({"gen zone brick size 3 3 3", "plot add grid", "plot set caption off"}); }
  static int LeftOvers() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      n += entry.path().filename().string().rfind("KWR", 0) == 0;
    return n;
  }
};

// ---------------------------------------------------------------------------
// AVI movies

TEST_F(OutputFilesTest, AviMovieIsOneStreamOfItsFramesAtTheFrameRate) {
  REQUIRE_TOOL("ffprobe");
  REQUIRE_TOOL("ffmpeg");
  Model();
  EXPECT_EQ(Run({"set movie avi frameperiod 40 size 320 240 file m", "movie start snap snap snap finish",
                 "set movie avi size 641 481 file odd", "movie start snap finish"}),
            "Terrax>set movie avi frameperiod 40 size 320 240 file m\nTerrax>movie start snap snap snap finish\n"
            "Terrax>set movie avi size 641 481 file odd\nTerrax>movie start snap finish\n");
  std::string out;
  const char* probe =
      "ffprobe -v error -count_frames -show_entries stream=codec_type,width,height,r_frame_rate,nb_read_frames "
      "-of default=nw=1 ";
  ASSERT_EQ(RunTool(std::string(probe) + "m.AVI", out), 0) << out;
  EXPECT_EQ(out, "codec_type=video\nwidth=320\nheight=240\nr_frame_rate=25/1\nnb_read_frames=3\n");
  ASSERT_EQ(RunTool(std::string(probe) + "odd.AVI", out), 0) << out;
  EXPECT_EQ(out, "codec_type=video\nwidth=641\nheight=481\nr_frame_rate=25/1\nnb_read_frames=1\n");
  EXPECT_EQ(RunTool("ffprobe -v error -show_entries packet=flags -of csv=p=0 m.AVI", out), 0);
  EXPECT_EQ(out, "K_\nK_\nK_\n") << "every frame a key frame";

  // The first frame is the view's picture, within the error of JPEG coding.
  Run({"set plot bmp size 320 240", "plot hardcopy file f.bmp"});
  ASSERT_EQ(RunTool("ffmpeg -v error -i m.AVI -frames:v 1 -f image2 -vcodec ppm -y f0.ppm", out), 0) << out;
  const Raster frame = ReadPpm("f0.ppm"), hardcopy = ReadBmp("f.bmp");
  ASSERT_EQ(frame.Width(), 320);
  const double difference = MeanDifference(hardcopy, frame);
  EXPECT_GE(difference, 0);
  EXPECT_LT(difference, 2.0);
  EXPECT_EQ(LeftOvers(), 0);
}

// FFmpeg comes with the first movie, not with the program: its libraries
// cost every start a quarter of a second. (Each test runs in a process of
// its own under ctest; a whole run of this program may have made a movie.)
TEST_F(OutputFilesTest, FFmpegIsLoadedWithTheFirstMovie) {
  const auto loaded = [] { return Has(ReadFile("/proc/self/maps"), "libavformat.so"); };
  if (loaded()) GTEST_SKIP() << "a movie was made before in this process";
  Model();
  Run({"set plot bmp size 64 48", "plot hardcopy file f.bmp", "set movie avi size 64 48 file m"});
  EXPECT_FALSE(loaded());
  EXPECT_EQ(Run({"movie start snap finish"}), "Terrax>movie start snap finish\n");
  EXPECT_TRUE(loaded());
  EXPECT_GT(ReadFile("m.AVI").size(), 0u);
}

// A movie that cannot be written stops with a message and leaves no file.
TEST_F(OutputFilesTest, AviMovieThatCannotBeWrittenStopsAndLeavesNothing) {
  Model();
  std::string out = Run({"set movie avi file nofolder/m", "movie start"});
  EXPECT_TRUE(Has(out, "*** ")) << out;
  EXPECT_FALSE(TheOutputDevices().Avi().Recording());

  out = Run({"set movie avi size 0 240 file zero", "movie start"});
  EXPECT_TRUE(Has(out, "*** Could not start AVI movie zero.AVI (")) << out;
  EXPECT_FALSE(std::filesystem::exists("zero.AVI"));

  // A disk that fills: files may grow to 64 KiB, and a growing file is refused.
  Run({"set movie avi size 640 480 file full", "movie start"});
  ASSERT_TRUE(TheOutputDevices().Avi().Recording());
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  std::string failed;
  for (int i = 0; i < 40 && !Has(failed, "***"); ++i) failed = Run({"movie snap"});
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(Has(failed, "*** Could not write a frame to AVI file full.AVI (")) << failed;
  EXPECT_TRUE(Has(failed, "); the movie has been stopped\n")) << failed;
  EXPECT_FALSE(TheOutputDevices().Avi().Recording());
  EXPECT_FALSE(std::filesystem::exists("full.AVI"));
  EXPECT_EQ(LeftOvers(), 0);
  EXPECT_EQ(Run({"movie finish"}), "Terrax>movie finish\n") << "nothing left to finish";
}

// A hardcopy on the AVI device (SET PLOT AVI) is refused before any file
// is made: the device draws movie frames only. No movie is left open, so
// frames snapped later do not go into a hardcopy's file, and no temporary
// file is left.
TEST_F(OutputFilesTest, AHardcopyOnTheAviDeviceLeavesNoMovieBehind) {
  Model();
  EXPECT_TRUE(Has(Run({"set plot avi size 64 48 file h", "plot hardcopy"}),
                  "*** AVI is a movie format: record it with MOVIE, or choose a plot device with SET PLOT\n"));
  EXPECT_FALSE(TheOutputDevices().Avi().Recording());
  EXPECT_EQ(LeftOvers(), 0);
  EXPECT_EQ(Run({"set movie avi size 64 48 file m", "movie snap snap finish"}),
            "Terrax>set movie avi size 64 48 file m\nTerrax>movie snap snap finish\n");
  EXPECT_FALSE(std::filesystem::exists("h.AVI"));
  EXPECT_FALSE(std::filesystem::exists("m.AVI")) << "no movie was started";
  // A movie started afterwards holds its own frames.
  Run({"movie start snap snap finish"});
  EXPECT_TRUE(Has(ReadFile("m.AVI"), "idx1"));
  EXPECT_FALSE(std::filesystem::exists("h.AVI"));
}

// A movie being recorded keeps its file: a hardcopy on the AVI device (SET
// MOVIE AVI makes it the hardcopy device) or a second MOVIE START does not
// end it and empty the file it is written to.
TEST_F(OutputFilesTest, AHardcopyDuringAnAviMovieLeavesTheMovie) {
  REQUIRE_TOOL("ffprobe");
  Model();
  Run({"set movie avi size 64 48 file m", "movie start snap snap"});
  const std::string out = Run({"plot hardcopy", "movie start snap", "movie finish"});
  EXPECT_FALSE(Has(out, "overwritten")) << out;
  EXPECT_FALSE(TheOutputDevices().Avi().Recording());
  EXPECT_EQ(LeftOvers(), 0);
  std::string frames;
  ASSERT_EQ(
      RunTool("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of default=nw=1 m.AVI", frames), 0)
      << frames;
  EXPECT_EQ(frames, "nb_read_frames=3\n");
  // So does a movie that no frame has taken up yet.
  Run({"movie start", "plot hardcopy", "movie snap finish"});
  ASSERT_EQ(
      RunTool("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of default=nw=1 m.AVI", frames), 0)
      << frames;
  EXPECT_EQ(frames, "nb_read_frames=1\n");
}

// NEW ends a movie being recorded, an AVI movie also when SET MOVIE has
// chosen the DCX device since: the movie file is complete, and frames of the
// next model do not go into it.
TEST_F(OutputFilesTest, NewEndsTheAviMovieWhateverMovieTypeIsChosen) {
  REQUIRE_TOOL("ffprobe");
  Model();
  Run({"set movie avi size 64 48 file m", "movie start snap snap", "set movie dcx file d", "new"});
  EXPECT_FALSE(TheOutputDevices().Avi().Recording());
  EXPECT_EQ(LeftOvers(), 0);
  std::string out;
  ASSERT_EQ(RunTool("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of default=nw=1 m.AVI", out),
            0)
      << out;
  EXPECT_EQ(out, "nb_read_frames=2\n");
  Model();
  Run({"set movie avi size 64 48 file m", "movie snap finish"});
  ASSERT_EQ(RunTool("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of default=nw=1 m.AVI", out),
            0)
      << out;
  EXPECT_EQ(out, "nb_read_frames=2\n") << "no frame of the new model";
}

// NEW ends the movie being recorded; when its file cannot be completed (the
// disk fills as the index is written) that is reported, and NEW still
// clears the whole model: the program no longer ends with a fatal error.
TEST_F(OutputFilesTest, NewGoesOnWhenTheAviMovieCannotBeCompleted) {
  Model();
  Run({"title kept", "set movie avi size 64 48 file m", "movie start snap snap"});
  uintmax_t written = 0;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (entry.path().filename().string().rfind("KWR", 0) == 0) written = entry.file_size();
  ASSERT_GT(written, 0u) << "the movie's frames are in its temporary file";
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit full = saved;
  full.rlim_cur = written;
  setrlimit(RLIMIT_FSIZE, &full);
  EXPECT_NO_THROW(app.New());
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  const std::string out = device.Take();
  EXPECT_TRUE(Has(out, "*** Could not complete AVI file m.AVI (")) << out;
  EXPECT_FALSE(TheOutputDevices().Avi().Recording());
  EXPECT_EQ(TheOutputDevices().Movie(), 0);
  EXPECT_TRUE(JobTitle().IsEmpty()) << "the rest of the model was cleared";
  EXPECT_EQ(LeftOvers(), 0);
  EXPECT_FALSE(std::filesystem::exists("m.AVI"));
}

// ---------------------------------------------------------------------------
// Where plot files go

// A plot file named by a symbolic link is written to the file the link leads
// to, and the link stays; a pipe is written into and stays a pipe, also when
// the plot cannot be completed in it.
TEST_F(OutputFilesTest, PlotFilesGoThroughLinksAndIntoPipes) {
  Model();
  std::filesystem::create_directory("kept");
  const char* const kinds[] = {"bmp", "pcx", "emf", "avi", "dcx"};
  for (const char* kind : kinds) {
    const std::string target = std::string("kept/old.") + kind;
    std::ofstream(target) << "an earlier plot";
    std::filesystem::create_symlink(target, std::string("p.") + kind);
  }
  const std::string out =
      Run({"set plot bmp size 64 48", "plot hardcopy file p.bmp", "set plot pcx size 64 48", "plot hardcopy file p.pcx",
           "set plot metafile", "plot hardcopy file p.emf", "set movie avi size 64 48 file p.avi",
           "movie start snap finish", "set movie dcx size 64 48 file p.dcx", "movie start snap finish"});
  EXPECT_FALSE(Has(out, "***")) << out;
  const struct {
    const char* kind;
    std::string start;
  } files[] = {{"bmp", "BM"},
               {"pcx", "\x0A\x05"},
               {"emf", std::string("\x01\0\0\0", 4)},
               {"avi", "RIFF"},
               {"dcx", "\xB1\x68\xDE\x3A"}};
  for (const auto& file : files) {
    const std::string link = std::string("p.") + file.kind;
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
    const std::string written = ReadFile(std::string("kept/old.") + file.kind);
    EXPECT_EQ(written.substr(0, file.start.size()), file.start) << link;
  }

  for (const char* name : {"pipe.bmp", "pipe.emf"}) ASSERT_EQ(mkfifo(name, 0600), 0);
  // The test holds each pipe open, so that the plot neither waits for a
  // reader nor fills the pipe.
  const int bmp = open("pipe.bmp", O_RDWR | O_NONBLOCK), emf = open("pipe.emf", O_RDWR | O_NONBLOCK);
  ASSERT_GE(bmp, 0);
  ASSERT_GE(emf, 0);
  EXPECT_FALSE(Has(Run({"set plot bmp size 8 8", "plot hardcopy file pipe.bmp"}), "***"));
  char bytes[512] = {};
  EXPECT_EQ(read(bmp, bytes, sizeof bytes), 54 + 8 * 24);
  EXPECT_EQ(std::string(bytes, 2), "BM");
  // A metafile's header is written last, at its start: a pipe cannot take it.
  EXPECT_TRUE(Has(Run({"set plot metafile", "plot hardcopy file pipe.emf"}), "*** Error writing file pipe.emf\n"));
  close(bmp);
  close(emf);
  for (const char* name : {"pipe.bmp", "pipe.emf"}) EXPECT_TRUE(std::filesystem::is_fifo(name)) << name;
  EXPECT_EQ(LeftOvers(), 0);
}

// ---------------------------------------------------------------------------
// Enhanced metafiles

TEST_F(OutputFilesTest, MetafileRecordsRunFromHeaderToEndOfFile) {
  Model();
  EXPECT_TRUE(Has(Run({"set plot metafile size 300 200", "plot print information"}),
                  "        Name: Win32 Enhanced MetaFile Driver\nVirtual Size: (640,480)\n"));
  EXPECT_EQ(Run({"plot hardcopy file v"}),
            "Terrax>plot hardcopy file v\n--- Creating Windows Enhanced Metafile v.EMF\n");
  EXPECT_TRUE(Has(Run({"set plot metafile", "plot print information"}), "Virtual Size: (640,480)\n"));

  const std::string b = ReadFile("v.EMF");
  ASSERT_GE(b.size(), 108u);
  EXPECT_EQ(U32(b, 0), 1u) << "the header first";
  EXPECT_EQ(U32(b, 40), 0x464D4520u);
  EXPECT_EQ(U32(b, 48), b.size()) << "the size of the file";
  const int32_t left = int32_t(U32(b, 8)), top = int32_t(U32(b, 12)), right = int32_t(U32(b, 16)),
                bottom = int32_t(U32(b, 20));
  EXPECT_TRUE(left >= 0 && top >= 0 && left <= right && top <= bottom && right < 640 && bottom < 480)
      << left << " " << top << " " << right << " " << bottom;
  // The records, each a type and a size that leads to the next.
  size_t at = 0;
  uint32_t records = 0, last = 0, lines = 0, pens = 0;
  bool sizesSound = true;
  while (at + 8 <= b.size()) {
    const uint32_t type = U32(b, at), size = U32(b, at + 4);
    if (size < 8 || size % 4 || at + size > b.size()) {
      sizesSound = false;
      break;
    }
    lines += type == 54 || type == 4;  // a line, a polyline
    pens += type == 38;
    last = type;
    ++records;
    at += size;
  }
  EXPECT_TRUE(sizesSound) << "record at " << at;
  EXPECT_EQ(at, b.size());
  EXPECT_EQ(last, 14u) << "the end-of-file record last";
  EXPECT_EQ(U32(b, at - 4), 20u);
  EXPECT_EQ(U32(b, 52), records);
  EXPECT_GT(lines, 10u) << "the grid's lines";
  EXPECT_GT(pens, 0u);
  // The description, in UTF-16.
  const size_t description = U32(b, 64);
  EXPECT_EQ(b.substr(description, 6), std::string("T\0e\0r\0", 6));
}

TEST_F(OutputFilesTest, ClipboardWithoutDisplayIsNotAvailable) {
  Model();
  EXPECT_EQ(
      Run({"plot clipboard"}),
      "Terrax>plot clipboard\n--- Sending Enhanced Metafile to Windows Clipboard\n*** Unable to open clipboard\n");
}

// ---------------------------------------------------------------------------
// The printer

TEST_F(OutputFilesTest, PrinterWithoutDefaultPrinterAndIntoAPdfFile) {
  Model();
  EXPECT_EQ(Run({"set plot windows", "plot hardcopy"}),
            "Terrax>set plot windows\nTerrax>plot hardcopy\n*** Unable to select default printer\n");
  REQUIRE_TOOL("pdftoppm");
  Run({"plot hardcopy file p.pdf"});
  std::string out;
  ASSERT_EQ(RunTool("pdftoppm -r 300 p.pdf page", out), 0) << out;
  // One letter page, landscape: the plot of 10 x 7.25 inches lies half an
  // inch from the left and bottom edges, as a bitmap of its size shows it.
  const Raster page = ReadPpm("page-1.ppm");
  EXPECT_FALSE(std::filesystem::exists("page-2.ppm"));
  ASSERT_EQ(page.Width(), 3300);
  ASSERT_EQ(page.Height(), 2550);
  const PrinterDevice& printer = TheOutputDevices().Printer();
  EXPECT_EQ(printer.Extent(), (PixelSize{3000, 2175}));
  EXPECT_EQ(printer.Origin(), (PixelPoint{150, 225}));
  Run({"set plot bmp size 3000 2175", "plot hardcopy file p.bmp"});
  const Raster plot = ReadBmp("p.bmp");
  const double difference = MeanDifference(plot, page, {150, 225});
  // The reader smooths the picture a little; a pixel off shows clearly.
  EXPECT_GE(difference, 0);
  EXPECT_LT(difference, 2.5);
  EXPECT_LT(difference + 0.5, MeanDifference(plot, page, {149, 224}));
  // A plot placed far beyond the sheet leaves it blank: the place saturates.
  EXPECT_EQ(Run({"set plot windows position 1e300 -1e300", "plot hardcopy file far.pdf"}),
            "Terrax>set plot windows position 1e300 -1e300\nTerrax>plot hardcopy file far.pdf\n");
  EXPECT_EQ(printer.Origin(), (PixelPoint{1 << 30, 2550 - 2175 + (1 << 30)}));
}

TEST(PrinterLayout, AutomaticSizeFollowsThePageAndGivenValuesStay) {
  struct Case {
    double pageWidth, pageHeight, sizeX, sizeY;
  };
  const Case cases[] = {{11.0, 8.5, 10.0, 7.25}, {8.5, 11.0, 7.5, 5.4375}, {11.69, 8.27, 9.6827586207, 7.02}};
  PrinterDevice printer;
  for (const Case& c : cases) {
    printer.ResetLayout(c.pageWidth, c.pageHeight);
    EXPECT_NEAR(printer.SizeX(), c.sizeX, 1e-9) << c.pageWidth;
    EXPECT_NEAR(printer.SizeY(), c.sizeY, 1e-9) << c.pageWidth;
    EXPECT_EQ(printer.PositionX(), 0.5);
  }
}

}  // namespace
