// Allocations whose size a command's numbers set are checked against the
// memory the process can still have, its address-space limit included,
// before anything is made: the command fails with the allocation error and
// nothing of it is left, instead of the system promising memory that
// filling would exhaust.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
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
