// A view's window menu: printing, the camera, the cutting plane, captions
// and titles, colours and the plot items of the view. Where a command
// exists for a choice, the choice queues it; only the window's own display
// settings change in place. The "~Plotitems" menu lists the view's first
// ten items, each with its own sub-menu, and its "~Add" menu the item types.
#pragma once

#include <cstdint>

#include "view/gui_menu.h"

class ViewPort;
struct GuiEvent;

namespace view_menu {
constexpr MenuId kFile = 1;
constexpr MenuId kEdit = 2;
constexpr MenuId kSettings = 3;
constexpr MenuId kPlotItems = 4;
constexpr MenuId kShow = 0x10;
constexpr MenuId kPrint = 0x11;
constexpr MenuId kPrintType = 0x12;
constexpr MenuId kDestroy = 0x16;
constexpr MenuId kZoom = 0x23;
constexpr MenuId kCaption = 0x31;
constexpr MenuId kTitle = 0x36;
constexpr MenuId kAdd = 0x70;
// Item n's sub-menu is kFirstItem + 16 (n - 1): modify + 1, remove + 2, activate + 3.
constexpr MenuId kFirstItem = 0x2000;
constexpr int kMaxItems = 10;
}  // namespace view_menu

const MenuRecord* ViewMenuRecords();

// The view's menu events (the views' menu handler): 1 when taken.
int32_t ViewWindowCommand(ViewPort& view, const GuiEvent& event);

// The view's first ten items in the menu, each a sub-menu "~n description"
// with activate, modify and remove.
void BuildItemMenu(ViewPort& view, GuiMenu& menu);
void ItemCommand(ViewPort& view, MenuId id);
// Every item type's entry, from the registered types in order.
void FillAddMenu(GuiMenu& menu);
// A new item of the type whose entry has the id, appended when its settings
// dialog is confirmed; false when no type has the entry or it was cancelled.
bool AddItemFromMenu(ViewPort& view, MenuId id);
