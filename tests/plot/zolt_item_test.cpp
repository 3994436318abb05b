// The item that draws through a scripting function: the drawing intrinsics
// at the projected model points, the PostScript they write, the words and
// arguments refused, the drawing after a failed run, and the saved item.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plot/plot_fixture.h"
#include "plotsel/zolt_item.h"
#include "view/view_window.h"

namespace {

// The function's lines: the points a = (0, 0, 0) and b = (2, 2, 1), the
// list p of four corners of the brick's top, then the body given. Array
// names are global: one function a test declares them.
std::vector<std::string> Function(const char* name, std::initializer_list<const char*> body) {
  std::vector<std::string> lines{std::string("define ") + name,
                                 "array a(3)",
                                 "array b(3)",
                                 "array p(3,4)",
                                 "b(1) = 2",
                                 "b(2) = 2",
                                 "b(3) = 1",
                                 "p(1,2) = 2",
                                 "p(1,3) = 2",
                                 "p(2,3) = 2",
                                 "p(2,4) = 2"};
  for (int i = 1; i <= 4; ++i) lines.push_back("p(3," + std::to_string(i) + ") = 2");
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back("end");
  return lines;
}

using ZoltItemTest = RecordedProgramTest;

TEST_F(ZoltItemTest, EveryIntrinsicDrawsAtTheProjectedModelPoints) {
  Run({"gen zone brick size 2 2 2"});
  Define(Function("f", {"s = draw_line(a,b)", "s = draw_rect(b,a)", "s = draw_rect(a,b)", "s = draw_poly(p,4,1)",
                        "s = fill_poly(p,4)", "s = draw_circle(b,0.5)", "s = fill_circle(b,0.5)",
                        "s = draw_string(b,'tag')", "s = move_to(b)", "s = line_to(a)", "s = draw_poly(p,2,1)"}));
  EXPECT_EQ(Run({"plot add zolt f"}).find("***"), std::string::npos);
  const std::string log = Shown();
  const std::string a = At(0, 0, 0), b = At(2, 2, 1);
  const std::string p[4] = {At(0, 0, 2), At(2, 0, 2), At(2, 2, 2), At(0, 2, 2)};
  EXPECT_NE(log.find("MoveTo " + a + "; LineTo " + b), std::string::npos) << log;
  // Both corner orders give one rectangle, its corners ordered.
  const size_t rect = log.find("DrawRect ");
  ASSERT_NE(rect, std::string::npos) << log;
  const std::string first = log.substr(rect, log.find(';', rect) - rect);
  EXPECT_EQ(CountOf(log, first), 2u) << log;
  int l, t, r, bottom;
  ASSERT_EQ(std::sscanf(first.c_str(), "DrawRect %d,%d,%d,%d", &l, &t, &r, &bottom), 4);
  EXPECT_LE(l, r);
  EXPECT_LE(t, bottom);
  const std::string outline =
      "MoveTo " + p[0] + "; LineTo " + p[1] + "; LineTo " + p[2] + "; LineTo " + p[3] + "; LineTo " + p[0];
  EXPECT_NE(log.find(outline), std::string::npos) << log;
  EXPECT_NE(log.find("FillPolygon " + p[0] + " " + p[1] + " " + p[2] + " " + p[3]), std::string::npos) << log;
  // The radius scales as the projection does at the centre.
  double scaled = 0.5;
  DVect2 centre;
  View()->DrawingWindow()->Project({2, 2, 1}, centre, &scaled);
  const int radius = View()->DrawingWindow()->DeviceLength(scaled);
  EXPECT_NE(log.find("DrawCircle " + b + " " + std::to_string(radius)), std::string::npos) << log;
  EXPECT_NE(log.find("FillCircle " + b + " " + std::to_string(radius)), std::string::npos) << log;
  EXPECT_NE(log.find("DrawText " + b + " tag"), std::string::npos) << log;
  EXPECT_NE(log.find("MoveTo " + b + "; LineTo " + a), std::string::npos) << log;
  EXPECT_EQ(log.find("DrawPolyline"), std::string::npos) << "two points draw no polygon";
}

TEST_F(ZoltItemTest, ALineAndItsDashInPostScript) {
  // The same picture with a function that draws nothing is the base.
  Define({"define e", "n = 0", "end"});
  Run({"gen zone brick size 2 2 2", "set plot postscript", "plot add zolt e", "plot hardcopy file base.ps",
       "plot clear"});
  Define(Function("f",
                  {"s = set_dash_pattern(1)", "s = draw_line(a,b)", "s = set_dash_pattern(7)", "s = draw_line(a,b)"}));
  const std::string out = Run({"plot add zolt f", "plot hardcopy file line.ps"});
  EXPECT_EQ(out.find("***"), std::string::npos) << out;
  const std::string base = TempDir::Read("base.ps"), ps = TempDir::Read("line.ps");
  EXPECT_EQ(CountOf(ps, "@m "), CountOf(base, "@m ") + 2);
  EXPECT_EQ(CountOf(ps, "@l "), CountOf(base, "@l ") + 2);
  const size_t dash = ps.find("[ 3.30 3.30] 0 @sd");
  ASSERT_NE(dash, std::string::npos);
  EXPECT_NE(ps.find("[] 0 @sd", dash), std::string::npos) << "pattern 7 is the solid line";
  EXPECT_EQ(Item(1).DisplayName().str(), "Zolt: f");
  if (HaveTool("gs")) {
    std::string gs;
    EXPECT_EQ(RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage line.ps", gs), 0) << gs;
  }
}

TEST_F(ZoltItemTest, WordsRefused) {
  Define(Function("f", {"x = 3"}));
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"plot add zolt nosuch", "*** ZOLT symbol 'nosuch' not found"},
      {"plot add zolt x", "*** ZOLT symbol 'x' is not a function"},
      {"plot add zolt", "*** Missing parameter"},
  };
  for (const auto& c : cases) EXPECT_NE(Run({c.line}).find(c.message), std::string::npos) << c.line;
  EXPECT_EQ(View()->Items().Count(), 0);
}

// A run that fails leaves no item current: the message reaches the console,
// the file is ended, and the next drawing runs the function again.
TEST_F(ZoltItemTest, BadArgumentsEndTheRunAndTheNextDrawingWorks) {
  Run({"gen zone brick size 2 2 2", "set plot postscript"});
  Define({"define short", "array c(2)", "s = draw_line(c,c)", "end", "define flat", "array d(3,3)",
          "s = draw_line(d,d)", "end", "define poly", "array q(3,10)", "s = draw_poly(q,10,0)", "s = fill_poly(q,11)",
          "end"});
  const struct {
    const char* function;
    const char* message;
  } cases[] = {
      {"short", "*** ZOLT array argument of illegal size"},
      {"flat", "*** ZOLT Plotting argument of illegal dimension"},
      {"poly", "*** Polygon array not large enough"},
  };
  for (const auto& c : cases) {
    Run({"plot clear"});
    Run({std::string("plot add zolt ") + c.function});
    for (const char* file : {"one.ps", "two.ps"}) {
      const std::string out = Run({std::string("plot hardcopy file ") + file});
      EXPECT_NE(out.find(c.message), std::string::npos) << c.function << " " << out;
      EXPECT_EQ(out.find("Recursive"), std::string::npos) << out;
      EXPECT_NE(TempDir::Read(file).find("% End of TERRAX Plot"), std::string::npos) << file;
      std::remove(file);
    }
    // The view itself (not a hardcopy's copy of it): the failed run is not
    // left current.
    Shown();
    EXPECT_EQ(ZoltPlotItem::Current(), nullptr) << c.function;
    View()->SetSurface(nullptr);
  }
}

// A COMMAND block that fails while the view draws: the error is reported,
// and the hardcopy's own line and the lines after it are read as typed. The
// block's line was left as the hardcopy's ("Unrecognized parameter 0
// (bogus)" followed), and after a refused NEW no later line was read at all.
TEST_F(ZoltItemTest, AFailingCommandBlockGivesTheInputBack) {
  Run({"gen zone brick size 2 2 2", "set plot postscript"});
  Define({"define bad", "array c(3)", "s = draw_line(c,c)", "command", "bogus", "title block line left over",
          "end_command", "end", "define renew", "array e(3)", "s = draw_line(e,e)", "command", "new", "end_command",
          "end"});
  const struct {
    const char* function;
    const char* message;
  } cases[] = {
      {"bad", "*** Bad command (bogus)"},
      {"renew", "*** New not allowed in ZOLT command block"},
  };
  for (const auto& c : cases) {
    Run({"plot clear"});
    Run({std::string("plot add zolt ") + c.function});
    const std::string out = Run({"plot hardcopy file one.ps", "plot print items", "print zone density range id 1"});
    EXPECT_NE(out.find(c.message), std::string::npos) << c.function << " " << out;
    EXPECT_EQ(out.find("Unrecognized parameter"), std::string::npos) << c.function << " " << out;
    EXPECT_NE(out.find(std::string("Zolt: ") + c.function), std::string::npos) << c.function << " " << out;
    EXPECT_NE(out.find("Zone Densities"), std::string::npos) << c.function << " " << out;
    EXPECT_NE(TempDir::Read("one.ps").find("% End of TERRAX Plot"), std::string::npos) << c.function;
    std::remove("one.ps");
  }
}

TEST_F(ZoltItemTest, OutsideARunTheIntrinsicsAnswerOne) {
  Define(Function("h", {"s = draw_line(a,b)"}));
  const std::string out = Run({"@h", "print @s"});
  EXPECT_NE(out.find("s = 1"), std::string::npos) << out;
}

TEST_F(ZoltItemTest, TheSavedItemFindsItsFunctionAgain) {
  Define(Function("f", {"s = draw_line(a,b)"}));
  Define({"define g", "s = draw_line(b,a)", "end"});
  Run({"plot add zolt g"});
  EXPECT_EQ(Run({"save z.sav", "restore z.sav"}).find("***"), std::string::npos);
  EXPECT_EQ(Item(1).DisplayName().str(), "Zolt: g");
  ZoltSymbol* restored = static_cast<ZoltPlotItem&>(Item(1)).Symbol();
  ASSERT_NE(restored, nullptr);
  EXPECT_NE(restored->function, nullptr);
}

}  // namespace
