/*
 * Binds the scripting interpreter to one model at a time. Install hands the model a link for its
 * questions and a step participant for the callback points; both hold references to the
 * interpreter and the command object, and they pass requests on or look into the interpreter's
 * state. Uninstall withdraws them before the link is destroyed, and the destructor runs it. The
 * command object must therefore outlive the installation.
 */
#include "zolt/zolt_link.h"

#include <memory>

#include "model/model.h"
#include "model/model_settings.h"
#include "model/summary.h"
#include "zolt/history_tables.h"
#include "zolt/zolt_interpreter.h"

ZoltSymbol* ZoltScriptLink::SymbolAtToken(CommandType& interp) { return zolt_.NamedSymbol(interp); }

// Save indices count from 1, and 0 stands for no symbol. With three symbols, 1 to 3 find one,
// while 0 and 4 give null.
ZoltSymbol* ZoltScriptLink::SymbolByIndex(uint32_t index) {
  const LinkListBase& list = zolt_.State().symbols.List();
  if (index == 0 || index > list.Count()) return nullptr;
  return static_cast<ZoltSymbol*>(list.GetByIndex(index));
}

bool ZoltScriptLink::HasSymbols() { return zolt_.State().symbols.List().Count() > 0; }

uint32_t ZoltScriptLink::SymbolIndex(const ZoltSymbol* symbol) { return symbol ? symbol->SaveIndex() : 0; }

String ZoltScriptLink::SymbolName(const ZoltSymbol* symbol) { return symbol ? symbol->name : String(); }

double ZoltScriptLink::SymbolValue(ZoltSymbol* symbol) {
  // No symbol means a multiplier of 1, which leaves the multiplied quantity unchanged.
  if (!symbol) return 1.0;
  zolt_.Evaluate(interp_, *symbol);
  return symbol->value.GetFloat();
}

ZoltMemBlock* ZoltScriptLink::MemoryBlockByIndex(uint32_t index) {
  const LinkListBase& list = zolt_.State().blocks;
  if (index == 0 || index > list.Count()) return nullptr;
  return static_cast<ZoltMemBlock*>(list.GetByIndex(index));
}

bool ZoltScriptLink::MemoryBlockLive(const ZoltMemBlock* block) { return zolt_.State().Live(block); }

bool ZoltScriptLink::Running() { return zolt_.Running(); }

uint64_t ZoltScriptLink::Runs() { return zolt_.Runs(); }

void ZoltScriptLink::ClearHalt() { zolt_.ClearHalt(); }

void ZoltScriptLink::SetHalt(CommandType& interp) { zolt_.SetHalt(interp); }

int32_t ZoltScriptLink::HaltValue(CommandType& interp) { return zolt_.HaltValue(interp); }

String ZoltScriptLink::HaltName() { return zolt_.Halt() ? zolt_.Halt()->name : String(); }

bool ZoltScriptLink::DisplayName(String* name) {
  Model& model = zolt_.TheModel();
  if (HistoryDisplayName(model, name)) return true;
  const ZoltSymbol* symbol = model.Settings().displaySymbol;
  if (!symbol) return false;
  *name = symbol->name;
  return true;
}

DisplayValue ZoltScriptLink::DisplayValueNow(CommandType& interp) {
  DisplayValue shown;
  Model& model = zolt_.TheModel();
  // A history that answers goes before the display symbol, the same precedence as in DisplayName,
  // so that name and value belong together.
  if (HistoryDisplayValue(model, &shown)) return shown;
  ZoltSymbol* symbol = model.Settings().displaySymbol;
  if (!symbol) return shown;
  zolt_.Evaluate(interp, *symbol);
  const ZoltValue& v = symbol->value;
  switch (v.TypeTag()) {
    case ZoltValue::kInteger:
      shown.kind = DisplayValue::kInteger;
      shown.integer = v.GetInt(kZoltIntMin, kZoltIntMax);
      break;
    case ZoltValue::kFloat:
      shown.kind = DisplayValue::kReal;
      shown.real = v.Float();
      break;
    case ZoltValue::kString:
      shown.kind = DisplayValue::kText;
      shown.text = v.Str();
      break;
    default:
      break;  // shown as dashes
  }
  return shown;
}

void ZoltCallParticipant::Callback(int point) { zolt_.ZoltCall(interp_, point); }

bool ZoltCallParticipant::HasCallback(int point) const { return zolt_.HasCalls(point); }

namespace {
String NameOfSymbol(const ZoltSymbol* symbol) { return symbol ? symbol->name : String(); }
}  // namespace

Model& ZoltInterpreter::TheModel() const { return model_ ? *model_ : CurrentModel(); }

void ZoltInterpreter::Install(CommandType& interp, Model& model) {
  // Replacing link_ below destroys the former link, so the former model must first let go of it.
  Uninstall();
  model_ = &model;
  interp_ = &interp;
  link_ = std::make_unique<ZoltScriptLink>(*this, interp);
  model.SetScript(link_.get());
  // The model's list takes ownership; only the address is kept, for Uninstall to remove it by.
  participant_ = &model.Participants().Add(std::make_unique<ZoltCallParticipant>(*this, interp));
  SummaryNameHooks().symbolName = &NameOfSymbol;
}

void ZoltInterpreter::Uninstall() {
  // Makes a second call do nothing, as when the destructor follows an explicit Uninstall.
  if (!model_) return;
  model_->SetScript(nullptr);
  model_->Participants().Remove(participant_);
  SummaryNameHooks().symbolName = nullptr;
  model_ = nullptr;
  interp_ = nullptr;
  participant_ = nullptr;
  link_.reset();
}

ZoltInterpreter::~ZoltInterpreter() { Uninstall(); }
