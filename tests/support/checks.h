// Small checks that tests of several folders share.
#pragma once

#include <string>

#include "base/except.h"

// Whether `text` holds `part`.
inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The text of the program's error that `f` throws, or "" where it throws none.
template <class F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const KWRExcept& e) {
    return e.Text();
  }
  return "";
}
