// The shared word readers of the SEL command: keyword lists with the value
// each word stands for, the item selectors of SEL PRINT and the option
// readers of its tables.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/keyword_table.h"
#include "base/string.h"

class CommandType;
class Range;

// "shell", "beam", "pile", "cable", "liner" or "geogrid" for the type codes
// 1 to 6; empty for any other code.
String SELTypeWord(int type);

// A keyword list of the SEL command as data: each word with the value it
// stands for, the first word of which a typed word is a leading part wins.
// A program keyword table, so the check of all tables walks it too.
class SELWordTable : public KeywordTable<int> {
 public:
  using KeywordTable<int>::KeywordTable;

  // Required form: the value of the word at the cursor (a missing or
  // unrecognised word raises the interpreter's error).
  int Get(CommandType& interp) const;
  // Optional form: true with the value when the word at the cursor is one
  // of the list (the cursor moves on); otherwise nothing is consumed.
  bool Match(CommandType& interp, int* value) const;
};

// The shell finite element named by the next word (required) of "dkt
// dkt_cst dkt_csth cst csth": 3, 1, 2, 4 or 5.
int ParseShellElemType(CommandType& interp);

// "id n" when the next word is "id": the id shared by the elements of one
// structure; 0 when none was given (nothing is consumed then). A negative
// id is refused.
int32_t ReadOptionalId(CommandType& interp);

// The words of a command that reads words up to its end: true with the
// value of the next word, false at the end; a word outside the list is the
// unrecognised-keyword error, and no word at all the missing-parameter one.
class SELWordReader {
 public:
  SELWordReader(CommandType& interp, const SELWordTable& words) : interp_(interp), words_(words) {}
  bool Next(int* value);
  // The word just read, as the user typed it.
  String Typed() const;

 private:
  CommandType& interp_;
  const SELWordTable& words_;
  int at_ = 0;
  bool any_ = false;
};

// Items of the node tables (SEL PRINT NODE).
enum SELNodeItem {
  kNodeLdamp = 1,
  kNodeMass,
  kNodePos,
  kNodeDisp,
  kNodeVelocity,
  kNodeApply,
  kNodeFob,
  kNodeLocalFix,
  kNodeLocal,
  kNodeFixity,
  kNodeStiff,
  kNodeLink,
  kNodeSurface
};
int ParseNodePrintItem(CommandType& interp);

// Option readers of the tables: each reads the words left in the command.
// "rotation translation": translational, default true.
void ParseRotTransOption(CommandType& interp, bool* translational);
// ... and "global local": local, default false.
void ParseRotTransFrameOptions(CommandType& interp, bool* translational, bool* local);
// "force moment": force, default true.
void ParseForceMomentOption(CommandType& interp, bool* force);
// "current reference": current, default false.
void ParseCurrentReferenceOption(CommandType& interp, bool* current);

// The state the item selectors of SEL PRINT share for one command: a
// property selector whose own list did not match turns propertyMode on, so
// that the selectors after it read the word as a common property.
struct PrintItemParser {
  CommandType& command;
  const Range& range;
  bool propertyMode = false;
};

// Items of the tables of every element type (SEL PRINT ... id, group ...;
// type is the item of SEL PRINT TYPE).
enum SELCommonItem {
  kCommonId = 1,
  kCommonGroup,
  kCommonConnect,
  kCommonSurfArea,
  kCommonDensity,
  kCommonLocal,
  kCommonType,
  kCommonThexp,
  kCommonPosition
};
// Items of the measures of every element type.
enum SELMeasureItem { kMeasureLength = 1, kMeasureVolume, kMeasureNForce, kMeasureElemType };

// Items of the beam tables (piles share them).
enum BeamItem {
  kBeamEmod = 1,
  kBeamNu,
  kBeamXcArea,
  kBeamXcJ,
  kBeamXcIy,
  kBeamXcIz,
  kBeamYDirection,
  kBeamPmoment,
  kBeamApply,
  kBeamForce,
  kBeamMoment,
  kBeamItems = kBeamMoment
};

// Items of the pile tables.
enum PileItem {
  kPileScoh = 1,
  kPileSfric,
  kPileSk,
  kPileNcoh,
  kPileNfric,
  kPileNk,
  kPileNgap,
  kPilePerimeter,
  kPileSctable,
  kPileSftable,
  kPileCfIncremental,
  kPileCftable,
  kPileTyield,
  kPileTfstrain,
  kPileRockbolt,
  kPileSlide,
  kPileSlideTol,
  kPileStressNormal,
  kPileStressShear,
  kPileDispNormal,
  kPileDispShear,
  kPileYieldNormal,
  kPileYieldShear,
  kPileConfinement,
  kPileItems = kPileConfinement
};

// Items of the cable tables.
enum CableItem {
  kCableYTension = 1,
  kCableYCompression,
  kCableGrK,
  kCableGrCoh,
  kCableGrFric,
  kCableGrPer,
  kCableEmod,
  kCableXcArea,
  kCableSlide,
  kCableSlideTol,
  kCableYield,
  kCableYieldCompression,
  kCableForce,
  kCableStress,
  kCableGroutStress,
  kCableGroutDisp,
  kCableGroutSlip,
  kCableGroutConfinement,
  kCableItems = kCableGroutConfinement
};

// Items of the shell tables (liners and geogrids share them).
enum ShellItem {
  kShellIsotropic = 1,
  kShellThickness,
  kShellPressure,
  kShellOrthotropic,
  kShellSRes,
  kShellStress,
  kShellPStress,
  kShellDepthFactor,
  kShellEdgeTraction,
  kShellItems = kShellEdgeTraction
};

// Items of the geogrid tables.
enum GeogridItem {
  kGeogridSk = 1,
  kGeogridScoh,
  kGeogridSfric,
  kGeogridSlide,
  kGeogridSlideTol,
  kGeogridStress,
  kGeogridDisp,
  kGeogridYield,
  kGeogridConfinement,
  kGeogridItems = kGeogridConfinement
};

// Items of the liner tables.
enum LinerItem {
  kLinerNk = 1,
  kLinerNcut,
  kLinerSk,
  kLinerScoh,
  kLinerScohres,
  kLinerSfric,
  kLinerSlide,
  kLinerSlideTol,
  kLinerStressNormal,
  kLinerStressShear,
  kLinerDispNormal,
  kLinerDispShear,
  kLinerYieldShear,
  kLinerItems = kLinerYieldShear
};

// The item selectors of the element tables. The per-type ones answer false
// when the word is none of theirs (nothing consumed), so that the caller
// can hand the same word to the next list; "property" leads to the type's
// property list, and a word that is none of those turns propertyMode on.
bool ParseCableItem(PrintItemParser& parser, int* item);
bool ParseCablePropertyItem(PrintItemParser& parser, int* item);
bool ParsePileItem(PrintItemParser& parser, int* item);
bool ParsePilePropertyItem(PrintItemParser& parser, int* item);
bool ParseBeamItem(PrintItemParser& parser, int* item);
bool ParseBeamPropertyItem(PrintItemParser& parser, int* item);
bool ParseShellItem(PrintItemParser& parser, int* item);
bool ParseShellPropertyItem(PrintItemParser& parser, int* item);
bool ParseGeogridItem(PrintItemParser& parser, int* item);
bool ParseGeogridPropertyItem(PrintItemParser& parser, int* item);
bool ParseLinerItem(PrintItemParser& parser, int* item);
bool ParseLinerPropertyItem(PrintItemParser& parser, int* item);
// Measures: "elemtype length nforce volume"; false at once in propertyMode.
bool ParseSELGeometryItem(PrintItemParser& parser, int* item);
// The common list (required): "property" (or propertyMode) then "density
// thexp"; else "connect group id local position surfarea".
int ParseSELCommonItem(PrintItemParser& parser);
int ParseCommonPropertyItem(PrintItemParser& parser);
