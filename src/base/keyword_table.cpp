#include "base/keyword_table.h"

#include <algorithm>

namespace {
// Tables are built during static initialisation in any order and may
// outlive other statics: the list is made on first use and never destroyed.
std::vector<const KeywordList*>& Tables() {
  static auto* tables = new std::vector<const KeywordList*>;
  return *tables;
}
}  // namespace

KeywordList::KeywordList() { Tables().push_back(this); }

KeywordList::~KeywordList() {
  auto& t = Tables();
  t.erase(std::remove(t.begin(), t.end(), this), t.end());
}

const std::vector<const KeywordList*>& AllKeywordTables() { return Tables(); }

void KeywordList::AddWord(const char* word) {
  words_.push_back(word);
  if (!keywords_.empty()) keywords_ += ' ';
  keywords_ += word;
}
