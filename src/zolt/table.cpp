#include "zolt/table.h"

#include <algorithm>
#include <cmath>

#include "base/command.h"
#include "base/message.h"
#include "base/savestream.h"
#include "model/model.h"

// ---------------------------------------------------------------------------
// Table

namespace {
// Non-decreasing x, with no x that is no number (no order holds it).
bool InOrder(const std::vector<Table::Point>& points) {
  return std::adjacent_find(points.begin(), points.end(),
                            [](const Table::Point& a, const Table::Point& b) { return !(b.x >= a.x); }) ==
             points.end() &&
         std::none_of(points.begin(), points.end(), [](const Table::Point& p) { return std::isnan(p.x); });
}
// A difference of two finite numbers that overflows: the entries are then
// halved first, which keeps the proportions of a segment that spans more
// than the largest double.
bool Overflows(double a, double b) { return std::isinf(b - a) && std::isfinite(a) && std::isfinite(b); }
}  // namespace

void Table::Walk(double x) {
  if (search_ == kNoPosition) search_ = 0;
  if (x < points_[search_].x) search_ = 0;
  // Below the first x the first y holds, even where later entries of an
  // unsorted table lie lower still.
  if (x < points_[0].x) return;
  if (ascending_) {
    // In ascending order the walk ends at the last entry at or below x
    // wherever it starts: rising x takes the next entry or none, a farther
    // one (x jumping about a long table) is bisected instead of walked.
    const auto next = points_.begin() + static_cast<std::ptrdiff_t>(search_) + 1;
    if (next == points_.end() || x < next->x) return;
    const auto end = std::upper_bound(next, points_.end(), x, [](double v, const Point& p) { return v < p.x; });
    search_ = static_cast<size_t>(end - points_.begin()) - 1;
    return;
  }
  while (search_ + 1 < points_.size() && !(x < points_[search_ + 1].x)) ++search_;
}

double Table::Interpolate(double x) {
  if (points_.empty()) return 0.0;
  Walk(x);
  const Point& p0 = points_[search_];
  if (search_ == 0 && x < p0.x) return p0.y;
  if (search_ + 1 >= points_.size()) return p0.y;
  const Point& p1 = points_[search_ + 1];
  const double t =
      Overflows(p0.x, p1.x) ? (0.5 * x - 0.5 * p0.x) / (0.5 * p1.x - 0.5 * p0.x) : (x - p0.x) / (p1.x - p0.x);
  if (Overflows(p0.y, p1.y)) return 2.0 * (0.5 * p0.y + t * (0.5 * p1.y - 0.5 * p0.y));
  return p0.y + t * (p1.y - p0.y);
}

double Table::Slope(double x) {
  if (points_.empty()) return 0.0;
  Walk(x);
  const Point& p0 = points_[search_];
  if (search_ == 0 && x < p0.x) return 0.0;
  if (search_ + 1 >= points_.size()) return 0.0;
  const Point& p1 = points_[search_ + 1];
  if (Overflows(p0.x, p1.x) || Overflows(p0.y, p1.y)) return (0.5 * p1.y - 0.5 * p0.y) / (0.5 * p1.x - 0.5 * p0.x);
  return (p1.y - p0.y) / (p1.x - p0.x);
}

Table::Point Table::Entry(int64_t index) const {
  if (index < 0 || index >= static_cast<int64_t>(points_.size())) return Point();
  return points_[static_cast<size_t>(index)];
}

void Table::Bounds(double out[4]) const {
  if (points_.empty()) {
    out[0] = out[1] = out[2] = out[3] = 0.0;
    return;
  }
  out[0] = out[2] = points_[0].x;
  out[1] = out[3] = points_[0].y;
  for (const Point& p : points_) {
    out[0] = std::min(out[0], p.x);
    out[1] = std::min(out[1], p.y);
    out[2] = std::max(out[2], p.x);
    out[3] = std::max(out[3], p.y);
  }
}

void Table::Insert(double x, double y) {
  // An x that is no number is below and above no entry: the walk appends it.
  if (std::isnan(x)) {
    Append(x, y);
    return;
  }
  // An infinite x is near an entry at the same infinity alone: its relative
  // tolerance, infinite, took every entry for it (the first one was lost).
  const double t = std::isinf(x) ? 0.0 : std::max(1e-14, 1e-14 * std::fabs(x));
  auto near = [x, t](double e) { return e == x || std::fabs(e - x) <= t; };
  size_t at = 0;
  if (ascending_) {
    // The first entry not below x - t: within t it is replaced, otherwise
    // every entry before it is below x and the pair goes in front of it.
    at = static_cast<size_t>(
        std::lower_bound(points_.begin(), points_.end(), x - t, [](const Point& p, double v) { return p.x < v; }) -
        points_.begin());
  } else {
    while (at < points_.size() && !near(points_[at].x) && !(x < points_[at].x)) ++at;
  }
  if (at < points_.size() && near(points_[at].x)) {
    points_[at] = {x, y};
    if (ascending_ && ((at > 0 && points_[at - 1].x > x) || (at + 1 < points_.size() && points_[at + 1].x < x)))
      ascending_ = false;
    return;
  }
  points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(at), Point{x, y});
  if (search_ != kNoPosition && at <= search_) ++search_;
}

void Table::SetAt(int64_t index, double x, double y) {
  if (index < 0) return;
  const size_t i = static_cast<size_t>(index);
  if (i < points_.size()) {
    points_[i] = {x, y};
    // An ordered table stays so when the entry keeps to its neighbours: a
    // walk over all entries at each replacement made filling a table by
    // xtable and ytable quadratic.
    if (ascending_)
      ascending_ =
          !std::isnan(x) && (i == 0 || points_[i - 1].x <= x) && (i + 1 == points_.size() || x <= points_[i + 1].x);
    else
      ascending_ = InOrder(points_);
    return;
  }
  if (i - points_.size() > 1000000) throw IndexRangeExcept("Table index out of range");
  while (points_.size() < i) Append(0.0, 0.0);
  Append(x, y);
}

void Table::NoteAppended() {
  const size_t n = points_.size();
  // An x that is no number leaves no order to bisect.
  if ((n > 1 && !(points_[n - 1].x >= points_[n - 2].x)) || std::isnan(points_[n - 1].x)) ascending_ = false;
}

void Table::Append(double x, double y) {
  points_.push_back({x, y});
  NoteAppended();
}

void Table::Sort() {
  std::stable_sort(points_.begin(), points_.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
  ascending_ = InOrder(points_);
  search_ = kNoPosition;
}

void Table::Erase() {
  points_.clear();
  search_ = kNoPosition;
  ascending_ = true;
}

void Table::Save(SaveStream& s) const {
  s.WriteU32(Count());
  s.WriteU32(number_);
  SaveString(s, name_);
  for (const Point& p : points_) {
    s.WriteF64(p.x);
    s.WriteF64(p.y);
  }
}

void Table::Restore(SaveStream& s) {
  const uint32_t count = s.ReadU32();
  number_ = s.ReadU32();
  RestoreString(s, name_);
  s.CheckAvailable(uint64_t{16} * count);
  points_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const double x = s.ReadF64();
    Append(x, s.ReadF64());
  }
  search_ = kNoPosition;
}

// ---------------------------------------------------------------------------
// Table2List

Table2List& Tables(Model& model) { return model.Part<Table2List>(); }

Table* Table2List::LookupId(uint32_t number) const {
  const auto it = byId_.find(number);
  return it == byId_.end() ? nullptr : it->second;
}

Table* Table2List::LookupName(const String& name) const {
  for (const auto& t : tables_)
    if (t->Name() == name) return t.get();
  return nullptr;
}

Table* Table2List::FindById(uint32_t number) const {
  if (Table* t = LookupId(number)) return t;
  throw TableNotFoundExcept(MessageText("Table %s not found", UIntToString(number)));
}

Table* Table2List::FindByName(const String& name) const {
  if (Table* t = LookupName(name)) return t;
  throw TableNotFoundExcept(MessageText("Table '%s' not found", name));
}

Table& Table2List::Append(std::unique_ptr<Table> table) {
  Table& t = *table;
  tables_.push_back(std::move(table));
  byId_.emplace(t.Id(), &t);
  return t;
}

Table& Table2List::GetOrCreateById(uint32_t number) {
  if (Table* t = LookupId(number)) return *t;
  return Append(std::make_unique<Table>(number, String("UnNamed")));
}

Table& Table2List::GetOrCreateByName(const String& name) {
  if (Table* t = LookupName(name)) return *t;
  uint32_t highest = 0;
  for (const auto& t : tables_) highest = std::max(highest, t->Id());
  return Append(std::make_unique<Table>(highest + 1, name));
}

int32_t Table2List::IndexOf(uint32_t number) const {
  Table* t = FindById(number);
  for (size_t i = 0; i < tables_.size(); ++i)
    if (tables_[i].get() == t) return static_cast<int32_t>(i + 1);
  return 0;
}

void Table2List::Clear() {
  tables_.clear();
  byId_.clear();
}

void Table2List::Save(SaveStream& s) const {
  s.WriteU32(Count());
  for (const auto& t : tables_) t->Save(s);
}

void Table2List::Restore(SaveStream& s) {
  Clear();
  const uint32_t count = s.ReadU32();
  s.CheckAvailable(uint64_t{12} * count);
  for (uint32_t i = 0; i < count; ++i) {
    auto table = std::make_unique<Table>(0, String("UnNamed"));
    table->Restore(s);
    Append(std::move(table));
  }
}

Table& Table2List::FindFromCommand(CommandType& interp) const {
  int32_t number = 0;
  int index = interp.TokenIndex();
  if (interp.CheckInteger(&number, &index) == CommandType::kOk) {
    // Table numbers are not negative (TABLE refuses them), nor wrapped here.
    if (number < 0) interp.ThrowParamError(CommandType::kConvert);
    interp.TokenIndex() = index;
    return *FindById(static_cast<uint32_t>(number));
  }
  return *FindByName(interp.GetString());
}
