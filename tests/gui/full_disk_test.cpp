// Every file writer on a full disk (every write fails): the error is
// reported with the user's file name, the old file is kept as it was, and
// no temporary file is left beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/program_fixture.h"

namespace {

struct WriterCase {
  const char* name;
  std::vector<std::string> setup;
  std::vector<std::string> command;
  const char* file;
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

class FullDiskTest : public ProgramTest, public ::testing::WithParamInterface<WriterCase> {
 protected:
  void TearDown() override {
    SetWriteFailure(false);
    ProgramTest::TearDown();
  }

  static std::vector<std::string> Folder() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    return names;
  }
};

const std::vector<std::string> kColumn = {"gen zone brick size 1 1 4",
                                          "model mohr",
                                          "prop bulk 5e7 shear 3e7 coh 1e4 fric 30 ten 1e10 density 2000",
                                          "fix x y z range z -0.1 0.1",
                                          "set gravity 10",
                                          "history unbal",
                                          "step 20"};

TEST_P(FullDiskTest, OldFileKeptAndErrorReported) {
  const WriterCase& c = GetParam();
  Run(c.setup);
  const std::string old = "the old file\n";
  TempDir::Write(c.file, old);
  const std::vector<std::string> before = Folder();
  SetWriteFailure(true);
  const std::string out = Run(c.command);
  SetWriteFailure(false);
  EXPECT_NE(out.find(std::string("Error writing file ") + c.file), std::string::npos) << out;
  EXPECT_EQ(TempDir::Read(c.file), old);
  EXPECT_EQ(Folder(), before);
  // With room again the same command writes the file.
  Run(c.command);
  EXPECT_NE(TempDir::Read(c.file), old);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, FullDiskTest,
    ::testing::Values(
        WriterCase{"save", kColumn, {"save m.sav"}, "m.sav"},
        WriterCase{"expgrid", kColumn, {"expgrid g.Terrax"}, "g.Terrax"},
        WriterCase{"history", kColumn, {"history write 1 file h.his"}, "h.his"},
        WriterCase{"postscript", kColumn, {"set plot postscript", "plot hardcopy file p.ps overwrite"}, "p.ps"},
        WriterCase{"printer file", kColumn, {"set plot windows", "plot hardcopy file w.prn"}, "w.prn"},
        WriterCase{"track",
                   {"config fluid", "gen zone brick size 1 1 4", "model elastic", "model fl_isotropic",
                    "prop perm 1e-10 poros 0.3", "set track on", "track 0.5 0.5 2.5"},
                   {"track write"},
                   "Terrax.trk"},
        WriterCase{"zolt",
                   {"def zwrite\n  array a(2)\n  a(1) = 'one'\n  a(2) = 'two'\n  s = open('z.txt', 1, 1)\n"
                    "  s = write(a, 2)\n  s = close\nend"},
                   {"zwrite"},
                   "z.txt"},
        WriterCase{"body", {"body add brick", "body set name cube"}, {"body write cube.dat overwrite"}, "cube.dat"}),
    [](const ::testing::TestParamInfo<WriterCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

// The log is appended to: what it held stays, and a write that fails, as
// the log fills or as it is closed at the end of the run, is said on the
// console once.
TEST_F(ProgramTest, LogThatCannotBeWrittenIsReported) {
  for (int count : {3, 3000}) {
    TempDir::Write("run.log", "earlier\n");
    std::vector<std::string> lines{"set logfile run.log", "set log on"};
    lines.insert(lines.end(), static_cast<size_t>(count), "print version");
    SetWriteFailure(true);
    const std::string out = Run(lines);
    SetWriteFailure(false);
    const std::string message = "*** Error writing file run.log\n";
    const size_t at = out.find(message);
    EXPECT_NE(at, std::string::npos) << count << out.substr(0, 400);
    EXPECT_EQ(out.find(message, at + 1), std::string::npos) << count;
    EXPECT_EQ(TempDir::Read("run.log"), "earlier\n") << count;
  }
}

}  // namespace
