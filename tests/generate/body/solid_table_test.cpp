// The tables of a solid: numbering, reuse of free records, overflow, index
// checks, the name rule, clearing entries still in use, purging and compaction.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "generate/body/solid.h"

namespace {

// These tests drive the tables of Solid through its public calls and check the numbers handed out,
// the counts, the refusals and what deletion leaves behind. Each test builds its own Solid, so no
// table state passes from one to the next. Refusals go through MessageOf, which runs a callable
// and returns the text of the expected exception type, or a fixed string when nothing was thrown.
// An exception of an unrelated type is not caught there and fails the test, so one string
// comparison checks both type and wording.
template <typename Except, typename F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const Except& e) {
    return e.Text();
  }
  return "(nothing thrown)";
}

// Vertex list for setcell in which no corner names an existing vertex. The marker is -1 and not 0
// because 0 is a valid vertex number.
constexpr int32_t kNewCell[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

TEST(SolidTableTest, AdderTakesTheLowestFreeNumberAndKeepsTheCount) {
  Solid solid;
  solid.SetVertex(0, 0, 0, 0);
  solid.SetVertex(1, 1, 0, 0);
  solid.SetVertex(3, 3, 0, 0);
  // Vertices are numbered from 0, so the count is the highest number plus one: 0, 1 and 3 give 4
  // although 2 is still free. Filling the gap therefore leaves the count alone, and only the next
  // add raises it to 5.
  EXPECT_EQ(solid.VertexCount(), 4);
  EXPECT_EQ(solid.AddVertex(2, 0, 0), 2);
  EXPECT_EQ(solid.VertexCount(), 4);
  EXPECT_EQ(solid.AddVertex(4, 0, 0), 4);
  EXPECT_EQ(solid.VertexCount(), 5);

  // Tables numbered from 1 count the highest number in use.
  solid.SetDim(7, 0.5);
  EXPECT_EQ(solid.DimCount(), 7);
  EXPECT_EQ(solid.AddDim(0.1), 1);
  EXPECT_EQ(solid.DimCount(), 7);
}

TEST(SolidTableTest, EachFullTableRaisesItsOwnMessage) {
  struct Case {
    const char* message;
    int32_t capacity;
    std::function<void(Solid&)> add;
  };
  const Case cases[] = {
      {"Vertex list overflow!", kSolidVertices, [](Solid& s) { s.AddVertex(0, 0, 0); }},
      {"size list overflow!", kSolidSizes, [](Solid& s) { s.AddSize(3); }},
      {"rat list overflow!", kSolidRatios, [](Solid& s) { s.AddRatio(1.0); }},
      {"dim list overflow!", kSolidDims, [](Solid& s) { s.AddDim(0.0); }},
      {"Edge list overflow!", kSolidEdges, [](Solid& s) { s.NewEdge(); }},
      {"face list overflow!", kSolidFaces, [](Solid& s) { s.NewFace(); }},
      {"Cell list overflow!", kSolidCells, [](Solid& s) { s.NewCell(); }},
      {"fix list overflow!", kSolidFixes, [](Solid& s) { s.NewFix(); }},
  };
  Solid solid;
  for (const Case& c : cases) {
    // The cases share one Solid, so it is emptied before each. The capacity adds run outside
    // MessageOf, which means that an overflow even one add too early escapes and fails the test;
    // only the add after them may throw.
    solid.Clear();
    for (int32_t i = 0; i < c.capacity; ++i) c.add(solid);
    EXPECT_EQ(MessageOf<SolidExcept>([&] { c.add(solid); }), c.message);
  }
}

TEST(SolidTableTest, NumbersOutsideTheirTableAreRefused) {
  Solid solid;
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[&] { solid.Vertex(600); }, "Solid index 600 out of range"},
      {[&] { solid.Vertex(-1); }, "Solid index -1 out of range"},
      {[&] { solid.Edge(0); }, "Solid index 0 out of range"},
      {[&] { solid.Edge(1001); }, "Solid index 1001 out of range"},
      {[&] { solid.Face(801); }, "Solid index 801 out of range"},
      {[&] { solid.Cell(301); }, "Solid index 301 out of range"},
      {[&] { solid.Size(151); }, "Solid index 151 out of range"},
      {[&] { solid.SetRatio(101, 1.0); }, "Solid index 101 out of range"},
      {[&] { solid.SetDim(0, 1.0); }, "Solid index 0 out of range"},
      {[&] { solid.Fix(101); }, "Solid index 101 out of range"},
      {[&] { solid.Cell(1).Vertex(8); }, "Solid index 8 out of range"},
      {[&] { solid.Cell(1).Edge(0); }, "Solid index 0 out of range"},
      {[&] { solid.Cell(1).FaceSense(7); }, "Solid index 7 out of range"},
  };
  // These refusals are IndexRangeExcept, not the SolidExcept raised for bad values and full
  // tables.
  for (const auto& [call, message] : cases) EXPECT_EQ(MessageOf<IndexRangeExcept>(call), message);
  // The last valid numbers on either side of the limit: vertices start at 0 and end at 599, sizes
  // start at 1 and end at 150. Reading a record that was never defined is allowed, since only the
  // number is checked.
  EXPECT_NO_THROW(solid.Vertex(599));
  EXPECT_NO_THROW(solid.Size(150));
}

TEST(SolidTableTest, RatioWithANegativeNumberStoresTheReciprocal) {
  Solid solid;
  // The sign only selects the reciprocal and the magnitude is the record number, so -4 with 2.0
  // stores 1 / 2.0 = 0.5 in record 4.
  solid.SetRatio(-4, 2.0);
  EXPECT_TRUE(solid.Ratio(4).defined);
  EXPECT_EQ(solid.Ratio(4).value, 0.5);
  EXPECT_EQ(solid.RatioCount(), 4);
}

TEST(SolidTableTest, SizeOutsideOneToNinetyNineIsRefused) {
  Solid solid;
  for (int32_t bad : {0, -1, 100}) {
    EXPECT_EQ(MessageOf<SolidExcept>([&] { solid.SetSize(2, bad); }), "Size must be between 1 and 99.") << bad;
    EXPECT_EQ(MessageOf<SolidExcept>([&] { solid.AddSize(bad); }), "Size must be between 1 and 99.") << bad;
  }
  // A refused size must leave no trace: AddSize would have taken record 1 and SetSize record 2,
  // and neither is defined or counted.
  EXPECT_FALSE(solid.Size(1).defined);
  EXPECT_FALSE(solid.Size(2).defined);
  EXPECT_EQ(solid.SizeCount(), 0);
  solid.SetSize(2, 99);
  EXPECT_EQ(solid.AddSize(1), 1);
  EXPECT_EQ(solid.Size(2).value, 99);
}

TEST(SolidTableTest, AddEdgeReturnsTheEdgeBetweenTheVerticesInEitherOrder) {
  Solid solid;
  solid.SetSize(2, 5);
  solid.SetRatio(1, 1.5);
  const int32_t e = solid.AddEdge(5, 7, 2, 1);
  // The edge is found with its ends swapped, and the zeros for size and ratio must not create
  // default entries on that path. Size 1 staying free and both counts staying put show this.
  EXPECT_EQ(solid.AddEdge(7, 5, 0, 0), e);
  EXPECT_EQ(solid.SizeCount(), 2);
  EXPECT_EQ(solid.RatioCount(), 1);
  EXPECT_FALSE(solid.Size(1).defined);
  const SolidEdge& edge = solid.Edge(e);
  // The ends keep the order of the call that created the edge; the later lookup as 7, 5 does not
  // turn it round.
  EXPECT_EQ(edge.startVertex, 5);
  EXPECT_EQ(edge.endVertex, 7);
  EXPECT_EQ(edge.axisVertex, -1);
  EXPECT_FALSE(edge.arc);

  // A new edge without entries gets a size of 3 zones and a ratio of 1.
  const SolidEdge& other = solid.Edge(solid.AddEdge(1, 2, 0, 0));
  EXPECT_EQ(solid.Size(other.size).value, 3);
  EXPECT_EQ(solid.Ratio(other.ratio).value, 1.0);
  // The edge from 1 to 2 already exists here, so the inner AddEdge only looks it up. Edge numbers
  // start at 1, which leaves 0 free to mean that no edge was found.
  EXPECT_EQ(solid.FindEdge(2, 1), solid.AddEdge(1, 2, 0, 0));
  EXPECT_EQ(solid.FindEdge(1, 5), 0);
}

TEST(SolidTableTest, EntriesInUseAreNeitherClearedNorPurged) {
  Solid solid;
  const int32_t e = solid.AddEdge(0, 1, solid.AddSize(4), solid.AddRatio(2.0));
  const int32_t size = solid.Edge(e).size, ratio = solid.Edge(e).ratio;
  const int32_t spareSize = solid.AddSize(6);
  solid.SetVertex(0, 0, 0, 0);
  solid.SetVertex(1, 1, 0, 0);
  solid.SetDim(1, 0.5);
  // Ties vertex 2 to vertices 0 and 1 and uses dimension 1, which is what blocks ClearDim below.
  // Vertex 1 is now in both an edge and a relation, and the message expected for it is the one
  // about the edge.
  solid.FixLine(2, 0, 1, 1);
  solid.SetVertex(3, 0, 0, 1);
  solid.FixPoint(4, 3);

  const std::pair<std::function<void()>, const char*> refused[] = {
      {[&] { solid.ClearSize(size); }, "Can not clear size: Part of existing edge."},
      {[&] { solid.ClearRatio(ratio); }, "Can not clear ratio: Part of existing edge."},
      {[&] { solid.ClearVertex(1); }, "Can not clear vertex: Part of existing edge."},
      {[&] { solid.ClearVertex(3); }, "Can not clear vertex: Part of existing fix-relation."},
      {[&] { solid.ClearDim(1); }, "Can not clear dimension: Part of existing fix-relation."},
  };
  for (const auto& [call, message] : refused) EXPECT_EQ(MessageOf<SolidExcept>(call), message);
  // A refused clear must leave its record as it was, so the entries are read again after the
  // exceptions.
  EXPECT_TRUE(solid.Size(size).defined);
  EXPECT_TRUE(solid.Ratio(ratio).defined);
  EXPECT_TRUE(solid.Vertex(3).defined);
  EXPECT_TRUE(solid.Dim(1).defined);

  solid.PurgeSizes();
  EXPECT_TRUE(solid.Size(size).defined);
  EXPECT_FALSE(solid.Size(spareSize).defined);

  // Clearing a fixed vertex frees its relation, and with it the vertex it used.
  const int32_t fix = solid.Vertex(4).fix;
  solid.ClearVertex(4);
  EXPECT_FALSE(solid.Vertex(4).defined);
  EXPECT_FALSE(solid.Fix(fix).defined);
  EXPECT_NO_THROW(solid.ClearVertex(3));
}

TEST(SolidTableTest, CompactPurgesAndLowersTheCounts) {
  Solid solid;
  solid.setcell(0, kFormBrick, kNewCell, 0, 0, 0, 0, 0, 0);
  // Cell number 0 asks for a new cell. This brick names four vertices of the first and leaves four
  // to be created; the third joins the second in the same way.
  solid.setcell(0, kFormBrick, {1, -1, 4, 6, -1, 7, -1, -1}, 0, 0, 0, 0, 0, 0);
  solid.setcell(0, kFormBrick, {8, -1, 9, 10, -1, 11, -1, -1}, 0, 0, 0, 0, 0, 0);
  solid.SetDim(3, 1.0);
  ASSERT_EQ(solid.CellCount(), 3);
  const int32_t vertices = solid.VertexCount(), edges = solid.EdgeCount(), faces = solid.FaceCount();

  solid.DeleteCell(3);
  EXPECT_EQ(solid.CellCount(), 2);
  // The last brick shares one face with its neighbour, so deleting it removes 8 - 4 = 4 vertices,
  // 12 - 4 = 8 edges and 6 - 1 = 5 faces. DeleteCell does the purging itself, with no further
  // call.
  EXPECT_EQ(solid.VertexCount(), vertices - 4);
  EXPECT_EQ(solid.EdgeCount(), edges - 8);
  EXPECT_EQ(solid.FaceCount(), faces - 5);
  EXPECT_EQ(solid.SizeCount(), 4);
  EXPECT_EQ(solid.RatioCount(), 4);
  EXPECT_EQ(solid.DimCount(), 0);  // nothing uses the dimension

  // A hole below the top stays counted.
  solid.DeleteCell(1);
  // Cells are not renumbered: cell 2 keeps its number, and the count follows the highest number in
  // use.
  EXPECT_EQ(solid.CellCount(), 2);
  EXPECT_FALSE(solid.Cell(1).defined);
}

TEST(SolidTableTest, NameOfLettersAndDigitsOnly) {
  Solid solid;
  EXPECT_EQ(solid.Name(), "NoName");
  solid.SetName("Tunnel2b");
  EXPECT_EQ(solid.Name(), "Tunnel2b");
  const std::pair<const char*, const char*> refused[] = {
      {"", "Solid name can not be null."},
      {"my_solid", "Solid name can only have alpha-numerical characters."},
      {"my solid", "Solid name can only have alpha-numerical characters."},
      {"caf\xe9", "Solid name can only have alpha-numerical characters."},
  };
  for (const auto& [name, message] : refused) {
    EXPECT_EQ(MessageOf<SolidExcept>([&] { solid.SetName(name); }), message) << name;
  }
  // A refused name leaves the earlier one in place.
  EXPECT_EQ(solid.Name(), "Tunnel2b");
  solid.Clear();
  EXPECT_EQ(solid.Name(), "NoName");
}

TEST(SolidTableTest, ClearEmptiesAndACopyStandsApart) {
  Solid solid;
  solid.MakeTunInt();
  solid.SetName("Original");
  // The copy is taken before Clear, so the checks on it at the end fail if the two solids share
  // records.
  Solid copy(solid);
  solid.Clear();
  EXPECT_EQ(solid.VertexCount() + solid.EdgeCount() + solid.FaceCount() + solid.CellCount() + solid.SizeCount() +
                solid.RatioCount() + solid.DimCount() + solid.FixCount(),
            0);
  EXPECT_FALSE(solid.Vertex(0).defined);
  EXPECT_FALSE(solid.Cell(1).defined);
  EXPECT_EQ(solid.Cell(1).Vertex(0), -1);
  EXPECT_EQ(solid.Cell(1).form, kFormNone);
  EXPECT_EQ(solid.AddVertex(0, 0, 0), 0);

  EXPECT_EQ(copy.Name(), "Original");
  EXPECT_EQ(copy.CellCount(), 7);
  EXPECT_TRUE(copy.Cell(7).defined);
  EXPECT_NE(copy.Vertex(22).fix, 0);
}

TEST(SolidTableTest, FindFaceMatchesThreeEdgesInARowEitherWay) {
  Solid solid;
  solid.setcell(0, kFormBrick, kNewCell, 0, 0, 0, 0, 0, 0);
  // Face 5 of the cell holds the edge cycle 1, 5, 4, 2.
  const int32_t face = solid.Cell(1).Face(5);
  EXPECT_EQ(solid.FindFace(1, 5, 4), face);
  EXPECT_EQ(solid.FindFace(4, 5, 1), face);
  // The cycle closes, so 2, 1, 5 is a run across its end. The order 1, 4, 5 is refused because the
  // neighbours of 1 are 5 and 2, not 4.
  EXPECT_EQ(solid.FindFace(2, 1, 5), face);  // wraps round
  EXPECT_EQ(solid.FindFace(1, 4, 5), 0);
  EXPECT_EQ(solid.FaceUsingEdge(12), solid.Cell(1).Face(2));
  EXPECT_EQ(solid.EdgeUsingVertex(7), 10);
  // The second argument is the edge number at which the search starts, itself included, so passing
  // the last hit plus one finds the next edge at the vertex.
  EXPECT_EQ(solid.EdgeUsingVertex(7, 11), 11);
}

}  // namespace
