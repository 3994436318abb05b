/*
 * Defines the main menu as nested record tables and acts on its events. MainMenuEvent finds the
 * model behind the window and offers a command first to PlotMenuEvent and then to RunChoice; when
 * a menu opens, SetCheckMarks brings its marks up to date. Apart from the about box, a choice
 * handled here ends in a text line for QueueMenuLine, often after a dialog, so the model's
 * settings are read here but not written. The numeric ids tie the tables, kFixedLines,
 * SetCheckMarks and RunChoice together and must agree among them.
 */
#include "gui/main_menu.h"

#include "base/app.h"
#include "base/command.h"
#include "base/matrix.h"
#include "base/range.h"
#include "devices/output_devices.h"
#include "gui/about_box.h"
#include "gui/dialog_services.h"
#include "gui/gui_manager.h"
#include "gui/gui_terminal.h"
#include "gui/menu_commands.h"
#include "gui/plot_menu.h"
#include "model/model.h"
#include "model/model_interpreter.h"
#include "view/view_manager.h"

namespace {

// clang-format off
const MenuRecord kNone[] = {{}};
// An empty record ends each table, and a record's last field points to its submenu. The tables are
// handed on as bare pointers without a count, so a list must keep its end mark.
const MenuRecord kModelLibrary[] = {{4322, "~Load..."}, {}};
// Hangs under both 4117 and 4272, so the same six ids appear in two menus, and one set of actions
// and check marks serves both.
const MenuRecord kHardcopyTypes[] = {
    {4288, "~PostScript"}, {4290, "~Windows Printer"}, {4291, "Windows ~Metafile"},
    {4292, "~Bitmap File"}, {4293, "~Jpg File"}, {4294, "~Pcx File"}, {}};
// Print starts with the empty list kNone: its entries are not in these tables, and its commands
// are offered to PlotMenuEvent first.
const MenuRecord kFile[] = {
    {4112, "~New"},
    {0, nullptr, menu_flag::kSeparator},
    {4113, "~Call"},
    {4321, "~Model", 0, 0, kModelLibrary},
    {0, nullptr, menu_flag::kSeparator},
    {4114, "~Restore"},
    {4115, "~Save"},
    {0, nullptr, menu_flag::kSeparator},
    {4122, "Import ~Grid"},
    {0, nullptr, menu_flag::kSeparator},
    {plot_menu::kPrintMenu, "~Print", 0, 0, kNone},
    {4117, "Print ~Type", 0, 0, kHardcopyTypes},
    {4118, "Pr~int Setup..."},
    {0, nullptr, menu_flag::kSeparator},
    {4121, "E~xit"},
    {}};
const MenuRecord kDiagnostics[] = {{4144, "~Memory"}, {4145, "~Information"}, {4146, "~Version"}, {}};
const MenuRecord kGridPoints[] = {
    {4160, "~Information"}, {4161, "~Position"}, {4162, "~Velocity"}, {4163, "~Displacement"},
    {4164, "P~ore Pressure"}, {4165, "~Force"}, {}};
const MenuRecord kLists[] = {
    {4176, "~Groups"}, {4177, "~Histories"}, {4178, "~Macros"}, {4179, "~Tables"}, {4180, "Named ~Ranges"}, {}};
const MenuRecord kModels[] = {
    {4192, "~Mechanical"}, {4193, "~Creep"}, {4194, "~Dynamic"}, {4195, "~Fluid"}, {4196, "~Thermal"}, {}};
const MenuRecord kTetra[] = {{4208, "~Information"}, {4209, "~Stress"}, {4210, "~Grid-points"}, {}};
// 4229 is the one entry here without a line in kFixedLines, because RunChoice has to ask for a
// property name first.
const MenuRecord kZones[] = {
    {4224, "~Information"}, {4225, "~Stress"}, {4226, "~Princ. Stress"}, {4227, "S~tate"}, {4228, "~Density"},
    {4229, "P~roperty..."}, {4230, "P~ore Pressure"}, {4231, "~Grid-points"}, {4232, "~Join"}, {}};
const MenuRecord kDisplay[] = {
    {4128, "Set ~Range..."},
    {0, nullptr, menu_flag::kSeparator},
    {4129, "~Apply"},
    {4130, "~Diagnostics", 0, 0, kDiagnostics},
    {4131, "~ZOLT"},
    {4132, "~Grid-points", 0, 0, kGridPoints},
    {4133, "~Lists", 0, 0, kLists},
    {4134, "~Model", 0, 0, kModels},
    {4135, "~Tetra", 0, 0, kTetra},
    {4136, "~Zones", 0, 0, kZones},
    {}};
const MenuRecord kSystem[] = {
    {4256, "~Animation"}, {4257, "~Case Sensitive"}, {4258, "~Echo"}, {4259, "~Pagination"},
    {0, nullptr, menu_flag::kSeparator},
    {4260, "Page ~Length..."}, {4261, "Plot ~Interval..."}, {4262, "~Random Seed..."}, {}};
const MenuRecord kOutput[] = {
    {4272, "~Hardcopy Type", 0, 0, kHardcopyTypes},
    {4273, "Hardcopy ~Setup..."},
    {0, nullptr, menu_flag::kSeparator},
    {4274, "~Output..."},
    {}};
const MenuRecord kModelOptions[] = {{4304, "~Gravity..."}, {4305, "~Large"}, {}};
const MenuRecord kOptions[] = {
    {4240, "~Log"},
    {4241, "Log ~File..."},
    {0, nullptr, menu_flag::kSeparator},
    {4242, "~System", 0, 0, kSystem},
    {4243, "~Output", 0, 0, kOutput},
    {4244, "~Model", 0, 0, kModelOptions},
    {}};
// These entries have no case in RunChoice; unless PlotMenuEvent takes them, they go on to the
// window's DefaultHandling.
const MenuRecord kWindow[] = {{window_menu::kTile, "~Tile"}, {window_menu::kCascade, "~Cascade"}, {}};
const MenuRecord kHelp[] = {{4320, "~About"}, {}};
const MenuRecord kMainMenu[] = {
    {4096, "~File", 0, 0, kFile},
    {4097, "~Display", 0, 0, kDisplay},
    {4098, "~Options", 0, 0, kOptions},
    {plot_menu::kPlotMenu, "~Plot", 0, 0, kNone},
    {window_menu::kMenu, "~Window", 0, 0, kWindow},
    {4101, "~Help", 0, 0, kHelp},
    {}};

// The choices that queue a fixed line.
struct FixedLine {
  // An id listed here must not also rely on a case in RunChoice: the table is searched first, so
  // the case would not be reached.
  MenuId id;
  const char* line;
};
const FixedLine kFixedLines[] = {
    {4112, "new"},
    {4129, "print apply"}, {4131, "print zolt"},
    {4144, "print memory"}, {4145, "print information"}, {4146, "print version"},
    {4160, "print gp information"}, {4161, "print gp position"}, {4162, "print gp velocity"},
    {4163, "print gp displacement"}, {4164, "print gp pp"}, {4165, "print gp force"},
    {4176, "print group"}, {4177, "print history"}, {4178, "print macro"}, {4179, "print table"},
    {4180, "print rlist"},
    {4192, "print mechanical"}, {4193, "print creep"}, {4194, "print dynamic"}, {4195, "print fluid"},
    {4196, "print thermal"},
    {4208, "print tetra information"}, {4209, "print tetra stress"}, {4210, "print tetra gp"},
    {4224, "print zone information"}, {4225, "print zone stress"}, {4226, "print zone principal"},
    {4227, "print zone state"}, {4228, "print zone density"}, {4230, "print zone pp"}, {4231, "print zone gp"},
    {4232, "print zone join"},
    {4288, "set plot postscript"}, {4290, "set plot windows"}, {4291, "set plot metafile"},
    {4292, "set plot bitmap"}, {4293, "set plot jpg"}, {4294, "set plot pcx"},
};
// clang-format on

// The file dialogs of the menu, each kept for the run.
FileDialogDesc& DataFiles() {
  static FileDialogDesc desc{"Data Files,*.dat;*.dvr;*.txt|ZOLT Files,*.zlt|All Files,*.*", false, true};
  return desc;
}
FileDialogDesc& SaveFiles() {
  // One description serves both Restore and Save, so the file left in it by one is there when the
  // other opens.
  static FileDialogDesc desc{"TERRAX Save Files,*.sav;*.qj|All Files,*.*", true};
  return desc;
}
FileDialogDesc& LogFiles() {
  static FileDialogDesc desc{"Log Files,*.log;*.txt|All Files,*.*", true};
  return desc;
}
FileDialogDesc& ModelLibraries() {
  static FileDialogDesc desc{"Dynamic link library,*.dll|All Files,*.*", false, true};
  return desc;
}
FileDialogDesc& GridFiles() {
  static FileDialogDesc desc{"TERRAX Grid Files,*.Terrax|All Files,*.*", true};
  return desc;
}

// The range that "Set ~Range..." edits.
Range& DisplayRange() {
  // Static, so that the range edited last is still there when the dialog opens again.
  static Range range;
  return range;
}

// The item of the current hard-copy device in the "Print ~Type" menus.
MenuId HardcopyItem() {
  // Compares addresses, not contents: the current canvas has to be the very object that one of
  // these calls returns. The answer 0 matches none of the six items, and SetCheckMarks then clears
  // all their marks.
  OutputDevices& d = TheOutputDevices();
  const Canvas* c = &d.Hardcopy();
  if (c == &d.PostScriptCanvas()) return 4288;
  if (c == &d.PrinterCanvas()) return 4290;
  if (c == &d.MetafileCanvas()) return 4291;
  if (c == &d.BitmapCanvas(BitmapDevice::kBmp)) return 4292;
  if (c == &d.BitmapCanvas(BitmapDevice::kJpeg)) return 4293;
  if (c == &d.BitmapCanvas(BitmapDevice::kPcx)) return 4294;
  return 0;
}

// What the menus read of the settings.
struct MenuSettings {
  // The readers below accept null and then answer false or 0; MainMenuEvent passes one that is not
  // null.
  CommandType* interp;
  ::Model& model;

  bool LogOpen() const { return interp && interp->LogOpen(); }
  bool Echo() const { return interp && interp->Echo(); }
  bool Pagination() const { return interp && interp->Pagination(); }
  int PageLength() const { return interp ? interp->PageLength() : 0; }
  ModelSettings& Model() const { return model.Settings(); }
  bool Animation() const { return model.Views().Animation(); }
};

// Touches only the entries of the menu being opened. The id is the owner id that TranslateEvent
// puts in p1, so opening Options gives 4098 and only the log mark is set. The settings are read
// afresh at each opening, because they change through command lines and not through the menu
// itself.
void SetCheckMarks(GuiMenu& menu, MenuId opened, const MenuSettings& s) {
  switch (opened) {
    case 4098:
      menu.CheckItem(4240, s.LogOpen());
      break;
    case 4242:
      menu.CheckItem(4256, s.Animation());
      menu.CheckItem(4257, IsCaseSensitive());
      menu.CheckItem(4258, s.Echo());
      menu.CheckItem(4259, s.Pagination());
      break;
    case 4244:
      menu.CheckItem(4305, s.Model().largeStrain);
      break;
    case 4117:
    case 4272: {
      const MenuId current = HardcopyItem();
      // Each of the six is either set or cleared, so at most one mark is on and the mark of an
      // earlier device goes.
      for (MenuId id : {4288u, 4290u, 4291u, 4292u, 4293u, 4294u}) menu.CheckItem(id, id == current);
      break;
    }
    default:
      break;
  }
}

// A file chosen in the dialog: the line with the file queued.
void QueueWithFile(FileDialogDesc& desc, const char* title, const char* line) {
  // Nothing is queued when the dialog answers false. The file word is joined on directly, which is
  // why the texts passed as line end in a blank, as "call " does.
  if (Dialogs().RunFileDialog(desc, title)) QueueMenuLine(line + FileWord(desc.file));
}

// The limits are tested again after the dialog, so a value outside them queues nothing, whatever
// the dialog let through. For the page length, 60 queues "set pagelength 60" and 32001 queues
// nothing.
void QueueWithInteger(const char* title, int32_t start, int32_t minimum, int32_t maximum, const char* line) {
  int32_t value = start;
  if (Dialogs().AskInteger(title, value, minimum, maximum) && value >= minimum && value <= maximum)
    QueueMenuLine(line + IntToString(value));
}

// The choice's action; false for an id that is not the main menu's.
bool RunChoice(MenuId id, const MenuSettings& s) {
  // The table is tried before the switch: 4164 queues "print gp pp" and is done. True means that
  // the id is known, even if a dialog was cancelled, so that MainMenuEvent does not pass the event
  // on.
  for (const FixedLine& f : kFixedLines)
    if (f.id == id) {
      QueueMenuLine(f.line);
      return true;
    }
  // The lines name the state wanted, which is the opposite of the present one: with echo on, 4258
  // queues "set echo off".
  auto onOff = [](bool on) { return on ? "on" : "off"; };
  switch (id) {
    case 4113:
      QueueWithFile(DataFiles(), "Get Call File", "call ");
      return true;
    case 4322:
      QueueWithFile(ModelLibraries(), "Load Constit. model DLL", "model load ");
      return true;
    case 4114:
      QueueWithFile(SaveFiles(), "Restore Save File", "restore ");
      return true;
    case 4115:
      QueueWithFile(SaveFiles(), "Save Model", "save ");
      return true;
    case 4122:
      QueueWithFile(GridFiles(), "Import Grid File", "impgrid ");
      return true;
    case 4118:
    case 4273: {
      // The current device's dialog writes the whole command into this string, so no prefix is
      // added.
      String command;
      if (TheOutputDevices().HardcopyDevice().SettingsDialog(command)) QueueMenuLine(command);
      return true;
    }
    case 4121:
      // Nothing is shut down here; leaving is up to whatever runs the queued "stop".
      if (Dialogs().Confirm("Exit the program?")) QueueMenuLine("stop");
      return true;
    case 4128:
      if (Dialogs().EditRange(DisplayRange())) QueueMenuLine("print " + DisplayRange().CommandText());
      return true;
    case 4229: {
      String name;
      if (Dialogs().ChooseProperty(s.model, name)) QueueMenuLine("print zone property " + name);
      return true;
    }
    case 4240:
      QueueMenuLine(String("set log ") + onOff(!s.LogOpen()));
      return true;
    case 4241:
      QueueWithFile(LogFiles(), "Log Output", "set logfile ");
      return true;
    case 4256:
      QueueMenuLine(String("set animation ") + onOff(!s.Animation()));
      return true;
    case 4257:
      QueueMenuLine(String("set case ") + onOff(!IsCaseSensitive()));
      return true;
    case 4258:
      QueueMenuLine(String("set echo ") + onOff(!s.Echo()));
      return true;
    case 4259:
      QueueMenuLine(String("set pagination ") + onOff(!s.Pagination()));
      return true;
    case 4260:
      QueueWithInteger("Pagination Length", s.PageLength(), 0, 32000, "set pagelength ");
      return true;
    case 4261:
      QueueWithInteger("Plot Interval", s.Model().plotInterval, 0, 32000, "set pinterval ");
      return true;
    case 4262:
      // No present seed is read, so the dialog starts at 0; unlike the two entries above, this one
      // takes negative values.
      QueueWithInteger("Random Seed", 0, -32000, 32000, "set random ");
      return true;
    case 4274: {
      // The description is shared, so the name and the filter are filled in at each opening: the
      // output name or the hard-copy device may have changed since. The chosen file comes back in
      // the same description, where QueueWithFile reads it.
      FileDialogDesc& desc = HardcopyFileDialog();
      desc.file = PlotOutputName();
      desc.filter = TheOutputDevices().HardcopyDevice().FileFilter();
      QueueWithFile(desc, "Output Destination", "set output ");
      return true;
    }
    case 4304: {
      const double* g = s.Model().gravity;
      // The dialog edits a copy, so the model keeps its gravity until the queued line is run, and
      // cancelling leaves nothing to undo.
      double vector[3] = {g[0], g[1], g[2]};
      if (Dialogs().AskVector3("Gravitational Vector", vector))
        QueueMenuLine("set gravity " + FormatVector3(Vec3{vector[0], vector[1], vector[2]}));
      return true;
    }
    case 4305:
      // This switch has two words of its own in place of on and off: with large strain set, the
      // choice queues "set small".
      QueueMenuLine(s.Model().largeStrain ? "set small" : "set large");
      return true;
    case 4320:
      ShowAboutBox();
      return true;
    default:
      return false;
  }
}

}  // namespace

const MenuRecord* MainMenuRecords() { return kMainMenu; }

int32_t MainMenuEvent(GuiWindow& window, const GuiEvent& e) {
  // The settings and the views of the model the command window drives; a
  // window that drives no model's interpreter has nothing for the menu.
  auto* terminal = dynamic_cast<GuiTerminal*>(&window);
  auto* interp = terminal ? dynamic_cast<ModelInterpreter*>(&terminal->Stream()) : nullptr;
  if (!interp) return window.DefaultHandling(e);
  Model& model = interp->TheModel();
  // What the choices run below the menu reaches works on that model too.
  const ModelScope scope(model);
  const MenuSettings settings{interp, model};
  ModelViewManager& views = model.Part<ModelViewManager>();
  if (e.code == event::kMenuCommand) {
    // An id that PlotMenuEvent answers does not reach RunChoice, and returning 0 keeps a handled
    // command away from DefaultHandling.
    if (PlotMenuEvent(views, e)) return 0;
    if (RunChoice(MenuId(e.p1), settings)) return 0;
  } else if (e.code == event::kMenuInit) {
    // The answer is not used here: an opening menu still gets its check marks and goes on to
    // DefaultHandling.
    PlotMenuEvent(views, e);
    // The menu is null when TranslateEvent finds no registered menu for the native one.
    if (e.menu) SetCheckMarks(*e.menu, MenuId(e.p1), settings);
  }
  return window.DefaultHandling(e);
}
