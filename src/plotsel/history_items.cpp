#include "plotsel/history_items.h"

#include <algorithm>
#include <cmath>

#include "base/app.h"
#include "base/command.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "view/view_port.h"
#include "view/view_window.h"

// ---------------------------------------------------------------------------
// The history graph

HistoryPlotItem::HistoryPlotItem(ViewPort* owner) : GraphPlotItem(owner, 2, 16) {}

void HistoryPlotItem::Notify(int32_t) { selection_.Refresh(Histories()); }

void HistoryPlotItem::Draw(int32_t changeMask) {
  if (!Window()) return;
  GraphPlotItem::Draw(changeMask);
  HistoryModule& module = Histories();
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
    EntryPen(uint32_t(i), colour, style, width);
    AddCurve(selection_.EntryLabel(i), uint8_t(selection_.entries[i].drawStyle), colour, style, width);
  }
  auto feed = [&](size_t i, uint8_t mask) {
    const HistorySelection::Entry& e = selection_.entries[i];
    if (e.hasValue && selection_.xHasValue) PlotPoint(int(i), selection_.x, e.value, mask);
  };
  if (ColourOutput()) {
    for (bool more = module.FirstSample(selection_); more; more = module.NextSample(selection_)) {
      owner_->PollKey();
      for (size_t i = 0; i < count; ++i) feed(i, 255);
    }
  } else {
    // Lines of every curve first, then the marks over them.
    for (size_t i = 0; i < count; ++i) {
      if (!(curves_[i].style & kLine)) continue;
      for (bool more = module.FirstSample(selection_); more; more = module.NextSample(selection_)) {
        owner_->PollKey();
        feed(i, kLine);
      }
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
  WriteCurveLegend();
  LegendText(" Vs.", ForegroundIndex());
  LegendText("   " + selection_.XLabel(), ForegroundIndex());
  WriteXRangeLegend();
  Window()->SetClipRect(nullptr);
}

void HistoryPlotItem::Copy(const PlotItemBase& other) {
  GraphPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const HistoryPlotItem*>(&other)) selection_.CopyFrom(o->selection_);
}

int HistoryPlotItem::Parse(CommandType& interp) {
  const int code = GraphPlotItem::Parse(interp);
  if (code == 0) return 0;
  if (!interp.HasToken()) return code;
  if (selection_.ParseClause(interp, Histories()) == 0) return 0;
  int word = 0;
  const int matched = interp.MatchKeyword("line mark both ", word);
  if (matched != CommandType::kOk) return matched;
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
  selection_.Save(s, Histories());
}

// Files of format version 14 and before hold the frame alone.
void HistoryPlotItem::Restore(SaveStream& s) {
  GraphPlotItem::Restore(s);
  selection_.Reset();
  if (CurrentRestoreVersions().format > 14) selection_.Restore(s);
}

void HistoryPlotItem::RemapPointers() {
  GraphPlotItem::RemapPointers();
  selection_.RemapPointers(Histories());
}

// ---------------------------------------------------------------------------
// History locations

HistoryLocationPlotItem::HistoryLocationPlotItem(ViewPort* owner) : PlotItemBase(owner, 3, 16) {
  SetKeywordFlags(kRange | kPlane);
}

void HistoryLocationPlotItem::Draw(int32_t changeMask) {
  DrawLegend(changeMask);
  ViewWindow* w = Window();
  if (!w) return;
  const PixelSize size = w->Size();
  FontDesc font(size.width / 67, size.height / 40, 0, 0);
  font.faceName = "Arial";
  w->SetFont(font, &state_);
  state_.SetTextAlign(1, 1);
  state_.SetPen(LineStyle());
  SetPen(GetColorIndex(0));
  HistoryModule& module = Histories();
  std::vector<History*> shown;
  if (ids_.empty()) {
    for (uint32_t n = 1; n <= module.Count(); ++n)
      if (History* h = module.FindByNumber(int32_t(n))) shown.push_back(h);
  } else {
    for (uint32_t id : ids_)
      if (History* h = module.FindById(id)) shown.push_back(h);
  }
  for (History* h : shown) {
    double p[3];
    if (!h->GetPosition(p)) continue;
    if (range_.ElementCount() > 0 && !range_.IsInAt(p, nullptr)) continue;
    if (planeBits_ != 0) {
      const double d = PlaneDistance({p[0], p[1], p[2]});
      const double tol =
          std::max(9.999999999999999e-6 * std::max({std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])}), 1e-14);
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
  if (interp.MatchKeyword("all ", word) == CommandType::kOk) {
    ids_.clear();
    return 0;
  }
  int32_t n = 0;
  const int number = interp.CheckNonNegInt(&n);
  if (number != CommandType::kOk) return number;
  ids_.push_back(uint32_t(n));
  return 0;
}

void HistoryLocationPlotItem::List(TextOStream& out) {
  PlotItemBase::List(out);
  out << "  Histories : ";
  if (ids_.empty()) out << "All\n";
  for (size_t i = 0; i < ids_.size(); ++i) {
    if (i > 0) out << "              ";
    out << UIntToString(ids_[i]).str();
    if (const History* h = Histories().FindById(ids_[i])) out << " " << h->name.str();
    out << "\n";
  }
}

void HistoryLocationPlotItem::Save(SaveStream& s) const {
  PlotItemBase::Save(s);
  s.WriteU32(uint32_t(ids_.size()));
  for (uint32_t id : ids_) s.WriteU32(id);
}

void HistoryLocationPlotItem::Restore(SaveStream& s) {
  ids_.clear();
  PlotItemBase::Restore(s);
  const uint32_t count = s.ReadU32();
  s.CheckAvailable(uint64_t(count) * 4);
  for (uint32_t i = 0; i < count; ++i) ids_.push_back(s.ReadU32());
}

void InstallHistoryItems() {
  static PlotItemTypeOf<HistoryPlotItem> history(2, "history ", 4098);
  static PlotItemTypeOf<HistoryLocationPlotItem> location(3, "location ", 4099);
}
