// The types of the items chosen by a leading word and a quantity word
// ("contour zdisp", "bcontour density"): the type's table gives each
// quantity word its code, and each menu command of the type stands for one
// code. The property, extra-variable and chemistry items have one word and
// read a name or a number after it instead.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "base/keyword_table.h"
#include "base/string.h"
#include "plot/plot_item.h"

class QuantityItemType : public PlotItemType {
 public:
  struct MenuCode {
    int32_t menu;
    uint32_t code;
  };
  using Make = PlotItemBase* (*)(ViewPort* owner, uint32_t code);

  QuantityItemType(int32_t typeId, const char* lead, const KeywordTable<uint32_t>& quantities, Make make,
                   std::initializer_list<MenuCode> menus = {})
      : PlotItemType(typeId, lead, 0),
        lead_(lead),
        words_(quantities.Keywords()),
        quantities_(&quantities),
        make_(make),
        menus_(menus) {}
  // A type of one word, whose item takes no code (0), or whose own
  // Quantity reads what follows the word.
  QuantityItemType(int32_t typeId, const char* lead, const char* word, Make make,
                   std::initializer_list<MenuCode> menus = {})
      : PlotItemType(typeId, lead, 0), lead_(lead), words_(word), make_(make), menus_(menus) {}

  // The leading word, then the item's own words; null (the words left to
  // the next type) when either is not there.
  PlotItem* CreateFromCommand(CommandType& interp, int& position, ViewPort& view) override;
  PlotItem* CreateFromMenu(int32_t id, ViewPort& view) override;
  PlotItemBase* NewInstance(ViewPort* owner) const override { return make_(owner, 0); }

 protected:
  // The item of the quantity word at the position; null when it is not one of them.
  virtual PlotItem* Quantity(CommandType& interp, int& position, ViewPort& view);
  virtual PlotItem* FromMenu(uint32_t code, ViewPort& view) { return make_(&view, code); }

  const char* lead_;
  const char* words_;
  const KeywordTable<uint32_t>* quantities_ = nullptr;
  Make make_;
  std::vector<MenuCode> menus_;
};

template <class T>
PlotItemBase* MakeQuantityItem(ViewPort* owner, uint32_t code) {
  return new T(owner, code);
}

// The number of an extra variable, read at the position and checked against
// the count configured in the view's model ("There are 0 zone extra
// variables currently available").
uint32_t ReadExtraNumber(ViewPort& view, CommandType& interp, int& position, bool zones);
// The full name of a property that the typed name abbreviates, else
// "Could not match 'name' to a property".
String ReadPropertyName(CommandType& interp, int& position);
// The index of the chemical component named at the position in the chemistry
// table of the view's model, else "Could not match 'name' to a chemical
// component in ST table.".
int32_t ReadComponent(ViewPort& view, CommandType& interp, int& position, String& name);
