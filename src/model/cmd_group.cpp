// GROUP (and REGION): gives the zones of a range a group and the group a
// colour; PRINT GROUP lists the groups with their use counts.
#include <iomanip>
#include <ios>

#include "base/color.h"
#include "base/message.h"
#include "base/range.h"
#include "base/stream.h"
#include "model/grid.h"
#include "model/grid_commands.h"
#include "model/model.h"
#include "model/model_interpreter.h"
#include "model/services.h"

namespace {
constexpr uint32_t kGroupsChanged = 0x1000000;

// Compares the whole word in any letter case, so an abbreviation such as "rem" is an ordinary
// group name. The lowering is done on a copy.
bool IsRemainder(const String& word) {
  String lower = word;
  lower.ToLower();
  return lower.str() == "remainder";
}
}  // namespace

void GroupCommand(ModelInterpreter& interp) {
  if (!interp.HasToken()) throw CommandType::MissingExcept(interp.TokenIndex());
  Range range;
  // Parsed before the name is read, so that the name and colour come from the words the range
  // leaves.
  range.Parse(interp);
  String name = interp.GetString();
  const bool remainder = IsRemainder(name);
  // The group name is the word after "remainder"; that second word isn't tested, so "remainder
  // remainder" names a group "remainder".
  if (remainder) name = interp.GetString();
  Color color;
  int code = color.Parse(interp);
  // The colour is optional, so a missing one passes; a bad one throws here, before a group is made
  // or a zone changed.
  if (code != CommandType::kOk && code != CommandType::kMissing) interp.ThrowParamError(code);
  const bool colored = code == CommandType::kOk;

  Group* group = FindOrCreateGroup(interp.TheModel().Groups(), name);
  if (colored && group) {
    group->SetColor(color);
    interp << MessageText(" Group assigned color %s", color.Name()) << "\n";
  }
  int32_t count = 0;
  for (Zone* z : interp.TheModel().Zones()) {
    // With "remainder", zones that already have a group keep it: if one of three zones in range is
    // grouped, two are assigned and counted.
    if (remainder && z->GetGroup()) continue;
    if (!range.IsIn(z)) continue;
    z->SetGroup(group);
    ++count;
  }
  interp << MessageText(" Group name %s assigned to %s zones", name, IntToString(count)) << "\n";
  if (count > 0) interp.TheModel().Views().NotifyAll(kGroupsChanged, String());
}

void PrintGroup(ModelInterpreter& interp) {
  // The counts are kept in the groups and raised by increments, so without this reset a second
  // listing would add to the first.
  for (Group* g : interp.TheModel().Groups()) g->zoneCount = g->selCount = g->gpCount = 0;
  for (Zone* z : interp.TheModel().Zones())
    if (Group* g = z->GetGroup()) ++g->zoneCount;
  interp.TheModel().Structures().CountGroupElements();
  // A grid-point counts once per filled slot, so one with two groups adds to both and the Gps
  // column can exceed the number of grid-points.
  for (GridPoint* gp : interp.TheModel().GridPoints())
    for (int s = 0; s < GridPoint::kGroupSlots; ++s)
      if (Group* g = gp->GroupSlot(s)) ++g->gpCount;

  PageGuard guard(interp);
  FormatKeeper keeper(interp);  // also when ESC ends the listing at a page prompt
  interp << "  Group                Zones SELs  Gps  Color\n  -------------------- ----- ---- ----- --------\n";
  interp.SetPageHeader(interp.LastText());
  interp.setf(std::ios::left, std::ios::adjustfield);
  for (Group* g : interp.TheModel().Groups()) {
    // Widths are minimums: a name of 23 characters is printed whole and shifts its row by 3.
    interp << "  " << std::setw(20) << g->Name().str() << " " << std::setw(5) << g->zoneCount << " " << std::setw(4)
           << g->selCount << " " << std::setw(4) << g->gpCount;
    if (const Color* c = g->GetColor()) interp << " " << c->Name();
    interp << "\n";
  }
  interp.flush();
}
