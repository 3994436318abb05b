// The element functions of shells, geogrids and liners. Until the shell
// types take part in the model no element of theirs exists, so the type
// check in front of these never lets one through; the stress-recovery
// results wait for the recovery.
#include <string>

#include "base/except.h"
#include "selcmd/sel_zolt.h"

namespace {
[[noreturn]] void NotAvailable(const SelZoltCall& c) {
  throw QJExcept(
      String((std::string("ZOLT function ") + c.function.name + " is not available in this version").c_str()));
}
}  // namespace

void ShellTypeArea(SelZoltCall& c) { NotAvailable(c); }
void ShellTypeEtype(SelZoltCall& c) { NotAvailable(c); }
void ShellTypePress(SelZoltCall& c) { NotAvailable(c); }
void ShellTypeSetPress(SelZoltCall& c) { NotAvailable(c); }
void ShellTypeVolume(SelZoltCall& c) { NotAvailable(c); }
void ShellTypeIso(SelZoltCall& c) { NotAvailable(c); }
void ShellTypeMprop(SelZoltCall& c) { NotAvailable(c); }
void ShellTypeOrtho(SelZoltCall& c) { NotAvailable(c); }
void ShellTypeThick(SelZoltCall& c) { NotAvailable(c); }
void ShellTypeSetThick(SelZoltCall& c) { NotAvailable(c); }
void ShellTypeNforce(SelZoltCall& c) { NotAvailable(c); }
void LinerSetNforce(SelZoltCall& c) { NotAvailable(c); }
void ShellIsoE(SelZoltCall& c) { NotAvailable(c); }
void ShellIsoNu(SelZoltCall& c) { NotAvailable(c); }
void ShellSetIsoE(SelZoltCall& c) { NotAvailable(c); }
void ShellSetIsoNu(SelZoltCall& c) { NotAvailable(c); }
void ShellOrthoProp(SelZoltCall& c) { NotAvailable(c); }
void ShellSetOrthoProp(SelZoltCall& c) { NotAvailable(c); }
void ShellTypeCoupling(SelZoltCall& c) { NotAvailable(c); }
void ShellTypeSetCoupling(SelZoltCall& c) { NotAvailable(c); }
void ShellStressResult(SelZoltCall& c) { NotAvailable(c); }
