// TABLE and PRINT TABLE.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <string>
#include <vector>

#include "base/command.h"
#include "base/message.h"
#include "base/stream.h"
#include "zolt/history_tables.h"
#include "zolt/table.h"

namespace {

// The table file: the name on the first line, then the count, the x step
// and the values (x and y when the step is 0, else y alone). The table takes
// the name and the pairs only when the whole file was read.
void ReadTableFile(CommandType& interp, Table& table, const String& fileName) {
  std::ifstream in(fileName.c_str());
  if (!in) throw KWRExcept(MessageText("Unable to open file %s", fileName));
  // The name line ends at a line feed, a carriage return (files with the
  // line ends of old Macintosh systems) or a 0 byte, as every text line.
  std::string line;
  for (int c = in.get(); c != EOF && c != '\n' && c != '\r' && c != '\0'; c = in.get())
    line.push_back(static_cast<char>(c));
  // Every word is read whole: the stream took what it could of a word and
  // left the rest, so a count "3.5" was read as 3 and the x step ".5", and
  // a last value "6abc" or "1.5D3" as 6 or 1.5 without a word said. The
  // values are finite numbers, as TABLE takes them.
  auto word = [&in](std::string& w, const char*& first, const char*& last) {
    if (!(in >> w)) return false;
    first = w.c_str() + (w.size() > 1 && w[0] == '+' && w[1] != '-' ? 1 : 0);
    last = w.c_str() + w.size();
    return true;
  };
  auto value = [&word](double& v) {
    std::string w;
    const char *first = nullptr, *last = nullptr;
    if (!word(w, first, last)) return false;
    const auto [end, error] = std::from_chars(first, last, v);
    if (end != last) return false;
    // Too small a number is read as the nearest one there is, too large a
    // number not at all.
    if (error == std::errc::result_out_of_range)
      v = std::strtod(std::string(first, last).c_str(), nullptr);
    else if (error != std::errc())
      return false;
    return std::isfinite(v);
  };
  auto fail = [&fileName] { return KWRExcept(MessageText("Error reading file %s", fileName)); };
  std::string count;
  const char *first = nullptr, *last = nullptr;
  long long n = 0;
  double step = 0.0;
  if (!word(count, first, last)) throw fail();
  const auto [end, error] = std::from_chars(first, last, n);
  if (error != std::errc() || end != last || !value(step)) throw fail();
  std::vector<Table::Point> points;
  for (long long i = 0; i < n; ++i) {
    double x = static_cast<double>(i) * step;
    double y = 0.0;
    if ((step == 0.0 && !value(x)) || !value(y)) throw fail();
    points.push_back({x, y});
  }
  table.SetName(String(line));
  for (const Table::Point& p : points) table.Append(p.x, p.y);
  // Words after the counted values are left, but not in silence: a count
  // not raised with the values added, or a file without its name line
  // (its count taken for the name), lost points without a word said.
  std::string rest;
  if (in >> rest)
    interp << "*** Warning!  File " << fileName << ": values after entry " << std::to_string(points.size())
           << " were not read\n";
  interp.flush();
}

void PrintOne(CommandType& interp, Table& t) {
  PageGuard guard(interp);
  FormatKeeper keep(interp);
  interp << "Table " << t.Id() << "\\" << t.Name() << "\n";
  const char* header = " Entry        X            Y\n -----  ------------  ------------\n";
  interp << header;
  interp.SetPageHeader(String(header));
  interp << std::scientific << std::setprecision(4) << std::right;
  for (uint32_t i = 0; i < t.Count(); ++i) {
    const Table::Point p = t.Entry(i);
    interp << (t.SearchPosition() == i ? "*" : " ") << std::setw(5) << i + 1 << "  " << std::setw(12) << p.x << "  "
           << std::setw(12) << p.y << "\n";
    if (interp.EscPressed()) break;
  }
  interp.flush();
}

void PrintList(Table2List& list, CommandType& interp) {
  PageGuard guard(interp);
  FormatKeeper keep(interp);
  interp << "List of Tables ...\n";
  const char* header =
      "Table Name           Entries  Minimum X   Minimum Y   Maximum X   Maximum Y\n"
      "----- -------------- ------- ----------- ----------- ----------- -----------\n";
  interp << header;
  interp.SetPageHeader(String(header));
  for (uint32_t i = 1; i <= list.Count(); ++i) {
    Table& t = list.At(static_cast<int32_t>(i));
    double b[4];
    t.Bounds(b);
    interp << std::right << std::setw(5) << t.Id() << " " << std::left << std::setw(14) << t.Name().str().substr(0, 14)
           << " " << std::right << std::setw(7) << t.Count() << std::scientific << std::setprecision(3);
    for (double v : b) interp << " " << std::setw(11) << v;
    interp << "\n";
    if (interp.EscPressed()) break;
  }
  interp.flush();
}

}  // namespace

namespace {
enum class TableWord { kInsert, kSort, kPosition, kErase, kRead, kName };
const KeywordTable<TableWord> kTableWords{{"insert", TableWord::kInsert},     {"sort", TableWord::kSort},
                                          {"position", TableWord::kPosition}, {"erase", TableWord::kErase},
                                          {"read", TableWord::kRead},         {"name", TableWord::kName}};
}  // namespace

void TableCommand(Table2List& list, CommandType& interp) {
  int32_t number = 0;
  int at = interp.TokenIndex();
  Table* table = nullptr;
  if (interp.CheckInteger(&number, &at) == CommandType::kOk) {
    // Table numbers are not negative: a wrapped one could never be named again.
    if (number < 0) interp.ThrowParamError(CommandType::kConvert);
    interp.TokenIndex() = at;
    table = &list.GetOrCreateById(static_cast<uint32_t>(number));
  } else {
    table = &list.GetOrCreateByName(interp.GetString());
  }
  bool inserting = false;
  while (interp.HasToken()) {
    TableWord word = TableWord::kInsert;
    const int start = interp.TokenIndex();
    const int r = interp.MatchKeyword(kTableWords, word);
    if (r == CommandType::kOk) {
      switch (word) {
        case TableWord::kInsert:
          inserting = true;
          break;
        case TableWord::kSort:
          inserting = true;
          table->Sort();
          break;
        case TableWord::kPosition: {
          const int32_t i = interp.GetInt();
          double p[2];
          const int at = interp.TokenIndex();
          interp.GetVector2(p);
          interp.RefuseNonFinite(p, 2, at, interp.TokenIndex());
          table->SetAt(static_cast<int64_t>(i) - 1, p[0], p[1]);
          break;
        }
        case TableWord::kErase:
          table->Erase();
          break;
        case TableWord::kRead:
          ReadTableFile(interp, *table, interp.GetFileName(nullptr));
          break;
        case TableWord::kName:
          table->SetName(interp.GetString());
          break;
      }
      continue;
    }
    interp.TokenIndex() = start;
    double p[2];
    int idx = start;
    const int v = interp.CheckVector2(p, &idx);
    if (v != CommandType::kOk) {
      double first = 0.0;
      int probe = start;
      if (interp.CheckNumber(&first, &probe) == CommandType::kOk) interp.ThrowParamError(v, &idx);
      interp.ThrowParamError(r);
    }
    // A point that is not a finite number (only a script's variable gives
    // one) would be interpolated into every value read from the table.
    interp.RefuseNonFinite(p, 2, start, idx);
    interp.TokenIndex() = idx;
    if (inserting)
      table->Insert(p[0], p[1]);
    else
      table->Append(p[0], p[1]);
  }
}

void PrintTableCommand(Table2List& list, CommandType& interp) {
  if (!interp.HasToken()) {
    PrintList(list, interp);
    return;
  }
  PrintOne(interp, list.FindFromCommand(interp));
}
