/*
 * Runs a user's scripting function as a plot item. Draw makes the item current through a guard and
 * then executes the function; the script's drawing intrinsics come back through ZoltPlotIntrinsic,
 * which finds the current item and passes the operation code and arguments to DrawOperation. Pen,
 * font and colour set by one operation stay in the item's drawing state for the next. The function
 * is held as a pointer into the interpreter's symbol list, and saved as a place in that list. The
 * item type at the end creates items from a command or from a modal list of functions.
 */
#include "plotsel/zolt_item.h"

#include <algorithm>
#include <utility>

#include "base/app.h"
#include "base/command.h"
#include "base/message.h"
#include "base/savestream.h"
#include "devices/gui_dialog.h"
#include "model/zolt_value.h"
#include "view/view_port.h"
#include "view/view_window.h"
#include "zolt/zolt_interpreter.h"
#include "zolt/zolt_intrinsics.h"

namespace {

// One pointer serves the whole program, so only one item's function can be running at a time,
// whichever view it belongs to.
ZoltPlotItem* g_current = nullptr;

// The scripting level of the program's interpreter, or none.
ZoltInterpreter* ProgramZolt(CommandType** interp = nullptr) {
  // The main interpreter is handed out through interp even when the result is null; a non-null
  // result means that interp is non-null too, which Draw relies on.
  auto* app = dynamic_cast<GuiApplication*>(TheApplication());
  CommandType* main = app ? app->Interpreter() : nullptr;
  if (interp) *interp = main;
  return main ? dynamic_cast<ZoltInterpreter*>(main->Script()) : nullptr;
}

// The symbol at a 1-based place of the symbol list, or none.
ZoltSymbol* SymbolAt(uint32_t index) {
  // Inverse of PlaceOf: the third symbol has place 3, and 0 or a place past the end gives null.
  ZoltInterpreter* zolt = ProgramZolt();
  if (!zolt || index == 0) return nullptr;
  uint32_t i = 0;
  for (LinkListNode* n : zolt->State().symbols.List())
    if (++i == index) return static_cast<ZoltSymbol*>(n);
  return nullptr;
}

// The symbol's 1-based place in the symbol list; 0 when it is not there.
uint32_t PlaceOf(const ZoltSymbol* symbol) {
  // Compares addresses only and never reads through the pointer, so it can be asked about a symbol
  // that has left the list.
  ZoltInterpreter* zolt = ProgramZolt();
  if (!zolt || !symbol) return 0;
  uint32_t i = 0;
  for (LinkListNode* n : zolt->State().symbols.List()) {
    ++i;
    if (n == symbol) return i;
  }
  return 0;
}

// Clears the current item however the function's run ends: an item left
// current would refuse every later drawing as recursive.
class CurrentGuard {
 public:
  // If SetCurrent throws, the guard was never constructed and its destructor does not run, so the
  // outer item whose function is running stays current.
  explicit CurrentGuard(ZoltPlotItem* item) { ZoltPlotItem::SetCurrent(item); }
  // Writes the pointer directly, because SetCurrent throws whenever an item is current, even when
  // given null.
  ~CurrentGuard() { g_current = nullptr; }
  CurrentGuard(const CurrentGuard&) = delete;
  CurrentGuard& operator=(const CurrentGuard&) = delete;
};

[[noreturn]] void Illegal(const char* text) { throw ZoltExcept(text); }

// The array an argument refers to: a symbol holding an array, or an array.
const ZoltArray& ArrayArgument(const ZoltValue& v) {
  // Follows one reference only: a symbol whose value is itself a reference is refused. The result
  // refers to the array held by the symbol or argument, not to a copy.
  const ZoltArray* array = nullptr;
  if (v.TypeTag() == ZoltValue::kReference && v.Node()) {
    const ZoltValue& held = static_cast<ZoltSymbol*>(v.Node())->value;
    if (held.TypeTag() == ZoltValue::kArray) array = held.Array();
  } else if (v.TypeTag() == ZoltValue::kArray) {
    array = v.Array();
  }
  if (!array) Illegal("Illegal argument to ZOLT plotting function");
  return *array;
}

int32_t IntArgument(const ZoltValue& v) { return v.GetInt(kZoltIntMin, kZoltIntMax); }

}  // namespace

ZoltPlotItem::ZoltPlotItem(ViewPort* owner, ZoltSymbol* symbol) : PlotItemBase(owner, 5, 16), symbol_(symbol) {}

ZoltPlotItem::~ZoltPlotItem() {
  // Keeps the pointer from outliving an item destroyed while it is current.
  if (g_current == this) g_current = nullptr;
}

ZoltPlotItem* ZoltPlotItem::Current() { return g_current; }

void ZoltPlotItem::SetCurrent(ZoltPlotItem* item) {
  // The test does not compare items, so an item whose function causes its own redraw is refused as
  // well.
  if (g_current) throw ZoltExcept("Recursive ZOLT function plotting");
  g_current = item;
}

String ZoltPlotItem::DisplayName() const { return symbol_ ? "Zolt: " + symbol_->name : String("Zolt..."); }

bool ZoltPlotItem::SymbolDefined() const { return symbol_ && PlaceOf(symbol_) != 0; }

void ZoltPlotItem::Draw(int32_t changeMask) {
  DrawLegend(changeMask);
  if (!symbol_) return;
  CommandType* interp = nullptr;
  ZoltInterpreter* zolt = ProgramZolt(&interp);
  // A symbol the scripting level no longer holds is not run.
  if (!zolt || !SymbolDefined()) return;
  // Set only after the symbol is known to be listed; symbol_->function is read after that check
  // for the same reason.
  CurrentGuard current(this);
  if (!symbol_->function) return;
  // Each run starts from the item's own line style, width 0, its first colour and a font scaled to
  // the window, so pen and font settings left by the previous run do not carry over.
  state_.SetPen(LineStyle());
  state_.SetPenWidth(0);
  SetPen(GetColorIndex(0));
  if (ViewWindow* w = Window()) {
    const PixelSize size = w->Size();
    FontDesc font(size.width / 40, size.height / 28, 0, 0);
    w->SetFont(font, &state_);
  }
  // A COMMAND block of the function that fails leaves its lines as the
  // interpreter's input and its line as the one being read. The view reports
  // the error and goes on with the command that drew: that command's line
  // and the lines typed after it are given back.
  const int depth = interp->SourceDepth();
  // Depth and line are taken before the run because the catch block needs the values from before
  // it; a run that ends normally uses neither.
  CommandType::LineState line = interp->SaveLine();
  try {
    zolt->Execute(*interp, symbol_->function);
  } catch (...) {
    while (interp->SourceDepth() > depth) interp->PopSource();
    interp->RestoreLine(std::move(line));
    throw;
  }
}

void ZoltPlotItem::Copy(const PlotItemBase& other) {
  PlotItemBase::Copy(other);
  // The copy shares the symbol, which the item does not own; from an item of another type only the
  // base part is taken.
  if (auto* o = dynamic_cast<const ZoltPlotItem*>(&other)) symbol_ = o->symbol_;
}

void ZoltPlotItem::Save(SaveStream& s) const {
  PlotItemBase::Save(s);
  s.WriteU32(PlaceOf(symbol_));
}

void ZoltPlotItem::Restore(SaveStream& s) {
  PlotItemBase::Restore(s);
  // Only the place is known here. The symbol stays null until RemapPointers looks it up, and a
  // Draw before then gives just the legend.
  savedIndex_ = s.ReadU32();
  symbol_ = nullptr;
}

void ZoltPlotItem::RemapPointers() {
  PlotItemBase::RemapPointers();
  // The lookup goes purely by position, so it finds the right function only if the symbol list has
  // the same order as when the item was saved. Place 0 gives no symbol.
  symbol_ = SymbolAt(savedIndex_);
  savedIndex_ = 0;
}

// ---------------------------------------------------------------------------
// The drawing operations

Vec3 ZoltPlotItem::Point(const ZoltValue& argument) const {
  const ZoltArray& a = ArrayArgument(argument);
  if (a.Dimensions() != 1) Illegal("ZOLT Plotting argument of illegal dimension");
  if (a.Size(0) != 3) Illegal("ZOLT array argument of illegal size");
  return {a.At(0).GetFloat(), a.At(1).GetFloat(), a.At(2).GetFloat()};
}

void ZoltPlotItem::Points(const ZoltValue& argument, int32_t n) {
  const ZoltArray& a = ArrayArgument(argument);
  if (a.Dimensions() != 2) Illegal("ZOLT Plotting argument of illegal dimension");
  if (a.Size(0) != 3) Illegal("ZOLT array argument of illegal size");
  if (a.Size(1) < n) Illegal("Polygon array not large enough");
  // n must not be negative, since the size check above would let it through and the cast would
  // make it huge; both callers leave at n <= 2 first.
  points_.resize(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    // The three coordinates of a point lie next to each other: point 3 is read from elements 9, 10
    // and 11.
    const uint32_t at = uint32_t(i) * 3;
    points_[size_t(i)] = {a.At(at).GetFloat(), a.At(at + 1).GetFloat(), a.At(at + 2).GetFloat()};
  }
}

void ZoltPlotItem::DrawOperation(int code, ZoltValue* a) {
  // The window may be null. Most cases read their arguments before testing it, so a bad argument
  // throws even when nothing can be drawn. The number of arguments is not checked here: the caller
  // must supply as many as the operation reads.
  ViewWindow* w = Window();
  switch (code) {
    case 0:  // set_color
      SetPen(GetColorIndex(uint32_t(IntArgument(a[0]))));
      break;
    case 1:  // set_line_width
      state_.SetPenWidth(IntArgument(a[0]));
      break;
    case 2:  // set_dash_pattern
      state_.SetPen(PredefinedLineStyle(IntArgument(a[0])));
      break;
    case 3: {  // draw_line
      const Vec3 from = Point(a[0]), to = Point(a[1]);
      DrawModelLine(from, to);
      break;
    }
    case 4: {  // draw_rect
      const Vec3 p = Point(a[0]), q = Point(a[1]);
      if (!w || !w->CanDraw()) break;
      // Only the two corners are projected, so the result is upright on the screen whatever the
      // view direction. The corners may come in any order: device points (80, 20) and (30, 60)
      // give the rectangle 30, 20, 80, 60.
      const PixelPoint c1 = w->ToDevice(ToScreen(p)), c2 = w->ToDevice(ToScreen(q));
      const PixelRect r{std::min(c1.x, c2.x), std::min(c1.y, c2.y), std::max(c1.x, c2.x), std::max(c1.y, c2.y)};
      w->DrawRect(r, &state_);
      break;
    }
    case 5: {  // draw_poly
      const int32_t n = IntArgument(a[1]);
      // Fewer than three points draw nothing, and the array is then not checked either.
      if (n <= 2) break;
      Points(a[0], n);
      const bool closed = IntArgument(a[2]) != 0;
      if (w) w->DrawPolyline(points_.data(), n, closed, &state_);
      break;
    }
    case 6:     // draw_circle
    case 10: {  // fill_circle
      const Vec3 c = Point(a[0]);
      double r = a[1].GetFloat();
      if (!w) break;
      DVect2 p;
      // The radius is passed by address along with the centre, and the circle is drawn with the
      // value Project leaves in it.
      w->Project(c, p, &r);
      if (code == 6)
        w->DrawCircle(p, r, &state_);
      else
        w->FillCircle(p, r, &state_);
      break;
    }
    case 9: {  // fill_poly
      const int32_t n = IntArgument(a[1]);
      if (n <= 2) break;
      Points(a[0], n);
      if (w) w->FillPolygon(points_.data(), n, &state_);
      break;
    }
    case 11: {  // draw_string
      const Vec3 p = Point(a[0]);
      const String text = a[1].GetString();
      if (!w) break;
      // Only the horizontal alignment changes for this string; the vertical one is passed back as
      // it stands, and the horizontal one is set to 0 afterwards.
      state_.SetTextAlign(state_.VerticalAlign(), 2);
      w->TextAt(ToScreen(p), text, &state_);
      state_.SetTextAlign(state_.VerticalAlign(), 0);
      break;
    }
    case 12: {  // set_rgb
      const double r = a[0].GetFloat(), g = a[1].GetFloat(), b = a[2].GetFloat();
      // The last component is the mean of the three: 0.9, 0.6 and 0.3 give 0.6.
      SetPen(Match(Color(r, g, b, 0, (r + g + b) / 3.0)));
      break;
    }
    case 13: {  // set_fontsize
      const double s = a[0].GetFloat();
      if (!w) break;
      const PixelSize size = w->Size();
      // The size is relative to the window: 1 gives a fortieth of its width and a twenty-eighth of
      // its height, the proportions of the font Draw starts with, and 2 doubles both.
      FontDesc font(FontDesc::Size(size.width * s * 0.025), FontDesc::Size(size.height * s / 28), 0, 0);
      font.faceName = "Arial";
      w->SetFont(font, &state_);
      break;
    }
    case 14:  // move_to
      MoveTo(Point(a[0]));
      break;
    case 15:  // line_to
      LineTo(Point(a[0]));
      break;
    default:  // draw_arc, fill_rect and codes beyond: nothing
      break;
  }
}

int32_t ZoltPlotIntrinsic(int code, ZoltValue* arguments) {
  // Bad arguments do not show in the return value: they leave DrawOperation as a ZoltExcept.
  ZoltPlotItem* item = ZoltPlotItem::Current();
  if (!item) return 1;
  if (ViewPort* view = item->Owner()) view->PollKey();
  item->DrawOperation(code, arguments);
  return 0;
}

// ---------------------------------------------------------------------------
// The type: "zolt" and a function's name, or the menu's choice of the
// functions that draw

namespace {

constexpr int32_t kZoltMenu = 4101;
constexpr int32_t kFunctionList = 100;

class ZoltItemType : public PlotItemTypeOf<ZoltPlotItem> {
 public:
  ZoltItemType() : PlotItemTypeOf(5, "zolt", kZoltMenu) {}

  PlotItem* CreateFromCommand(CommandType& interp, int& position, ViewPort& view) override {
    int word = 0;
    // Null means the command is not for this type; once the keyword has matched, every failure
    // throws instead.
    if (interp.MatchKeyword("zolt", word, &position) != 0) return nullptr;
    if (!interp.HasToken(&position)) interp.ThrowParamError(CommandType::kMissing, &position);
    // The name is copied before NamedSymbol gets the position to work on, so the message can still
    // quote what was typed.
    const String name = interp.Token(position);
    auto* zolt = dynamic_cast<ZoltInterpreter*>(interp.Script());
    ZoltSymbol* symbol = zolt ? zolt->NamedSymbol(interp, &position) : nullptr;
    if (!symbol) throw ZoltExcept(MessageText("ZOLT symbol '%s' not found", name));
    if (!symbol->function) throw ZoltExcept(MessageText("ZOLT symbol '%s' is not a function", symbol->name));
    return new ZoltPlotItem(&view, symbol);
  }

  // The functions that draw, offered in a list; OK makes the item.
  PlotItem* CreateFromMenu(int32_t id, ViewPort& view) override {
    if (id != kZoltMenu) return nullptr;
    std::vector<ZoltSymbol*> functions;
    if (ZoltInterpreter* zolt = ProgramZolt())
      for (LinkListNode* n : zolt->State().symbols.List()) {
        auto* s = static_cast<ZoltSymbol*>(n);
        if (s->function && ZoltInterpreter::UsesPlotIntrinsics(*s)) functions.push_back(s);
      }
    if (functions.empty()) throw ZoltExcept("No ZOLT drawing functions currently defined");
    ZoltSymbol* chosen = nullptr;
    // The handler captures functions and chosen by reference, which holds because RunModal
    // finishes before this method returns.
    auto handle = [&](GuiDialog& dialog, const DialogEvent& e) {
      if (e.code == DialogEvent::kInitialised) {
        if (auto* list = dynamic_cast<GuiListBox*>(dialog.GetControl(kFunctionList)))
          for (ZoltSymbol* s : functions) list->AddItem(s->name);
        // OK stays disabled until a listed name is selected.
        dialog.EnableItem(1, false);
        return true;
      }
      if (e.code != DialogEvent::kCommand || e.id != kFunctionList) return false;
      if (e.notification == DialogEvent::kSelected || e.notification == DialogEvent::kDoubleClick) {
        const String name = dialog.GetItemText(kFunctionList);
        // Cleared first, so that a text matching no function disables OK again; of several equal
        // names the first in the list wins.
        chosen = nullptr;
        for (ZoltSymbol* s : functions)
          if (!chosen && s->name.CompareString(name) == 0) chosen = s;
        dialog.EnableItem(1, chosen != nullptr);
        if (chosen && e.notification == DialogEvent::kDoubleClick) dialog.End(1);
      }
      return true;
    };
    static const ControlRecord kControls[] = {
        {control_type::kListBox, kFunctionList, 0, 0, 400, 200, nullptr, 0},
        {control_type::kPushButton, 1, 60, 210, 80, 20, "~OK", 0},
        {control_type::kPushButton, 2, 260, 210, 80, 20, "~Cancel", 0},
        {},
    };
    GuiDialog dialog(kControls, 0, handle, "Zolt Drawing Functions");
    // The result code must be tested as well, because Cancel after a selection leaves chosen set.
    if (dialog.RunModal() != 1 || !chosen) return nullptr;
    return new ZoltPlotItem(&view, chosen);
  }
};

}  // namespace

void InstallZoltItem() {
  // Static, so the type is built once and lasts until the program ends, however often this is
  // called.
  static ZoltItemType zolt;
  SetZoltPlotHook(&ZoltPlotIntrinsic);
}
