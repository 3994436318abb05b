/*
 * Puts the Linux and POSIX calls the program needs behind plain functions: output, clocks,
 * environment, folders, memory figures, child processes and large mappings. Most stand alone and
 * report failure by a value such as false, an empty string or UINT64_MAX. AvailableMemoryBytes is
 * the exception in size: it takes the kernel's memory figures and narrows them by the process
 * limits and by the cgroup helpers, where UINT64_MAX means no bound and so drops out of each
 * minimum. RunShell brackets the child's run with SuspendTerminal and ResumeTerminal.
 */
#include "platform/os_services.h"

#include <fcntl.h>
#include <glob.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/terminal_device.h"

void ShowFatalError(const char* text) {
  // Standard output is flushed first so that earlier output comes before the message when both
  // streams lead to the same place.
  std::fflush(stdout);
  std::fprintf(stderr, "Fatal Error: %s\n", text ? text : "");
  std::fflush(stderr);
}

void WriteStandardOutput(const char* text) {
  std::fputs(text ? text : "", stdout);
  std::fflush(stdout);
}

void WriteStandardError(const char* text) {
  std::fflush(stdout);
  std::fputs(text ? text : "", stderr);
  std::fflush(stderr);
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

void ProcessExit(int code) {
  std::fflush(stdout);
  // Only the low eight bits reach the parent process: -1 arrives as 255 and 256 as 0.
  std::exit(code & 0xFF);
}

namespace {
// Set while static objects are initialised, which makes that moment the zero of ProcessClockMs.
const auto g_start = std::chrono::steady_clock::now();
}

uint32_t ProcessClockMs() {
  auto d = std::chrono::steady_clock::now() - g_start;
  // The 32-bit count wraps after about 49.7 days; unsigned differences of two readings stay right
  // across one wrap.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

void SleepMilliseconds(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t CalendarNow() { return static_cast<int64_t>(std::time(nullptr)); }

std::string CalendarText(int64_t time) {
  std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  // A time that cannot be converted gives blanks of the usual length, so callers still get 24
  // characters and a new line.
  if (!localtime_r(&t, &tm)) return std::string(24, ' ') + "\n";
  // The fixed English form of the C library's calendar text, whatever the locale.
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  // The day is padded to two places after a blank, which keeps the width fixed for four-digit
  // years: time 0 in UTC reads "Thu Jan  1 00:00:00 1970".
  std::snprintf(buf, sizeof buf, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[tm.tm_wday % 7], months[tm.tm_mon % 12],
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 1900 + tm.tm_year);
  return buf;
}

std::string GetEnvironment(const char* name, bool* found) {
  const char* v = name ? std::getenv(name) : nullptr;
  // An unset variable and an empty one both return an empty string; only `found` tells them apart.
  if (found) *found = v != nullptr;
  return v ? std::string(v) : std::string();
}

bool SetEnvironment(const char* name, const char* value) {
  if (!name || !*name) return false;
  return (value ? ::setenv(name, value, 1) : ::unsetenv(name)) == 0;
}

std::string WorkingDirectory() {
  std::string buf(4096, '\0');
  // A path that does not fit into the 4096 bytes, with its closing zero, makes getcwd fail and
  // gives an empty result.
  if (!::getcwd(buf.data(), buf.size())) return std::string();
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

bool ChangeWorkingDirectory(const char* path) { return path && *path && ::chdir(path) == 0; }

uint64_t FreeBytesAt(const char* path) {
  struct statvfs sv;
  if (!path || !*path || ::statvfs(path, &sv) != 0) return UINT64_MAX;
  // File systems without blocks of their own (/proc, /sys) report nothing
  // free; whether a file can be made there is for the open to tell.
  if (sv.f_blocks == 0) return UINT64_MAX;
  // f_bavail leaves out the blocks reserved for privileged users, and it is counted in units of
  // f_frsize, not f_bsize.
  return static_cast<uint64_t>(sv.f_bavail) * static_cast<uint64_t>(sv.f_frsize);
}

uint32_t ProcessNumber() { return static_cast<uint32_t>(::getpid()); }

uint64_t PhysicalMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

namespace {

// The number on the first line of a file; false for a file that cannot be
// read or holds no number ("max" in a cgroup file: no limit).
bool ReadNumberFile(const std::string& path, uint64_t& value) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  unsigned long long v = 0;
  const bool ok = std::fscanf(f, "%llu", &v) == 1;
  std::fclose(f);
  value = v;
  return ok;
}

// What the limits of a cgroup directory and of every directory above it up
// to the mount leave: the least of limit less use.
uint64_t CgroupRoom(const std::string& mount, std::string path, const char* limitFile, const char* usageFile) {
  uint64_t room = UINT64_MAX;
  for (;;) {
    const std::string dir = mount + path;
    uint64_t limit = 0, usage = 0;
    if (ReadNumberFile(dir + "/" + limitFile, limit) && ReadNumberFile(dir + "/" + usageFile, usage))
      room = std::min(room, limit > usage ? limit - usage : 0);
    if (path.empty() || path == "/") break;
    const size_t slash = path.rfind('/');
    // Cuts the last component off; "/a" becomes empty, which is the final round.
    path.erase(slash == std::string::npos ? 0 : slash);
  }
  return room;
}

// The room the memory cgroup of the process leaves (version 2 or version 1
// of the cgroup files). Inside a container the path the process is told may
// not exist under the mount, whose root is then the process's own cgroup.
uint64_t MemoryCgroupRoom() {
  FILE* f = std::fopen("/proc/self/cgroup", "r");
  if (!f) return UINT64_MAX;
  uint64_t room = UINT64_MAX;
  char line[4096];
  while (std::fgets(line, sizeof line, f)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // A line has the form number:controllers:path. Only the first two colons divide it, so the
    // path may contain colons itself.
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos) continue;
    // Commas at both ends let the search match a whole name only: "cpu,memory" becomes
    // ",cpu,memory,".
    const std::string controllers = "," + text.substr(first + 1, second - first - 1) + ",";
    std::string path = text.substr(second + 1);
    if (path == "/") path.clear();
    // The prefix "0::" marks the version 2 hierarchy; version 1 lists its controllers by name.
    // Where both are mounted, the smaller room counts.
    if (text.compare(0, 3, "0::") == 0) {
      const std::string mount = "/sys/fs/cgroup";
      const std::string at = PathIsDirectory((mount + path).c_str()) ? path : std::string();
      room = std::min(room, CgroupRoom(mount, at, "memory.max", "memory.current"));
    } else if (controllers.find(",memory,") != std::string::npos) {
      const std::string mount = "/sys/fs/cgroup/memory";
      const std::string at = PathIsDirectory((mount + path).c_str()) ? path : std::string();
      room = std::min(room, CgroupRoom(mount, at, "memory.limit_in_bytes", "memory.usage_in_bytes"));
    }
  }
  std::fclose(f);
  return room;
}

// The room a resource limit of the process leaves, given what it counts now.
uint64_t LimitRoom(int resource, uint64_t used) {
  struct rlimit limit {};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  // The soft limit is the one the kernel enforces.
  const uint64_t cap = static_cast<uint64_t>(limit.rlim_cur);
  return cap > used ? cap - used : 0;
}

// The process's address space and data segment in bytes ("VmSize" and
// "VmData" of /proc/self/status).
void ProcessSizes(uint64_t& addressSpace, uint64_t& data) {
  // Sizes that cannot be read stay 0, and LimitRoom then reports the whole limit as room.
  addressSpace = data = 0;
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long kib = 0;
    if (std::sscanf(line, "VmSize: %llu kB", &kib) == 1) addressSpace = kib * 1024;
    if (std::sscanf(line, "VmData: %llu kB", &kib) == 1) data = kib * 1024;
  }
  std::fclose(f);
}

}  // namespace

uint64_t AvailableMemoryBytes() {
  uint64_t available = UINT64_MAX, swapFree = 0;
  bool told = false;
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char name[64];
    unsigned long long kib = 0;
    while (std::fscanf(f, "%63s %llu kB", name, &kib) == 2) {
      // The word is read together with its colon, so the comparison includes it.
      if (std::strcmp(name, "MemAvailable:") == 0) {
        available = kib * 1024;
        told = true;
      } else if (std::strcmp(name, "SwapFree:") == 0) {
        swapFree = kib * 1024;
      }
    }
    std::fclose(f);
  }
  // Swap is added only to a figure that was really read; added to UINT64_MAX it would wrap round
  // to a small number.
  if (told) {
    available += swapFree;
  } else {
    struct sysinfo info {};
    // The totals are in units of mem_unit bytes, so the sum is scaled. If this call fails too,
    // UINT64_MAX stays and only the limits below can lower it.
    if (::sysinfo(&info) == 0) available = (static_cast<uint64_t>(info.totalram) + info.totalswap) * info.mem_unit;
  }
  uint64_t addressSpace = 0, data = 0;
  ProcessSizes(addressSpace, data);
  available = std::min(available, LimitRoom(RLIMIT_AS, addressSpace));
  available = std::min(available, LimitRoom(RLIMIT_DATA, data));
  return std::min(available, MemoryCgroupRoom());
}

std::vector<std::string> MatchingFiles(const char* pattern, bool directories) {
  std::vector<std::string> names;
  if (!pattern || !*pattern) return names;
  glob_t g{};
  // GLOB_MARK ends the directories with a slash, which is how the loop tells them from files. No
  // match is a non-zero result and leaves the list empty.
  if (::glob(pattern, GLOB_MARK, nullptr, &g) == 0) {
    for (size_t i = 0; i < g.gl_pathc; ++i) {
      std::string p = g.gl_pathv[i];
      bool dir = !p.empty() && p.back() == '/';
      if (dir && !directories) continue;
      // The mark must go before the last slash is looked for, or the name would come out empty:
      // "dir/a/" becomes "dir/a" and then "a".
      if (dir) p.pop_back();
      size_t slash = p.rfind('/');
      names.push_back(slash == std::string::npos ? p : p.substr(slash + 1));
    }
  }
  ::globfree(&g);
  return names;
}

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }

void KeepStandardStreamsOpen() {
  // The ascending order matters: open returns the lowest free number, so each gap has to be filled
  // before the next stream is looked at.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one, as the lower ones are open.
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDWR);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

// Forks, lets the child become the shell, and waits. The result is the command's exit status; a
// failed fork and a command ended by a signal both give -1, and 127 comes back when the shell
// could not be started.
int RunShell(const char* command, const char* shell) {
  bool interactive = !command || !*command;
  bool terminal = StdinIsTerminal();
  if (interactive && !terminal) return -1;
  // Pending output is written before the fork, so it appears ahead of whatever the command prints.
  std::fflush(nullptr);
  SuspendTerminal();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!terminal) {
      int null = ::open("/dev/null", O_RDONLY);
      if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::close(null);
      }
    }
    // An ignored signal stays ignored across exec, so the default is restored for the command to
    // be open to Ctrl-C.
    std::signal(SIGINT, SIG_DFL);
    if (interactive) {
      const char* sh = (shell && *shell) ? shell : "/bin/sh";
      ::execl(sh, sh, static_cast<char*>(nullptr));
    } else {
      ::execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  // If waitpid fails for good, this value remains, and it does not read as a normal exit, so the
  // result is -1.
  int status = -1;
  if (pid > 0) {
    // Ctrl-C belongs to the command while it runs.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &old);
    // A signal handled in this process interrupts the wait, which must then go on, or the child
    // would be left behind uncollected.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::sigaction(SIGINT, &old, nullptr);
  }
  // Reached after a failed fork as well, so each SuspendTerminal has its counterpart.
  ResumeTerminal();
  if (pid < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void HeapStatistics(uint64_t& freeBytes, uint64_t& usedBytes) {
  struct mallinfo2 mi = ::mallinfo2();
  freeBytes = mi.fordblks;
  // Large blocks that the allocator maps separately are counted in hblkhd, not in uordblks, so
  // both make up the bytes in use.
  usedBytes = mi.uordblks + mi.hblkhd;
}

void* MapLargeArea(uint64_t bytes) {
  constexpr uint64_t kHugePage = uint64_t{2} << 20;
  // Rounds up to whole 2 MiB pages: 3 MiB become 4 MiB, and 6 MiB are mapped below. A request of
  // 0, or one so large that the rounding wraps, is refused.
  const uint64_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  if (size == 0 || size < bytes) return nullptr;
  // One huge page more than asked, so that the area can start on a huge-page boundary.
  const uint64_t mapped = size + kHugePage;
  void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  // If the 6 MiB begin at address 5 MiB, the area starts at 6 MiB; the 1 MiB before it and the 1
  // MiB after its end at 10 MiB are given back.
  const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
  if (aligned > start) ::munmap(p, aligned - start);
  const uintptr_t end = start + mapped;
  if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  // The advice above is only a hint: its result is ignored, as the area works with ordinary pages
  // too.
  return reinterpret_cast<void*>(aligned);
}

void UnmapLargeArea(void* area, uint64_t bytes) {
  constexpr uint64_t kHugePage = uint64_t{2} << 20;
  // The same rounding as in MapLargeArea gives exactly the part left mapped there, so `bytes` must
  // be the count first asked for. Null is accepted and does nothing.
  if (area) ::munmap(area, (bytes + kHugePage - 1) & ~(kHugePage - 1));
}
