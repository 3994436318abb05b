#include "plotsel/table_item.h"

#include <algorithm>
#include <cstdlib>

#include "base/app.h"
#include "base/command.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "view/view_port.h"
#include "zolt/table.h"

TablePlotItem::TablePlotItem(ViewPort* owner) : GraphPlotItem(owner, 4, 16) { defaultStyle_ = kMark; }

void TablePlotItem::Draw(int32_t changeMask) {
  if (!Window()) return;
  GraphPlotItem::Draw(changeMask);
  Table2List& list = Tables();
  // The tables still there, each with its run of entries (0-based, end excluded).
  struct Run {
    Table* table;
    uint32_t first;
    uint32_t last;
    double sign;
  };
  std::vector<Run> runs;
  double box[4] = {1e20, 1e20, -1e20, -1e20};
  for (const Choice& c : tables_) {
    Table* t = list.LookupId(uint32_t(std::abs(c.number)));
    if (!t) {
      runs.push_back({nullptr, 0, 0, 1.0});
      continue;
    }
    const uint32_t first = uint32_t(std::max(c.begin, 1) - 1);
    const uint32_t last = std::min(uint32_t(std::max(c.end, 0)), t->Count());
    const double sign = c.number < 0 ? -1.0 : 1.0;
    runs.push_back({t, first, last, sign});
    double b[4] = {1e20, 1e20, -1e20, -1e20};
    if (first == 0 && last == t->Count() && last > 0) {
      t->Bounds(b);
    } else {
      for (uint32_t k = first; k < last; ++k) {
        const Table::Point p = t->Entry(k);
        b[0] = std::min(b[0], p.x);
        b[1] = std::min(b[1], p.y);
        b[2] = std::max(b[2], p.x);
        b[3] = std::max(b[3], p.y);
      }
    }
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

void TablePlotItem::Copy(const PlotItemBase& other) {
  GraphPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const TablePlotItem*>(&other)) tables_ = o->tables_;
}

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
  const int32_t n = interp.GetInt();
  if (!tables_.empty()) (word == 5 ? tables_.back().begin : tables_.back().end) = n;
  return 0;
}

int TablePlotItem::Parse(CommandType& interp) {
  const int code = GraphPlotItem::Parse(interp);
  if (code == 0) return 0;
  if (!interp.HasToken()) return code;
  int32_t n = 0;
  if (interp.CheckInteger(&n) == CommandType::kOk) {
    Tables().FindById(uint32_t(std::abs(n)));
    tables_.push_back({n, kDefault, 1, kLastEntry});
    return 0;
  }
  // A table's name, else one of the words of the last table.
  const String word = interp.Token();
  if (Table* t = Tables().LookupName(word)) {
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
    const Table* t = Tables().LookupId(uint32_t(std::abs(c.number)));
    out << IntToString(c.number).str() << " " << (t ? t->Name().str() : std::string()) << " " << StyleName(c.style);
    if (c.begin > 1) out << " begin " << IntToString(c.begin).str();
    if (c.end < kLastEntry) out << " end " << IntToString(c.end).str();
    out << "\n";
  }
  if (tables_.empty()) out << "\n";
}

void TablePlotItem::Save(SaveStream& s) const {
  GraphPlotItem::Save(s);
  s.WriteU32(uint32_t(tables_.size()));
  for (const Choice& c : tables_) {
    s.WriteI32(c.number);
    s.WriteU8(c.style);
    s.WriteI32(c.begin);
    s.WriteI32(c.end);
  }
}

// Files before format version 16 hold no tables.
void TablePlotItem::Restore(SaveStream& s) {
  tables_.clear();
  GraphPlotItem::Restore(s);
  if (CurrentRestoreVersions().format < 16) return;
  const uint32_t count = s.ReadU32();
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

void InstallGraphItems() { static PlotItemTypeOf<TablePlotItem> table(4, "table ", 4100); }
