/*
 * Edits one line of UTF-8 text by key codes and keeps the lines entered before. Key moves the
 * cursor, changes text_ or walks the history, and reports Enter and Escape to the caller. cursor_
 * is a byte offset that must stay at the start of a character or at the end of the text. Enter
 * leaves text_ in place for the caller to read; SetText then starts the next line.
 */
#include "gui/line_editor.h"

#include <cctype>

#include "view/window_event.h"

namespace {
constexpr int32_t kAlt = 0x20000;
// Letters and digits; a character beyond ASCII counts as a letter.
bool IsWordChar(char c) {
  // isalnum is undefined for negative values other than EOF, which a plain char beyond ASCII can
  // be.
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || std::isalnum(u) != 0;
}
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

void LineEditor::SetText(const std::string& text) {
  text_ = text;
  cursor_ = text_.size();
  recalled_ = history_.size();
}

// Key lets through only codes below 0x10000, so three bytes are enough. The code 0xE9 becomes the
// two bytes C3 A9.
void LineEditor::Insert(int32_t codePoint) {
  const auto u = static_cast<uint32_t>(codePoint);
  std::string bytes;
  if (u < 0x80) {
    bytes += char(u);
  } else if (u < 0x800) {
    bytes += char(0xC0 | (u >> 6));
    bytes += char(0x80 | (u & 0x3F));
  } else {
    bytes += char(0xE0 | (u >> 12));
    bytes += char(0x80 | ((u >> 6) & 0x3F));
    bytes += char(0x80 | (u & 0x3F));
  }
  text_.insert(cursor_, bytes);
  cursor_ += bytes.size();
}

size_t LineEditor::CharBefore(size_t p) const {
  if (p == 0) return 0;
  --p;
  while (p > 0 && IsContinuation(text_[p])) --p;
  return p;
}

size_t LineEditor::CharAfter(size_t p) const {
  if (p >= text_.size()) return text_.size();
  ++p;
  while (p < text_.size() && IsContinuation(text_[p])) ++p;
  return p;
}

// An empty range returns first, so killed_ keeps its earlier text when there is nothing to kill.
void LineEditor::Kill(size_t from, size_t to) {
  if (from >= to) return;
  killed_ = text_.substr(from, to - from);
  text_.erase(from, to - from);
  cursor_ = from;
}

// The typed line is saved only when the walk leaves it; edits to a recalled line are dropped at
// the next step. An index past the end is ignored, so Down on the typed line does nothing.
void LineEditor::Recall(size_t index) {
  if (index > history_.size() || index == recalled_) return;
  if (recalled_ == history_.size()) typed_ = text_;
  recalled_ = index;
  text_ = index == history_.size() ? typed_ : history_[index];
  cursor_ = text_.size();
}

// In "print gp pp" a cursor at 9 first skips the blank and then stops at 6, the start of "gp".
size_t LineEditor::WordBefore() const {
  size_t p = cursor_;
  while (p > 0 && !IsWordChar(text_[p - 1])) --p;
  while (p > 0 && IsWordChar(text_[p - 1])) --p;
  return p;
}

size_t LineEditor::WordAfter() const {
  size_t p = cursor_;
  while (p < text_.size() && !IsWordChar(text_[p])) ++p;
  while (p < text_.size() && IsWordChar(text_[p])) ++p;
  return p;
}

LineEditor::Result LineEditor::Key(int32_t code) {
  switch (code) {
    case 13:
    case key::Ctrl('m'):
    case key::Ctrl('j'): {
      if (!text_.empty()) history_.push_back(text_);
      recalled_ = history_.size();
      typed_.clear();
      return kEnter;
    }
    case key::kEscape:
      return kEscape;
    case key::Ctrl('a'):
    case key::kHome:
      cursor_ = 0;
      break;
    case key::Ctrl('e'):
    case key::kEnd:
      cursor_ = text_.size();
      break;
    case key::Ctrl('b'):
    case key::kLeft:
      cursor_ = CharBefore(cursor_);
      break;
    case key::Ctrl('f'):
    case key::kRight:
      cursor_ = CharAfter(cursor_);
      break;
    case kAlt | 'b':
    case kAlt | 'B':
      cursor_ = WordBefore();
      break;
    case kAlt | 'f':
    case kAlt | 'F':
      cursor_ = WordAfter();
      break;
    case 8:
    case key::Ctrl('h'):
      if (cursor_ > 0) {
        const size_t from = CharBefore(cursor_);
        text_.erase(from, cursor_ - from);
        cursor_ = from;
      }
      break;
    case key::kDelete:
    case key::Ctrl('d'):
      if (cursor_ < text_.size()) text_.erase(cursor_, CharAfter(cursor_) - cursor_);
      break;
    case key::Ctrl('k'):
      Kill(cursor_, text_.size());
      break;
    case key::Ctrl('u'):
      Kill(0, text_.size());
      break;
    case key::Ctrl('w'):
      Kill(WordBefore(), cursor_);
      break;
    case key::Ctrl('y'):
      text_.insert(cursor_, killed_);
      cursor_ += killed_.size();
      break;
    case key::kUp:
    case key::Ctrl('p'):
      if (recalled_ > 0) Recall(recalled_ - 1);
      break;
    case key::kDown:
    case key::Ctrl('n'):
      Recall(recalled_ + 1);
      break;
    // The ranges left out below are DEL, the control codes 0x80 to 0x9F and the surrogate halves,
    // which are no characters by themselves.
    default:
      // A character typed (Shift gives no flag of its own): printable, of
      // the basic plane (the codes above it carry the Ctrl and Alt flags).
      if (code >= 32 && code < 0x10000 && code != 127 && !(code >= 0x80 && code < 0xA0) &&
          !(code >= 0xD800 && code < 0xE000))
        Insert(code);
      break;
  }
  return kEditing;
}
