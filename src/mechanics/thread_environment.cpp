// The threads' settings, made before the OpenMP runtime reads them.
#include "mechanics/thread_environment.h"

#include <omp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

void SettleThreadEnvironment(char** argv) {
  if (const char* restarted = std::getenv(kRestarted)) {
    // The new start: the runtime has read what the first one set.
    if (*restarted == '=') BadCountNotice(restarted + 1);
    unsetenv(kRestarted);
    return;
  }
  bool restart = false;
  const char* count = std::getenv("OMP_NUM_THREADS");
  if (count && ThreadCountOf(count) == 0) {
    BadCountNotice(count);
    setenv(kRestarted, (std::string("=") + count).c_str(), 1);
    setenv("OMP_NUM_THREADS", "1", 1);
    restart = true;
  }
  if (!std::getenv("OMP_WAIT_POLICY")) {
    setenv("OMP_WAIT_POLICY", "passive", 1);
    restart = true;
  }
  if (restart) {
    if (!std::getenv(kRestarted)) setenv(kRestarted, "", 1);
    execv("/proc/self/exe", argv);
    unsetenv(kRestarted);  // no new start: this run goes on as it is
  }
  if (g_notice[0]) omp_set_num_threads(1);
}

const char* ThreadCountNotice() { return g_notice[0] ? g_notice : nullptr; }
