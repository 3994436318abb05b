/*
 * Lets the grid reach and clean up mechanical conditions through two general interfaces.
 * Grid-points ask the record link for their apply and attach entries, while the listener passes
 * each deletion on to the lists that may refer to what goes. Both hold just a reference to the
 * model and look its lists up at every call.
 */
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
  explicit MechanicsGridPointRecords(Model& model) : model_(model) {}
  const LinkListBase* ApplyList() const override { return &model_.Part<::ApplyList>(); }
  const LinkListBase* AttachList() const override { return &model_.Part<::AttachList>(); }
  void ReleaseApply(LinkListNode* node) override {
    model_.Part<::ApplyList>().Discard(static_cast<ApplyCondition*>(node));
  }
  // Without a local block it returns false and leaves both outputs untouched. Just the low three
  // bits of the mask pass: 13 gives 5.
  bool ApplyVelocity(const LinkListNode* node, bool* localAxes, uint8_t* directions) const override {
    const ApplyLocalBlock* block = static_cast<const ApplyCondition*>(node)->Local();
    if (!block) return false;
    *localAxes = block->local != 0;
    *directions = static_cast<uint8_t>(block->mask & 7u);
    return true;
  }

 private:
  Model& model_;
};

class MechanicsGridListener : public GridListener {
 public:
  explicit MechanicsGridListener(Model& model) : model_(model) {}
  void DeletingMarked(CommandType& out) override {
    model_.Part<InterfaceList>().RemoveDeleted(out);
    model_.Part<ApplyList>().PurgeDeleted();
    model_.Part<AttachList>().RemoveDeleted();
  }
  void Destroyed(const void*) override {}

 private:
  Model& model_;
};

struct MechanicsGridReferences {
  explicit MechanicsGridReferences(Model& model) : records(model) {}
  MechanicsGridPointRecords records;
};

}  // namespace

void AttachMechanicsGridReferences(Model& model) {
  // The model receives a bare address, so the part must stay in place while grid-points use it.
  model.SetGridPointRecords(&model.Part<MechanicsGridReferences>().records);
  model.Listeners().Add(std::make_unique<MechanicsGridListener>(model));
}
