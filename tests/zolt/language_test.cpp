// Expressions, control structures and the compile and run errors of the
// scripting language, typed as a user types them.
#include <gtest/gtest.h>

#include "zolt/zolt_fixture.h"

namespace {

// Adds nothing to the fixture except a suite name. The tests work through the inherited helpers:
// ValueOf hands back the printed value of x, Run the whole screen output, and Error the message
// found in such output. gtest builds a fresh fixture object for each test, so a test has to define
// the symbols it uses.
class LanguageTest : public ZoltFixture {};

// Two integers give an integer, and one real operand makes the result real: 7 / 2 is 3, but 7.0 /
// 2 is 3.5. The power rule follows the same split, so 2 ^ (-1) drops to 0 while 2.0 ^ (-1) is 0.5.
// The sign is applied after the power, which makes -2 ^ 2 the negative of 4. A negative operand
// after another operator needs parentheses, since "3 * -2" is a syntax error.
TEST_F(LanguageTest, ArithmeticFollowsTheTypeRulesAndOperatorPasses) {
  struct Case {
    const char* line;
    // The complete printed line with its newline, so a change in number formatting fails here as
    // well as a wrong value.
    const char* printed;
  };
  // In the first case 3 / 4 is taken first and truncates to 0, and 2 * 0 stays 0; with parentheses
  // 6 / 4 truncates to 1. For the wrapping cases, 3 ^ 21 is 10460353203, and taking away 2 ^ 32
  // twice leaves 1870418611. The lowest integer has no positive counterpart in 32 bits, so
  // dividing or multiplying it by -1 gives it back unchanged.
  const Case cases[] = {
      // "/" binds tighter than "*".
      {"x = 2 * 3 / 4", "x = 0\n"},
      {"x = (2 * 3) / 4", "x = 1\n"},
      {"x = -2 ^ 2", "x = -4\n"},
      {"x = 3 * (-2)", "x = -6\n"},
      {"x = 7 / 2", "x = 3\n"},
      {"x = -7 / 2", "x = -3\n"},
      {"x = 7.0 / 2", "x = 3.5\n"},
      {"x = 2 ^ 10", "x = 1024\n"},
      {"x = 2 ^ (-1)", "x = 0\n"},
      {"x = 2.0 ^ (-1)", "x = 0.5\n"},
      {"x = 2.0 ^ (-2)", "x = 0.25\n"},
      {"x = 0 ^ 0", "x = 0\n"},
      {"x = 4 ^ 0.5", "x = 2\n"},
      {"x = 1 / 3.0", "x = 0.333333333333\n"},
      {"x = 1.5e3 + .5", "x = 1500.5\n"},
      {"x = 'ab' + 'cd'", "x = abcd\n"},
      {"x = 'it\\'s\\t;'", "x = it's\t;\n"},
      {"x = 1 ; a comment", "x = 1\n"},
      // Integers wrap as 32-bit two's complement.
      {"x = 2147483647 + 1", "x = -2147483648\n"},
      {"x = 0 - 2147483647 - 2", "x = 2147483647\n"},
      {"x = 65536 * 65536", "x = 0\n"},
      {"x = 3 ^ 21", "x = 1870418611\n"},
      {"x = (0 - 2147483647 - 1) / (-1)", "x = -2147483648\n"},
      {"x = (0 - 2147483647 - 1) * (-1)", "x = -2147483648\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ValueOf({c.line}), c.printed) << c.line;
}

// The range is tested after the body, so even a range that is already past its end gets one pass.
// Both ends are inclusive: (1, 4) adds 1 + 2 + 3 + 4.
TEST_F(LanguageTest, LoopsRunTheirBodyAtLeastOnce) {
  EXPECT_EQ(ValueOf({"x = 0", "loop i (1, 4)", "x = x + i", "end_loop"}), "x = 10\n");
  // From 5 to 1: once, with i = 5.
  EXPECT_EQ(ValueOf({"x = 0", "loop i (5, 1)", "x = x * 10 + i", "end_loop"}), "x = 5\n");
  // A variable end is read at every test; a computed one keeps its first value.
  EXPECT_EQ(ValueOf({"x = 0", "n = 3", "loop i (1, n)", "n = 5", "x = x + 1", "end_loop"}), "x = 5\n");
  // Adding 0 turns the end into an expression, whose value 3 is kept although the body sets n to
  // 5. The bare variable in the case above follows n and makes five passes.
  EXPECT_EQ(ValueOf({"x = 0", "n = 3", "loop i (1, n + 0)", "n = 5", "x = x + 1", "end_loop"}), "x = 3\n");
  // x goes 1, 3, 9, 27, 81, 243. At 81 the condition still holds, so one more pass runs and the
  // result ends up above 100.
  EXPECT_EQ(ValueOf({"x = 1", "loop while x < 100", "x = x * 3", "end_loop"}), "x = 243\n");
  // An end at or past the highest integer: the step wraps to the lowest,
  // and the loop ends there instead of starting over (an exit stops a
  // loop that would not end).
  for (const char* end : {"2147483647", "3e9"}) {
    // The body runs for i = 2147483645, 2147483646 and 2147483647, so x is 3, and the next step
    // leaves i at -2147483648. The last line packs both into one number: 3 * 10000000000 -
    // 2147483648 = 27852516352. The real factor keeps that sum from wrapping. If the loop started
    // over, the exit at x = 6 would leave the function before the packing and the comparison would
    // fail.
    EXPECT_EQ(ValueOf({"x = 0", std::string("loop i (2147483645, ") + end + ")", "x = x + 1", "if x > 5", "exit",
                       "end_if", "end_loop", "x = x * 10000000000.0 + i"}),
              "x = 27852516352\n")
        << end;
  }
}

// In the mixed comparison each condition adds its own power of two, so the sum tells which ones
// held: 1 + 2 + 4 = 7 means that all but the last, 1.5 >= 2, were true. The 2 also shows that 'AB'
// and 'ab' count as equal.
TEST_F(LanguageTest, ConditionsSectionsAndExits) {
  EXPECT_EQ(ValueOf({"a = 2", "if a > 1 then", "x = 1", "else", "x = 2", "end_if"}), "x = 1\n");
  // Both spellings, end_if and endif, close the block, and "then" may be left out.
  EXPECT_EQ(ValueOf({"a = 2", "if a <= 1", "x = 1", "else", "x = 2", "endif"}), "x = 2\n");
  // Mixed numbers compare as reals; texts by the program's comparison.
  EXPECT_EQ(ValueOf({"x = 0", "if 2 = 2.0", "x = 1", "end_if", "if 'AB' = 'ab'", "x = x + 2", "end_if", "if 'a' # 'b'",
                     "x = x + 4", "end_if", "if 1.5 >= 2", "x = x + 8", "end_if"}),
            "x = 7\n");
  // The exit from the section skips x = 3 but carries on after end_section, where 2 becomes 20.
  // The bare exit ends the function itself, so x = 0 is not reached.
  EXPECT_EQ(
      ValueOf({"x = 1", "section", "x = 2", "exit section", "x = 3", "end_section", "x = x * 10", "exit", "x = 0"}),
      "x = 20\n");
}

TEST_F(LanguageTest, CaseOfTruncatesAndFallsBackToTheCodeBeforeTheFirstCase) {
  // Builds the same function around a different selector. The assignment between case_of and the
  // first case is the fallback; it does not run when a case matches, or it would make no
  // difference to the result because the case overwrites x.
  auto run = [this](const std::string& selector) {
    return ValueOf(
        {"case_of " + selector, "x = 'before'", "case 0", "x = 'zero'", "case 3", "x = 'three'", "end_case"});
  };
  EXPECT_EQ(run("0"), "x = zero\n");
  EXPECT_EQ(run("3"), "x = three\n");
  // The fraction is cut off, not rounded: 3.9 selects case 3, where rounding would look for 4 and
  // fall back.
  EXPECT_EQ(run("3.9"), "x = three\n");
  // These cover the ways to miss: below zero, in the gap between the cases 0 and 3, just past the
  // last case, and a real far beyond the integers. None may reach a neighbouring case or raise an
  // error.
  for (const char* other : {"(-1)", "1", "2", "4", "1e10"}) EXPECT_EQ(run(other), "x = before\n") << other;
  EXPECT_EQ(ValueOf({"case_of 2.7", "case 1", "x = 1", "case 2", "x = 2", "end_case"}), "x = 2\n");
  // Without a case the selector only runs through.
  EXPECT_EQ(ValueOf({"x = 1", "case_of x", "end_case"}), "x = 1\n");
}

TEST_F(LanguageTest, ArraysStoreTheFirstIndexFastest) {
  // The index of an array may itself use array elements: b(a(2,1) - 1) is b(4) and receives 7 * 2
  // = 14, so x is 14 + 5 = 19.
  EXPECT_EQ(
      ValueOf({"array a(2,3), b(4)", "a(2,1) = 5", "a(1,2) = 7", "b(a(2,1) - 1) = a(1,2) * 2", "x = b(4) + a(2,1)"}),
      "x = 19\n");
  // Uses the arrays left by the function above. PRINT takes the integers after an array name as
  // indices, one per dimension, and then goes on to the next name. With an index out of range, as
  // in "a 3 1", it shows the description of the array in place of an element and reports no error.
  EXPECT_EQ(Run({"print a 2 1", "print a 1 2 a", "print a 3 1", "print b 4"}),
            "Terrax>print a 2 1\na(2,1) = 5\n"
            "Terrax>print a 1 2 a\na(1,2) = 7\na:  array of dimension(s) (2,3)\n"
            "Terrax>print a 3 1\na:  array of dimension(s) (2,3)\n"
            "Terrax>print b 4\nb(4) = 14\n");
  // A dimension may be a variable that holds an integer.
  EXPECT_EQ(Run({"define sizes", "n = 4", "end", "sizes", "define mk", "array c(n)", "end", "print c"}),
            "Terrax>define sizes\n   Def>n = 4\n   Def>end\nTerrax>sizes\nTerrax>define mk\n   Def>array c(n)\n"
            "   Def>end\nTerrax>print c\nc:  array of dimension(s) (4)\n");
}

// These bodies compile, and the failure appears when the function runs. Any error that moves to
// compile time would change the message and belong in EveryCompileError.
TEST_F(LanguageTest, RunErrors) {
  struct Case {
    // The statements between the define line and the end; FunctionLines supplies the frame around
    // them.
    std::vector<std::string> body;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"x = 7 / 0"}, "Trying to divide by zero"},
      {{"x = 7.0 / 0"}, "Trying to divide by zero"},
      {{"x = (-8) ^ (1.0 / 3)"}, "Cannot raise neg. number to real power"},
      // A real power is the library's, whose overflow is reported as exp's
      // is; it gave inf without a word.
      {{"x = 10.0 ^ 400.5"}, "Math error: Overflow in pow(1.000000e+01,4.005000e+02)"},
      {{"x = 10 ^ 1e300"}, "Math error: Overflow in pow(1.000000e+01,1.000000e+300)"},
      // So is a real base's integer power, up or down: it gave inf.
      {{"x = 10.0 ^ 400"}, "Math error: Overflow in pow(1.000000e+01,4.000000e+02)"},
      {{"x = (-10.0) ^ 309"}, "Math error: Overflow in pow(-1.000000e+01,3.090000e+02)"},
      {{"x = 1e-300 ^ (-2)"}, "Math error: Overflow in pow(1.000000e-300,-2.000000e+00)"},
      {{"x = 'ab' - 'cd'"}, "Bad type conversion"},
      {{"x = 'ab' + 1"}, "Bad type conversion"},
      {{"if 'a' > 'b'", "end_if"}, "Pointers can only be compared with = or #"},
      {{"if 'a' = 1", "end_if"}, "Bad type conversion"},
      {{"case_of 'a'", "case 1", "end_case"}, "Bad type conversion"},
      {{"array a(2,1)", "x = a(3,1)"}, "Array index out of range"},
      {{"array a(2,1)", "x = a(1,0)"}, "Array index out of range"},
      {{"array a(2,1)", "x = a(1.0,1)"}, "Array index is not an integer"},
      {{"nofunction"}, "Cannot execute nofunction ... not a function"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Error(Run(FunctionLines(c.body))), c.message) << c.body.back();
    // Several cases declare an array named a, and x holds different kinds of value. Clearing the
    // symbols lets each case start without what the one before left.
    zolt.Clear(interp);
  }
  // Near the largest real the integer power stays finite, and an infinite
  // base stays what it is.
  EXPECT_EQ(ValueOf({"x = 2.0 ^ 1023 + (-10.0) ^ 3"}), "x = 8.98846567431e+307\n");
  // Overflow in a power is an error for finite operands only. The product 1e308 * 10 gives
  // infinity without a message, and squaring that infinity passes it on.
  EXPECT_EQ(ValueOf({"big = 1e308 * 10", "x = big ^ 2"}), "x = inf\n");
}

// A read-only intrinsic without arguments and an assignable one with two,
// as the levels that bring intrinsics answer.
class IntrinsicZolt : public ZoltInterpreter {
 public:
  // One entry point serves compiling and running, told apart by call.mode: the name is looked up,
  // its shape is described, and its value is read or assigned. The code set by the lookup
  // identifies the intrinsic in the later calls, where the name is not consulted.
  bool CallIntrinsic(ZoltIntrinsicCall& call) override {
    const String name(call.name ? call.name : "");
    switch (call.mode) {
      case ZoltIntrinsicCall::kFind:
        // A false answer leaves the name to the language, which is how x, arr7 and u remain
        // ordinary symbols in the test below.
        call.code = name == "seven" ? 0 : name == "cell" ? 1 : -1;
        return call.code >= 0;
      case ZoltIntrinsicCall::kDescribe:
        // The compiler checks the source against this description. A count of 2 makes "cell(1)"
        // and a bare "cell" errors, and the read-only mark on seven makes "seven = 1" one.
        call.argumentCount = call.code == 0 ? 0 : 2;
        call.readOnly = call.code == 0 ? 1 : 0;
        return true;
      case ZoltIntrinsicCall::kEvaluate:
        // Reading cell ignores its arguments, so cell(1, 1) returns whatever the last assignment
        // stored.
        if (call.code == 0)
          call.value.SetInt(7);
        else
          call.value.SetInt(cell);
        return true;
      default:
        // Any mode not named above is taken as an assignment. The value and both arguments are
        // folded into one number, so a single comparison shows that all three arrived in their
        // right places.
        cell = call.value.GetInt(kZoltIntMin, kZoltIntMax) + 100 * call.arguments[0].Int() + call.arguments[1].Int();
        return true;
    }
  }
  int32_t cell = 0;
};

TEST_F(LanguageTest, IntrinsicsTakeTheirArgumentsThroughTheSlots) {
  IntrinsicZolt withIntrinsics;
  interp.SetScriptLevel(&withIntrinsics);
  // The assignment stores 7 + 100 * 3 + (7 - 5) = 309, then x becomes 309 + 7 = 316. The array
  // line shows that an intrinsic can also give a dimension.
  const std::string out = Run({"define fn", "cell(3, seven - 5) = seven", "x = cell(1, 1) + seven", "array arr7(seven)",
                               "end", "fn", "print x", "print arr7"});
  EXPECT_EQ(withIntrinsics.cell, 7 + 300 + 2);
  EXPECT_NE(out.find("x = 316\n"), std::string::npos) << out;
  EXPECT_NE(out.find("arr7:  array of dimension(s) (7)\n"), std::string::npos) << out;
  EXPECT_EQ(Error(Run({"define u", "seven = 1", "end"})), "Cannot give value to left-hand-side");
  EXPECT_EQ(Error(Run({"define u", "x = cell(1)", "end"})), "Cannot interpret function or array argument");
  EXPECT_EQ(Error(Run({"define u", "x = cell + 1", "end"})), "Cannot interpret function or array argument");
  // withIntrinsics is a local object and is destroyed before the fixture's interp, which must not
  // keep pointing to it. The checks above are EXPECTs and not ASSERTs, so a failed one still gets
  // here.
  interp.SetScriptLevel(&zolt);
}

TEST_F(LanguageTest, CompileErrorsPutACaretUnderTheToken) {
  // The 7 is the width of the "   Def>" prompt and the 10 is the offset of the minus sign in the
  // typed line, its two leading spaces included. The caret therefore lines up with the echoed
  // text.
  EXPECT_EQ(Run({"define fn", "  x = 3 * -2"}),
            "Terrax>define fn\n   Def>  x = 3 * -2\n" + std::string(7 + 10, ' ') + "^\n*** Bad syntax\n");
  // The caret marks the start of the number, at offset 4, and not the capital E that spoils it. A
  // small e is accepted, as 1.5e3 above shows.
  EXPECT_EQ(Run({"define fn", "x = 1.5E3"}),
            "Terrax>define fn\n   Def>x = 1.5E3\n" + std::string(7 + 4, ' ') + "^\n*** Number has bad format\n");
}

// Most cases fail on their last line. The block errors such as a missing END_IF need the "end"
// line, because only there is it known that nothing more will close the block; those cases bring
// their own.
TEST_F(LanguageTest, EveryCompileError) {
  struct Case {
    std::vector<std::string> lines;  // after "define fn"
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"x = 'abc"}, "Unbalanced quote marks"},
      {{"x = 1.5E3"}, "Number has bad format"},
      {{"x = 1.2.3"}, "Number has bad format"},
      {{"x = 99999999999"}, "Number has bad format"},
      {{"x = 1e999"}, "Number has bad format"},  // past the doubles: no infinity
      {{"def x"}, "Inappropriate keyword"},
      {{"while x"}, "Inappropriate keyword"},
      {{"int x"}, "Inappropriate keyword"},
      {{"x = 1 + then"}, "Inappropriate keyword"},
      {{"if a = b", "x = 1", "else x"}, "Extraneous material"},
      {{"if (a = b)"}, "Unbalanced parentheses"},
      {{"x = (1 + 2"}, "Unbalanced parentheses"},
      {{"x = 1 = 2"}, "More than one equals sign"},
      {{"case_of x = 1"}, "Inappropriate equals sign"},
      {{"x ="}, "Missing right-hand-side to assignment"},
      {{"x = 3 * -2"}, "Bad syntax"},
      {{"x = 1)"}, "Bad syntax"},
      {{"x = f()"}, "Bad syntax"},
      {{"x = (1)(2)"}, "Bad syntax"},
      {{"x = 1 2"}, "Bad syntax"},
      {{"x = 1 +"}, "Bad syntax"},
      {{"x = * 2"}, "Bad syntax"},
      {{"x = 1, 2"}, "Bad syntax"},
      {{"loop 5 (1, 2)"}, "Bad syntax"},
      {{"loop i 5"}, "Bad syntax"},
      {{"if < b"}, "Bad syntax"},
      {{"3"}, "Zolt-function name expected but not found"},
      {{"if a", "end_if"}, "Missing test symbol: =  <  >  #  <= or >="},
      {{"if a < b > c"}, "Multiple test symbols: =  <  >  #  <= or >="},
      {{"if a = b then x = 1"}, "Extraneous material"},
      {{"x y = 1"}, "Extraneous material"},
      {{"exit now"}, "Extraneous material"},
      {{"loop i (1, 2) 3"}, "Extraneous material"},
      {{"else"}, "No corresponding IF statement"},
      {{"end_if"}, "No corresponding IF statement"},
      {{"if a = b", "end"}, "Missing END_IF statement(s)"},
      {{"if a = b", "else", "else"}, "Too many ELSE statements"},
      {{"section", "section"}, "Nested SECTIONs not allowed"},
      {{"exit section"}, "No SECTION has been defined"},
      {{"end_section"}, "No SECTION has been defined"},
      {{"section", "end"}, "No END_SECTION statement"},
      {{"case_of"}, "Missing material"},
      {{"loop i"}, "Missing material"},
      {{"array"}, "Missing material"},
      {{"case 1"}, "No preceding CASE_OF"},
      {{"end_case"}, "No preceding CASE_OF"},
      {{"case_of x", "case 256"}, "Integer between 0 & 255 must follow CASE"},
      {{"case_of x", "case (-1)"}, "Integer between 0 & 255 must follow CASE"},
      {{"case_of x", "case 1", "case 1"}, "Duplicate CASE number"},
      {{"case_of x", "end"}, "Missing END_CASE statement"},
      {{"array a(2)", "x = a"}, "Cannot interpret function or array argument"},
      {{"array a(2)", "x = a + 1"}, "Cannot interpret function or array argument"},
      {{"array a(2)", "a = 1"}, "Cannot interpret function or array argument"},
      // One index per dimension: a missing one read whatever an earlier
      // access left in its slot, an extra one was dropped.
      {{"array a(2,3)", "x = a(2,3)", "y = a(1)"}, "Cannot interpret function or array argument"},
      {{"array a(2,3)", "a(2) = 1"}, "Cannot interpret function or array argument"},
      {{"array a(2)", "x = a(1,2)"}, "Cannot interpret function or array argument"},
      {{"array a(2)", "a(1,2) = 1"}, "Cannot interpret function or array argument"},
      {{"loop i (1, 2)", "end"}, "Missing END_LOOP statement"},
      {{"loop i (1 2)"}, "Missing comma in loop range"},
      {{"loop i (, 2)"}, "Missing loop range(s)"},
      {{"= 1"}, "Missing left-hand-side to assignment"},
      {{"end_loop"}, "No preceding LOOP statement"},
      {{"array 3(2)"}, "Not a user-defined symbol"},
      {{"array a(2)", "array a(3)"}, "Array name is already used by an array"},
      {{"array fn(2)"}, "Array name is already used by a function"},
      {{"array a(0)"}, "Dimension should be positive integer"},
      {{"array a(1.5)"}, "Dimension should be positive integer"},
      {{"array a(2 + 1)"}, "Dimension should be positive integer"},
      {{"x(1) = 2"}, "User-defined scalar cannot have arguments"},
  };
  for (const Case& c : cases) {
    // The function has the same name in all cases, and "array fn(2)" depends on it: it is refused
    // because fn is the function being defined.
    std::vector<std::string> lines{"define fn"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    const std::string out = Run(lines);
    EXPECT_EQ(Error(out), c.message) << c.lines.back();
    // The caret line comes first.
    EXPECT_NE(out.find("^\n*** "), std::string::npos) << c.lines.back();
    // Removes the arrays and names a refused definition may have left, since a leftover a would
    // turn a later "array a(2)" into the duplicate error.
    zolt.Clear(interp);
  }
}

TEST_F(LanguageTest, DefineNameErrors) {
  EXPECT_EQ(Error(Run({"define 3"})), "Function name is inappropriate or");
  EXPECT_EQ(Error(Run({"define if"})), "Function name is inappropriate or");
  // fn is defined but never run, and still its array blocks the name: an array takes its name when
  // the line is compiled.
  EXPECT_EQ(Error(Run({"define fn", "array a(2)", "end", "define a"})), "Function name is already an array");
  EXPECT_EQ(Error(Run({"define"})), "Missing parameter 1");
}

// Nesting depth has to be limited, because input of any depth can be typed and must end in a
// message and not in an exhausted stack.
TEST_F(LanguageTest, NoLineCrashesTheCompiler) {
  // The parentheses balance and the expression would be valid if it were shallow, so the refusal
  // is for the depth alone.
  const std::string deep = "x = " + std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_EQ(Error(Run({"define fn", deep})), "Bad syntax");
  // A shallow line with a missing parenthesis reports "Unbalanced parentheses". Here the answer is
  // "Bad syntax", so the depth is noticed before the balance.
  const std::string open = "x = " + std::string(100000, '(');
  EXPECT_EQ(Error(Run({"define fn", open})), "Bad syntax");
  // A long flat expression is fine.
  std::string sum = "x = 0";
  // Length without nesting must not count against the depth limit: 20000 additions on one line
  // compile and give 20000.
  for (int i = 0; i < 20000; ++i) sum += " + 1";
  const std::string value = ValueOf({sum});
  EXPECT_EQ(value, "x = 20000\n") << Error(value);
  EXPECT_EQ(Error(Run({"define fn", "x = @$? 1 ` 2"})), "Bad syntax");
}

}  // namespace
