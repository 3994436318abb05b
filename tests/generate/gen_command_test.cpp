// GENERATE through the model interpreter: the sub-mode, its sub-commands
// and their errors, PRINT GENERATE, NEW, and the range element "volume".
#include <gtest/gtest.h>

#include <string>

#include "base/range.h"
#include "base/range_named.h"
#include "generate/cmd_generate.h"
#include "generate/gen_geometry.h"
#include "generate/gen_zone.h"
#include "generate/install_generate.h"
#include "generate/range_volume.h"
#include "model/model_interpreter.h"
#include "model/services.h"
#include "support/interp_fixture.h"
#include "support/memory_stream.h"

namespace {

// Typed command lines go through a ModelInterpreter, and the text that comes back is compared
// exactly, with prompts and echoed input. The fixture registers GENERATE, attaches it to the model
// and starts with an empty geometry store; Run then feeds lines and takes the output, so each
// comparison covers just the lines it ran. What the commands build stays in the store of the
// model, which tests also read directly through ActiveGenGeometry. The four lines here are the
// faces of one tetrahedron, and the last of them closes it into a volume.
const char* const kTetrahedron[] = {
    "gen surface triangle vertex 0 0 0 vertex 1 0 0 vertex 0 1 0",
    "gen surface triangle vertex 0 0 0 vertex 0 0 1 vertex 1 0 0",
    "gen surface triangle vertex 0 0 0 vertex 0 1 0 vertex 0 0 1",
    "gen surface triangle vertex 1 0 0 vertex 0 0 1 vertex 0 1 0",
};

class GenerateCommandTest : public ::testing::Test {
 protected:
  FakeDevice device;
  MacroTable macros;
  // Declared after the macro table and the device because it is given their addresses; members are
  // destroyed in reverse order, so both outlive it.
  ModelInterpreter interp{&macros, &device};

  void SetUp() override {
    RegisterGenerate();
    AttachGenerate(interp.TheModel());
    ResetGenGeometry(interp.TheModel());
  }
  void TearDown() override {
    // A test may replace GENERATE ZONE; the next one finds it again.
    InstallGenerateSubCommand("zone", &GenerateZoneCommand);
    // The print range and the named ranges are reached through free functions and not through the
    // fixture, so they are emptied here to keep one test from seeing those of another.
    PrintRange().Clear();
    ClearNamedRanges();
    ResetGenGeometry(interp.TheModel());
  }
  std::string Run(std::initializer_list<const char*> lines) {
    RunLines(interp, device, lines);
    // Taking the text also empties the device, so output of an earlier Run does not show up in the
    // next comparison.
    return device.Take();
  }
  void Tetrahedron() {
    for (const char* line : kTetrahedron) Run({line});
  }
};

TEST_F(GenerateCommandTest, TheSubModeReadsEveryLineAsAGenerateCommand) {
  // Points without an id take the lowest free one, so after id 3 they become 1, 2 and 4, while the
  // list keeps the order of creation. The empty line ends the sub-mode, which shows in the prompt
  // that follows.
  EXPECT_EQ(Run({"generate", "point id 3 0 0 0", "point 1 0 0", "point 0 1 0", "point 0 0 1", "print point", "",
                 "print gen point"}),
            "Terrax>generate\n"
            "   Gen>point id 3 0 0 0\n"
            "   Gen>point 1 0 0\n"
            "   Gen>point 0 1 0\n"
            "   Gen>point 0 0 1\n"
            "   Gen>print point\n"
            "Reference Point List\n"
            " ID       X           Y           Z\n"
            "---  ----------- ----------- -----------\n"
            "  3 (  0.000e+00,  0.000e+00,  0.000e+00)\n"
            "  1 (  1.000e+00,  0.000e+00,  0.000e+00)\n"
            "  2 (  0.000e+00,  1.000e+00,  0.000e+00)\n"
            "  4 (  0.000e+00,  0.000e+00,  1.000e+00)\n"
            "   Gen>\n"
            "Terrax>print gen point\n"
            "Reference Point List\n"
            " ID       X           Y           Z\n"
            "---  ----------- ----------- -----------\n"
            "  3 (  0.000e+00,  0.000e+00,  0.000e+00)\n"
            "  1 (  1.000e+00,  0.000e+00,  0.000e+00)\n"
            "  2 (  0.000e+00,  1.000e+00,  0.000e+00)\n"
            "  4 (  0.000e+00,  0.000e+00,  1.000e+00)\n");
  // QUIT and STOP end the sub-mode too; an error inside it keeps it on.
  EXPECT_EQ(Run({"generate", "foo", "quit", "gen", "stop", "gen"}),
            "Terrax>generate\n   Gen>foo\n*** Unrecognized parameter 1 (foo)\n   Gen>quit\n"
            "Terrax>gen\n   Gen>stop\nTerrax>gen\n");
  // The last "gen" above left the sub-mode open. It is held as a command prefix, spelled in full
  // even when the command was shortened.
  EXPECT_EQ(interp.CommandPrefix().str(), "generate");
  Run({""});
  EXPECT_TRUE(interp.CommandPrefix().IsEmpty());
}

TEST_F(GenerateCommandTest, BadInputGivesClearMessages) {
  struct Case {
    const char* line;
    const char* message;
  };
  // Parameters are counted from 1 after the command word: in "gen zone reflect dip" the word dip
  // is parameter 3, so its absent value is reported as 4. Under PRINT the word generate is itself
  // parameter 1.
  const Case cases[] = {
      {"gen foo", "*** Unrecognized parameter 1 (foo)"},
      {"gen zone reflect dip", "*** Missing parameter 4"},
      {"gen merge", "*** Missing parameter 2"},
      {"gen topo", "*** Missing parameter 2"},
      {"gen separate", "*** Missing parameter 2"},
      {"gen surface brick vertex 1 1 1", "*** Insufficient number of vertices defined"},
      {"gen surface", "*** Missing parameter 2"},
      {"gen point 1 2", "*** Missing parameter 4"},
      {"gen point id x 1 2 3", "*** Bad conversion parameter 3 (x)"},
      {"gen surface triangle vertex 0 0 0 vertex 1 0 0", "*** Insufficient number of vertices defined"},
      {"gen surface triangle surfid 0 vertex 0 0 0 vertex 1 0 0 vertex 0 1 0", "*** Surface Id must be greater than 0"},
      {"gen surface triangle vertex point 9", "*** Node 9 not found"},
      {"gen surface triangle vertex 0 0 0 vertex 1 1 1 vertex 2 2 2", "*** Attempted to create a degenerate triangle"},
      {"gen surface triangle vertex 0 0 0 colour red", "*** Unrecognized parameter 7 (colour)"},
      {"gen test", "*** Missing parameter 2"},
      {"gen test inv 1 2", "*** Missing parameter 5"},
      {"print generate", "*** Missing parameter 2"},
      {"print generate lines", "*** Unrecognized parameter 2 (lines)"},
  };
  for (const Case& c : cases) {
    // The echo and a single message must be the whole output, so a second message or a stray line
    // fails the case too.
    EXPECT_EQ(Run({c.line}), std::string("Terrax>") + c.line + "\n" + c.message + "\n") << c.line;
  }
  // Several of the refused lines had already read valid vertices; none of them may leave a
  // triangle behind.
  EXPECT_EQ(ActiveGenGeometry(interp.TheModel())->Triangles().Count(), 0u);
}

TEST_F(GenerateCommandTest, VerticesMayBeRelativeOrReferencePoints) {
  Run({"gen point id 5 2 0 0", "gen surface triangle vertex 1 1 0 vertex add 1 0 0 vertex point 5 vertex inc 0 9 0",
       "gen surface triangle vertex increment 1 0 1 vertex increment 1 0 0 vertex 1 0 0 name roof surfid 3"});
  // Two lines make two triangles; the fourth vertex of the first line adds none.
  ASSERT_EQ(ActiveGenGeometry(interp.TheModel())->Triangles().Count(), 2u);
  auto it = ActiveGenGeometry(interp.TheModel())->Triangles().begin();
  const GenTriangle* first = *it;
  // The first line gives (1,1,0), then (2,1,0) by adding 1 0 0 to it, then point 5 at (2,0,0). In
  // that order the normal would be (0,0,-1), so the second and third corners change places and the
  // first stays.
  EXPECT_EQ(first->Point(0)->Position().y, 1.0);
  EXPECT_EQ(first->Point(1)->Position().x, 2.0);  // the reference point, second once the corners turn
  const GenTriangle* second = *++it;
  EXPECT_EQ(second->GetSurfaceId(), 3);
  EXPECT_EQ(std::string(second->GetName().c_str()), "roof");
  EXPECT_EQ(second->Point(0)->Position().z, 1.0);
}

TEST_F(GenerateCommandTest, ATetrahedronClosesAndIsListed) {
  std::string out;
  // The output is gathered over all four lines because the last one differs: instead of the number
  // of surfaces it reports the new volume. Its corners as typed give a normal along (-1,-1,-1),
  // hence the message about switching points 2 and 3.
  for (const char* line : kTetrahedron) out += Run({line});
  EXPECT_EQ(out,
            "Terrax>gen surface triangle vertex 0 0 0 vertex 1 0 0 vertex 0 1 0\n\n1 Surfaces present\n"
            "Terrax>gen surface triangle vertex 0 0 0 vertex 0 0 1 vertex 1 0 0\n\n2 Surfaces present\n"
            "Terrax>gen surface triangle vertex 0 0 0 vertex 0 1 0 vertex 0 0 1\n\n3 Surfaces present\n"
            "Terrax>gen surface triangle vertex 1 0 0 vertex 0 0 1 vertex 0 1 0\n"
            "Triangle: switching points 2 and 3 to maintain counter clockwise orderering\n"
            "Volume 1 Created with 4 Surfaces\n");
  // J0, J1 and J2 are the neighbours across the edges P0-P1, P1-P2 and P2-P0. Triangle 1 has edge
  // 1-2 in common with triangle 2, edge 2-3 with triangle 4 and edge 3-1 with triangle 3. The
  // unknown word "volume" is reported only after the list has been printed.
  EXPECT_EQ(Run({"print gen surface volume"}),
            "Terrax>print gen surface volume\n"
            " ID  P0  P1  P2  Normal                 J0  J1  J2\n"
            "--- --- --- ---  ------ ------ ------  --- --- ---\n"
            "  1   1   2   3 ( 0.000, 0.000, 1.000)   2   4   3\n"
            "  2   1   4   2 ( 0.000, 1.000, 0.000)   3   4   1\n"
            "  3   1   3   4 ( 1.000, 0.000, 0.000)   1   4   2\n"
            "  4   2   3   4 ( 0.577, 0.577, 0.577)   1   3   2\n"
            "*** Unrecognized parameter 3 (volume)\n");
  EXPECT_EQ(Run({"gen print volume"}),
            "Terrax>gen print volume\n"
            "Volume List\n"
            " ID Surf.           Minimum Extent                     Maximum Extent\n"
            "--- -----  ---------- ---------- ----------   ---------- ---------- ----------\n"
            "  1     4 (  0.00e+00,  0.00e+00,  0.00e+00) (  1.00e+00,  1.00e+00,  1.00e+00)\n");
  // The slanted face lies in x + y + z = 1. The sum is 0.6 for the first point, which is inside,
  // and 1.8 for the second, which is outside. The point of that face closest to (1,1,1) is
  // (1/3,1/3,1/3), on surface 4.
  EXPECT_EQ(Run({"gen test inv 0.2 0.2 0.2", "gen test inv 0.6 0.6 0.6", "gen test vclo 1 1 1"}),
            "Terrax>gen test inv 0.2 0.2 0.2\n Inside Volume 1!\n"
            "Terrax>gen test inv 0.6 0.6 0.6\nOutSide Volume 1!\n"
            "Terrax>gen test vclo 1 1 1\n Volume 1 Closest is (3.33333e-01,3.33333e-01,3.33333e-01) Surface 4\n");
}

TEST_F(GenerateCommandTest, InstalledSubCommandsRunAndNewEmptiesTheStore) {
  // Static, so that the lambda below can count its calls without a capture.
  static int calls = 0;
  // Takes the place of the handler already installed under "zone", until TearDown puts that one
  // back.
  InstallGenerateSubCommand("zone", [](ModelInterpreter& in) {
    ++calls;
    in.GetKeyword("brick");
  });
  EXPECT_EQ(Run({"gen zone brick"}), "Terrax>gen zone brick\n");
  EXPECT_EQ(calls, 1);

  Run({"gen point 1 2 3"});
  // Checks that the section has a clear function before the next line relies on it. The store is
  // emptied by section name here, not through ResetGenGeometry.
  ASSERT_NE(CurrentModel().Sections().Find("generate")->clear, nullptr);
  CurrentModel().Sections().Clear("generate");
  EXPECT_EQ(ActiveGenGeometry(interp.TheModel())->Points().Count(), 0u);
}

TEST_F(GenerateCommandTest, TheVolumeRangeElementTestsMembershipAndPositions) {
  Tetrahedron();
  // A fifth triangle, apart from the tetrahedron and in no volume, so that the membership count
  // below can tell 4 from all 5.
  Run({"gen surface triangle vertex 5 0 0 vertex 6 0 0 vertex 5 1 0"});
  EXPECT_EQ(Run({"range name inner volume 1", "print rlist inner", "range volume 7", "range volume"}),
            "Terrax>range name inner volume 1\n"
            "Terrax>print rlist inner\nContents of Range inner ...\n      Volume 1\n"
            "Terrax>range volume 7\n*** Unable to find volume 7\n"
            "Terrax>range volume\n");
  const Range* inner = FindNamedRange(String("inner"));
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(inner->ElementCount(), 1);
  EXPECT_EQ(std::string(inner->CommandText().c_str()), "range name 'inner' volume 1  ");

  // A minimal object with nothing but a position, to test the element by place.
  struct Located : LocatedObject {
    double at[3];
    Located(double x, double y, double z) : LocatedObject(kGridPoint), at{x, y, z} {}
    void GetPosition(double p[3]) const override {
      for (int i = 0; i < 3; ++i) p[i] = at[i];
    }
  };
  // The coordinates sum to 0.6 and 1.5, so the first lies inside the face x + y + z = 1 and the
  // second beyond it.
  const Located in(0.1, 0.2, 0.3), out(0.5, 0.5, 0.5);
  EXPECT_TRUE(inner->IsIn(&in));
  EXPECT_FALSE(inner->IsIn(&out));
  // Triangles belong by their volume number, not by their position.
  int members = 0;
  for (const GenTriangle* t : ActiveGenGeometry(interp.TheModel())->Triangles()) members += inner->IsIn(t) ? 1 : 0;
  EXPECT_EQ(members, 4);

  // Saved with the store and restored after it, the element finds the
  // restored volume again.
  MemoryStream stream;
  // Store and range go into one stream and must be read back in the same order. The store finishes
  // its own restore before the range remaps its pointers, and the index arrays are released only
  // after both.
  ActiveGenGeometry(interp.TheModel())->Save(stream);
  inner->Save(stream);
  ResetGenGeometry(interp.TheModel());
  ActiveGenGeometry(interp.TheModel())->Restore(stream);
  Range copy;
  copy.Restore(stream);
  ActiveGenGeometry(interp.TheModel())->AfterRestore();
  copy.RemapPointers(interp.TheModel());
  ReleaseIndexArrays();
  // A count of zero means that each saved reference, that of the range element included, found its
  // object.
  EXPECT_EQ(BadPointerCount(), 0u);
  EXPECT_TRUE(copy.IsIn(&in));
  EXPECT_FALSE(copy.IsIn(&out));
  EXPECT_FALSE(inner->IsIn(&in));  // the element of the replaced store holds nothing

  // Once the store is replaced the volume is gone and the element holds nothing.
  ResetGenGeometry(interp.TheModel());
  EXPECT_FALSE(inner->IsIn(&in));
  // The element stays in the range and keeps its keyword, but has no number left to print.
  EXPECT_EQ(std::string(inner->CommandText().c_str()), "range name 'inner' volume  ");
  MemoryStream again;
  inner->Save(again);
  // An element without a volume can still be saved, and its record ends in a zero byte.
  EXPECT_EQ(again.bytes.back(), 0);
}

}  // namespace
