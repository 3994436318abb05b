/*
 * Turns command words and menu ids into plot items, and reads the name or number that some items
 * take after their words. A command has to match the lead word and then a quantity word, whose
 * code goes to the maker function; a menu id finds its code in a table instead. A word that does
 * not match gives null, while a bad argument throws.
 */
#include "plot/quantity_type.h"

#include "base/command.h"
#include "base/message.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/zone_models.h"
#include "modes/chem_module.h"
#include "view/model_view.h"

PlotItem* QuantityItemType::CreateFromCommand(CommandType& interp, int& position, ViewPort& view) {
  int word = 0;
  if (interp.MatchKeyword(lead_, word, &position) != 0) return nullptr;
  return Quantity(interp, position, view);
}

PlotItem* QuantityItemType::CreateFromMenu(int32_t id, ViewPort& view) {
  for (const MenuCode& m : menus_)
    if (m.menu == id) return FromMenu(m.code, view);
  return nullptr;
}

PlotItem* QuantityItemType::Quantity(CommandType& interp, int& position, ViewPort& view) {
  uint32_t code = 0;
  // With a table the matched word sets the code; without one the match only takes the word, and
  // the code stays 0.
  if (quantities_) {
    if (interp.MatchKeyword(*quantities_, code, &position) != 0) return nullptr;
  } else {
    int word = 0;
    if (interp.MatchKeyword(words_, word, &position) != 0) return nullptr;
  }
  return make_(&view, code);
}

uint32_t ReadExtraNumber(ViewPort& view, CommandType& interp, int& position, bool zones) {
  const int32_t n = interp.GetInt(&position);
  const ModelSettings& settings = ModelOf(view).Settings();
  const int32_t count = zones ? settings.zoneExtras : settings.gpExtras;
  // Numbers count from one: with 3 configured, 1 to 3 pass, and with 0 every number throws.
  if (n < 1 || n > count)
    throw QJExcept(MessageText(zones ? "There are %s zone extra variables currently available"
                                     : "There are %s grid-point extra variables currently available",
                               IntToString(count)));
  return uint32_t(n);
}

String ReadPropertyName(CommandType& interp, int& position) {
  const String typed = interp.GetString(&position);
  String name;
  if (!MatchPropertyName(typed, &name)) throw QJExcept("Could not match '" + typed + "' to a property");
  return name;
}

int32_t ReadComponent(ViewPort& view, CommandType& interp, int& position, String& name) {
  name = interp.GetString(&position);
  const ChemModule* chem = TheChemModule(ModelOf(view));
  // A model without chemistry gives index 0 and so ends in the same error.
  const int index = chem ? chem->FindComponent(name) : 0;
  if (index < 1) throw QJExcept(FormatText("Could not match '%1' to a chemical component in ST table.", name.c_str()));
  return index;
}
