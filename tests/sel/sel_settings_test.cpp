// The settings record and the lists as one section of the save file: the
// bytes of an empty model, the version gates, NEW, and damaged sections.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/app.h"
#include "base/except.h"
#include "base/linklist.h"
#include "base/stream.h"
#include "sel/sel_fixture.h"
#include "support/memory_stream.h"

namespace {

class SELSettingsTest : public ::testing::Test {
 protected:
  SELSettings sels;
  void TearDown() override { ResetRestoreVersions(); }

  static std::string Section(const SELSettings& s) {
    NumberAllLists();
    MemoryStream out;
    s.Save(out);
    return out.bytes;
  }
  // Reads a section under the program version given, remapping as RESTORE does.
  static void Read(SELSettings& s, const std::string& bytes, int32_t version = 316) {
    CurrentRestoreVersions().program = version;
    MemoryStream in;
    in.bytes = bytes;
    s.Restore(in);
    s.Remap();
    EXPECT_EQ(in.Remaining(), 0u);
  }
};

// A model without structures writes what files have always held there:
// three empty lists with their counters and the settings at their defaults.
TEST_F(SELSettingsTest, AnEmptyModelWritesTheDefaults) {
  MemoryStream expected;
  for (int i = 0; i < 7; ++i) expected.WriteU32(0);
  expected.WriteU8(0);
  expected.WriteI32(1);
  for (double v : {0.0, 0.0, 1.0, 1.0, 0.1, 1e-5, 1e-5}) expected.WriteF64(v);
  expected.WriteU8(0);
  EXPECT_EQ(Section(sels), expected.bytes);
}

TEST_F(SELSettingsTest, SaveRestoreSaveKeepsEveryField) {
  sels.nodes.CreateNode(3, Vec3{1, 2, 3});
  sels.nodes.CreateNode(0, Vec3{4, 5, 6})->SetFix(5, true);
  sels.scaleRotationalMass = true;
  sels.dampingScheme = SELSettings::kRayleighDamping;
  sels.rayleighAlpha = 0.5;
  sels.rayleighBeta = 1e-3;
  sels.safetyFactor = 0.75;
  sels.criticalTimestep = 2e-4;
  sels.linerGapFactor = 0.2;
  sels.zoneTolerance = 1e-4;
  sels.nodeTolerance = 1e-3;
  sels.v20NodeCommand = true;
  const std::string bytes = Section(sels);
  SELSettings back;
  Read(back, bytes);
  EXPECT_EQ(Section(back), bytes);
  EXPECT_EQ(back.nodes.Count(), 2u);
  EXPECT_TRUE(back.nodes.FindById(4)->IsFixed(5));
  EXPECT_EQ(back.nodes.CreateNode(0, Vec3{})->Id(), 5);
  EXPECT_TRUE(back.v20NodeCommand);
}

// Files before program version 157 lack the gap factor and the tolerances,
// before 159 the version-2.0 flag: those settings keep their values.
TEST_F(SELSettingsTest, OlderFilesLeaveTheLaterSettingsAsTheyWere) {
  for (int32_t version : {156, 158, 159}) {
    MemoryStream s;
    for (int i = 0; i < 7; ++i) s.WriteU32(0);
    s.WriteU8(1);
    s.WriteI32(2);
    for (double v : {0.1, 0.2, 0.3, 0.4}) s.WriteF64(v);
    if (version >= 157)
      for (double v : {0.5, 0.6, 0.7}) s.WriteF64(v);
    if (version >= 159) s.WriteU8(1);
    SELSettings read;
    read.linerGapFactor = 9.0;
    read.v20NodeCommand = false;
    Read(read, s.bytes, version);
    SCOPED_TRACE(version);
    EXPECT_TRUE(read.scaleRotationalMass);
    EXPECT_EQ(read.dampingScheme, SELSettings::kCombinedDamping);
    EXPECT_EQ(read.criticalTimestep, 0.4);
    EXPECT_EQ(read.linerGapFactor, version >= 157 ? 0.5 : 9.0);
    EXPECT_EQ(read.zoneTolerance, version >= 157 ? 0.6 : 1e-5);
    EXPECT_EQ(read.v20NodeCommand, version >= 159);
  }
}

TEST_F(SELSettingsTest, ResetKeepsOnlyTheLargestFrequency) {
  sels.nodes.CreateNode(10, Vec3{});
  AddSEL(sels, kCableSEL, 4, {10, 10}, 2);
  sels.safetyFactor = 0.5;
  sels.v20NodeCommand = true;
  sels.omegaMax = 12.0;
  sels.Reset();
  EXPECT_EQ(Section(sels), Section(SELSettings()));
  EXPECT_EQ(sels.omegaMax, 12.0);
  EXPECT_EQ(sels.elements.HighestCid(), 0);
  EXPECT_EQ(sels.nodes.CreateNode(0, Vec3{})->Id(), 1);
}

// Counts past the end, type codes that name no class, node ids below 1 or
// twice, a damping scheme that is none: the file's read error.
TEST_F(SELSettingsTest, DamagedSectionsAreReadErrors) {
  sels.nodes.CreateNode(1, Vec3{});
  sels.nodes.CreateNode(2, Vec3{});
  const std::string good = Section(sels);
  // The element list (count, counters) takes 12 bytes, the node count 4, the
  // node counter 4, the link list 8 and the settings 62: the two nodes (type
  // code and record each) are the rest. The first node's id is at 20.
  const size_t settings = good.size() - 62;
  const size_t nodeRecord = (good.size() - 12 - 4 - 4 - 8 - 62) / 2;
  struct Patch {
    const char* what;
    size_t at;
    uint32_t value;
  };
  for (const Patch& p : {
           Patch{"elements past the end", 0, 1000000},
           Patch{"a pile without its record", 0, 1},
           Patch{"nodes past the end", 12, 0x7fffffff},
           Patch{"a node id of 0", 20, 0},
           Patch{"a node id twice", 20 + nodeRecord, 1},
           Patch{"links of no class", settings - 8, 3},
           Patch{"a damping scheme of 4", settings + 1, 4},
       }) {
    std::string bad = good;
    std::memcpy(bad.data() + p.at, &p.value, 4);
    if (p.at == 0 && p.value == 1) bad.insert(4, std::string("\x03\0\0\0", 4));  // a pile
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

// Every byte of a section changed in turn: it reads into nodes that work,
// or it is a read error; never a crash or a node with a dangling link.
TEST_F(SELSettingsTest, EveryDamagedByteReadsWhollyOrFails) {
  sels.nodes.CreateNode(0, Vec3{1, 2, 3})->SetApplied(true, Vec3{1, 2, 3});
  sels.nodes.CreateNode(0, Vec3{4, 5, 6})->SetLocalSys({0, 1, 0}, {1, 0, 0}, {0, 0, -1}, true);
  const std::string good = Section(sels);
  int failed = 0;
  for (size_t at = 0; at < good.size(); ++at) {
    std::string bad = good;
    bad[at] = static_cast<char>(~bad[at]);
    SELSettings read;
    try {
      Read(read, bad);
      StringOStream rows;
      for (SELNd* node : read.nodes) {
        ASSERT_EQ(node->Link(), nullptr) << at;
        for (int item = 1; item <= 13; ++item) node->PrintRow(rows, item, true, true);
      }
      read.nodes.FindNearest(Vec3{});
      if (SELNd* first = read.nodes.Head()) read.nodes.Delete(first);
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
