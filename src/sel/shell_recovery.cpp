#include "sel/shell_recovery.h"

#include "base/except.h"
#include "sel/sel_settings.h"
#include "sel/shell_sel.h"

bool RecoverSurfaceSystem(SELSettings&, const Vec3&, bool, String*) { throw SELExcept("Recovery not available"); }
bool RecoverSRes(SELSettings&, bool, String*) { throw SELExcept("Recovery not available"); }
bool RecoverStress(SELSettings&, double, bool, String*) { throw SELExcept("Recovery not available"); }
void MarkShellTypeInRange(SELSettings&, const Range&) { throw SELExcept("Recovery not available"); }
