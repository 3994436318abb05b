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
// bad OMP_NUM_THREADS as the user gave it for the warning ('=' and the text).
constexpr const char* kRestarted = "TERRAX_THREADS_SETTLED";

char g_notice[160] = "";

// The most threads a count may ask for.
constexpr long kMostThreads = 4096;

void BadCountNotice(const char* text) {
  std::snprintf(g_notice, sizeof g_notice,
                "+++ Warning! OMP_NUM_THREADS=\"%.40s\" is not a number of threads from 1 to %ld: the calculation "
                "runs on one thread",
                text, kMostThreads);
}

// The text of a bad OMP_NUM_THREADS that EarlySettle replaced, else null.
const char* g_badCount = nullptr;

constexpr char kCountName[] = "OMP_NUM_THREADS=";
char g_oneThread[] = "OMP_NUM_THREADS=1";

void EarlySettle(int, char**, char** envp);

// Run by the loader before any library's initialisation, the runtime's among
// them: the environment it is given is the one the runtime will read (the C
// library's own view of it is not yet set up, so it is walked as given).
// The first OMP_NUM_THREADS, the one the runtime reads, is replaced in place
// by "1" where it is not a number of threads: the runtime then takes one
// thread without a complaint of its own, and the program warns at its start.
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
  for (char** e = envp; *e; ++e) {
    if (std::strncmp(*e, kCountName, sizeof kCountName - 1) != 0) continue;
    const char* text = *e + sizeof kCountName - 1;
    if (ThreadCountOf(text) == 0) {
      g_badCount = text;
      *e = g_oneThread;
    }
    return;
  }
}

}  // namespace

void SettleThreadEnvironment(char** argv) {
  if (const char* restarted = std::getenv(kRestarted)) {
    // The new start: the runtime has read what the first one set.
    if (*restarted == '=') BadCountNotice(restarted + 1);
    unsetenv(kRestarted);
    return;
  }
  // A bad count settled before the runtime loaded, or one that was not
  // (the loader ran no hook): the runtime took it, and only a new start
  // gives it one thread.
  bool badCount = g_badCount != nullptr, restart = false;
  std::string bad = badCount ? g_badCount : "";
  if (const char* count = std::getenv("OMP_NUM_THREADS"); count && ThreadCountOf(count) == 0) {
    badCount = restart = true;
    bad = count;
    setenv("OMP_NUM_THREADS", "1", 1);
  }
  if (badCount) BadCountNotice(bad.c_str());
  if (!std::getenv("OMP_WAIT_POLICY")) {
    setenv("OMP_WAIT_POLICY", "passive", 1);
    restart = true;
  }
  if (restart) {
    // The new start carries the warning.
    setenv(kRestarted, badCount ? ("=" + bad).c_str() : "", 1);
    execv("/proc/self/exe", argv);
    unsetenv(kRestarted);  // no new start: this run goes on as it is
  }
  if (g_notice[0]) omp_set_num_threads(1);
}

const char* ThreadCountNotice() { return g_notice[0] ? g_notice : nullptr; }
