// The element, node and link lists: ids and counters, the look-ups by id
// and by position (the answers of a walk in list order, however the index
// finds them), and the element queries that the commands and ranges use.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "base/except.h"
#include "model/model.h"
#include "model/range_model.h"
#include "sel/sel_fixture.h"

namespace {

class SELListsTest : public ::testing::Test {
 protected:
  SELSettings sels;
  void TearDown() override { Settings().largeStrain = false; }

  SELNd* Node(double x, double y, double z, int32_t id = 0) { return sels.nodes.CreateNode(id, Vec3{x, y, z}); }

  // The answers of a walk of the list in order.
  SELNd* WalkNearest(const Vec3& p) const {
    SELNd* best = nullptr;
    double bestDistance = 0.0;
    for (SELNd* n : sels.nodes) {
      const double d = (n->GetPos() - p).Length();
      if (!best || d < bestDistance) {
        best = n;
        bestDistance = d;
      }
    }
    return best;
  }
};

TEST_F(SELListsTest, NodeIdsCountUpFromTheHighest) {
  EXPECT_EQ(Node(0, 0, 0)->Id(), 1);
  EXPECT_EQ(Node(0, 0, 0, 10)->Id(), 10);
  EXPECT_EQ(Node(0, 0, 0)->Id(), 11);
  EXPECT_EQ(Node(0, 0, 0, 5)->Id(), 5);
  EXPECT_EQ(Node(0, 0, 0)->Id(), 12);
  EXPECT_EQ(sels.nodes.FindById(10)->Id(), 10);
  EXPECT_FALSE(sels.nodes.Exists(0));
  sels.nodes.Delete(sels.nodes.FindById(10));
  EXPECT_EQ(sels.nodes.FindById(10), nullptr);
  EXPECT_EQ(Node(0, 0, 0)->Id(), 13);  // the counter only grows
  EXPECT_EQ(sels.nodes.Count(), 5u);

  // The new node takes the zone tolerance of the settings.
  sels.zoneTolerance = 0.25;
  EXPECT_EQ(Node(0, 0, 0)->zoneTolerance, 0.25);

  sels.Reset();
  EXPECT_EQ(sels.nodes.Count(), 0u);
  EXPECT_EQ(Node(0, 0, 0)->Id(), 1);

  Node(0, 0, 0, std::numeric_limits<int32_t>::max());
  try {
    Node(0, 0, 0);
    ADD_FAILURE() << "an id past the largest";
  } catch (const SELExcept& e) {
    EXPECT_STREQ(e.Text(), "No node id is left");
  }
}

TEST_F(SELListsTest, ExtentAndDamping) {
  EXPECT_EQ(sels.nodes.MaxExtent(), 0.0);
  Node(1, 1, 1)->SetLocalDamping(0.2);
  EXPECT_EQ(sels.nodes.MaxExtent(), 0.0);
  Node(2, 4, 1.5);
  EXPECT_EQ(sels.nodes.MaxExtent(), 3.0);
  EXPECT_EQ(sels.nodes.MaxLocalDamping(), 0.8);
}

// Nearest nodes of many points, inside the cloud and far from it, on
// coincident nodes (ties keep the first in list order), after deletions,
// after the cloud grew many times over and after the nodes moved in
// large-strain mode: always the walk's answer.
TEST_F(SELListsTest, NearestIsTheWalksAnswerWhateverHappened) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto point = [&](double scale) { return Vec3{scale * unit(random), scale * unit(random), 0.1 * unit(random)}; };
  auto check = [&](const char* when) {
    for (int i = 0; i < 300; ++i) {
      const Vec3 p = i % 10 == 0 ? point(50.0) - Vec3{20, 20, 0} : point(1.0);
      ASSERT_EQ(sels.nodes.FindNearest(p), WalkNearest(p)) << when << " " << i;
    }
  };
  EXPECT_EQ(sels.nodes.FindNearest(Vec3{}), nullptr);
  for (int i = 0; i < 200; ++i) {
    const Vec3 p = point(1.0);
    Node(p.x, p.y, p.z);
    if (i % 7 == 0) Node(p.x, p.y, p.z);  // a twin behind it in the list
  }
  check("built");
  for (SELNd* n = sels.nodes.Head(); n;) {
    SELNd* next = SELNdList::Next(n);
    if (n->Id() % 3 == 0) sels.nodes.Delete(n);
    n = next;
  }
  check("after deletions");
  for (int i = 0; i < 2000; ++i) {
    const Vec3 p = point(1.0);
    Node(p.x, p.y, p.z);
  }
  check("grown");
  Settings().largeStrain = true;
  int k = 0;
  for (SELNd* n : sels.nodes)
    if (++k % 2) n->SetPosition(n->CurrentPos() + Vec3{0.3, -0.2, 0.0});
  check("moved in large strain");
  Settings().largeStrain = false;
  check("back in small strain");
}

// FindOrCreate takes a node within 1e-14 x length of the point only when
// it is marked or, given an id, used by an element of the type with that
// id; the first in list order wins.
TEST_F(SELListsTest, FindOrCreateReusesOnlyMarkedOrSameStructureNodes) {
  SELNd* a = Node(1, 0, 0);
  SELNd* b = Node(1, 0, 0);
  bool created = false;
  SELNd* c = sels.nodes.FindOrCreate(Vec3{1, 0, 0}, 10.0, kCableSEL, 0, &created);
  EXPECT_TRUE(created);
  EXPECT_EQ(c->Id(), 3);
  b->SetMark(true);
  c->SetMark(true);
  EXPECT_EQ(sels.nodes.FindOrCreate(Vec3{1, 0, 1e-14}, 10.0, kCableSEL, 0, &created), b);
  EXPECT_FALSE(created);
  sels.nodes.FindOrCreate(Vec3{1, 0, 1e-12}, 10.0, kCableSEL, 0, &created);
  EXPECT_TRUE(created);  // too far
  AddSEL(sels, kCableSEL, 1, {1, 4}, 7);
  b->SetMark(false);
  c->SetMark(false);
  EXPECT_EQ(sels.nodes.FindOrCreate(Vec3{1, 0, 0}, 10.0, kCableSEL, 7, &created), a);
  EXPECT_FALSE(created);
  sels.nodes.FindOrCreate(Vec3{1, 0, 0}, 10.0, kBeamSEL, 7, &created);
  EXPECT_TRUE(created);
}

TEST_F(SELListsTest, ElementQueries) {
  for (int i = 1; i <= 6; ++i) Node(i, 0, 0);
  AddSEL(sels, kCableSEL, 5, {1, 2}, 3);
  AddSEL(sels, kCableSEL, 2, {2, 3}, 3);
  AddSEL(sels, kBeamSEL, 9, {3, 4}, 0);
  AddSEL(sels, kCableSEL, 4, {4, 5}, 8);
  AddSEL(sels, kShellSEL, 1, {1, 2, 6}, 0);
  const SELList& list = sels.elements;
  EXPECT_EQ(list.FindByCid(0, 9)->Type(), kBeamSEL);
  EXPECT_EQ(list.FindByCid(kCableSEL, 9), nullptr);
  EXPECT_TRUE(list.CidExists(4));
  EXPECT_FALSE(list.CidExists(0));
  EXPECT_EQ(list.CountOfType(0), 5);
  EXPECT_EQ(list.CountOfType(kCableSEL), 3);
  EXPECT_EQ(list.FirstOfType(kCableSEL)->Cid(), 2);
  EXPECT_EQ(list.FindNearest(kCableSEL, Vec3{2.4, 0, 0})->Cid(), 2);
  EXPECT_EQ(list.FindNearest(0, Vec3{3.4, 0, 0})->Cid(), 9);
  EXPECT_TRUE(list.UsesNode(sels.nodes.FindById(6)));
  EXPECT_FALSE(list.UsesNode(Node(9, 9, 9)));
  EXPECT_EQ(list.CountUsing(kCableSEL, sels.nodes.FindById(2), 3), 2);
  EXPECT_TRUE(list.IdExists(kCableSEL, 8));
  EXPECT_FALSE(list.IdExists(kBeamSEL, 8));

  // Distinct non-zero ids: an element ends marked when it was counted or has id 0.
  EXPECT_EQ(sels.elements.CountIds(kCableSEL), 2);
  EXPECT_EQ(sels.elements.CountIds(kBeamSEL), 0);
  for (const SEL* s : list) EXPECT_TRUE(s->IsMarked() || s->Type() == kCableSEL) << s->Cid();

  for (SEL* s : sels.elements) s->SetMark(s->Type() == kCableSEL && s->Id() == 3);
  sels.elements.AssignId(kCableSEL, 0);
  EXPECT_EQ(list.FindByCid(0, 5)->Id(), 9);
  EXPECT_EQ(list.HighestId(), 9);
}

// Ranges on nodes: "id" reads the node's id; group and element type ask the
// elements that use the node.
TEST_F(SELListsTest, RangesAskTheElementsThatUseANode) {
  Model model;
  ModelScope scope(model);
  for (int i = 1; i <= 3; ++i) Node(i, 0, 0);
  Group* wall = FindOrCreateGroup(String("wall"));
  AddSEL(sels, kPileSEL, 1, {1, 2}, 4)->SetGroup(wall);
  const SELNd* n1 = sels.nodes.FindById(1);
  const SELNd* n3 = sels.nodes.FindById(3);
  GroupRangeElement group;
  group.SetGroup(wall);
  bool inside = false;
  ASSERT_TRUE(n1->RangeAnswer(group, nullptr, &inside));
  EXPECT_TRUE(inside);
  ASSERT_TRUE(n3->RangeAnswer(group, nullptr, &inside));
  EXPECT_FALSE(inside);
  EXPECT_TRUE(group.IsIn(nullptr, n1));
  IdRangeElement id;  // 0 to 0
  ASSERT_TRUE(n1->RangeAnswer(id, nullptr, &inside));
  EXPECT_FALSE(inside);
  SELTypeRangeElement type;  // no type: no element of it
  EXPECT_FALSE(type.IsIn(nullptr, n1));
}

TEST_F(SELListsTest, FactoriesRefuseUnknownTypes) {
  try {
    SELList::CreateFromType(7);
    ADD_FAILURE();
  } catch (const SELExcept& e) {
    EXPECT_STREQ(e.Text(), "CreateFromType(): Illegal SEL type");
  }
  try {
    SELLinkList::CreateFromType(3);
    ADD_FAILURE();
  } catch (const SELExcept& e) {
    EXPECT_STREQ(e.Text(), "CreateFromType(): Illegal SEL-link type");
  }
  // The restore slot: a code that names no class is the file's read error.
  EXPECT_EQ(sels.elements.Create(0), nullptr);
  EXPECT_EQ(sels.elements.Create(9), nullptr);
  EXPECT_EQ(sels.links.Create(3), nullptr);
  LinkListNode* node = sels.nodes.Create(77);
  EXPECT_NE(node, nullptr);
  delete node;
}

}  // namespace
