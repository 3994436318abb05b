// Tables: interpolation, insertion, positions, the save form. The history
// store: samples read back, the reader's window and thinning, purge, and the
// save form with old entry counting and damaged files.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "../base/temp_dir.h"
#include "base/command.h"
#include "support/fake_device.h"
#include "support/memory_stream.h"
#include "zolt/history.h"
#include "zolt/history_tables.h"
#include "zolt/table.h"

namespace {

// The text of the error that `command` raises on `line`, read from the word
// at `first`; empty when it raises none.
template <class Command>
std::string ErrorOf(CommandType& interp, const char* line, Command command, int first = 1) {
  interp.ClearTokens();
  interp.Expand(String(line));
  interp.TokenIndex() = first;
  std::string error;
  try {
    command();
  } catch (const KWRExcept& e) {
    error = e.Text();
  }
  return error;
}

TEST(TableTest, InterpolatesClampsAndFollowsJumps) {
  Table t(1, "UnNamed");
  EXPECT_EQ(t.Interpolate(3.0), 0.0);
  t.Append(0, 0);
  EXPECT_EQ(t.Interpolate(-5), 0.0);
  EXPECT_EQ(t.Slope(5), 0.0);
  t.Append(10, 1);
  t.Append(10, 5);  // a jump at x = 10
  t.Append(20, 5);
  struct Case {
    double x, y, slope;
  } cases[] = {{-1, 0, 0}, {0, 0, 0.1}, {2.5, 0.25, 0.1}, {10, 5, 0}, {15, 5, 0}, {25, 5, 0}, {5, 0.5, 0.1}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(t.Interpolate(c.x), c.y) << c.x;
    EXPECT_DOUBLE_EQ(t.Slope(c.x), c.slope) << c.x;
  }
}

// Entries so far apart that their difference overflows, read between them:
// (-1e308, 0) (1e308, 1) gave 0 at x = 0, and (0, -1e308) (1, 1e308) gave
// inf at x = 0.5. Straight lines through the entries give these figures.
TEST(TableTest, SegmentsWiderThanTheLargestDoubleKeepTheirProportions) {
  struct Case {
    double x0, y0, x1, y1, x, y, slope;
  } cases[] = {
      {-1e308, 0, 1e308, 1, 0, 0.5, 0.5e-308},
      {-1e308, 0, 1e308, 1, 5e307, 0.75, 0.5e-308},
      {0, -1e308, 1, 1e308, 0.5, 0, HUGE_VAL},  // steeper than any double
      {0, -1e308, 4, 1e308, 3, 0.5e308, 0.5e308},
      {-1e308, -1e308, 1e308, 1e308, -0.5e308, -0.5e308, 1},
      {0, 0, 1, 10, 0.25, 2.5, 10},  // an ordinary segment as before
  };
  for (const Case& c : cases) {
    Table t(1, "UnNamed");
    t.Append(c.x0, c.y0);
    t.Append(c.x1, c.y1);
    EXPECT_DOUBLE_EQ(t.Interpolate(c.x), c.y) << c.x0 << " " << c.x;
    EXPECT_DOUBLE_EQ(t.Slope(c.x), c.slope) << c.x0 << " " << c.x;
  }
}

// Pairs appended out of x order stay in list order and the walk follows
// it; below the first entry's x the first y holds (and slope 0), however
// the later entries lie. Table (3,30) (1,10) (2,20): every x below 3 gives
// 30, from 3 on the last segment's y.
TEST(TableTest, BelowTheFirstXOfAnUnsortedTableTheFirstYHolds) {
  Table t(1, "UnNamed");
  t.Append(3, 30);
  t.Append(1, 10);
  t.Append(2, 20);
  struct Case {
    double x, y, slope;
  } cases[] = {{1.5, 30, 0}, {2.5, 30, 0}, {0, 30, 0}, {3, 20, 0}, {5, 20, 0}, {1.5, 30, 0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(t.Interpolate(c.x), c.y) << c.x;
    EXPECT_DOUBLE_EQ(t.Slope(c.x), c.slope) << c.x;
  }
  t.Sort();  // (1,10) (2,20) (3,30)
  EXPECT_DOUBLE_EQ(t.Interpolate(1.5), 15.0);
  EXPECT_DOUBLE_EQ(t.Slope(2.5), 10.0);
}

// A long table read at x that jumps about (one per zone, say) was walked
// from its first entry at every x below the last one: 4,000 look-ups in a
// table of 10^6 entries took 1.7 s. Each jump at x = 2k + 1 gives the later
// y (k + 1000) at that x, and the walk's last entry is marked.
TEST(TableTest, LookUpsThatJumpAboutALongTableAreQuick) {
  constexpr int kCount = 1000000;
  Table t(1, "UnNamed");
  for (int i = 0; i < kCount; ++i) t.Append(2.0 * i, 4.0 * i);  // y = 2x
  t.Append(2.0 * kCount, 0.0);                                  // a jump at the end
  t.Append(2.0 * kCount, 7.0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  double sum = 0.0;
  int k = 0;
  for (; k < 200000 && (k % 100 || std::chrono::steady_clock::now() < deadline); ++k) {
    const double x = (k % 2 ? 1.9e6 : 1000.25) - (k % 1000) * 0.5;
    sum += t.Interpolate(x) - 2.0 * x + t.Slope(x) - 2.0;
  }
  EXPECT_EQ(k, 200000);
  EXPECT_EQ(sum, 0.0);
  EXPECT_EQ(t.Interpolate(1e9), 7.0);
  EXPECT_EQ(t.Interpolate(2.0 * kCount), 7.0);
  EXPECT_EQ(t.SearchPosition(), size_t{kCount + 1});
  EXPECT_EQ(t.Interpolate(1001.0), 2002.0);
  EXPECT_EQ(t.SearchPosition(), 500u);
  EXPECT_EQ(t.Interpolate(-1.0), 0.0);
  EXPECT_EQ(t.SearchPosition(), 0u);
}

TEST(TableTest, InsertReplacesWithinTheToleranceOnly) {
  for (bool ascending : {true, false}) {
    Table t(1, "UnNamed");
    if (!ascending) t.Append(50, 50);  // out of order: the walk of the entries
    t.Append(0, 0);
    t.Append(1 + 1e-15, 1);
    t.Append(10, 1);
    t.Insert(1, 7);
    t.Insert(1 + 1e-13, 8);
    t.Insert(-1, 9);
    const size_t base = ascending ? 0 : 1;
    if (ascending) {
      ASSERT_EQ(t.Count(), 5u);
      EXPECT_EQ(t.Entry(0).x, -1);
      EXPECT_EQ(t.Entry(2).x, 1.0);
      EXPECT_EQ(t.Entry(2).y, 7.0);
      EXPECT_EQ(t.Entry(3).y, 8.0);
    } else {
      // Before 50 every x is smaller: all go in front of the first entry.
      EXPECT_EQ(t.Entry(base - 1).y, 9.0);
    }
  }
}

// An infinite x (a script's overflow) is near no finite entry: its relative
// tolerance, infinite, took the first entry for it and replaced that. An x
// that is no number goes at the end, where the walk of the entries puts it,
// and the entries after it are still placed in order.
TEST(TableTest, InsertOfAnXThatIsNotFinite) {
  const double inf = HUGE_VAL;
  Table t(1, "UnNamed");
  for (int i = 0; i < 3; ++i) t.Append(i, i);
  struct Step {
    double x, y;
  } steps[] = {{inf, 5}, {-inf, 6}, {inf, 7}, {NAN, 8}, {1.5, 9}, {0.5, 10}};
  for (const Step& s : steps) t.Insert(s.x, s.y);
  const double xs[] = {-inf, 0, 0.5, 1, 1.5, 2, inf};
  const double ys[] = {6, 0, 10, 1, 9, 2, 7};
  ASSERT_EQ(t.Count(), 8u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(t.Entry(i).x, xs[i]) << i;
    EXPECT_EQ(t.Entry(i).y, ys[i]) << i;
  }
  EXPECT_TRUE(std::isnan(t.Entry(7).x));
  EXPECT_EQ(t.Entry(7).y, 8.0);
}

TEST(TableTest, ManyAscendingInsertsStaySortedAndDistinct) {
  Table t(1, "UnNamed");
  for (int i = 0; i < 1000; ++i) t.Insert(i * 0.5, i);
  for (int i = 0; i < 1000; ++i) t.Insert(i * 0.5, -i);  // replaces each
  ASSERT_EQ(t.Count(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(t.Entry(i).y, -i);
}

TEST(TableTest, PositionPadsAndRefusesFarIndices) {
  Table t(1, "UnNamed");
  t.Append(0, 0);
  t.Append(10, 1);
  t.SetAt(4, 3, 3);
  ASSERT_EQ(t.Count(), 5u);
  EXPECT_EQ(t.Entry(2).x, 0.0);
  EXPECT_EQ(t.Entry(4).y, 3.0);
  t.SetAt(-1, 9, 9);
  EXPECT_EQ(t.Count(), 5u);
  EXPECT_THROW(t.SetAt(5 + 1000001, 1, 1), IndexRangeExcept);
  EXPECT_EQ(t.Entry(99).x, 0.0);
}

// A script fills a table entry by entry, x then y (xtable and ytable):
// every replacement checked the order of all entries, so 10^5 entries took
// 4.6 s. The order is still followed: an entry moved out of order makes the
// table walked in list order, and one moved back makes it bisected again.
TEST(TableTest, FillingByPositionIsQuickAndKeepsTrackOfTheOrder) {
  constexpr int kCount = 200000;
  Table t(1, "UnNamed");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int i = 0;
  for (; i < kCount && (i % 100 || std::chrono::steady_clock::now() < deadline); ++i) {
    t.SetAt(i, i, 0.0);
    t.SetAt(i, i, 2.0 * i);
  }
  ASSERT_EQ(i, kCount);
  EXPECT_EQ(t.Interpolate(1000.5), 2001.0);
  t.SetAt(5, 1e6, 5);  // out of order: (4,8) (1e6,5) (6,12)
  EXPECT_DOUBLE_EQ(t.Interpolate(5.5), 8.0 + 1.5 * (5.0 - 8.0) / (1e6 - 4.0));
  EXPECT_EQ(t.Interpolate(3.0), 6.0);
  t.SetAt(5, 5, 10);  // in order again
  EXPECT_EQ(t.Interpolate(150000.5), 300001.0);
  EXPECT_EQ(t.Interpolate(5.5), 11.0);
  t.SetAt(kCount - 1, NAN, 1);  // no number: walked
  EXPECT_EQ(t.Interpolate(1e9), 1.0);
}

TEST(TableListTest, NumbersNamesAndSaveRoundTrip) {
  Table2List list;
  list.GetOrCreateById(3).Append(1, 2);
  Table& named = list.GetOrCreateByName("stress");
  EXPECT_EQ(named.Id(), 4u);
  EXPECT_EQ(&list.GetOrCreateByName("stress"), &named);
  EXPECT_EQ(list.IndexOf(4), 2);
  EXPECT_THROW(list.FindById(9), Table2List::TableNotFoundExcept);
  MemoryStream s;
  list.Save(s);
  // count, then per table: entry count, number, name, entries
  EXPECT_EQ(s.bytes.size(), 4u + (4 + 4 + 4 + 7 + 16) + (4 + 4 + 4 + 6));
  Table2List back;
  back.GetOrCreateById(99);
  back.Restore(s);
  EXPECT_EQ(back.Count(), 2u);
  EXPECT_EQ(back.LookupId(99), nullptr);
  EXPECT_DOUBLE_EQ(back.FindById(3)->Interpolate(5), 2.0);
  MemoryStream again;
  back.Save(again);
  EXPECT_EQ(again.bytes, s.bytes);
  MemoryStream damaged;
  damaged.bytes = s.bytes.substr(0, s.bytes.size() - 3);
  EXPECT_ANY_THROW(back.Restore(damaged));
}

// TABLE names a table by number or by name. A negative number names no table
// the user could reach again (it was wrapped to 4294967295, and the next
// table by name then wrapped to the number 0 of another), so it is refused
// and nothing is made.
TEST(TableListTest, TableCommandRefusesANegativeNumber) {
  struct Case {
    const char* line;
    const char* error;  // empty: taken
  } cases[] = {
      {"table -1 0 0 1 1", "Bad conversion parameter 1 (-1)"},
      {"table -2147483648 1 1", "Bad conversion parameter 1 (-2147483648)"},
      {"table 0 1 1", ""},
      {"table 2147483647 1 1", ""},
      {"table stress 1 1", ""},
  };
  FakeDevice device;
  MacroTable macros;
  CommandType interp{0, &macros, true, &device};
  Table2List list;
  for (const Case& c : cases) {
    const uint32_t before = list.Count();
    const std::string error = ErrorOf(interp, c.line, [&] { TableCommand(list, interp); });
    EXPECT_EQ(error, c.error) << c.line;
    EXPECT_EQ(list.Count(), before + (*c.error ? 0u : 1u)) << c.line;
  }
  EXPECT_EQ(list.LookupId(4294967295u), nullptr);
  // The table by name takes the number above the largest, not a wrapped one.
  EXPECT_EQ(list.FindByName("stress")->Id(), 2147483648u);
  // A listing names the number it was given.
  auto print = [&](const char* line) {
    return ErrorOf(
        interp, line, [&] { PrintTableCommand(list, interp); }, 2);
  };
  EXPECT_EQ(print("print table -1"), "Bad conversion parameter 2 (-1)");
  EXPECT_EQ(print("print table 7"), "Table 7 not found");
}

// TABLE READ: the file's first line names the table, then the count, the x
// step and the values. A file that fails part way leaves the table as it
// was: the name and the pairs already read are not kept.
TEST(TableListTest, TableReadTakesAWholeFileOrNothing) {
  TempDir dir;
  TempDir::Write("good.txt", "My table\n3 0\n0 0\n1 10\n2 20\n");
  TempDir::Write("stepped.txt", "Stepped\n3 0.5\n1 2 3\n");
  TempDir::Write("short.txt", "Short\n5 0\n0 0 1 1\n");
  TempDir::Write("empty.txt", "");
  TempDir::Write("fraction.txt", "Fraction\n3.5 0\n0 0\n1 1\n2 2\n3 3\n");
  TempDir::Write("big.txt", "Big\n99999999999999999999 1\n1\n");
  // Line ends of Windows and of old Macintosh systems.
  TempDir::Write("crlf.txt", "Windows\r\n2 0\r\n0 1\r\n1 2\r\n");
  TempDir::Write("cr.txt", "Mac\r2 1\r5\r6\r");
  // Tabs, signs, no last line end, a number too small to hold.
  TempDir::Write("tabs.txt", "Tabs\n2\t0\n+1\t-2.5e-400\n\t2E2\t+3");
  // Words that are numbers only in part, or no finite number: the stream
  // read "6abc" and "1.5D3" as 6 and 1.5 and said nothing.
  TempDir::Write("tail.txt", "Tail\n2 1\n5 6abc\n");
  TempDir::Write("fortran.txt", "Fortran\n1 0\n1 1.5D3\n");
  TempDir::Write("hex.txt", "Hex\n1 0\n1 0x10\n");
  TempDir::Write("huge.txt", "Huge\n1 0\n1 1e999\n");
  TempDir::Write("inf.txt", "Inf\n1 0\ninf 1\n");
  TempDir::Write("step.txt", "Step\n2 1.0abc\n5 6\n");
  FakeDevice device;
  MacroTable macros;
  CommandType interp{0, &macros, true, &device};
  Table2List list;
  auto run = [&](const char* line) { return ErrorOf(interp, line, [&] { TableCommand(list, interp); }); };
  EXPECT_EQ(run("table 1 5 50 read good.txt"), "");
  Table& t = *list.FindById(1);
  EXPECT_EQ(t.Name(), String("My table"));
  ASSERT_EQ(t.Count(), 4u);  // appended after the pair already there
  EXPECT_EQ(t.Entry(3).y, 20.0);
  EXPECT_EQ(run("table 1 read stepped.txt"), "");
  ASSERT_EQ(t.Count(), 7u);
  EXPECT_EQ(t.Entry(6).x, 1.0);
  EXPECT_EQ(t.Entry(6).y, 3.0);
  struct Ends {
    const char *line, *name;
    double y;
  } ends[] = {{"table 2 read crlf.txt", "Windows", 2}, {"table 3 read cr.txt", "Mac", 6}};
  EXPECT_EQ(run("table 4 read tabs.txt"), "");
  const Table& tabs = *list.FindByName("Tabs");
  ASSERT_EQ(tabs.Count(), 2u);
  EXPECT_EQ(tabs.Entry(0).x, 1.0);
  EXPECT_EQ(tabs.Entry(0).y, 0.0);
  EXPECT_EQ(tabs.Entry(1).x, 200.0);
  EXPECT_EQ(tabs.Entry(1).y, 3.0);
  for (const Ends& e : ends) {
    EXPECT_EQ(run(e.line), "") << e.line;
    const Table& u = *list.FindByName(e.name);
    ASSERT_EQ(u.Count(), 2u) << e.line;
    EXPECT_EQ(u.Entry(1).x, 1.0) << e.line;
    EXPECT_EQ(u.Entry(1).y, e.y) << e.line;
  }
  for (const char* bad :
       {"table 1 read short.txt", "table 1 read empty.txt", "table 1 read fraction.txt", "table 1 read big.txt",
        "table 1 read tail.txt", "table 1 read fortran.txt", "table 1 read hex.txt", "table 1 read huge.txt",
        "table 1 read inf.txt", "table 1 read step.txt"}) {
    EXPECT_EQ(run(bad), std::string("Error reading file ") + (bad + 13)) << bad;
    EXPECT_EQ(t.Name(), String("Stepped")) << bad;
    EXPECT_EQ(t.Count(), 7u) << bad;
  }
}

// Words after the counted values are not read, but the console says so: a
// count not raised with the values added, or a file without its name line
// (the count then names the table), lost points in silence.
TEST(TableListTest, TableReadTellsOfValuesPastItsCount) {
  TempDir dir;
  TempDir::Write("exact.txt", "Exact\n2 0\n0 0\n1 1\n");
  TempDir::Write("long.txt", "Long\n2 0\n0 0\n1 1\n2 2\n");
  TempDir::Write("noname.txt", "2 0\n0 0\n1 1\n");
  FakeDevice device;
  MacroTable macros;
  CommandType interp{0, &macros, true, &device};
  Table2List list;
  struct Case {
    const char *line, *said;
    uint32_t count;
  } cases[] = {
      {"table 1 read exact.txt", "", 2},
      {"table 2 read long.txt", "*** Warning!  File long.txt: values after entry 2 were not read\n", 2},
      {"table 3 read noname.txt", "*** Warning!  File noname.txt: values after entry 0 were not read\n", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(interp, c.line, [&] { TableCommand(list, interp); }), "") << c.line;
    EXPECT_EQ(device.Take(), c.said) << c.line;
    EXPECT_EQ(list.At(static_cast<int32_t>(list.Count())).Count(), c.count) << c.line;
  }
}

// A history that records what it is told.
class FakeHistory : public History {
 public:
  explicit FakeHistory(double* source) : source_(source) {}
  uint32_t TypeCode() const override { return kUnbal; }
  double Measure() override { return *source_; }

 private:
  double* source_;
};

double g_value = 0.0;

class FakeModule : public HistoryModule {
 public:
  std::unique_ptr<History> Create(uint32_t code) override {
    if (code != History::kUnbal) return nullptr;
    return std::make_unique<FakeHistory>(&g_value);
  }
};

TEST(HistoryModuleTest, NumbersFillTheSmallestFreeOne) {
  FakeModule m;
  auto make = [](uint32_t id) {
    auto h = std::make_unique<FakeHistory>(&g_value);
    h->id = id;
    return h;
  };
  m.Add(make(1));
  m.Add(make(3));
  EXPECT_EQ(m.Add(make(0)).id, 2u);
  EXPECT_EQ(m.Add(make(0)).number, 4u);
  EXPECT_THROW(m.Add(make(3)), QJExcept);
  EXPECT_EQ(m.FindByNumber(0), nullptr);
  EXPECT_EQ(m.FindByNumber(5), nullptr);
}

// The automatic number is found in one pass over the list: asked of the
// list number by number, each history took time growing with the square of
// the count, and a script that made a history for each of 5,000 grid-points
// spent 11 s on the numbers (20,000 would have taken hours). The limit only
// keeps such a fault from running for hours: a loaded machine running the
// sanitizer build has taken more than 20 s over the 0.7 s of a quiet one.
TEST(HistoryModuleTest, ManyHistoriesAreNumberedQuickly) {
  FakeModule m;
  constexpr uint32_t kCount = 20000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (m.Count() < kCount && std::chrono::steady_clock::now() < deadline)
    m.Add(std::make_unique<FakeHistory>(&g_value));
  ASSERT_EQ(m.Count(), kCount);
  for (uint32_t i = 0; i < kCount; i += 997) EXPECT_EQ(m.At(i)->id, i + 1);
  auto h = std::make_unique<FakeHistory>(&g_value);
  h->id = kCount + 5;
  m.Add(std::move(h));
  EXPECT_EQ(m.Add(std::make_unique<FakeHistory>(&g_value)).id, kCount + 1);
}

// "id n" numbers the next history added. A negative id could never be named
// again (a "-" in a selection reverses the history), so it is refused and
// leaves the numbering automatic; 0 asks for the automatic number.
TEST(HistoryModuleTest, IdNumbersTheNextHistoryAndRefusesANegativeOne) {
  struct Case {
    const char* line;
    const char* error;  // empty: taken
    uint32_t id;        // of the history added next
  } cases[] = {
      {"history id 7", "", 7},
      {"history id 0", "", 1},
      {"history id -3", "Bad conversion parameter 2 (-3)", 1},
      {"history id -2147483648", "Bad conversion parameter 2 (-2147483648)", 1},
      {"history id", "Missing parameter 2", 1},
  };
  FakeDevice device;
  MacroTable macros;
  CommandType interp{0, &macros, true, &device};
  for (const Case& c : cases) {
    FakeModule m;
    const std::string error = ErrorOf(interp, c.line, [&] { m.RunCommand(interp); });
    EXPECT_EQ(error, c.error) << c.line;
    EXPECT_EQ(m.Add(std::make_unique<FakeHistory>(&g_value)).id, c.id) << c.line;
  }
}

// HISTORY WRITE FILE takes the file-mode words after the name, and an
// existing file is confirmed before it is touched; with no one at a terminal
// to ask, a text file is added to (and the console says so).
TEST(HistoryModuleTest, WriteFileTakesTheModeWordsAndConfirmsAnOldFile) {
  TempDir dir;
  FakeModule m;
  m.Add(std::make_unique<FakeHistory>(&g_value));
  g_value = 2.5;
  m.Sample(10);
  FakeDevice device;
  MacroTable macros;
  CommandType interp{0, &macros, true, &device};
  const std::string table = "        Step           1  \n------------ ------------ \n          10          2.5 \n";
  struct Case {
    const char* line;
    const char* error;  // empty: written
    const char* said;   // on the console
    int tablesInFile;
  } cases[] = {
      {"history write 1 file h.his", "", "", 1},
      {"history write 1 file h.his", "", "File h.his appended\n", 2},
      {"history write 1 file h.his overwrite", "", "*** File already exists!\n", 1},
      {"history write 1 file h.his append", "", "", 2},
      {"history write 1 file h.his create", "Unable to open file h.his", "*** File already exists!\n", 2},
      {"history write 1 file new.his create", "", "", 1},
  };
  for (const Case& c : cases) {
    const std::string error = ErrorOf(interp, c.line, [&] { m.RunCommand(interp); });
    EXPECT_EQ(error, c.error) << c.line;
    EXPECT_EQ(device.Take(), c.said) << c.line;
    std::string expected;
    for (int i = 0; i < c.tablesInFile; ++i) expected += table;
    const std::string name = std::string(c.line).find("new.his") != std::string::npos ? "new.his" : "h.his";
    EXPECT_EQ(TempDir::Read(name), expected) << c.line;
  }
}

// The steps of a history file are written whole; the values keep 4
// significant digits. With 4 digits for the steps too, every step from
// 10,000 to 10,004 was written "1e+04" and a long run's file had rows of
// the same step. Against another history the x values are values.
TEST(HistoryModuleTest, WriteFileKeepsEveryStep) {
  TempDir dir;
  FakeModule m;
  m.Add(std::make_unique<FakeHistory>(&g_value));
  for (uint32_t step : {9999u, 10000u, 10001u, 123456u, 999999999u}) {
    g_value = step / 1000.0;
    m.Sample(step);
  }
  FakeDevice device;
  MacroTable macros;
  CommandType interp{0, &macros, true, &device};
  EXPECT_EQ(ErrorOf(interp, "history write 1 file s.his", [&] { m.RunCommand(interp); }), "");
  EXPECT_EQ(TempDir::Read("s.his"),
            "        Step           1  \n------------ ------------ \n"
            "        9999        9.999 \n       10000           10 \n       10001           10 \n"
            "      123456        123.5 \n   999999999        1e+06 \n");
  EXPECT_EQ(ErrorOf(interp, "history write 1 vs -1 begin 123456 file v.his", [&] { m.RunCommand(interp); }), "");
  EXPECT_EQ(TempDir::Read("v.his"),
            "      Rev 1            1  \n------------ ------------ \n"
            "      -123.5        123.5 \n      -1e+06        1e+06 \n");
}

TEST(HistoryModuleTest, ReadsBackTheWindowWithSkipAndLaterHistories) {
  FakeModule m;
  m.Add(std::make_unique<FakeHistory>(&g_value));
  for (uint32_t step = 1; step <= 10; ++step) {
    g_value = step * 2.0;
    m.Sample(step);
  }
  m.Add(std::make_unique<FakeHistory>(&g_value));
  for (uint32_t step = 11; step <= 12; ++step) {
    g_value = step * 2.0;
    m.Sample(step);
  }
  HistorySelection sel;
  sel.entries.push_back({0, 0, m.At(0), 0, 0});
  sel.entries.push_back({1, 0, m.At(1), 0, 0});
  sel.begin = 2;
  sel.skip = 3;
  std::vector<double> xs;
  for (bool more = m.FirstSample(sel); more; more = m.NextSample(sel)) {
    xs.push_back(sel.x);
    EXPECT_EQ(sel.entries[0].value, sel.x * 2);
    EXPECT_EQ(sel.entries[1].hasValue, sel.x > 10 ? 1 : 0);
    if (sel.x > 10) {
      EXPECT_EQ(sel.entries[1].value, -sel.x * 2);
    }
  }
  EXPECT_EQ(xs, (std::vector<double>{2, 5, 8, 11}));
  EXPECT_EQ(m.At(0)->minStep, 1u);
  EXPECT_EQ(m.At(1)->minStep, 11u);
  EXPECT_EQ(m.At(1)->firstRecord, 10 * (8 + 9) + 1u);  // offset of record 11, plus 1

  // The reader of a history created later starts at its own first record.
  HistorySelection late;
  late.entries.push_back({0, 0, m.At(1), 0, 0});
  ASSERT_TRUE(m.FirstSample(late));
  EXPECT_EQ(late.x, 11.0);

  m.Purge();
  EXPECT_FALSE(m.FirstSample(sel));
  EXPECT_EQ(m.At(0)->maxStep, 0u);
  EXPECT_EQ(m.At(0)->minValue, 1e20);
  m.Sample(40);
  EXPECT_EQ(m.At(0)->minStep, 40u);
  EXPECT_EQ(m.Count(), 2u);
}

// The step window and the thinning of a selection are step counts: a
// negative one would wrap ("begin -1" showed no sample at all, "skip -1"
// only the first) and is refused as a bad conversion.
TEST(HistoryModuleTest, SelectionRefusesANegativeWindowOrSkip) {
  FakeModule m;
  m.Add(std::make_unique<FakeHistory>(&g_value));
  FakeDevice device;
  MacroTable macros;
  CommandType interp{0, &macros, true, &device};
  struct Case {
    const char* line;
    const char* error;  // empty: taken
  } cases[] = {
      {"history dump 1 begin 2 end 4 skip 2", ""},
      {"history dump 1 begin -1", "Bad conversion parameter 4 (-1)"},
      {"history dump 1 end -5", "Bad conversion parameter 4 (-5)"},
      {"history dump 1 skip -1", "Bad conversion parameter 4 (-1)"},
      {"history dump 1 skip", "Missing parameter 4"},
  };
  for (const Case& c : cases) {
    HistorySelection sel;
    const std::string error = ErrorOf(
        interp, c.line, [&] { sel.ParseToEnd(interp, m); }, 2);
    EXPECT_EQ(error, c.error) << c.line;
  }
}

TEST(HistoryModuleTest, SaveRestoreOldCountingAndDamagedFiles) {
  FakeModule m;
  m.Add(std::make_unique<FakeHistory>(&g_value));
  m.Add(std::make_unique<FakeHistory>(&g_value));
  for (uint32_t step = 5; step <= 20; step += 5) m.Sample(step);
  MemoryStream s;
  m.Save(s);
  FakeModule back;
  back.Restore(s, 134);
  EXPECT_EQ(s.Remaining(), 0u);
  MemoryStream again;
  back.Save(again);
  EXPECT_EQ(again.bytes, s.bytes);

  // Format 18 and below: the stored total counts 12 bytes per entry.
  MemoryStream old;
  old.bytes = s.bytes;
  const size_t totalAt = s.bytes.size() - 4 * (8 + 2 * 9) - 4;
  const uint32_t oldTotal = 4 * (8 + 2 * 12);
  old.bytes.replace(totalAt, 4, std::string(reinterpret_cast<const char*>(&oldTotal), 4));
  FakeModule fromOld;
  fromOld.Restore(old, 18);
  EXPECT_EQ(old.Remaining(), 0u);
  EXPECT_EQ(fromOld.Store().End(), 4u * (8 + 2 * 9));

  // Damaged: a record count past the end, an unknown kind, a bad flag.
  std::vector<std::pair<size_t, char>> damages = {{totalAt + 8, 100}, {4, 77}, {totalAt + 12, 2}};
  for (auto [at, byte] : damages) {
    MemoryStream bad;
    bad.bytes = s.bytes;
    bad.bytes[at] = byte;
    FakeModule into;
    EXPECT_ANY_THROW(into.Restore(bad, 134)) << at;
  }
}

// A history of an object that may be destroyed.
class ObjectHistory : public History {
 public:
  const int* object = nullptr;
  uint32_t TypeCode() const override { return kGp; }
  double Measure() override { return *object; }  // read only while the object lives
  bool IsValid() override { return object != nullptr; }
  void Forget(const void* gone) override {
    if (gone == object) object = nullptr;
  }
};

TEST(HistoryModuleTest, ADeletedObjectIsNeverReadAgain) {
  FakeModule m;
  auto owned = std::make_unique<int>(7);
  auto h = std::make_unique<ObjectHistory>();
  h->object = owned.get();
  History& history = m.Add(std::move(h));
  m.Sample(1);
  m.ObjectDeleted(owned.get());
  owned.reset();
  m.Sample(2);
  EXPECT_EQ(history.active, 0);
  EXPECT_EQ(history.maxStep, 1u);
  HistorySelection sel;
  sel.entries.push_back({0, 0, &history, 0, 0});
  ASSERT_TRUE(m.FirstSample(sel));
  EXPECT_EQ(sel.entries[0].value, 7.0);
  ASSERT_TRUE(m.NextSample(sel));
  EXPECT_EQ(sel.entries[0].hasValue, 0);
}

// The extent of the samples for a graph's axes leaves out values that are
// no finite number: a history that recorded an infinity once (the step then
// stops with a math error) took the axis to infinity and its graph showed
// nothing. The stored limits, infinite, give way to the samples.
TEST(HistoryModuleTest, TheDataBoxLeavesOutValuesThatAreNoFiniteNumber) {
  FakeModule m;
  m.Add(std::make_unique<FakeHistory>(&g_value));
  const double values[] = {1, HUGE_VAL, 3, -HUGE_VAL, NAN, 2};
  uint32_t step = 0;
  for (double v : values) {
    g_value = v;
    m.Sample(++step);
  }
  for (uint8_t reversed : {0, 1}) {
    HistorySelection sel;
    sel.entries.push_back({reversed, 0, m.At(0), 0, 0});
    double box[4];
    sel.DataBox(m, box);
    EXPECT_EQ(box[0], 1.0);
    EXPECT_EQ(box[2], 6.0);
    EXPECT_EQ(box[1], reversed ? -3.0 : 1.0);
    EXPECT_EQ(box[3], reversed ? -1.0 : 3.0);
    sel.entries.clear();
    sel.versus = m.At(0);  // the history on the x axis
    sel.entries.push_back({0, 0, m.At(0), 0, 0});
    sel.DataBox(m, box);
    EXPECT_EQ(box[0], 1.0);
    EXPECT_EQ(box[2], 3.0);
  }
}

// Values past 1e20 count in the extent (the extremes started at 1e20, so a
// history of 1e25 .. 2e25 was drawn from 1e20); a selection without values
// keeps the bounds that mean no data.
TEST(HistoryModuleTest, TheDataBoxTakesValuesPast1e20) {
  FakeModule m;
  m.Add(std::make_unique<FakeHistory>(&g_value));
  HistorySelection sel;
  sel.entries.push_back({0, 0, m.At(0), 0, 0});
  double box[4];
  sel.DataBox(m, box);
  EXPECT_EQ(box[1], 1e20);
  EXPECT_EQ(box[3], -1e20);
  for (double v : {2e25, 1.5e25, 1e25}) {
    g_value = v;
    m.Sample(m.At(0)->maxStep + 1);
  }
  for (uint32_t skip : {0u, 2u}) {  // the kept limits; the samples read (1, 3)
    sel.skip = skip;
    sel.DataBox(m, box);
    EXPECT_EQ(box[1], 1e25);
    EXPECT_EQ(box[3], 2e25);
  }
}

// A history whose measuring acts on its module, as a script function run for
// a history does when its command block makes, lists, purges or deletes
// histories. The action is a plain function: deleting the histories
// destroys this one while it measures.
class ActingHistory : public History {
 public:
  void (*act)(HistoryModule&) = nullptr;
  HistoryModule* module = nullptr;
  uint32_t TypeCode() const override { return kZolt; }
  double Measure() override {
    if (auto* f = act) f(*module);  // `this` may be gone after the call
    return 4.0;
  }
};

// The steps of the records a selection of one history reads, and that
// history's values in them (NaN where it has none).
std::vector<std::pair<double, double>> ReadBack(HistoryModule& m, History* h) {
  HistorySelection sel;
  sel.entries.push_back({0, 0, h, 0, 0});
  std::vector<std::pair<double, double>> rows;
  for (bool more = m.FirstSample(sel); more; more = m.NextSample(sel))
    rows.emplace_back(sel.x, sel.entries[0].hasValue ? sel.entries[0].value : NAN);
  return rows;
}

TEST(HistoryModuleTest, HistoriesMadeReadPurgedOrDeletedWhileTheyAreSampled) {
  using Rows = std::vector<std::pair<double, double>>;
  g_value = 1.0;
  auto setUp = [](FakeModule& m) -> ActingHistory& {
    m.Add(std::make_unique<FakeHistory>(&g_value));
    auto acting = std::make_unique<ActingHistory>();
    acting->module = &m;
    auto& a = static_cast<ActingHistory&>(m.Add(std::move(acting)));
    for (int i = 0; i < 3; ++i) m.Add(std::make_unique<FakeHistory>(&g_value));
    return a;
  };
  {  // made: no value in the record being written, values from the next on
    FakeModule m;
    ActingHistory& a = setUp(m);
    m.Sample(1);
    a.act = [](HistoryModule& mod) { mod.Add(std::make_unique<FakeHistory>(&g_value)); };
    m.Sample(2);
    a.act = nullptr;
    m.Sample(3);
    ASSERT_EQ(m.Count(), 6u);
    EXPECT_EQ(ReadBack(m, m.At(0)), (Rows{{1, 1}, {2, 1}, {3, 1}}));
    const Rows made = ReadBack(m, m.At(5));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0], (std::pair<double, double>{3, 1}));
    EXPECT_EQ(m.At(5)->minStep, 3u);
  }
  {  // listed: reading the store back leaves the record being written whole
    FakeModule m;
    ActingHistory& a = setUp(m);
    m.Sample(1);
    a.act = [](HistoryModule& mod) { ReadBack(mod, mod.At(0)); };
    m.Sample(2);
    EXPECT_EQ(ReadBack(m, m.At(0)), (Rows{{1, 1}, {2, 1}}));
    EXPECT_EQ(ReadBack(m, m.At(1)), (Rows{{1, 4}, {2, 4}}));
  }
  {  // purged: the record is the first of a new store
    FakeModule m;
    ActingHistory& a = setUp(m);
    m.Sample(1);
    a.act = [](HistoryModule& mod) { mod.Purge(); };
    m.Sample(2);
    EXPECT_EQ(ReadBack(m, m.At(0)), (Rows{{2, 1}}));
    EXPECT_EQ(m.At(0)->minStep, 2u);
    EXPECT_EQ(m.At(4)->firstRecord, 1u);
  }
  {  // deleted: no history is left to write a record for
    FakeModule m;
    ActingHistory& a = setUp(m);
    m.Sample(1);
    a.act = [](HistoryModule& mod) { mod.Clear(); };
    m.Sample(2);
    EXPECT_EQ(m.Count(), 0u);
    EXPECT_FALSE(m.Store().IsOpen());
    m.Add(std::make_unique<FakeHistory>(&g_value));
    m.Sample(3);
    EXPECT_EQ(ReadBack(m, m.At(0)), (Rows{{3, 1}}));
  }
}

// A history made after a gigabyte of samples is read from its own first
// record. The reader started at the smallest first record of the histories
// shown but no farther than byte 1,000,000,000: past it, it began in the
// middle of a record and read its values as a record's head.
TEST(HistoryModuleTest, AHistoryMadeLateInALargeStoreIsReadFromItsFirstRecord) {
  FakeModule m;
  constexpr uint32_t kHistories = 10000;  // 90,008 bytes a record
  for (uint32_t i = 0; i < kHistories; ++i) m.Add(std::make_unique<FakeHistory>(&g_value));
  g_value = 1.0;
  uint32_t step = 0;
  while (m.Store().End() <= 1000000000) m.Sample(++step);
  History& late = m.Add(std::make_unique<FakeHistory>(&g_value));
  g_value = 2.0;
  m.Sample(++step);
  HistorySelection sel;
  sel.entries.push_back({0, 0, &late, 0, 0});
  std::vector<std::pair<double, double>> rows;
  for (bool more = m.FirstSample(sel); more; more = m.NextSample(sel)) rows.emplace_back(sel.x, sel.entries[0].value);
  EXPECT_EQ(rows, (std::vector<std::pair<double, double>>{{double(step), 2.0}}));
}

}  // namespace
