#include "sel/install_sel.h"

#include "model/group.h"
#include "model/model.h"
#include "sel/sel_settings.h"

namespace {

// What the model, the commands and RESTORE ask of the structural elements.
class SELStructureLink : public StructureLink {
 public:
  explicit SELStructureLink(SELSettings& sels) : sels_(sels) {}
  int32_t Count() const override { return sels_.CountSELs(0); }
  int32_t CountNodes() const override { return sels_.CountSELNodes(); }
  void ResetNodePositions() override { sels_.nodes.ResetPositions(); }
  void CountGroupElements() override {
    for (SEL* s : sels_.elements)
      if (Group* g = s->GetGroup()) ++g->selCount;
  }

 private:
  SELSettings& sels_;
};

// The structural elements of a model, kept on it as a part.
struct SELPart {
  SELSettings sels;
  SELStructureLink link{sels};
};

SELSettings& CurrentSELs() { return SELs(CurrentModel()); }

}  // namespace

SELSettings& SELs(Model& model) { return model.Part<SELPart>().sels; }

void AttachStructures(Model& model) {
  model.Sections().Install(
      "structures", [](SaveStream& s) { CurrentSELs().Save(s); }, [](SaveStream& s) { CurrentSELs().Restore(s); },
      [] { CurrentSELs().Remap(); }, [] { CurrentSELs().Reset(); });
  model.SetStructures(&model.Part<SELPart>().link);
}
