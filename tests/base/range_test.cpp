/*
 * Checks spatial ranges from typed phrase to membership test, command text, and saved bytes and
 * back. Phrases reach the parser by two paths: directly from tokens, which returns a Range to
 * inspect, or through a small interpreter whose printed output is compared. Naming a range
 * registers it in a list outside the fixture, and other ranges refer to that entry by pointer, so
 * redefinition, deletion, copying and clearing are tested through the ranges that use it. In a
 * save those pointers become list positions, which a separate remap step turns back into pointers
 * once the whole list has been read.
 */
#include "base/range.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "base/app.h"
#include "base/range_geometric.h"
#include "base/range_named.h"
#include "base/savestream.h"
#include "support/alloc_counter.h"
#include "support/interp_fixture.h"
#include "support/memory_stream.h"

namespace {

// A subject at a fixed position that counts how often it is asked for it.
class Point : public LocatedObject {
 public:
  Point(double x, double y, double z) : LocatedObject(kGridPoint), p_{x, y, z} {}
  void GetPosition(double position[3]) const override {
    // Counted on every call, so a membership test that fetched the position again for each element
    // or nested range would show up here.
    ++asked;
    for (int i = 0; i < 3; ++i) position[i] = p_[i];
  }
  // Mutable because GetPosition is const but still has to count.
  mutable int asked = 0;

 private:
  double p_[3];
};

// The model interpreter's part in ranges, as the tests need it: RANGE,
// PRINT RLIST and DELETE namedrange; every other word goes to the general level.
class RangeInterp : public CommandType {
 public:
  using CommandType::CommandType;
  int Execute() override {
    // The keyword matches below pass no index of their own, so they read on from this shared
    // position; it has to start at the command word.
    TokenIndex() = 0;
    int word = 0;
    // On a match, word holds the 1-based place in the keyword list: 1 for range, 2 for print, and
    // so 3 for delete in the code after both tests.
    if (MatchKeyword("range print delete ", word) != kOk) return CommandType::Execute();
    if (word == 1) return RangeCommand(*this);
    if (word == 2) {
      int k = 0;
      if (MatchKeyword("rlist ", k) == kOk) return PrintRangeList(*this);
      return CommandType::Execute();
    }
    int k = 0;
    // Any nonzero result is handed on as the result of the command, before a name is read.
    if (int code = MatchKeyword("namedrange ", k)) return code;
    String name = GetString();
    // False covers both an unknown name and a range that is still referred to, so both cases print
    // the same message.
    if (DeleteNamedRange(name))
      *this << "\n*** Deleted named range " << name << "\n";
    else
      *this << "\n*** Could not delete named range " << name << "\n";
    return kDone;
  }
};

class RangeTest : public ::testing::Test {
 protected:
  // The interpreter keeps the addresses of device and macros, so they are declared before it:
  // members are built in this order and destroyed in reverse.
  FakeDevice device;
  MacroTable macros;
  RangeInterp interp{0, &macros, true, &device};

  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // The print range, the named ranges and the restore versions live outside the fixture, so they
  // are cleared both before and after each test. The save test also calls this halfway through to
  // imitate a program that starts empty.
  static void Reset() {
    PrintRange().Clear();
    ClearNamedRanges();
    ResetRestoreVersions();
  }

  // Loads a line as tokens without executing it; the old tokens go first so that nothing from the
  // previous line is parsed again.
  void Tokens(const char* line) {
    interp.ClearTokens();
    interp.Expand(String(line));
  }
  // Parses a phrase given without the word "range".
  Range Phrase(const char* text) {
    // A phrase with "name" also registers a named range, which is why many tests call this and
    // drop the returned Range.
    Tokens(text);
    Range r;
    int index = 0;
    // A failed expectation does not stop the helper, so the text is printed to show which phrase
    // was refused.
    EXPECT_EQ(r.ParsePhrase(interp, &index), 0) << text;
    return r;
  }
  // Executes the lines as typed commands. Taking the output also empties the device, so each call
  // returns only what its own lines printed.
  std::string Run(std::initializer_list<const char*> lines) {
    RunLines(interp, device, lines);
    return device.Take();
  }
  // Comparing saved bytes is stricter than comparing command text, which shows doubles with only
  // six decimals.
  static std::string Bytes(const Range& r) {
    MemoryStream m;
    r.Save(m);
    return m.bytes;
  }
};

// ---------------------------------------------------------------------------
// Membership

TEST_F(RangeTest, ContainmentTable) {
  // Registers the range that the last four cases use by name, so it has to come before the loop.
  Phrase("name either x 0 1 any y 0 1 any");
  struct Case {
    const char* phrase;
    double x, y, z;
    bool inside;
  };
  // Two cases traced: "x 0 1 not any y 0 1 any" at (2,5) is inside, because x=2 misses 0..1, "not"
  // turns that into a hit, and one "any" hit is enough. "either z 0 1" at (5,5,0.5) is outside: z
  // fits, but neither x nor y lies in 0..1, so the named element fails and both elements are
  // required.
  const Case cases[] = {
      {"", 1e9, -1e9, 0, true},  // an empty range contains everything
      {"x 0 1 y 0 1", 0.5, 0.5, 0, true},
      {"x 0 1 y 0 1", 1, 0, 0, true},  // both bounds belong to the interval
      {"x 0 1 y 0 1", 1.5, 0.5, 0, false},
      {"x 0 1 y 0 1", 0.5, -0.5, 0, false},
      {"x 0 1 any y 0 1 any", 5, 0.5, 0, true},
      {"x 0 1 any y 0 1 any", 0.5, 5, 0, true},
      {"x 0 1 any y 0 1 any", 5, 5, 0, false},
      // Once one element is "any", only the "any" elements decide.
      {"x 0 1 y 0 1 any", 5, 0.5, 0, true},
      {"x 0 1 y 0 1 any", 0.5, 5, 0, false},
      // "not" inverts its own element only.
      {"x 0 1 not", -0.1, 0, 0, true},
      {"x 0 1 not", 0.5, 0, 0, false},
      {"x 0 1 not", 1, 0, 0, false},
      {"x 0 1 not y 0 1", 2, 0.5, 0, true},
      {"x 0 1 not y 0 1", 2, 2, 0, false},
      {"x 0 1 not any y 0 1 any", 2, 5, 0, true},
      {"x 0 1 any not y 0 1 any", 0.5, 5, 0, false},
      // A named range is one element carrying its own any logic.
      {"either z 0 1", 5, 0.5, 0.5, true},
      {"either z 0 1", 5, 0.5, 5, false},
      {"either z 0 1", 5, 5, 0.5, false},
      {"either not", 5, 5, 0, true},
  };
  for (const Case& c : cases) {
    Range r = Phrase(c.phrase);
    Point p(c.x, c.y, c.z);
    EXPECT_EQ(r.IsIn(&p), c.inside) << c.phrase << " at " << c.x << "," << c.y << "," << c.z;
  }
  EXPECT_TRUE(Phrase("x 0 1").IsIn(nullptr));  // a null subject is inside
}

TEST_F(RangeTest, TestReadsThePositionOnceAndAllocatesNothing) {
  Phrase("name inner x 0 1 any sphere radius 2 any");
  Phrase("name outer inner y -5 5");
  // The range nests two deep, outer holding inner, and mixes in several geometric kinds, so the
  // position must be fetched once at the top and passed down for the count to stay at 1.
  Range r = Phrase("outer z 0 1 plane above annulus radius 0 10 cylinder end1 0 0 0 end2 0 0 1 radius 3");
  Point inside(0.5, 0.5, 0.5), outside(7, 7, 7);
  // The results and the second count are stored before the first EXPECT, since the test framework
  // may allocate memory itself and would disturb the difference.
  size_t before = TestAllocations();
  bool in = r.IsIn(&inside);
  bool out = r.IsIn(&outside);
  size_t after = TestAllocations();
  EXPECT_TRUE(in);
  EXPECT_FALSE(out);
  EXPECT_EQ(inside.asked, 1);
  EXPECT_EQ(outside.asked, 1);
  Point unasked(0, 0, 0);
  EXPECT_TRUE(Range().IsIn(&unasked));  // the empty range does not ask
  EXPECT_EQ(unasked.asked, 0);

  EXPECT_EQ(after, before);
}

// ---------------------------------------------------------------------------
// The phrase

TEST_F(RangeTest, PhraseEndsTheCommandWhereverItStands) {
  Tokens("model mohr range x 0 1 y 2 3");
  Range r;
  r.Parse(interp);
  EXPECT_EQ(r.ElementCount(), 2);
  // The limit drops to the place of the word "range", token 2, so the command that owns the line
  // sees only "model mohr" and need not know how long the phrase is.
  EXPECT_EQ(interp.TokenLimit(), 2);
  int after = 2;
  EXPECT_FALSE(interp.HasToken(&after));

  // The same Range is used again, so the count of zero also shows that Parse drops the two
  // elements left from the line before.
  Tokens("model mohr");
  r.Parse(interp);  // no phrase: empty, every object inside
  EXPECT_EQ(r.ElementCount(), 0);
  Tokens("model mohr ra");
  r.Parse(interp);  // "range" as the last word
  EXPECT_EQ(r.ElementCount(), 0);
  EXPECT_EQ(interp.TokenLimit(), 2);

  // Parameters are numbered from 0 at the command word: model 0, range 1, x 2, its bounds 3 and 4,
  // bogus 5.
  Tokens("model range x 0 1 bogus");
  try {
    r.Parse(interp);
    FAIL() << "no error";
  } catch (const CommandType::UnrecognizedExcept& e) {
    EXPECT_STREQ(e.Text(), "Unrecognized parameter 5 (bogus)");
  }
  // The element read before the error stays in the range, so after an exception the object is
  // partly filled rather than empty.
  EXPECT_EQ(r.ElementCount(), 1);
}

TEST_F(RangeTest, KeywordsInAnyOrderAndTheLastValueWins) {
  // Both spellings must give one text: the second radius replaces the first, "not" may stand among
  // the element's own keywords, and parentheses, commas and the equals sign only separate values.
  Range a = Phrase("sphere radius 1 center 1 2 3 radius 2 not");
  Range b = Phrase("sphere not center (1,2,3) radius=2");
  EXPECT_EQ(a.CommandText().str(), b.CommandText().str());
  EXPECT_EQ(a.CommandText().str(),
            "range sphere center=(1.000000e+00,2.000000e+00,3.000000e+00) radius=2.000000e+00 not ");
  // Lower kinds win abbreviations: "s" is the sphere, "c" the cylinder.
  EXPECT_EQ(Phrase("s").ElementAt(0)->Kind(), SphereRangeElement::kKind);
  EXPECT_EQ(Phrase("c").ElementAt(0)->Kind(), CylinderRangeElement::kKind);
  // A named range whose name abbreviates a keyword cannot be used by name.
  Phrase("name a x 0 1");
  EXPECT_EQ(Phrase("a").ElementAt(0)->Kind(), AnnulusRangeElement::kKind);
  // A name in quotes and the name anywhere in the phrase.
  Phrase("x 0 1 name 'Two Words' y 0 1");
  // Lookup ignores case. The name stood between two elements, and both belong to it, hence the
  // count of 2 below.
  ASSERT_NE(FindNamedRange(String("two words")), nullptr);
  EXPECT_EQ(FindNamedRange(String("TWO WORDS"))->ElementCount(), 2);
}

TEST_F(RangeTest, ReparsedCommandTextGivesTheSameRange) {
  Phrase("name left x 0 1");
  const char* phrases[] = {
      "x 0 1",
      "x 5",
      "y -2.5 not any",
      "z 3 1 any",
      "sphere center 1 2 3 radius 4",
      "cylinder end1 0 0 0 end2 1 2 3 radius 0.5 not",
      "plane normal 0 0 1 origin 0 0 2 below",
      "plane normal 1 0 0 origin 1 1 1 distance 0.25 any",
      "annulus center 1 1 1 radius 2 3",
      "left not any",
      "left x 5 y 0 1",
  };
  for (const char* text : phrases) {
    Range first = Phrase(text);
    String command = first.CommandText();
    Tokens(command.c_str());
    Range second;
    second.Parse(interp);
    EXPECT_EQ(second.CommandText().str(), command.str()) << text;
    // This holds because the phrases use values that survive printing with six decimals. A bound
    // of one third would come back as 0.3333333 and differ in its bytes even though the text
    // matched.
    EXPECT_EQ(Bytes(second), Bytes(first)) << text;
  }
  EXPECT_EQ(FindNamedRange(String("left"))->CommandText().str(), "range name 'left' x 0.000000e+00,1.000000e+00  ");
}

// Names may hold blanks, quotes, backslashes and control characters, or be
// words that would otherwise read as keywords or numbers: the command text
// still names the same range.
TEST_F(RangeTest, CommandTextKeepsOddNamesWhole) {
  // Backslashes are read twice, first by C++ and then by the interpreter. The four in the source
  // reach the interpreter as two and leave one in the name; "\\t" arrives as a backslash and a t
  // and becomes a tab.
  const char* defined[] = {"name 'two words' x 0 1",  "name \"it's\" x 0 1", "name 'back\\\\slash' x 0 1",
                           "name 'tab\\there' x 0 1", "name 'a' x 0 1",  // abbreviates annulus and any
                           "name '2' x 0 1"};
  const char* names[] = {"two words", "it's", "back\\slash", "tab\there", "a", "2"};
  for (const char* text : defined) Phrase(text);
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const Range* target = FindNamedRange(String(name));
    ASSERT_NE(target, nullptr);
    Range first;
    first.Append(std::make_unique<AxisRangeElement>(1));
    // The reference is built directly from the target, so the test depends on how the name is
    // written out and not on how it was typed. The cast is needed because the element takes a
    // non-const Range.
    first.Append(std::make_unique<NamedRangeElement>(const_cast<Range*>(target)));
    String command = first.CommandText();
    Tokens(command.c_str());
    Range second;
    second.Parse(interp);
    ASSERT_EQ(second.ElementCount(), 2) << command.str();
    ASSERT_EQ(second.ElementAt(1)->Kind(), NamedRangeElement::kKind) << command.str();
    // Comparing the pointer shows that the name led back to the same registered object, not merely
    // to one with equal contents.
    EXPECT_EQ(static_cast<const NamedRangeElement*>(second.ElementAt(1))->Target(), target) << command.str();

    // A named range's own text redefines it under the same name.
    const int count = NamedRangeCount();
    Tokens(target->CommandText().c_str());
    Range again;
    again.Parse(interp);
    EXPECT_EQ(NamedRangeCount(), count) << target->CommandText().str();
  }
}

TEST_F(RangeTest, RegistryTakesNewKindsAndRefusesASecondPrototype) {
  // A kind of another subsystem, registered the way the model registers its own.
  class TagElement : public RangeElement {
   public:
    TagElement() : RangeElement(900) {}
    String Name() const override { return String("Tag"); }
    bool IsIn(const double p[3], const LocatedObject* s) const override {
      // Unlike the model's axis elements, this one looks at the subject as well as the position: a
      // missing subject or one that is not a zone is refused.
      return s && s->LocatedKind() == LocatedObject::kZone && p[0] >= 0;
    }
    std::unique_ptr<RangeElement> CreateFromCommand(CommandType& interp, int* index) const override {
      int k = 0;
      // A null return says that the word at index is not this kind's keyword; only on a match is
      // an element made.
      if (interp.MatchKeyword("tagtest ", k, index)) return nullptr;
      return std::make_unique<TagElement>();
    }
    std::unique_ptr<RangeElement> Clone() const override { return std::make_unique<TagElement>(*this); }
    // The base text supplies the "not" and "any" words, so leaving it out would lose them when the
    // text is parsed again.
    String CommandText() const override { return "tagtest " + RangeElement::CommandText(); }
  };
  // The registry outlives the test and refuses a second prototype of the same kind. The static
  // runs the registration once per process, so repeating the test in one run still sees true.
  static bool registered = RegisterRangeElement(std::make_unique<TagElement>());
  EXPECT_TRUE(registered);
  EXPECT_FALSE(RegisterRangeElement(std::make_unique<TagElement>()));
  EXPECT_FALSE(RegisterRangeElement(std::make_unique<AxisRangeElement>(1)));
  EXPECT_EQ(RangePrototype(AxisRangeElement::kKind)->Name().str(), "X");
  EXPECT_EQ(RangePrototype(99), nullptr);
  // Kind numbers can come from a damaged file, so negative and huge ones must give null rather
  // than reach outside the table.
  EXPECT_EQ(CreateRangeElementOfKind(-1), nullptr);
  EXPECT_EQ(CreateRangeElementOfKind(1 << 30), nullptr);
  EXPECT_GE(RangePrototypeCapacity(), 1024);

  // "not" belongs to the element before it, so it inverts the tag and leaves the x interval alone.
  Range r = Phrase("tagtest not x 0 1");
  ASSERT_EQ(r.ElementCount(), 2);
  EXPECT_TRUE(r.ElementAt(0)->Not());
  MemoryStream m;
  r.Save(m);
  Range back;
  back.Restore(m);
  EXPECT_EQ(back.CommandText().str(), r.CommandText().str());
}

// ---------------------------------------------------------------------------
// The RANGE command, PRINT RLIST and DELETE, as typed

TEST_F(RangeTest, NamedRangeListing) {
  EXPECT_EQ(Run({"print rlist"}), "Terrax>print rlist\n List of Named Ranges\n --------------------\n");
  // A known name prints that range's contents; an unknown one falls back to the list of all names
  // instead of an error.
  std::string out = Run({"range name left x 0 1", "print rlist left", "print rlist", "print rlist nothing"});
  EXPECT_EQ(out,
            "Terrax>range name left x 0 1\n"
            "Terrax>print rlist left\n"
            "Contents of Range left ...\n"
            "      X From 0.000000e+00 to 1.000000e+00\n"
            "Terrax>print rlist\n"
            " List of Named Ranges\n --------------------\n  left\n"
            "Terrax>print rlist nothing\n"
            " List of Named Ranges\n --------------------\n  left\n");
}

TEST_F(RangeTest, PhraseErrorsAsTyped) {
  // Here "range" itself is parameter 0. In "range sphere center 1 2" the two numbers are
  // parameters 3 and 4, so the missing third coordinate is reported as 5. A bare "range" is
  // accepted silently.
  std::string out = Run({"range x 0 1 foo", "range not x 0 1", "range sphere radius", "range sphere center 1 2",
                         "range", "range x 0 1 name"});
  EXPECT_NE(out.find("Terrax>range x 0 1 foo\n*** Unrecognized parameter 4 (foo)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Terrax>range not x 0 1\n*** Unrecognized parameter 1 (not)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Terrax>range sphere radius\n*** Missing parameter 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Terrax>range sphere center 1 2\n*** Missing parameter 5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Terrax>range\nTerrax>range x 0 1 name\n*** Missing parameter 5\n"), std::string::npos) << out;
}

TEST_F(RangeTest, RedefinitionRecursionAndAFailedPhrase) {
  // The third line makes left refer to itself, the fourth through user, which already holds left.
  // Both are refused, and the listing shows that left kept its old interval.
  std::string out = Run({"range name left x 0 1", "range name user left", "range name left left",
                         "range name left user z 0 1", "print rlist left"});
  EXPECT_NE(out.find("Terrax>range name left left\n*** Recursive use of names in range\n"), std::string::npos);
  EXPECT_NE(out.find("Terrax>range name left user z 0 1\n*** Recursive use of names in range\n"), std::string::npos);
  EXPECT_NE(out.find("Terrax>print rlist left\nContents of Range left ...\n"
                     "      X From 0.000000e+00 to 1.000000e+00\n"),
            std::string::npos)
      << out;

  // A redefinition keeps the object: the ranges that use it see the new elements.
  Range* left = FindNamedRange(String("LEFT"));
  // x=5 lies outside 0..1 but inside the later 4..6, so the answer of user changes only if it
  // follows the redefined left.
  Point p(5, 0, 0);
  EXPECT_FALSE(FindNamedRange(String("user"))->IsIn(&p));
  Run({"range name Left x 4 6"});
  EXPECT_EQ(FindNamedRange(String("left")), left);
  // The lookup matches without regard to case, but the stored name takes the spelling of the
  // latest definition.
  EXPECT_EQ(left->Name().str(), "Left");
  EXPECT_TRUE(FindNamedRange(String("user"))->IsIn(&p));

  // A phrase that fails defines nothing.
  out = Run({"range name bad x 0 1 foo"});
  EXPECT_NE(out.find("*** Unrecognized parameter 6 (foo)\n"), std::string::npos);
  EXPECT_EQ(FindNamedRange(String("bad")), nullptr);
}

TEST_F(RangeTest, ANamedRangeInUseCannotBeDeleted) {
  // The order matters: left cannot go while right refers to it, deleting right releases it, and
  // the same command then succeeds. The last two lines repeat deletions of names already gone.
  std::string out =
      Run({"range name left x 0 1", "range name right left y 0 1", "delete namedrange left", "delete namedrange right",
           "delete namedrange left", "delete namedrange left", "delete namedrange right"});
  EXPECT_EQ(out,
            "Terrax>range name left x 0 1\nTerrax>range name right left y 0 1\n"
            "Terrax>delete namedrange left\n\n*** Could not delete named range left\n"
            "Terrax>delete namedrange right\n\n*** Deleted named range right\n"
            "Terrax>delete namedrange left\n\n*** Deleted named range left\n"
            "Terrax>delete namedrange left\n\n*** Could not delete named range left\n"
            "Terrax>delete namedrange right\n\n*** Could not delete named range right\n");
  EXPECT_FALSE(DeleteNamedRange(String()));

  // Any range that uses it holds it: the print range too, until it is parsed again.
  Run({"range name left x 0 1"});
  Tokens("print zone range left");
  PrintRange().Parse(interp);
  EXPECT_FALSE(DeleteNamedRange(String("left")));
  PrintRange().Clear();
  EXPECT_TRUE(DeleteNamedRange(String("left")));
}

TEST_F(RangeTest, ClearingNamedRangesLeavesNoDanglingReference) {
  Phrase("name left x 0 1");
  Range user = Phrase("left");
  // The copy holds its own reference to left, so clearing the list has to detach both ranges, not
  // just the one that was parsed.
  Range copy = user;
  ClearNamedRanges();
  EXPECT_EQ(NamedRangeCount(), 0);
  ASSERT_EQ(user.ElementCount(), 1);
  EXPECT_EQ(user.ElementAt(0)->Name().str(), "Named Range");  // no target: accepts everything
  // x=100 lies outside the 0..1 that left had, so being accepted shows that the old target is no
  // longer consulted.
  Point far(100, 0, 0);
  EXPECT_TRUE(user.IsIn(&far));
  EXPECT_TRUE(copy.IsIn(&far));
}

// ---------------------------------------------------------------------------
// Save and restore

TEST_F(RangeTest, SaveRestoreSaveIsByteIdentical) {
  // Every base kind with fields of its own, named ranges with a forward
  // reference, and the print range.
  Phrase("name left x 0 1");
  Phrase("name right y 2 not any");
  Phrase("name left right z 5 any");  // left, first in the list, now refers to right after it
  Phrase("name up sphere center 1 2 3 radius 4 cylinder end1 1 1 1 end2 2 2 2 radius 0.5 not");
  Phrase("name down plane dip 30 dd 120 origin 0 0 1 distance 2 annulus center 0 0 1 radius 1 2 any left");
  PrintRange() = Phrase("down not x -1 1 plane normal 0 1 1 moveincr 0.5 below");

  MemoryStream first;
  // The print range is written before the list it refers to, so its references can only be
  // resolved after both have been read.
  PrintRange().Save(first);
  SaveNamedRanges(first);

  Reset();
  first.pos = 0;
  // Reading must follow the order of writing; the stream holds the two parts back to back with
  // nothing to search for.
  PrintRange().Restore(first);
  RestoreNamedRanges(first);
  EXPECT_EQ(first.Remaining(), 0u);
  // Until this step the references are only numbers from the file. It must follow
  // RestoreNamedRanges, since the objects they stand for do not exist earlier.
  PrintRange().RemapPointers(CurrentRangeContext());
  RemapNamedRanges();
  EXPECT_EQ(NamedRangeBadPointers(), 0);

  MemoryStream second;
  PrintRange().Save(second);
  SaveNamedRanges(second);
  EXPECT_EQ(second.bytes, first.bytes);

  // The references were resolved to the restored objects.
  ASSERT_EQ(NamedRangeCount(), 4);
  // Redefining left kept its place at the head of the list, so entry 0 is left and its first
  // element is the reference to right.
  auto* a = static_cast<NamedRangeElement*>(NamedRangeAt(0)->ElementAt(0));
  EXPECT_EQ(a->Target(), FindNamedRange(String("right")));
  EXPECT_EQ(static_cast<NamedRangeElement*>(PrintRange().ElementAt(0))->Target(), FindNamedRange(String("down")));
  // With y=2 the element right fails, because its own "not" rejects that value. In left only "z 5
  // any" is marked "any", so it decides alone, and z=5 fits.
  Point p(0, 2, 5);
  EXPECT_EQ(NamedRangeAt(0)->IsIn(&p), true);
  // Remapping also restores the hold that left has on right, so deletion is refused just as it was
  // before the save.
  EXPECT_FALSE(DeleteNamedRange(String("right")));
}

TEST_F(RangeTest, SaveFormOfAnAxisElement) {
  Range r = Phrase("y 1 2 not");
  // The explicit length of 15 is needed because the text contains zero bytes; without it the
  // string would end at the first one and be empty.
  std::string expected(
      "\0\0\0\0"  // no name
      "\1\0\0\0"  // one element
      "\2\0\0\0"  // kind 2
      "\1\0"      // not, any
      "\1",       // axis y
      15);
  // The upper bound is stored before the lower one, the reverse of the order in which they are
  // typed.
  double upper = 2, lower = 1;
  expected.append(reinterpret_cast<const char*>(&upper), 8);
  expected.append(reinterpret_cast<const char*>(&lower), 8);
  expected += '\0';  // single
  EXPECT_EQ(Bytes(r), expected);

  // Files of format 14 and older have no single flag.
  MemoryStream old;
  old.bytes = expected.substr(0, expected.size() - 1);
  // Set before Restore, because the reader consults it to decide whether the flag is present.
  // Nothing left over in the stream shows that no byte too many was expected.
  CurrentRestoreVersions().format = 14;
  Range back;
  back.Restore(old);
  EXPECT_EQ(old.Remaining(), 0u);
  EXPECT_EQ(back.CommandText().str(), r.CommandText().str());
}

TEST_F(RangeTest, CorruptRecordsGiveTheReadError) {
  Phrase("name left x 0 1 sphere radius 1");
  Phrase("name right left plane below annulus radius 1 2");
  MemoryStream good;
  Phrase("right y 1").Save(good);
  SaveNamedRanges(good);

  // Every truncation fails cleanly.
  for (size_t n = 0; n < good.bytes.size(); ++n) {
    MemoryStream cut;
    cut.bytes = good.bytes.substr(0, n);
    EXPECT_THROW(
        {
          Range r;
          r.Restore(cut);
          RestoreNamedRanges(cut);
        },
        KWRExcept)
        << n;
  }

  auto fails = [](std::string bytes) {
    MemoryStream m;
    m.bytes = std::move(bytes);
    Range r;
    // Only the exact read error counts as the expected failure; another message gives false and
    // fails the check that called this.
    try {
      r.Restore(m);
    } catch (const KWRExcept& e) {
      return std::string(e.Text()) == "Error reading save file";
    }
    return false;
  };
  // Builds an unnamed range with a freely chosen count and kind. The contents describe one
  // element, so a false count or kind is the only thing wrong with such a record.
  auto record = [](int32_t count, int32_t kind, std::string rest) {
    std::string b("\0\0\0\0", 4);
    b.append(reinterpret_cast<const char*>(&count), 4);
    b.append(reinterpret_cast<const char*>(&kind), 4);
    return b + rest;
  };
  std::string flags("\0\0", 2);
  // The two flag bytes, then 32 bytes for the centre's three doubles and the radius. The unaltered
  // record is accepted first, which ties each later refusal to the one field that was changed.
  std::string sphere = flags + std::string(32, '\0');
  EXPECT_FALSE(fails(record(1, 3, sphere)));
  EXPECT_TRUE(fails(record(-1, 3, sphere)));                                    // negative count
  EXPECT_TRUE(fails(record(1 << 30, 3, sphere)));                               // count beyond the bytes
  EXPECT_TRUE(fails(record(1, 99, sphere)));                                    // kind without prototype
  // Replaces the two flag bytes and keeps the length, so the refusal comes from the value 2 and
  // not from missing data.
  EXPECT_TRUE(fails(record(1, 3, std::string("\2\0", 2) + sphere.substr(2))));  // flag byte not 0 or 1
  // An axis element has 18 bytes after its flags: the axis, two doubles and the single flag. The
  // 17 zeros complete it, leaving the axis number as the only bad value.
  EXPECT_TRUE(fails(record(1, 2, flags + "\3" + std::string(17, '\0'))));       // axis 3
  std::string plane = flags + std::string(96, '\0');
  plane[2 + 88] = 1;  // increment default
  // Side 2 is accepted and side 3 is not, with all other bytes equal, so the pair marks the upper
  // limit of that field.
  EXPECT_FALSE(fails(record(1, 5, plane + std::string("\2\0\0\0", 4) + std::string(8, '\0'))));
  EXPECT_TRUE(fails(record(1, 5, plane + std::string("\3\0\0\0", 4) + std::string(8, '\0'))));  // side 3

  // The named-range list: a type code other than 0, an empty name.
  auto listFails = [](std::string bytes) {
    // The list starts with its count; each entry then holds a type code, the length of the name,
    // the name, and the number of elements.
    MemoryStream m;
    m.bytes = std::move(bytes);
    try {
      RestoreNamedRanges(m);
    } catch (const KWRExcept&) {
      return true;
    }
    return false;
  };
  EXPECT_TRUE(
      listFails(std::string("\1\0\0\0"
                            "\1\0\0\0"
                            "\1\0\0\0a"
                            "\0\0\0\0",
                            17)));
  EXPECT_TRUE(
      listFails(std::string("\1\0\0\0"
                            "\0\0\0\0"
                            "\0\0\0\0"
                            "\0\0\0\0",
                            16)));
  // The accepted counterpart of the two records above: type code 0 and a name of one letter. A
  // range without elements is valid.
  EXPECT_FALSE(
      listFails(std::string("\1\0\0\0"
                            "\0\0\0\0"
                            "\1\0\0\0a"
                            "\0\0\0\0",
                            17)));
}

TEST_F(RangeTest, CorruptReferencesBetweenNamedRanges) {
  // Two named ranges that refer to each other: a circle no phrase can build.
  auto member = [](const char* name, int32_t target) {
    // One list entry whose only element is a reference, kind 1, with both flags clear.
    std::string b(
        "\0\0\0\0"
        "\1\0\0\0",
        8);
    b += name;
    b += std::string(
        "\1\0\0\0"
        "\1\0\0\0"
        "\0\0",
        10);
    // The target is a position in the list counted from 1: below, a is entry 1 and points to 2,
    // while b is entry 2 and points back to 1.
    b.append(reinterpret_cast<const char*>(&target), 4);
    return b;
  };
  MemoryStream circle;
  circle.bytes = std::string("\2\0\0\0", 4) + member("a", 2) + member("b", 1);
  // Reading alone accepts the circle, because the targets are still plain numbers; it can only be
  // noticed when they are resolved.
  RestoreNamedRanges(circle);
  try {
    RemapNamedRanges();
    FAIL() << "circle accepted";
  } catch (const KWRExcept& e) {
    EXPECT_STREQ(e.Text(), "Error reading save file");
  }
  // The failed remap leaves the list empty, so no membership test can follow the circle without
  // end.
  EXPECT_EQ(NamedRangeCount(), 0);

  // A reference beyond the list resolves to none and is counted.
  MemoryStream beyond;
  // Entry 7 is asked for in a list of one. Unlike the circle this is no error: the reference loses
  // its target, the count records it, and the range itself stays.
  beyond.bytes = std::string("\1\0\0\0", 4) + member("a", 7);
  RestoreNamedRanges(beyond);
  RemapNamedRanges();
  EXPECT_EQ(NamedRangeBadPointers(), 1);
  EXPECT_EQ(static_cast<NamedRangeElement*>(NamedRangeAt(0)->ElementAt(0))->Target(), nullptr);
}

}  // namespace
