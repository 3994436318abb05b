// The keywords of a command (or of one of its items) as data: each word in
// full, in the order that decides abbreviations (a typed word selects the
// first word of which it is a leading part) and in which "?" lists them,
// with the value the handler acts on beside it. Synonyms are words with the
// same value. The interpreter's MatchKeyword and GetKeyword take a table and
// give the value of the word typed.
//
//   enum class Side { kAbove, kBelow };
//   const KeywordTable<Side> kSideWords{{"above", Side::kAbove}, {"below", Side::kBelow}};
//   switch (interp.GetKeyword(kSideWords)) { ... }
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// What every table shows to the check of all tables.
class KeywordList {
 public:
  KeywordList();
  virtual ~KeywordList();
  KeywordList(const KeywordList&) = delete;
  KeywordList& operator=(const KeywordList&) = delete;

  // The words blank-separated, as the keyword matcher and the help take them.
  const char* Keywords() const { return keywords_.c_str(); }
  int Count() const { return static_cast<int>(words_.size()); }
  // 1-based, in the table's order.
  const char* Word(int number) const { return words_[static_cast<size_t>(number - 1)]; }
  // Whether two words (1-based) are synonyms.
  virtual bool SameValue(int a, int b) const = 0;

 protected:
  void AddWord(const char* word);

 private:
  std::vector<const char*> words_;
  std::string keywords_;
};

// Every keyword table of the program, for the check that walks them.
const std::vector<const KeywordList*>& AllKeywordTables();

template <class Value>
class KeywordTable : public KeywordList {
 public:
  struct Entry {
    const char* word;
    Value value;
  };

  KeywordTable(std::initializer_list<Entry> entries) : entries_(entries) {
    for (const Entry& e : entries_) AddWord(e.word);
  }

  // The value of the word with that number (1-based).
  const Value& ValueOf(int number) const { return entries_[static_cast<size_t>(number - 1)].value; }
  bool SameValue(int a, int b) const override { return ValueOf(a) == ValueOf(b); }

 private:
  std::vector<Entry> entries_;
};
