// The editing of one typed line and the history of typed lines, with the
// keys of the terminal's line editor (its Emacs keys): the arrows, Home and
// End, Backspace and Delete; Ctrl-A and Ctrl-E to the ends, Ctrl-B and
// Ctrl-F one character, Alt-B and Alt-F one word, Ctrl-D and Ctrl-H delete,
// Ctrl-K kills to the end, Ctrl-U the whole line, Ctrl-W the word before the
// cursor, Ctrl-Y puts back what was killed last; Up and Down (Ctrl-P,
// Ctrl-N) walk the history, where the line being typed waits at the end.
// Keys are the window events' key codes; a character beyond ASCII (its
// code point) is kept in UTF-8, and the cursor steps over it whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class LineEditor {
 public:
  enum Result { kEditing, kEnter, kEscape };

  // One key; Enter gives the line (kept in the history when not empty).
  Result Key(int32_t code);
  const std::string& Text() const { return text_; }
  size_t Cursor() const { return cursor_; }
  // A new line to edit, the cursor at its end.
  void SetText(const std::string& text);
  const std::vector<std::string>& History() const { return history_; }

 private:
  void Insert(int32_t codePoint);
  size_t CharBefore(size_t p) const;
  size_t CharAfter(size_t p) const;
  void Kill(size_t from, size_t to);
  void Recall(size_t index);
  size_t WordBefore() const;
  size_t WordAfter() const;

  std::string text_;
  size_t cursor_ = 0;
  std::vector<std::string> history_;
  size_t recalled_ = 0;  // the history entry shown; history_.size() for the typed line
  std::string typed_;    // the typed line while the history is walked
  std::string killed_;
};
