// Typed parameter checks and getters of the command interpreter.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "base/command.h"
#include "base/message.h"

namespace {
const KeywordTable<bool> kBoolWords{{"on", true}, {"off", false}, {"true", true}, {"false", false}};
// The mode bits of a file opened to append, truncate or create.
const KeywordTable<uint32_t> kFileModeWords{{"append", 8}, {"overwrite", 16}, {"create", 8192}};

// An empty string passes, so callers test for that first. The test also gets the position, for
// rules such as the exponent's.
bool AllOf(const String& s, bool (*ok)(char, size_t)) {
  for (int i = 0; i < s.Length(); ++i)
    if (!ok(s.GetAt(i), static_cast<size_t>(i))) return false;
  return true;
}
}  // namespace

// idx refers to the caller's index or, without one, to the interpreter's own. Outside the script's
// branch it moves on, and *out is written, only when the token is accepted; after a failure the
// index still names the offending token, which ThrowParamError relies on. CheckNumber and
// CheckString keep the same rule.
int CommandType::CheckInteger(int32_t* out, int* index) {
  if (!out) return kConvert;
  int& idx = index ? *index : TokenIndex();
  if (!HasToken(&idx)) return kMissing;
  // A script gets the token first; when it answers true its code is final and the tests below are
  // skipped.
  if (int code; Script() && Script()->CheckInteger(*this, out, idx, code)) return code;
  String t = Token(idx);
  if (IsHelp(t)) {
    AddHelpLine(MessageText("Checking for Integer"));
    return kConvert;
  }
  // The filter is needed because strtoll stops quietly at the first foreign character: "1.5" would
  // give 1 and "12abc" 12.
  if (t.IsEmpty() || !AllOf(t, [](char c, size_t) { return (c >= '0' && c <= '9') || c == '-' || c == '+'; }))
    return kConvert;
  // A value outside 32 bits is a conversion failure, not an overflow.
  errno = 0;
  long long v = std::strtoll(t.c_str(), nullptr, 10);
  // 2147483648 fits a long long and is caught by the comparison; a number past 64 bits is caught
  // by ERANGE.
  if (errno == ERANGE || v > INT32_MAX || v < INT32_MIN) return kConvert;
  ++idx;
  *out = static_cast<int32_t>(v);
  return kOk;
}

int CommandType::CheckNumber(double* out, int* index) {
  if (!out) return kConvert;
  int& idx = index ? *index : TokenIndex();
  if (!HasToken(&idx)) return kMissing;
  if (int code; Script() && Script()->CheckNumber(*this, out, idx, code)) return code;
  String t = Token(idx);
  if (IsHelp(t)) {
    AddHelpLine(MessageText("Checking for Number"));
    return kConvert;
  }
  // An e is accepted only after the first character. The letters of "nan" and "inf" are refused,
  // but a value set by the script has already returned above.
  auto ok = [](char c, size_t i) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || ((c == 'e' || c == 'E') && i > 0);
  };
  if (t.IsEmpty() || !AllOf(t, ok)) return kConvert;
  // A value beyond the doubles is a conversion failure, not an infinity.
  const double v = t.ToDouble();
  if (std::isinf(v)) return kConvert;
  ++idx;
  *out = v;
  return kOk;
}

int CommandType::CheckString(String* out, int* index, int* quoted, bool helpAllowed) {
  if (!out) return kConvert;
  int& idx = index ? *index : TokenIndex();
  if (!HasToken(&idx)) return kMissing;
  if (int code; Script() && Script()->CheckString(*this, out, idx, quoted, code)) return code;
  String t = Token(idx);
  if (helpAllowed && IsHelp(t)) {
    AddHelpLine(MessageText("Checking for String"));
    return kConvert;
  }
  ++idx;
  char q = t.IsEmpty() ? 0 : t.GetAt(0);
  if (q == '\'' || q == '"') {
    if (quoted) *quoted = 1;
    // The tokeniser always closes a quote; a token without its closing quote
    // keeps its last character.
    int n = t.Length() - 1;
    // The token 'abc' has length 5: n goes from 4 to 3, the text between the quotes. For a lone
    // quote n is 0, and the guard keeps that one character from counting as its own closing quote.
    if (n > 0 && t.GetAt(t.Length() - 1) == q) --n;
    *out = t.Mid(1, n);
  } else {
    if (quoted) *quoted = 0;
    *out = t;
  }
  return kOk;
}

int CommandType::CheckBool(bool* out, int* index) {
  if (!out) return kConvert;
  {
    int& idx = index ? *index : TokenIndex();
    if (int code; HasToken(&idx) && Script() && Script()->CheckBool(*this, out, idx, code)) return code;
  }
  bool value = false;
  int code = MatchKeyword(kBoolWords, value, index);
  // A word that is no boolean counts as a failed conversion, as in the number checks, not as an
  // unknown keyword.
  if (code == kUnrecognized) return kConvert;
  if (code != kOk) return code;
  *out = value;
  return kOk;
}

int CommandType::CheckVector2(double out[2], int* index) {
  int& idx = index ? *index : TokenIndex();
  for (int i = 0; i < 2; ++i)
    if (int code = CheckNumber(&out[i], &idx)) return code;
  return kOk;
}

// Components are taken one after another, so a failure at the third leaves out[0] and out[1]
// written and idx on the third word, the one an error then names.
int CommandType::CheckVector(double out[3], int* index) {
  int& idx = index ? *index : TokenIndex();
  for (int i = 0; i < 3; ++i)
    if (int code = CheckNumber(&out[i], &idx)) return code;
  return kOk;
}

int CommandType::CheckPointer(void** out, uint32_t* kind, int* index) {
  if (kind) *kind = 0;
  if (!out) return kConvert;
  int& idx = index ? *index : TokenIndex();
  if (int code; Script() && Script()->CheckPointer(*this, out, kind, idx, code)) return code;
  // Only the scripting level gives pointer parameters a meaning.
  return kConvert;
}

// Unlike CheckInteger this accepts a null out: the token is checked and passed over, its value
// dropped.
int CommandType::CheckInt(int32_t* out, int* index) {
  int32_t v = 0;
  int code = CheckInteger(&v, index);
  if (code == kOk && out) *out = v;
  return code;
}

int CommandType::CheckNonNegInt(int32_t* out, int* index) {
  int& idx = index ? *index : TokenIndex();
  int32_t v = 0;
  int code = CheckInteger(&v, &idx);
  if (code != kOk) return code;
  if (v < 0) {
    // CheckInteger has already stepped past the number; stepping back lets the error name it.
    --idx;
    return kConvert;
  }
  if (out) *out = v;
  return kOk;
}

int CommandType::CheckFileName(String* out, const char* defaultExtension, int* index) {
  int& idx = index ? *index : TokenIndex();
  const int at = idx;
  if (int code = CheckString(out, &idx, nullptr, true)) return code;
  String& name = *out;
  // A name with nothing after its last separator ("" or "dir/") names no
  // file; with the extension added it would make a hidden ".sav". It is
  // refused as a failed conversion of its own token.
  if (name.IsEmpty() || name.str().back() == '/' || name.str().back() == '\\') {
    idx = at;
    return kConvert;
  }
  if (name.Length() <= 4) {
    // Device names such as "lpt1" or "COM2" are returned as typed, without an extension; lowering
    // the case touches only the copy.
    String head = name.Mid(0, 3);
    head.ToLower();
    if (head.str() == "prn" || head.str() == "lpt" || head.str() == "com") return kOk;
  }
  if (name.Find('.') < 0 && defaultExtension && *defaultExtension) {
    name += ".";
    name += defaultExtension;
  }
  return kOk;
}

// Takes the word at the index as the offending one, so the index must not have moved past it. A
// code other than the three below returns without raising.
void CommandType::ThrowParamError(int code, int* index) {
  int idx = index ? *index : TokenIndex();
  switch (code) {
    case kConvert:
      throw ConvertExcept(idx, Token(idx));
    case kMissing:
      throw MissingExcept(idx);
    case kUnrecognized:
      throw UnrecognizedExcept(idx, Token(idx));
    default:
      return;
  }
}

int32_t CommandType::GetInt(int* index) {
  int32_t v = 0;
  if (int code = CheckInteger(&v, index)) ThrowParamError(code, index);
  return v;
}

double CommandType::GetReal(int* index) {
  double v = 0;
  if (int code = CheckNumber(&v, index)) ThrowParamError(code, index);
  return v;
}

String CommandType::GetString(int* index, int* quoted) {
  String v;
  if (int code = CheckString(&v, index, quoted, true)) ThrowParamError(code, index);
  return v;
}

String CommandType::GetFileName(const char* defaultExtension, int* index) {
  String v;
  if (int code = CheckFileName(&v, defaultExtension, index)) ThrowParamError(code, index);
  return v;
}

bool CommandType::GetBool(int* index) {
  bool v = false;
  if (int code = CheckBool(&v, index)) ThrowParamError(code, index);
  return v;
}

int CommandType::GetKeyword(const char* list, int* index) {
  int k = 0;
  if (int code = MatchKeyword(list, k, index)) ThrowParamError(code, index);
  return k;
}

void CommandType::GetVector2(double out[2], int* index) {
  if (int code = CheckVector2(out, index)) ThrowParamError(code, index);
}

void CommandType::GetVector(double out[3], int* index) {
  if (int code = CheckVector(out, index)) ThrowParamError(code, index);
}

double CommandType::GetNumericReal(int* index) {
  int& idx = index ? *index : index_;
  // The position before reading is kept because GetReal moves idx on, and a refused value must be
  // reported at its own word.
  const int at = idx;
  const double v = GetReal(&idx);
  RefuseNaN(&v, 1, at, idx);
  return v;
}

void CommandType::GetNumericVector(double out[3], int* index) {
  int& idx = index ? *index : index_;
  const int at = idx;
  GetVector(out, &idx);
  RefuseNaN(out, 3, at, idx);
}

double CommandType::GetFiniteReal(int* index) {
  double v = 0.0;
  if (int code = CheckFiniteNumber(&v, index)) ThrowParamError(code, index);
  return v;
}

int CommandType::CheckFiniteNumber(double* out, int* index) {
  if (!out) return kConvert;
  int& idx = index ? *index : index_;
  int at = idx;
  double v = 0.0;
  const int code = CheckNumber(&v, &idx);
  if (code != kOk) return code;
  // A value that is not finite raises at once instead of returning a code, so callers that test
  // the code must also expect an exception.
  if (!std::isfinite(v)) ThrowParamError(kConvert, &at);
  *out = v;
  return kOk;
}

void CommandType::GetFiniteVector(double out[3], int* index) {
  int& idx = index ? *index : index_;
  const int at = idx;
  GetVector(out, &idx);
  RefuseNonFinite(out, 3, at, idx);
}

void CommandType::RefuseNaN(const double* values, int count, int at, int end) {
  // Infinities pass here; RefuseNonFinite stops them too.
  RefuseValues(values, count, at, end, [](double v) { return std::isnan(v); });
}

void CommandType::RefuseNonFinite(const double* values, int count, int at, int end) {
  RefuseValues(values, count, at, end, [](double v) { return !std::isfinite(v); });
}

void CommandType::RefuseValues(const double* values, int count, int at, int end, bool (*refused)(double)) {
  for (int i = 0; i < count; ++i) {
    if (!refused(values[i])) continue;
    // With at = 4, end = 7 and count = 3 each component had one word, so a bad second one is
    // reported at 5. With end = 5 the words do not match the components and the first, 4, is
    // named.
    int word = end - at == count ? at + i : at;  // the component's own word
    ThrowParamError(kConvert, &word);
  }
}

uint32_t CommandType::GetFileMode(int* index) {
  uint32_t mode = 0;
  // The code is not turned into an exception as in the other getters; mode starts at 0, with no
  // bits set.
  MatchKeyword(kFileModeWords, mode, index);
  return mode;
}
