/*
 * ScriptLink's own SetHalt and TableValue report an error on every call. The view helpers hand
 * their work to the current model's views, while the two lookups after a restore use the model
 * they are given.
 */
#include "model/services.h"

#include "base/linklist.h"
#include "base/message.h"
#include "model/calc_module.h"
#include "model/model.h"
#include "model/zolt_value.h"

void ScriptLink::SetHalt(CommandType&) { throw ZoltExcept("Zolt-function name expected but not found"); }

double ScriptLink::TableValue(int32_t number, double) {
  throw QJExcept(MessageText("Table %s not found", IntToString(number)));
}

void NotifyAllViews(uint32_t code, const String& text) { CurrentModel().Views().NotifyAll(code, text); }

void UpdateAllViews() { CurrentModel().Views().ForEachView(0); }

ZoltSymbol* SymbolOfSavedIndex(Model& model, uint32_t index) {
  if (index == 0) return nullptr;
  ZoltSymbol* symbol = model.Script().SymbolByIndex(index);
  if (!symbol) CountBadPointer();
  return symbol;
}

CalcModule* TimeBaseOfSavedCode(Model& model, uint32_t word) {
  // The low byte alone chooses the module: 0x0103 gives 3, the dynamic module, and the higher bits
  // are ignored.
  switch (word & 0xFF) {
    case CalcModule::kCreep:
    case CalcModule::kDynamic:
    case CalcModule::kThermal:
    case CalcModule::kFluid:
      return model.Modes().Of(static_cast<uint8_t>(word & 0xFF));
    default:
      return nullptr;
  }
}
