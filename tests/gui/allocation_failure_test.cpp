// One allocation failed at a time, at every allocation a command makes: the
// command reports "Memory allocation error" (or, where the failure is met
// by a fallback, ends as it would have), nothing is left half made, no
// destructor aborts the program, and the model goes on working.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_fixture.h"

namespace {

struct FaultCase {
  const char* name;
  std::vector<std::string> setup;
  std::vector<std::string> command;
  // The command adds to the grid: when it fails, the grid is as it was.
  bool growsGrid = false;
};

const char* const kModel[] = {"model elastic", "prop bulk 1e8 shear 5e7 dens 2000", "set grav 0 0 -10",
                              "fix z range z -0.1 0.1"};

std::vector<std::string> Grid(const char* generate) {
  std::vector<std::string> lines{generate};
  lines.insert(lines.end(), std::begin(kModel), std::end(kModel));
  return lines;
}

std::vector<std::string> With(std::vector<std::string> lines, std::initializer_list<const char*> more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class AllocationFailureTest : public ProgramTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(AllocationFailureTest, EveryFailureIsReportedAndLeavesAUsableModel) {
  const FaultCase& c = GetParam();
  Run(c.setup);
  const std::string clean = Run(c.command);
  ASSERT_EQ(clean.find("***"), std::string::npos) << clean;
  uint64_t failed = 0;
  for (uint64_t k = 1;; ++k) {
    New();
    Run(c.setup);
    const uint32_t zones = ZoneList().Count(), gridPoints = GridPointList().Count();
    Queue(c.command);
    device.output.reserve(1 << 16);
    SetAllocationFault(k);
    const std::string out = RunQueued();
    if (SetAllocationFault(0) != 0) break;  // the command made fewer allocations
    ++failed;
    const std::string context = std::string(c.name) + ", allocation " + std::to_string(k) + ":\n" + out;
    EXPECT_TRUE(out.find("Memory allocation error") != std::string::npos || out == clean) << context;
    ExpectWholeGrid(context);
    // (A failure may also come before the command is read.)
    const size_t echoed = out.find("Terrax>" + c.command.front());
    if (c.growsGrid && echoed != std::string::npos &&
        out.find("Memory allocation error", echoed) != std::string::npos) {
      EXPECT_EQ(ZoneList().Count(), zones) << context;
      EXPECT_EQ(GridPointList().Count(), gridPoints) << context;
    }
    // The model that is left takes the commands of a model again.
    const std::string after = Run(With(Grid("gen zone brick size 1 1 1 p0 7 7 7"),
                                       {"print info", "step 2", "save after", "restore after", "step 1"}));
    EXPECT_EQ(after.find("***"), std::string::npos) << context << "\nthen:\n" << after;
    if (::testing::Test::HasFailure()) break;  // one reproducer is enough
  }
  EXPECT_GT(failed, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, AllocationFailureTest,
    ::testing::Values(
        FaultCase{"hardcopy",
                  With(Grid("gen zone brick size 2 2 2"),
                       {"set plot postscript", "plot add grid", "plot add boundary", "plot add axes"}),
                  {"plot hardcopy"}},
        FaultCase{"delete", Grid("gen zone brick size 3 3 3"), {"delete range z 1 2"}},
        FaultCase{"impgrid",
                  {"gen zone brick size 2 2 2", "group soil range z 0 1", "expgrid g", "new"},
                  {"impgrid g"},
                  true},
        FaultCase{"grid", {}, {"grid 2 3 2"}, true},
        FaultCase{"generate",
                  Grid("gen zone brick size 2 2 2"),
                  {"gen zone radbrick p0 0 0 2 size 2 2 2 2 group ring"},
                  true},
        FaultCase{"save", Grid("gen zone brick size 2 2 2"), {"save m"}},
        FaultCase{"restore", With(Grid("gen zone brick size 2 2 2"), {"step 3", "save m", "new"}), {"restore m"}},
        FaultCase{"define", {}, {"def f\n  local = 2\n  loop k (1, 3)\n    f = f + k * local\n  end_loop\nend", "f"}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
