// The "+++" line by which a SEL command says what it changed: one report per
// kind of change, counted while the command works and written when the
// report goes out of scope (also when the command fails part way).
#pragma once

#include <cstdint>

#include "base/string.h"

class CommandType;

class SELChangeReport {
 public:
  // With logOnly the line goes to the log file only.
  SELChangeReport(CommandType& out, const String& verb, const String& noun, bool logOnly = false)
      : out_(out), verb_(verb), noun_(noun), logOnly_(logOnly) {}
  // "+++ " verb " " count " " noun "." when the count is not 0.
  ~SELChangeReport();
  SELChangeReport(const SELChangeReport&) = delete;
  SELChangeReport& operator=(const SELChangeReport&) = delete;

  void SetVerb(const String& verb) { verb_ = verb; }
  int32_t count = 0;

 private:
  CommandType& out_;
  String verb_;
  String noun_;
  bool logOnly_;
};

// "+++ " text "." on a line of its own.
void PrintSELNote(CommandType& out, const String& text);
