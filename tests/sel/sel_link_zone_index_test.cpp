// The zone look-up behind SEL LINK and LINK NET keeps its cell index while
// the zones stay as they are, whatever other lists lose, and lays it out
// again once a zone goes or comes.
#include <gtest/gtest.h>

#include "model/grid.h"
#include "model/model.h"
#include "selcmd/sel_command_fixture.h"
#include "support/alloc_counter.h"

namespace {

using SELLinkZoneIndexTest = SELCommandTest;

TEST_F(SELLinkZoneIndexTest, LaidOutAgainOnlyWhenTheZonesChange) {
  Run({"generate zone brick size 2 1 1", "model elastic", "sel node id 1 0.5 0.5 0.5", "sel node id 2 1.5 0.5 0.5",
       "sel link net"});
  ASSERT_EQ(Sels().links.Count(), 2u);
  const double p[3] = {0.5, 0.5, 0.5};
  const double q[3] = {5.5, 0.5, 0.5};
  // Links and nodes deleted: the look-up uses the cells as they were.
  Run({"sel delete link"});
  ASSERT_EQ(Sels().links.Count(), 0u);
  size_t before = TestAllocations();
  EXPECT_EQ(FindZoneAt(p, false, 1e-5), FindZone(1));
  EXPECT_EQ(TestAllocations(), before);
  Run({"sel link net", "sel delete link", "sel delete node range id 2"});
  before = TestAllocations();
  EXPECT_EQ(FindZoneAt(p, false, 1e-5), FindZone(1));
  EXPECT_EQ(TestAllocations(), before);
  // One zone removed and another made elsewhere, the count as before: the
  // cells follow.
  DeleteZone(CurrentModel(), FindZone(1));
  Run({"generate zone brick size 1 1 1 p0 5 0 0 p1 6 0 0 p2 5 1 0 p3 5 0 1", "model elastic range x 5 6"});
  ASSERT_EQ(ZoneList().Count(), 2u);
  before = TestAllocations();
  EXPECT_EQ(FindZoneAt(p, false, 1e-5), nullptr);
  EXPECT_GT(TestAllocations(), before);
  const Zone* made = FindZoneAt(q, false, 1e-5);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Id(), 3u);
  Run({"sel link 1"});
  EXPECT_EQ(Sels().links.Count(), 0u);
}

}  // namespace
