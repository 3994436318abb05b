/*
 * Tests what the program asks of its surroundings: version text, time stamps, install folder,
 * directories, file searches, disk space and shell commands. Much of this is state of the whole
 * process, such as Identity(), environment variables and the current folder, so the order of
 * setting, checking and putting back matters. TempDir gives the file tests a fresh current folder,
 * which is why they use relative names.
 */
#include "base/system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "base/app.h"
#include "base/temp_dir.h"

namespace {

TEST(SystemTest, VersionString) {
  // A copy, while id below refers to the shared identity itself; assigning the copy at the end
  // undoes the changes.
  ProgramIdentity saved = Identity();
  ProgramIdentity& id = Identity();
  id.versionNumber = 3.0f;
  id.updateNumber = 261;
  id.releaseKind = 0;
  EXPECT_STREQ(VersionString().c_str(), "3.00-261");
  id.updateNumber = 5;
  EXPECT_STREQ(VersionString().c_str(), "3.00-005");
  id.releaseKind = 2;
  id.betaNumber = 4;
  EXPECT_STREQ(VersionString().c_str(), "3.00-005 Beta 4");
  // betaNumber is still 4 here, yet only the number belonging to the release kind is shown.
  id.releaseKind = 1;
  id.alphaNumber = 9;
  EXPECT_STREQ(VersionString().c_str(), "3.00-005 Alpha 9");
  id = saved;
}

TEST(SystemTest, TimeStampReordersTheCalendarText) {
  setenv("TZ", "UTC", 1);
  // Makes the C library take up the changed TZ; the expected text holds for UTC only.
  tzset();
  // 9 December 2026, 10:08:30 UTC.
  const int64_t t = 1796810910;
  EXPECT_STREQ(System::CalendarText(t).c_str(), "Wed Dec  9 10:08:30 2026\n");
  // The time moves to the front and the newline goes, which leaves 24 of the 25 characters.
  EXPECT_STREQ(System::TimeStamp(t).c_str(), "10:08:30 Wed Dec  9 2026");
  EXPECT_EQ(System::TimeStamp(0).Length(), 24);
  unsetenv("TZ");
  tzset();
}

TEST(SystemTest, HomeDirectoryFromTheEnvironmentThenTheConfigFile) {
  TempDir dir;
  std::string home = dir.Path().string();
  setenv("HOME", home.c_str(), 1);
  setenv("OLVENA", "/from/env", 1);
  EXPECT_STREQ(GetInstallDirectory().c_str(), "/from/env");
  EXPECT_STREQ(HomeDirectory().c_str(), "/from/env");
  unsetenv("OLVENA");
  // HOME is the fresh folder without a config file yet, so the last resort is the current folder.
  EXPECT_STREQ(GetInstallDirectory().c_str(), ".");
  const std::string prog = Identity().lowerName.str();
  std::filesystem::create_directories(home + "/.config/" + prog);
  // The comment and the other key must be skipped, and the carriage return must not end up in the
  // path.
  TempDir::Write(home + "/.config/" + prog + "/" + prog + ".conf", "# settings\nOTHER=1\nOLVENA=/from/conf\r\n");
  EXPECT_STREQ(GetInstallDirectory().c_str(), "/from/conf");
}

TEST(SystemTest, Directories) {
  TempDir dir;
  std::filesystem::create_directory("sub");
  String here = System::CurrentDirectory();
  EXPECT_EQ(here.GetAt(here.Length() - 1), '/');
  EXPECT_TRUE(System::ChangeDirectory("sub/"));
  EXPECT_STREQ(System::CurrentDirectory().c_str(), (here + "sub/").c_str());
  // A failed change leaves the current folder as it was.
  EXPECT_FALSE(System::ChangeDirectory("/nonexistent/dir"));
  EXPECT_STREQ(System::CurrentDirectory().c_str(), (here + "sub/").c_str());
  EXPECT_TRUE(System::ChangeDirectory(".."));
  EXPECT_TRUE(System::ChangeDirectory("/"));
  // The root gets no second slash.
  EXPECT_STREQ(System::CurrentDirectory().c_str(), "/");
  EXPECT_TRUE(System::ChangeDirectory(here));
}

TEST(SystemTest, FilesSearchesAndDiskSpace) {
  TempDir dir;
  TempDir::Write("b.dat", "");
  TempDir::Write("a.dat", "");
  TempDir::Write("c.sav", "");
  std::filesystem::create_directory("d.dat");
  System s;
  // Names come sorted, although b.dat was written first, and the folder d.dat is left out.
  EXPECT_STREQ(s.FindFirst("*.dat").c_str(), "a.dat");
  EXPECT_STREQ(s.FindFirst("*.sav").c_str(), "");  // a search is running
  // The refused FindFirst did not disturb the running search.
  EXPECT_STREQ(s.FindNext().c_str(), "b.dat");
  EXPECT_STREQ(s.FindNext().c_str(), "");
  EXPECT_FALSE(s.Searching());
  // 0x10 adds folders to the files instead of selecting folders alone.
  EXPECT_STREQ(s.FindFirst("*.dat", 0x10).c_str(), "a.dat");
  s.FindNext();
  EXPECT_STREQ(s.FindNext().c_str(), "d.dat");
  // The search has returned d.dat but not yet met its end, so it still counts as running; without
  // closing it, the next FindFirst would give an empty name for that reason alone.
  s.FindClose();
  EXPECT_STREQ(s.FindFirst("*.none").c_str(), "");

  EXPECT_EQ(System::Remove("c.sav"), 0);
  EXPECT_EQ(System::Remove("c.sav"), -1);
  EXPECT_EQ(System::Remove(""), -1);

  // Free space is asked of the folder that would hold the file; it is a
  // 64-bit figure and not capped at 4 GB.
  // Other processes may write between the two questions: the same folder
  // answers the same figure within a few megabytes.
  uint64_t free = System::FreeDiskSpace("new.sav");
  EXPECT_GT(free, 0u);
  // Converted before subtracting, since an unsigned difference would wrap around when the second
  // figure is smaller.
  const double difference = static_cast<double>(System::FreeDiskSpace(".")) - static_cast<double>(free);
  EXPECT_LT(std::abs(difference), 64.0 * 1024 * 1024);
}

TEST(SystemTest, ShellRunsACommandAndRestoresPrompt) {
  TempDir dir;
  setenv("PROMPT", "before", 1);
  EXPECT_TRUE(System::Shell("echo made > out.txt; echo \"$PROMPT\" >> out.txt"));
  // The command sees a PROMPT of its own. The shell does not expand the value again, so $p and $g
  // arrive as they are.
  EXPECT_EQ(TempDir::Read("out.txt"), "made\n$i[]_$p$g\n");
  EXPECT_STREQ(System::GetEnv("PROMPT").c_str(), "before");
  unsetenv("PROMPT");
  // With no PROMPT beforehand, nothing of the command's value may remain.
  EXPECT_TRUE(System::Shell("true"));
  EXPECT_STREQ(System::GetEnv("PROMPT").c_str(), "");
}

}  // namespace
