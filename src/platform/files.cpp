/*
 * Wraps the POSIX file calls: a failure comes back as -1 or false, and LastSystemError reads the
 * reason from errno, so it has to be asked before another call changes it. Opening, reading and
 * writing repeat a call that a signal interrupted. Descriptors are not recorded here: whoever gets
 * one from RawOpen or MakeUniqueFile has to close it. The one piece of shared state is the flag
 * that makes RawWrite act as on a full disk.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

int RawOpen(const char* path, const RawOpenMode& mode) {
  if (!path || !*path) return -1;
  int flags = O_CLOEXEC;
  if (mode.read && mode.write)
    flags |= O_RDWR;
  else if (mode.write)
    flags |= O_WRONLY;
  else
    flags |= O_RDONLY;
  if (mode.create) flags |= O_CREAT;
  if (mode.create && mode.exclusive) flags |= O_EXCL;
  if (mode.truncate) flags |= O_TRUNC;
  if (mode.append) flags |= O_APPEND;
  int fd;
  // A signal can interrupt an open that has to wait, such as that of a named pipe; nothing was
  // opened then, so it is repeated.
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    struct stat st;
    // A directory opens for reading but is no file.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      // Set after the close, which may change errno itself.
      errno = EISDIR;
      return -1;
    }
  }
  return fd;
}

int64_t RawRead(int fd, void* buffer, size_t count) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, count);
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

namespace {
bool g_writeFailure = false;
}  // namespace

void SetWriteFailure(bool on) { g_writeFailure = on; }

bool RawWrite(int fd, const void* buffer, size_t count) {
  if (g_writeFailure && count > 0) {
    errno = ENOSPC;
    return false;
  }
  const char* p = static_cast<const char*>(buffer);
  while (count > 0) {
    ssize_t n = ::write(fd, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // No progress and no error would repeat for ever, so it counts as a failure.
    if (n == 0) return false;
    // A write may take only a part: if 60 of 100 bytes went out, the next round offers the 40 that
    // start at p + 60.
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

void RawStartWriteBack(int fd, int64_t offset, int64_t bytes) {
  ::sync_file_range(fd, offset, bytes, SYNC_FILE_RANGE_WRITE);
}

bool RawWriteBackAndDrop(int fd, int64_t offset, int64_t bytes) {
  // Waiting afterwards matters for the drop below: the system keeps pages that are still dirty.
  const unsigned flags = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  while (::sync_file_range(fd, offset, bytes, flags) != 0) {
    if (errno == EINTR) continue;
    // A pipe answers ESPIPE, for example, which gives true and skips the cache hint.
    return errno != EIO && errno != ENOSPC;
  }
  ::posix_fadvise(fd, offset, bytes, POSIX_FADV_DONTNEED);
  return true;
}

int64_t RawSeek(int fd, int64_t position, bool fromEnd) {
  off_t r = ::lseek(fd, static_cast<off_t>(position), fromEnd ? SEEK_END : SEEK_SET);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t RawSize(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool RawClose(int fd) { return ::close(fd) == 0; }

bool PathExists(const char* path) {
  struct stat st;
  return path && *path && ::stat(path, &st) == 0;
}

bool PathIsDirectory(const char* path) {
  struct stat st;
  return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t PathSize(const char* path) {
  struct stat st;
  if (!path || !*path || ::stat(path, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool RemovePath(const char* path) { return path && ::unlink(path) == 0; }

bool PathIsSpecial(const char* path) {
  struct stat st;
  return path && *path && ::stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::string LinkTarget(const char* path) {
  struct stat st;
  // lstat looks at the link itself, where stat would already follow it.
  if (!path || ::lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return path ? path : "";
  char* resolved = ::realpath(path, nullptr);
  if (!resolved) return path;
  std::string target(resolved);
  std::free(resolved);
  return target;
}

bool RenamePath(const char* from, const char* to) { return from && to && std::rename(from, to) == 0; }

std::string TempDirectory() {
  const char* t = std::getenv("TMPDIR");
  return (t && *t) ? std::string(t) : std::string("/tmp");
}

int MakeUniqueFile(const std::string& dir, const char* prefix, std::string& path) {
  std::string templ = dir.empty() ? std::string(".") : dir;
  if (templ.back() != '/') templ += '/';
  templ += prefix ? prefix : "";
  templ += "XXXXXX";
  // mkstemp writes the chosen name over the six X's in templ, so path is assigned only once that
  // has succeeded.
  int fd = ::mkstemp(templ.data());
  if (fd < 0) return -1;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  path = templ;
  return fd;
}

void MatchPermissions(const char* path, const char* like) {
  struct stat st;
  mode_t bits;
  if (like && ::stat(like, &st) == 0) {
    bits = st.st_mode & 07777;
  } else {
    // The mask can be read only by setting another, so it is put back at once. A mask of 022 gives
    // 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    bits = 0666 & ~mask;
  }
  ::chmod(path, bits);
}

uint32_t LastSystemError() { return static_cast<uint32_t>(errno); }
