/*
 * Turns the words of a structural element command into integer codes, through tables that pair
 * each word with a value. One group reads plain settings such as an optional id or a
 * rotation/translation choice; the other selects which quantity of an element table is wanted. The
 * selectors are made to be tried in turn on one PrintItemParser: a false return means the word at
 * the cursor belongs to some other selector. What they share is the cursor of the command and
 * propertyMode, which records that "property" has been consumed while the word after it is still
 * unclaimed. The common selector comes last, since it has no false return.
 */
#include "selcmd/sel_keywords.h"

#include "base/command.h"
#include "base/except.h"

// Types count from 1, so the index is type - 1: type 3 gives kWords[2], "pile". A type outside 1
// to 6, such as 0 or 7, gives an empty String instead of reading past the array.
String SELTypeWord(int type) {
  static const char* const kWords[] = {"shell", "beam", "pile", "cable", "liner", "geogrid"};
  return type >= 1 && type <= 6 ? String(kWords[type - 1]) : String();
}

// The interpreter answers with its own number for the keyword, which ValueOf turns into the value
// paired with that word in the table. Callers must use the value and not the keyword number.
int SELWordTable::Get(CommandType& interp) const { return ValueOf(interp.GetKeyword(Keywords())); }

bool SELWordTable::Match(CommandType& interp, int* value) const {
  int number = 0;
  // Any result but kOk counts as no match and leaves *value as it was, so a caller may set a
  // default first or try another table with the same variable.
  if (interp.MatchKeyword(Keywords(), number) != CommandType::kOk) return false;
  *value = ValueOf(number);
  return true;
}

// Steps through a list that needs at least one word. Running out of tokens is an error on the
// first call, but after a successful read it is the normal end of the list and returns false. A
// word outside the table throws, so a loop over Next needs no error branch of its own.
bool SELWordReader::Next(int* value) {
  if (!interp_.HasToken()) {
    if (!any_) interp_.ThrowParamError(CommandType::kMissing);
    return false;
  }
  // Taken before Match, because a match moves the cursor past the word and Typed needs the index
  // of the word itself.
  at_ = interp_.TokenIndex();
  if (!words_.Match(interp_, value)) interp_.ThrowParamError(CommandType::kUnrecognized);
  any_ = true;
  return true;
}

// Gives the word as the user typed it, for the token that Next last tried. It has a meaning once
// Next has found a token.
String SELWordReader::Typed() const { return interp_.Token(at_); }

namespace {

const SELWordTable kNodeItems{{"apply", kNodeApply}, {"disp", kNodeDisp},          {"fixity", kNodeFixity},
                              {"fob", kNodeFob},     {"ldamp", kNodeLdamp},        {"link", kNodeLink},
                              {"local", kNodeLocal}, {"local_fix", kNodeLocalFix}, {"mass", kNodeMass},
                              {"pos", kNodePos},     {"stiff", kNodeStiff},        {"velocity", kNodeVelocity}};

// One numbering serves all the option parsers below, so a table may mix pairs, as
// rotation/translation with global/local, without two words sharing a value.
enum Option { kRotation, kTranslation, kGlobal, kLocal, kForce, kMoment, kCurrent, kReference };

// Reads every word left, each one of the table; another word is the
// interpreter's unrecognised-keyword error.
template <class Take>
void ReadOptions(CommandType& interp, const SELWordTable& words, Take&& take) {
  // Runs to the end of the command, so nothing can be parsed after it. Options are applied in the
  // order typed, and a later word overrides an earlier one of the same pair.
  while (interp.HasToken()) {
    int option = 0;
    if (!words.Match(interp, &option)) interp.ThrowParamError(CommandType::kUnrecognized);
    take(option);
  }
}

}  // namespace

int ParseShellElemType(CommandType& interp) {
  static const SELWordTable kinds{{"dkt", 3}, {"dkt_cst", 1}, {"dkt_csth", 2}, {"cst", 4}, {"csth", 5}};
  return kinds.Get(interp);
}

// Returns 0 when there is no "id" word. A typed "id 0" passes the check and gives 0 too, so the
// caller can't tell the two apart; a negative id throws.
int32_t ReadOptionalId(CommandType& interp) {
  int word = 0;
  if (interp.MatchKeyword("id", word) != CommandType::kOk) return 0;
  const int32_t id = interp.GetInt();
  if (id < 0) throw SELExcept("SEL id " + IntToString(id) + " is not valid.");
  return id;
}

int ParseNodePrintItem(CommandType& interp) { return kNodeItems.Get(interp); }

void ParseRotTransOption(CommandType& interp, bool* translational) {
  static const SELWordTable words{{"rotation", kRotation}, {"translation", kTranslation}};
  *translational = true;
  // The default above holds when no word follows. With "rotation translation" the last word wins
  // and the result is true.
  ReadOptions(interp, words, [&](int o) { *translational = o == kTranslation; });
}

void ParseRotTransFrameOptions(CommandType& interp, bool* translational, bool* local) {
  static const SELWordTable words{
      {"rotation", kRotation}, {"translation", kTranslation}, {"global", kGlobal}, {"local", kLocal}};
  *translational = true;
  *local = false;
  // The two pairs are independent and may come in either order: "local rotation" and "rotation
  // local" both give translational false and local true.
  ReadOptions(interp, words, [&](int o) {
    if (o == kRotation || o == kTranslation)
      *translational = o == kTranslation;
    else
      *local = o == kLocal;
  });
}

void ParseForceMomentOption(CommandType& interp, bool* force) {
  static const SELWordTable words{{"force", kForce}, {"moment", kMoment}};
  *force = true;
  ReadOptions(interp, words, [&](int o) { *force = o == kForce; });
}

void ParseCurrentReferenceOption(CommandType& interp, bool* current) {
  static const SELWordTable words{{"current", kCurrent}, {"reference", kReference}};
  *current = false;
  ReadOptions(interp, words, [&](int o) { *current = o == kCurrent; });
}

// ---------------------------------------------------------------------------
// The item selectors of the element tables

namespace {

// Shares its tables with item codes that are passed straight through, so no item listed beside
// "property" may have the value 0, or it would be taken for the word "property".
constexpr int kPropertyWord = 0;

// The optional form: the value of the word at the cursor when it is one of
// the table's (the cursor moves on).
bool Optional(PrintItemParser& p, const SELWordTable& words, int* value) { return words.Match(p.command, value); }

// A property list: no match turns propertyMode on.
bool PropertyItem(PrintItemParser& p, const SELWordTable& words, int* item) {
  if (Optional(p, words, item)) return true;
  // At this point "property" is already consumed and can't be read again. The flag tells the
  // selectors tried next to start at the property name instead of looking for "property"
  // themselves.
  p.propertyMode = true;
  return false;
}

}  // namespace

bool ParseCablePropertyItem(PrintItemParser& p, int* item) {
  static const SELWordTable words{
      {"emod", kCableEmod},          {"gr_coh", kCableGrCoh},  {"gr_fric", kCableGrFric},
      {"gr_k", kCableGrK},           {"gr_per", kCableGrPer},  {"slide", kCableSlide},
      {"slide_tol", kCableSlideTol}, {"xcarea", kCableXcArea}, {"ycompression", kCableYCompression},
      {"ytension", kCableYTension}};
  return PropertyItem(p, words, item);
}

bool ParseCableItem(PrintItemParser& p, int* item) {
  // These group words sit in the same table as real item codes and go through the same switch, so
  // their values must differ from every kCable code listed there.
  enum { kGrout = 100, kYield };
  static const SELWordTable words{{"force", kCableForce},
                                  {"stress", kCableStress},
                                  {"yield", kYield},
                                  {"grout", kGrout},
                                  {"property", kPropertyWord}};
  static const SELWordTable grout{{"confinement", kCableGroutConfinement},
                                  {"displacement", kCableGroutDisp},
                                  {"slip", kCableGroutSlip},
                                  {"stress", kCableGroutStress}};
  static const SELWordTable compression{{"compression", kCableYieldCompression}};
  int word = 0;
  if (!Optional(p, words, &word)) return false;
  switch (word) {
    case kPropertyWord:
      return ParseCablePropertyItem(p, item);
    case kGrout:
      *item = grout.Get(p.command);
      return true;
    case kYield:
      // The word after "yield" is optional: "yield compression" gives kCableYieldCompression,
      // while "yield" alone, or before some other word, gives kCableYield and leaves that word
      // unread.
      if (!Optional(p, compression, item)) *item = kCableYield;
      return true;
    default:
      *item = word;
      return true;
  }
}

bool ParsePilePropertyItem(PrintItemParser& p, int* item) {
  static const SELWordTable words{{"cs_cfincremental", kPileCfIncremental},
                                  {"cs_cftable", kPileCftable},
                                  {"cs_ncoh", kPileNcoh},
                                  {"cs_nfric", kPileNfric},
                                  {"cs_ngap", kPileNgap},
                                  {"cs_nk", kPileNk},
                                  {"cs_scoh", kPileScoh},
                                  {"cs_sctable", kPileSctable},
                                  {"cs_sfric", kPileSfric},
                                  {"cs_sftable", kPileSftable},
                                  {"cs_sk", kPileSk},
                                  {"perimeter", kPilePerimeter},
                                  {"rockbolt", kPileRockbolt},
                                  {"tfstrain", kPileTfstrain},
                                  {"tyield", kPileTyield},
                                  {"slide", kPileSlide},
                                  {"slide_tol", kPileSlideTol}};
  return PropertyItem(p, words, item);
}

// Reads "property" with a name, or "coupling" with a quantity and, except for confinement, a
// direction. The quantity codes are local to this function and are mapped to item codes at the
// end.
bool ParsePileItem(PrintItemParser& p, int* item) {
  enum { kCoupling = 100, kConfinement, kDisplacement, kStress, kYield };
  static const SELWordTable words{{"property", kPropertyWord}, {"coupling", kCoupling}};
  static const SELWordTable coupling{
      {"confinement", kConfinement}, {"displacement", kDisplacement}, {"stress", kStress}, {"yield", kYield}};
  static const SELWordTable direction{{"normal", 0}, {"shear", 1}};
  int word = 0;
  if (!Optional(p, words, &word)) return false;
  if (word == kPropertyWord) return ParsePilePropertyItem(p, item);
  const int quantity = coupling.Get(p.command);
  if (quantity == kConfinement) {
    *item = kPileConfinement;
    return true;
  }
  const int shear = direction.Get(p.command);
  // The direction is added to the code of the normal item, so in the enumeration each shear item
  // must directly follow its normal one. For "coupling stress shear", quantity is kStress and
  // shear is 1, giving kPileStressNormal + 1.
  const int normal = quantity == kDisplacement ? kPileDispNormal
                     : quantity == kStress     ? kPileStressNormal
                                               : kPileYieldNormal;
  *item = normal + shear;
  return true;
}

bool ParseBeamPropertyItem(PrintItemParser& p, int* item) {
  static const SELWordTable words{
      {"emod", kBeamEmod}, {"nu", kBeamNu},     {"pmoment", kBeamPmoment}, {"xcarea", kBeamXcArea},
      {"xciy", kBeamXcIy}, {"xciz", kBeamXcIz}, {"xcj", kBeamXcJ},         {"ydirection", kBeamYDirection}};
  return PropertyItem(p, words, item);
}

// In propertyMode "property" has been read by the pile's selector; the
// word after it is tried against the beam's properties, which piles share.
bool ParseBeamItem(PrintItemParser& p, int* item) {
  static const SELWordTable words{
      {"property", kPropertyWord}, {"apply", kBeamApply}, {"force", kBeamForce}, {"moment", kBeamMoment}};
  // Only property names are tried in this mode, so "property force" is not taken for the beam's
  // force item. If the name is not a beam property either, propertyMode stays on for the next
  // selector.
  if (p.propertyMode) return ParseBeamPropertyItem(p, item);
  int word = 0;
  if (!Optional(p, words, &word)) return false;
  if (word == kPropertyWord) return ParseBeamPropertyItem(p, item);
  *item = word;
  return true;
}

bool ParseShellPropertyItem(PrintItemParser& p, int* item) {
  static const SELWordTable words{
      {"isotropic", kShellIsotropic}, {"orthotropic", kShellOrthotropic}, {"thickness", kShellThickness}};
  return PropertyItem(p, words, item);
}

// In propertyMode "property" has been read by the liner's or the geogrid's
// selector; the word after it is tried against the shell's properties,
// which they share.
bool ParseShellItem(PrintItemParser& p, int* item) {
  static const SELWordTable words{{"property", kPropertyWord}, {"apply", 1}};
  static const SELWordTable loads{{"pressure", kShellPressure}, {"etrac", kShellEdgeTraction}};
  if (p.propertyMode) return ParseShellPropertyItem(p, item);
  int word = 0;
  if (!Optional(p, words, &word)) return false;
  // "property" typed directly for a shell arrives here, with propertyMode still off; past this
  // line the word was "apply", which needs a load name after it.
  if (word == kPropertyWord) return ParseShellPropertyItem(p, item);
  *item = loads.Get(p.command);
  return true;
}

bool ParseGeogridPropertyItem(PrintItemParser& p, int* item) {
  static const SELWordTable words{{"cs_sk", kGeogridSk},
                                  {"cs_scoh", kGeogridScoh},
                                  {"cs_sfric", kGeogridSfric},
                                  {"slide", kGeogridSlide},
                                  {"slide_tol", kGeogridSlideTol}};
  return PropertyItem(p, words, item);
}

bool ParseGeogridItem(PrintItemParser& p, int* item) {
  static const SELWordTable words{{"property", kPropertyWord}, {"coupling", 1}};
  static const SELWordTable coupling{{"confinement", kGeogridConfinement},
                                     {"displacement", kGeogridDisp},
                                     {"stress", kGeogridStress},
                                     {"yield", kGeogridYield}};
  int word = 0;
  if (!Optional(p, words, &word)) return false;
  // A name that is not a coupling property of the geogrid returns false with propertyMode on,
  // which lets ParseShellItem pick up a word such as "thickness".
  if (word == kPropertyWord) return ParseGeogridPropertyItem(p, item);
  *item = coupling.Get(p.command);
  return true;
}

bool ParseLinerPropertyItem(PrintItemParser& p, int* item) {
  static const SELWordTable words{{"cs_ncut", kLinerNcut}, {"cs_nk", kLinerNk},           {"cs_sk", kLinerSk},
                                  {"cs_scoh", kLinerScoh}, {"cs_scohres", kLinerScohres}, {"cs_sfric", kLinerSfric},
                                  {"slide", kLinerSlide},  {"slide_tol", kLinerSlideTol}};
  return PropertyItem(p, words, item);
}

bool ParseLinerItem(PrintItemParser& p, int* item) {
  enum { kCoupling = 100, kDisplacement, kStress, kYield };
  static const SELWordTable words{{"property", kPropertyWord}, {"coupling", kCoupling}};
  static const SELWordTable coupling{{"displacement", kDisplacement}, {"stress", kStress}, {"yield", kYield}};
  static const SELWordTable direction{{"normal", 0}, {"shear", 1}};
  static const SELWordTable shear{{"shear", kLinerYieldShear}};
  int word = 0;
  if (!Optional(p, words, &word)) return false;
  if (word == kPropertyWord) return ParseLinerPropertyItem(p, item);
  const int quantity = coupling.Get(p.command);
  // Yield has a shear item but no normal one, so the direction is read from a table holding
  // "shear" alone and does not go through the sum below.
  if (quantity == kYield) {
    *item = shear.Get(p.command);
    return true;
  }
  *item = (quantity == kStress ? kLinerStressNormal : kLinerDispNormal) + direction.Get(p.command);
  return true;
}

bool ParseSELGeometryItem(PrintItemParser& p, int* item) {
  static const SELWordTable words{{"elemtype", kMeasureElemType},
                                  {"length", kMeasureLength},
                                  {"nforce", kMeasureNForce},
                                  {"volume", kMeasureVolume}};
  // Geometry has no properties. Without this test "property length" would be accepted as the plain
  // length item.
  if (p.propertyMode) return false;
  return Optional(p, words, item);
}

// Uses Get and not the optional form, because no further table is left to try once a property name
// has reached this point.
int ParseCommonPropertyItem(PrintItemParser& p) {
  static const SELWordTable words{{"density", kCommonDensity}, {"thexp", kCommonThexp}};
  return words.Get(p.command);
}

int ParseSELCommonItem(PrintItemParser& p) {
  static const SELWordTable words{
      {"property", kPropertyWord}, {"connect", kCommonConnect},   {"group", kCommonGroup},      {"id", kCommonId},
      {"local", kCommonLocal},     {"position", kCommonPosition}, {"surfarea", kCommonSurfArea}};
  // Example: for a cable, "property density" has "property" read by ParseCableItem, finds no
  // "density" among the cable's properties and sets propertyMode. ParseSELGeometryItem then
  // declines, and this branch reads "density" as kCommonDensity.
  if (p.propertyMode) return ParseCommonPropertyItem(p);
  const int word = words.Get(p.command);
  return word == kPropertyWord ? ParseCommonPropertyItem(p) : word;
}
