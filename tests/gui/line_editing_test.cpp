// The command window's prompt line edits and recalls lines as the terminal's
// prompt does: one table of typed keys, given to the prompt line's editor as
// window key codes and to the terminal device (on a pseudo-terminal, through
// its line editor) as the bytes a terminal sends, must give the same lines,
// characters beyond ASCII included.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gui/line_editor.h"
#include "platform/terminal_device.h"
#include "view/window_event.h"

namespace {

// Keys as typed: characters, "^x" for Ctrl with a letter, and <Name> for the
// keys that make no character.
struct Key {
  const char* name;
  int32_t code;       // the window key code
  const char* bytes;  // what a terminal sends
};
const Key kKeys[] = {
    {"<Left>", key::kLeft, "\033[D"},   {"<Right>", key::kRight, "\033[C"},
    {"<Home>", key::kHome, "\033[H"},   {"<End>", key::kEnd, "\033[F"},
    {"<Del>", key::kDelete, "\033[3~"}, {"<Up>", key::kUp, "\033[A"},
    {"<Down>", key::kDown, "\033[B"},   {"<BS>", 8, "\177"},
};

struct Case {
  const char* keys;
  const char* line;
};
// In order: the later ones walk the history the earlier ones left.
const Case kCases[] = {
    {"step 10", "step 10"},
    {"stp<Left>e", "step"},
    {"sep<Left><Left>t", "step"},
    {"stp<Home><Right><Right>e", "step"},
    {"tep<Home>s<End>1", "step1"},
    {"tep^As^E1", "step1"},
    {"stpe^B^Be^F^D", "step"},
    {"steps<BS>", "step"},
    {"sstep<Home><Del>", "step"},
    {"step 10^B^B^K", "step "},
    {"plot show<Left><Left>^K<Home>^Y", "owplot sh"},
    {"plot show^W", "plot "},
    {"plot show^Uq", "q"},
    {"ab cd^W<Home>^Y", "cdab "},
    {"plot show^U^Y", "plot show"},
    {"one", "one"},
    {"two", "two"},
    {"n<Up>", "two"},
    {"n<Up><Up><Up>", "one"},
    {"n<Up>^P<Down>^N", "n"},
    // Characters beyond ASCII (typed as UTF-8 at the terminal, as their code
    // points in the window) are kept in UTF-8 and edited whole.
    {"call böschung.dat", "call böschung.dat"},
    {"title café<BS><BS>é", "title caé"},
    {"a€<Left>x<Right><Right>y", "ax€y"},
    {"aé€<Left><Left><Del>", "a€"},
    {"plot Böschung^W", "plot "},
};

std::vector<int32_t> WindowKeys(const std::string& typed) {
  std::vector<int32_t> codes;
  for (size_t i = 0; i < typed.size();) {
    if (typed[i] == '^' && i + 1 < typed.size()) {
      codes.push_back(key::Ctrl(typed[i + 1]));
      i += 2;
      continue;
    }
    bool named = false;
    for (const Key& k : kKeys)
      if (typed.compare(i, std::strlen(k.name), k.name) == 0) {
        codes.push_back(k.code);
        i += std::strlen(k.name);
        named = true;
        break;
      }
    if (named) continue;
    // A character: its code point, from its UTF-8 bytes.
    const auto lead = static_cast<unsigned char>(typed[i++]);
    const int more = lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    int32_t code = more ? lead & (0x3F >> more) : lead;
    for (int k = 0; k < more && i < typed.size(); ++k) code = code << 6 | (typed[i++] & 0x3F);
    codes.push_back(code);
  }
  codes.push_back(13);
  return codes;
}

std::string TerminalBytes(const std::string& typed) {
  std::string bytes;
  for (size_t i = 0; i < typed.size();) {
    if (typed[i] == '^' && i + 1 < typed.size()) {
      bytes += char(typed[i + 1] & 0x1F);
      i += 2;
      continue;
    }
    bool named = false;
    for (const Key& k : kKeys)
      if (typed.compare(i, std::strlen(k.name), k.name) == 0) {
        bytes += k.bytes;
        i += std::strlen(k.name);
        named = true;
        break;
      }
    if (!named) bytes += typed[i++];
  }
  return bytes + "\r";
}

TEST(LineEditingTest, ThePromptLineGivesTheTableLines) {
  LineEditor editor;
  for (const Case& c : kCases) {
    editor.SetText("");
    LineEditor::Result r = LineEditor::kEditing;
    for (int32_t code : WindowKeys(c.keys)) r = editor.Key(code);
    EXPECT_EQ(r, LineEditor::kEnter);
    EXPECT_EQ(editor.Text(), c.line) << c.keys;
  }
}

// The terminal device on a pseudo-terminal: standard input and output are
// its slave side while the device reads; the keys go in at the master side,
// a line at a time once the editor has shown that line's prompt and taken the
// terminal out of the system's line editing (keys written before would meet
// it: the editor may show the prompt first). Each line has a prompt of its
// own: the editor shows a prompt again when it redraws a line, and a redrawn
// prompt must not pass for the next line's.
TEST(LineEditingTest, TheTerminalGivesTheSameLines) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int savedIn = dup(STDIN_FILENO), savedOut = dup(STDOUT_FILENO);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  auto prompt = [](size_t line) { return std::string("#") + char('A' + line) + ">"; };
  std::mutex shownMutex;
  std::string shownText;
  std::thread shown([master, &shownMutex, &shownText] {
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
      std::lock_guard<std::mutex> lock(shownMutex);
      shownText.append(buffer, size_t(n));
    }
  });
  std::thread keys([master, slave, &shownMutex, &shownText, &prompt] {
    auto editing = [slave] {
      termios t{};
      return tcgetattr(slave, &t) == 0 && (t.c_lflag & ICANON) == 0;
    };
    for (size_t line = 0; line < std::size(kCases); ++line) {
      // Long enough for a machine under heavy load; the keys then go anyway.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < deadline) {
        {
          std::lock_guard<std::mutex> lock(shownMutex);
          if (shownText.find(prompt(line)) != std::string::npos && editing()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      const std::string bytes = TerminalBytes(kCases[line].keys);
      if (write(master, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return;
    }
  });
  std::vector<std::string> lines;
  {
    TerminalDevice terminal;
    for (size_t i = 0; i < std::size(kCases); ++i) {
      std::string line;
      lines.push_back(terminal.ReadLine(line, prompt(i).c_str(), "") ? line : "(end)");
    }
  }
  keys.join();
  std::fflush(stdout);
  dup2(savedIn, STDIN_FILENO);
  dup2(savedOut, STDOUT_FILENO);
  close(savedIn);
  close(savedOut);
  close(slave);
  shown.join();
  close(master);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], kCases[i].line) << kCases[i].keys;
}

}  // namespace
