// The file intrinsics (open, close, read, write on one file at a time) and
// the splitting of text into tokens (parse, pre_parse).
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/file.h"
#include "zolt/zolt_error.h"
#include "zolt/zolt_intrinsics.h"
#include "zolt/zolt_state.h"

namespace {
constexpr uint32_t kCheckWord = 0x0AA05200u;
constexpr int kMaxText = 100;

// The one file of the scripting level. A file opened for writing is written
// under a temporary name beside it (FileReplacement) that takes its place at
// close: a write that fails leaves the old file whole.
struct ZoltFile {
  File file;
  String name;  // as the script named it
  std::unique_ptr<FileReplacement> replacement;
  int kind = 0;  // 0 binary values, 1 text lines, 2 raw bytes
  bool reading = false;
  bool writing = false;
  bool failed = false;  // a write failed: the old file stays

  // Closes the file; a file written whole takes the old one's place. False
  // when a write or the close failed.
  bool Close() noexcept {
    bool ok = !failed;
    if (file.IsOpen()) {
      try {
        file.Close();
      } catch (...) {
        ok = false;
      }
      ok = ok && !file.Failed();
      file.ClearError();
    }
    if (replacement) {
      try {
        if (ok) replacement->Commit();
      } catch (...) {
        ok = false;
      }
      replacement.reset();
    }
    reading = writing = failed = false;
    return ok;
  }
  ~ZoltFile() { Close(); }
};
ZoltFile g_file;

// A failed write of the file, named as the script named it: the file is
// closed, and the old one stays.
[[noreturn]] void WriteFailed() {
  g_file.failed = true;
  g_file.Close();
  throw File::WriteExcept(g_file.name);
}

// The array an "a" argument refers to, with at least `count` elements
// (error 54 otherwise).
ZoltArray& ArrayOf(const ZoltValue& v, int32_t count) {
  ZoltArray* array = ArgumentArray(v);
  if (!array || count < 0 || array->Count() < static_cast<uint32_t>(count)) ZoltError(54);
  return *array;
}

int32_t Open(const ZoltValue* a) {
  if (g_file.file.IsOpen()) return 7;
  if (a[0].TypeTag() != ZoltValue::kString) return 1;
  if (a[0].Str().IsEmpty()) return 2;
  if (a[1].TypeTag() != ZoltValue::kInteger || a[2].TypeTag() != ZoltValue::kInteger) return 3;
  const int32_t access = a[1].Int(), type = a[2].Int();
  if (type < 0 || type > 2) return 4;
  if (access < 0 || access > 2 || (type == 2 && access != 0)) return 5;
  uint32_t mode = access == 0 ? File::kIn : access == 1 ? (File::kOut | File::kTrunc) : (File::kOut | File::kApp);
  if (type != 1) mode |= File::kBinary;
  g_file.name = a[0].Str();
  String path = g_file.name;
  if (access == 1) {
    auto replacement = std::make_unique<FileReplacement>(g_file.name);
    try {
      path = replacement->Begin();
    } catch (const File::FileExcept&) {
      return 6;
    }
    g_file.replacement = std::move(replacement);
  }
  g_file.file.SetName(path);
  g_file.file.SetMode(mode);
  g_file.failed = false;
  if (!g_file.file.TryOpen()) {
    g_file.replacement.reset();
    return 6;
  }
  g_file.kind = type;
  g_file.reading = access == 0;
  g_file.writing = access != 0;
  try {
    if (type == 0 && access == 0) {
      uint32_t word = 0;
      unsigned char b[4];
      if (!g_file.file.TryRead(b, 4) ||
          (word = b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24)) != kCheckWord) {
        g_file.Close();
        return 8;
      }
    } else if (type == 0) {
      g_file.file.WriteU32(kCheckWord);
    }
  } catch (...) {
    g_file.failed = true;
    g_file.Close();
    return 6;
  }
  return 0;
}

// One binary value record; false at the end of the file or a bad record.
bool ReadRecord(ZoltValue& v) {
  File& f = g_file.file;
  v.SetInt(0);
  unsigned char b[8];
  if (!f.TryRead(b, 4)) return false;
  const uint32_t type = b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
  switch (type) {
    case 1: {
      if (!f.TryRead(b, 4)) return false;
      v.SetInt(static_cast<int32_t>(b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24)));
      return true;
    }
    case 2: {
      if (!f.TryRead(b, 8)) return false;
      uint64_t u = 0;
      for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
      double d;
      std::memcpy(&d, &u, 8);
      v.SetFloat(d);
      return true;
    }
    case 3: {
      if (!f.TryRead(b, 4)) return false;
      const uint32_t length = b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
      const uint64_t padded = (uint64_t{length} + 3) & ~uint64_t{3};
      if (padded > f.Remaining()) return false;
      char text[kMaxText + 4];
      const uint32_t kept = length > kMaxText ? kMaxText : length;
      const uint64_t keptPadded = (kept + 3u) & ~3u;
      if (!f.TryRead(text, keptPadded)) return false;
      // The rest of a longer text is consumed and dropped.
      for (uint64_t left = padded - keptPadded; left > 0;) {
        char skip[64];
        const size_t n = left > sizeof skip ? sizeof skip : static_cast<size_t>(left);
        if (!f.TryRead(skip, n)) return false;
        left -= n;
      }
      v.SetString(String(text, static_cast<int>(kept)));
      return true;
    }
    case 4:
      // A pointer is written as its type alone; it reads back as null, as
      // from a socket channel, and the records after it still read.
      v.SetPointer(nullptr, 0);
      return true;
    default:
      // Any other record type (an appended file's check word) ends the read.
      return false;
  }
}

void WriteRecord(const ZoltValue& v) {
  File& f = g_file.file;
  f.WriteU32(v.TypeTag() + 1);
  switch (v.TypeTag()) {
    case ZoltValue::kInteger:
      f.WriteI32(v.Int());
      break;
    case ZoltValue::kFloat:
      f.WriteF64(v.Float());
      break;
    case ZoltValue::kString: {
      const int n = v.Str().Length() > kMaxText ? kMaxText : v.Str().Length();
      f.WriteU32(static_cast<uint32_t>(n));
      f.Write(v.Str().c_str(), static_cast<size_t>(n));
      static const char kZeros[4] = {0, 0, 0, 0};
      if (n % 4) f.Write(kZeros, static_cast<size_t>(4 - n % 4));
      break;
    }
    default:
      break;
  }
}

int32_t Read(ZoltValue* a) {
  if (!g_file.file.IsOpen() || !a[1].IsNumeric()) return -1;
  const int32_t count = a[1].GetInt(kZoltIntMin, kZoltIntMax);
  ZoltArray& array = ArrayOf(a[0], count);
  if (!g_file.reading) ZoltError(57);
  for (int32_t i = 0; i < count; ++i) {
    ZoltValue& e = array.At(static_cast<uint32_t>(i));
    switch (g_file.kind) {
      case 1: {
        String line;
        if (!g_file.file.TryReadLine(line, kMaxText)) return i > 0 ? i : 1;
        e.SetString(line);
        break;
      }
      case 2: {
        unsigned char b = 0;
        // As for text lines: the count read before the end, and 1 when
        // the end came first (0 would report the read whole).
        if (!g_file.file.TryRead(&b, 1)) return i > 0 ? i : 1;
        e.SetInt(b);
        break;
      }
      default:
        if (!ReadRecord(e)) return -1;
        break;
    }
  }
  return 0;
}

int32_t Write(ZoltValue* a) {
  if (!g_file.file.IsOpen() || !a[1].IsNumeric()) return -1;
  const int32_t count = a[1].GetInt(kZoltIntMin, kZoltIntMax);
  ZoltArray& array = ArrayOf(a[0], count);
  if (!g_file.writing) ZoltError(58);
  if (g_file.kind == 2) return 0;
  for (int32_t i = 0; i < count; ++i) {
    const ZoltValue& e = array.At(static_cast<uint32_t>(i));
    if (g_file.kind == 1 && e.TypeTag() != ZoltValue::kString) ZoltError(56);
    try {
      if (g_file.kind == 1) {
        g_file.file.Write(e.Str().c_str(), static_cast<size_t>(e.Str().Length()));
        g_file.file.Write("\n", 1);
        g_file.file.Flush();
      } else {
        WriteRecord(e);
      }
    } catch (const File::FileExcept&) {
      WriteFailed();
    }
  }
  return 0;
}
}  // namespace

int32_t ZoltFileIo(int mode, ZoltValue* arguments) {
  switch (mode) {
    case 0:
      return Open(arguments);
    case 1: {
      // A file written for the script that could not be written whole is
      // an error; the old file stays.
      const bool writing = g_file.writing;
      if (!g_file.Close() && writing) throw File::WriteExcept(g_file.name);
      return 0;
    }
    case 2:
      return Read(arguments);
    case 3:
      return Write(arguments);
    default:
      return -1;
  }
}

ZoltArray& ZoltArrayArgument(const ZoltValue& v, int32_t count) { return ArrayOf(v, count); }

void ZoltCloseFile() { g_file.Close(); }

void ZoltParse(const ZoltValue* a, ZoltValue& value, bool pre) {
  value.SetInt(0);
  if (a[0].TypeTag() != ZoltValue::kString || !a[1].IsNumeric()) ZoltError(55);
  const int32_t n = a[1].GetInt(kZoltIntMin, kZoltIntMax);
  const String& text = a[0].Str();
  const char* const separators = " (),=\t";
  int count = 0;
  int i = 0;
  const int length = text.Length();
  while (i < length) {
    while (i < length && std::strchr(separators, text.GetAt(i))) ++i;
    if (i >= length) break;
    const int start = i;
    while (i < length && !std::strchr(separators, text.GetAt(i))) ++i;
    if (++count != n) continue;
    // 1 integer, 2 float, 3 string.
    const char first = text.GetAt(start);
    int kind = (first == '+' || first == '-' || (first >= '0' && first <= '9')) ? 1 : first == '.' ? 2 : 3;
    for (int k = start + 1; k < i && kind != 3; ++k) {
      const char c = text.GetAt(k);
      const bool digit = c >= '0' && c <= '9';
      if (kind == 1 && !digit)
        kind = (c == '.' || c == 'E' || c == 'e') ? 2 : 3;
      else if (kind == 2 && !(digit || c == '.' || c == '+' || c == '-' || c == 'E' || c == 'e'))
        kind = 3;
    }
    const String token = text.Mid(start, i - start);
    // A token of a number's characters that is no number as a whole ("-",
    // ".", "1.2.3", "1e") is text: it gave 0 or the number at its front.
    if (kind != 3) {
      char* end = nullptr;
      if (kind == 1)
        std::strtoll(token.c_str(), &end, 10);
      else
        std::strtod(token.c_str(), &end);
      if (end != token.c_str() + token.Length()) kind = 3;
    }
    if (pre)
      value.SetInt(kind);
    else if (kind == 1)
      value.SetInt(token.ToInt());  // beyond the integers: the nearest one
    else if (kind == 2)
      value.SetFloat(token.ToDouble());
    else
      value.SetString(token);
    return;
  }
}
