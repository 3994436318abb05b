/*
 * Both pumps and the hook calls share one borrowed table pointer; without a table or with a null
 * member, nothing runs beyond the count.
 */
#include "platform/pumps.h"

namespace {
int g_yieldCounter = 0;
const PumpHooks* g_hooks = nullptr;
}  // namespace

bool YieldWhileCycling(bool force) {
  ++g_yieldCounter;
  if (g_yieldCounter <= 1000 && !force) return false;
  g_yieldCounter = 0;
  if (g_hooks && g_hooks->yield) g_hooks->yield();
  return true;
}

void PaintPump() {
  if (g_hooks && g_hooks->paint) g_hooks->paint();
}

void SetPumpHooks(const PumpHooks* hooks) { g_hooks = hooks; }
const PumpHooks* CurrentPumpHooks() { return g_hooks; }
