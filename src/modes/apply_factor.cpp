/*
 * Scales applied values over time and looks up which quantities the model's apply conditions hold.
 * A multiplier table is read at a cycle count or a time, while a multiplier function is evaluated
 * against the module's clock.
 */
#include "modes/apply_factor.h"

#include "mechanics/apply_condition.h"
#include "model/calc_module.h"
#include "model/model.h"
#include "model/model_settings.h"

double ModeApplyFactor(CalcModule& module, const ApplyValue& value, int phase) {
  if (phase != 1 && phase != 2) return 1.0;
  Model& model = module.TheModel();
  ScriptLink& script = model.Script();
  const ModelSettings& settings = model.Settings();
  if (value.multiplierKind == kMultiplierTable) {
    double x = static_cast<double>(static_cast<uint32_t>(settings.totalCycles));
    if (value.timeBase && value.timeBase->On()) x = value.timeBase->Time();
    const int32_t table = static_cast<int32_t>(value.table);
    if (phase == 1) return script.TableValue(table, x);
    // Half the change across one step: a table giving 4 at x and 6 one timestep later yields 1.
    return (script.TableValue(table, x + settings.timestep) - script.TableValue(table, x)) * 0.5;
  }
  if (value.multiplierKind == kMultiplierFunction && value.function) {
    if (phase == 1) return ApplyFunctionValue(model, value.function);
    const double t = module.Time();
    const double before = ApplyFunctionValue(model, value.function);
    // The function takes no time argument, so the clock itself moves for the second reading and
    // must return before either exit.
    module.SetTime(t + settings.timestep);
    double after = 0.0;
    try {
      after = ApplyFunctionValue(model, value.function);
    } catch (...) {
      module.SetTime(t);
      throw;
    }
    module.SetTime(t);
    return (after - before) * 0.5;
  }
  return 1.0;
}

bool AnyApplyQuantity(Model& model, uint8_t quantity) {
  for (ApplyCondition* c = model.Part<ApplyList>().Head(); c; c = ApplyList::Next(c))
    for (const ApplyValue* item = c->Values(); item; item = item->next)
      if (item->quantity == quantity) return true;
  return false;
}
