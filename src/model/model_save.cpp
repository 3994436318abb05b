// Whole-model SAVE and RESTORE: the interpreter state, then the sections of
// the save file in their fixed order, each followed by the check value; the
// grid model's own sections; and the work after a restore: pointers back
// from saved indices, the report and the zone checks.
#include <cstdint>

#include "base/except.h"
#include "base/linklist.h"
#include "base/range.h"
#include "base/range_named.h"
#include "base/savestream.h"
#include "model/calc_module.h"
#include "model/grid.h"
#include "model/model.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"
#include "model/restore_fields.h"
#include "model/services.h"

namespace {

// A zone that lost one of its grid-points to an index that named none
// cannot be kept: the file is damaged.
void CheckZoneCorners(Model& model) {
  for (const Zone* z : model.Zones()) {
    for (int slot = 0; slot < z->GpCount(); ++slot)
      if (!z->Gp(slot)) throw KWRExcept("Error reading save file");
  }
}

// The model's print range and named ranges, whichever model is current.
void SaveRanges(Model& m, SaveStream& s) {
  m.PrintRange().Save(s);
  m.NamedRanges().Save(s);
}

void RestoreRanges(Model& m, SaveStream& s) {
  m.PrintRange().Restore(s);
  m.NamedRanges().Restore(s);
}

void RemapRanges(Model& m) {
  m.PrintRange().RemapPointers(m);
  m.NamedRanges().RemapPointers(m);
  for (int32_t n = m.NamedRanges().BadPointers(); n > 0; --n) CountBadPointer();
}

}  // namespace

void InstallGridSections(SaveSections& sections) {
  sections.Install(
      "groups", [](Model& m, SaveStream& s) { m.Groups().Save(s); },
      [](Model& m, SaveStream& s) { m.Groups().Restore(s); }, [](Model& m) { m.Groups().RemapAll(); });
  sections.Install(
      "grid-points",
      [](Model& m, SaveStream& s) {
        m.GridPoints().Save(s);
        s.WriteU32(m.GridPointIds());
      },
      [](Model& m, SaveStream& s) {
        m.GridPoints().Restore(s);
        if (FileVersion() >= 5) m.GridPointIds() = s.ReadU32();
        // A grid-point the step treats specially means the free field was on.
        for (const GridPoint* gp : m.GridPoints())
          if (gp->flags & NodeBase::kStepMarks) m.Settings().freeField = true;
      },
      [](Model& m) {
        for (GridPoint* gp : m.GridPoints()) m.GridPoints().RemapNode(gp, [&] { gp->RemapPointers(m); });
      });
  sections.Install(
      "zones",
      [](Model& m, SaveStream& s) {
        m.Zones().Save(s);
        s.WriteU32(m.ZoneIds());
      },
      [](Model& m, SaveStream& s) {
        m.Zones().Restore(s);
        if (FileVersion() >= 5) m.ZoneIds() = s.ReadU32();
      },
      [](Model& m) {
        for (Zone* z : m.Zones()) m.Zones().RemapNode(z, [&] { z->RemapPointers(m); });
      });
  sections.Install("ranges", &SaveRanges, &RestoreRanges, &RemapRanges);
  sections.Install(
      "zone faces", [](Model& m, SaveStream& s) { SaveZoneFaceList(s, m.ZoneFaces()); },
      [](Model& m, SaveStream& s) {
        ClearZoneFaceList(m.ZoneFaces());
        RestoreZoneFaceList(s, m.ZoneFaces());
      },
      [](Model& m) { ResolveZoneFaceList(m.ZoneFaces(), m.Zones()); });
  sections.Install(
      "settings", [](Model& m, SaveStream& s) { m.Settings().Save(s, m.Script()); },
      [](Model& m, SaveStream& s) { m.Settings().Restore(s, FileVersion()); });
  sections.Install(
      "modules", [](Model& m, SaveStream& s) { SaveModules(m, s); },
      [](Model& m, SaveStream& s) { RestoreModules(m, s, FileVersion()); });
}

void ModelInterpreter::SaveState(SaveStream& s) {
  GetDeviceVector(model_.Settings().devicePlacement);
  CommandType::SaveState(s);
  s.WriteU32(kSaveCheckValue);
  model_.Sections().SaveAll(s);
}

void ModelInterpreter::RestoreState(SaveStream& s, bool quiet) {
  // Grid-point records with free-field marks set it again.
  model_.Settings().freeField = false;
  CommandType::RestoreState(s, quiet);
  ReadCheckValue(s);
  model_.Sections().RestoreAll(s, FileVersion());
}

int ModelInterpreter::AfterRestore(bool quiet) {
  const int32_t v = FileVersion();
  if (Script()) Script()->RemapPointers(*this);
  model_.Sections().RemapAll();
  GridIndexesChanged(model_);
  CheckZoneCorners(model_);
  if (v >= 14) model_.Settings().ResolveDisplay(model_.Script());
  if (quiet) return kDone;

  *this << "Model has " << UIntToString(model_.Zones().Count()) << " zones and "
        << UIntToString(model_.GridPoints().Count()) << " grid-points"
        << "\n";
  const int32_t elements = model_.Structures().Count();
  const int32_t nodes = model_.Structures().CountNodes();
  if (elements || nodes) {
    *this << String(' ', 10) << IntToString(elements) << " structural-elements and " << IntToString(nodes) << " nodes"
          << "\n";
  }
  *this << "          at cycle " << IntToString(model_.Settings().totalCycles) << "."
        << "\n";
  // Older files kept no group slots of their own on the grid-points.
  if (v < 233) ClearAllGroups(model_);
  return kDone;
}

void ModelInterpreter::CheckRestored() { CheckAllZones(model_); }
