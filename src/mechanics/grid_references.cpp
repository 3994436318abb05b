#include "mechanics/grid_references.h"

#include <memory>

#include "mechanics/apply_condition.h"
#include "mechanics/attach_condition.h"
#include "mechanics/interface/interface.h"
#include "model/grid_listener.h"
#include "model/model.h"

namespace {

class MechanicsGridPointRecords : public GridPointRecordLink {
 public:
  const LinkListBase* ApplyList() const override { return &GlobalApplyList(); }
  const LinkListBase* AttachList() const override { return &GlobalAttachList(); }
  void ReleaseApply(LinkListNode* node) override { GlobalApplyList().Discard(static_cast<ApplyCondition*>(node)); }
  bool ApplyVelocity(const LinkListNode* node, bool* localAxes, uint8_t* directions) const override {
    const ApplyLocalBlock* block = static_cast<const ApplyCondition*>(node)->Local();
    if (!block) return false;
    *localAxes = block->local != 0;
    *directions = static_cast<uint8_t>(block->mask & 7u);
    return true;
  }
};

class MechanicsGridListener : public GridListener {
 public:
  void DeletingMarked(CommandType& out) override {
    Interfaces().RemoveDeleted(out);
    GlobalApplyList().PurgeDeleted();
    GlobalAttachList().RemoveDeleted();
  }
  void Destroyed(const void*) override {}
};

struct MechanicsGridReferences {
  MechanicsGridPointRecords records;
};

}  // namespace

void AttachMechanicsGridReferences(Model& model) {
  model.SetGridPointRecords(&model.Part<MechanicsGridReferences>().records);
  model.Listeners().Add(std::make_unique<MechanicsGridListener>());
}
