/*
 * Checks the finite elements through the interface that the types share: creation from a type
 * code, stiffness formed on demand, copying, listing, and saving and restoring. An element starts
 * without a shape or a valid stiffness; SetVtx gives it the shape and Validate forms K, which a
 * later change of section makes invalid again. Restored elements go through the same order, since
 * a restore leaves K invalid. The restore reads the file versions from global state, which a test
 * changes only within a scope.
 */
#include "sel/fem.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/app.h"
#include "sel/fem_support.h"
#include "sel/line_fem.h"
#include "sel/plate_fem.h"
#include "support/memory_stream.h"

namespace {

// The program version of the file being restored, for one test.
class FileVersionScope {
 public:
  // Copies all the versions but changes only the program's. The object needs a name: an unnamed
  // temporary would put the old versions back before the next statement.
  explicit FileVersionScope(int32_t program) : saved_(CurrentRestoreVersions()) {
    CurrentRestoreVersions().program = program;
  }
  // Runs also when a restore throws, so that later tests don't inherit the older version.
  ~FileVersionScope() { CurrentRestoreVersions() = saved_; }

 private:
  RestoreVersions saved_;
};

TEST(FEMTest, CreateByTypeCode) {
  struct Type {
    int code;
    const char* name;
    int nodes;
  };
  const Type types[] = {
      {1, "DKT-CST (15 dof) shell finite element", 3},
      {2, "DKT-(CST Hybrid) (18 dof) shell finite element", 3},
      {3, "DKT (9 dof) shell finite element", 3},
      {4, "CST (6 dof) shell finite element", 3},
      {5, "CST Hybrid (9 dof) shell finite element", 3},
      {6, "BEAM (12 dof) finite element", 2},
      {7, "CABLE (2 dof) finite element", 2},
  };
  for (const Type& t : types) {
    std::unique_ptr<FEM> e = FEM::Create(t.code);
    ASSERT_TRUE(e) << t.code;
    EXPECT_EQ(e->TypeCode(), t.code);
    EXPECT_STREQ(e->TypeName(), t.name);
    EXPECT_EQ(e->NodeCount(), t.nodes);
    // K has six freedoms per node whatever the type name counts: the cable with its 2 dof still
    // has 12 rows.
    EXPECT_EQ(e->K().Rows(), 6 * t.nodes);
    EXPECT_FALSE(e->KValid());
    EXPECT_FALSE(e->ShapeValid());
    EXPECT_EQ(e->GetLsysAxis(2).y, 1.0);
  }
  // The codes on either side of the range 1 to 7 give a null pointer, not an error.
  EXPECT_FALSE(FEM::Create(0));
  EXPECT_FALSE(FEM::Create(8));
}

TEST(FEMTest, ValidateFormsOnlyWhenNeeded) {
  auto b = Placed(kFemBeam, {{0, 0, 0}, {1, 2, 2}});
  bool formed = false;
  b->Validate(&formed);
  EXPECT_TRUE(formed);
  EXPECT_TRUE(b->KValid());
  // The flag is still true from the first call, so Validate must also write false when it forms
  // nothing.
  b->Validate(&formed);
  EXPECT_FALSE(formed);
  static_cast<BeamFEM&>(*b).SetIz(2.0);
  EXPECT_FALSE(b->KValid());
  b->Validate(&formed);
  EXPECT_TRUE(formed);
}

TEST(FEMTest, CopyFrom) {
  auto beam = Placed<BeamFEM>(kFemBeam, {{0, 0, 0}, {1, 0, 0}});
  auto cable = Placed(kFemCable, {{0, 0, 0}, {1, 0, 0}});
  EXPECT_EQ(ErrorOf([&] { beam->CopyFrom(nullptr); }), "source-FEM-ptr. is NULL");
  EXPECT_EQ(ErrorOf([&] { cable->CopyFrom(beam.get()); }), "Different types for source and target FEMs");
  // Both elements are three-node shells; that is not enough for a copy, the type codes must agree.
  auto shell = Placed(kFemDktCst, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  EXPECT_EQ(ErrorOf([&] {
              shell->CopyFrom(Placed(kFemDktCsth, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).get());
            }),
            "Different types for source and target FEMs");

  // Section and material are copied; vertices and the local system stay.
  auto source = Placed<BeamFEM>(kFemBeam, {{5, 5, 5}, {5, 5, 9}});
  source->SetE(3e9);
  source->SetXcArea(0.2);
  source->SetNu(0.15);
  source->SetJ(7e-3);
  source->SetIy(2e-3);
  source->SetIz(4e-3);
  // K is made valid first, so that finding it invalid after the copy shows that CopyFrom did it.
  beam->Validate();
  beam->CopyFrom(source.get());
  EXPECT_FALSE(beam->KValid());
  EXPECT_EQ(beam->E(), 3e9);
  EXPECT_EQ(beam->XcArea(), 0.2);
  EXPECT_EQ(beam->Nu(), 0.15);
  EXPECT_EQ(beam->J(), 7e-3);
  EXPECT_EQ(beam->Iy(), 2e-3);
  EXPECT_EQ(beam->Iz(), 4e-3);
  // The source is 4 long and lies along z; length 1 and an axis along x are the target's own.
  EXPECT_EQ(beam->Length(), 1.0);
  EXPECT_EQ(beam->GetLsysAxis(1).x, 1.0);
}

TEST(FEMTest, PropertyListings) {
  auto beam = Placed(kFemBeam, {{0, 0, 0}, {2, 0, 0}});
  std::ostringstream os;
  beam->PrintProps(os);
  EXPECT_EQ(os.str(),
            "$$$$$$$$ FEM class properties. . .\n"
            "   element type = BEAM (12 dof) finite element\n"
            "   nodal coordinates (in global system):\n"
            "      (0): (0,0,0)\n"
            "      (1): (2,0,0)\n"
            "local coordinate system (x',y',z'):\n"
            "   x': (1,0,0)\n"
            "   y': (0,1,0)\n"
            "   z': (0,0,1)\n"
            "   Stiffness matrix is NOT VALID\n"
            "$$$$$$$$ LineFEM class properties. . .\n"
            "   length = 2\n"
            "        E = 1.05e+07\n"
            "   XCArea = 1\n"
            "$$$$$$$$ BeamFEM class properties. . .\n"
            "     nu = 0.3\n"
            "      J = 1\n"
            "     Iy = 1\n"
            "     Iz = 1\n");

  auto shell = Placed<ShellFEM>(kFemCst, {{0, 0, 0}, {4, 0, 0}, {0, 1, 0}});
  shell->Validate();
  std::ostringstream iso;
  shell->PrintProps(iso);
  EXPECT_NE(iso.str().find("   Stiffness matrix is VALID\n"
                           "$$$$$$$$ ShellFEM class properties. . .\n"
                           "   thickness = 0.01\n"
                           "   area = 2\n"
                           "   Isotropic material, (E,nu) = (6.9e+10,0.26)\n"),
            std::string::npos)
      << iso.str();
  const double d[4] = {4, 1, 3, 1.5};
  shell->SetOrthotropic(d);
  std::ostringstream ortho;
  // The expected numbers all have the same ten-space indent, so this width must not pad them.
  ortho.width(5);
  shell->PrintProps(ortho);
  const std::string text = ortho.str();
  // Compares to the end of the listing, so nothing may follow the four moduli.
  EXPECT_EQ(text.substr(text.find("   Ortho")),
            "   Orthotropic material, E[0...3]:\n"
            "          4\n"
            "          1\n"
            "          3\n"
            "          1.5\n");
  // A field width in force applies to each component of a vector.
  std::ostringstream wide;
  // A stream drops its width after one formatted output, so the writer has to set it again for
  // each component and keep it off the parenthesis.
  wide.width(4);
  WriteVector3(wide, {1, 2, 3});
  EXPECT_EQ(wide.str(), "(   1,   2,   3)");
}

// Each element saved, restored into a new element of its type and placed on
// the same vertices, as the owner does after a restore, saves the same bytes
// and forms the same stiffness.
TEST(FEMTest, SaveRestoreRoundTrip) {
  for (int type = 1; type <= 7; ++type) {
    const bool line = type >= kFemBeam;
    std::vector<double> xyz =
        line ? std::vector<double>{1, 2, 3, 4, -1, 5} : std::vector<double>{1, 2, 3, 4, -1, 5, 0, 3, 2};
    std::unique_ptr<FEM> a = FEM::Create(type);
    a->SetVtx(xyz.data());
    if (line) {
      auto& l = static_cast<LineFEM&>(*a);
      l.SetE(2.5e9);
      l.SetXcArea(0.03);
      // Not the default y-direction: were it lost in the record, the restored element would build
      // another local system and another K.
      l.SetLsys({0.3, 0.1, 1.0});
      if (type == kFemBeam) {
        auto& b = static_cast<BeamFEM&>(*a);
        b.SetNu(0.21);
        b.SetJ(3e-4);
        b.SetIy(1e-4);
        b.SetIz(2e-4);
      }
    } else {
      auto& s = static_cast<ShellFEM&>(*a);
      s.SetThick(0.3);
      const double d[4] = {5e9, 1e9, 4e9, 2e9};
      // Odd shell types take the orthotropic material and even ones the isotropic, so both forms
      // of the material record are covered.
      if (type % 2) {
        s.SetOrthotropic(d);
      } else {
        s.SetIsotropic(4e9, 0.33);
      }
    }
    a->Validate();
    MemoryStream first;
    a->Save(first);

    std::unique_ptr<FEM> b = FEM::Create(type);
    b->Restore(first);
    // A byte left over would shift whatever is read next from a save file.
    EXPECT_EQ(first.Remaining(), 0u) << type;
    EXPECT_FALSE(b->KValid());
    b->SetVtx(xyz.data());
    MemoryStream second;
    b->Save(second);
    EXPECT_EQ(first.bytes, second.bytes) << type;
    b->Validate();
    // The upper triangle with the diagonal is enough for a symmetric K. Equality is exact because
    // both are formed from the same bits.
    for (int i = 1; i <= b->K().Rows(); ++i)
      for (int j = i; j <= b->K().Rows(); ++j) EXPECT_EQ(a->K()(i, j), b->K()(i, j)) << type;
  }
}

// Files up to program version 170 hold no local system for line elements:
// the next SetVtx builds the default one. A local system of another shape is
// a read error.
TEST(FEMTest, LineRecordsOfOlderFiles) {
  // Three doubles and a byte begin the record, as in the cable's below; the beam's own four values
  // follow directly, Iz last, with no local system between.
  MemoryStream old;
  old.WriteF64(2e9);
  old.WriteF64(0.01);
  old.WriteF64(3.0);
  old.WriteU8(1);
  for (double v : {0.2, 1e-3, 2e-3, 3e-3}) old.WriteF64(v);
  std::unique_ptr<FEM> b = FEM::Create(kFemBeam);
  {
    // The scope closes before the second record, which must be read as a current one to reach its
    // local system.
    FileVersionScope version(170);
    b->Restore(old);
  }
  EXPECT_EQ(old.Remaining(), 0u);
  EXPECT_EQ(static_cast<BeamFEM&>(*b).Iz(), 3e-3);
  // Along global y the default y-direction is parallel to the axis, so global x replaces it: z' =
  // (0,1,0) x (1,0,0) = (0,0,-1).
  const double alongY[6] = {0, 0, 0, 0, 3, 0};
  b->SetVtx(alongY);
  EXPECT_EQ(b->GetLsysAxis(2).x, 1.0);
  EXPECT_EQ(b->GetLsysAxis(3).z, -1.0);

  MemoryStream bad;
  bad.WriteF64(2e9);
  bad.WriteF64(0.01);
  bad.WriteF64(3.0);
  bad.WriteU8(1);
  // Two rows cannot hold three axes. The failed read must leave the new element's default axes as
  // they were.
  Mat(2, 3).Save(bad);
  std::unique_ptr<FEM> c = FEM::Create(kFemCable);
  EXPECT_EQ(ErrorOf([&] { c->Restore(bad); }), "Error reading save file");
  EXPECT_EQ(c->GetLsysAxis(1).x, 1.0);
}

TEST(FEMTest, VectorHelpers) {
  // The length is 5, giving 3/5 and -4/5. A zero vector has no direction and comes back as zero,
  // not as NaN from 0/0.
  const Vec3 u = DVect3Unit({3, 0, -4});
  EXPECT_DOUBLE_EQ(u.x, 0.6);
  EXPECT_DOUBLE_EQ(u.z, -0.8);
  EXPECT_EQ(DVect3Unit({0, 0, 0}).Length(), 0.0);
  // The position counts from 1: 4 puts the vector in entries 4 to 6 and leaves the first three
  // zero.
  const Vec m = PlaceInVec6({1, 2, 3}, 4);
  const double want[6] = {0, 0, 0, 1, 2, 3};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(m(i), want[i - 1]);
}

}  // namespace
