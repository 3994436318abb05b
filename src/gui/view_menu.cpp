/*
 * Holds the static menu tables of a view window and carries out what is chosen in them.
 * ViewWindowCommand is the entry: a menu about to open goes to MenuOpens, which sets check marks
 * or rebuilds the changing sub-menus from the view's present state, and a choice goes to Choose.
 * Choose either queues a command line, to be run later, or changes the view at once and then
 * regenerates or rearranges it. Plot items are addressed by ids computed from their place in the
 * view's list, so BuildItemMenu and ItemCommand must agree on that arithmetic.
 */
#include "gui/view_menu.h"

#include <memory>

#include "base/color.h"
#include "base/command.h"
#include "devices/output_devices.h"
#include "gui/dialog_services.h"
#include "gui/gui_manager.h"
#include "gui/menu_commands.h"
#include "gui/view_child_window.h"
#include "view/plot_items.h"
#include "view/view_port.h"

using namespace view_menu;

namespace {

// clang-format off
const MenuRecord kPrintTypes[] = {
    {0x80, "~PostScript"}, {0x82, "~Windows Printer"}, {0x83, "Windows ~Metafile"},
    {0x84, "~Bitmap file"}, {0x85, "~JPG file"}, {0x86, "P~CX file"}, {}};
const MenuRecord kFileMenu[] = {
    {kShow, "~Show", 0, key::kVirtualKey | 0x78},
    {0, nullptr, menu_flag::kSeparator},
    {kPrint, "~Print...", 0, key::Ctrl('p')},
    {kPrintType, "Print ~Type", 0, 0, kPrintTypes},
    {0x13, "Print Setup..."},
    {0, nullptr, menu_flag::kSeparator},
    {0x14, "~Information"},
    {0, nullptr, menu_flag::kSeparator},
    {0x15, "~Close"},
    {kDestroy, "~Destroy"},
    {}};
// The zoom entry has no case in Choose, so ViewWindowCommand answers 0 for it and the view's
// window can pass the event on to the drawing window.
const MenuRecord kEditMenu[] = {
    {0x22, "~Camera...", 0, key::Ctrl('c')},
    {0x25, "Cutting ~Plane...", 0, key::Ctrl('l')},
    {0, nullptr, menu_flag::kSeparator},
    {0x24, "~Reset", 0, key::Ctrl('r')},
    {kZoom, "~Zoom", 0, key::Ctrl('z')},
    {0, nullptr, menu_flag::kSeparator},
    {0x26, "C~opy to Clipboard", 0, key::kCtrlKey | key::kInsert},
    {}};
const MenuRecord kCaptionMenu[] = {{0x40, "~On"}, {0x41, "~Left"}, {0x42, "~Size..."}, {}};
const MenuRecord kTitleMenu[] = {{0x60, "~On"}, {0x61, "~Top"}, {0x62, "Te~xt"}, {}};
const MenuRecord kSettingsMenu[] = {
    {0x30, "~Grayscale", 0, key::Ctrl('g')},
    {0, nullptr, menu_flag::kSeparator},
    {kCaption, "~Caption", 0, 0, kCaptionMenu},
    {kTitle, "~Title", 0, 0, kTitleMenu},
    {0, nullptr, menu_flag::kSeparator},
    {0x32, "~Foreground..."},
    {0x33, "~Background..."},
    {0, nullptr, menu_flag::kSeparator},
    {0x37, "~Export..."},
    {}};
// An empty table that still makes "~Add" a sub-menu; FillAddMenu puts the entries in when it
// opens.
const MenuRecord kNone[] = {{}};
// The items themselves are added below the last separator by BuildItemMenu each time this menu
// opens.
const MenuRecord kItemsMenu[] = {
    {kAdd, "~Add", 0, 0, kNone},
    {0x71, "~Clear"},
    {0, nullptr, menu_flag::kSeparator},
    {}};
const MenuRecord kWindowMenu[] = {{window_menu::kTile, "~Tile"}, {window_menu::kCascade, "~Cascade"}, {}};
const MenuRecord kViewMenu[] = {
    {kFile, "~File", 0, 0, kFileMenu},
    {kEdit, "~Edit", 0, 0, kEditMenu},
    {kSettings, "~Settings", 0, 0, kSettingsMenu},
    {kPlotItems, "~Plotitems", 0, 0, kItemsMenu},
    {window_menu::kMenu, "~Window", 0, 0, kWindowMenu},
    {}};
// clang-format on

// The entry of the current hard-copy device in "Print ~Type".
MenuId HardcopyEntry() {
  // The current device is recognised by the address of its canvas, not by a type or name. If none
  // matches, the result is 0, which equals no entry, so MenuOpens leaves the whole sub-menu
  // unchecked.
  OutputDevices& d = TheOutputDevices();
  const Canvas* c = &d.Hardcopy();
  if (c == &d.PostScriptCanvas()) return 0x80;
  if (c == &d.PrinterCanvas()) return 0x82;
  if (c == &d.MetafileCanvas()) return 0x83;
  if (c == &d.BitmapCanvas(BitmapDevice::kBmp)) return 0x84;
  if (c == &d.BitmapCanvas(BitmapDevice::kJpeg)) return 0x85;
  if (c == &d.BitmapCanvas(BitmapDevice::kPcx)) return 0x86;
  return 0;
}

// The view in a command that closes, destroys or copies it: its number
// when it has one, else its name as the user types it.
String Reference(const ViewPort& view) {
  const ViewId& id = view.Id();
  return id.HasNumber() ? IntToString(id.Number()) : QuotedWord(id.Name());
}

// The name between single quotes when the view has one, else its number.
String PrintReference(const ViewPort& view) {
  const ViewId& id = view.Id();
  return id.HasName() ? QuotedWord(id.Name()) : IntToString(id.Number());
}

// The view's windows laid out again and painted.
void Rearrange(ViewPort& view) {
  view.Arrange();
  // Without a window, or with a frame of another class, the cast gives null and only the layout is
  // done.
  if (auto* window = dynamic_cast<ViewChildWindow*>(view.ChildWindow())) window->Invalidate();
}

void RefreshCursor() {
  if (GuiManager* m = TheGuiManager()) m->RefreshCursor();
}

FileDialogDesc& ExportFiles() {
  // One description serves all views and lasts for the whole run, so what a dialog leaves in it is
  // there when the next one opens.
  static FileDialogDesc desc{"Data file,*.dat;*.dvr;*.txt", true, false, "*.dat"};
  return desc;
}

void MenuOpens(ViewPort& view, MenuId id, GuiMenu& menu) {
  switch (id) {
    case kFile:
      // The view numbered 0 cannot be destroyed from its menu; a view that has only a name can.
      menu.GrayItem(kDestroy, view.Id().HasNumber() && view.Id().Number() == 0);
      break;
    case kSettings:
      // The entry says grayscale while the view stores colour, hence the negation here and in the
      // check mark's meaning.
      menu.CheckItem(0x30, !view.Colour());
      break;
    case kPlotItems:
      BuildItemMenu(view, menu);
      break;
    case kPrintType: {
      const MenuId current = HardcopyEntry();
      for (MenuId entry : {0x80u, 0x82u, 0x83u, 0x84u, 0x85u, 0x86u}) menu.CheckItem(entry, entry == current);
      break;
    }
    case kCaption:
      menu.CheckItem(0x40, view.CaptionOn());
      menu.CheckItem(0x41, view.CaptionLeft());
      break;
    case kTitle:
      menu.CheckItem(0x60, view.TitleOn());
      menu.CheckItem(0x61, view.TitleTop());
      break;
    case kAdd:
      FillAddMenu(menu);
      break;
    default:
      break;
  }
}

// The choice's action; false when it is not the view's.
bool Choose(ViewPort& view, MenuId id) {
  // True means that the choice belongs to the view, not that something changed: a cancelled dialog
  // in the cases below still returns true, so the event is not offered to another handler.
  switch (id) {
    case kShow:
      view.Regenerate(ViewPort::kRedraw, String());
      return true;
    case kPrint:
      PrintView(view, PrintReference(view), true);
      return true;
    case 0x13: {
      String command;
      // The dialog only composes a command line; the settings change when that line runs.
      if (TheOutputDevices().HardcopyDevice().SettingsDialog(command)) QueueMenuLine(command);
      return true;
    }
    case 0x14:
      QueueMenuLine("plot print information");
      return true;
    case 0x15:
      QueueMenuLine("plot close " + Reference(view));
      return true;
    case kDestroy:
      QueueMenuLine("plot destroy " + Reference(view));
      return true;
    case 0x22:
      RefreshCursor();
      Dialogs().EditCamera(view);
      return true;
    case 0x24:
      // Goes through the same key handling as the accelerator, but ignores the mask OnKey returns
      // and regenerates everything.
      view.OnKey(key::Ctrl('r'));
      view.Regenerate(ViewPort::kAll, String());
      return true;
    case 0x25: {
      RefreshCursor();
      // The dialog edits a copy, so cancelling leaves the view's plane alone. A confirmed plane is
      // stored even when the view has no window; only the redrawing is left out then.
      Plane plane = view.CuttingPlane();
      if (Dialogs().AskPlane("Specify Cutting Plane", plane)) {
        view.CuttingPlane() = plane;
        if (view.ChildWindow()) view.Regenerate(ViewPort::kPlaneMoved, String());
      }
      return true;
    }
    case 0x26:
      QueueMenuLine("plot clipboard " + Reference(view));
      return true;
    case 0x30:
      view.SetColour(!view.Colour());
      view.Regenerate(ViewPort::kRedraw, String());
      return true;
    case 0x32: {
      Color colour = view.Foreground();
      if (Dialogs().PickColor(colour)) {
        view.SetForeground(colour);
        view.Regenerate(ViewPort::kRedraw, String());
      }
      return true;
    }
    case 0x33: {
      Color colour = view.Background();
      if (Dialogs().PickColor(colour)) {
        view.SetBackground(colour);
        // A background picked by hand turns the automatic one off.
        view.SetAutoBackground(false);
        view.Regenerate(ViewPort::kRedraw, String());
      }
      return true;
    }
    case 0x37: {
      RefreshCursor();
      FileDialogDesc& desc = ExportFiles();
      if (Dialogs().RunFileDialog(desc, "Export view settings commands for view " + view.Id().ToString()))
        QueueMenuLine("plot export file " + FileWord(desc.file));
      return true;
    }
    case 0x40:
      view.SetCaptionOn(!view.CaptionOn());
      Rearrange(view);
      return true;
    case 0x41:
      view.SetCaptionLeft(!view.CaptionLeft());
      Rearrange(view);
      return true;
    case 0x42: {
      int32_t percent = int32_t(view.CaptionSize() * 100);
      // The dialog works in whole percent and the view in a fraction: 25 is stored as 0.25. The
      // range is checked again after the dialog, so a value outside 0 to 100 changes nothing.
      if (Dialogs().AskInteger("Caption Size %", percent, 0, 100) && percent >= 0 && percent <= 100) {
        view.SetCaptionFraction(percent / 100.0);
        Rearrange(view);
      }
      return true;
    }
    case 0x60:
      view.SetTitleOn(!view.TitleOn());
      Rearrange(view);
      return true;
    case 0x61:
      view.SetTitleTop(!view.TitleTop());
      Rearrange(view);
      return true;
    case 0x62: {
      String title = view.ViewTitle();
      if (Dialogs().AskString("Title Text", title)) {
        view.SetViewTitle(title);
        Rearrange(view);
      }
      return true;
    }
    case 0x71:
      view.ClearItems();
      view.Regenerate(ViewPort::kRedraw, String());
      return true;
    // The six device entries only queue a command. The check mark is not moved here; it follows
    // when the sub-menu next opens and HardcopyEntry looks at the device then in use.
    case 0x80:
      QueueMenuLine("set plot postscript");
      return true;
    case 0x82:
      QueueMenuLine("set plot windows");
      return true;
    case 0x83:
      QueueMenuLine("set plot metafile");
      return true;
    case 0x84:
      QueueMenuLine("set plot bitmap");
      return true;
    case 0x85:
      QueueMenuLine("set plot jpg");
      return true;
    case 0x86:
      QueueMenuLine("set plot pcx");
      return true;
    default:
      break;
  }
  // This test must come before the next one, whose wider range contains these ids; otherwise an
  // item's own commands would be taken for new items.
  if (id >= kFirstItem + 1 && id <= 0x20AF) {
    ItemCommand(view, id);
    return true;
  }
  // Unlike the cases above, a cancelled dialog gives false here, so the choice counts as not
  // taken.
  if (id >= 0x1000 && id <= 0x3000) return AddItemFromMenu(view, id);
  return false;
}

}  // namespace

const MenuRecord* ViewMenuRecords() { return kViewMenu; }

int32_t ViewWindowCommand(ViewPort& view, const GuiEvent& e) {
  const MenuId id = MenuId(e.p1);
  if (e.code == event::kMenuInit) {
    // For an opening menu p1 is the id of that menu, for a command the id of the entry. Opening
    // answers 0 even when the menu was updated, so others may still prepare their own entries.
    if (e.menu) MenuOpens(view, id, *e.menu);
    return 0;
  }
  if (e.code != event::kMenuCommand) return 0;
  return Choose(view, id) ? 1 : 0;
}

void BuildItemMenu(ViewPort& view, GuiMenu& menu) {
  // All ten possible entries go first, so that items removed since the last opening leave nothing
  // behind and the others are not listed twice.
  for (int n = 0; n < kMaxItems; ++n) menu.RemoveItem(kFirstItem + MenuId(n) * 16);
  PlotItemList& items = view.Items();
  for (int32_t n = 1; n <= std::min(items.Count(), int32_t(kMaxItems)); ++n) {
    PlotItem* item = items.At(n);
    if (!item) continue;
    // The id comes from the item's place, even if an earlier place was empty and skipped: item 3
    // gets 0x2020, and its remove entry 0x2022.
    const MenuId b = kFirstItem + MenuId(n - 1) * 16;
    const uint32_t flags = item->Active() ? menu_flag::kChecked : 0;
    // The remainder keeps the number to one digit, different for each of the ten: item 10 is shown
    // as 0.
    const String label = "~" + IntToString(n % 10) + " " + item->Description();
    const MenuRecord sub[] = {{b + 3, "~Activate", flags}, {b + 1, "~Modify..."}, {b + 2, "~Remove"}, {}};
    menu.AddItem({b, label.c_str(), flags, 0, sub});
  }
}

void ItemCommand(ViewPort& view, MenuId id) {
  // Undoes the arithmetic of BuildItemMenu: for 0x2022 the offset 0x22 shifted right by four is 2,
  // so item 3, and its low four bits give action 2, remove. A place with no item is ignored.
  const int32_t n = int32_t((id - kFirstItem) >> 4) + 1;
  const MenuId action = (id - kFirstItem) & 15;
  PlotItem* item = view.Items().At(n);
  if (!item) return;
  switch (action) {
    case 1: {
      // The item changes when the line runs.
      String keywords;
      // The dialog's result goes out as a numbered "modify" line. A cancelled dialog or empty
      // keywords queue nothing.
      if (item->DialogKeywords(keywords) && !keywords.IsEmpty())
        QueueMenuLine(PlotLineFor(view) + "modify " + IntToString(n) + " " + keywords);
      break;
    }
    case 2:
      view.Items().RemoveAt(n);
      view.Regenerate(ViewPort::kRedraw, String());
      break;
    case 3:
      item->SetActive(!item->Active());
      view.Regenerate(ViewPort::kRedraw, String());
      break;
    default:
      break;
  }
}

void FillAddMenu(GuiMenu& menu) {
  // Emptied first, because this runs at each opening and would otherwise repeat the entries.
  menu.Clear();
  const int32_t capacity = PlotItemPrototypeCapacity();
  for (int32_t type = 0; type < capacity; ++type)
    if (PlotItemPrototype* prototype = PlotItemPrototypeAt(type)) prototype->AddMenuItems(menu);
}

bool AddItemFromMenu(ViewPort& view, MenuId id) {
  const int32_t capacity = PlotItemPrototypeCapacity();
  std::unique_ptr<PlotItem> item;
  // Each registered type is asked in turn whether the id is one of its own; the first that returns
  // an item ends the search. Type slots may be empty.
  for (int32_t type = 0; type < capacity && !item; ++type)
    if (PlotItemPrototype* prototype = PlotItemPrototypeAt(type))
      item.reset(prototype->CreateFromMenu(int32_t(id), view));
  // The new item is still owned here, so a cancelled dialog destroys it and the view's list never
  // sees it. Only a confirmed item is handed over to the list.
  if (!item || !item->EditDialog()) return false;
  view.Items().Adopt(std::move(item));
  view.Regenerate(ViewPort::kRedraw, String());
  return true;
}
