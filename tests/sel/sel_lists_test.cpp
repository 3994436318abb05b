// The element, node and link lists: ids and counters, the look-ups by id
// and by position (the answers of a walk in list order, however the index
// finds them), and the element queries that the commands and ranges use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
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

// The extent follows new nodes, deleted ones, moved ones and the mode.
TEST_F(SELListsTest, ExtentAndDamping) {
  EXPECT_EQ(sels.nodes.MaxExtent(), 0.0);
  Node(1, 1, 1)->SetLocalDamping(0.2);
  EXPECT_EQ(sels.nodes.MaxExtent(), 0.0);
  SELNd* far = Node(2, 4, 1.5);
  EXPECT_EQ(sels.nodes.MaxExtent(), 3.0);
  EXPECT_EQ(sels.nodes.MaxLocalDamping(), 0.8);
  Node(1, 1, 7);
  EXPECT_EQ(sels.nodes.MaxExtent(), 6.0);
  sels.nodes.Delete(sels.nodes.FindById(3));
  EXPECT_EQ(sels.nodes.MaxExtent(), 3.0);
  far->SetPosition(Vec3{1, 1, 11});  // the current position only
  EXPECT_EQ(sels.nodes.MaxExtent(), 3.0);
  Settings().largeStrain = true;
  EXPECT_EQ(sels.nodes.MaxExtent(), 10.0);
  far->SetPosition(Vec3{1, 1, 6});
  EXPECT_EQ(sels.nodes.MaxExtent(), 5.0);
  far->SetRefPos(Vec3{1, 9, 1});
  Settings().largeStrain = false;
  EXPECT_EQ(sels.nodes.MaxExtent(), 8.0);
}

// The largest local damping that mass scaling asks for at every step is
// kept by the list: it follows a changed factor, new nodes and deleted
// ones, and an empty list gives the most negative double.
TEST_F(SELListsTest, LargestDampingFollowsTheNodes) {
  EXPECT_EQ(sels.nodes.LargestLocalDamping(), -DBL_MAX);
  SELNd* a = Node(0, 0, 0);
  SELNd* b = Node(1, 0, 0);
  EXPECT_EQ(sels.nodes.LargestLocalDamping(), 0.8);
  a->SetLocalDamping(0.3);
  b->SetLocalDamping(0.5);
  EXPECT_EQ(sels.nodes.LargestLocalDamping(), 0.5);
  b->SetLocalDamping(0.1);
  EXPECT_EQ(sels.nodes.LargestLocalDamping(), 0.3);
  Node(2, 0, 0)->SetLocalDamping(0.9);
  EXPECT_EQ(sels.nodes.LargestLocalDamping(), 0.9);
  Node(3, 0, 0);
  EXPECT_EQ(sels.nodes.LargestLocalDamping(), 0.9);
  sels.nodes.Delete(sels.nodes.FindById(3));
  EXPECT_EQ(sels.nodes.LargestLocalDamping(), 0.8);
  sels.nodes.Delete(sels.nodes.FindById(4));
  EXPECT_EQ(sels.nodes.LargestLocalDamping(), 0.3);
  sels.dampingScheme = SELSettings::kLocalDamping;
  const double xi = 0.3 / M_PI;
  EXPECT_EQ(sels.DampingReduction(1.0), std::sqrt(xi * xi + 1.0) - xi);
  sels.nodes.Reset();
  EXPECT_EQ(sels.nodes.LargestLocalDamping(), -DBL_MAX);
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

// Nodes made after the index was built (a long chain laid between two
// nodes) crowd the cells sized for the few nodes there were; deleting them
// (SEL DELETE, NEW) took a search of a crowded cell for each, minutes for a
// million. They now go in a time that grows with their number, and the
// look-ups still give the walk's answers.
TEST_F(SELListsTest, ManyNodesMadeAfterALookUpGoQuickly) {
  constexpr int kCount = 300000;
  Node(0, 0, 0);
  Node(1, 0, 0);
  ASSERT_NE(sels.nodes.FindNearest(Vec3{0.5, 0, 0}), nullptr);  // the index is built for two
  // Deleting may take a few times what making took, not the square of it.
  std::vector<SELNd*> chain;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= kCount; ++i) chain.push_back(Node(double(i) / (kCount + 1), 0, 0));
  const auto made = std::chrono::steady_clock::now();
  const auto deadline = made + 4 * (made - start) + std::chrono::milliseconds(500);
  while (!chain.empty() && std::chrono::steady_clock::now() < deadline) {
    sels.nodes.Delete(chain.back());
    chain.pop_back();
  }
  ASSERT_EQ(sels.nodes.Count(), 2u);
  EXPECT_EQ(sels.nodes.FindNearest(Vec3{0.7, 0, 0}), sels.nodes.FindById(2));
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

// The look-ups by cid, the lowest cid of a type and the users of a node
// give the answers of a walk of the list, however elements came and went;
// with a cid held twice (a damaged file) they walk the list.
TEST_F(SELListsTest, ElementLookUpsAreTheWalksAnswers) {
  std::mt19937 random(3);
  for (int i = 1; i <= 40; ++i) Node(i, 0, 0);
  auto walkFind = [&](int32_t type, int32_t cid) -> SEL* {
    for (SEL* s : sels.elements)
      if (s->Cid() == cid && (type == 0 || s->Type() == type)) return s;
    return nullptr;
  };
  auto walkFirst = [&](int32_t type) -> SEL* {
    SEL* first = nullptr;
    for (SEL* s : sels.elements)
      if (s->Type() == type && (!first || s->Cid() < first->Cid())) first = s;
    return first;
  };
  auto walkUsing = [&](int32_t type, const SELNd* node, int32_t id) {
    int32_t n = 0;
    for (const SEL* s : sels.elements) n += s->Type() == type && s->Id() == id && s->HasNode(node);
    return n;
  };
  auto check = [&](const char* when) {
    for (int32_t cid = 0; cid <= 130; ++cid)
      for (int32_t type = 0; type <= 4; ++type)
        ASSERT_EQ(sels.elements.FindByCid(type, cid), walkFind(type, cid)) << when << " " << type << " " << cid;
    for (int32_t type = 1; type <= 4; ++type) ASSERT_EQ(sels.elements.FirstOfType(type), walkFirst(type)) << when;
    for (const SELNd* node : sels.nodes) {
      bool used = false;
      for (const SEL* s : sels.elements) used = used || s->HasNode(node);
      ASSERT_EQ(sels.elements.UsesNode(node), used) << when << " " << node->Id();
      for (int32_t id = 0; id <= 2; ++id)
        ASSERT_EQ(sels.elements.CountUsing(kCableSEL, node, id), walkUsing(kCableSEL, node, id)) << when;
    }
  };
  std::vector<int32_t> cids(120);
  for (int i = 0; i < 120; ++i) cids[i] = i + 1;
  std::shuffle(cids.begin(), cids.end(), random);
  for (int32_t cid : cids) {
    const int32_t a = 1 + static_cast<int32_t>(random() % 40);
    AddSEL(sels, 2 + static_cast<int32_t>(random() % 3), cid, {a, a % 40 + 1}, static_cast<int32_t>(random() % 3));
  }
  check("made");
  for (SEL* s = sels.elements.Head(); s;) {
    SEL* next = SELList::Next(s);
    if (random() % 3 == 0) sels.elements.Delete(s);
    s = next;
  }
  check("after deletions");
  AddSEL(sels, kCableSEL, sels.elements.Head()->Cid(), {1, 2}, 1);  // a cid twice
  check("a cid twice");
}

// Clearing the marks reaches every marked object, however it was marked,
// and the marked ones come in list order.
TEST_F(SELListsTest, MarksAreKeptAtHand) {
  for (int i = 1; i <= 4; ++i) Node(i, 0, 0);
  auto cable = [&](int32_t from) {
    const int32_t ids[2] = {from, from + 1};
    return sels.elements.CreateSEL(0, kCableSEL, ids, 0);
  };
  SEL* a = cable(1);
  SEL* b = cable(2);
  SEL* c = cable(3);
  c->SetMark(true);
  a->SetMark(true);
  b->CopyProps(a);  // the whole flag word, mark included
  sels.nodes.FindById(4)->SetMark(true);
  sels.nodes.FindById(2)->SetMark(true);
  EXPECT_EQ(sels.elements.Marked(), (std::vector<SEL*>{a, b, c}));
  EXPECT_EQ(sels.nodes.Marked(), (std::vector<SELNd*>{sels.nodes.FindById(2), sels.nodes.FindById(4)}));
  sels.elements.AssignId(kCableSEL, 5);
  EXPECT_EQ(a->Id(), 5);
  a->CopyProps(sels.elements.FindByCid(0, 2));
  sels.elements.Delete(c);
  sels.nodes.Delete(sels.nodes.FindById(4));
  sels.elements.ClearMarks();
  sels.nodes.ClearMarks();
  for (const SEL* s : sels.elements) EXPECT_FALSE(s->IsMarked()) << s->Cid();
  for (const SELNd* n : sels.nodes) EXPECT_FALSE(n->IsMarked()) << n->Id();
  EXPECT_TRUE(sels.elements.Marked().empty());
  EXPECT_TRUE(sels.nodes.Marked().empty());
}

// A node that goes takes its own link and every link of another node that
// targets it; the count says how many links went.
TEST_F(SELListsTest, DeletingANodeDeletesTheLinksThatTargetIt) {
  for (int i = 1; i <= 5; ++i) Node(i, 0, 0);
  AddNodeLink(sels, 1, 2);
  AddNodeLink(sels, 3, 2);
  AddNodeLink(sels, 2, 4);
  AddNodeLink(sels, 5, 4);
  EXPECT_EQ(sels.nodes.Delete(sels.nodes.FindById(2)), 3);
  EXPECT_EQ(sels.links.Count(), 1u);
  EXPECT_EQ(sels.nodes.FindById(1)->Link(), nullptr);
  EXPECT_EQ(sels.nodes.FindById(3)->Link(), nullptr);
  ASSERT_NE(sels.nodes.FindById(5)->Link(), nullptr);
  // Two nodes at once: the link between them goes once.
  AddNodeLink(sels, 4, 5);
  EXPECT_EQ(sels.nodes.Delete(std::vector<SELNd*>{sels.nodes.FindById(4), sels.nodes.FindById(5)}), 2);
  EXPECT_EQ(sels.links.Count(), 0u);
  EXPECT_EQ(sels.nodes.Count(), 2u);
}

// A node knows whether its link holds a rigid direction without asking the
// link: the answer follows every write of the link's attachments and every
// link that comes or goes.
TEST_F(SELListsTest, NodeKnowsWhetherItsLinkIsRigid) {
  for (int i = 1; i <= 3; ++i) Node(i, 0, 0);
  SELNd* node = sels.nodes.FindById(1);
  auto agrees = [&] { return node->HasRigidLink() == (node->Link() && node->Link()->HasRigidDof()); };
  EXPECT_FALSE(node->HasRigidLink());
  SELLink* link = AddNodeLink(sels, 1, 2);
  EXPECT_TRUE(node->HasRigidLink());
  for (int dof = 1; dof <= 6; ++dof) {
    link->SetAttachment(dof, SELLink::kFree, nullptr);
    EXPECT_TRUE(agrees()) << dof;
  }
  EXPECT_FALSE(node->HasRigidLink());
  link->SetAttachment(5, SELLink::kRigid, nullptr);
  EXPECT_TRUE(node->HasRigidLink());
  link->SetAttachment(5, SELLink::kDeform, std::make_unique<LinearCM>(5));
  EXPECT_FALSE(node->HasRigidLink());
  // The patterns of the element types, some with rigid directions, some without.
  for (int32_t type = 1; type <= 6; ++type) {
    link->SetForSELType(type);
    EXPECT_TRUE(agrees()) << type;
  }
  link->SetForSELType(kCableSEL);
  EXPECT_TRUE(node->HasRigidLink());
  link->SetForSELType(kPileSEL);
  EXPECT_FALSE(node->HasRigidLink());
  // A link that goes leaves no answer behind; nor does one whose target node goes.
  sels.links.Delete(link);
  EXPECT_FALSE(node->HasRigidLink());
  AddNodeLink(sels, 1, 3);
  EXPECT_TRUE(node->HasRigidLink());
  EXPECT_EQ(sels.nodes.Delete(sels.nodes.FindById(3)), 1);
  EXPECT_EQ(node->Link(), nullptr);
  EXPECT_FALSE(node->HasRigidLink());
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
