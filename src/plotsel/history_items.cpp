/*
 * Provides two plot items: a graph of recorded histories against the step or another history, and
 * labels that show where histories are located in the model. The graph keeps its choice in
 * selection_, which the history module walks sample by sample, while Draw passes each sample to
 * the frame of GraphPlotItem. The locations keep only ids and look them up in the module at each
 * use, with an empty list standing for every history. Both edit their lists through the same
 * control ids and helpers, and both write a dialog's result as command words that their own Parse
 * reads back.
 */
#include "plotsel/history_items.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/app.h"
#include "base/command.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "devices/gui_dialog.h"
#include "view/view_port.h"
#include "view/view_window.h"

// ---------------------------------------------------------------------------
// The history graph

HistoryPlotItem::HistoryPlotItem(ViewPort* owner) : GraphPlotItem(owner, 2, 16) {}

void HistoryPlotItem::Notify(int32_t) { selection_.Refresh(Histories(TheModel())); }

// Follows the order the frame needs: data box, fixed limits, window, axes, clip, curves, points,
// legends. The early return without a window also covers the later uses of Window().
void HistoryPlotItem::Draw(int32_t changeMask) {
  if (!Window()) return;
  GraphPlotItem::Draw(changeMask);
  HistoryModule& module = Histories(TheModel());
  // The selection is refreshed before its entries are counted and measured, so that the count and
  // the box belong to the same state.
  selection_.Refresh(module);
  double box[4];
  selection_.DataBox(module, box);
  FixLimits(box);
  SetWindow(box[0], box[1], box[2], box[3]);
  DrawFrame(ForegroundIndex());
  SetClip();
  const size_t count = selection_.entries.size();
  for (size_t i = 0; i < count; ++i) {
    ColorRef colour;
    LineStyle style;
    int width;
    // Entry i takes pen i and also becomes curve i, because the base's Draw has just emptied the
    // curves. The feeding below relies on this match.
    EntryPen(uint32_t(i), colour, style, width);
    AddCurve(selection_.EntryLabel(i), uint8_t(selection_.entries[i].drawStyle), colour, style, width);
  }
  auto feed = [&](size_t i, uint8_t mask) {
    const HistorySelection::Entry& e = selection_.entries[i];
    // A sample that lacks the entry's value or the x value is passed over without ending the
    // curve, so the line joins the points on either side of it.
    if (e.hasValue && selection_.xHasValue) PlotPoint(int(i), selection_.x, e.value, mask);
  };
  if (ColourOutput()) {
    // One walk through the samples serves all curves, each getting its next point in turn. The
    // mask 255 leaves the choice of line and mark to the curve's own style.
    for (bool more = module.FirstSample(selection_); more; more = module.NextSample(selection_)) {
      owner_->PollKey();
      for (size_t i = 0; i < count; ++i) feed(i, 255);
    }
  } else {
    // Lines of every curve first, then the marks over them.
    for (size_t i = 0; i < count; ++i) {
      // The style is read from the curve and not from the entry, since an entry's 0 for default
      // has been resolved there.
      if (!(curves_[i].style & kLine)) continue;
      for (bool more = module.FirstSample(selection_); more; more = module.NextSample(selection_)) {
        owner_->PollKey();
        feed(i, kLine);
      }
      // Marks the curve as not started, so that the first point of the mark pass is not tested as
      // a segment coming from the last point of the line.
      EndCurve(int(i));
    }
    for (size_t i = 0; i < count; ++i) {
      if (!(curves_[i].style & kMark)) continue;
      for (bool more = module.FirstSample(selection_); more; more = module.NextSample(selection_)) {
        owner_->PollKey();
        feed(i, kMark);
      }
    }
  }
  // The y and x ranges are complete only after all points have been fed, so the legends come last.
  WriteCurveLegend();
  LegendText(" Vs.", ForegroundIndex());
  LegendText("   " + selection_.XLabel(), ForegroundIndex());
  WriteXRangeLegend();
  // The clip belongs to the window, so it is lifted here for whatever is drawn next.
  Window()->SetClipRect(nullptr);
}

void HistoryPlotItem::Copy(const PlotItemBase& other) {
  GraphPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const HistoryPlotItem*>(&other)) selection_.CopyFrom(o->selection_);
}

// Three readers are tried in turn: the frame's keywords, a clause of the selection, then a style
// word. A result other than 0 tells the caller that none of them took the line.
int HistoryPlotItem::Parse(CommandType& interp) {
  const int code = GraphPlotItem::Parse(interp);
  if (code == 0) return 0;
  // With no word left there is nothing more to try, so the base's own result stands.
  if (!interp.HasToken()) return code;
  if (selection_.ParseClause(interp, Histories(TheModel())) == 0) return 0;
  int word = 0;
  const int matched = interp.MatchKeyword("line mark both ", word);
  if (matched != CommandType::kOk) return matched;
  // The style word applies to the history named last, so "mark" after a history changes that one
  // only. With no entry yet the word is accepted and has no effect.
  if (!selection_.entries.empty()) selection_.SetDrawStyle(selection_.entries.size() - 1, uint32_t(word));
  return 0;
}

void HistoryPlotItem::List(TextOStream& out) {
  GraphPlotItem::List(out);
  selection_.List(out);
  out << "     Styles : ";
  for (const HistorySelection::Entry& e : selection_.entries) out << StyleName(uint8_t(e.drawStyle)) << " ";
  out << "\n";
}

void HistoryPlotItem::Save(SaveStream& s) const {
  GraphPlotItem::Save(s);
  selection_.Save(s, Histories(TheModel()));
}

// Files of format version 14 and before hold the frame alone.
void HistoryPlotItem::Restore(SaveStream& s) {
  GraphPlotItem::Restore(s);
  // The reset comes before the version test, so that an old file leaves an empty selection and not
  // the one the item held before.
  selection_.Reset();
  if (CurrentRestoreVersions().format > 14) selection_.Restore(s);
}

void HistoryPlotItem::RemapPointers() {
  GraphPlotItem::RemapPointers();
  selection_.RemapPointers(Histories(TheModel()));
}

// ---------------------------------------------------------------------------
// History locations

HistoryLocationPlotItem::HistoryLocationPlotItem(ViewPort* owner) : PlotItemBase(owner, 3, 16) {
  // Draw filters by both the range and the plane, so both sets of keywords are switched on.
  SetKeywordFlags(kRange | kPlane);
}

void HistoryLocationPlotItem::Draw(int32_t changeMask) {
  DrawLegend(changeMask);
  ViewWindow* w = Window();
  if (!w) return;
  const PixelSize size = w->Size();
  // The text follows the size of the view: 800 by 600 gives a font 11 wide and 15 high.
  FontDesc font(size.width / 67, size.height / 40, 0, 0);
  font.faceName = "Arial";
  w->SetFont(font, &state_);
  state_.SetTextAlign(1, 1);
  state_.SetPen(LineStyle());
  SetPen(GetColorIndex(0));
  HistoryModule& module = Histories(TheModel());
  std::vector<History*> shown;
  // An empty list means all histories, which are found by their number from 1 up to the count.
  // Otherwise the ids are looked up, and one that the module does not find is left out of the
  // drawing but stays in the list.
  if (ids_.empty()) {
    for (uint32_t n = 1; n <= module.Count(); ++n)
      if (History* h = module.FindByNumber(int32_t(n))) shown.push_back(h);
  } else {
    for (uint32_t id : ids_)
      if (History* h = module.FindById(id)) shown.push_back(h);
  }
  for (History* h : shown) {
    double p[3];
    // A history that reports no position has no place to put a label and is skipped.
    if (!h->GetPosition(p)) continue;
    // A range without elements sets no restriction; testing against it would not mean
    // "everything".
    if (range_.ElementCount() > 0 && !range_.IsInAt(p, nullptr)) continue;
    if (planeBits_ != 0) {
      const double d = PlaneDistance({p[0], p[1], p[2]});
      // The tolerance grows with the coordinates, since their rounding error does too: with a
      // largest coordinate of 1000 it is 0.01. The floor of 1e-14 keeps it above 0 at the origin.
      const double tol =
          std::max(9.999999999999999e-6 * std::max({std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])}), 1e-14);
      // The three cases exclude each other: a distance below -tol counts as in front, above tol as
      // behind, and anything between as on the plane. The label is drawn if the bit of its case is
      // set.
      const bool drawn = (d < -tol && (planeBits_ & kInFront)) || (d > tol && (planeBits_ & kBehind)) ||
                         (std::fabs(d) <= tol && (planeBits_ & kOnPlane));
      if (!drawn) continue;
    }
    w->TextAt(ToScreen({p[0], p[1], p[2]}), UIntToString(h->id), &state_);
  }
}

void HistoryLocationPlotItem::Copy(const PlotItemBase& other) {
  PlotItemBase::Copy(other);
  if (auto* o = dynamic_cast<const HistoryLocationPlotItem*>(&other)) ids_ = o->ids_;
}

int HistoryLocationPlotItem::Parse(CommandType& interp) {
  const int code = PlotItemBase::Parse(interp);
  if (code == 0) return 0;
  if (!interp.HasToken()) return code;
  int word = 0;
  // Clearing the list is how "all" is stored, so a later number narrows the display to that single
  // history.
  if (interp.MatchKeyword("all ", word) == CommandType::kOk) {
    ids_.clear();
    return 0;
  }
  int32_t n = 0;
  const int number = interp.CheckNonNegInt(&n);
  if (number != CommandType::kOk) return number;
  // The id is not looked up here. If the module has no such history, Draw skips it and List prints
  // the number without a name.
  ids_.push_back(uint32_t(n));
  return 0;
}

void HistoryLocationPlotItem::List(TextOStream& out) {
  PlotItemBase::List(out);
  out << "  Histories : ";
  if (ids_.empty()) out << "All\n";
  for (size_t i = 0; i < ids_.size(); ++i) {
    // Ids after the first are indented by the width of the heading, 14 characters, so that they
    // stand in one column.
    if (i > 0) out << "              ";
    out << UIntToString(ids_[i]).str();
    if (const History* h = Histories(TheModel()).FindById(ids_[i])) out << " " << h->name.str();
    out << "\n";
  }
}

void HistoryLocationPlotItem::Save(SaveStream& s) const {
  PlotItemBase::Save(s);
  s.WriteU32(uint32_t(ids_.size()));
  for (uint32_t id : ids_) s.WriteU32(id);
}

void HistoryLocationPlotItem::Restore(SaveStream& s) {
  // The loop below appends, so ids already held must go first.
  ids_.clear();
  PlotItemBase::Restore(s);
  const uint32_t count = s.ReadU32();
  // The bytes are checked before the loop, so a damaged count does not fill memory. The product is
  // taken in 64 bits: a count of 2^30 would give 0 in 32 bits and pass.
  s.CheckAvailable(uint64_t(count) * 4);
  for (uint32_t i = 0; i < count; ++i) ids_.push_back(s.ReadU32());
}

// ---------------------------------------------------------------------------
// The settings dialogs

namespace {

// The controls of the history graph (after the frame's) and of the
// history locations (after the common ones).
constexpr int32_t kAdd = 400, kSub = 401, kEntries = 402, kFirstEntryStyle = 403, kEntryReverse = 407,
                  kVersusGroup = 408, kStep = 409, kVersusHistory = 410, kVersusText = 411, kChange = 412,
                  kVersusReverse = 413;

String HistoryRow(const History& h) { return UIntToString(h.id).str() + " " + h.name.str(); }

// "Get History": every history of the module; the chosen one or none.
History* ChooseHistory(const HistoryModule& module) {
  std::vector<std::pair<String, int32_t>> rows;
  // Each row carries the index of its history in the module, which turns the chosen row back into
  // a pointer below.
  for (size_t i = 0; i < module.Count(); ++i) rows.emplace_back(HistoryRow(*module.At(i)), int32_t(i));
  int32_t chosen = 0;
  // A cancelled chooser gives null, which callers take as no change.
  if (!ChooseListRow("Get History", rows, chosen)) return nullptr;
  return module.At(size_t(chosen));
}

// Null when the dialog has no such control or it is no list box, so callers test the result before
// use.
GuiListBox* ListOf(GuiDialog& d) { return dynamic_cast<GuiListBox*>(d.GetControl(kEntries, control_type::kListBox)); }

// The row selected in the list, -1 for none.
int32_t SelectedRow(GuiDialog& d) {
  GuiListBox* list = ListOf(d);
  if (!list) return -1;
  const int32_t row = list->GetState();
  // A state outside the rows is reduced to -1, so callers need to test only for a negative row.
  return row >= 0 && row < list->Count() ? row : -1;
}

// A reversed history is written with a minus before its id, so 3 becomes "-3". The pointer must
// not be null.
std::string SignedId(const History* h, bool reversed) { return (reversed ? "-" : "") + UIntToString(h->id).str(); }

}  // namespace

void HistoryPlotItem::BuildDialog(GuiDialog& d) {
  using namespace control_type;
  GraphPlotItem::BuildDialog(d);
  const PixelPoint o = NextDialogOrigin(10);
  d.AddControl(kPushButton, kAdd, o.x, o.y, 110, 20, "~Add", 3);
  d.AddControl(kPushButton, kSub, o.x + 120, o.y, 110, 20, "~Sub", 1);
  d.AddControl(kListBox, kEntries, o.x, o.y + 25, 230, 100, String(), 3);
  // The place in this array is the entry's drawStyle, from 0 for default to 3 for both. The
  // frame's own style buttons have no default and start at 1.
  const char* const styles[] = {"Default", "Hist Line", "Hist Mark", "Hist Both"};
  for (int i = 0; i < 4; ++i)
    d.AddControl(kRadioButton, kFirstEntryStyle + i, o.x + 250, o.y + 20 * i, 230, 15, styles[i], i == 0 ? 3 : 2);
  d.AddControl(kCheckBox, kEntryReverse, o.x + 250, o.y + 80, 230, 15, "Reverse", 1);
  d.AddControl(kStatic, kVersusGroup, o.x + 500, o.y, 230, 15, "Versus...", 0);
  d.AddControl(kRadioButton, kStep, o.x + 500, o.y + 20, 110, 15, "Step", 3);
  d.AddControl(kRadioButton, kVersusHistory, o.x + 620, o.y + 20, 110, 15, "History", 2);
  d.AddControl(kStatic, kVersusText, o.x + 500, o.y + 40, 230, 15, String(), 0);
  d.AddControl(kPushButton, kChange, o.x + 500, o.y + 60, 110, 20, "~Change", 1);
  d.AddControl(kCheckBox, kVersusReverse, o.x + 620, o.y + 60, 110, 15, "Reverse", 1);
  SetDialogExtent(o.x, o.y, o.x + 730, o.y + 125);
}

// Rebuilds the whole list from the entries, so row n is always entry n, which the event handling
// relies on. A selected value outside the list, such as -1, leaves no row chosen, and ShowEntry
// then disables the entry's controls.
void HistoryPlotItem::ShowEntries(GuiDialog& d, int32_t selected) const {
  GuiListBox* list = ListOf(d);
  if (!list) return;
  list->Clear();
  for (const HistorySelection::Entry& e : selection_.entries) list->AddItem(HistoryRow(*e.history));
  if (selected >= 0 && selected < list->Count()) list->Select(selected, true);
  ShowEntry(d);
}

// The style and sign of the selected entry; disabled with none.
void HistoryPlotItem::ShowEntry(GuiDialog& d) const {
  const int32_t row = SelectedRow(d);
  const bool on = row >= 0 && size_t(row) < selection_.entries.size();
  // The range covers the ids 403 to 407, the four style buttons and the reverse box, so these must
  // stay consecutive.
  d.EnableItemRange(kFirstEntryStyle, kEntryReverse, on);
  d.EnableItem(kSub, on);
  const HistorySelection::Entry* e = on ? &selection_.entries[size_t(row)] : nullptr;
  for (int i = 0; i < 4; ++i) d.SetItemState(kFirstEntryStyle + i, e && e->drawStyle == uint32_t(i));
  d.SetItemState(kEntryReverse, e && e->reversed);
}

void HistoryPlotItem::ShowVersus(GuiDialog& d) const {
  d.SetItemState(kStep, selection_.versus == nullptr);
  d.SetItemState(kVersusHistory, selection_.versus != nullptr);
  // While Step is chosen, the text still names the history last used, since that is the one the
  // History button would bring back.
  const History* shown = selection_.versus ? selection_.versus : lastVersus_;
  d.SetItemText(kVersusText, shown ? HistoryRow(*shown) : String());
  d.SetItemState(kVersusReverse, selection_.versusReversed != 0);
}

int HistoryPlotItem::OnDialog(GuiDialog& d, const DialogEvent& e) {
  if (e.code == DialogEvent::kInitialised) {
    // A history remembered from an earlier dialog is forgotten, so the History button cannot bring
    // back a stale choice.
    lastVersus_ = nullptr;
    ShowEntries(d, selection_.entries.empty() ? -1 : 0);
    ShowVersus(d);
    return GraphPlotItem::OnDialog(d, e);
  }
  if (e.code != DialogEvent::kCommand) return GraphPlotItem::OnDialog(d, e);
  const int32_t row = SelectedRow(d);
  switch (e.id) {
    case kAdd: {
      History* h = ChooseHistory(Histories(TheModel()));
      if (!h) return 1;
      // A history is listed only once from here: choosing one that is already present just selects
      // its row.
      auto at = std::find_if(selection_.entries.begin(), selection_.entries.end(),
                             [h](const HistorySelection::Entry& x) { return x.history == h; });
      if (at == selection_.entries.end()) {
        HistorySelection::Entry entry;
        entry.history = h;
        selection_.entries.push_back(entry);
        // Adding an element can move the vector's storage, so the iterator is taken again
        // afterwards.
        at = selection_.entries.end() - 1;
      }
      ShowEntries(d, int32_t(at - selection_.entries.begin()));
      return 1;
    }
    case kSub:
      if (row < 0) return 1;
      selection_.entries.erase(selection_.entries.begin() + row);
      // The row that moves up is selected next. Removing row 2 of three selects row 1, and
      // removing the only row gives -1, so nothing is selected.
      ShowEntries(d, std::min(row, int32_t(selection_.entries.size()) - 1));
      return 1;
    case kEntries:
      ShowEntry(d);
      return 1;
    case kEntryReverse:
      if (row >= 0) selection_.entries[size_t(row)].reversed ^= 1;
      ShowEntry(d);
      return 1;
    case kStep:
      // The x history is remembered before it is cleared. The test keeps a second press of Step
      // from losing it.
      if (selection_.versus) lastVersus_ = selection_.versus;
      selection_.versus = nullptr;
      ShowVersus(d);
      return 1;
    case kVersusHistory:
      // If no history is remembered the pointer stays null, and ShowVersus sets the buttons back
      // to Step.
      if (!selection_.versus) selection_.versus = lastVersus_;
      ShowVersus(d);
      return 1;
    case kChange:
      if (History* h = ChooseHistory(Histories(TheModel()))) {
        selection_.versus = h;
        // The new x history takes the sign the check box shows at the moment, so the display and
        // the data agree.
        selection_.versusReversed = d.GetItemState(kVersusReverse) != 0;
      }
      ShowVersus(d);
      return 1;
    case kVersusReverse:
      selection_.versusReversed ^= 1;
      ShowVersus(d);
      return 1;
    default:
      break;
  }
  if (e.id >= kFirstEntryStyle && e.id < kFirstEntryStyle + 4) {
    if (row >= 0) selection_.entries[size_t(row)].drawStyle = uint32_t(e.id - kFirstEntryStyle);
    ShowEntry(d);
    return 1;
  }
  return GraphPlotItem::OnDialog(d, e);
}

// Histories can only be added on the line, and a style set only for the
// last one: an edit that goes further starts the selection anew ("new")
// and names every entry, its window and its x quantity again.
void HistoryPlotItem::DialogChanges(const PlotItemBase& work, std::string& words) const {
  GraphPlotItem::DialogChanges(work, words);
  auto* w = dynamic_cast<const HistoryPlotItem*>(&work);
  if (!w) return;
  const auto& mine = selection_.entries;
  const auto& theirs = w->selection_.entries;
  // The style is left out of this comparison because a changed style can sometimes be put on the
  // line without starting anew; it is counted separately below.
  auto same = [](const HistorySelection::Entry& a, const HistorySelection::Entry& b) {
    return a.history == b.history && a.reversed == b.reversed;
  };
  auto entryWords = [&](const HistorySelection::Entry& x) {
    AddDialogWord(words, SignedId(x.history, x.reversed));
    if (x.drawStyle >= 1 && x.drawStyle <= 3) AddDialogWord(words, StyleName(uint8_t(x.drawStyle)));
  };
  const HistorySelection& ws = w->selection_;
  // The short form works only if the old entries all remain, in order, at the front of the new
  // list. From 1, 2 to 1, 2, 5 the line just adds "5"; dropping 1 or swapping the two needs the
  // long form.
  bool prefix = theirs.size() >= mine.size();
  for (size_t i = 0; prefix && i < mine.size(); ++i) prefix = same(mine[i], theirs[i]);
  // Only the last kept entry's style may change on the line, and only to a style that has a word.
  size_t styleChanges = 0;
  for (size_t i = 0; prefix && i < mine.size(); ++i)
    if (mine[i].drawStyle != theirs[i].drawStyle) ++styleChanges;
  // A style word reaches only the last entry, so the change must be there and nothing may be
  // appended as well. The count of 1 is tested first, which also ensures that back() is not called
  // on an empty list.
  const bool lastOnly =
      styleChanges == 0 || (styleChanges == 1 && theirs.size() == mine.size() &&
                            mine.back().drawStyle != theirs.back().drawStyle && theirs.back().drawStyle >= 1);
  // The sign matters only when there is an x history to apply it to.
  const bool versusChanged =
      ws.versus != selection_.versus || (ws.versus && ws.versusReversed != selection_.versusReversed);
  if (prefix && lastOnly) {
    if (versusChanged) AddDialogWord(words, ws.versus ? "vs " + SignedId(ws.versus, ws.versusReversed) : "vs step");
    if (styleChanges == 1) AddDialogWord(words, StyleName(uint8_t(theirs.back().drawStyle)));
    for (size_t i = mine.size(); i < theirs.size(); ++i) entryWords(theirs[i]);
    return;
  }
  AddDialogWord(words, "new");
  // The sample window has no controls in this dialog, so the short form leaves it alone. After
  // "new" it has to be given again, and values equal to the defaults are left out.
  if (ws.begin != 0) AddDialogWord(words, "begin " + UIntToString(ws.begin).str());
  if (ws.end != 1000000000) AddDialogWord(words, "end " + UIntToString(ws.end).str());
  if (ws.skip != 0) AddDialogWord(words, "skip " + UIntToString(ws.skip).str());
  if (ws.versus) AddDialogWord(words, "vs " + SignedId(ws.versus, ws.versusReversed));
  for (const HistorySelection::Entry& x : theirs) entryWords(x);
}

void HistoryLocationPlotItem::BuildDialog(GuiDialog& d) {
  using namespace control_type;
  PlotItemBase::BuildDialog(d);
  const PixelPoint o = NextDialogOrigin(10);
  d.AddControl(kPushButton, kAdd, o.x, o.y, 110, 20, "~Add", 3);
  d.AddControl(kPushButton, kSub, o.x + 120, o.y, 110, 20, "~Sub", 1);
  d.AddControl(kListBox, kEntries, o.x, o.y + 25, 230, 100, String(), 3);
  SetDialogExtent(o.x, o.y, o.x + 230, o.y + 125);
}

int HistoryLocationPlotItem::OnDialog(GuiDialog& d, const DialogEvent& e) {
  // Refills the list after each change and selects the given row, if there is one. Unlike the
  // graph's entries an id may have no history, and then its bare number is listed.
  auto show = [&](int32_t selected) {
    GuiListBox* list = ListOf(d);
    if (!list) return;
    list->Clear();
    for (uint32_t id : ids_) {
      const History* h = Histories(TheModel()).FindById(id);
      list->AddItem(h ? HistoryRow(*h) : UIntToString(id), int32_t(id));
    }
    if (selected >= 0 && selected < list->Count()) list->Select(selected, true);
    // The selection is read back from the list, so the Sub button follows what is really selected.
    d.EnableItem(kSub, SelectedRow(d) >= 0);
  };
  if (e.code == DialogEvent::kInitialised) {
    show(ids_.empty() ? -1 : 0);
    return PlotItemBase::OnDialog(d, e);
  }
  if (e.code != DialogEvent::kCommand) return PlotItemBase::OnDialog(d, e);
  const int32_t row = SelectedRow(d);
  switch (e.id) {
    case kAdd: {
      const History* h = ChooseHistory(Histories(TheModel()));
      if (!h) return 1;
      auto at = std::find(ids_.begin(), ids_.end(), h->id);
      // An id already present is only selected; a new one goes to the end, and insert returns its
      // place for the selection.
      if (at == ids_.end()) at = ids_.insert(ids_.end(), h->id);
      show(int32_t(at - ids_.begin()));
      return 1;
    }
    case kSub:
      if (row >= 0 && size_t(row) < ids_.size()) ids_.erase(ids_.begin() + row);
      // With nothing selected the row is -1 and stays so, and after the last id is removed the
      // minimum is -1 as well.
      show(std::min(row, int32_t(ids_.size()) - 1));
      return 1;
    case kEntries:
      d.EnableItem(kSub, row >= 0);
      return 1;
    default:
      return PlotItemBase::OnDialog(d, e);
  }
}

// Ids can only be added on the line: a removal chooses anew ("all", which
// empties the list) and names every id again.
void HistoryLocationPlotItem::DialogChanges(const PlotItemBase& work, std::string& words) const {
  PlotItemBase::DialogChanges(work, words);
  auto* w = dynamic_cast<const HistoryLocationPlotItem*>(&work);
  if (!w || w->ids_ == ids_) return;
  // Lists of equal content have already returned, so a real extension must be longer. From 1, 2 to
  // 1, 2, 7 only "7" is written, while from 1, 2 to 1 the words are "all" and "1". An emptied list
  // is written as "all" alone.
  const bool prefix = w->ids_.size() > ids_.size() && std::equal(ids_.begin(), ids_.end(), w->ids_.begin());
  if (!prefix) AddDialogWord(words, "all");
  for (size_t i = prefix ? ids_.size() : 0; i < w->ids_.size(); ++i)
    AddDialogWord(words, UIntToString(w->ids_[i]).str());
}

// The type objects are static locals, so they are built on the first call only and last until the
// program ends. The numbers 2 and 3 must equal those the two constructors pass to their bases.
void InstallHistoryItems() {
  static PlotItemTypeOf<HistoryPlotItem> history(2, "history ", 4098);
  static PlotItemTypeOf<HistoryLocationPlotItem> location(3, "location ", 4099);
}
