/*
 * Multiplies by packed symmetric matrices and looks up names in blank-separated keyword lists. The
 * look-ups share one walk that counts words from 1 and stops when the visitor returns true or the
 * words run out.
 */
#include "modes/mode_model_table.h"

namespace {

// The words of a keyword list, one after another.
template <class Visit>
bool ForEachKeyword(const char* keywords, Visit visit) {
  String list(keywords);
  for (int position = 1;; ++position) {
    String word = list.NextToken(" ");
    if (word.IsEmpty()) return false;
    if (visit(word, position)) return true;
  }
}

}  // namespace

void PackedMatrixTimes(const double* matrix, const double* x, double* y, int n) {
  if (n == 8) {
    PackedMatrixTimes8(matrix, x, y);
    return;
  }
  // Clearing comes first because each row also adds into later entries of y; x and y must
  // therefore not overlap.
  for (int i = 0; i < n; ++i) y[i] = 0.0;
  for (int i = 0; i < n; ++i) {
    // Rows keep the 8-wide packing even for smaller n: row 2 starts at 15.
    const double* row = matrix + PackedRowStart(i);
    double sum = row[0] * x[i];
    for (int j = i + 1; j < n; ++j) {
      sum += row[j - i] * x[j];
      y[j] += row[j - i] * x[i];
    }
    y[i] += sum;
  }
}

bool FindKeywordPrefix(const char* keywords, const String& name, String* out) {
  return ForEachKeyword(keywords, [&](const String& word, int) {
    if (word.ComparePrefix(name.c_str()) != 0) return false;
    if (out) *out = word;
    return true;
  });
}

int KeywordPrefixIndex(const char* keywords, const String& name) {
  int index = 0;
  ForEachKeyword(keywords, [&](const String& word, int position) {
    if (word.ComparePrefix(name.c_str()) != 0) return false;
    index = position;
    return true;
  });
  return index;
}

bool KeywordValue(const char* keywords, const double* properties, const String& name, double* out) {
  return ForEachKeyword(keywords, [&](const String& word, int position) {
    if (!(word == name)) return false;
    // Positions count from 1, so the second name reads properties[1]; a null out only tests for
    // the name.
    if (out) *out = properties[position - 1];
    return true;
  });
}

String UpperFirst(String text) {
  if (!text.IsEmpty() && text.GetAt(0) >= 'a' && text.GetAt(0) <= 'z')
    text.SetAt(0, static_cast<char>(text.GetAt(0) - 'a' + 'A'));
  return text;
}
