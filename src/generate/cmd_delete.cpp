// DELETE: zones in a range with the grid-points only they used and every
// reference to them, a named range, or the GENERATE geometry. PDELETE:
// particles in a range or the inactive ones.
#include <vector>

#include "base/command.h"
#include "base/except.h"
#include "base/range.h"
#include "base/range_named.h"
#include "generate/gen_geometry.h"
#include "generate/grid_edit.h"
#include "model/gp_zone_index.h"
#include "model/grid.h"
#include "model/model.h"
#include "model/model_interpreter.h"
#include "model/zone_models.h"

namespace {

// The range phrase of the rest of the command: after the word "range", or
// starting at the first word that is left.
void ReadRange(CommandType& interp, Range& range) {
  if (interp.FindToken("range") >= 0) {
    range.Parse(interp);
  } else if (interp.HasToken()) {
    int at = interp.TokenIndex();
    const int code = range.ParsePhrase(interp, &at);
    if (code != CommandType::kOk) interp.ThrowParamError(code, &at);
    interp.TokenIndex() = at;
  }
  if (interp.HasToken()) interp.ThrowParamError(CommandType::kUnrecognized);
}

}  // namespace

DeletedCounts DeleteZonesInRange(Model& model, const Range& range, CommandType& interp) {
  for (GridPoint* gp : model.GridPoints()) gp->flags |= NodeBase::kDeleteMark;
  for (Zone* z : model.Zones()) {
    if (range.IsIn(z)) {
      z->SetFlags(z->Flags() | Zone::kDeleted);
      z->SetGroup(nullptr);
    } else {
      z->SetFlags(z->Flags() & ~Zone::kDeleted);
      for (int s = 0; s < kZoneSlots; ++s)
        if (GridPoint* gp = z->Gp(s)) gp->flags &= ~NodeBase::kDeleteMark;
    }
  }
  // The kept corners of the zones going that had a fluid or thermal model:
  // those left with no such zone must leave the flow and heat steps, as
  // after MODEL fl_null or th_null.
  constexpr uint32_t kModeMarks[2] = {NodeBase::kNoFluidZone, NodeBase::kNoThermalZone};
  std::vector<GridPoint*> bereft[2];
  for (Zone* z : model.Zones()) {
    if (!(z->Flags() & Zone::kDeleted)) continue;
    for (int m = 0; m < 2; ++m) {
      if (!HasModelOfKind(model, *z, kModeMarks[m])) continue;
      for (int s = 0; s < kZoneSlots; ++s)
        if (GridPoint* gp = z->Gp(s); gp && !(gp->flags & NodeBase::kDeleteMark)) bereft[m].push_back(gp);
    }
  }
  const DeletedCounts counts = DeleteMarked(model, interp);
  // A kept grid-point whose only zones with material went touches null
  // zones only now: the law of motion must skip it, as after MODEL null.
  if (counts.zones > 0) MarkNullGridPoints(model, NodeBase::kNoMechanicalZone);
  for (int m = 0; m < 2; ++m) MarkGridPointsLeftWithout(model, bereft[m], kModeMarks[m]);
  return counts;
}

namespace {
enum class DeleteWord { kNamedRange, kVolumes };
const KeywordTable<DeleteWord> kDeleteWords{{"namedrange", DeleteWord::kNamedRange}, {"volumes", DeleteWord::kVolumes}};
}  // namespace

void DeleteCommand(ModelInterpreter& interp) {
  DeleteWord word = DeleteWord::kNamedRange;
  if (interp.MatchKeyword(kDeleteWords, word) == CommandType::kOk) {
    if (word == DeleteWord::kNamedRange) {
      const String name = interp.HasToken() ? interp.GetString() : String();
      const bool deleted = interp.TheModel().NamedRanges().Delete(name);
      interp << "\n*** " << (deleted ? "Deleted" : "Could not delete") << " named range " << name << "\n";
    } else {
      ResetGenGeometry(interp.TheModel());
    }
    return;
  }
  Range range;
  ReadRange(interp, range);
  const DeletedCounts counts = DeleteZonesInRange(interp.TheModel(), range, interp);
  interp << "Deleted " << counts.zones << " zones and " << counts.gridPoints << " grid-points"
         << "\n";
}

void PDeleteCommand(ModelInterpreter& interp) {
  uint32_t count = 0;
  int word = 0;
  if (interp.MatchKeyword("inactive", word) == CommandType::kOk) {
    count = interp.TheModel().Particles().DeleteInactive();
  } else {
    Range range;
    ReadRange(interp, range);
    for (Zone* z : interp.TheModel().Zones())
      if (!z->particles.empty() && range.IsIn(z)) count += z->DeleteParticles(interp.TheModel());
  }
  interp << "Deleted " << count << " particles."
         << "\n";
}
