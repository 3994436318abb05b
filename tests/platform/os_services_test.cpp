#include "platform/os_services.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"

namespace {

TEST(PlatformTest, CommandsDoNotReadTheProgramsPipedInput) {
  if (StdinIsTerminal()) GTEST_SKIP() << "needs a pipe as standard input";
  std::string out;
  int fd = MakeUniqueFile(std::filesystem::temp_directory_path().string(), "terrax-test-", out);
  ASSERT_GE(fd, 0);
  RawClose(fd);
  EXPECT_EQ(RunShell(("cat > " + out).c_str(), nullptr), 0);
  EXPECT_EQ(std::filesystem::file_size(out), 0u);
  std::filesystem::remove(out);
  // No interactive shell without a terminal.
  EXPECT_EQ(RunShell("", "/bin/sh"), -1);
}

// A program started with its standard streams closed: the first file it
// opens must not take their numbers (its console output would go into the
// file); standard output takes output, standard input still fails to read.
TEST(PlatformTest, ClosedStandardStreamsKeepTheirNumbers) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int fd : {0, 1, 2}) close(fd);
    KeepStandardStreamsOpen();
    std::string name;
    const int file = MakeUniqueFile(dir, "terrax-test-", name);
    int failures = 0;
    if (file <= 2) failures |= 1;
    char c = 0;
    errno = 0;
    if (read(0, &c, 1) != -1 || errno != EBADF) failures |= 2;
    if (write(1, "x", 1) != 1 || write(2, "x", 1) != 1) failures |= 4;
    if (file >= 0) {
      RawClose(file);
      std::filesystem::remove(name);
    }
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PlatformTest, UniqueFilesAndRenaming) {
  std::string dir = std::filesystem::temp_directory_path().string();
  std::string a, b;
  int fa = MakeUniqueFile(dir, "KWR", a);
  int fb = MakeUniqueFile(dir, "KWR", b);
  ASSERT_GE(fa, 0);
  ASSERT_GE(fb, 0);
  EXPECT_NE(a, b);
  EXPECT_TRUE(RawWrite(fa, "x", 1));
  RawClose(fa);
  RawClose(fb);
  EXPECT_TRUE(RenamePath(a.c_str(), b.c_str()));
  EXPECT_FALSE(PathExists(a.c_str()));
  EXPECT_EQ(PathSize(b.c_str()), 1);
  EXPECT_TRUE(RemovePath(b.c_str()));
  EXPECT_EQ(PathSize(b.c_str()), -1);
}

TEST(PlatformTest, DirectoriesAreNoFiles) {
  RawOpenMode m;
  m.read = true;
  EXPECT_EQ(RawOpen("/", m), -1);
}

// SAVE compares its size with this figure: a pseudo file system such as
// /proc has no blocks and must not read as a full disk.
TEST(PlatformTest, FreeBytesUnknownWithoutBlockAccounting) {
  if (!std::filesystem::is_directory("/proc/self")) GTEST_SKIP() << "no /proc";
  EXPECT_EQ(FreeBytesAt("/proc"), UINT64_MAX);
  EXPECT_EQ(FreeBytesAt("/no/such/folder"), UINT64_MAX);
  EXPECT_LT(FreeBytesAt("."), UINT64_MAX);
}

TEST(PlatformTest, EnvironmentSetAndRemove) {
  EXPECT_TRUE(SetEnvironment("TERRAX_PLATFORM_TEST", "v"));
  bool found = false;
  EXPECT_EQ(GetEnvironment("TERRAX_PLATFORM_TEST", &found), "v");
  EXPECT_TRUE(found);
  EXPECT_TRUE(SetEnvironment("TERRAX_PLATFORM_TEST", nullptr));
  EXPECT_EQ(GetEnvironment("TERRAX_PLATFORM_TEST", &found), "");
  EXPECT_FALSE(found);
}

}  // namespace
