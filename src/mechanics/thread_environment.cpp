// The threads' settings, made before the OpenMP runtime reads them.
#include "mechanics/thread_environment.h"

#include <omp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Set for the new start only: it makes no further start, and carries the
// warnings for the run's start ('=' and their text).
constexpr const char* kRestarted = "TERRAX_THREADS_SETTLED";

// The warnings for the run's start, one a line.
char g_notice[400] = "";

// The most threads a count may ask for.
constexpr long kMostThreads = 4096;

void AddNotice(const char* line) {
  const size_t used = std::strlen(g_notice);
  std::snprintf(g_notice + used, sizeof g_notice - used, "%s%s", used ? "\n" : "", line);
}

void BadCountNotice(const char* text) {
  char line[200];
  std::snprintf(line, sizeof line,
                "+++ Warning! OMP_NUM_THREADS=\"%.40s\" is not a number of threads from 1 to %ld: the calculation "
                "runs on one thread",
                text, kMostThreads);
  AddNotice(line);
}

void BadPolicyNotice(const char* text) {
  char line[200];
  std::snprintf(line, sizeof line,
                "+++ Warning! OMP_WAIT_POLICY=\"%.40s\" is neither active nor passive: waiting threads sleep", text);
  AddNotice(line);
}

// The texts of a bad OMP_NUM_THREADS and a bad OMP_WAIT_POLICY that
// EarlySettle replaced, else null.
const char* g_badCount = nullptr;
const char* g_badPolicy = nullptr;

constexpr char kCountName[] = "OMP_NUM_THREADS=";
constexpr char kPolicyName[] = "OMP_WAIT_POLICY=";
char g_oneThread[] = "OMP_NUM_THREADS=1";
char g_passive[] = "OMP_WAIT_POLICY=passive";

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Whether text starts with word, letters in either case.
bool StartsWithWord(const char* text, const char* word) {
  for (; *word; ++text, ++word)
    if ((*text | 0x20) != *word) return false;
  return true;
}

// The waiting the runtime takes: "active" or "passive" in either case,
// blanks around it.
bool WaitPolicyValid(const char* p) {
  while (Blank(*p)) ++p;
  if (StartsWithWord(p, "active"))
    p += 6;
  else if (StartsWithWord(p, "passive"))
    p += 7;
  else
    return false;
  while (Blank(*p)) ++p;
  return *p == '\0';
}

void EarlySettle(int, char**, char** envp);

// Run by the loader before any library's initialisation, the runtime's among
// them: the environment it is given is the one the runtime will read (the C
// library's own view of it is not yet set up, so it is walked as given).
// The first OMP_NUM_THREADS and OMP_WAIT_POLICY, those the runtime reads, are
// replaced in place by "1" and "passive" where the runtime could not take
// them: it then takes one thread and sleeps while it waits, without a
// complaint of its own, and the program warns at its start.
[[gnu::used, gnu::section(".preinit_array")]] void (*const g_earlySettle)(int, char**, char**) = &EarlySettle;

}  // namespace

int ThreadCountOf(const char* p) {
  int first = 0;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p < '0' || *p > '9') return 0;
    long value = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + (*p++ - '0');
      if (value > kMostThreads) return 0;
    }
    if (value == 0) return 0;
    if (first == 0) first = static_cast<int>(value);
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') return first;
    if (*p++ != ',') return 0;
  }
}

namespace {

void EarlySettle(int, char**, char** envp) {
  if (!envp) return;
  bool count = false, policy = false;
  for (char** e = envp; *e && !(count && policy); ++e) {
    if (!count && std::strncmp(*e, kCountName, sizeof kCountName - 1) == 0) {
      count = true;
      const char* text = *e + sizeof kCountName - 1;
      if (ThreadCountOf(text) == 0) {
        g_badCount = text;
        *e = g_oneThread;
      }
    } else if (!policy && std::strncmp(*e, kPolicyName, sizeof kPolicyName - 1) == 0) {
      policy = true;
      const char* text = *e + sizeof kPolicyName - 1;
      if (!WaitPolicyValid(text)) {
        g_badPolicy = text;
        *e = g_passive;
      }
    }
  }
}

}  // namespace

void SettleThreadEnvironment(char** argv) {
  if (const char* restarted = std::getenv(kRestarted)) {
    // The new start: the runtime has read what the first one set.
    if (*restarted == '=') std::snprintf(g_notice, sizeof g_notice, "%s", restarted + 1);
    unsetenv(kRestarted);
    return;
  }
  if (g_badCount) BadCountNotice(g_badCount);
  if (g_badPolicy) BadPolicyNotice(g_badPolicy);
  // What the hook did not settle (the loader ran none) the runtime took as
  // it was: only a new start settles it.
  bool restart = false, badCount = g_badCount != nullptr;
  if (const char* count = std::getenv("OMP_NUM_THREADS"); count && ThreadCountOf(count) == 0) {
    BadCountNotice(count);
    setenv("OMP_NUM_THREADS", "1", 1);
    badCount = restart = true;
  }
  const char* policy = std::getenv("OMP_WAIT_POLICY");
  if (!policy || !WaitPolicyValid(policy)) {
    if (policy) BadPolicyNotice(policy);
    // Unset, the runtime's threads would spin a while each time they wait.
    setenv("OMP_WAIT_POLICY", "passive", 1);
    restart = true;
  }
  if (restart) {
    setenv(kRestarted, (std::string("=") + g_notice).c_str(), 1);
    execv("/proc/self/exe", argv);
    unsetenv(kRestarted);  // no new start: this run goes on as it is
  }
  if (badCount) omp_set_num_threads(1);
}

const char* ThreadCountNotice() { return g_notice[0] ? g_notice : nullptr; }
