// The interfaces' part in SOLVE FOS and SOLVE ELASTIC: the strengths of
// every node's contact law reduced for a trial, or put out of reach for the
// elastic solution and given back after it.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "mechanics/interface/interface.h"
#include "mechanics/interface/interface_model.h"
#include "mechanics/interface/interface_node.h"
#include "model/strength_reducer.h"

namespace {

class InterfaceStrengths : public StrengthReducer {
 public:
  explicit InterfaceStrengths(InterfaceList& list) : list_(list) {}

  const char* Name() const override { return "interfaces"; }

  // Friction and dilation are kept as tangents: tan(phi') = r tan(phi). A
  // reduction of 0 puts the strengths out of reach: the friction angle just
  // short of 90 degrees, the bond unbreakable and without slip.
  void ReduceStrengths(const StrengthReduction& r) override {
    if (!r.interfaces) return;
    ForEachModel([&r](const Interface&, const InterfaceNode&, InterfaceModel& m) {
      if (r.reduction == 0.0) {
        m.tension = r.replacement;
        m.cohesion = r.replacement;
        m.friction = r.replacement;
        m.sbratio = 100.0;
        m.bslip = 0;
        return;
      }
      m.cohesion *= r.reduction;
      m.friction *= r.reduction;
      if (r.associated) m.dilation = m.friction;
    });
  }

  // Elastic: tension t -> (t + 1) 1e20, bond ratio s -> (s + 1) 100, no
  // bonded slip. Back: the inverse, and then each node that is still there
  // gets its very values of before (the inverse is exact only up to rounding).
  void SetElastic(bool elastic) override {
    if (elastic) {
      kept_.clear();
      ForEachModel([this](const Interface& i, const InterfaceNode& n, InterfaceModel& m) {
        kept_[Key(i, n)] = {m.tension, m.sbratio, m.bslip};
        m.tension = (m.tension + 1.0) * 1e20;
        m.sbratio = (m.sbratio + 1.0) * 100.0;
        m.bslip = 0;
      });
      return;
    }
    ForEachModel([this](const Interface& i, const InterfaceNode& n, InterfaceModel& m) {
      m.tension = m.tension * 1e-20 - 1.0;
      m.sbratio = m.sbratio * 0.01 - 1.0;
      auto it = kept_.find(Key(i, n));
      if (it == kept_.end()) return;
      m.tension = it->second.tension;
      m.sbratio = it->second.sbratio;
      m.bslip = it->second.bslip;
    });
    kept_.clear();
  }

 private:
  struct Kept {
    double tension;
    double sbratio;
    uint8_t bslip;
  };
  static uint64_t Key(const Interface& i, const InterfaceNode& n) {
    return (static_cast<uint64_t>(i.Id()) << 32) | n.id;
  }

  // Every node's contact law of the default kind, interface by interface.
  template <class Visit>
  void ForEachModel(Visit visit) {
    for (Interface* i = list_.Head(); i; i = InterfaceList::Next(i))
      for (InterfaceNode* n = i->Nodes().Head(); n; n = InterfaceNodeList::Next(n)) {
        InterfaceModelBase* model = n->Model();
        if (model && model->TypeCode() == InterfaceModel::kTypeCode)
          visit(*i, *n, static_cast<InterfaceModel&>(*model));
      }
  }

  InterfaceList& list_;
  std::unordered_map<uint64_t, Kept> kept_;
};

}  // namespace

std::unique_ptr<StrengthReducer> MakeInterfaceStrengths(InterfaceList& list) {
  return std::make_unique<InterfaceStrengths>(list);
}
