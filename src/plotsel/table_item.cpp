/*
 * Plots chosen tables as curves of one graph and edits that choice from the command line, a dialog
 * and a save file. The list tables_ is the state they all share: each entry keeps a table number,
 * a style and a window of entries, never a pointer, so each use looks the table up anew and copes
 * with one that is gone. A negative number means the same table with its y values negated. Entry
 * order matters, as the position in tables_ is also the curve index in Draw and the row in the
 * dialog's list. DialogChanges turns a dialog edit back into words that Parse accepts, so the two
 * must change together.
 */
#include "plotsel/table_item.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/app.h"
#include "base/command.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "devices/gui_dialog.h"
#include "view/view_port.h"
#include "zolt/table.h"

TablePlotItem::TablePlotItem(ViewPort* owner) : GraphPlotItem(owner, 4, 16) { defaultStyle_ = kMark; }

// Works in two passes: the first finds the bounds of all runs, which the window and frame need
// before anything is plotted, the second plots the points.
void TablePlotItem::Draw(int32_t changeMask) {
  if (!Window()) return;
  GraphPlotItem::Draw(changeMask);
  Table2List& list = Tables(TheModel());
  // The tables still there, each with its run of entries (0-based, end excluded).
  struct Run {
    Table* table;
    uint32_t first;
    uint32_t last;
    double sign;
  };
  std::vector<Run> runs;
  // The extremes start beyond every value, so that values past 1e20 count.
  double box[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  // Each entry adds exactly one run, with a null table when the lookup fails, so that runs[k] and
  // tables_[k] stay in step.
  for (const Choice& c : tables_) {
    Table* t = list.LookupId(uint32_t(std::abs(c.number)));
    if (!t) {
      runs.push_back({nullptr, 0, 0, 1.0});
      continue;
    }
    // The window counts from 1 with its end included, the run from 0 with its end excluded: begin
    // 3 and end 5 give first 2 and last 5, which are entries 2, 3 and 4. A begin below 1 acts as
    // 1, an end past the table stops at its count, and an end of 0 leaves the run empty.
    const uint32_t first = uint32_t(std::max(c.begin, 1) - 1);
    const uint32_t last = std::min(uint32_t(std::max(c.end, 0)), t->Count());
    const double sign = c.number < 0 ? -1.0 : 1.0;
    runs.push_back({t, first, last, sign});
    // The entries drawn, those that are points (finite x and y) alone.
    double b[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (uint32_t k = first; k < last; ++k) {
      const Table::Point p = t->Entry(k);
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      b[0] = std::min(b[0], p.x);
      b[1] = std::min(b[1], p.y);
      b[2] = std::max(b[2], p.x);
      b[3] = std::max(b[3], p.y);
    }
    // Negating the values swaps the ends of the range: y from 2 to 5 becomes -5 to -2.
    if (sign < 0 && b[3] >= b[1]) {
      const double low = b[1];
      b[1] = -b[3];
      b[3] = -low;
    }
    box[0] = std::min(box[0], b[0]);
    box[1] = std::min(box[1], b[1]);
    box[2] = std::max(box[2], b[2]);
    box[3] = std::max(box[3], b[3]);
  }
  // An axis without values gets the bounds that mean no data to the frame.
  for (int axis = 0; axis < 2; ++axis)
    if (box[axis] > box[axis + 2]) {
      box[axis] = 1e20;
      box[axis + 2] = -1e20;
    }
  FixLimits(box);
  SetWindow(box[0], box[1], box[2], box[3]);
  DrawFrame(ForegroundIndex());
  SetClip();
  for (size_t k = 0; k < runs.size(); ++k) {
    ColorRef colour;
    LineStyle style;
    int width;
    EntryPen(uint32_t(k), colour, style, width);
    const String name =
        runs[k].table ? IntToString(int32_t(runs[k].table->Id())) + " " + runs[k].table->Name() : String();
    // A missing table still gets a curve, with an empty name, because PlotPoint below addresses
    // curves by index; skipping it would shift the points of later tables onto the wrong curve and
    // pen.
    AddCurve(name, tables_[k].style, colour, style, width);
  }
  for (size_t k = 0; k < runs.size(); ++k) {
    const Run& r = runs[k];
    if (!r.table) continue;
    for (uint32_t i = r.first; i < r.last; ++i) {
      const Table::Point p = r.table->Entry(i);
      PlotPoint(int(k), p.x, r.sign * p.y, 255);
    }
  }
  WriteCurveLegend();
  Window()->SetClipRect(nullptr);
}

// An item of another kind passes on only what the base class copies, and the tables here stay as
// they were.
void TablePlotItem::Copy(const PlotItemBase& other) {
  GraphPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const TablePlotItem*>(&other)) tables_ = o->tables_;
}

// The word's position in the keyword string carries the meaning: "line", "mark" and "both" are 2
// to 4 and become styles 1 to 3, so the order of the string must not change. All but "new" act on
// the table added last; with no table they are accepted without effect.
int TablePlotItem::ParseChoiceWord(CommandType& interp) {
  int word = 0;
  const int code = interp.MatchKeyword("new line mark both begin end ", word);
  if (code != CommandType::kOk) return code;
  if (word == 1) {
    tables_.clear();
    return 0;
  }
  if (word <= 4) {
    if (!tables_.empty()) tables_.back().style = uint8_t(word - 1);
    return 0;
  }
  // The number is read before the check for a table, so it is consumed even when there is nothing
  // to set.
  const int32_t n = interp.GetInt();
  if (!tables_.empty()) (word == 5 ? tables_.back().begin : tables_.back().end) = n;
  return 0;
}

// The base class has the first say, then a table number, then a table name, and last the style and
// window words. A table named "line" is therefore taken as a table, not as a style. Only a number
// can carry the minus sign that negates y.
int TablePlotItem::Parse(CommandType& interp) {
  const int code = GraphPlotItem::Parse(interp);
  if (code == 0) return 0;
  if (!interp.HasToken()) return code;
  int32_t n = 0;
  if (interp.CheckInteger(&n) == CommandType::kOk) {
    Tables(TheModel()).FindById(uint32_t(std::abs(n)));
    tables_.push_back({n, kDefault, 1, kLastEntry});
    return 0;
  }
  // A table's name, else one of the words of the last table.
  const String word = interp.Token();
  if (Table* t = Tables(TheModel()).LookupName(word)) {
    tables_.push_back({int32_t(t->Id()), kDefault, 1, kLastEntry});
    ++interp.TokenIndex();
    // The name is taken: a word after it that is not one of the table's
    // is left for the next round.
    if (interp.HasToken()) ParseChoiceWord(interp);
    return 0;
  }
  return ParseChoiceWord(interp);
}

void TablePlotItem::List(TextOStream& out) {
  GraphPlotItem::List(out);
  out << "      Tables : ";
  bool first = true;
  for (const Choice& c : tables_) {
    if (!first) out << "               ";
    first = false;
    const Table* t = Tables(TheModel()).LookupId(uint32_t(std::abs(c.number)));
    out << IntToString(c.number).str() << " " << (t ? t->Name().str() : std::string()) << " " << StyleName(c.style);
    // Only a window that narrows the table is listed; a begin of 1 or less draws from the first
    // entry anyway.
    if (c.begin > 1) out << " begin " << IntToString(c.begin).str();
    if (c.end < kLastEntry) out << " end " << IntToString(c.end).str();
    out << "\n";
  }
  if (tables_.empty()) out << "\n";
}

void TablePlotItem::Save(SaveStream& s) const {
  GraphPlotItem::Save(s);
  s.WriteU32(uint32_t(tables_.size()));
  // Each entry takes 4 + 1 + 4 + 4 = 13 bytes; Restore reads the same fields in this order and
  // counts on that size.
  for (const Choice& c : tables_) {
    s.WriteI32(c.number);
    s.WriteU8(c.style);
    s.WriteI32(c.begin);
    s.WriteI32(c.end);
  }
}

// Files before format version 16 hold no tables.
void TablePlotItem::Restore(SaveStream& s) {
  // Emptied before anything is read, so that an older file leaves no tables rather than the
  // earlier choice.
  tables_.clear();
  GraphPlotItem::Restore(s);
  if (CurrentRestoreVersions().format < 16) return;
  const uint32_t count = s.ReadU32();
  // The count is tested against the data left before the loop relies on it: 3 tables need 39
  // bytes. The 64-bit product keeps a huge count from wrapping round to a small size.
  s.CheckAvailable(uint64_t(count) * 13);
  for (uint32_t i = 0; i < count; ++i) {
    Choice c;
    c.number = s.ReadI32();
    c.style = s.ReadU8();
    c.begin = s.ReadI32();
    c.end = s.ReadI32();
    if (c.style > kBoth) s.ReadFailure();
    tables_.push_back(c);
  }
}

namespace {

// The controls of the table graph, after the frame's.
constexpr int32_t kAdd = 400, kSub = 401, kChosen = 402, kFirstStyle = 403;

String TableRow(int32_t number, const Table* t) { return IntToString(number) + " " + (t ? t->Name() : String()); }

// "Get Table": every table of the list; true and the chosen one's number.
bool ChooseTable(const Table2List& list, uint32_t& number) {
  // Each row carries the table's id beside its text, because a position in the list need not equal
  // an id. When the choice fails, number is left untouched.
  std::vector<std::pair<String, int32_t>> rows;
  for (int32_t i = 1; i <= int32_t(list.Count()); ++i) {
    const Table& t = list.At(i);
    rows.emplace_back(TableRow(int32_t(t.Id()), &t), int32_t(t.Id()));
  }
  int32_t chosen = 0;
  if (!ChooseListRow("Get Table", rows, chosen)) return false;
  number = uint32_t(chosen);
  return true;
}

// The row selected in the list, -1 for none.
int32_t SelectedRow(GuiDialog& d) {
  auto* list = dynamic_cast<GuiListBox*>(d.GetControl(kChosen, control_type::kListBox));
  if (!list) return -1;
  const int32_t row = list->GetState();
  return row >= 0 && row < list->Count() ? row : -1;
}

}  // namespace

void TablePlotItem::BuildDialog(GuiDialog& d) {
  using namespace control_type;
  GraphPlotItem::BuildDialog(d);
  const PixelPoint o = NextDialogOrigin(10);
  d.AddControl(kPushButton, kAdd, o.x, o.y, 110, 20, "~Add", 3);
  d.AddControl(kPushButton, kSub, o.x + 120, o.y, 110, 20, "~Sub", 1);
  d.AddControl(kListBox, kChosen, o.x, o.y + 25, 230, 100, String(), 3);
  const char* const styles[] = {"Line", "Mark", "Both"};
  // The ids run on from kFirstStyle in the order of the styles; ShowStyle and OnDialog compute the
  // style from the id.
  for (int i = 0; i < 3; ++i)
    d.AddControl(kRadioButton, kFirstStyle + i, o.x + 250, o.y + 20 * i, 230, 15, styles[i], i == 0 ? 3 : 2);
  SetDialogExtent(o.x, o.y, o.x + 480, o.y + 125);
}

void TablePlotItem::ShowTables(GuiDialog& d, int32_t selected) const {
  auto* list = dynamic_cast<GuiListBox*>(d.GetControl(kChosen, control_type::kListBox));
  if (!list) return;
  list->Clear();
  for (const Choice& c : tables_)
    list->AddItem(TableRow(c.number, Tables(TheModel()).LookupId(uint32_t(std::abs(c.number)))));
  if (selected >= 0 && selected < list->Count()) list->Select(selected, true);
  // Comes last, since it reads the selection just made in the refilled list.
  ShowStyle(d);
}

// The style of the selected table; disabled with none.
void TablePlotItem::ShowStyle(GuiDialog& d) const {
  const int32_t row = SelectedRow(d);
  const bool on = row >= 0 && size_t(row) < tables_.size();
  d.EnableItemRange(kFirstStyle, kFirstStyle + 2, on);
  d.EnableItem(kSub, on);
  // Button i stands for style i + 1. A table whose style is none of the three shows all buttons
  // off.
  for (int i = 0; i < 3; ++i) d.SetItemState(kFirstStyle + i, on && tables_[size_t(row)].style == uint8_t(i + 1));
}

int TablePlotItem::OnDialog(GuiDialog& d, const DialogEvent& e) {
  if (e.code == DialogEvent::kInitialised) {
    ShowTables(d, tables_.empty() ? -1 : 0);
    return GraphPlotItem::OnDialog(d, e);
  }
  if (e.code != DialogEvent::kCommand) return GraphPlotItem::OnDialog(d, e);
  const int32_t row = SelectedRow(d);
  switch (e.id) {
    case kAdd: {
      uint32_t number = 0;
      if (!ChooseTable(Tables(TheModel()), number)) return 1;
      // A table already chosen, negated or not, is selected instead of being added twice.
      auto at = std::find_if(tables_.begin(), tables_.end(),
                             [number](const Choice& c) { return uint32_t(std::abs(c.number)) == number; });
      if (at == tables_.end()) at = tables_.insert(tables_.end(), {int32_t(number), kBoth, 1, kLastEntry});
      ShowTables(d, int32_t(at - tables_.begin()));
      return 1;
    }
    case kSub:
      if (row < 0) return 1;
      tables_.erase(tables_.begin() + row);
      // The selection stays on the same row, or moves up when the last row went: removing row 2 of
      // three selects row 1. Once the list is empty this gives -1, no selection.
      ShowTables(d, std::min(row, int32_t(tables_.size()) - 1));
      return 1;
    case kChosen:
      ShowStyle(d);
      return 1;
    default:
      break;
  }
  if (e.id >= kFirstStyle && e.id < kFirstStyle + 3) {
    if (row >= 0) tables_[size_t(row)].style = uint8_t(e.id - kFirstStyle + 1);
    ShowStyle(d);
    return 1;
  }
  return GraphPlotItem::OnDialog(d, e);
}

// Tables can only be added on the line, and a style set only for the last
// one: an edit that goes further starts the choice anew ("new") and names
// every table with its style and window again.
void TablePlotItem::DialogChanges(const PlotItemBase& work, std::string& words) const {
  GraphPlotItem::DialogChanges(work, words);
  auto* w = dynamic_cast<const TablePlotItem*>(&work);
  if (!w) return;
  const std::vector<Choice>& theirs = w->tables_;
  // Style is left out of the comparison, as a change of style alone may still be expressed without
  // starting anew.
  auto same = [](const Choice& a, const Choice& b) {
    return a.number == b.number && a.begin == b.begin && a.end == b.end;
  };
  // The number goes first because Parse applies the style and window words to the table added
  // last.
  auto choiceWords = [&](const Choice& c, bool window) {
    AddDialogWord(words, IntToString(c.number).str());
    if (c.style >= kLine && c.style <= kBoth) AddDialogWord(words, StyleName(c.style));
    if (window && c.begin != 1) AddDialogWord(words, "begin " + IntToString(c.begin).str());
    if (window && c.end != kLastEntry) AddDialogWord(words, "end " + IntToString(c.end).str());
  };
  // True when the edit kept all the old tables in place and at most added some at the end. Going
  // from 3, 5 to 3, 5, 7 needs only the words for 7; removing 5 fails here and leads to "new".
  bool prefix = theirs.size() >= tables_.size();
  for (size_t i = 0; prefix && i < tables_.size(); ++i) prefix = same(tables_[i], theirs[i]);
  size_t styleChanges = 0;
  for (size_t i = 0; prefix && i < tables_.size(); ++i) styleChanges += tables_[i].style != theirs[i].style;
  // A single style word is enough only if the last table alone changed style and none was added.
  // The new style must also be one that has a keyword. Both back() calls are reached only after a
  // style difference was found, so neither list is empty.
  const bool lastOnly =
      styleChanges == 0 || (styleChanges == 1 && theirs.size() == tables_.size() &&
                            tables_.back().style != theirs.back().style && theirs.back().style >= kLine);
  if (prefix && lastOnly) {
    if (styleChanges == 1) AddDialogWord(words, StyleName(theirs.back().style));
    for (size_t i = tables_.size(); i < theirs.size(); ++i) choiceWords(theirs[i], true);
    return;
  }
  AddDialogWord(words, "new");
  for (const Choice& c : theirs) choiceWords(c, true);
}

// The function's static object is built on the first call only, so calling this again registers
// nothing twice.
void InstallGraphItems() { static PlotItemTypeOf<TablePlotItem> table(4, "table ", 4100); }
