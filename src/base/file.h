// The program's file stream: a named file with mode bits, opened and closed
// explicitly, read and written as bytes through its own buffer. It is also
// the save stream that SAVE and RESTORE write and read.
#pragma once

#include <cstdint>
#include <memory>
#include <streambuf>

#include "base/except.h"
#include "base/savestream.h"
#include "base/string.h"

class File : public SaveStream {
 public:
  // Mode bits.
  enum : uint32_t {
    kIn = 0x1,      // read; the file must exist
    kOut = 0x2,     // write
    kAte = 0x4,     // start at the end
    kApp = 0x8,     // append at the end
    kTrunc = 0x10,  // cut an existing file
    kBinary = 0x20,
    kTemporary = 0x1000,  // a new file in the temporary directory, deleted on close
    kCreate = 0x2000,     // with out: fail when the file exists
  };

  class FileExcept : public KWRExcept {
   public:
    using KWRExcept::KWRExcept;
  };
  class OpenExcept : public FileExcept {
   public:
    explicit OpenExcept(const String& name);
  };
  class ReadExcept : public FileExcept {
   public:
    explicit ReadExcept(const String& name);
  };
  class WriteExcept : public FileExcept {
   public:
    explicit WriteExcept(const String& name);
  };
  class SeekExcept : public FileExcept {
   public:
    explicit SeekExcept(const String& name);
  };

  File() = default;
  File(const String& name, uint32_t mode) : name_(name), mode_(mode) {}
  ~File() override;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Changing the name or the mode of an open file closes it first.
  void SetName(const String& name);
  void SetMode(uint32_t mode);
  const String& Name() const { return name_; }
  uint32_t Mode() const { return mode_; }
  bool IsAppend() const { return (mode_ & kApp) != 0; }

  // False for an ordinary failure (no such file, no permission, an existing
  // file with create); a temporary file that cannot be made is fatal.
  bool TryOpen();
  void Open();  // File::OpenExcept on failure
  void Reopen(const String& name, uint32_t mode);
  // Writes out the buffer and closes; a temporary file is deleted. A failed
  // write sets the error state (see Flush).
  void Close();
  virtual bool IsOpen() const { return fd_ >= 0; }
  // Open, or a file of that name exists.
  bool Exists() const;
  // Size of the named file, 0 when it cannot be read.
  int64_t Size() const;

  void Write(const void* data, size_t count) override;
  void Read(void* data, size_t count) override;
  // Like Read without the exception; false (error state cleared) when fewer bytes came.
  virtual bool TryRead(void* data, size_t count);
  uint64_t Remaining() const override;
  [[noreturn]] void ReadFailure() const override;
  // Writes out the buffer; File::WriteExcept when that failed now or before.
  void Flush();
  // For a long file written in order: sends what was written since the last
  // call on its way to the disk, and lets the system drop the cached pages
  // of what was written well before, once it is on the disk, so that a file
  // of gigabytes does not take as much memory on its way out. A disk
  // failure sets the error state.
  void StreamOut();
  void Seek(int64_t position);
  int64_t Tell() const;
  bool Failed() const { return error_; }
  void ClearError() { error_ = false; }

  // A line up to a carriage return or line feed (consumed, not stored) or a
  // zero byte; characters beyond `maximum` (0: no limit) are read and dropped.
  // The last line of a file is a line even without a line end; false only
  // when nothing was left to read.
  bool TryReadLine(String& line, int maximum = 0);
  void ReadLine(String& line, int maximum = 0);
  // The next word between delimiters (" \r\n\t" when empty or null).
  void ReadWord(String& word, const char* delimiters = nullptr, int maximum = 0);

 private:
  void FlushWrites();
  void DropReadAhead();
  bool FillBuffer();

  String name_;
  uint32_t mode_ = kIn;
  int fd_ = -1;
  bool temporary_ = false;
  bool error_ = false;
  // One buffer for reading or writing: while writing, bytes [0, len_) wait
  // to be written at the descriptor's position; while reading, bytes
  // [pos_, len_) are read ahead of the program's position.
  std::unique_ptr<char[]> buf_;
  size_t pos_ = 0;
  size_t len_ = 0;
  bool writing_ = false;
  int64_t osPos_ = 0;          // the descriptor's position
  int64_t osSize_ = 0;         // size of the file as far as known
  int64_t streamSent_ = 0;     // bytes sent on their way to the disk (StreamOut)
  int64_t streamDropped_ = 0;  // bytes written whose cached pages were let go
};

// A file a user asked for, written beside it under a temporary name that
// takes its place only when the whole file is written: a write that fails
// (a full disk) leaves the old file as it was, and the error names the
// user's file. A temporary file that is not committed is removed. A
// symbolic link keeps leading to the new file; a device or pipe (such as
// /dev/null) is written to in place.
class FileReplacement {
 public:
  explicit FileReplacement(const String& name);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Makes the temporary file (File::OpenExcept with the user's name) and
  // answers the path to write.
  const String& Begin();
  // The temporary file, written and closed, replaces the user's file with
  // that file's permission bits (a new one gets those the process's mask
  // leaves); File::WriteExcept with the user's name when it cannot.
  void Commit();
  const String& Name() const { return name_; }

 private:
  String name_;
  String target_;
  String temp_;
  bool inPlace_ = false;
  bool committed_ = false;
};

// Removes the named file that a writer emptied and then could not fill: the
// file a symbolic link leads to goes; a device or pipe stays.
void RemoveUnwrittenFile(const String& name);

// Writes the named file through `write`, given the open temporary file, and
// puts it in place (FileReplacement). A failed write or close is reported as
// File::WriteExcept with the user's name; any other exception passes, and
// the old file stays.
template <class Writer>
void WriteReplacing(const String& name, uint32_t mode, Writer&& write) {
  FileReplacement replacement(name);
  File file(replacement.Begin(), File::kOut | File::kTrunc | mode);
  try {
    file.Open();
    write(file);
    file.Flush();
    file.Close();
    if (file.Failed()) throw File::WriteExcept(name);
  } catch (const File::FileExcept&) {
    file.ClearError();
    file.Close();
    throw File::WriteExcept(name);
  } catch (...) {
    file.ClearError();
    file.Close();
    throw;
  }
  replacement.Commit();
}

// A stream buffer that hands what a std::ostream writes to a File; a failed
// write of the File leaves the ostream bad.
class FileStreamBuffer : public std::streambuf {
 public:
  explicit FileStreamBuffer(File& file) : file_(file) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    file_.Write(&ch, 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    file_.Write(s, static_cast<size_t>(n));
    return n;
  }

 private:
  File& file_;
};

// The bytes as the whole of the file the File names, in its mode: appended
// to it, or (WriteReplacing) in its place. A failed write or close raises
// File::WriteExcept with the file's name.
void WriteFileContents(File& file, const void* data, size_t count);

// The name as it is opened: each %NAME% pair is replaced by the value of that
// environment variable (empty when unset), a lone '%' stays, and "\" becomes "/".
String ExpandFileName(const String& name);

// Splits a path into its drive letter (0 without one), its directory (up to
// and including the last "/" or "\") and its file name; any output may be null.
void SplitPath(const String& path, char* drive, String* directory, String* name);
// The drive letter and ":" when the letter is not 0, then the directory and the name.
String MakePath(char drive, const String& directory, const String& name);
