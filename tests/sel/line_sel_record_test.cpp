// Beams, piles and cables in the save file: save, restore and save again is
// the same section; older records restore as their versions say; damaged
// records are read errors, never elements that cannot work.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/app.h"
#include "base/except.h"
#include "base/linklist.h"
#include "sel/line_sel_support.h"
#include "support/memory_stream.h"

namespace {

class LineSELRecordTest : public LineSELTest {
 protected:
  void TearDown() override {
    ResetRestoreVersions();
    ResetBadPointerCount();
    LineSELTest::TearDown();
  }

  static std::string Section(const SELSettings& s) {
    NumberAllLists();
    MemoryStream out;
    s.Save(out);
    return out.bytes;
  }
  static void Read(SELSettings& s, const std::string& bytes) {
    MemoryStream in;
    in.bytes = bytes;
    s.Restore(in);
    s.Remap();
    EXPECT_EQ(in.Remaining(), 0u);
  }

  // A beam, a pile and a cable with every property away from its default,
  // forces, yield states and an extra value.
  void Fill() {
    auto* b = MakeBeam<BeamSEL>(kBeamSEL, {0, 0, 0}, {1, 2, 2});
    b->SetYDirection({0, 0, 1});
    b->SetDensity(7800.0);
    b->SetThexp(1.2e-5);
    b->SetPmoment(4e4);
    b->SetLoadY(-2e3);
    b->SetLoadZ(5e2);
    b->SetId(3);
    b->Extra().SetFloat(2.5);
    Step(*b, {1e-4, 0, 0, 0, 1e-4, 0});

    auto* p = MakeBeam<PileSEL>(kPileSEL, {0, 0, 0}, {0, 0, -4});
    p->SetPerimeter(1.2);
    p->SetShearStiffness(1e7);
    p->SetShearCohesion(5e3);
    p->SetShearFriction(25.0);
    p->SetNormalGap(true);
    p->SetNormalStiffness(2e7);
    p->SetNormalCohesion(1e3);
    p->SetNormalFriction(15.0);
    p->SetShearCohesionTable(1);
    p->SetShearFrictionTable(2);
    p->SetConfiningIncremental(true);
    p->SetConfiningTable(4);
    p->SetTensileYield(1e5);
    p->SetTensileFailureStrain(0.02);
    p->SetRockbolt(true);
    p->SetSlide(true);
    p->SetSlideTolerance(0.3);
    p->SetPmoment(1e3);
    Step(*p, {0, 0, -1e-3, 1e-3, 0, 0});

    CableSEL* c = MakeCable({1, 0, 0}, {1, 5, 0});
    c->SetTensileYield(1e5);
    c->SetCompressiveYield(2e4);
    c->SetGroutStiffness(3e7);
    c->SetGroutCohesion(2e4);
    c->SetGroutFriction(30.0);
    c->SetGroutPerimeter(0.1);
    c->SetSlide(true);
    c->SetSlideTolerance(0.2);
    c->SetMark(true);
    Step(*c, {0, 1e-3, 0});
    ASSERT_EQ(c->YieldState(true), 1);
  }
};

TEST_F(LineSELRecordTest, SaveRestoreSaveIsTheSameSection) {
  Fill();
  const std::string bytes = Section(sels);
  SELSettings back;
  Read(back, bytes);
  EXPECT_EQ(Section(back), bytes);
  ASSERT_EQ(back.elements.Count(), 3u);
  auto* b = dynamic_cast<BeamSEL*>(back.elements.FindByCid(0, 1));
  auto* p = dynamic_cast<PileSEL*>(back.elements.FindByCid(0, 2));
  auto* c = dynamic_cast<CableSEL*>(back.elements.FindByCid(0, 3));
  ASSERT_TRUE(b && p && c);
  // The stiffness is formed again on the restored nodes.
  EXPECT_TRUE(b->Fem()->KValid());
  EXPECT_EQ(b->Node(1)->Id(), 2);
  EXPECT_EQ(b->Extra().Float(), 2.5);
  EXPECT_EQ(b->Pmoment(), 4e4);
  EXPECT_TRUE(p->Rockbolt() && p->Slide());
  EXPECT_EQ(p->RockboltValue(PileSEL::kPlasticElongation), 1e-3);
  EXPECT_EQ(p->RockboltValue(PileSEL::kRotationZ2), 1e-3);
  EXPECT_EQ(c->YieldState(true), 1);
  EXPECT_EQ(c->AxialForce(), 1e5);
  EXPECT_TRUE(c->IsMarked());
  EXPECT_EQ(back.elements.NextCid(), 4);
}

// The extra value came after version 22, the plastic moment after 129, thexp
// after 156 and the finite element's local system after 170.
TEST_F(LineSELRecordTest, OlderRecordsRestoreAsTheirVersionsSay) {
  for (int32_t version : {16, 22, 23, 129, 130, 156, 157, 170, 171, 316}) {
    MemoryStream s;
    s.WriteI32(2);
    s.WriteI32(1);
    s.WriteI32(2);
    s.WriteU8(0);
    s.WriteU32(BeamSEL::kEmodSet);
    s.WriteI32(3);
    s.WriteI32(1);
    if (version > 16) s.WriteI32(0);
    s.WriteF64(2500.0);
    if (version > 156) s.WriteF64(1e-5);
    if (version > 22) ZoltValue().Save(s);
    Vec forces(12);
    forces(7) = 10.0;
    forces.Save(s);
    s.WriteF64(1.0);
    s.WriteF64(2.0);
    s.WriteI32(kFemBeam);
    for (double v : {2e11, 0.01, 1.0}) s.WriteF64(v);
    s.WriteU8(1);
    if (version > 170) {
      Mat axes(3, 3);
      axes(1, 1) = 1.0;
      axes(2, 3) = 1.0;
      axes(3, 2) = -1.0;
      axes.Save(s);
    }
    for (double v : {0.3, 4e-5, 2e-5, 3e-5, 0.5, -0.5}) s.WriteF64(v);
    if (version > 129) s.WriteF64(9.0);

    CurrentRestoreVersions().program = version;
    BeamSEL beam(0, nullptr, nullptr);
    PendingLinks pending;
    pending.Restore([&] { beam.Restore(s); });
    SCOPED_TRACE(version);
    EXPECT_EQ(s.Remaining(), 0u);
    EXPECT_EQ(beam.Cid(), 3);
    EXPECT_EQ(beam.Density(), 2500.0);
    EXPECT_EQ(beam.Thexp(), version > 156 ? 1e-5 : 0.0);
    EXPECT_EQ(beam.Pmoment(), version > 129 ? 9.0 : 0.0);
    EXPECT_EQ(beam.LoadZ(), -0.5);
    EXPECT_EQ(beam.Forces()(7), 10.0);
    EXPECT_EQ(beam.Beam().Iz(), 3e-5);
    EXPECT_EQ(beam.GetYDirection().z, version > 170 ? 1.0 : 0.0);
  }
}

// Records that cannot stand for a working element: the finite element of
// another type, a beam of three nodes, forces of the wrong size, an element
// whose node is not in the file.
TEST_F(LineSELRecordTest, DamagedRecordsAreReadErrors) {
  MakeBeam<BeamSEL>(kBeamSEL, {0, 0, 0}, {1, 0, 0});
  const std::string good = Section(sels);
  // After the list count, type code and node count: the two node indices
  // (16 and 20), then prepared, flags, cid, id, group, density, thexp and
  // the empty extra value (the forces record follows it).
  MemoryStream extra;
  ZoltValue().Save(extra);
  const size_t forces = 12 + 8 + 1 + 4 + 4 + 4 + 4 + 16 + extra.bytes.size();
  const size_t femCode = forces + 12 + 96 + 16;
  struct Patch {
    const char* what;
    size_t at;
    uint32_t value;
  };
  for (const Patch& p : {Patch{"a cable's finite element", femCode, kFemCable}, Patch{"three nodes", 8, 3},
                         Patch{"eleven forces", forces, 11}, Patch{"node 0", 12, 0}, Patch{"node 9", 16, 9}}) {
    std::string bad = good;
    std::memcpy(bad.data() + p.at, &p.value, 4);
    SELSettings read;
    try {
      Read(read, bad);
      ADD_FAILURE() << p.what;
    } catch (const KWRExcept& e) {
      EXPECT_STREQ(e.Text(), "Error reading save file") << p.what;
    }
    read.Reset();
    ReleaseIndexArrays();
  }
}

// Every byte of a section changed in turn: it reads into elements that form
// their stiffness (or say why they cannot) and step, or it is a read error.
TEST_F(LineSELRecordTest, EveryDamagedByteReadsWhollyOrFails) {
  Fill();
  const std::string good = Section(sels);
  int failed = 0;
  for (size_t at = 0; at < good.size(); ++at) {
    std::string bad = good;
    bad[at] = static_cast<char>(~bad[at]);
    SELSettings read;
    try {
      Read(read, bad);
      for (SEL* s : read.elements) {
        s->FormStiffness(true, nullptr, nullptr);
        s->CheckProps(nullptr);
        s->UpdateForces(0.1);
        s->ScatterForces();
      }
      Section(read);
    } catch (const KWRExcept&) {
      ++failed;
    }
    read.Reset();
    ReleaseIndexArrays();
  }
  EXPECT_GT(failed, 0);
}

}  // namespace
