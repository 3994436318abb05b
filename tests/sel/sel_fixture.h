// A stand-in element for the tests of the lists and commands: an element of
// any type code over two or three nodes, with no finite element and no
// behaviour of its own.
#pragma once

#include <initializer_list>
#include <vector>

#include "sel/fem_sel.h"
#include "sel/sel_settings.h"

class TestSEL : public FemSEL {
 public:
  TestSEL(int32_t type, int32_t cid, std::initializer_list<int32_t> nodeIds, const SELNdList& nodes)
      : FemSEL(type, cid, static_cast<int>(nodeIds.size()), std::vector<int32_t>(nodeIds).data(), &nodes, 0) {}
  const char* TypeKeyword() const override { return "testSEL"; }
  const char* TypeName() const override { return "test"; }
  void CreateLinks(int32_t&, int32_t& created) override { ++created; }
  double ExposedMeasure() const override { return 0.0; }
  double Length() const override { return 0.0; }
  double Volume() const override { return 0.0; }
  bool RotationalDof(int) const override { return false; }
  void UpdateLocalSys() override {}
  void ApplyLoads() override {}
  bool CheckProps(String*) const override { return true; }
  void TakeDefaultProps(const SELList&) override {}
};

// Appends a stand-in element as the creation commands do.
inline TestSEL* AddSEL(SELSettings& sels, int32_t type, int32_t cid, std::initializer_list<int32_t> nodeIds,
                       int32_t id = 0) {
  auto* s = new TestSEL(type, cid, nodeIds, sels.nodes);
  s->SetId(id);
  sels.elements.Add(s);
  sels.elements.TakeCid(cid);
  sels.elements.TakeId(id);
  return s;
}

// Links node `source` to node `target` (ids) as link creation does.
inline NodeToNodeLink* AddNodeLink(SELSettings& sels, int32_t source, int32_t target) {
  return sels.links.CreateNodeToNode(0, sels.nodes.FindById(source), sels.nodes.FindById(target));
}
