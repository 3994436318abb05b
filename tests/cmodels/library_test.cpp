// The library interface: prototypes, names, properties, states, copies, the
// save object, table rounding and principal stresses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/except.h"
#include "cmodels/constitutive_model.h"
#include "cmodels/elastic_model.h"
#include "cmodels/model_support.h"
#include "cmodels/mohr_model.h"
#include "cmodels/stensor.h"
#include "support/memory_stream.h"

namespace {

// Clones the prototype, so a test can set properties without changing the shared object. An
// unknown name records a failure and gives null; EXPECT does not stop the test, so callers that
// dereference the result at once need a name that exists.
std::unique_ptr<ConstitutiveModel> NewModel(const char* name) {
  const ConstitutiveModel* proto = ConstitutiveModel::FindByMatch(name);
  EXPECT_NE(proto, nullptr) << name;
  return proto ? proto->Clone() : nullptr;
}

// Property indices start at 1, hence the i - 1. The order is bulk, shear, cohesion, friction,
// dilation, tension. The tension of 2e4 lies below the cap 1e5 / tan(30), about 1.73e5, so
// TensionLimit gives 2e4 itself.
std::unique_ptr<ConstitutiveModel> NewMohr() {
  auto m = NewModel("mohr");
  const double props[] = {2e8, 1e8, 1e5, 30, 10, 2e4};
  for (int i = 1; i <= 6; ++i) m->SetPropertyByIndex(i, props[i - 1]);
  return m;
}

TEST(LibraryTest, PrototypesByIndexTypeAndName) {
  ASSERT_EQ(ConstitutiveModel::NumberAvailable(), 4);
  const char* names[] = {"null", "elastic", "mohr", "viscous"};
  const uint32_t types[] = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) {
    const ConstitutiveModel* m = ConstitutiveModel::FindByIndex(i);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->Name(), names[i]);
    EXPECT_EQ(m->Type(), types[i]);
    // Both lookups must give the same pointer, not just equal models: there is one prototype for
    // each type.
    EXPECT_EQ(ConstitutiveModel::FindByType(types[i]), m);
    EXPECT_EQ(m->Version(), 1);
  }
  EXPECT_TRUE(ConstitutiveModel::FindByIndex(0)->IsNull());
  EXPECT_EQ(ConstitutiveModel::FindByIndex(4), nullptr);
  EXPECT_EQ(ConstitutiveModel::FindByIndex(-1), nullptr);
  EXPECT_EQ(ConstitutiveModel::FindByType(0), nullptr);
  EXPECT_EQ(ConstitutiveModel::FindByType(5), nullptr);

  struct Match {
    const char* typed;
    const char* found;  // nullptr: none
  };
  // A typed name may be shortened and in either case, but not longer than the real one. The empty
  // string is a prefix of every name and still has to match none.
  const Match matches[] = {{"mohr", "mohr"}, {"mo", "mohr"},     {"MOHR", "mohr"}, {"e", "elastic"},
                           {"n", "null"},    {"mohrs", nullptr}, {"x", nullptr},   {"", nullptr}};
  for (const Match& m : matches) {
    const ConstitutiveModel* p = ConstitutiveModel::FindByMatch(m.typed);
    if (m.found) {
      ASSERT_NE(p, nullptr) << m.typed;
      EXPECT_STREQ(p->Name(), m.found);
    } else {
      EXPECT_EQ(p, nullptr) << m.typed;
    }
  }
  EXPECT_EQ(ConstitutiveModel::FindByMatch(nullptr), nullptr);
}

TEST(LibraryTest, PropertyAndStateNames) {
  const ConstitutiveModel* mohr = ConstitutiveModel::FindByType(3);
  const char* props[] = {"bulk", "shear", "cohesion", "friction", "dilation", "tension"};
  ASSERT_EQ(mohr->NumberOfProperties(), 6);
  // Property indices count from 1 because 0 is the answer for an unknown name. Unlike the model
  // lookup, this one takes no abbreviations: "coh" gives 0, while case is ignored.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(mohr->GetPropertyIndex(props[i]), i + 1) << props[i];
  EXPECT_EQ(mohr->GetPropertyIndex("COHESION"), 3);
  EXPECT_EQ(mohr->GetPropertyIndex("coh"), 0);
  EXPECT_EQ(mohr->GetPropertyIndex("density"), 0);
  EXPECT_EQ(mohr->GetPropertyIndex(nullptr), 0);
  EXPECT_EQ(ConstitutiveModel::FindByType(2)->GetPropertyIndex("shear"), 2);
  EXPECT_EQ(ConstitutiveModel::FindByType(2)->GetPropertyIndex("cohesion"), 0);
  EXPECT_EQ(ConstitutiveModel::FindByType(1)->NumberOfProperties(), 0);

  // No property of any model may shadow the zone density.
  for (int i = 0; i < ConstitutiveModel::NumberAvailable(); ++i) {
    const char* const* list = ConstitutiveModel::FindByIndex(i)->Properties();
    // The list ends at a null pointer. Searching backwards from position 0 can only match at the
    // start, so the result is 0 exactly when the name begins with "density".
    for (int k = 0; list[k]; ++k) EXPECT_NE(std::string(list[k]).rfind("density", 0), 0u) << list[k];
  }

  ASSERT_EQ(mohr->NumberOfStates(), 4);
  // States are looked up by their single bit, not by a running number. A combination such as 3, an
  // unused bit or 0 gives an empty string rather than null, so the result can be printed as it is.
  EXPECT_STREQ(mohr->GetState(1), "shear-now");
  EXPECT_STREQ(mohr->GetState(2), "tension-now");
  EXPECT_STREQ(mohr->GetState(4), "shear-past");
  EXPECT_STREQ(mohr->GetState(8), "tension-past");
  EXPECT_STREQ(mohr->GetState(16), "");
  EXPECT_STREQ(mohr->GetState(3), "");
  EXPECT_STREQ(mohr->GetState(0), "");
  EXPECT_EQ(ConstitutiveModel::FindByType(2)->NumberOfStates(), 0);
  EXPECT_STREQ(ConstitutiveModel::FindByType(2)->GetState(1), "");
}

TEST(LibraryTest, PropertiesByNameAndIndex) {
  auto m = NewModel("mohr");
  EXPECT_TRUE(m->SetPropertyValue("bulk", 3e8));
  EXPECT_TRUE(m->SetPropertyValue("Shear", 1.5e8));
  // The density is not a model property, so the setter reports false and leaves it to the caller.
  // Indices outside 1 to 6 are refused the same way, and reading one gives 0.
  EXPECT_FALSE(m->SetPropertyValue("density", 2000));
  EXPECT_FALSE(m->SetPropertyByIndex(7, 1.0));
  EXPECT_FALSE(m->SetPropertyByIndex(0, 1.0));
  EXPECT_EQ(m->GetPropertyByIndex(1), 3e8);
  EXPECT_EQ(m->GetPropertyByIndex(7), 0.0);
  // The stiffness modulus is K + 4G/3: here 3e8 + 2e8 = 5e8, and for the elastic model below 5 + 4
  // = 9.
  EXPECT_DOUBLE_EQ(m->StiffnessModulus(), 3e8 + 4 * 1.5e8 / 3);
  EXPECT_EQ(m->ShearModulus(), 1.5e8);

  auto e = NewModel("elastic");
  e->SetPropertyValue("bulk", 5.0);
  e->SetPropertyValue("shear", 3.0);
  EXPECT_DOUBLE_EQ(e->StiffnessModulus(), 9.0);
  EXPECT_TRUE(e->SupportsHystDamp());
  EXPECT_FALSE(e->AlwaysUpdateGeom());
  EXPECT_FALSE(ConstitutiveModel::FindByType(1)->SupportsHystDamp());

  // Derived constants follow every change: the tension cap c / tan(phi).
  auto* mohr = static_cast<MohrModel*>(m.get());
  // A tension far above the cap makes the cap decide the limit. At 45 degrees the tangent is 1, so
  // the limit equals the cohesion and has to move from 1e5 to 2e5 when only the cohesion changes.
  mohr->SetPropertyValue("tension", 1e9);
  mohr->SetPropertyValue("cohesion", 1e5);
  mohr->SetPropertyValue("friction", 45);
  EXPECT_NEAR(mohr->TensionLimit(), 1e5, 1e-6);
  mohr->SetPropertyValue("cohesion", 2e5);
  EXPECT_NEAR(mohr->TensionLimit(), 2e5, 1e-6);
  // Without friction there is no apex and c / tan(phi) has no finite value, so the tension
  // property itself is the limit. The friction factor (1 + sin) / (1 - sin) becomes 1.
  mohr->SetPropertyValue("friction", 0);
  EXPECT_EQ(mohr->TensionLimit(), 1e9);
  EXPECT_EQ(mohr->FrictionFactor(), 1.0);
}

TEST(LibraryTest, CloneAndCopy) {
  auto m = NewMohr();
  auto c = m->Clone();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Type(), 3u);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(c->GetPropertyByIndex(i), m->GetPropertyByIndex(i));
  auto fresh = NewModel("mohr");
  EXPECT_TRUE(fresh->Copy(*m));
  EXPECT_EQ(fresh->GetPropertyByIndex(4), 30.0);
  // Reading the limit after Copy shows that the derived constants arrive along with the six
  // properties. A copy of the properties alone would leave this value stale.
  EXPECT_EQ(static_cast<MohrModel&>(*fresh).TensionLimit(), 2e4);
  auto e = NewModel("elastic");
  // Copying from another type is refused before anything is written: the bulk modulus stays at 0
  // although the source holds 2e8.
  EXPECT_FALSE(e->Copy(*m));
  EXPECT_EQ(e->GetPropertyByIndex(1), 0.0);
}

// A zone's model comes from the small-object pool: the block of a model
// that was freed serves the next model of its size, through the base class.
TEST(LibraryTest, ClonesReuseTheBlocksOfFreedModels) {
  auto m = NewMohr();
  std::unique_ptr<ConstitutiveModel> a = m->Clone();
  // This clone is made while the first is still alive, so the two cannot share a block. It stays
  // alive to the end, which lets the last check tell its block from the reused one.
  std::unique_ptr<ConstitutiveModel> e = NewModel("elastic")->Clone();
  // Only the address is kept, for comparison; the object behind it is gone after the reset. No
  // other model may be created between the reset and the next clone, or it could take the freed
  // block first.
  const void* where = a.get();
  a.reset();
  std::unique_ptr<ConstitutiveModel> b = m->Clone();
  EXPECT_EQ(b.get(), where);
  EXPECT_EQ(b->GetPropertyByIndex(4), 30.0);
  EXPECT_NE(static_cast<const void*>(e.get()), where);
}

TEST(LibraryTest, InitializeRefusesImpossibleProperties) {
  const double kInf = std::numeric_limits<double>::infinity(), kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int index;
    double value;
    const char* text;  // nullptr: accepted
  };
  // Each row changes one property of an otherwise valid model. The rows also fix the order of the
  // checks: minus infinity is reported as negative, not as infinite, while a NaN modulus, which
  // compares false with 0, reaches the finiteness check.
  const Case cases[] = {
      {4, 89.9, nullptr},
      {4, 0.0, nullptr},
      {5, -20.0, nullptr},
      {4, 90.0, "Friction angle must be at least 0 and below 90 degrees"},
      {4, -1.0, "Friction angle must be at least 0 and below 90 degrees"},
      {5, 90.0, "Dilation angle must lie between -90 and 90 degrees"},
      {1, -1.0, "Bulk and shear modulus must not be negative"},
      {2, -1.0, "Bulk and shear modulus must not be negative"},
      {4, std::numeric_limits<double>::quiet_NaN(), "Friction angle must be at least 0 and below 90 degrees"},
      // Infinite or not-a-number moduli, as a script's arithmetic can give
      // them, would spread through the grid at the first step.
      {1, kInf, "Bulk and shear modulus must be finite"},
      {2, kNaN, "Bulk and shear modulus must be finite"},
      {1, -kInf, "Bulk and shear modulus must not be negative"},
      // A strength below 0 leaves the unloaded material outside the surface;
      // an infinite one never yields.
      {3, -1.0, "Cohesion and tension must be at least 0"},
      {6, -1.0, "Cohesion and tension must be at least 0"},
      {3, kNaN, "Cohesion and tension must be at least 0"},
      {6, kNaN, "Cohesion and tension must be at least 0"},
      {3, kInf, nullptr},
      {6, kInf, nullptr},
      {3, 0.0, nullptr},
  };
  for (const Case& c : cases) {
    // A new model for each row keeps a bad value from one case out of the next.
    auto m = NewMohr();
    m->SetPropertyByIndex(c.index, c.value);
    ModelState st;
    const char* text = m->Initialize(3, st);
    if (c.text)
      EXPECT_STREQ(text, c.text) << c.index << " " << c.value;
    else
      EXPECT_EQ(text, nullptr) << c.index << " " << c.value;
  }
  auto e = NewModel("elastic");
  ModelState st;
  EXPECT_EQ(e->Initialize(3, st), nullptr);
  e->SetPropertyValue("shear", -1);
  EXPECT_STREQ(e->Initialize(3, st), "Bulk and shear modulus must not be negative");
  for (const char* name : {"elastic", "viscous"}) {
    auto m = NewModel(name);
    m->SetPropertyValue("bulk", kInf);
    EXPECT_STREQ(m->Initialize(3, st), "Bulk and shear modulus must be finite") << name;
    // The bulk modulus is made valid again first, so the second message can only come from the NaN
    // shear modulus.
    m->SetPropertyValue("bulk", 1e8);
    m->SetPropertyValue("shear", kNaN);
    EXPECT_STREQ(m->Initialize(3, st), "Bulk and shear modulus must be finite") << name;
  }
}

// Saves a model the way the zone record does: through the save object and a stream.
MemoryStream SaveModel(ConstitutiveModel& m) {
  // The flag gives the direction: true collects values from the model, false hands them back.
  // SaveRestore has to run before Write, since it fills the object that Write puts into the
  // stream.
  ModelSaveObject out(true);
  EXPECT_EQ(m.SaveRestore(out), nullptr);
  MemoryStream stream;
  out.Write(stream);
  return stream;
}

// Reverses SaveModel: the stream is read first because the type in it picks the prototype to
// clone, and only then can the clone take its values. An unknown type gives null.
std::unique_ptr<ConstitutiveModel> RestoreModel(MemoryStream& stream) {
  ModelSaveObject in(false);
  in.Read(stream);
  const ConstitutiveModel* proto = ConstitutiveModel::FindByType(in.type);
  if (!proto) return nullptr;
  auto m = proto->Clone();
  EXPECT_EQ(m->SaveRestore(in), nullptr);
  return m;
}

TEST(LibraryTest, SaveAndRestoreGiveTheSameModel) {
  for (const char* name : {"null", "elastic", "mohr", "viscous"}) {
    auto m = NewModel(name);
    // These values differ from property to property and are exact in binary (1.75, 3.25, 4.75 and
    // so on), so a swapped or rounded value shows up in the exact comparisons below.
    for (int i = 1; i <= m->NumberOfProperties(); ++i) m->SetPropertyByIndex(i, 1.5 * i + 0.25);
    MemoryStream first = SaveModel(*m);
    // The record is a header of four 32-bit words followed by eight bytes for each property: 16
    // bytes for the null model and 16 + 48 = 64 for mohr.
    EXPECT_EQ(first.bytes.size(), 16u + 8u * static_cast<size_t>(m->NumberOfProperties())) << name;
    auto r = RestoreModel(first);
    ASSERT_NE(r, nullptr) << name;
    EXPECT_EQ(r->Type(), m->Type());
    for (int i = 1; i <= m->NumberOfProperties(); ++i) EXPECT_EQ(r->GetPropertyByIndex(i), m->GetPropertyByIndex(i));
    MemoryStream second = SaveModel(*r);
    // Saving the restored model again must give identical bytes, which also covers header words
    // the property comparison does not see.
    EXPECT_EQ(first.bytes, second.bytes) << name;
  }
  // The restored Mohr-Coulomb model behaves as the saved one (derived constants rebuilt).
  auto m = NewMohr();
  MemoryStream s = SaveModel(*m);
  auto r = RestoreModel(s);
  EXPECT_EQ(static_cast<MohrModel&>(*r).TensionLimit(), static_cast<MohrModel&>(*m).TensionLimit());
  ModelState a, b;
  // The increment is large enough to make the material yield. With 2G = 2e8 the axial strain alone
  // adds -6e5, more than the unconfined strength 2c sqrt(3) of about 3.5e5, so the return to the
  // surface and its derived constants are compared too.
  const double strain[6] = {-3e-3, 1e-3, 4e-4, 2e-3, -1e-3, 5e-4};
  for (int i = 0; i < 6; ++i) a.strain[i] = b.strain[i] = strain[i];
  m->UpdateStress(3, a);
  r->UpdateStress(3, b);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a.stress[i], b.stress[i]);
  EXPECT_EQ(a.state, b.state);
  // Guards the comparison above: with an elastic step both models would agree even if the strength
  // constants had been lost.
  EXPECT_NE(a.state, 0u);
}

TEST(LibraryTest, RestoreRefusesForeignOrShortData) {
  auto mohr = NewMohr();
  ModelSaveObject saved(true);
  mohr->SaveRestore(saved);
  // A second object is needed because the first was made for saving. Taking over its type and
  // values gives valid mohr data, so the type is the only reason for the elastic model to refuse
  // it.
  ModelSaveObject foreign(false);
  foreign.type = saved.type;
  foreign.doubles = saved.doubles;
  auto elastic = NewModel("elastic");
  EXPECT_STREQ(elastic->SaveRestore(foreign), "Constitutive model data does not match the model type");

  // Fewer values than properties (an older model): the rest keep their values.
  ModelSaveObject shortData(false);
  shortData.type = 3;
  // Makes room for two doubles where the mohr model has six. Bulk and shear are then replaced,
  // while the cohesion, third in order, keeps its 1e5.
  shortData.Initialize(2, 0);
  shortData.doubles[0] = 7.0;
  shortData.doubles[1] = 8.0;
  auto target = NewMohr();
  EXPECT_EQ(target->SaveRestore(shortData), nullptr);
  EXPECT_EQ(target->GetPropertyByIndex(1), 7.0);
  EXPECT_EQ(target->GetPropertyByIndex(3), 1e5);

  // Counts larger than the bytes left are a read error, not an allocation.
  MemoryStream stream;
  stream.WriteU32(3);
  stream.WriteU32(1);
  // As a count of eight-byte values this would ask for 8 GiB, yet nothing follows the fourth word
  // of the header. Read therefore has to compare the count with the bytes remaining before it
  // reserves memory.
  stream.WriteU32(0x40000000u);
  stream.WriteU32(0);
  ModelSaveObject in(false);
  EXPECT_THROW(in.Read(stream), KWRExcept);
}

TEST(LibraryTest, LoadingLibrariesIsRefusedWithAText) {
  const char* text = ConstitutiveModel::Load("wqmohr.dll");
  // This has to stop the test on null, because the next line builds a std::string from the
  // pointer.
  ASSERT_NE(text, nullptr);
  EXPECT_GT(std::string(text).size(), 0u);
  EXPECT_EQ(ConstitutiveModel::NumberAvailable(), 4);
}

TEST(ConTableListTest, RoundHalfUp) {
  struct Case {
    double v;
    int32_t r;
  };
  // Ties go towards plus infinity, so -2.5 gives -2 and -0.5 gives 0, where std::round would give
  // -3 and -1. Values beyond the 32-bit range stop at its ends, and NaN gives 0.
  const Case cases[] = {{2.5, 3},
                        {-2.5, -2},
                        {-2.6, -3},
                        {2.4, 2},
                        {0.5, 1},
                        {-0.5, 0},
                        {0.0, 0},
                        {7.0, 7},
                        {1e300, INT32_MAX},
                        {-1e300, INT32_MIN},
                        {2147483646.7, 2147483647},
                        {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case& c : cases) EXPECT_EQ(ConTableList::Round(c.v), c.r) << c.v;
}

TEST(ConTableListTest, TheProgramInstallsItsTables) {
  struct Tables : ConTableList {
    int FindTable(int number, int* position) override {
      *position = number + 100;
      return 0;
    }
    int ValueAt(int, double x, double* y) override {
      *y = 2 * x;
      return 0;
    }
    int SlopeAt(int, double, double* slope) override {
      *slope = 2;
      return 0;
    }
  };
  // Holds only while nothing else in the test program keeps tables installed.
  EXPECT_EQ(ConTableList::Instance(), nullptr);
  {
    // The inner block ends the life of the tables before the last check. Install keeps the
    // object's address, so the instance has to be cleared when the object is destroyed or it would
    // dangle.
    Tables tables;
    ConTableList::Install(&tables);
    int pos = 0;
    double y = 0;
    EXPECT_EQ(ConTableList::Instance()->FindTable(5, &pos), 0);
    EXPECT_EQ(pos, 105);
    ConTableList::Instance()->ValueAt(pos, 1.5, &y);
    EXPECT_EQ(y, 3.0);
  }
  EXPECT_EQ(ConTableList::Instance(), nullptr);  // gone with the object
}

// Tests the definition A v = value * v instead of comparing with known axes, since equal principal
// values leave the axes free to turn. The components are stored as xx, yy, zz, xy, xz, yz, as the
// matrix below shows.
void ExpectPrincipal(const double s[6], const double values[3], const Axes& axes) {
  const double a[3][3] = {{s[0], s[3], s[4]}, {s[3], s[1], s[5]}, {s[4], s[5], s[2]}};
  // The outer two values bound the middle one, so they give the size for the tolerance. The tiny
  // term keeps it above zero for the zero tensor.
  double scale = std::fabs(values[0]) + std::fabs(values[2]) + 1e-300;
  for (int k = 0; k < 3; ++k) {
    const Vec3& v = axes[k];
    EXPECT_NEAR(v.Length(), 1.0, 1e-13);
    const double comp[3] = {v.x, v.y, v.z};
    for (int r = 0; r < 3; ++r) {
      double av = a[r][0] * comp[0] + a[r][1] * comp[1] + a[r][2] * comp[2];
      EXPECT_NEAR(av, values[k] * comp[r], 1e-12 * scale);
    }
  }
  // Right-handed: e1 x e2 = e3.
  Vec3 c = Vec3::Cross(axes[0], axes[1]);
  // A left-handed set would pass the checks above and give -1 here.
  EXPECT_NEAR(Vec3::Dot(c, axes[2]), 1.0, 1e-12);
  EXPECT_LE(values[0], values[1]);
  EXPECT_LE(values[1], values[2]);
}

TEST(STensorTest, PrincipalValuesAndAxes) {
  // Besides general tensors these cover the degenerate ones: all values equal (5, 5, 5), a double
  // greatest value (0, 3, 3 from 2 and -1), a double least value (0, 0, 3 from all ones) and
  // diagonals that are not in ascending order.
  const double tensors[][6] = {{-3e6, -1e6, -2e6, 0, 0, 0}, {1, 2, 3, 4, 5, 6},           {0, 0, 0, 0, 0, 0},
                               {5, 5, 5, 0, 0, 0},          {2, 2, 2, -1, -1, -1},        {1, 1, 1, 1, 1, 1},
                               {0, 0, 0, 1e-3, 0, 0},       {-1e7, -1e7, -4e6, 3e6, 0, 0}};
  for (const auto& s : tensors) {
    double values[3];
    Axes axes;
    STensor(s).Prin(values, &axes);
    ExpectPrincipal(s, values, axes);
    double only[3];
    STensor::PrinValues(s, only);
    // Exact equality is meant: asking for the values alone must not round differently from asking
    // for the axes too.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(only[i], values[i]);
  }
  // With a NaN the solution still has to return: the values show the NaN, while the third axis
  // keeps a z component of 1.
  const double bad[6] = {std::numeric_limits<double>::quiet_NaN(), 0, 0, 1, 0, 0};
  double values[3];
  Axes axes;
  STensor(bad).Prin(values, &axes);
  EXPECT_TRUE(std::isnan(values[0]));
  EXPECT_EQ(axes[2].z, 1.0);
}

TEST(STensorTest, AxesMakeIsRightHandedAndOrthonormal) {
  // The first axis is the first vector normalised, the second is what remains of the other vector
  // across it: (1, 3, 0) without its x part gives (0, 1, 0). The third completes the right-handed
  // set.
  Axes a = Axes::Make({2, 0, 0}, {1, 3, 0});
  EXPECT_TRUE(Vec3::IsEqual(a[0], Vec3{1, 0, 0}));
  EXPECT_TRUE(Vec3::IsEqual(a[1], Vec3{0, 1, 0}));
  EXPECT_TRUE(Vec3::IsEqual(a[2], Vec3{0, 0, 1}));
  // Parallel vectors leave the second axis undetermined, so the test asks only for some unit
  // vector across the first, not for a particular one.
  Axes parallel = Axes::Make({0, 0, 1}, {0, 0, 5});
  EXPECT_NEAR(Vec3::Dot(parallel[0], parallel[1]), 0.0, 1e-15);
  EXPECT_NEAR(parallel[1].Length(), 1.0, 1e-15);
  EXPECT_NEAR(Vec3::Dot(Vec3::Cross(parallel[0], parallel[1]), parallel[2]), 1.0, 1e-15);
}

}  // namespace

namespace {

// A model that offers only the per-tetrahedron update: it records what each
// call received and fails on a tetrahedron with a negative volume.
class RecordingModel final : public ConstitutiveModel {
 public:
  // 99 lies outside the types 1 to 4 of the built-in models.
  RecordingModel() : ConstitutiveModel(99) {}
  const char* Name() const override { return "recording"; }
  const char* Title() const override { return "Recording"; }
  const char* const* Properties() const override { return names_; }
  const char* const* States() const override { return names_; }
  double GetPropertyByIndex(int) const override { return 0.0; }
  std::unique_ptr<ConstitutiveModel> Clone() const override { return nullptr; }
  double StiffnessModulus() const override { return 1.0; }
  double ShearModulus() const override { return 1.0; }
  int Version() const override { return 1; }
  bool SetPropertyByIndex(int, double) override { return false; }
  bool Copy(const ConstitutiveModel&) override { return false; }
  const char* Initialize(uint32_t, ModelState&) override { return nullptr; }
  const char* UpdateStress(uint32_t, ModelState& s) override {
    // The check comes before the record is stored and before anything is changed, so a failing
    // tetrahedron leaves no entry in seen.
    if (s.tetVolume < 0.0) return "negative volume";
    seen.push_back(s);
    // Strain, spin and density all enter the result, so a field that did not reach the record
    // would change the stress. Component 4, checked by the test, uses spin[1].
    for (int j = 0; j < 6; ++j) s.stress[j] += s.strain[j] + s.spin[j % 3] + s.density;
    s.state |= 1u << s.tetIndex;
    s.stiffnessDamping = s.tetIndex & 1;
    return nullptr;
  }
  const char* SaveRestore(ModelSaveObject&) override { return nullptr; }
  std::vector<ModelState> seen;

 private:
  const char* const names_[1] = {nullptr};
};

// A zone of ten tetrahedra with strains of both signs and mixed earlier states.
struct ZoneArrays {
  double strain[10][6];
  double stress[10][6];
  uint32_t state[10];
  double volume[10];
  double spin[10][3];
  uint8_t damping[10] = {};
  // The contents depend on the scale alone, with no random numbers. Two objects built with the
  // same scale are therefore identical, which the test uses to keep untouched inputs beside arrays
  // updated in place.
  ZoneArrays(double scale) {
    for (int i = 0; i < 10; ++i) {
      for (int j = 0; j < 6; ++j) {
        strain[i][j] = scale * std::sin(1.0 + 7 * i + j) * (j < 3 ? 1.0 : 0.5);
        stress[i][j] = -1e5 * (j < 3 ? 1.0 + 0.1 * i : 0.01 * std::cos(i + j));
      }
      state[i] = i % 3 == 0 ? MohrModel::kShearNow | MohrModel::kShearPast : 0;
      volume[i] = 0.1 + 0.01 * i;
      for (int j = 0; j < 3; ++j) spin[i][j] = 1e-4 * (i - j);
    }
  }
  // The block only points at these arrays and at the zone, so both must outlive it, and the update
  // writes its stresses, states and damping flags straight into them.
  ZoneStressBlock Block(const ModelState& zone, int count) {
    ZoneStressBlock b;
    b.zone = &zone;
    b.count = count;
    b.strain = strain;
    b.stress = stress;
    b.state = state;
    b.volume = volume;
    b.spin = spin;
    b.stiffnessDamping = damping;
    return b;
  }
};

}  // namespace

// A zone's tetrahedra in one call give the numbers of one call per
// tetrahedron, to the bit, for every built-in model and for a model that
// offers only the per-tetrahedron update.
TEST(LibraryTest, WholeZoneCallGivesThePerTetrahedronNumbers) {
  struct Case {
    const char* model;
    double props[6];
    double strainScale;
    double hyst;
  };
  const Case cases[] = {
      {"null", {}, 1e-3, -1.0},
      {"elastic", {2e8, 1e8}, 1e-3, -1.0},
      {"elastic", {2e8, 1e8}, 1e-3, 0.4},
      {"viscous", {2e8, 1e8, 1e9}, 1e-3, -1.0},
      {"mohr", {2e8, 1e8, 1e9, 30, 10, 1e9}, 1e-5, -1.0},  // elastic throughout
      {"mohr", {2e8, 1e8, 1e4, 30, 10, 2e3}, 1e-3, -1.0},  // shear and tension yielding
      {"mohr", {2e8, 1e8, 1e4, 30, 0, 1e9}, 1e-3, 0.5},
  };
  // The models' baseline code and, where the processor has them, their AVX2
  // and AVX-512 code.
  const cmodels::VectorLevel vector = cmodels::VectorKernels();
  for (int level = 0; level < 3; ++level) {
    // The setter answers false for a level the processor lacks, and that level is passed over.
    if (!cmodels::SetVectorKernels(static_cast<cmodels::VectorLevel>(level))) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.strainScale) + " " + std::to_string(c.hyst) +
                   " level " + std::to_string(level));
      auto model = NewModel(c.model);
      ASSERT_NE(model, nullptr);
      for (int i = 1; i <= model->NumberOfProperties(); ++i) model->SetPropertyByIndex(i, c.props[i - 1]);
      ModelState zone;
      zone.timeStep = 1e-3;
      zone.creep = 1;  // the viscous model's dashpot acts
      zone.hystFactor = c.hyst;
      // Two equal sets, because the whole-zone call overwrites its input and the single calls need
      // the original stresses and states.
      ZoneArrays whole(c.strainScale), single(c.strainScale);
      ZoneStressBlock block = whole.Block(zone, 10);
      ASSERT_EQ(model->UpdateZoneStress(3, block), nullptr);
      int yielded = 0;
      for (int i = 0; i < 10; ++i) {
        // Starting from the zone's record carries the time step, creep switch and hysteretic
        // factor into the single call; only the tetrahedron's own values are then replaced.
        ModelState r = zone;
        for (int j = 0; j < 6; ++j) r.strain[j] = single.strain[i][j];
        for (int j = 0; j < 6; ++j) r.stress[j] = single.stress[i][j];
        r.state = single.state[i];
        r.tetVolume = single.volume[i];
        ASSERT_EQ(model->UpdateStress(3, r), nullptr);
        for (int j = 0; j < 6; ++j) EXPECT_EQ(whole.stress[i][j], r.stress[j]) << i << " " << j;
        EXPECT_EQ(whole.state[i], r.state) << i;
        EXPECT_EQ(whole.damping[i], r.stiffnessDamping) << i;
        yielded += r.state & MohrModel::kShearNow ? 1 : 0;
      }
      // Only the mohr cases with the larger strain are expected to fail in shear. Without this
      // check the comparison could pass with elastic steps alone.
      if (std::string(c.model) == "mohr" && c.strainScale > 1e-4) {
        EXPECT_GT(yielded, 0);
      }
    }
  }
  // The kernel level outlives this test, so the one found at the start is put back for those that
  // follow.
  cmodels::SetVectorKernels(vector);

  // Through the per-tetrahedron update: the record as for a call of its own.
  RecordingModel recording;
  ModelState zone;
  zone.density = 2000.0;
  zone.tetCount = 10;
  ZoneArrays a(1e-3);
  ZoneStressBlock block = a.Block(zone, 10);
  ASSERT_EQ(recording.UpdateZoneStress(3, block), nullptr);
  ASSERT_EQ(recording.seen.size(), 10u);
  const ZoneArrays before(1e-3);
  for (int i = 0; i < 10; ++i) {
    const ModelState& s = recording.seen[i];
    EXPECT_EQ(s.tetIndex, i);
    EXPECT_EQ(s.tetCount, 10);
    EXPECT_EQ(s.tetVolume, before.volume[i]);
    EXPECT_EQ(s.state, before.state[i]);
    EXPECT_EQ(s.spin[1], before.spin[i][1]);
    // The model sets its flag to 1 on odd tetrahedra, so finding 0 on number 2 shows that the flag
    // is cleared between calls.
    EXPECT_EQ(s.stiffnessDamping, 0);
    // The brackets repeat the order of the model's own additions; another grouping could round
    // differently and break the exact comparison.
    EXPECT_EQ(a.stress[i][4], before.stress[i][4] + (before.strain[i][4] + before.spin[i][1] + 2000.0));
    EXPECT_EQ(a.state[i], before.state[i] | 1u << i);
    EXPECT_EQ(a.damping[i], i & 1);
  }
  // An error stops the zone at that tetrahedron and comes back as it is.
  recording.seen.clear();
  ZoneArrays bad(1e-3);
  bad.volume[4] = -1.0;
  block = bad.Block(zone, 10);
  EXPECT_STREQ(recording.UpdateZoneStress(3, block), "negative volume");
  // Tetrahedra 0 to 3 were recorded; number 4 failed before being stored, and 5 to 9 were not
  // reached.
  EXPECT_EQ(recording.seen.size(), 4u);
}
