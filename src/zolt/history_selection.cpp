// The parts of a history selection that the history graph uses: copying,
// the listing, the extent of the samples, and the selection's record.
#include <algorithm>
#include <cmath>

#include "base/savestream.h"
#include "base/stream.h"
#include "zolt/history.h"

void HistorySelection::CopyFrom(const HistorySelection& o) {
  Reset();
  versusReversed = o.versusReversed;
  begin = o.begin;
  end = o.end;
  skip = o.skip;
  xminimum = o.xminimum;
  yminimum = o.yminimum;
  xmaximum = o.xmaximum;
  ymaximum = o.ymaximum;
  versus = o.versus;
  for (const Entry& e : o.entries) {
    Entry copy;
    copy.reversed = e.reversed;
    copy.history = e.history;
    copy.drawStyle = e.drawStyle;
    entries.push_back(copy);
  }
}

void HistorySelection::List(TextOStream& out) const {
  out << "   Histories : ";
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (i > 0) out << "               ";
    if (!e.history) {
      out << "\n";
      continue;
    }
    out << (e.reversed ? "-" : "") << UIntToString(e.history->id).str() << " " << (e.reversed ? "Reversed " : "")
        << e.history->name.str() << "\n";
  }
  if (entries.empty()) out << "\n";
  out << "         VS. : " << XLabel().str() << "\n";
  out << "       Begin : " << UIntToString(begin).str() << "\n";
  out << "         End : " << UIntToString(end).str() << "\n";
  out << "        Skip : " << UIntToString(skip).str() << "\n";
}

void HistorySelection::DataBox(HistoryModule& module, double box[4]) {
  // The extremes start beyond every value, so that values past 1e20 count.
  box[0] = box[1] = HUGE_VAL;
  box[2] = box[3] = -HUGE_VAL;
  // Values that are no finite number have no place on a graph's axis.
  auto widen = [](double& low, double& high, double a, double b) {
    if (std::isfinite(a)) low = std::min(low, a);
    if (std::isfinite(b)) high = std::max(high, b);
  };
  // The stored limits serve while they are finite: an infinite one hides
  // the finite values next to it.
  auto finite = [](const History* h) { return !h || (std::isfinite(h->minValue) && std::isfinite(h->maxValue)); };
  bool inside = skip < 2 && finite(versus);
  for (const Entry& e : entries)
    if (e.history && (e.history->maxStep > end || e.history->minStep < begin || !finite(e.history))) inside = false;
  if (inside) {
    // The limits each history keeps of its samples serve without reading them.
    for (const Entry& e : entries) {
      if (!e.history) continue;
      const History& h = *e.history;
      if (!versus) {
        if (h.minStep < 1000000000) {
          const double v = versusReversed ? -double(h.minStep) : double(h.minStep);
          widen(box[0], box[2], v, v);
        }
        if (h.maxStep != 0) {
          const double v = versusReversed ? -double(h.maxStep) : double(h.maxStep);
          widen(box[0], box[2], v, v);
        }
      }
      if (e.reversed)
        widen(box[1], box[3], -h.maxValue, -h.minValue);
      else
        widen(box[1], box[3], h.minValue, h.maxValue);
    }
    if (versus) {
      if (versusReversed)
        widen(box[0], box[2], -versus->maxValue, -versus->minValue);
      else
        widen(box[0], box[2], versus->minValue, versus->maxValue);
    }
  } else {
    for (bool more = module.FirstSample(*this); more; more = module.NextSample(*this)) {
      if (xHasValue) widen(box[0], box[2], x, x);
      for (const Entry& e : entries)
        if (e.hasValue) widen(box[1], box[3], e.value, e.value);
    }
  }
  // An axis without values gets the bounds that mean no data to the graph.
  for (int axis = 0; axis < 2; ++axis)
    if (box[axis] > box[axis + 2]) {
      box[axis] = 1e20;
      box[axis + 2] = -1e20;
    }
  if (xminimum > -1e19) box[0] = xminimum;
  if (yminimum > -1e19) box[1] = yminimum;
  if (xmaximum < 1e19) box[2] = xmaximum;
  if (ymaximum < 1e19) box[3] = ymaximum;
}

void HistorySelection::Save(SaveStream& s, const HistoryModule& module) const {
  s.WriteU8(versusReversed);
  s.WriteU32(begin);
  s.WriteU32(end);
  s.WriteU32(skip);
  for (double v : {xminimum, yminimum, xmaximum, ymaximum}) s.WriteF64(v);
  s.WriteU32(versus ? module.IndexOf(versus) : 0);
  s.WriteU32(uint32_t(entries.size()));
  for (const Entry& e : entries) {
    s.WriteU8(e.reversed);
    s.WriteU32(module.IndexOf(e.history));
    s.WriteU32(e.drawStyle);
  }
}

void HistorySelection::Restore(SaveStream& s) {
  Reset();
  versusReversed = s.ReadFlag();
  begin = s.ReadU32();
  end = s.ReadU32();
  skip = s.ReadU32();
  for (double* v : {&xminimum, &yminimum, &xmaximum, &ymaximum}) *v = s.ReadF64();
  versusIndex = s.ReadU32();
  const uint32_t count = s.ReadU32();
  s.CheckAvailable(uint64_t(count) * 9);
  for (uint32_t i = 0; i < count; ++i) {
    Entry e;
    e.reversed = s.ReadFlag();
    e.savedIndex = s.ReadU32();
    e.drawStyle = s.ReadU32();
    if (e.drawStyle > 3) s.ReadFailure();
    entries.push_back(e);
  }
}

void HistorySelection::RemapPointers(const HistoryModule& module) {
  if (versusIndex != 0) {
    versus = module.GetByIndex(versusIndex);
    if (!versus) versusReversed = 0;
    versusIndex = 0;
  }
  for (Entry& e : entries) {
    if (e.savedIndex != 0) e.history = module.GetByIndex(e.savedIndex);
    e.savedIndex = 0;
  }
  std::erase_if(entries, [](const Entry& e) { return !e.history; });
}

void HistorySelection::Refresh(const HistoryModule& module) {
  if (versus && module.IndexOf(versus) == 0) {
    versus = nullptr;
    versusReversed = 0;
  }
  // Entries restored but not yet remapped keep their index.
  std::erase_if(entries,
                [&](const Entry& e) { return e.savedIndex == 0 && (!e.history || module.IndexOf(e.history) == 0); });
}
