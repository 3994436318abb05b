// SEL PRINT: the dispatch of the listings, the node and element tables and
// the summary of the settings and of what the model holds (INFO).
#include <functional>
#include <iomanip>

#include "base/command_table.h"
#include "base/except.h"
#include "base/message.h"
#include "base/range.h"
#include "base/stream.h"
#include "model/model_interpreter.h"
#include "sel/beam_sel.h"
#include "sel/cable_sel.h"
#include "sel/pile_sel.h"
#include "sel/sel_settings.h"
#include "sel/shell_sel.h"
#include "selcmd/sel_command.h"
#include "selcmd/sel_keywords.h"
#include "selcmd/sel_tables.h"

namespace {

using PrintHandler = void (*)(ModelInterpreter& interp, const Range& range);

// SEL PRINT NODE item [options]: one table over the nodes in the range.
void PrintSELNodes(ModelInterpreter& interp, const Range& range) {
  // The item and its options are read before anything is written, because the heading depends on
  // them and a wrong item word should stop the command before a table has begun.
  const int item = ParseNodePrintItem(interp);
  // What first means depends on the item: translational against rotational for displacement,
  // velocity, unbalanced force, mass and stiffness, force against moment for applied loads,
  // current against reference for position. Items without options keep true and false.
  bool first = true;
  bool local = false;
  switch (item) {
    case kNodeDisp:
    case kNodeFob:
    case kNodeVelocity:
      ParseRotTransFrameOptions(interp, &first, &local);
      break;
    case kNodeMass:
    case kNodeStiff:
      ParseRotTransOption(interp, &first);
      break;
    case kNodeApply:
      ParseForceMomentOption(interp, &first);
      break;
    case kNodePos:
      ParseCurrentReferenceOption(interp, &first);
      break;
    default:
      break;
  }
  // Both objects are named locals, so they last until the function returns and cover the heading
  // as well as every row.
  PageGuard guard(interp);
  FormatKeeper keeper(interp);
  // The heading is built as text because it is needed twice: it is written now and also handed
  // over as the page header.
  StringOStream header;
  SELNd::PrintHeader(header, item, first, local);
  interp << static_cast<const String&>(header);
  interp.flush();
  interp.SetPageHeader(header);
  // The range is tested node by node. When no node is in it, the heading stands alone and no
  // message is given.
  for (const SELNd* node : SELs(interp.TheModel()).nodes)
    if (range.IsIn(node)) node->PrintRow(interp, item, first, local);
}

// The frame of every element listing: the header once (written again after
// each page pause), then a row block per element of the type (0: any) in
// the range, in list order. Elements of another class are passed over.
template <class T, class Header, class Row>
void ListElements(ModelInterpreter& interp, const Range& range, int32_t type, Header&& header, Row&& row) {
  PageGuard guard(interp);
  FormatKeeper keeper(interp);
  StringOStream text;
  // The caller's header writer fills a string, not the interpreter, so the same text can be
  // printed and kept as page header.
  header(text);
  interp << static_cast<const String&>(text);
  interp.flush();
  interp.SetPageHeader(text);
  for (const SEL* s : SELs(interp.TheModel()).elements) {
    // The type code selects and the cast only gives the row writer its view of the element. With T
    // as BeamSEL and type kPileSEL, beams are dropped here and piles go on to the cast.
    if (type != 0 && s->Type() != type) continue;
    const auto* element = dynamic_cast<const T*>(s);
    // A failed cast gives null, so element must be tested before it is dereferenced for the row
    // writer.
    if (element && range.IsIn(s)) row(*element);
  }
}

// The common list: the last of every element type's listings.
void PrintSELCommon(PrintItemParser& p, int32_t type) {
  // This is the end of the chain of selectors, and the item is required: a word that no earlier
  // list took must be matched here. It is read before ListElements starts, so no heading precedes
  // an error.
  const int item = ParseSELCommonItem(p);
  // The static_cast is unchecked. It holds because every PrintItemParser in these handlers is
  // built from a ModelInterpreter; building one from another CommandType would break it.
  ListElements<SEL>(
      static_cast<ModelInterpreter&>(p.command), p.range, type, [&](std::ostream& os) { PrintSELHeader(os, item); },
      [&](const SEL& s) { PrintSELRow(s, p.command, item); });
}

// The measures, then the common list.
void PrintSELGeometry(PrintItemParser& p, int32_t type) {
  int item = 0;
  // A false answer leaves the word unread, so the same word can be offered to the common list.
  if (!ParseSELGeometryItem(p, &item)) {
    PrintSELCommon(p, type);
    return;
  }
  // Only nforce takes options; the other measures pass the defaults. The option reader answers
  // local, while the measure writers take the opposite flag, hence !local. Heading and rows must
  // get the same pair, and without options that pair is true and true.
  bool translational = true, local = false;
  if (item == kMeasureNForce) ParseRotTransFrameOptions(p.command, &translational, &local);
  ListElements<SEL>(
      static_cast<ModelInterpreter&>(p.command), p.range, type,
      [&](std::ostream& os) { PrintSELMeasureHeader(os, item, translational, !local); },
      [&](const SEL& s) { PrintSELMeasureRow(s, p.command, item, translational, !local); });
}

// The beam items over the beams, or over the piles for SEL PRINT PILE.
void PrintBeams(PrintItemParser& p, int32_t type) {
  int item = 0;
  // The type travels with the parser, so a word refused here is still listed over piles when
  // PrintPiles made the call.
  if (!ParseBeamItem(p, &item)) {
    PrintSELGeometry(p, type);
    return;
  }
  ListElements<BeamSEL>(
      static_cast<ModelInterpreter&>(p.command), p.range, type, [&](std::ostream& os) { PrintBeamHeader(os, item); },
      [&](const BeamSEL& s) { PrintBeamRow(s, p.command, item); });
}

// The overload with the handler's signature, which the word table picks for "beam". It only starts
// a fresh parser state for the command.
void PrintBeams(ModelInterpreter& interp, const Range& range) {
  PrintItemParser p{interp, range};
  PrintBeams(p, kBeamSEL);
}

void PrintPiles(ModelInterpreter& interp, const Range& range) {
  // One parser state serves the whole chain of pile, beam, measure and common lists. For "property
  // density" the pile selector reads "property", finds no match and sets propertyMode; the beam
  // list has no density either, the measures refuse at once, and the common list takes the word. A
  // new state on the way would forget that "property" was read.
  PrintItemParser p{interp, range};
  int item = 0;
  if (!ParsePileItem(p, &item)) {
    PrintBeams(p, kPileSEL);
    return;
  }
  ListElements<PileSEL>(
      interp, range, kPileSEL, [&](std::ostream& os) { PrintPileHeader(os, item); },
      [&](const PileSEL& s) { PrintPileRow(s, interp, item); });
}

void PrintCables(ModelInterpreter& interp, const Range& range) {
  PrintItemParser p{interp, range};
  int item = 0;
  // Cables share no items with beams, so an unmatched word goes straight to the measures.
  if (!ParseCableItem(p, &item)) {
    PrintSELGeometry(p, kCableSEL);
    return;
  }
  ListElements<CableSEL>(
      interp, range, kCableSEL, [&](std::ostream& os) { PrintCableHeader(os, item); },
      [&](const CableSEL& s) { PrintCableRow(s, interp, item); });
}

// The shell items over the shells, or over the liners or geogrids for
// their listings.
void PrintShells(PrintItemParser& p, int32_t type) {
  int item = 0;
  // Liners and geogrids also arrive here after their own lists, with their own type code, and the
  // rows then cover just that type.
  if (!ParseShellItem(p, &item)) {
    PrintSELGeometry(p, type);
    return;
  }
  ListElements<ShellSEL>(
      static_cast<ModelInterpreter&>(p.command), p.range, type, [&](std::ostream& os) { PrintShellHeader(os, item); },
      [&](const ShellSEL& s) { PrintShellRow(s, p.command, item); });
}

void PrintShells(ModelInterpreter& interp, const Range& range) {
  PrintItemParser p{interp, range};
  PrintShells(p, kShellSEL);
}

void PrintGeogrids(ModelInterpreter& interp, const Range& range) {
  PrintItemParser p{interp, range};
  int item = 0;
  // The geogrid list is asked before the shell list, so a word found in both, such as stress,
  // means the geogrid item.
  if (!ParseGeogridItem(p, &item)) {
    PrintShells(p, kGeogridSEL);
    return;
  }
  ListElements<GeogridSEL>(
      interp, range, kGeogridSEL, [&](std::ostream& os) { PrintGeogridHeader(os, item); },
      [&](const GeogridSEL& s) { PrintGeogridRow(s, interp, item); });
}

void PrintLiners(ModelInterpreter& interp, const Range& range) {
  PrintItemParser p{interp, range};
  int item = 0;
  // The liner's own list comes first, then those of the shell, the measures and the common items,
  // all with the same parser state.
  if (!ParseLinerItem(p, &item)) {
    PrintShells(p, kLinerSEL);
    return;
  }
  ListElements<LinerSEL>(
      interp, range, kLinerSEL, [&](std::ostream& os) { PrintLinerHeader(os, item); },
      [&](const LinerSEL& s) { PrintLinerRow(s, interp, item); });
}

// The frame of the link listings: the header once, then the rows of each
// link in the range.
template <class Row>
void ListLinks(ModelInterpreter& interp, const Range& range, const std::function<void(std::ostream&)>& header,
               Row&& row) {
  PageGuard guard(interp);
  FormatKeeper keeper(interp);
  StringOStream text;
  header(text);
  interp << static_cast<const String&>(text);
  interp.flush();
  interp.SetPageHeader(text);
  // Links have no type filter; the row writer decides which lines a link gets, possibly none.
  for (const SELLink* link : SELs(interp.TheModel()).links)
    if (range.IsIn(link)) row(*link);
}

// The springs of one type: a table of one quantity, one row per direction
// that holds a spring of the type.
void PrintLinkModels(ModelInterpreter& interp, const Range& range) {
  static const SELWordTable kinds{{"lindeform", ConstitModel::kLinear}, {"nydeform", ConstitModel::kNormalYield}};
  // These items exist only for normal-yield springs. Since the first word that a typed word begins
  // wins, "y" means ytens (7) for nydeform but yield (5) for lindeform, where this list is
  // skipped.
  static const SELWordTable strengths{{"ytens", 7}, {"ycomp", 8}, {"gap", 9}};
  static const SELWordTable stiffness{{"k", 6}};
  static const SELWordTable values{{"area", 3}, {"disp", 2}, {"force", 1}, {"yield", 5}};
  const int type = kinds.Get(interp);
  int item = 0;
  // The order matters: Match consumes the word only on success, so a refused word passes from
  // strengths to stiffness and finally to values. That last list is required and raises the error.
  // For "nydeform yield" the first two lists refuse and item becomes 5.
  if (!(type == ConstitModel::kNormalYield && strengths.Match(interp, &item)) && !stiffness.Match(interp, &item))
    item = values.Get(interp);
  ListLinks(
      interp, range, [&](std::ostream& os) { SELLink::PrintSpringHeader(os, item); },
      [&](const SELLink& link) {
        // The six directions are tested one by one, so a link with two springs of this type gives
        // two rows and one without gives none.
        for (int dof = 1; dof <= 6; ++dof)
          if (link.ModelType(dof) == type) link.PrintSpringRow(interp, item, dof);
      });
}

// SEL PRINT LINK item: one table over the links in the range.
void PrintSELLinks(ModelInterpreter& interp, const Range& range) {
  // "slide" must stay ahead of "slide_tol". A typed word matches the first entry it begins, so in
  // the other order "slide" would select 5 instead of 4.
  static const SELWordTable items{{"attach", 1},    {"constit", 6},    {"slide", 4},
                                  {"slide_tol", 5}, {"sourcenode", 2}, {"target", 3}};
  const int item = items.Get(interp);
  // The constit item has its own word lists and heading, so it branches off before ListLinks
  // writes anything.
  if (item == 6) {
    PrintLinkModels(interp, range);
    return;
  }
  ListLinks(
      interp, range, [&](std::ostream& os) { SELLink::PrintHeader(os, item); },
      [&](const SELLink& link) { link.PrintRow(interp, item); });
}

// Every element of every type.
void PrintSELTypes(ModelInterpreter& interp, const Range& range) {
  // Type 0 switches the type filter off and T is the base class, so only the range limits the
  // listing. The item is fixed and no further word is read.
  ListElements<SEL>(
      interp, range, 0, [](std::ostream& os) { PrintSELHeader(os, kCommonType); },
      [&](const SEL& s) { PrintSELRow(s, interp, kCommonType); });
}

// The settings and the counts of structures, elements, nodes and links.
void PrintSELInfo(ModelInterpreter& interp, const Range&) {
  // The range is not used: settings and counts are those of the whole model.
  SELSettings& sels = SELs(interp.TheModel());
  PageGuard guard(interp);
  interp << "Global program settings and information related to structural elements.\n";
  interp << "  User-specified sel-timestep safety-factor:         " << sels.safetyFactor << "\n";
  interp << "    (Set this value via SEL SET SAFETY_FAC command.)\n";
  interp << "  Mass-scaling (in dynamic mode) to rotational dofs: " << (sels.scaleRotationalMass ? "IS" : "IS NOT")
         << " being applied.\n";
  interp << "    (Set this value via SEL SET SCALE_RMASS command.)\n";
  interp << "  Damping scheme:                                    ";
  switch (sels.dampingScheme) {
    case SELSettings::kLocalDamping:
      interp << "LOCAL\n";
      break;
    case SELSettings::kCombinedDamping:
      interp << "COMBINED LOCAL\n";
      break;
    // Any scheme other than the two local ones is reported as Rayleigh, and only then are the
    // multipliers shown.
    default:
      interp << "Rayleigh Damping\n";
      interp << "                 - stiffness multiplier (beta) = " << sels.rayleighBeta << "\n";
      interp << "                 - mass multiplier (alpha)     = " << sels.rayleighAlpha << "\n";
      break;
  }
  interp << "    (Set damping scheme via SEL SET DAMP command.)\n\n";
  interp << "  Behavior during creation of links...\n";
  interp << "    (node-to-zone links use zone tolerance,\n";
  interp << "     node-to-node links use node tolerance.\n";
  interp << "     Set these values via SEL SET LINK command.)\n";
  interp << "       zone tolerance = " << sels.zoneTolerance << "\n";
  interp << "       node tolerance = " << sels.nodeTolerance << "\n\n";
  interp << "  Liner behavior during large-strain sliding...\n";
  interp << "    (Set this value via SEL SET LINER command.)\n";
  interp << "       gap factor = " << sels.linerGapFactor << "\n\n";
  interp << "  Support version 2.0 SEL NODE command = " << OnOffText(sels.v20NodeCommand) << "\n\n";
  interp << "Structural-element information follows...\n";
  interp << "The current model contains: \n";
  struct TypeLine {
    int32_t type;
    const char* structures;
    const char* elements;
  };
  // Both counting loops walk this one list, so structures and elements appear in the same order. A
  // new element type needs one line here.
  static const TypeLine kTypes[] = {{kCableSEL, " cables", " cableSELs"},       {kBeamSEL, " beams", " beamSELs"},
                                    {kPileSEL, " piles", " pileSELs"},          {kShellSEL, " shells", " shellSELs"},
                                    {kGeogridSEL, " geogrids", " geogridSELs"}, {kLinerSEL, " liners", " linerSELs"}};
  // CountIds counts structures, whose elements share an id, and CountOfType below counts the
  // elements. Two beams of three elements each give 2 beams here and 6 beamSELs there.
  for (const TypeLine& t : kTypes)
    interp << "   " << std::setw(4) << sels.elements.CountIds(t.type) << t.structures << "\n";
  interp << "These entities are comprised of:\n";
  for (const TypeLine& t : kTypes)
    interp << "     " << std::setw(4) << sels.elements.CountOfType(t.type) << t.elements << "\n";
  interp << "     " << std::setw(4) << sels.nodes.Count() << " nodes\n";
  interp << "     " << std::setw(4) << sels.links.Count() << " links\n";
  interp.flush();
}

// The values of the last SEL RECOVER: the nodes' surface systems, or a
// table of the shell-type elements.
void PrintRecoverValues(ModelInterpreter& interp, const Range& range) {
  enum { kSurface = 1, kSRes, kDepthFactor, kStress, kPStress };
  // The order settles short forms: "s" means surface, while "sr" and "st" reach sres and stress.
  static const SELWordTable items{{"surface", kSurface},
                                  {"sres", kSRes},
                                  {"depth_factor", kDepthFactor},
                                  {"stress", kStress},
                                  {"pstress", kPStress}};
  // Mx stands before Mxy and Nx before Nxy, so that the shorter names, typed in full, find their
  // own entry and not the longer one.
  static const SELWordTable resultants{{"Mx", 1}, {"My", 2},  {"Mxy", 3}, {"Nx", 4},
                                       {"Ny", 5}, {"Nxy", 6}, {"Qx", 7},  {"Qy", 8}};
  static const SELWordTable components{{"xx", 1}, {"yy", 2}, {"zz", 3}, {"xy", 4}, {"zy", 5}, {"zx", 6}};
  const int item = items.Get(interp);
  // Surface systems belong to nodes, so ListElements cannot serve and its frame is repeated here.
  // The last flag is true for both heading and rows, whereas SEL PRINT NODE surface passes false.
  if (item == kSurface) {
    PageGuard guard(interp);
    FormatKeeper keeper(interp);
    StringOStream header;
    SELNd::PrintHeader(header, kNodeSurface, true, true);
    interp << static_cast<const String&>(header);
    interp.flush();
    interp.SetPageHeader(header);
    for (const SELNd* node : SELs(interp.TheModel()).nodes)
      if (range.IsIn(node)) node->PrintRow(interp, kNodeSurface, true, true);
    return;
  }
  // The starting values are those of depth_factor, which falls to the default branch. Component
  // stays 0 for the tables that read no component word.
  int code = kShellDepthFactor, component = 0;
  switch (item) {
    case kSRes:
      code = kShellSRes;
      component = resultants.Get(interp);
      break;
    case kStress:
      code = kShellStress;
      component = components.Get(interp);
      break;
    case kPStress:
      code = kShellPStress;
      break;
    default:
      break;
  }
  // Several element types qualify, so the type filter is off and the cast to ShellSEL and the
  // IsShellType test in the row writer choose the elements.
  ListElements<ShellSEL>(
      interp, range, 0, [&](std::ostream& os) { PrintShellHeader(os, code, component); },
      [&](const ShellSEL& s) {
        if (IsShellType(s.Type())) PrintShellRow(s, interp, code, component);
      });
}

// The listings of SEL PRINT.
CommandTable<PrintHandler> g_printWords("sel print", {
                                                         {"cable", &PrintCables},
                                                         {"beam", &PrintBeams},
                                                         {"pile", &PrintPiles},
                                                         {"shell", &PrintShells},
                                                         {"liner", &PrintLiners},
                                                         {"geogrid", &PrintGeogrids},
                                                         {"node", &PrintSELNodes},
                                                         {"link", &PrintSELLinks},
                                                         {"info", &PrintSELInfo},
                                                         {"recover", &PrintRecoverValues},
                                                         {"type", &PrintSELTypes},
                                                     });

}  // namespace

void SELPrint(ModelInterpreter& interp, const Range* given) {
  // Declared outside the if because given may point to it until the handler has returned. When the
  // caller passes no range, it is parsed first, ahead of the listing's keyword.
  Range own;
  if (!given) {
    own.Parse(interp);
    given = &own;
  }
  const int word = interp.GetKeyword(g_printWords.Keywords());
  const PrintHandler handler = g_printWords.HandlerOf(word);
  // A word without a handler raises an error that names it, instead of a call through a null
  // pointer.
  if (!handler)
    throw QJExcept(MessageText("SEL PRINT %s is not available in this version", g_printWords.UpperName(word)));
  // The cursor now stands after the listing word, and the handler reads the item and options that
  // follow.
  handler(interp, *given);
}
