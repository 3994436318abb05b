// The coordinate triad: which lines it draws and the pen it leaves.
#include <gtest/gtest.h>

#include <string>

#include "plot/plot_fixture.h"
#include "plot/triad.h"

namespace {

using TriadTest = PlotItemTest;

TEST_F(TriadTest, FourLinesTheThirdAxisDashedAndTheSolidPenAfter) {
  Model({"gen zone brick size 2 2 2"});
  PlotItemBase& item = Add("gpfix");
  Record(false);
  DrawTriad(item, {1, 1, 1}, 0.5, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  const std::string log = recorder.Take();
  EXPECT_EQ(CountOf(log, "LineTo"), 4u) << log;
  // Axis 3 is the only dashed line: the style changes to a dash pattern
  // just before it and back to solid after it.
  const size_t dashed = log.find("SetLineStyle 2");
  ASSERT_NE(dashed, std::string::npos) << log;
  EXPECT_EQ(CountOf(log.substr(0, dashed), "LineTo"), 3u) << log;
  EXPECT_EQ(log.rfind("SetLineStyle 0"), log.find("SetLineStyle 0", dashed)) << log;
  EXPECT_GT(log.rfind("SetLineStyle 0"), log.rfind("LineTo")) << log;
}

}  // namespace
