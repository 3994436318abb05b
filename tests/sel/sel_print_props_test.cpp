// The property dumps of the element classes: the order of the parts, the
// common lines and the flags as each class writes them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/except.h"
#include "model/group.h"
#include "sel/pile_sel.h"
#include "sel/sel_settings.h"
#include "sel/shell_sel.h"

namespace {

// Builds one structural element at a time in a fresh settings record, dumps its properties to a
// string and checks the text. Make creates the nodes and the element, Dump captures what
// PrintProps writes, and BannerPlaces and HasLine search the result. The tests cover the order of
// the class parts, the pile flags, the shell part with its group and edge loads, and the liner,
// which raises instead of printing.
class SELPrintPropsTest : public ::testing::Test {
 protected:
  SELSettings sels;

  SEL* Make(int32_t type, std::vector<Vec3> corners) {
    // CreateSEL gets the ids without a count, so the number of corners must fit the type: two for
    // a line element, three for a shell. Id 0 asks CreateNode for the next free id, which makes
    // the ids of one element consecutive.
    std::vector<int32_t> ids;
    for (const Vec3& p : corners) ids.push_back(sels.nodes.CreateNode(0, p)->Id());
    return sels.elements.CreateSEL(0, type, ids.data(), 0);
  }
  SEL* MakeLine(int32_t type) { return Make(type, {{0, 0, 0}, {2, 0, 0}}); }
  SEL* MakeShell(int32_t type) { return Make(type, {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}); }

  static std::string Dump(const SEL& s) {
    std::ostringstream os;
    s.PrintProps(os);
    return os.str();
  }
  // The places of the banners in the dump, each found after the one before;
  // npos for one missing or out of order.
  static std::vector<size_t> BannerPlaces(const std::string& dump, const std::vector<std::string>& classes) {
    // The search stops at the first missing banner, after storing its npos. A gap before the last
    // class therefore shows as a short list, and a missing last class as npos at the end; callers
    // have to check both.
    std::vector<size_t> places;
    size_t from = 0;
    for (const std::string& c : classes) {
      const size_t at = dump.find("$$$$$$$$ " + c + " class properties. . .\n", from);
      places.push_back(at);
      if (at == std::string::npos) break;
      from = at + 1;
    }
    return places;
  }
  static bool HasLine(const std::string& dump, const std::string& line) {
    // Needs a newline on both sides, so only a whole line matches, and the very first line of a
    // dump never does.
    return dump.find("\n" + line + "\n") != std::string::npos;
  }
};

TEST_F(SELPrintPropsTest, EachClassWritesItsPartsFromTheMostGeneral) {
  struct Case {
    int32_t type;
    std::vector<std::string> banners;
  };
  const std::vector<std::string> common = {"SEL", "FemSEL", "FEM"};
  auto with = [&](std::initializer_list<const char*> own) {
    std::vector<std::string> all = common;
    all.insert(all.end(), own.begin(), own.end());
    return all;
  };
  for (const Case& c : {Case{kPileSEL, with({"BeamSEL", "PileSEL"})}, Case{kBeamSEL, with({"BeamSEL"})},
                        Case{kCableSEL, with({"CableSEL"})}, Case{kShellSEL, with({"ShellSEL"})},
                        Case{kGeogridSEL, with({"ShellSEL", "GeogridSEL"})}}) {
    // Elements pile up in the same record, so node ids grow from round to round: three line
    // elements use 1 to 6 and the first shell gets 7, 8, 9. That is why the expected ids start
    // from the element's own first node.
    SEL* s = IsShellType(c.type) ? MakeShell(c.type) : MakeLine(c.type);
    ASSERT_NE(s, nullptr);
    // Node ids in node order: two for a line element, three for a shell.
    const int32_t first = s->Node(0)->Id();
    std::string nodeLine = "     node numbers: (" + std::to_string(first) + ", " + std::to_string(first + 1);
    if (IsShellType(c.type)) nodeLine += ", " + std::to_string(first + 2);
    nodeLine += ")";
    const std::string dump = Dump(*s);
    const std::vector<size_t> places = BannerPlaces(dump, c.banners);
    ASSERT_EQ(places.size(), c.banners.size()) << dump;
    // Place 0 means that nothing is written ahead of the SEL banner.
    EXPECT_EQ(places.front(), 0u) << dump;
    EXPECT_NE(places.back(), std::string::npos) << dump;
    EXPECT_TRUE(HasLine(dump, std::string("Properties for a ") + s->TypeKeyword() + " follow:")) << dump;
    EXPECT_TRUE(HasLine(dump, nodeLine)) << dump;
    EXPECT_TRUE(HasLine(dump, "    part of group: NONE")) << dump;
    // The forces and moments of each node, under its id.
    for (int k = 0; k < s->NodeCount(); ++k) {
      const std::string id = std::to_string(s->Node(k)->Id());
      EXPECT_NE(dump.find("\n  force  at node " + id + " : ("), std::string::npos) << dump;
      EXPECT_NE(dump.find("\n  moment at node " + id + " : ("), std::string::npos) << dump;
    }
  }
}

TEST_F(SELPrintPropsTest, PileFlagsPrintAsOnOffOrDigits) {
  auto* pile = static_cast<PileSEL*>(MakeLine(kPileSEL));
  pile->SetShearCohesionTable(4);
  pile->SetNormalCohesion(2.5);
  struct Case {
    bool on;
    const char* gap;
    const char* digit;
  };
  // The second round clears the flags set by the first, while the table number and the cohesion
  // set above must print unchanged in both.
  for (const Case& c : {Case{true, "On", "1"}, Case{false, "Off", "0"}}) {
    pile->SetNormalGap(c.on);
    pile->SetConfiningIncremental(c.on);
    pile->SetRockbolt(c.on);
    const std::string dump = Dump(*pile);
    EXPECT_TRUE(HasLine(dump, std::string(" normal:               use_gap = ") + c.gap)) << dump;
    EXPECT_TRUE(HasLine(dump, std::string(" shear:     increm. conf. flag = ") + c.digit)) << dump;
    EXPECT_TRUE(HasLine(dump, std::string("                 rockbolt flag = ") + c.digit)) << dump;
    EXPECT_TRUE(HasLine(dump, " shear:  coh/unit length table = 4")) << dump;
    EXPECT_TRUE(HasLine(dump, " normal:       coh/unit length = 2.5")) << dump;
  }
}

TEST_F(SELPrintPropsTest, ShellPartShowsGroupAndEdgeLoads) {
  auto* grid = static_cast<GeogridSEL*>(MakeShell(kGeogridSEL));
  Group group("lining");
  grid->SetGroup(&group);
  grid->SetEdgeLoad(2, 0.0, 7.0);
  grid->SetShearCohesion(3.0);
  const std::string dump = Dump(*grid);
  // The group is a local that dies before the fixture's element, so it is detached as soon as the
  // dump is taken.
  grid->SetGroup(nullptr);
  EXPECT_TRUE(HasLine(dump, "    part of group: lining")) << dump;
  EXPECT_TRUE(HasLine(dump, " applied traction: ")) << dump;
  EXPECT_TRUE(HasLine(dump, "                   qs2 7")) << dump;
  EXPECT_TRUE(HasLine(dump, "       cohesion [F / L^2] = 3")) << dump;
  // A missing qs3 gives npos, the largest size_t, and fails here too.
  EXPECT_LT(dump.find("qs3"), dump.find("GeogridSEL class"));
}

TEST_F(SELPrintPropsTest, LinerRaisesBeforeWritingAnything) {
  SEL* liner = MakeShell(kLinerSEL);
  std::ostringstream os;
  try {
    liner->PrintProps(os);
    FAIL() << "no exception";
  } catch (const SELExcept& e) {
    EXPECT_STREQ(e.what(), "LinerSEL::PrintProps() not implemented.");
  }
  // Text already in the stream would mean that the general parts had been written before the
  // exception.
  EXPECT_TRUE(os.str().empty());
}

}  // namespace
