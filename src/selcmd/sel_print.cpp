// SEL PRINT: the dispatch of the listings, the node tables and the summary
// of the settings and of what the model holds (INFO).
#include <iomanip>

#include "base/command_table.h"
#include "base/except.h"
#include "base/message.h"
#include "base/range.h"
#include "base/stream.h"
#include "model/model_interpreter.h"
#include "sel/sel_settings.h"
#include "selcmd/sel_command.h"
#include "selcmd/sel_keywords.h"

namespace {

using PrintHandler = void (*)(ModelInterpreter& interp, const Range& range);

// SEL PRINT NODE item [options]: one table over the nodes in the range.
void PrintSELNodes(ModelInterpreter& interp, const Range& range) {
  const int item = ParseNodePrintItem(interp);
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
  PageGuard guard(interp);
  FormatKeeper keeper(interp);
  StringOStream header;
  SELNd::PrintHeader(header, item, first, local);
  interp << static_cast<const String&>(header);
  interp.flush();
  interp.SetPageHeader(header);
  for (const SELNd* node : SELs(interp.TheModel()).nodes)
    if (range.IsIn(node)) node->PrintRow(interp, item, first, local);
}

// The settings and the counts of structures, elements, nodes and links.
void PrintSELInfo(ModelInterpreter& interp, const Range&) {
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
  static const TypeLine kTypes[] = {{kCableSEL, " cables", " cableSELs"},       {kBeamSEL, " beams", " beamSELs"},
                                    {kPileSEL, " piles", " pileSELs"},          {kShellSEL, " shells", " shellSELs"},
                                    {kGeogridSEL, " geogrids", " geogridSELs"}, {kLinerSEL, " liners", " linerSELs"}};
  for (const TypeLine& t : kTypes)
    interp << "   " << std::setw(4) << sels.elements.CountIds(t.type) << t.structures << "\n";
  interp << "These entities are comprised of:\n";
  for (const TypeLine& t : kTypes)
    interp << "     " << std::setw(4) << sels.elements.CountOfType(t.type) << t.elements << "\n";
  interp << "     " << std::setw(4) << sels.nodes.Count() << " nodes\n";
  interp << "     " << std::setw(4) << sels.links.Count() << " links\n";
  interp.flush();
}

// The listings of SEL PRINT.
CommandTable<PrintHandler> g_printWords("sel print", {
                                                         {"cable", kNotAvailable},
                                                         {"beam", kNotAvailable},
                                                         {"pile", kNotAvailable},
                                                         {"shell", kNotAvailable},
                                                         {"liner", kNotAvailable},
                                                         {"geogrid", kNotAvailable},
                                                         {"node", &PrintSELNodes},
                                                         {"link", kNotAvailable},
                                                         {"info", &PrintSELInfo},
                                                         {"recover", kNotAvailable},
                                                         {"type", kNotAvailable},
                                                     });

}  // namespace

void SELPrint(ModelInterpreter& interp, const Range* given) {
  Range own;
  if (!given) {
    own.Parse(interp);
    given = &own;
  }
  const int word = interp.GetKeyword(g_printWords.Keywords());
  const PrintHandler handler = g_printWords.HandlerOf(word);
  if (!handler)
    throw QJExcept(MessageText("SEL PRINT %s is not available in this version", g_printWords.UpperName(word)));
  handler(interp, *given);
}
