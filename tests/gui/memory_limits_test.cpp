// Allocations whose size a command's numbers set are checked against the
// memory the process can still have, its address-space limit included,
// before anything is made: the command fails with the allocation error and
// nothing of it is left, instead of the system promising memory that
// filling would exhaust.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/memory.h"
#include "model/model_settings.h"
#include "platform/os_services.h"
#include "support/program_fixture.h"

namespace {

// The address space capped at a few gigabytes while it lives.
class AddressSpaceCap {
 public:
  AddressSpaceCap() {
    getrlimit(RLIMIT_AS, &saved_);
    rlimit capped = saved_;
    capped.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, rlim_t{6} << 30);
    setrlimit(RLIMIT_AS, &capped);
  }
  ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &saved_); }

 private:
  rlimit saved_{};
};

TEST(MemoryLimitsTest, TheAddressSpaceLimitBoundsWhatIsAvailable) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves far more address space than any cap";
#endif
  const uint64_t free = AvailableMemoryBytes();
  AddressSpaceCap cap;
  EXPECT_LT(AvailableMemoryBytes(), uint64_t{6} << 30);
  EXPECT_LE(AvailableMemoryBytes(), free);
  EXPECT_THROW(CheckMemoryRequest(double(uint64_t{7} << 30)), MemExcept);
  EXPECT_NO_THROW(CheckMemoryRequest(double(uint64_t{1} << 20)));
}

// The address space the process has mapped now ("VmSize").
uint64_t MappedBytes() {
  uint64_t bytes = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmSize: %llu kB", &kib) == 1) bytes = kib * 1024;
    std::fclose(f);
  }
  return bytes;
}

// The model pool keeps its chunks through NEW: a model as large as the one
// before it is cut from them without asking the system, so the check asks
// the system only for what lies beyond the pool's room. Once a model of
// most of the allowed memory had been cleared, no model of its size could
// be generated again.
TEST(MemoryLimitsTest, TheModelPoolsRoomCountsForModelObjects) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves far more address space than any cap";
#endif
  AddModelChunk(uint64_t{256} << 20);
  const uint64_t room = ModelMemoryRoom();
  ASSERT_GE(room, uint64_t{256} << 20);
  rlimit saved{};
  getrlimit(RLIMIT_AS, &saved);
  rlimit capped = saved;
  capped.rlim_cur = std::min<rlim_t>(saved.rlim_cur, MappedBytes() + (uint64_t{64} << 20));
  setrlimit(RLIMIT_AS, &capped);
  EXPECT_THROW(CheckMemoryRequest(double(room)), MemExcept);
  EXPECT_NO_THROW(CheckModelMemoryRequest(double(room)));
  EXPECT_NO_THROW(CheckModelMemoryRequest(double(room + (uint64_t{16} << 20))));
  EXPECT_THROW(CheckModelMemoryRequest(double(room + (uint64_t{256} << 20))), MemExcept);
  setrlimit(RLIMIT_AS, &saved);
}

TEST_F(ProgramTest, CommandSizedAllocationsAreCheckedFirst) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves far more address space than any cap";
#endif
  AddressSpaceCap cap;
  // ZOLT arrays and memory blocks.
  std::string out = Run({"def big\n  array a(1000000000)\nend", "def blocks\n  p = get_mem(1000000000)\nend", "blocks",
                         "def small\n  array a(1000)\n  a(1000) = 1\nend", "small", "print version"});
  EXPECT_NE(out.find("   Def>  array a(1000000000)\n*** Memory allocation error"), std::string::npos) << out;
  EXPECT_NE(out.find("Terrax>blocks\n*** Memory allocation error"), std::string::npos) << out;
  EXPECT_NE(out.find("Terrax>small\nTerrax>print version\n"), std::string::npos) << out;
  // Extra variables: refused at CONFIG for the least grid still to come (a
  // zone, four grid-points), and at GENERATE for the grid asked for.
  out = Run({"config gpextra 2147483647", "config zextra 10000000", "gen zone brick size 3 3 3",
             "gen zone brick size 1 1 1", "print info"});
  EXPECT_NE(out.find("Terrax>config gpextra 2147483647\n*** Memory allocation error\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Terrax>config zextra 10000000\n10000000 Extra variables in all zones\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Terrax>gen zone brick size 3 3 3\n*** Memory allocation error."), std::string::npos) << out;
  EXPECT_EQ(ZoneList().Count(), 1u);
  EXPECT_EQ(GridPointList().Count(), 8u);
  // SET MEMORY and a line of particles.
  out = Run({"set memory add 100000", "config fluid", "set track on", "track line 0 0 0 1 1 1 2000000000"});
  EXPECT_NE(out.find("Terrax>set memory add 100000\n*** Memory allocation error\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Terrax>track line 0 0 0 1 1 1 2000000000\n*** Memory allocation error\n"), std::string::npos)
      << out;
}

}  // namespace
