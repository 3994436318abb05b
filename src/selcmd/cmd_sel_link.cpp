/*
 * Ties structural nodes to zones or to other nodes, and changes the attachment, springs and
 * sliding of links that exist. SELCreateLink makes one link from ids the user gives, while
 * SELLinkNet makes one for each unlinked node of a range that has a zone near enough. The other
 * commands read their values and apply them through EachLink to the links in the range. A spring
 * has to be attached with SELLinkAttach before SELLinkConstit can set its properties, because the
 * latter changes just those links whose model is of the kind named.
 */
#include "selcmd/cmd_sel_link.h"

#include "base/command.h"
#include "base/except.h"
#include "base/range.h"
#include "model/grid.h"
#include "model/zone.h"
#include "sel/sel_settings.h"
#include "selcmd/sel_change_report.h"
#include "selcmd/sel_keywords.h"

namespace {

String Num(int64_t n) { return IntToString(static_cast<int32_t>(n)); }

// The integer after the first word of the command that abbreviates
// "tgt_num", wherever it stands; false when there is none.
bool ReadTargetNumber(CommandType& interp, int32_t* number) {
  // Looks ahead without using up tokens: with "tgt_num" at token 5, token 6 is read as the number
  // and the cursor then goes back to where it stood.
  const int at = interp.FindToken("tgt_num");
  if (at < 0) return false;
  const int cursor = interp.TokenIndex();
  interp.TokenIndex() = at + 1;
  try {
    *number = interp.GetInt();
  } catch (...) {
    interp.TokenIndex() = cursor;
    throw;
  }
  interp.TokenIndex() = cursor;
  return true;
}

// The node's position as the look-ups take it.
void PositionOf(const SELNd& node, double at[3]) {
  const Vec3 p = node.GetPos();
  at[0] = p.x;
  at[1] = p.y;
  at[2] = p.z;
}

// The links in the range, in list order.
template <class Action>
void EachLink(SELSettings& sels, const Range& range, Action&& action) {
  for (SELLink* link : sels.links)
    if (range.IsIn(link)) action(*link);
}

}  // namespace

// Every id the user gives is tested before anything is made.
void SELCreateLink(CommandType& interp, SELSettings& sels) {
  // The kind of target is not known yet, so both reports are set up here. Just the one that
  // matches the link made is counted up.
  SELChangeReport toNode(interp, String(), "new node-to-node link created");
  SELChangeReport toZone(interp, String(), "new node-to-zone link created");
  int word = 0;
  int32_t id = 0;
  // Without the word the id stays 0, the same value SELLinkNet passes for its links.
  if (interp.MatchKeyword("id cid", word) == CommandType::kOk) id = interp.GetInt();
  if (id < 0) throw SELExcept("Sel-link id " + Num(id) + " is not valid.");
  if (sels.links.Exists(id)) throw SELExcept("Sel-link " + Num(id) + " already exists");
  const int32_t sourceId = interp.GetInt();
  SELNd* source = sels.nodes.FindById(sourceId);
  if (!source) throw SELExcept("Source node " + Num(sourceId) + " does not exist");
  // A node is the source of one link at most; SELLinkNet keeps the same rule by skipping nodes
  // that have one. The loop check below relies on it too, since the source cannot have a link of
  // its own yet.
  if (source->Link()) throw SELExcept("Source node " + Num(sourceId) + " already has a link");
  // A zone is the target unless "target node" is given.
  bool toZoneTarget = true;
  // The target number may stand before "target"; it is read below.
  if (interp.FindToken("tgt_num") == interp.TokenIndex()) interp.TokenIndex() += 2;
  if (interp.MatchKeyword("target", word) == CommandType::kOk) {
    enum { kNodeTarget, kZoneTarget };
    static const SELWordTable targets{{"node", kNodeTarget}, {"zone", kZoneTarget}};
    int kind = 0;
    if (!targets.Match(interp, &kind)) throw SELExcept("Must specify [node] or [zone] after [target]");
    toZoneTarget = kind == kZoneTarget;
  }
  int32_t target = 0;
  const bool numbered = ReadTargetNumber(interp, &target);
  double at[3];
  PositionOf(*source, at);
  if (toZoneTarget) {
    Zone* zone = nullptr;
    if (numbered) {
      // The sign is tested before the cast, as -1 would turn into 4294967295 and be looked up as
      // if it were a real zone number.
      zone = target > 0 ? FindZone(static_cast<uint32_t>(target)) : nullptr;
      if (!zone) throw SELExcept("Specified target zone " + Num(target) + " does not exist");
      if (zone->IsNull()) throw SELExcept("Specified target zone " + Num(target) + " must be non-null");
      ZoneWeights weights;
      // A zone named by number must itself hold the source node within the tolerance. Without a
      // number the zone is looked up by position instead.
      zone->GetWeights(weights, at, sels.zoneTolerance);
      if (!weights.found) throw SELExcept("Source node not near enough to target zone " + Num(target));
    } else {
      zone = FindZoneAt(at, false, sels.zoneTolerance);
      if (!zone) throw SELExcept("Source node not near enough to an existing non-null zone");
    }
    sels.links.CreateNodeToZone(id, source, zone, sels.zoneTolerance);
    ++toZone.count;
    return;
  }
  // There is no search by position for a node target, so the number is required here though a zone
  // target can do without it.
  if (!numbered) throw SELExcept("Must specify tgt_num");
  SELNd* node = sels.nodes.FindById(target);
  if (!node) throw SELExcept("Target node " + Num(target) + " does not exist");
  if (node == source) throw SELExcept("Target node and source node are same.");
  // A distance equal to the tolerance still passes.
  if ((node->GetPos() - source->GetPos()).Length() > sels.nodeTolerance)
    throw SELExcept("Target node not near enough to source node --- see SEL SET LINK NODE_TOL.");
  // Nodes tied round a loop each take the others' motion and so never move:
  // they would hold the structure as a support would.
  size_t steps = sels.links.Count();
  // Follows the links onward from the target. With B linked to C and C to A, a request for A to B
  // walks B, C, A and is refused on reaching the source. `steps` limits the walk to the number of
  // links, so it ends even if it enters a loop that does not pass through the source.
  for (const SELNd* n = node; n && n->Link() && steps > 0; --steps) {
    n = n->Link()->TargetNode();
    if (n == source)
      throw SELExcept("Target node " + Num(target) + " is already linked to source node " + Num(sourceId) +
                      "; node-to-node links may not form a loop.");
  }
  sels.links.CreateNodeToNode(id, source, node);
  ++toNode.count;
}

// Nodes that already have a link are passed over, so a second run adds nothing to them. A node
// with no zone near enough is skipped without an error, whereas SELCreateLink throws in that case.
void SELLinkNet(CommandType& interp, SELSettings& sels, const Range& range) {
  SELChangeReport report(interp, String(), "new node-to-zone links were created");
  for (SELNd* node : sels.nodes) {
    if (node->Link() || !range.IsIn(node)) continue;
    double at[3];
    PositionOf(*node, at);
    if (Zone* zone = FindZoneAt(at, false, sels.zoneTolerance)) {
      sels.links.CreateNodeToZone(0, node, zone, sels.zoneTolerance);
      ++report.count;
    }
  }
}

// Each pair is applied to every link in the range before the next is read.
void SELLinkAttach(CommandType& interp, SELSettings& sels, const Range& range) {
  // The values are the DOF numbers handed to the links and their models, and they match the 1 to 6
  // that SELLinkConstit takes as a number.
  static const SELWordTable directions{{"xdirection", 1},  {"ydirection", 2},  {"zdirection", 3},
                                       {"xrdirection", 4}, {"yrdirection", 5}, {"zrdirection", 6}};
  enum { kFreeWord, kLinear, kNormal, kRigidWord };
  static const SELWordTable conditions{
      {"free", kFreeWord}, {"lindeform", kLinear}, {"nydeform", kNormal}, {"rigid", kRigidWord}};
  interp << "SEL link attach process. Please wait..."
         << "\n";
  SELWordReader reader(interp, directions);
  int dof = 0;
  while (reader.Next(&dof)) {
    const String direction = reader.Typed();
    const int condition = conditions.Get(interp);
    // Takes the condition word back from the token just read, so the report shows it as the user
    // typed it.
    const String typed = interp.Token(interp.TokenIndex() - 1);
    SELChangeReport report(interp, "Set attachment condition (" + typed + ") for DOF (" + direction + ") for", "links");
    EachLink(sels, range, [&](SELLink& link) {
      switch (condition) {
        case kFreeWord:
          link.SetAttachment(dof, SELLink::kFree, nullptr);
          break;
        case kLinear:
          // Built inside the loop because each link owns its model; one object could not be shared
          // by all links of the range.
          link.SetAttachment(dof, SELLink::kDeform, std::make_unique<LinearCM>(dof));
          break;
        case kNormal:
          link.SetAttachment(dof, SELLink::kDeform, std::make_unique<NormalYieldCM>(dof));
          break;
        default:
          link.SetAttachment(dof, SELLink::kRigid, nullptr);
          break;
      }
      ++report.count;
    });
  }
}

// Takes the spring kind, the DOF and then pairs of property and value. Each pair is applied before
// the next is read, so an error in a later pair leaves the earlier ones in force.
void SELLinkConstit(CommandType& interp, SELSettings& sels, const Range& range) {
  static const SELWordTable kinds{{"lindeform", ConstitModel::kLinear}, {"nydeform", ConstitModel::kNormalYield}};
  enum { kArea, kGap, kStiffness, kCompression, kTension };
  // The linear table has no "gap", "ycomp" or "ytens". Those keys therefore come up only for the
  // normal-yield kind, which the casts to NormalYieldCM below depend on.
  static const SELWordTable linear{{"area", kArea}, {"k", kStiffness}};
  static const SELWordTable normal{
      {"area", kArea}, {"gap", kGap}, {"k", kStiffness}, {"ycomp", kCompression}, {"ytens", kTension}};
  const int kind = kinds.Get(interp);
  const int32_t dof = interp.GetInt();
  if (dof < 1 || dof > 6) throw SELExcept("DOF-direction must be between 1 and 6");
  const bool isLinear = kind == ConstitModel::kLinear;
  const String spring =
      String(isLinear ? "Set linear spring (DOF=" : "Set normal-yield spring (DOF=") + Num(dof) + ") ";
  // Indexed by the key, so the order must follow the enum above: kStiffness is 2 and picks
  // "stiffness for".
  static const char* const kVerbs[] = {"area for", "gap-use flag for", "stiffness for",
                                       "compressive yield strength for", "tensile yield strength for"};
  SELWordReader reader(interp, isLinear ? linear : normal);
  int key = 0;
  while (reader.Next(&key)) {
    SELChangeReport report(interp, String(), "links");
    double value = 0.0;
    bool flag = false;
    if (key == kGap)
      flag = interp.GetBool();
    else
      value = interp.GetFiniteReal();
    EachLink(sels, range, [&](SELLink& link) {
      // A link whose model at this DOF is of another kind is neither changed nor counted. This
      // test also makes the casts below valid.
      if (link.ModelType(dof) != kind) return;
      ConstitModel* m = link.GetModel(dof);
      switch (key) {
        case kArea:
          m->SetArea(value);
          break;
        case kGap:
          static_cast<NormalYieldCM*>(m)->useGap = flag ? 1 : 0;
          break;
        case kStiffness:
          m->SetStiffness(value);
          break;
        // Covers both strengths: the flag is true for "ytens" and false for "ycomp".
        default:
          static_cast<NormalYieldCM*>(m)->SetLimit(key == kTension, value);
          break;
      }
      // Set on a match, so the verb stays empty when no link is changed. For DOF 3 and "k" it
      // reads "Set linear spring (DOF=3) stiffness for".
      report.SetVerb(spring + kVerbs[key]);
      link.SetSettled(false);
      ++report.count;
    });
  }
}

// The flag is read before the walk, so a value that cannot be read changes no link. Node-to-node
// links fail the cast and are passed over.
void SELLinkSlide(CommandType& interp, SELSettings& sels, const Range& range) {
  const bool on = interp.GetBool();
  EachLink(sels, range, [&](SELLink& link) {
    if (auto* z = dynamic_cast<NodeToZoneLink*>(&link)) z->SetSlide(on);
  });
}

// Works as SELLinkSlide does, with one finite number for all node-to-zone links in the range.
void SELLinkSlideTol(CommandType& interp, SELSettings& sels, const Range& range) {
  const double tolerance = interp.GetFiniteReal();
  EachLink(sels, range, [&](SELLink& link) {
    if (auto* z = dynamic_cast<NodeToZoneLink*>(&link)) z->SetSlideTolerance(tolerance);
  });
}
