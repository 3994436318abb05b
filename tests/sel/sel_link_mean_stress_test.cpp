// The zones' mean-stress records that the node-to-zone links read for their
// confinement: a record serves only the step whose zone pass wrote it, with
// the bits Zone::AverageStress gives, and never once anything could have
// changed the zone's stresses since.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "mechanics/step_chunks.h"
#include "model/zone.h"
#include "sel/sel_link.h"
#include "sel/sel_settings.h"
#include "sel/sel_springs.h"
#include "support/program_fixture.h"

namespace {

uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// A grouted cable with friction along the middle of a 6 x 2 x 2 grid under
// a confining stress and gravity, pulled at its far end: the grout's
// strength follows the confinement every step.
const std::vector<const char*> kCableModel = {
    "generate zone brick size 6 2 2",
    "model elastic",
    "prop bulk 5e7 shear 3e7 dens 2000",
    "initial sxx -1e5 syy -2e5 szz -3e5 syz 2e4",
    "fix x y z range x -0.1 0.1",
    "set grav 0 0 -10",
    "sel cable begin 0.1 1 1 end 5.9 1 1 nseg 6",
    "sel cable prop emod 2e11 xcarea 1e-3 gr_k 1e8 gr_coh 1e3 gr_fric 30 gr_per 0.3",
    "sel node apply force 2e4 0 0 range x 5.8 6"};

class MeanStressRecordTest : public ProgramTest {
 protected:
  void TearDown() override {
    SetStepThreads(1);
    ProgramTest::TearDown();
  }
  SELSettings& Sels() { return SELs(interp.TheModel()); }
  // A new model from the lines.
  void Build(const std::vector<const char*>& model, const std::vector<const char*>& extra) {
    New();
    std::vector<std::string> lines(model.begin(), model.end());
    lines.insert(lines.end(), extra.begin(), extra.end());
    const std::string out = Run(lines);
    ASSERT_EQ(out.find("***"), std::string::npos) << out;
  }
  // Every link's confinement and spring force, as bits.
  std::vector<uint64_t> LinkState() {
    std::vector<uint64_t> state;
    for (const SELLink* link : Sels().links) {
      const auto* grout = static_cast<const ShearYieldCM*>(link->GetModel(1));
      state.push_back(Bits(grout->confinement[0]));
      state.push_back(Bits(grout->confinement[1]));
      state.push_back(Bits(grout->Force()));
    }
    return state;
  }
  // The stamps of the records the links' zones hold.
  std::set<uint64_t> Stamps() {
    std::set<uint64_t> stamps;
    for (const SELLink* link : Sels().links)
      if (const ZoneMeanStress* m = link->TargetZone()->MeanStress()) stamps.insert(m->stamp);
    return stamps;
  }
};

// The same run with the records and without them (a callback at the
// structures' point closes the stamp before the links read), on one thread
// and on four: small strain, large strain, dynamic multistepping (the pass
// leaves out most zones in most steps) and pore pressure.
TEST_F(MeanStressRecordTest, ConfinementHasTheBitsOfTheZonesOwnMeanStress) {
  struct Case {
    const char* name;
    std::vector<const char*> extra;
    bool zonesLeftOut;  // the pass leaves out some of the links' zones
  };
  const std::vector<Case> cases = {
      {"small strain", {}, false},
      {"large strain", {"set large"}, false},
      {"multistepping",
       {"prop bulk 5e10 shear 3e10 range x 0 1", "sel cable prop density 7800", "config dynamic",
        "set dynamic multistep on"},
       true},
      {"pore pressure", {"config fluid", "initial pp 5e4", "set fluid off"}, false},
  };
  for (const Case& c : cases)
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      std::vector<uint64_t> with, without;
      for (bool records : {true, false}) {
        SetStepThreads(threads);
        Build(kCableModel, c.extra);
        if (!records) Run({"define nothing", "end", "set zoltcall 16 nothing"});
        const std::string out = Run({"step 40"});
        ASSERT_EQ(out.find("***"), std::string::npos) << out;
        ASSERT_EQ(Sels().links.Count(), 7u);
        (records ? with : without) = LinkState();
        if (records) {
          // The links' zones keep records, written by the last pass (also
          // where it left the zone out: its stresses stay as they were).
          EXPECT_EQ(Stamps().size(), 1u);
          EXPECT_EQ(Stamps().count(0), 0u);
          bool leftOut = false;
          for (const SELLink* link : Sels().links)
            if (const Zone* z = link->TargetZone(); z->dynamicMultiplier && *z->dynamicMultiplier > 1.0) leftOut = true;
          EXPECT_EQ(leftOut, c.zonesLeftOut);
        }
      }
      EXPECT_EQ(with, without);
    }
}

// A script that writes the zones' stresses after the zone pass and before
// the links read them: at the structures' callback point, and as an apply
// condition's multiplier. The links are confined by the written stresses
// (principal values -1e6 and -2e6 across the cable), never by the pass's.
TEST_F(MeanStressRecordTest, StressesWrittenByAScriptInTheStepConfine) {
  const char* squeeze[] = {"define squeeze",         "  zp = zone_head",
                           "  loop while zp # null", "    z_syy(zp) = -2e6",
                           "    z_szz(zp) = -1e6",   "    z_syz(zp) = 0",
                           "    zp = z_next(zp)",    "  end_loop",
                           "  squeeze = 0",          "end"};
  for (const char* hook : {"set zoltcall 16 squeeze", "apply xforce 1 history squeeze range x 5.9 6.1"}) {
    SCOPED_TRACE(hook);
    Build(kCableModel, {});
    Run(std::vector<std::string>(std::begin(squeeze), std::end(squeeze)));
    Run({hook});
    const std::string out = Run({"step 1"});
    ASSERT_EQ(out.find("***"), std::string::npos) << out;
    ASSERT_EQ(Sels().links.Count(), 7u);
    for (const SELLink* link : Sels().links) {
      const auto* grout = static_cast<const ShearYieldCM*>(link->GetModel(1));
      EXPECT_NEAR(grout->confinement[0], -1e6, 1e-6) << link->Id();
      EXPECT_NEAR(grout->confinement[1], -2e6, 1e-6) << link->Id();
    }
  }
}

// Without structural links no zone keeps a record and the cycle opens no
// stamp; a zone that a cable's link targets keeps one, written by the pass.
TEST_F(MeanStressRecordTest, OnlyTheLinksZonesKeepRecords) {
  Build({"generate zone brick size 6 2 2", "model elastic", "prop bulk 5e7 shear 3e7 dens 2000",
         "fix x y z range x -0.1 0.1"},
        {});
  Run({"step 2"});
  for (const Zone* z : interp.TheModel().Zones()) EXPECT_EQ(z->MeanStress(), nullptr);
  Run({"sel cable begin 0.1 0.5 0.5 end 5.9 0.5 0.5 nseg 3", "sel cable prop emod 2e11 xcarea 1e-3 gr_k 1e8 gr_per 1",
       "step 2"});
  std::set<const Zone*> targets;
  for (const SELLink* link : Sels().links) targets.insert(link->TargetZone());
  for (const Zone* z : interp.TheModel().Zones()) {
    EXPECT_EQ(z->MeanStress() != nullptr, targets.count(z) == 1) << z->Id();
    if (const ZoneMeanStress* m = z->MeanStress()) {
      double s[6];
      z->AverageStress(s, false);
      for (int i = 0; i < 6; ++i) EXPECT_EQ(Bits(m->stress[i]), Bits(s[i])) << z->Id() << " " << i;
    }
  }
  EXPECT_EQ(MeanStressStamp(), 0u);
}

}  // namespace
