// The program's main menu: the command window's menu and the frame's own
// bar. Every choice queues the command it stands for, as if typed, so that
// everything done with the mouse is in the log; where a choice needs a
// value, a dialog asks for it first and a cancelled dialog queues nothing.
// The "~Plot" and "~Print" menus are the view manager's; "~Window" is the
// frame's.
#pragma once

#include <cstdint>

#include "view/gui_menu.h"

class GuiWindow;
struct GuiEvent;

const MenuRecord* MainMenuRecords();

// The command window's menu events: opening sets the check marks of the
// menu from the settings, choosing runs the choice.
int32_t MainMenuEvent(GuiWindow& window, const GuiEvent& event);
