// The properties of beams, piles and cables: the checks before cycling,
// copies, and the defaults a new element takes from the element of its type
// with the lowest cid.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/calc_module.h"
#include "model/mode_interfaces.h"
#include "sel/fem_support.h"
#include "sel/line_sel_support.h"

namespace {

std::string Missing(const SEL& s) {
  String message;
  return s.CheckProps(&message) ? std::string("all set") : std::string(message.c_str());
}

// Each setter in turn: the check names the next property missing, and at
// the end nothing. Density is asked for in the dynamic mode only.
TEST_F(LineSELTest, ChecksNameTheFirstPropertyMissing) {
  auto* b = Make<BeamSEL>(kBeamSEL, {0, 0, 0}, {1, 0, 0});
  auto* p = Make<PileSEL>(kPileSEL, {0, 0, 0}, {1, 0, 0});
  auto* c = Make<CableSEL>(kCableSEL, {0, 0, 0}, {1, 0, 0});
  struct Stage {
    std::function<void()> set;
    const char* then;
  };
  auto walk = [](const SEL& s, const char* first, const std::vector<Stage>& stages) {
    EXPECT_EQ(Missing(s), first) << s.TypeName();
    for (const Stage& st : stages) {
      st.set();
      EXPECT_EQ(Missing(s), st.then) << s.TypeName();
    }
  };
  auto beamStages = [](BeamSEL* e, const char* last) {
    return std::vector<Stage>{{[=] { e->SetEmod(1.0); }, "Poisson's ratio has not been set"},
                              {[=] { e->SetNu(0.2); }, "cross-sectional area has not been set"},
                              {[=] { e->SetXcArea(1.0); }, "polar moment of inertia has not been set"},
                              {[=] { e->SetXcJ(1.0); }, "second moment wrt y'-axis has not been set"},
                              {[=] { e->SetXcIy(1.0); }, "second moment wrt z'-axis has not been set"},
                              {[=] { e->SetXcIz(1.0); }, last}};
  };
  walk(*b, "Young's modulus has not been set", beamStages(b, "all set"));

  // A pile asks for its perimeter only when a coupling spring has friction.
  walk(*p, "Young's modulus has not been set", beamStages(p, "shear:stiffness has not been set"));
  walk(*p, "shear:stiffness has not been set",
       {{[=] { p->SetNormalFriction(-10.0); }, "exposed perimeter has not been set"},
        {[=] { p->SetPerimeter(2.0); }, "shear:stiffness has not been set"},
        {[=] { p->SetShearStiffness(1e6); }, "normal:stiffness has not been set"},
        {[=] { p->SetNormalStiffness(1e6); }, "all set"}});

  // A cable asks for its grout perimeter only when the grout has friction.
  walk(*c, "Young's modulus has not been set",
       {{[=] { c->SetGroutFriction(30.0); }, "grout exposed perimeter has not been set"},
        {[=] { c->SetGroutPerimeter(0.1); }, "Young's modulus has not been set"},
        {[=] { c->SetEmod(1.0); }, "cross-sectional area has not been set"},
        {[=] { c->SetXcArea(1.0); }, "grout stiffness has not been set"},
        {[=] { c->SetGroutStiffness(1.0); }, "all set"}});

  {
    DynamicCalcModule dynamic;
    for (const SEL* s : std::vector<const SEL*>{b, p, c}) EXPECT_EQ(Missing(*s), "density has not been set");
    dynamic.SetOn(false);
    EXPECT_EQ(Missing(*c), "all set");
    dynamic.SetOn(true);
    c->SetDensity(2500.0);
    EXPECT_EQ(Missing(*c), "all set");
  }
  EXPECT_EQ(Missing(*b), "all set");
}

// The first element of a type is its own source: it keeps its values, and
// no set bit rises for a property nobody set. A later element takes the
// values of the lowest cid with their bits as that element has them.
TEST_F(LineSELTest, NewElementsTakeTheLowestCidsProperties) {
  auto* first = Make<CableSEL>(kCableSEL, {0, 0, 0}, {1, 0, 0}, 5);
  first->TakeDefaultProps(sels.elements);
  EXPECT_EQ(Missing(*first), "Young's modulus has not been set");
  EXPECT_EQ(first->Cable().E(), 1.05e7);
  EXPECT_EQ(first->Flags() & 0xf8000000u, 0u);

  first->SetEmod(7e10);
  first->SetXcArea(3e-4);
  first->SetGroutStiffness(1e7);
  first->SetGroutFriction(-30.0);
  first->SetGroutCohesion(-2e3);
  first->SetCompressiveYield(-1e5);
  first->SetSlideTolerance(-0.25);
  first->SetSlide(true);
  first->SetThexp(1e-5);
  first->SetDensity(7800.0);
  auto* second = Make<CableSEL>(kCableSEL, {0, 1, 0}, {1, 1, 0});
  second->TakeDefaultProps(sels.elements);
  EXPECT_EQ(second->Cable().E(), 7e10);
  EXPECT_EQ(second->Cable().XcArea(), 3e-4);
  EXPECT_EQ(second->GroutStiffness(), 1e7);
  EXPECT_EQ(second->GroutFriction(), 30.0);
  EXPECT_EQ(second->GroutCohesion(), 2e3);
  EXPECT_EQ(second->CompressiveYield(), 1e5);
  EXPECT_EQ(second->SlideTolerance(), 0.25);
  EXPECT_TRUE(second->Slide());
  EXPECT_EQ(second->Thexp(), 1e-5);
  EXPECT_EQ(second->Density(), 7800.0);
  EXPECT_EQ(second->Flags(), first->Flags());
  EXPECT_EQ(Missing(*second), "grout exposed perimeter has not been set");
  first->SetGroutPerimeter(0.2);
  auto* third = Make<CableSEL>(kCableSEL, {0, 2, 0}, {1, 2, 0});
  third->TakeDefaultProps(sels.elements);
  EXPECT_EQ(third->GroutPerimeter(), 0.2);
  EXPECT_EQ(Missing(*third), "all set");

  // A lower cid is its own source again.
  auto* lower = Make<CableSEL>(kCableSEL, {0, 3, 0}, {1, 3, 0}, 2);
  lower->TakeDefaultProps(sels.elements);
  EXPECT_EQ(Missing(*lower), "Young's modulus has not been set");
  EXPECT_EQ(lower->GroutFriction(), 0.0);
}

// Beams take the section, the plastic moment as its absolute value and y'
// when it can serve their own axis; piles the beam's values, the coupling
// springs, the perimeter and the tables, but not the rock-bolt values.
TEST_F(LineSELTest, BeamAndPileDefaults) {
  auto* source = MakeBeam<BeamSEL>(kBeamSEL, {0, 0, 0}, {1, 0, 0});
  source->SetYDirection({0, 0, 1});
  source->SetPmoment(-3.0);
  auto* across = Make<BeamSEL>(kBeamSEL, {0, 0, 0}, {0, 1, 0});
  across->TakeDefaultProps(sels.elements);
  EXPECT_EQ(across->Beam().Iz(), 3.0e-5);
  EXPECT_EQ(across->Beam().J(), 4.0e-5);
  EXPECT_EQ(across->Pmoment(), 3.0);
  EXPECT_EQ(across->Flags(), source->Flags());
  EXPECT_EQ(across->GetYDirection().z, 1.0);
  auto* upright = Make<BeamSEL>(kBeamSEL, {0, 0, 0}, {0, 0, 1});  // along the source's y'
  upright->TakeDefaultProps(sels.elements);
  EXPECT_EQ(upright->GetYDirection().y, 1.0);
  EXPECT_FALSE(upright->Prepared());

  auto* pile = MakeBeam<PileSEL>(kPileSEL, {0, 0, 0}, {1, 0, 0});
  pile->SetShearStiffness(1e7);
  pile->SetShearCohesion(5e3);
  pile->SetNormalFriction(20.0);
  pile->SetNormalGap(true);
  pile->SetPerimeter(0.6);
  pile->SetShearFrictionTable(3);
  pile->SetConfiningIncremental(true);
  pile->SetRockbolt(true);
  pile->SetTensileYield(2e5);
  auto* next = Make<PileSEL>(kPileSEL, {0, 1, 0}, {1, 1, 0});
  next->TakeDefaultProps(sels.elements);
  EXPECT_EQ(next->Beam().E(), 2.0e11);
  EXPECT_EQ(next->ShearStiffness(), 1e7);
  EXPECT_EQ(next->ShearCohesion(), 5e3);
  EXPECT_EQ(next->NormalFriction(), 20.0);
  EXPECT_TRUE(next->NormalGap());
  EXPECT_EQ(next->Perimeter(), 0.6);
  EXPECT_EQ(next->ShearFrictionTable(), 3);
  EXPECT_TRUE(next->ConfiningIncremental());
  EXPECT_FALSE(next->Rockbolt());
  EXPECT_EQ(next->TensileYield(), 0.0);
  EXPECT_EQ(next->Flags(), pile->Flags());
  EXPECT_EQ(Missing(*next), "normal:stiffness has not been set");
}

TEST_F(LineSELTest, CopiesNeedASourceOfTheSameType) {
  auto* beam = MakeBeam<BeamSEL>(kBeamSEL, {0, 0, 0}, {1, 0, 0});
  auto* pile = MakeBeam<PileSEL>(kPileSEL, {0, 0, 0}, {1, 0, 0});
  auto* cable = MakeCable({0, 0, 0}, {1, 0, 0});
  auto* target = Make<BeamSEL>(kBeamSEL, {0, 0, 0}, {0, 0, 1});
  const uint32_t flags = target->Flags();
  EXPECT_EQ(ErrorOf([&] { target->CopyProps(nullptr); }), "source-SEL-ptr. is NULL");
  EXPECT_EQ(ErrorOf([&] { target->CopyProps(pile); }), "Different types for source and target SELs");
  EXPECT_EQ(ErrorOf([&] { target->CopyProps(cable); }), "Different types for source and target SELs");
  EXPECT_EQ(ErrorOf([&] { cable->CopyProps(target); }), "Different types for source and target SELs");
  EXPECT_EQ(target->Flags(), flags);

  beam->SetMark(true);
  beam->SetPmoment(7.0);
  beam->SetLoadY(3.0);
  beam->SetNodalForce(4.0, 2, 1, false);
  target->CopyProps(beam);
  EXPECT_EQ(target->Flags(), beam->Flags());
  EXPECT_TRUE(target->IsMarked());
  EXPECT_EQ(target->Pmoment(), 7.0);
  EXPECT_EQ(target->LoadY(), 0.0);
  EXPECT_EQ(target->Beam().Iy(), 2.0e-5);
  EXPECT_EQ(target->NodalForce(2, 1, false), 4.0);
  EXPECT_FALSE(target->Fem()->KValid());

  // A pile copies its rock-bolt state but not its sliding.
  pile->SetRockbolt(true);
  pile->SetSlide(true);
  auto* other = Make<PileSEL>(kPileSEL, {0, 0, 0}, {0, 0, 1});
  other->CopyProps(pile);
  EXPECT_TRUE(other->Rockbolt());
  EXPECT_FALSE(other->Slide());
}

}  // namespace
