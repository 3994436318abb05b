#include "gui/line_editor.h"

#include <cctype>

#include "view/window_event.h"

namespace {
constexpr int32_t kAlt = 0x20000;
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
}  // namespace

void LineEditor::SetText(const std::string& text) {
  text_ = text;
  cursor_ = text_.size();
  recalled_ = history_.size();
}

void LineEditor::Insert(char c) {
  text_.insert(cursor_, 1, c);
  ++cursor_;
}

void LineEditor::Kill(size_t from, size_t to) {
  if (from >= to) return;
  killed_ = text_.substr(from, to - from);
  text_.erase(from, to - from);
  cursor_ = from;
}

void LineEditor::Recall(size_t index) {
  if (index > history_.size() || index == recalled_) return;
  if (recalled_ == history_.size()) typed_ = text_;
  recalled_ = index;
  text_ = index == history_.size() ? typed_ : history_[index];
  cursor_ = text_.size();
}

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
      if (cursor_ > 0) --cursor_;
      break;
    case key::Ctrl('f'):
    case key::kRight:
      if (cursor_ < text_.size()) ++cursor_;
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
        text_.erase(cursor_ - 1, 1);
        --cursor_;
      }
      break;
    case key::kDelete:
    case key::Ctrl('d'):
      if (cursor_ < text_.size()) text_.erase(cursor_, 1);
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
    default:
      // A character typed (Shift gives no flag of its own).
      if (code >= 32 && code < 256 && code != 127) Insert(char(code));
      break;
  }
  return kEditing;
}
