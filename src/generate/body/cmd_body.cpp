// BODY: the sub-mode, the sub-commands that build and edit the working
// solid, its stack and library, its listings and body files.
//
// Items of the solid are named by a letter and a number (b block, d dim,
// e edge, f face, n size, p point, r ratio), as ranges with "to", or by their
// keyword followed by numbers.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "base/command.h"
#include "base/except.h"
#include "base/file.h"
#include "base/stream.h"
#include "generate/body/body.h"
#include "generate/body/body_files.h"
#include "model/model_interpreter.h"
#include "platform/console_device.h"

namespace {

// Parses a BODY command line and carries it out on the working solid, its stack or its library.
// BodyCommand loops over the tokens and hands each sub-command to a handler, which reads what it
// understands and leaves the next token to the loop. The item readers work alike: where no item
// starts they leave the token unread, so that the caller can try something else. Item listings and
// body files are built whole in a LineStream before they are sent out. The sub-mode flag is the
// state kept here between commands; it decides whether the prompt is renewed when the working
// solid may have changed.
enum SubCommand { kAdd, kClear, kFind, kLibrary, kPrint, kSet, kStack, kWrite, kQuit, kStop };
const KeywordTable<SubCommand> kSubCommands{
    {"add", kAdd}, {"clear", kClear}, {"find", kFind},   {"library", kLibrary}, {"print", kPrint},
    {"set", kSet}, {"stack", kStack}, {"write", kWrite}, {"quit", kQuit},       {"stop", kStop}};

// The item keywords with the letter of their items.
const KeywordTable<char> kItemWords{{"block", 'B'}, {"dim", 'D'},   {"edge", 'E'}, {"face", 'F'},
                                    {"size", 'N'},  {"point", 'P'}, {"ratio", 'R'}};

// ADD: a block form, a template solid, or (no keyword) a solid of the library.
enum AddWord {
  // The order carries meaning. BodyAdd takes the words from kCylinder on as template solids, and
  // subtracts kBrickForm from a block form to index kFormVertexCount: kWedgeForm is 3, so entry 2
  // gives six vertices. kLibrarySolid has no keyword; it is the value left when no word matches.
  kLibrarySolid,
  kBrickForm,
  kDBrickForm,
  kWedgeForm,
  kWedge2Form,
  kPyramidForm,
  kTetrahedronForm,
  kCylinder,
  kRadBrick,
  kRadTunnel,
  kRadCylinder,
  kCShell,
  kCylInt,
  kTunInt
};
const KeywordTable<AddWord> kAddWords{
    {"brick", kBrickForm},     {"dbrick", kDBrickForm},           {"wedge", kWedgeForm},   {"wedge2", kWedge2Form},
    {"pyramid", kPyramidForm}, {"tetrahedron", kTetrahedronForm}, {"cylinder", kCylinder}, {"radbrick", kRadBrick},
    {"radtunnel", kRadTunnel}, {"radcylinder", kRadCylinder},     {"cshell", kCShell},     {"cylint", kCylInt},
    {"tunint", kTunInt}};
// Distinct vertices of each block form, from the brick on.
constexpr int kFormVertexCount[6] = {8, 7, 6, 6, 5, 4};

// Set while the BODY sub-mode is on.
bool g_subMode = false;

// A working solid named "arch" gives the prompt "   Body arch>", so the prompt must be set again
// whenever the name or the working solid changes.
String Prompt(const Solid& working) { return String("   Body ") + working.Name() + ">"; }

void EndSubMode(CommandType& in) {
  // Prefix and flag go together: BodyCommand looks at the prefix to tell whether an empty line
  // starts or ends the sub-mode, while the handlers look at the flag before they renew the prompt.
  in.SetCommandPrefix(String(), String());
  g_subMode = false;
}

// A stream for the lines of a listing or a file: six significant digits in
// the C locale, whatever the interpreter's stream was left with.
struct LineStream : std::ostringstream {
  // A new stream takes the global locale, which might write a decimal comma or group digits, as in
  // 1,234; such numbers would not read back as command tokens.
  LineStream() { imbue(std::locale::classic()); }
};

void Emit(CommandType& in, const LineStream& lines) {
  in << lines.str();
  in.flush();
}

// ---- item references ----

struct ItemRange {
  // After ReadItemRange succeeds, `from` is not above `to` and both are numbers of the kind
  // `letter` names. When a keyword alone stands for all items, only `letter` is meaningful.
  char letter = 0;
  int32_t from = 0;
  int32_t to = 0;
};

bool LooksNumeric(const String& token) {
  const std::string& s = token.str();
  if (s.empty()) return false;
  // Only the start of the token is judged: "7", "-3" and ".5" pass, an empty token or a lone "-"
  // does not. Reading the number itself is left to GetInt.
  const char c = s[0];
  return std::isdigit(static_cast<unsigned char>(c)) || ((c == '-' || c == '+' || c == '.') && s.size() > 1);
}

// One reference: a letter and digits (possibly negative), or with an
// expected letter also a bare integer. False, with nothing read, otherwise.
bool ReadItemRef(CommandType& in, char expected, char& letter, int32_t& number) {
  if (!in.HasToken()) return false;
  const String token = in.Token();
  const std::string& s = token.str();
  const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  // After the letter, digits must run to the end of the token. A word such as "block" or "dim"
  // therefore fails at its second character and stays unread, so the caller can still try it as a
  // keyword.
  if (first >= 'A' && first <= 'Z') {
    if (s.size() < 2 || (expected && first != expected)) return false;
    size_t p = 1;
    // The sign is accepted because the maps of BODY ADD allow numbers below 1, such as p-1;
    // elsewhere CheckItemNumber applies the narrower limits.
    const bool negative = s[p] == '-';
    if (negative) ++p;
    if (p >= s.size()) return false;
    long long value = 0;
    for (size_t q = p; q < s.size(); ++q) {
      if (!std::isdigit(static_cast<unsigned char>(s[q]))) return false;
      // The value is held at INT32_MAX after each digit, so that a long number cannot overflow:
      // for b99999999999 it stops at 2147483647, and the next product, about 2.1e10, still fits in
      // a long long.
      value = std::min<long long>(value * 10 + (s[q] - '0'), INT32_MAX);
    }
    ++in.TokenIndex();
    letter = first;
    number = static_cast<int32_t>(negative ? -value : value);
    return true;
  }
  // A bare number says nothing about its kind, so it counts only where the caller expects a
  // letter: "7" is p7 after "point", but starts no item by itself.
  if (!expected || !LooksNumeric(token)) return false;
  number = in.GetInt();
  letter = expected;
  return true;
}

// A reference, optionally "to" and a second one of the same letter.
bool ReadItemRange(CommandType& in, char expected, ItemRange& range) {
  if (!ReadItemRef(in, expected, range.letter, range.from)) return false;
  range.to = range.from;
  int word = 0;
  if (in.MatchKeyword("to", word) == CommandType::kOk) {
    char letter = 0;
    int at = in.TokenIndex();
    // The first reference's letter is expected of the second, so "b3 to 5" and "b3 to b5" both
    // give 3 to 5, while "b3 to p5" is an error. Once "to" has been read there is no going back,
    // hence the throw instead of false.
    if (!ReadItemRef(in, range.letter, letter, range.to))
      in.ThrowParamError(in.HasToken() ? CommandType::kUnrecognized : CommandType::kMissing, &at);
    // "b5 to b2" is taken as 2 to 5; the loops over a range count upwards and would do nothing
    // with the ends reversed.
    if (range.to < range.from) std::swap(range.from, range.to);
  }
  return true;
}

// The letter of an item keyword, or 0 with nothing read.
char ReadItemKeyword(CommandType& in, char expected = 0) {
  char letter = 0;
  const int at = in.TokenIndex();
  if (in.MatchKeyword(kItemWords, letter) != CommandType::kOk) return 0;
  if (expected && letter != expected) {
    in.TokenIndex() = at;
    return 0;
  }
  return letter;
}

// An item group: a keyword and a range, or a reference (range) alone. With
// `allowAll` a keyword alone stands for every item of its kind.
bool ReadItemGroup(CommandType& in, ItemRange& range, bool allowAll, bool& all) {
  all = false;
  if (const char letter = ReadItemKeyword(in)) {
    if (ReadItemRange(in, letter, range)) return true;
    if (!allowAll) in.ThrowParamError(in.HasToken() ? CommandType::kUnrecognized : CommandType::kMissing);
    // No numbers were read, so `from` and `to` mean nothing here; a caller that passes `allowAll`
    // must test `all` before it uses them.
    range.letter = letter;
    all = true;
    return true;
  }
  // With 0 as the expected letter the reference has to bring its own, so a bare number returns
  // false and ends the caller's list of groups.
  return ReadItemRange(in, 0, range);
}

// A reference that must follow.
int32_t ReadRequiredRef(CommandType& in, char expected) {
  char letter = 0;
  int32_t number = 0;
  int at = in.TokenIndex();
  // Unlike ReadItemRef, a missing or unfit token is an error here, since the syntax leaves no
  // other reading at this place.
  if (!ReadItemRef(in, expected, letter, number))
    in.ThrowParamError(in.HasToken() ? CommandType::kUnrecognized : CommandType::kMissing, &at);
  return number;
}

// The numbers of each kind of item.
void CheckItemNumber(char letter, int32_t n) {
  switch (letter) {
    case 'B':
      SolidIndexCheck(n, 1, kSolidCells);
      break;
    case 'D':
      SolidIndexCheck(n, 1, kSolidDims);
      break;
    case 'E':
      SolidIndexCheck(n, 1, kSolidEdges);
      break;
    case 'F':
      SolidIndexCheck(n, 1, kSolidFaces);
      break;
    case 'N':
      SolidIndexCheck(n, 1, kSolidSizes);
      break;
    case 'P':
      // Points are numbered from 0, unlike the other kinds, so p0 is valid and the highest is one
      // below the count.
      SolidIndexCheck(n, 0, kSolidVertices - 1);
      break;
    case 'R':
      SolidIndexCheck(n, 1, kSolidRatios);
      break;
    default:
      break;
  }
}

void CheckRange(const ItemRange& range) {
  // Checking the two ends is enough: the valid numbers of a kind have no gaps, so whatever lies
  // between the ends is valid too.
  CheckItemNumber(range.letter, range.from);
  CheckItemNumber(range.letter, range.to);
}

// ---- SET ----

// A fix description after "fix": the kind, an arc's centre, the vertices,
// an arc's optional axis, "dim" and the dimensions.
struct FixDescription {
  // The kind doubles as a count: a relation names kind + 1 vertices and kind dimensions. A line
  // has two vertices and one dimension, a space relation four and three, which is what sets the
  // array lengths. An `axis` of -1 means that none was given.
  int kind = 0;
  bool arc = false;
  int32_t centre = 0;
  int32_t axis = -1;
  int32_t vertices[4] = {};
  int32_t dims[3] = {};
};

// The relations a vertex may be fixed by: the kind, and an arc for a line.
struct FixWord {
  int kind;
  // An arc takes as many vertices and dimensions as a line and shares its kind; this flag alone
  // tells them apart and brings in the centre and the optional axis.
  bool arc;
  bool operator==(const FixWord&) const = default;
};
const KeywordTable<FixWord> kFixWords{{"point", {kFixPoint, false}},
                                      {"line", {kFixLine, false}},
                                      {"arc", {kFixLine, true}},
                                      {"plane", {kFixPlane, false}},
                                      {"space", {kFixSpace, false}}};

FixDescription ReadFix(CommandType& in) {
  FixDescription fix;
  const FixWord word = in.GetKeyword(kFixWords);
  fix.kind = word.kind;
  fix.arc = word.arc;
  if (fix.arc) fix.centre = ReadRequiredRef(in, 'P');
  for (int k = 0; k <= fix.kind; ++k) fix.vertices[k] = ReadRequiredRef(in, 'P');
  char letter = 0;
  // The axis is optional and needs no keyword. The "dim" that comes next starts with D, not P, so
  // it is refused without being read and the axis stays -1.
  if (fix.arc && !ReadItemRef(in, 'P', letter, fix.axis)) fix.axis = -1;
  if (fix.kind > 0) {
    in.GetKeyword("dim");
    for (int k = 0; k < fix.kind; ++k) fix.dims[k] = ReadRequiredRef(in, 'D');
  }
  // Numbers are checked only after the whole description has been read, so a syntax error is
  // reported first. The checks must come before ApplyFix and DefineFixItems, which use the numbers
  // as they are.
  if (fix.arc) CheckItemNumber('P', fix.centre);
  if (fix.axis != -1) CheckItemNumber('P', fix.axis);
  for (int k = 0; k <= fix.kind; ++k) CheckItemNumber('P', fix.vertices[k]);
  for (int k = 0; k < fix.kind; ++k) CheckItemNumber('D', fix.dims[k]);
  return fix;
}

void ApplyFix(Solid& solid, int32_t v, const FixDescription& f) {
  switch (f.kind) {
    case kFixPoint:
      solid.FixPoint(v, f.vertices[0]);
      break;
    case kFixLine:
      if (f.arc)
        solid.FixArc(v, f.centre, f.vertices[0], f.vertices[1], f.axis, f.dims[0]);
      else
        solid.FixLine(v, f.vertices[0], f.vertices[1], f.dims[0]);
      break;
    case kFixPlane:
      solid.FixPlane(v, f.vertices[0], f.vertices[1], f.vertices[2], f.dims[0], f.dims[1]);
      break;
    default:
      solid.FixSpace(v, f.vertices[0], f.vertices[1], f.vertices[2], f.vertices[3], f.dims[0], f.dims[1], f.dims[2]);
      break;
  }
}

// Vertices and dimensions a relation names come into being at the origin and 0.
void DefineFixItems(Solid& solid, const FixDescription& f) {
  auto define = [&solid](int32_t v) {
    // The test for v >= 0 passes over an axis of -1. Vertices already defined keep their position,
    // and one named twice is created once.
    if (v >= 0 && !solid.Vertex(v).defined) solid.SetVertex(v, 0.0, 0.0, 0.0);
  };
  if (f.arc) define(f.centre);
  if (f.arc) define(f.axis);
  for (int k = 0; k <= f.kind; ++k) define(f.vertices[k]);
  for (int k = 0; k < f.kind; ++k)
    if (!solid.Dim(f.dims[k]).defined) solid.SetDim(f.dims[k], 0.0);
}

// What "set e..." does to each edge of its range.
struct EdgeAction {
  enum Kind { kRatio, kLine, kCentre, kAxis } kind;
  // A ratio's number for kRatio, a vertex's number for kCentre and kAxis; kLine does not use it.
  int32_t value;
};

enum class EdgeWord { kRatio, kLine, kArc, kCenter, kAxis };
const KeywordTable<EdgeWord> kEdgeWords{{"ratio", EdgeWord::kRatio},
                                        {"line", EdgeWord::kLine},
                                        {"arc", EdgeWord::kArc},
                                        {"center", EdgeWord::kCenter},
                                        {"axis", EdgeWord::kAxis}};

std::vector<EdgeAction> ReadEdgeActions(CommandType& in) {
  // The actions are collected before any edge is touched, because their tokens can be read only
  // once but apply to every edge of the range. "ratio 3 center p9" gives {kRatio, 3} and {kCentre,
  // 9}; the 3 is the number of a ratio item, not a ratio's value. With no keyword the list is
  // empty and the edges stay as they are.
  std::vector<EdgeAction> actions;
  EdgeWord word = EdgeWord::kRatio;
  while (in.MatchKeyword(kEdgeWords, word) == CommandType::kOk) {
    switch (word) {
      case EdgeWord::kRatio: {
        const int32_t r = ReadRequiredRef(in, 'R');
        CheckItemNumber('R', r);
        actions.push_back({EdgeAction::kRatio, r});
        break;
      }
      case EdgeWord::kLine:
        actions.push_back({EdgeAction::kLine, 0});
        break;
      case EdgeWord::kArc:
        break;  // the centre and axis that follow make the arc
      case EdgeWord::kCenter:
      case EdgeWord::kAxis: {
        const int32_t v = ReadRequiredRef(in, 'P');
        CheckItemNumber('P', v);
        actions.push_back({word == EdgeWord::kCenter ? EdgeAction::kCentre : EdgeAction::kAxis, v});
        break;
      }
    }
  }
  return actions;
}

// Blocks are filled or hidden; points freed or fixed.
const KeywordTable<bool> kFillWords{{"fill", true}, {"hide", false}};
const KeywordTable<bool> kFixOrFreeWords{{"free", false}, {"fix", true}};

void BodySet(CommandType& in, Solid& solid) {
  for (;;) {
    ItemRange range;
    bool all = false;
    // One SET may hold several groups, as in "set n1 4 n2 to n5 6 d1 2.5": each turn takes a range
    // and then the values its kind needs. The first token that starts no item ends the loop and is
    // left for BodyCommand.
    if (!ReadItemGroup(in, range, false, all)) return;
    CheckRange(range);
    switch (range.letter) {
      case 'B': {
        // The word is read once, ahead of the loop, and applies to every block of the range; the
        // other kinds read their values in the same way.
        const bool fill = in.GetKeyword(kFillWords);
        for (int32_t n = range.from; n <= range.to; ++n) {
          SolidCell& cell = solid.Cell(n);
          if (!cell.defined) throw SolidExcept("block " + IntToString(n) + " is not defined.");
          cell.shown = fill;
        }
        break;
      }
      case 'D': {
        const double value = in.GetReal();
        for (int32_t n = range.from; n <= range.to; ++n) solid.SetDim(n, value);
        break;
      }
      case 'N': {
        const int32_t count = in.GetInt();
        for (int32_t n = range.from; n <= range.to; ++n) solid.SetSize(n, count);
        break;
      }
      case 'R': {
        const double value = in.GetReal();
        for (int32_t n = range.from; n <= range.to; ++n) solid.SetRatio(n, value);
        break;
      }
      case 'E': {
        const std::vector<EdgeAction> actions = ReadEdgeActions(in);
        // Each edge gets the actions in the order they were typed, so of two ratios on one line
        // the later one stays.
        for (int32_t n = range.from; n <= range.to; ++n)
          for (const EdgeAction& a : actions) {
            switch (a.kind) {
              case EdgeAction::kRatio:
                solid.SetEdgeRatio(n, a.value);
                break;
              case EdgeAction::kLine:
                solid.SetEdgeArc(n, false);
                break;
              case EdgeAction::kCentre:
                solid.SetEdgeCentre(n, a.value);
                break;
              case EdgeAction::kAxis:
                solid.SetEdgeAxis(n, a.value);
                break;
            }
          }
        break;
      }
      case 'P': {
        bool fix = false;
        // The keywords are tried first; only when neither "fix" nor "free" follows are the next
        // three tokens read as coordinates.
        if (in.MatchKeyword(kFixOrFreeWords, fix) == CommandType::kOk) {
          if (!fix) {
            for (int32_t n = range.from; n <= range.to; ++n) solid.UnfixVertex(n);
          } else {
            const FixDescription fix = ReadFix(in);
            // The relations are set before the missing vertices and dimensions are created, so if
            // setting one throws, DefineFixItems has not yet added anything.
            for (int32_t n = range.from; n <= range.to; ++n) ApplyFix(solid, n, fix);
            DefineFixItems(solid, fix);
          }
          break;
        }
        double p[3];
        for (double& c : p) c = in.GetReal();
        for (int32_t n = range.from; n <= range.to; ++n) {
          if (solid.Vertex(n).fix > 0) throw SolidExcept("Can't set p" + IntToString(n) + ": Fixed!");
          solid.SetVertex(n, p[0], p[1], p[2]);
        }
        break;
      }
      case 'F':
        in << " *** Set face unimplemented!\n";
        break;
      default:
        break;
    }
  }
}

// ---- ADD ----

void BodyAdd(CommandType& in, Body& body, Solid& solid) {
  // Runs in three steps: find what to add, read the maps of numbers, then add it. `source` points
  // at a whole solid, either the local scratch one or a library entry, and stays null for a single
  // block form; the code below tells the two cases apart by that pointer.
  const int at = in.TokenIndex();
  AddWord word = kLibrarySolid;
  in.MatchKeyword(kAddWords, word);
  Solid scratch;
  const Solid* source = nullptr;
  if (word >= kCylinder) {
    switch (word) {
      case kCylinder:
        scratch.MakeCylinder();
        break;
      case kRadBrick:
        scratch.MakeRadBrick();
        break;
      case kRadTunnel:
        scratch.MakeRadTunnel();
        break;
      case kRadCylinder:
        scratch.MakeRadCylinder();
        break;
      case kCShell:
        scratch.MakeCShell();
        break;
      case kCylInt:
        scratch.MakeCylInt();
        break;
      default:
        scratch.MakeTunInt();
        break;
    }
    source = &scratch;
  } else if (word == kLibrarySolid) {
    // The token was no ADD keyword, so the index goes back to the start and the same token is read
    // again as a library name.
    in.TokenIndex() = at;
    const String name = in.GetString();
    const BodySolid* entry = body.FindInLibrary(name);
    if (!entry) throw SolidExcept(name + " is not in the library.");
    source = &entry->solid;
  }
  // The counts the maps must have: cells, vertices, sizes, ratios.
  const int32_t needed[4] = {source ? source->CellCount() : 1,
                             source ? source->VertexCount() : kFormVertexCount[word - kBrickForm],
                             source ? source->SizeCount() : 3, source ? source->RatioCount() : 3};
  // The limits of the four maps, in the order cells, vertices, sizes, ratios. They are wider than
  // those of CheckItemNumber, because a map may also hold the default values: block 0 or point -1
  // can be typed, and ratios may be negative.
  static constexpr int32_t kLowest[4] = {0, -1, 0, -kSolidRatios};
  static constexpr int32_t kHighest[4] = {kSolidCells, kSolidVertices - 1, kSolidSizes, kSolidRatios};
  static constexpr int32_t kDefault[4] = {0, -1, 0, 0};
  std::vector<int32_t> given[4];
  bool isGiven[4] = {};
  for (;;) {
    // Without a keyword, the first reference is read only to learn its letter; the index then goes
    // back so that the loop below reads it again into the map. In "b2 p1 p2 p3 p4 p5 to p8" the
    // first group ends at p1, whose letter is not B, and the second collects the eight vertices a
    // brick needs.
    const int groupAt = in.TokenIndex();
    char letter = ReadItemKeyword(in);
    if (!letter) {
      ItemRange probe;
      if (!ReadItemRange(in, 0, probe)) break;
      letter = probe.letter;
      in.TokenIndex() = groupAt;
    }
    const int kind = letter == 'B' ? 0 : letter == 'P' ? 1 : letter == 'N' ? 2 : letter == 'R' ? 3 : -1;
    if (kind < 0) throw SolidExcept("Bad solid part?");
    isGiven[kind] = true;
    ItemRange range;
    while (ReadItemRange(in, letter, range)) {
      SolidIndexCheck(range.from, kLowest[kind], kHighest[kind]);
      SolidIndexCheck(range.to, kLowest[kind], kHighest[kind]);
      // Ranges may be repeated at will, so the list is stopped at kSolidEdges + 1 entries. The
      // ends were checked just before, which keeps a single range within the limits of its kind.
      for (int32_t n = range.from; n <= range.to && given[kind].size() <= kSolidEdges; ++n) given[kind].push_back(n);
    }
  }
  static const char* const kMapNames[4] = {"block", "point", "size", "ratio"};
  bool bad = false;
  // A map left out is filled with defaults to the needed length, while one that was given must
  // match it exactly. A keyword without numbers counts as given: "point" alone for a brick is
  // reported as 0/8. All four maps are looked at before the throw, so one try shows every wrong
  // count.
  for (int m = 0; m < 4; ++m) {
    if (!isGiven[m]) {
      given[m].assign(static_cast<size_t>(needed[m]), kDefault[m]);
    } else if (static_cast<int32_t>(given[m].size()) != needed[m]) {
      in << kMapNames[m] << " map is bad: " << given[m].size() << "/" << needed[m] << "\n";
      bad = true;
    }
  }
  if (bad) {
    in << "For safty, you must give all remap indices, or none.\n";
    in.flush();
    throw SolidExcept("Remap indices bad.");
  }
  if (source) {
    // ADD has no map for dimensions, so setsolid gets a zero for each dimension of the source.
    std::vector<int32_t> dims(static_cast<size_t>(source->DimCount()), 0);
    solid.setsolid(source, given[0], given[1], given[2], given[3], dims);
    return;
  }
  // Only a single block form gets here. The count check has made sure that the maps hold one cell,
  // three sizes, three ratios and as many vertices as the form has, which keeps the fixed indexes
  // below in bounds.
  const int32_t cell = given[0][0];
  const std::vector<int32_t>& q = given[1];
  const int32_t* s = given[2].data();
  const int32_t* r = given[3].data();
  switch (word) {
    case kBrickForm:
      solid.SetBrick(cell, {q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]}, s[0], s[1], s[2], r[0], r[1], r[2]);
      break;
    case kDBrickForm:
      solid.SetDBrick(cell, {q[0], q[1], q[2], q[3], q[4], q[5], q[6]}, s[0], s[1], s[2], r[0], r[1], r[2]);
      break;
    case kWedgeForm:
      solid.SetWedge(cell, {q[0], q[1], q[2], q[3], q[4], q[5]}, s[0], s[1], s[2], r[0], r[1], r[2]);
      break;
    case kWedge2Form:
      solid.SetWedge2(cell, {q[0], q[1], q[2], q[3], q[4], q[5]}, s[0], s[1], s[2], r[0], r[1], r[2]);
      break;
    case kPyramidForm:
      solid.SetPyramid(cell, {q[0], q[1], q[2], q[3], q[4]}, s[0], s[1], s[2], r[0], r[1], r[2]);
      break;
    default:
      solid.SetTetra(cell, {q[0], q[1], q[2], q[3]}, s[0], s[1], s[2], r[0], r[1], r[2]);
      break;
  }
}

// ---- CLEAR, FIND ----

enum class ClearWord { kAll, kFree };
const KeywordTable<ClearWord> kClearWords{{"all", ClearWord::kAll}, {"free", ClearWord::kFree}};

void BodyClear(CommandType& in, Solid& solid) {
  // "all" and "free" act on the whole solid and end the command; otherwise the loop below clears
  // the items named. CLEAR with nothing recognizable after it clears nothing.
  ClearWord word = ClearWord::kAll;
  if (in.MatchKeyword(kClearWords, word) == CommandType::kOk) {
    if (word == ClearWord::kAll) {
      solid.Clear();
      // The prompt shows the solid's name, so it is set again once Clear has run.
      if (g_subMode) in.SetCommandPrefix(String("body"), Prompt(solid));
    } else {
      solid.Compact();
    }
    return;
  }
  for (;;) {
    // A keyword may be followed by several ranges of its kind.
    char letter = ReadItemKeyword(in);
    ItemRange range;
    // With no keyword and no reference the list is over and the token is left for the next
    // sub-command; a keyword without a number is an error, so it never means all items.
    if (!ReadItemRange(in, letter, range)) {
      if (letter) in.ThrowParamError(in.HasToken() ? CommandType::kUnrecognized : CommandType::kMissing);
      return;
    }
    // In "clear block 1 3 5 to 7 point 2" the keyword's letter stays in force for 1, 3 and 5 to 7,
    // until "point" is refused and the outer loop takes it. Without a keyword the inner loop runs
    // once, and the next reference brings its own letter.
    do {
      CheckRange(range);
      for (int32_t n = range.from; n <= range.to; ++n) {
        switch (range.letter) {
          case 'B':
            solid.DeleteCell(n);
            break;
          case 'D':
            solid.ClearDim(n);
            break;
          case 'N':
            solid.ClearSize(n);
            break;
          case 'P':
            solid.ClearVertex(n);
            break;
          case 'R':
            solid.ClearRatio(n);
            break;
          default:
            break;
        }
      }
    } while (letter && ReadItemRange(in, letter, range));
  }
}

void BodyFind(CommandType& in, const Solid& solid) {
  // The first "edge" is required; each further pair of vertices needs the word again, as in "find
  // edge p1 p2 edge p3 p4".
  in.GetKeyword("edge");
  int word = 1;
  do {
    const int32_t a = ReadRequiredRef(in, 'P');
    const int32_t b = ReadRequiredRef(in, 'P');
    CheckItemNumber('P', a);
    CheckItemNumber('P', b);
    const int32_t e = solid.FindEdge(a, b);
    LineStream out;
    // Edges are numbered from 1, which leaves 0 free to mean that no edge joins the two vertices.
    // That is printed as a result, not thrown, so the pairs after it are still looked up.
    if (e == 0) {
      out << "Fail: Edge does not exist\n";
    } else {
      out << "Found: Edge " << e << ": ";
      WriteEdgeDescription(solid, e, out);
      out << "\n";
    }
    Emit(in, out);
  } while (in.MatchKeyword("edge", word) == CommandType::kOk);
}

// ---- files ----

// Opens a body file for writing with the mode keyword that may follow the
// name. With no keyword and nobody at a terminal to ask, an existing file is
// replaced: added to, it would rebuild its solid twice when called.
void OpenBodyFile(CommandType& in, File& file, const String& name) {
  const uint32_t mode = File::kOut | in.GetFileMode();
  file.SetName(name);
  file.SetMode(mode);
  const bool asked = in.IsInteractive() && in.Device() && in.Device()->IsTerminal();
  // An append, truncate or create bit means that the user has already chosen. Without one, and
  // with nobody to ask, truncation is added here; in the other cases ConfirmOverwrite decides.
  if (!asked && !(mode & (File::kApp | File::kTrunc | File::kCreate))) {
    if (file.Exists()) in << "File " << name << " overwritten\n";
    file.SetMode(mode | File::kTrunc);
    return;
  }
  in.ConfirmOverwrite(file, false);
}

void WriteBodyFile(File& file, const std::string& text) { WriteFileContents(file, text.data(), text.size()); }

void BodyWrite(CommandType& in, const Solid& solid) {
  String name;
  int at = in.TokenIndex();
  // A missing name is no error: a solid named "arch" goes to arch.dat. Other failures of the name
  // are raised.
  const int code = in.CheckFileName(&name, "dat");
  if (code == CommandType::kMissing)
    name = solid.Name() + ".dat";
  else if (code != CommandType::kOk)
    in.ThrowParamError(code, &at);
  File file;
  OpenBodyFile(in, file, name);
  in << "Write body solid to file:" << name << "\n";
  in.flush();
  LineStream lines;
  // This precision is what makes the lines fit for rebuilding the solid. At the six digits of a
  // listing, a coordinate of 1234.5678 would be written as 1234.57.
  lines << std::setprecision(std::numeric_limits<double>::max_digits10);
  WriteSolidCommands(solid, lines);
  WriteBodyFile(file, lines.str());
}

// A library name as one token of a command line: as it is when it holds
// only letters, digits and "_.-", else in double quotes with the characters
// that the reading of a quoted token would take otherwise escaped, so that
// a name with a blank, a separator or the comment mark comes back whole.
std::string LibraryNameToken(const String& name) {
  const std::string& s = name.str();
  // The test for an empty name is needed because all_of is true for an empty range, and an
  // unquoted empty name would leave no token at all. The cast is needed because isalnum is
  // undefined for negative char values.
  const bool plain = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
  });
  if (plain) return s;
  // A blank needs only the quotes, so a name of two words keeps it as it is. A quote or a
  // backslash gets a backslash before it, and line ends and tabs become two-character escapes, so
  // the command stays on one line.
  std::string token = "\"";
  for (const char c : s) {
    switch (c) {
      case '\n':
        token += "\\n";
        break;
      case '\r':
        token += "\\r";
        break;
      case '\t':
        token += "\\t";
        break;
      case '"':
      case '\\':
        token += '\\';
        token += c;
        break;
      default:
        token += c;
        break;
    }
  }
  return token + '"';
}

void BodyLibraryWrite(CommandType& in, const Body& body) {
  const String name = in.GetFileName("dat");
  File file;
  OpenBodyFile(in, file, name);
  in << "Write library to file:" << name << "\n";
  in.flush();
  LineStream lines;
  lines << std::setprecision(std::numeric_limits<double>::max_digits10);
  // Each entry is rebuilt in the working solid and then added to the library from there, so the
  // lines for the entries stand between a stack put and a stack get, which keep the caller's own
  // solid out of the way. "clear all" comes before each entry, so that nothing of the one before
  // it is carried over.
  lines << "body stack put\n";
  for (const BodySolid* entry = body.Library(); entry; entry = entry->next.get()) {
    lines << "body clear all\n";
    WriteSolidCommands(entry->solid, lines);
    lines << "body lib add " << LibraryNameToken(entry->libraryName) << "\n";
  }
  lines << "body stack get\n";
  WriteBodyFile(file, lines.str());
}

// ---- LIBRARY, STACK ----

enum class LibraryWord { kAdd, kClear, kDelete, kPrint, kWrite };
const KeywordTable<LibraryWord> kLibraryWords{{"add", LibraryWord::kAdd},
                                              {"clear", LibraryWord::kClear},
                                              {"delete", LibraryWord::kDelete},
                                              {"print", LibraryWord::kPrint},
                                              {"write", LibraryWord::kWrite}};

void BodyLibrary(CommandType& in, Body& body) {
  const LibraryWord word = in.GetKeyword(kLibraryWords);
  if (word == LibraryWord::kClear) {
    // The word "all" is required, so that "library clear" by itself does not empty the library.
    in.GetKeyword("all");
    body.LibraryClear();
    return;
  }
  // This branch comes before the name is read, because the token after "write" is a file name with
  // its own default extension.
  if (word == LibraryWord::kWrite) {
    BodyLibraryWrite(in, body);
    return;
  }
  String name;
  if (in.HasToken()) name = in.GetString();
  switch (word) {
    case LibraryWord::kAdd:
      // The working solid's name fills in for a missing one before the two tests, so it has to
      // meet them as well. Refusing duplicates keeps one entry to a name, which the lookups by
      // name in ADD, DELETE and PRINT rely on.
      if (name.IsEmpty()) name = body.Working().Name();
      if (name.Length() < 3) throw SolidExcept("A library solid name needs at least 3 characters.");
      if (body.FindInLibrary(name)) throw SolidExcept("Solid " + name + " already exists in the library.");
      body.LibraryAdd(name);
      break;
    case LibraryWord::kDelete:
      if (!body.LibraryDelete(name)) throw SolidExcept(name + " is not a solid in the library.");
      break;
    default: {
      LineStream out;
      if (name.IsEmpty()) {
        out << "Solids in current library:\n# Name #-Blocks #-vertices\n";
        int position = 0;
        for (const BodySolid* entry = body.Library(); entry; entry = entry->next.get())
          out << ++position << ". " << entry->libraryName << " " << entry->solid.CellCount() << " "
              << entry->solid.VertexCount() << "\n";
      } else {
        const BodySolid* entry = body.FindInLibrary(name);
        if (!entry) throw SolidExcept(name + " does not exist in library.");
        // A single entry is shown as the commands that rebuild it, the same lines as in a body
        // file but with six digits.
        WriteSolidCommands(entry->solid, out);
      }
      Emit(in, out);
      break;
    }
  }
}

enum class StackWord { kClear, kCopy, kDrop, kGet, kPrint, kPut, kSwap };
const KeywordTable<StackWord> kStackWords{
    {"clear", StackWord::kClear}, {"copy", StackWord::kCopy}, {"drop", StackWord::kDrop}, {"get", StackWord::kGet},
    {"print", StackWord::kPrint}, {"put", StackWord::kPut},   {"swap", StackWord::kSwap}};

void BodyStack(CommandType& in, Body& body) {
  switch (in.GetKeyword(kStackWords)) {
    case StackWord::kClear:
      body.StackClear();
      break;
    case StackWord::kCopy:
      body.StackCopy();
      break;
    case StackWord::kDrop:
      body.StackDrop();
      break;
    case StackWord::kGet:
      body.StackGet();
      break;
    case StackWord::kPrint: {
      LineStream out;
      for (const BodySolid* entry = body.Below(); entry; entry = entry->next.get())
        out << "Solid " << entry->solid.Name() << "\n";
      Emit(in, out);
      break;
    }
    case StackWord::kPut:
      body.StackPut();
      break;
    case StackWord::kSwap:
      body.StackSwap();
      break;
  }
  // An operation on the stack can put another solid in the working place, so Working() is asked
  // again here and not before the switch.
  if (g_subMode) in.SetCommandPrefix(String("body"), Prompt(body.Working()));
}

// ---- PRINT ----

void PrintZoneStatistics(CommandType& in, Body& body) {
  // The refresh comes first so that the statistics below are taken from a grid that matches the
  // solid as last edited.
  body.Refresh();
  const Solid& solid = body.Working();
  LineStream out;
  out << "\nZone statistics:\n"
      << "Cell TetraRatio DelOverV MinVol MaxVol TotVol Zones \n";
  out << std::setprecision(6);
  for (int32_t c = 1; c <= solid.CellCount(); ++c) {
    // Hidden blocks are listed too, unlike in GENERATE ZONE BODY, which passes them over.
    if (!solid.Cell(c).defined) continue;
    // A block that cannot be meshed ends the command here. The table is sent only at the end, so
    // none of it appears in that case.
    CheckBodyCellMeshable(solid, c);
    const CellStatistics s = body.CellZoneStatistics(c);
    if (s.zones <= 0) continue;
    // A width holds for the next value only, so it is set again for each column.
    out << std::setw(10) << c << " " << std::setw(10) << s.tetraRatio << " " << std::setw(10) << s.delOverV << " "
        << std::setw(10) << s.minVol << " " << std::setw(10) << s.maxVol << " " << std::setw(10) << s.totVol << " "
        << std::setw(10) << s.zones << "\n";
  }
  WriteSolidSummary(solid, out);
  Emit(in, out);
}

enum class PrintWord { kName, kAll };
const KeywordTable<PrintWord> kPrintWords{{"name", PrintWord::kName}, {"all", PrintWord::kAll}};

void BodyPrint(CommandType& in, Body& body) {
  Solid& solid = body.Working();
  PrintWord listing = PrintWord::kAll;
  // `listing` starts as kAll, so a bare PRINT and "print all" both give the zone statistics. Any
  // other token is left for the item groups below.
  if (!in.HasToken() || in.MatchKeyword(kPrintWords, listing) == CommandType::kOk) {
    if (listing == PrintWord::kName) {
      in << "Name: " << solid.Name() << "\n";
      in.flush();
    } else {
      PrintZoneStatistics(in, body);
    }
    return;
  }
  int word = 0;
  // "fix" changes only how points are listed: their relations instead of their positions. Other
  // kinds named on the same line print as usual.
  const bool fixLines = in.MatchKeyword("fix", word) == CommandType::kOk;
  bool any = false;
  for (;;) {
    ItemRange range;
    bool all = false;
    if (!ReadItemGroup(in, range, true, all)) break;
    any = true;
    // The default range takes every item, which is what a keyword alone asks for; only numbers
    // that were really typed are checked and copied in.
    SolidItemRange items;
    if (!all) {
      CheckRange(range);
      items = {range.from, range.to};
    }
    LineStream out;
    switch (range.letter) {
      case 'B':
        WriteBlockLines(solid, out, items);
        break;
      case 'D':
        WriteDimLines(solid, out, items);
        break;
      case 'E':
        WriteEdgeListing(solid, out, items);
        break;
      case 'F':
        WriteFaceListing(solid, out, items);
        break;
      case 'N':
        WriteSizeLines(solid, out, items);
        break;
      case 'R':
        WriteRatioLines(solid, out, items);
        break;
      case 'P':
        if (fixLines) {
          WriteFixLines(solid, out, items);
        } else {
          // Fixed vertices get their positions from their relations, so these are worked out
          // before the listing, which with `all` set includes them.
          solid.ComputeFixedVertices();
          WritePointLines(solid, out, items, true);
        }
        break;
      default:
        throw SolidExcept("Print what??");
    }
    // Each group is sent as soon as it is done, so the groups before a faulty one have already
    // been printed.
    Emit(in, out);
  }
  // Reached when the first token starts no item, or when nothing follows "fix".
  if (!any) throw SolidExcept("Print what??");
}

}  // namespace

void BodyCommand(ModelInterpreter& in) {
  Body& body = TheBody(in.TheModel());
  if (!in.HasToken()) {
    // Alone it starts the sub-mode; in the sub-mode an empty line ends it.
    if (in.CommandPrefix().IsEmpty()) {
      g_subMode = true;
      in.SetCommandPrefix(String("body"), Prompt(body.Working()));
    } else {
      EndSubMode(in);
    }
    return;
  }
  while (in.HasToken()) {
    // Fetched again for every sub-command, because a stack operation earlier on the same line may
    // have changed which solid is the working one.
    Solid& solid = body.Working();
    int word = 0;
    switch (in.GetKeyword(kSubCommands)) {
      case kAdd:
        BodyAdd(in, body, solid);
        break;
      case kClear:
        BodyClear(in, solid);
        break;
      case kFind:
        BodyFind(in, solid);
        break;
      case kLibrary:
        BodyLibrary(in, body);
        break;
      case kPrint:
        BodyPrint(in, body);
        break;
      case kSet:
        // "name" is tried first, because BodySet knows only items and would return without reading
        // it.
        if (in.MatchKeyword("name", word) == CommandType::kOk) {
          solid.SetName(in.GetString());
          if (g_subMode) in.SetCommandPrefix(String("body"), Prompt(solid));
        } else {
          BodySet(in, solid);
        }
        break;
      case kStack:
        BodyStack(in, body);
        break;
      case kWrite:
        BodyWrite(in, solid);
        break;
      case kQuit:
      case kStop:
        EndSubMode(in);
        break;
      default:
        break;
    }
  }
}
