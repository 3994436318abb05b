// The terminal device on a pseudo-terminal.
#include "platform/terminal_device.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>

namespace {

// How long a test waits for another process to get somewhere: long enough
// for a machine under heavy load, short enough that a hang still fails.
constexpr auto kPatience = std::chrono::seconds(30);

// Waits until the process sleeps (in a system call) with no signal waiting
// for it, or has ended; false if it did neither in time.
bool WaitUntilAsleep(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  for (const auto deadline = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < deadline;
       usleep(1000)) {
    std::ifstream status(path);
    std::string line;
    char state = '?';
    bool signalled = false;
    while (std::getline(status, line)) {
      if (line.rfind("State:", 0) == 0 && line.size() > 7) state = line[7];
      if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
        signalled |= std::strtoull(line.c_str() + 7, nullptr, 16) != 0;
    }
    if (!signalled && (state == 'S' || state == 'Z')) return true;
  }
  return false;
}

// A second Ctrl-C, a hang-up, a kill or Ctrl-\ ends the program; the
// terminal must not be left without line editing and echo.
TEST(TerminalTest, EndingSignalsRestoreTheTerminalBeforeEnding) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(slave, STDIN_FILENO);
      const rlimit noCore{0, 0};  // Ctrl-\ would leave a core file
      setrlimit(RLIMIT_CORE, &noCore);
      TerminalDevice terminal;  // puts the terminal into its running mode
      InstallInterruptHandler();
      if (signal == SIGINT) std::raise(SIGINT);  // the first one is only noted
      std::raise(signal);
      _exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
    termios t{};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_NE(t.c_lflag & ICANON, 0u) << signal;
    EXPECT_NE(t.c_lflag & ECHO, 0u) << signal;
    close(master);
    close(slave);
  }
}

// A write past the file-size limit (ulimit -f) fails with EFBIG, which the
// file layer reports as a write error, instead of the signal ending the
// program: a SAVE past the limit once killed the run and left its scratch
// file behind.
TEST(TerminalTest, WritePastTheFileSizeLimitFailsInsteadOfEndingTheProgram) {
  char name[] = "/tmp/KWRfsizeXXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit small{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &small);
    InstallInterruptHandler();
    static char block[4096] = {};
    const bool first = write(fd, block, sizeof block) == static_cast<ssize_t>(sizeof block);
    const bool refused = write(fd, block, sizeof block) < 0 && errno == EFBIG;
    _exit(first && refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(fd);
  unlink(name);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Ctrl-C while the program waits for its next piped line stands for ESC:
// the line that follows is still read, the input has not ended.
TEST(TerminalTest, InterruptWhileWaitingForPipedInputDoesNotEndTheInput) {
  int input[2], ready[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(input[0], STDIN_FILENO);
    close(input[1]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    TerminalDevice terminal;
    InstallInterruptHandler();
    (void)!write(ready[1], "r", 1);
    std::string line;
    bool read = terminal.ReadLine(line, "", "");
    _exit(read && line == "print version" && TakeInterrupt() ? 0 : 1);
  }
  close(input[0]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_TRUE(WaitUntilAsleep(pid));  // the child now waits in its read
  kill(pid, SIGINT);
  // The child has taken the signal: it waits in its read again, or, had it
  // taken the interrupt for the end of its input, it is gone.
  ASSERT_TRUE(WaitUntilAsleep(pid));
  auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(write(input[1], "print version\n", 14), 14);
  std::signal(SIGPIPE, oldPipe);
  close(input[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(ready[0]);
  close(ready[1]);
}

// What a child's device writes to standard output and standard error, each
// a pipe or, when `outputPty`, standard output a pseudo-terminal.
struct ChildOutput {
  std::string out, err;
};
template <class Child>
ChildOutput RunWriter(bool outputPty, Child child) {
  int out[2] = {-1, -1}, err[2] = {-1, -1}, master = -1, slave = -1;
  if (outputPty) {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);  // the bytes as written, no new-line translation
    tcsetattr(slave, TCSANOW, &raw);
  } else if (pipe(out) != 0) {
    return {};
  }
  if (pipe(err) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(outputPty ? slave : out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    {
      TerminalDevice terminal;
      child(terminal);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
  }
  const int fromOut = outputPty ? master : out[0];
  for (int fd : {slave, out[1], err[1]})
    if (fd >= 0) close(fd);
  ChildOutput result;
  pollfd fds[2] = {{fromOut, POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && poll(fds, 2, 10000) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[256];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(fromOut);
  close(err[0]);
  return result;
}

// A "please wait" line taken back leaves nothing behind it: a terminal
// erases it with its control sequence, a file or pipe never receives it.
TEST(TerminalTest, AnErasedLineLeavesNoBlanksBehind) {
  auto writer = [](TerminalDevice& t) {
    t.Write("Saving file... please wait");
    t.EraseLine(26);
    t.Write("Terrax>new\n");
  };
  EXPECT_EQ(RunWriter(false, writer).out, "Terrax>new\n");
  EXPECT_EQ(RunWriter(true, writer).out, "Saving file... please wait\r\033[KTerrax>new\n");
}

// A status line that shrinks as it overwrites itself (a factor-of-safety
// bracket going from [ 3.06 3.25 ] to [ 3.16 3.2 ]) keeps nothing of the
// longer text in a file or pipe, as on a terminal.
TEST(TerminalTest, AShorterStatusLineLeavesNothingOfTheLongerOne) {
  auto writer = [](TerminalDevice& t) {
    t.Write(" 28977  79% 15  [ 3.06 3.25 ]\r");
    t.Write(" 19522  53% 20  [ 3.16 3.2 ]\r");
    t.Write("\n*** Factor of Safety is: 3.20\n");
  };
  EXPECT_EQ(RunWriter(false, writer).out, " 19522  53% 20  [ 3.16 3.2 ]\n*** Factor of Safety is: 3.20\n");
}

// A title names the file being called, which may hold any byte: an escape
// or bell in the name must not end the title's sequence and have the rest
// of the name taken as the terminal's own commands.
TEST(TerminalTest, TitlesLeaveControlCharactersOut) {
  EXPECT_EQ(TitleSequence("slope.dat"), "\033]0;slope.dat\007");
  EXPECT_EQ(TitleSequence("a\007\033[2Jb\x7f\n\xc3\xa4.dat"), "\033]0;a[2Jb\xc3\xa4.dat\007");
}

// With standard output and standard error both files or pipes, a line that
// keeps overwriting itself past the status interval is copied to standard
// error as a line of its own; a finished line is not, nor is anything when
// the copies are off.
TEST(TerminalTest, ABatchRunCopiesALongStatusLineToStandardError) {
  auto writer = [](TerminalDevice& t) {
    t.Write("Cycling...\r");
    for (int step = 1; step <= 4; ++step) {
      usleep(60000);
      t.Write(("  step " + std::to_string(step) + "      \r").c_str());
    }
    t.Write("\nEnding\n");
  };
  for (const char* seconds : {"0.1", "0"}) {
    setenv("TERRAX_STATUS_SECONDS", seconds, 1);
    const ChildOutput run = RunWriter(false, writer);
    EXPECT_EQ(run.out, "  step 4      \nEnding\n") << seconds;
    if (std::string(seconds) == "0") {
      EXPECT_EQ(run.err, "");
      continue;
    }
    // Which steps are copied depends on the machine's pace: at least one,
    // each a whole line without the blanks that pad it.
    std::regex copies("(  step [1-4]\n)+");
    EXPECT_TRUE(std::regex_match(run.err, copies)) << run.err;
    EXPECT_LE(run.err.size(), std::string("  step 1\n").size() * 4) << run.err;
  }
  unsetenv("TERRAX_STATUS_SECONDS");
}

// The prompt on a pseudo-terminal: line editing, the history, a lone ESC,
// and keys typed while a command runs (kept for the prompt, ESC stops).
class TerminalPromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(pipe(go_), 0);
    ASSERT_EQ(pipe(result_), 0);
    ASSERT_EQ(pipe(done_), 0);
  }
  void TearDown() override {
    for (int fd : {master_, slave_, go_[0], go_[1], result_[0], result_[1], done_[0], done_[1]}) close(fd);
  }

  // Runs the child's part with the terminal on the pseudo-terminal; what it
  // writes to `out` is the test's result.
  template <class Child>
  pid_t Start(Child child) {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("TERM", "xterm", 1);
      dup2(slave_, STDIN_FILENO);
      dup2(slave_, STDOUT_FILENO);
      TerminalDevice terminal;
      InstallInterruptHandler();
      std::string out = child(terminal);
      (void)!write(result_[1], out.data(), out.size());
      _exit(0);
    }
    return pid;
  }
  void Type(const char* keys) { ASSERT_EQ(write(master_, keys, strlen(keys)), static_cast<ssize_t>(strlen(keys))); }
  // The child waits for this before it polls the keys typed so far.
  void Go() { ASSERT_EQ(write(go_[1], "g", 1), 1); }
  void AwaitGo() {
    char c;
    (void)!read(go_[0], &c, 1);
  }
  // The child tells when it has read what was typed so far.
  void Done() { (void)!write(done_[1], "d", 1); }
  void AwaitDone() {
    pollfd fd{done_[0], POLLIN, 0};
    char c;
    ASSERT_TRUE(poll(&fd, 1, WaitMs()) == 1 && read(done_[0], &c, 1) == 1);
  }
  // The pseudo-terminal hands what the master side writes to the slave side
  // some time after the write: waits until the slave has `count` bytes to read.
  void AwaitTyped(int count) {
    int queued = 0;
    for (const auto deadline = std::chrono::steady_clock::now() + kPatience;
         std::chrono::steady_clock::now() < deadline; usleep(1000))
      if (ioctl(slave_, FIONREAD, &queued) == 0 && queued >= count) return;
    FAIL() << queued << " of " << count << " typed bytes reached the terminal";
  }
  static int WaitMs() { return static_cast<int>(std::chrono::milliseconds(kPatience).count()); }
  std::string Result(pid_t pid) {
    close(result_[1]);
    result_[1] = -1;
    std::string text;
    char buf[256];
    for (;;) {
      // The echo on the master side is drained so the child never blocks.
      char echo[256];
      pollfd fds[2] = {{result_[0], POLLIN, 0}, {master_, POLLIN, 0}};
      if (poll(fds, 2, WaitMs()) <= 0) break;
      if (fds[1].revents & POLLIN) (void)!read(master_, echo, sizeof echo);
      if (fds[0].revents & (POLLIN | POLLHUP)) {
        ssize_t n = read(result_[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
      }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
  }

  int master_ = -1, slave_ = -1;
  int go_[2] = {-1, -1}, result_[2] = {-1, -1}, done_[2] = {-1, -1};
};

TEST_F(TerminalPromptTest, EditsLinesAndRecallsHistory) {
  pid_t pid = Start([](TerminalDevice& t) {
    std::string out, line;
    for (int i = 0; i < 4 && t.ReadLine(line, "Terrax>", ""); ++i) out += line + "|";
    return out;
  });
  Type("rint versionX\x01p\x05\x08\r");  // Ctrl-A, Ctrl-E, backspace
  Type("title b\x1b[D\x1b[Da\r");        // two left arrows
  Type("\x1b[A\x1b[A\r");                // up twice: the first line again
  Type("\x1b");                          // a lone ESC; two more before a word
  usleep(100000);
  Type("\x1b\x1btitle\r");
  EXPECT_EQ(Result(pid), "print version|titlea b|print version|title|");
}

TEST_F(TerminalPromptTest, KeysTypedWhileACommandRunsReachThePrompt) {
  pid_t pid = Start([this](TerminalDevice& t) {
    std::string out, line;
    AwaitGo();
    out += t.KeyPressed(27) ? "esc|" : "run|";  // an arrow key is no ESC
    t.ReadLine(line, "Terrax>", "");
    out += line + "|";
    t.ReadLine(line, "Terrax>", "");
    out += line + "|";
    Done();
    AwaitGo();
    out += t.KeyPressed(27) ? "esc|" : "run|";
    return out;
  });
  Type("\x1b[Ctitle a\rtitle b\r");
  AwaitTyped(19);
  Go();
  AwaitDone();  // an ESC typed before would have come with the lines
  Type("\x1b");
  AwaitTyped(1);
  Go();
  EXPECT_EQ(Result(pid), "run|title a|title b|esc|");
}

}  // namespace
