#include "platform/terminal_device.h"

#include "platform/os_services.h"
#include "platform/pumps.h"

#include <locale.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include <editline/readline.h>

namespace {

struct QueuedLine {
  std::string text;
  int key;
};
std::deque<QueuedLine> g_queue;

volatile std::sig_atomic_t g_interrupt = 0;
termios g_savedTermios;
// Set while the terminal is out of its normal mode, so that the handler can
// put it back before the program dies.
volatile std::sig_atomic_t g_termiosSaved = 0;
TerminalDevice* g_terminal = nullptr;

// How often a batch run copies its status line to standard error, in
// milliseconds: TERRAX_STATUS_SECONDS (0 turns the copies off), else every
// ten seconds.
uint32_t StatusCopyInterval() {
  const char* text = std::getenv("TERRAX_STATUS_SECONDS");
  if (!text || !*text) return 10000;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (*end || !(seconds >= 0.0) || seconds > 86400.0) return 10000;
  return static_cast<uint32_t>(seconds * 1000.0 + 0.5);
}

// While windows are open, a wait for the terminal keeps them alive: the
// terminal is asked in short turns, and the windows' events are let through
// between them. Answers whether the terminal has input within `timeoutMs`
// (-1: wait as long as it takes); a Ctrl-C ends the wait when `interruptible`.
constexpr int kWindowTurnMs = 15;
bool WaitForTerminal(int timeoutMs, bool interruptible) {
  for (int waited = 0;;) {
    const PumpHooks* hooks = CurrentPumpHooks();
    const bool windows = hooks && hooks->wait;
    int turn = timeoutMs;
    if (windows) turn = timeoutMs < 0 ? kWindowTurnMs : std::min(kWindowTurnMs, timeoutMs - waited);
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&pfd, 1, turn);
    if (ready > 0) return true;
    if (ready < 0 && errno == EINTR) {
      if (g_interrupt && interruptible) return false;
      continue;
    }
    if (!windows) return false;
    hooks->wait(0);
    waited += turn;
    if (timeoutMs >= 0 && waited >= timeoutMs) return false;
  }
}

// The line editor takes and shows characters beyond ASCII as UTF-8 while
// the program keeps the C locale: the thread has the C.UTF-8 character type
// for the time the editor is set up or edits a line.
class Utf8Characters {
 public:
  Utf8Characters() {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    if (utf8) previous_ = uselocale(utf8);
  }
  ~Utf8Characters() {
    if (previous_) uselocale(previous_);
  }
  Utf8Characters(const Utf8Characters&) = delete;
  Utf8Characters& operator=(const Utf8Characters&) = delete;

 private:
  locale_t previous_ = locale_t(nullptr);
};

// Whether the C library holds input that it read from the terminal ahead of its reader.
bool InputBuffered(FILE* stream) { return stream->_IO_read_ptr < stream->_IO_read_end; }

void OnInterrupt(int) {
  if (g_interrupt) {
    // A second Ctrl-C before the first was acted on: give up, leaving the
    // terminal as it was found.
    if (g_termiosSaved) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    return;
  }
  g_interrupt = 1;
}

// A signal that ends the program (a hang-up, a kill, Ctrl-\): the terminal
// is put back before the signal takes its ordinary course.
void OnEndingSignal(int signal) {
  if (g_termiosSaved) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void QueueCommandLine(const char* text, int key) {
  if (key == 27) return;
  g_queue.push_back({text ? text : "", key == 0 ? 13 : key});
}

bool TakeQueuedLine(std::string& text, int& key) {
  if (g_queue.empty()) return false;
  text = g_queue.front().text;
  key = g_queue.front().key;
  g_queue.pop_front();
  return true;
}

void InstallInterruptHandler() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a read at the prompt sees the interrupt
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = OnEndingSignal;
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &sa, nullptr);
  // A write past the file-size limit (ulimit -f) fails as a full disk
  // does, and is reported, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
}

bool TakeInterrupt() {
  if (!g_interrupt) return false;
  g_interrupt = 0;
  return true;
}

TerminalDevice::TerminalDevice()
    : interactive_(isatty(STDIN_FILENO) != 0),
      outputTerminal_(isatty(STDOUT_FILENO) != 0),
      statusTerminal_(!outputTerminal_ && isatty(STDERR_FILENO) != 0) {
  if (!outputTerminal_ && !statusTerminal_ && isatty(STDERR_FILENO) == 0) copyInterval_ = StatusCopyInterval();
  if (interactive_ && tcgetattr(STDIN_FILENO, &g_savedTermios) == 0) {
    termiosSaved_ = true;
    g_termiosSaved = 1;
    EnterRunMode();
  }
  if (!g_terminal) g_terminal = this;
}

TerminalDevice::~TerminalDevice() {
  FlushRenderedLine();
  std::fflush(stdout);
  if (termiosSaved_) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
    g_termiosSaved = 0;
  }
  if (g_terminal == this) g_terminal = nullptr;
}

void SuspendTerminal() {
  if (!g_terminal) return;
  g_terminal->FlushRenderedLine();
  std::fflush(stdout);
  g_terminal->EnterLineMode();
}

void ResumeTerminal() {
  if (g_terminal) g_terminal->EnterRunMode();
  TakeInterrupt();
}

void TerminalDevice::Write(const char* text) {
  if (!text) return;
  if (!outputTerminal_) {
    WriteRendered(text);
    return;
  }
  WriteTerminal(text);
  std::fflush(stdout);
}

void TerminalDevice::EraseLine(int) {
  if (!outputTerminal_) {
    line_.clear();
    column_ = 0;
    progress_ = false;
    if (statusTerminal_) ShowStatus(true);
    return;
  }
  std::fputs("\r\033[K", stdout);
  std::fflush(stdout);
  shown_ = 0;
  cursor_ = 0;
}

void TerminalDevice::WriteTerminal(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\r' || *p == '\n') {
      // Whatever stood beyond the cursor from an earlier, longer text goes:
      // what stands on the line is then just the text before the cursor.
      if (cursor_ > 0 && cursor_ < shown_) out += "\033[K";
      out += *p;
      if (*p == '\n')
        shown_ = 0;
      else if (cursor_ > 0)
        shown_ = cursor_;
      cursor_ = 0;
      continue;
    }
    out += *p;
    ++cursor_;
  }
  std::fputs(out.c_str(), stdout);
}

void TerminalDevice::WriteRendered(const char* text) {
  bool finished = false;
  for (const char* p = text; *p; ++p) {
    // A status line that overwrites itself with a shorter text keeps
    // nothing of the longer one behind it, as on the terminal.
    if (*p == '\r' && column_ > 0 && column_ < line_.size()) line_.resize(column_);
    if (*p == '\n') {
      line_ += '\n';
      std::fputs(line_.c_str(), stdout);
      line_.clear();
      column_ = 0;
      finished = true;
      progress_ = false;
    } else if (*p == '\r') {
      column_ = 0;
      // The status line begins: its copies are due an interval from now.
      if (!progress_) copyTime_ = ProcessClockMs();
      progress_ = true;
    } else {
      if (column_ < line_.size())
        line_[column_] = *p;
      else
        line_ += *p;
      ++column_;
    }
  }
  // A finished line reaches the file or pipe at once.
  if (finished) std::fflush(stdout);
  // Only a line that overwrites itself (a progress or status line) is shown.
  if (statusTerminal_ && (progress_ || statusShown_)) ShowStatus(!progress_);
  if (copyInterval_ && progress_) CopyStatus();
}

void TerminalDevice::CopyStatus() {
  const uint32_t now = ProcessClockMs();
  if (now - copyTime_ < copyInterval_) return;
  copyTime_ = now;
  size_t end = line_.size();
  while (end > 0 && line_[end - 1] == ' ') --end;
  if (end == 0) return;
  std::fwrite(line_.data(), 1, end, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// The unfinished line on standard error, overwriting itself, at most ten
// times a second; cleared when the line is finished.
void TerminalDevice::ShowStatus(bool finished) {
  if (finished || line_.empty()) {
    if (statusShown_) std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    statusShown_ = false;
    return;
  }
  const uint32_t now = ProcessClockMs();
  if (statusShown_ && now - statusTime_ < 100) return;
  statusTime_ = now;
  statusShown_ = true;
  std::fputs("\r", stderr);
  std::fputs(line_.c_str(), stderr);
  std::fputs("\033[K", stderr);
  std::fflush(stderr);
}

void TerminalDevice::FlushRenderedLine() {
  if (line_.empty()) return;
  std::fputs(line_.c_str(), stdout);
  line_.clear();
  column_ = 0;
  if (statusTerminal_) ShowStatus(true);
}

void TerminalDevice::EnterLineMode() {
  if (termiosSaved_) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
}

void TerminalDevice::EnterRunMode() {
  if (!termiosSaved_) return;
  termios t = g_savedTermios;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

void TerminalDevice::PollPending() {
  if (!interactive_) return;
  char buf[64];
  for (;;) {
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    if (poll(&pfd, 1, 0) <= 0 || !(pfd.revents & POLLIN)) break;
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) break;
    pending_.append(buf, static_cast<size_t>(n));
  }
}

bool TerminalDevice::KeyPressed(int key) {
  if (key == 27 && TakeInterrupt()) return true;
  // A key in a window of the program counts as one typed here.
  if (const PumpHooks* hooks = CurrentPumpHooks(); hooks && hooks->keyPressed && hooks->keyPressed(key)) return true;
  PollPending();
  for (size_t p = pending_.find(static_cast<char>(key)); p != std::string::npos;
       p = pending_.find(static_cast<char>(key), p + 1)) {
    // An arrow or function key typed ahead is kept for the prompt: its
    // escape sequence is no ESC.
    if (key == 27 && p + 1 < pending_.size() && (pending_[p + 1] == '[' || pending_[p + 1] == 'O')) continue;
    pending_.erase(0, p + 1);
    return true;
  }
  return false;
}

// One byte for the editor: keys typed ahead while a command ran come first,
// then the terminal, waiting at most `waitMs` (-1: as long as it takes; -2
// when nothing came). A Ctrl-C or the end of the input gives -1.
int TerminalDevice::NextEditorByte(int waitMs) {
  if (!pending_.empty()) {
    const unsigned char c = static_cast<unsigned char>(pending_[0]);
    pending_.erase(0, 1);
    return c;
  }
  if (waitMs >= 0) {
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    if (poll(&pfd, 1, waitMs) <= 0 || !(pfd.revents & POLLIN)) return -2;
  } else if (CurrentPumpHooks() && !WaitForTerminal(-1, true)) {
    return -1;  // a Ctrl-C
  }
  for (;;) {
    unsigned char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n > 0) return c;
    if (n < 0 && errno == EINTR && !g_interrupt) continue;
    return -1;
  }
}

// The editor's keyboard. An ESC reaches the editor only as the start of a
// key's escape sequence (ESC [ or ESC O, which arrives whole); any other ESC
// is dropped, so that it never joins the next key typed. A character beyond
// ASCII arrives as its UTF-8 bytes and reaches the editor as one character
// (its code point); bytes that make no character are dropped. A Ctrl-C or
// the end of the input ends the line (-1).
int TerminalDevice::NextEditorKey() {
  for (;;) {
    int c = NextEditorByte(-1);
    while (c == 27) {
      const int after = NextEditorByte(kEscapeSequenceMs);
      if (after == '[' || after == 'O') {
        pending_.insert(pending_.begin(), static_cast<char>(after));
        return c;
      }
      c = after == -2 ? NextEditorByte(-1) : after;
    }
    if (c < 0x80) return c;
    const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 0;
    if (more == 0 || c > 0xF4) continue;  // a byte that begins no character
    uint32_t code = static_cast<uint32_t>(c) & (0x3Fu >> more);
    bool whole = true;
    for (int i = 0; i < more && whole; ++i) {
      const int b = NextEditorByte(kEscapeSequenceMs);
      if (b == -1) return -1;
      whole = b >= 0 && (b & 0xC0) == 0x80;
      if (whole)
        code = code << 6 | (static_cast<uint32_t>(b) & 0x3F);
      else if (b >= 0)
        pending_.insert(pending_.begin(), static_cast<char>(b));  // the start of the next key
    }
    constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (whole && code >= kLeast[more] && code <= 0x10FFFF && !(code >= 0xD800 && code < 0xE000))
      return static_cast<int>(code);
  }
}

int TerminalDevice::EditorGetc(FILE*) { return g_terminal ? g_terminal->NextEditorKey() : -1; }

int TerminalDevice::GetKey() {
  if (TakeInterrupt()) return 27;
  if (!interactive_) return 0;
  std::fflush(stdout);
  PollPending();
  if (!pending_.empty()) {
    int c = static_cast<unsigned char>(pending_[0]);
    pending_.erase(0, 1);
    return c;
  }
  termios t = g_savedTermios;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
  if (CurrentPumpHooks() && !WaitForTerminal(-1, true)) {
    EnterRunMode();
    TakeInterrupt();
    return 27;
  }
  unsigned char c = 0;
  ssize_t n = read(STDIN_FILENO, &c, 1);
  EnterRunMode();
  if (n < 0) {
    TakeInterrupt();
    return 27;
  }
  return n == 0 ? 27 : c;
}

bool TerminalDevice::ReadLine(std::string& line, const char* prompt, const char* /*initial*/) {
  int key = 0;
  if (TakeQueuedLine(line, key)) return true;
  line.clear();
  if (!interactive_) {
    std::fflush(stdout);
    char* buf = nullptr;
    size_t cap = 0;
    ssize_t n;
    // With windows open, the line is waited for in turns that keep them alive.
    if (CurrentPumpHooks() && !InputBuffered(stdin)) WaitForTerminal(-1, false);
    // A Ctrl-C while waiting stays pending for the ESC poll; the input goes on.
    errno = 0;
    while ((n = getline(&buf, &cap, stdin)) < 0 && ferror(stdin) && errno == EINTR) clearerr(stdin);
    if (n < 0) {
      // A line that could not be read (no memory for it, a device error)
      // is not the end of the input.
      if (ferror(stdin)) readError_ = errno ? errno : EIO;
      std::free(buf);
      return false;
    }
    line.assign(buf, static_cast<size_t>(n));
    std::free(buf);
  } else if (!ReadEditedLine(line, prompt)) {
    return false;
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return true;
}

// The prompt with line editing and the history of typed lines (arrow keys,
// Ctrl-A and Ctrl-E, ...). Escape sequences are the editor's: an arrow key or
// a lone ESC never reaches the command. Ctrl-C abandons the line. Lines typed
// ahead while the last command ran are edited first.
bool TerminalDevice::ReadEditedLine(std::string& line, const char* prompt) {
  EnterLineMode();
  TakeInterrupt();
  std::fflush(stdout);
  shown_ = cursor_ = 0;
  char* typed = nullptr;
  {
    const Utf8Characters characters;
    if (!editorReady_) {
      rl_getc_function = &TerminalDevice::EditorGetc;
      rl_initialize();
      using_history();
      editorReady_ = true;
    }
    typed = readline(prompt ? prompt : "");
  }
  EnterRunMode();
  if (TakeInterrupt()) {
    std::free(typed);
    Write("\n");
    line.clear();
    return true;
  }
  if (!typed) {  // the end of the terminal's input
    Write("\n");
    return false;
  }
  line = typed;
  std::free(typed);
  if (!line.empty()) add_history(line.c_str());
  // What an editor lets through that no command can hold: control characters.
  line.erase(
      std::remove_if(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 32 && c != '\t'; }),
      line.end());
  return true;
}

const char* TerminalDevice::Name() const { return interactive_ ? "Terminal" : "GUI Terminal"; }

std::string TitleSequence(const char* text) {
  std::string sequence = "\033]0;";
  for (const char* p = text; *p; ++p)
    if (static_cast<unsigned char>(*p) >= 32 && *p != 127) sequence += *p;
  return sequence + "\007";
}

void TerminalDevice::SetTitle(const char* text) {
  ConsoleDevice::SetTitle(text);
  if (outputTerminal_ && interactive_ && text) {
    std::fputs(TitleSequence(text).c_str(), stdout);
    std::fflush(stdout);
  }
}
