// SEL: the sub-mode, the dispatch of the sub-commands, SET, DELETE, GROUP
// and QUERY.
#include "selcmd/sel_command.h"

#include <algorithm>
#include <vector>

#include "base/color.h"
#include "base/command_table.h"
#include "base/except.h"
#include "base/message.h"
#include "base/range.h"
#include "base/range_named.h"
#include "model/group.h"
#include "model/model_interpreter.h"
#include "sel/sel_settings.h"
#include "sel/shell_recovery.h"
#include "selcmd/cmd_sel_create.h"
#include "selcmd/cmd_sel_generate.h"
#include "selcmd/cmd_sel_link.h"
#include "selcmd/cmd_sel_node.h"
#include "selcmd/cmd_sel_props.h"
#include "selcmd/cmd_sel_shell_props.h"
#include "selcmd/sel_change_report.h"
#include "selcmd/sel_keywords.h"
#include "selcmd/sel_zolt.h"

namespace {

using SELHandler = void (*)(ModelInterpreter& interp);

SELSettings& Sels(ModelInterpreter& interp) { return SELs(interp.TheModel()); }

// Elements, nodes and links are prepared for a run where it begins: one
// made by a function that the run calls would take its steps unprepared
// (with no stiffness, so no mass to scale, and no spring stiffness in the
// grid-points' masses).
void RefuseCreationInRun(ModelInterpreter& interp) { interp.TheModel().RefuseDuringRun("SEL creation"); }

// The elements' stiffness is formed from their properties in the same
// preparation: properties set during a run went unread until the next.
void RefusePropertiesInRun(ModelInterpreter& interp) { interp.TheModel().RefuseDuringRun("SEL PROPERTY"); }

// SEL NODE: a setting of the nodes in a range, or a new node.
void Node(ModelInterpreter& interp) {
  enum { kApply, kFix, kFree, kInit, kLdamp, kLocal };
  static const SELWordTable words{{"apply", kApply}, {"fix", kFix},     {"free", kFree},
                                  {"init", kInit},   {"ldamp", kLdamp}, {"local", kLocal}};
  SELSettings& sels = Sels(interp);
  int word = 0;
  if (!words.Match(interp, &word)) {
    RefuseCreationInRun(interp);
    SELCreateNode(interp, sels);
    return;
  }
  Range range;
  range.Parse(interp);
  const bool v2 = sels.v20NodeCommand;
  switch (word) {
    case kApply:
      v2 ? SELNodeApplyV2(interp, sels, range) : SELNodeApply(interp, sels, range);
      break;
    case kFix:
    case kFree:
      v2 ? SELNodeFixV2(interp, sels, range, word == kFix) : SELNodeFix(interp, sels, range, word == kFix);
      break;
    case kInit:
      v2 ? SELNodeInitV2(interp, sels, range) : SELNodeInit(interp, sels, range);
      break;
    case kLdamp:
      SELNodeLdamp(interp, sels, range);
      break;
    default:
      SELNodeLocal(interp, sels, range);
      break;
  }
}

// SEL LINK: a setting of the links in a range, the links of every unlinked
// node in a range, or one new link.
void Link(ModelInterpreter& interp) {
  enum { kAttach, kConstit, kNet, kSlide, kSlideTol };
  static const SELWordTable words{
      {"attach", kAttach}, {"constit", kConstit}, {"net", kNet}, {"slide", kSlide}, {"slide_tol", kSlideTol}};
  SELSettings& sels = Sels(interp);
  int word = 0;
  if (!words.Match(interp, &word)) {
    RefuseCreationInRun(interp);
    SELCreateLink(interp, sels);
    return;
  }
  Range range;
  range.Parse(interp);
  switch (word) {
    case kAttach:
      SELLinkAttach(interp, sels, range);
      break;
    case kConstit:
      SELLinkConstit(interp, sels, range);
      break;
    case kNet:
      SELLinkNet(interp, sels, range);
      break;
    case kSlide:
      SELLinkSlide(interp, sels, range);
      break;
    default:
      SELLinkSlideTol(interp, sels, range);
      break;
  }
}

void DeleteLinks(ModelInterpreter& interp, const Range& range) {
  SELLinkList& links = Sels(interp).links;
  SELChangeReport report(interp, String(), "links have been deleted");
  for (SELLink* link = links.Head(); link;) {
    SELLink* next = SELLinkList::Next(link);
    if (range.IsIn(link)) {
      links.Delete(link);
      ++report.count;
    }
    link = next;
  }
}

// Nodes that an element uses stay, with a note each; the others go with
// their links and with the links of other nodes that target them. The
// nodes' report comes before the links'.
void DeleteNodes(ModelInterpreter& interp, const Range& range) {
  SELSettings& sels = Sels(interp);
  SELChangeReport links(interp, String(), "dangling links have been deleted");
  SELChangeReport nodes(interp, String(), "nodes have been deleted");
  std::vector<SELNd*> going;
  // A note may meet ESC at a page pause: the nodes chosen by then still go.
  auto deleteChosen = [&] {
    links.count += sels.nodes.Delete(going);
    nodes.count += static_cast<int32_t>(going.size());
  };
  try {
    for (SELNd* node : sels.nodes) {
      if (!range.IsIn(node)) continue;
      if (sels.elements.UsesNode(node))
        PrintSELNote(interp, "node " + IntToString(node->Id()) + " not deleted; at least one SEL uses this node");
      else
        going.push_back(node);
    }
  } catch (...) {
    deleteChosen();
    throw;
  }
  deleteChosen();
}

// The elements of one type in the range, then every node that no element
// uses any more, whatever the range, with its link and the links that
// target it.
void DeleteSELsOfType(ModelInterpreter& interp, const Range& range, int32_t type) {
  SELSettings& sels = Sels(interp);
  interp << "SEL delete. Please wait..."
         << "\n";
  SELChangeReport links(interp, String(), "dangling links have been deleted \r");
  SELChangeReport nodes(interp, String(), "dangling nodes have been deleted \r");
  SELChangeReport elements(interp, String(), "SELs have been deleted \r");
  for (SEL* s = sels.elements.Head(); s;) {
    SEL* next = SELList::Next(s);
    if (s->Type() == type && range.IsIn(s)) {
      sels.elements.Delete(s);
      ++elements.count;
    }
    s = next;
  }
  std::vector<SELNd*> unused;
  for (SELNd* node : sels.nodes)
    if (!sels.elements.UsesNode(node)) unused.push_back(node);
  links.count += sels.nodes.Delete(unused);
  nodes.count += static_cast<int32_t>(unused.size());
}

void DeleteBeams(ModelInterpreter& interp, const Range& range) { DeleteSELsOfType(interp, range, kBeamSEL); }
void DeleteCables(ModelInterpreter& interp, const Range& range) { DeleteSELsOfType(interp, range, kCableSEL); }
void DeletePiles(ModelInterpreter& interp, const Range& range) { DeleteSELsOfType(interp, range, kPileSEL); }
void DeleteShells(ModelInterpreter& interp, const Range& range) { DeleteSELsOfType(interp, range, kShellSEL); }
void DeleteGeogrids(ModelInterpreter& interp, const Range& range) { DeleteSELsOfType(interp, range, kGeogridSEL); }
void DeleteLiners(ModelInterpreter& interp, const Range& range) { DeleteSELsOfType(interp, range, kLinerSEL); }

// Every type, in this order.
void DeleteAllTypes(ModelInterpreter& interp, const Range& range) {
  for (int32_t type : {kLinerSEL, kGeogridSEL, kShellSEL, kBeamSEL, kCableSEL, kPileSEL})
    DeleteSELsOfType(interp, range, type);
}

using DeleteHandler = void (*)(ModelInterpreter& interp, const Range& range);

// The objects SEL DELETE removes.
CommandTable<DeleteHandler> g_deleteWords("sel delete", {
                                                            {"beam", &DeleteBeams},
                                                            {"cable", &DeleteCables},
                                                            {"geogrid", &DeleteGeogrids},
                                                            {"liner", &DeleteLiners},
                                                            {"link", &DeleteLinks},
                                                            {"node", &DeleteNodes},
                                                            {"pile", &DeletePiles},
                                                            {"sel", &DeleteAllTypes},
                                                            {"shell", &DeleteShells},
                                                        });

void Delete(ModelInterpreter& interp) {
  const int word = interp.GetKeyword(g_deleteWords.Keywords());
  const DeleteHandler handler = g_deleteWords.HandlerOf(word);
  if (!handler)
    throw QJExcept(MessageText("SEL DELETE %s is not available in this version", g_deleteWords.UpperName(word)));
  Range range;
  range.Parse(interp);
  handler(interp, range);
}

// SEL SET: the settings of the structural elements; a value is stored as read.
void Set(ModelInterpreter& interp) {
  enum { kDamp, kLiner, kLink, kSafetyFactor, kScaleRmass, kV20 };
  static const SELWordTable words{{"damp", kDamp},
                                  {"liner", kLiner},
                                  {"link", kLink},
                                  {"safety_fac", kSafetyFactor},
                                  {"scale_rmass", kScaleRmass},
                                  {"v20ndcmd", kV20}};
  SELSettings& sels = Sels(interp);
  switch (words.Get(interp)) {
    case kDamp: {
      static const SELWordTable schemes{{"local", SELSettings::kLocalDamping},
                                        {"rayleigh", SELSettings::kRayleighDamping},
                                        {"combinedlocal", SELSettings::kCombinedDamping}};
      const int scheme = schemes.Get(interp);
      double beta = 0.0, alpha = 0.0;
      if (scheme == SELSettings::kRayleighDamping) {
        beta = interp.GetFiniteReal();
        alpha = interp.GetFiniteReal();
        // A negative multiplier feeds energy into the nodes' motion instead
        // of taking it out, and lengthens the time step past the critical.
        if (beta < 0.0 || alpha < 0.0) throw SELExcept("Rayleigh damping multipliers must not be negative.");
      }
      sels.dampingScheme = scheme;
      sels.rayleighBeta = beta;
      sels.rayleighAlpha = alpha;
      break;
    }
    case kLiner:
      interp.GetKeyword("gap_factor");
      sels.linerGapFactor = interp.GetFiniteReal();
      break;
    case kLink: {
      enum { kNodeTolerance, kZoneTolerance };
      static const SELWordTable tolerances{{"node_tol", kNodeTolerance}, {"zone_tol", kZoneTolerance}};
      double& tolerance = tolerances.Get(interp) == kNodeTolerance ? sels.nodeTolerance : sels.zoneTolerance;
      tolerance = interp.GetFiniteReal();
      break;
    }
    case kSafetyFactor: {
      // A factor of 0 or below would make the mass scaling divide by zero
      // and the time step zero.
      const double factor = interp.GetFiniteReal();
      if (!(factor > 0.0)) throw SELExcept("SEL time-step safety factor must be greater than 0.");
      sels.safetyFactor = factor;
      break;
    }
    case kScaleRmass:
      sels.scaleRotationalMass = interp.GetBool();
      break;
    default:
      sels.v20NodeCommand = interp.GetBool();
      break;
  }
}

// SEL GROUP name [colour] [range]: every element in the range gets the group.
// A word after the name that is no colour (a colour mistyped) is refused, as
// GROUP refuses it, before a group is made or given.
void GroupSELs(ModelInterpreter& interp) {
  Range range;
  range.Parse(interp);
  const String name = interp.GetString();
  Color color;
  const int code = color.Parse(interp);
  if (code != CommandType::kOk && code != CommandType::kMissing) interp.ThrowParamError(code);
  Group* group = FindOrCreateGroup(name);
  if (code == CommandType::kOk && group) {
    group->SetColor(color);
    PrintSELNote(interp, "Assigned color " + color.Name() + " to group " + name);
  }
  SELChangeReport report(interp, "Assigned group name (" + name + ") to", "SELs");
  for (SEL* s : Sels(interp).elements)
    if (range.IsIn(s)) {
      s->SetGroup(group);
      ++report.count;
    }
}

// SEL CABLE, BEAM, PILE: a change of the existing elements after
// "property", "apply" (beams and piles) or "pretension" (cables); without
// one of these words, generation.
void LineType(ModelInterpreter& interp, int32_t type) {
  enum { kProperty, kApply, kPretension };
  static const SELWordTable beamWords{{"property", kProperty}, {"apply", kApply}};
  static const SELWordTable cableWords{{"property", kProperty}, {"pretension", kPretension}};
  SELSettings& sels = Sels(interp);
  const int32_t id = ReadOptionalId(interp);
  int word = 0;
  if (!(type == kCableSEL ? cableWords : beamWords).Match(interp, &word)) {
    RefuseCreationInRun(interp);
    GenerateLineSELs(interp, sels, type, id);
    return;
  }
  if (id != 0 && !sels.elements.IdExists(type, id)) {
    static const char* const kNames[] = {"", "", "Beam ", "Pile ", "Cable "};
    throw SELExcept(kNames[type] + IntToString(id) + " does not exist.");
  }
  Range range;
  range.Parse(interp);
  const SELSelection selection{range, type, id};
  if (word == kProperty) RefusePropertiesInRun(interp);
  switch (word) {
    case kProperty:
      if (type == kCableSEL)
        SELCableProperty(interp, sels, selection);
      else if (type == kBeamSEL)
        SetBeamProperties(interp, sels, selection);
      else
        SetPileProperties(interp, sels, selection);
      break;
    case kApply:
      SELApplyDistributedLoad(interp, sels, selection);
      break;
    default:
      SELCablePretension(interp, sels, selection);
      break;
  }
}

// SEL SHELL, GEOGRID, LINER: a change of the existing elements after
// "property" or "apply"; without one of these words, generation over the
// exposed faces of the grid in the range.
void ShellType(ModelInterpreter& interp, int32_t type) {
  enum { kProperty, kApply };
  static const SELWordTable words{{"property", kProperty}, {"apply", kApply}};
  SELSettings& sels = Sels(interp);
  const int32_t id = ReadOptionalId(interp);
  int word = 0;
  if (!words.Match(interp, &word)) {
    RefuseCreationInRun(interp);
    Range range;
    range.Parse(interp);
    GenerateShellTypeSELs(interp, sels, range, type, id);
    return;
  }
  if (id != 0 && !sels.elements.IdExists(type, id))
    throw SELExcept(SELTypeWord(type) + " " + IntToString(id) + " does not exist.");
  Range range;
  range.Parse(interp);
  const SELSelection selection{range, type, id};
  if (word == kProperty) RefusePropertiesInRun(interp);
  if (word == kProperty)
    SetShellTypeProperties(interp, sels, selection);
  else
    SELApplyPressure(interp, sels, selection);
}

// An element of that type from nodes named by their ids.
void CreateFromNodes(ModelInterpreter& interp, int32_t type) {
  RefuseCreationInRun(interp);
  SELCreateFromNodes(interp, Sels(interp), type);
}

void Shell(ModelInterpreter& interp) { ShellType(interp, kShellSEL); }
void Geogrid(ModelInterpreter& interp) { ShellType(interp, kGeogridSEL); }
void Liner(ModelInterpreter& interp) { ShellType(interp, kLinerSEL); }

void CreateShell(ModelInterpreter& interp) { CreateFromNodes(interp, kShellSEL); }
void CreateGeogrid(ModelInterpreter& interp) { CreateFromNodes(interp, kGeogridSEL); }
void CreateLiner(ModelInterpreter& interp) { CreateFromNodes(interp, kLinerSEL); }

void Cable(ModelInterpreter& interp) { LineType(interp, kCableSEL); }
void Beam(ModelInterpreter& interp) { LineType(interp, kBeamSEL); }
void Pile(ModelInterpreter& interp) { LineType(interp, kPileSEL); }

void CreateCable(ModelInterpreter& interp) { CreateFromNodes(interp, kCableSEL); }
void CreateBeam(ModelInterpreter& interp) { CreateFromNodes(interp, kBeamSEL); }
void CreatePile(ModelInterpreter& interp) { CreateFromNodes(interp, kPileSEL); }

void Print(ModelInterpreter& interp) { SELPrint(interp); }

// The shell-type elements in the range, with their nodes, are recovered;
// a failure is raised with its long message.
void Recover(ModelInterpreter& interp) {
  enum { kSRes = 1, kStress, kSurface };
  static const SELWordTable stages{{"sres", kSRes}, {"stress", kStress}, {"surface", kSurface}};
  static const SELWordTable depthWord{{"depth_factor", 1}};
  static const SELWordTable surfxWord{{"surfx", 1}};
  SELSettings& sels = Sels(interp);
  Range range;
  range.Parse(interp);
  MarkShellTypeInRange(sels, range);
  String message;
  switch (stages.Get(interp)) {
    case kSRes:
      RecoverSRes(sels, true, &message);
      break;
    case kStress: {
      depthWord.Get(interp);
      const double d = std::max(std::min(interp.GetReal(), 1.0), -1.0);
      RecoverStress(sels, d, true, &message);
      break;
    }
    default: {
      surfxWord.Get(interp);
      double v[3];
      interp.GetFiniteVector(v);
      RecoverSurfaceSystem(sels, Vec3{v[0], v[1], v[2]}, true, &message);
      break;
    }
  }
}

void Query(ModelInterpreter&) { throw KWRExcept("SEL QUERY command no longer available --- see SEL RECOVER command."); }

void EndMode(ModelInterpreter& interp) { interp.SetCommandPrefix(String(), String()); }

// The sub-commands of SEL.
CommandTable<SELHandler> g_selWords("sel", {
                                               {"shell", &Shell},
                                               {"geogrid", &Geogrid},
                                               {"liner", &Liner},
                                               {"cable", &Cable},
                                               {"beam", &Beam},
                                               {"pile", &Pile},
                                               {"shellSEL", &CreateShell},
                                               {"geogridSEL", &CreateGeogrid},
                                               {"linerSEL", &CreateLiner},
                                               {"cableSEL", &CreateCable},
                                               {"beamSEL", &CreateBeam},
                                               {"pileSEL", &CreatePile},
                                               {"node", &Node},
                                               {"link", &Link},
                                               {"delete", &Delete},
                                               {"print", &Print},
                                               {"set", &Set},
                                               {"group", &GroupSELs},
                                               {"recover", &Recover},
                                               {"query", &Query},
                                               {"quit", &EndMode},
                                           });

}  // namespace

// Alone, SEL starts the sub-mode; in the sub-mode a line with no word of its
// own (or QUIT) ends it.
void SELCommand(ModelInterpreter& interp) {
  if (!interp.HasToken()) {
    if (interp.CommandPrefix().IsEmpty())
      interp.SetCommandPrefix(String("sel"), String("Sel>"));
    else
      EndMode(interp);
    return;
  }
  const int word = interp.GetKeyword(g_selWords.Keywords());
  const SELHandler handler = g_selWords.HandlerOf(word);
  if (!handler) throw QJExcept(MessageText("SEL %s is not available in this version", g_selWords.UpperName(word)));
  handler(interp);
}

void RegisterSelCommands() {
  InstallModelCommand("sel", &SELCommand);
  InstallModelPrint("sel", [](ModelInterpreter& interp) { SELPrint(interp, &PrintRange(interp)); });
  RegisterSelZolt();
}
