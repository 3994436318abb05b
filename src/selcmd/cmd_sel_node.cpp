/*
 * Creates single nodes and changes the loads, fixity, starting values, damping and local axes of
 * the nodes in a range. In the commands that take several keywords, a WordReader supplies the next
 * word, a change report is opened for it, its value is read, and NodeWalk applies it to the
 * selected nodes before the following word is read. Groups ahead of a refused one therefore stay
 * applied. NodeWalk remembers across the whole command whether a node was met, so Finish has to
 * come after the last walk. Moved nodes are handed on through their marks: SELNodeInit sets them,
 * and CreateZoneLinksOfType finds the elements through them and clears them.
 */
#include "selcmd/cmd_sel_node.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "base/command.h"
#include "base/except.h"
#include "base/message.h"
#include "base/range.h"
#include "model/grid_point.h"
#include "sel/sel_settings.h"
#include "selcmd/sel_change_report.h"
#include "selcmd/sel_keywords.h"

namespace {

// Bound on the length of x cross ydir, where x has unit length but ydir is as typed; it is a bound
// on the sine of the angle only for a ydir of length 1.
constexpr double kParallelTolerance = 1e-14;
// Radians in one degree, pi / 180; dividing by it turns the result of acos into degrees.
constexpr double kDegree = 0.017453292519943295;

Vec3 ReadVector(CommandType& interp) {
  double v[3];
  interp.GetFiniteVector(v);
  return {v[0], v[1], v[2]};
}

// A zero vector comes back unchanged instead of being divided by zero, so callers must not assume
// length 1. SELNodeLocal relies on this: a zero xdir gives a zero cross product and is refused
// there.
Vec3 Unit(const Vec3& v) {
  const double length = v.Length();
  return length > 0.0 ? DVect3Divide(v, length) : v;
}

using WordReader = SELWordReader;

// Runs the action on every node in the range, in list order, and counts them.
class NodeWalk {
 public:
  NodeWalk(SELSettings& sels, const Range& range) : sels_(sels), range_(range) {}
  template <class Action>
  void Each(SELChangeReport& report, Action&& action) {
    for (SELNd* node : sels_.nodes) {
      if (!range_.IsIn(node)) continue;
      action(*node);
      // The count belongs to the report of one keyword, while any_ belongs to the walk and so
      // covers the whole command.
      ++report.count;
      any_ = true;
    }
  }
  // A range that holds no node changes nothing; say so.
  void Finish(CommandType& interp) const {
    if (!any_)
      interp << "+++ Warning!  No nodes in range: nothing changed."
             << "\n";
  }

 private:
  SELSettings& sels_;
  const Range& range_;
  // Never reset, so a command with several keywords gives at most one warning, from Finish.
  bool any_ = false;
};

// An optional "local" in front of the second form's words.
bool ReadLocal(CommandType& interp) {
  // With a single candidate word the index handed back carries no news; only the result of the
  // match counts. Callers read this before their keyword loop, so "local" holds for the whole
  // line.
  int word = 0;
  return interp.MatchKeyword("local", word) == CommandType::kOk;
}

// Thrown from inside a walk: nodes earlier in the list keep the change already made to them. Being
// noreturn, it lets callers go on as if the mapped DOF were nonzero.
[[noreturn]] void CannotMap(const String& typed, const SELNd& node) {
  throw SELExcept("Could not map global direction (" + typed + ") into a local direction of node " +
                  IntToString(node.Id()));
}

}  // namespace

void SELCreateNode(CommandType& interp, SELSettings& sels) {
  SELChangeReport report(interp, String(), "new node created");
  int word = 0;
  // Stays 0 when no id is typed; 0 passes the sign test below and reaches CreateNode as it is.
  int32_t id = 0;
  if (interp.MatchKeyword("id cid", word) == CommandType::kOk) id = interp.GetInt();
  const Vec3 position = ReadVector(interp);
  // Both tests come before CreateNode, so a refused id leaves the node list as it was.
  if (id < 0) throw SELExcept("Node id " + IntToString(id) + " is not valid.");
  if (sels.nodes.Exists(id)) throw SELExcept("Node " + IntToString(id) + " already exists.");
  sels.nodes.CreateNode(id, position);
  report.count = 1;
}

// Builds one right-handed set of unit axes from the two typed vectors and gives the same set to
// every node in the range. Both vectors are read and tested before the first node is touched.
void SELNodeLocal(CommandType& interp, SELSettings& sels, const Range& range) {
  int word = 0;
  if (interp.MatchKeyword("xdir", word) != CommandType::kOk) throw SELExcept("Must specify [xdir].");
  const Vec3 xdir = ReadVector(interp);
  if (interp.MatchKeyword("ydir", word) != CommandType::kOk) throw SELExcept("Must specify [ydir].");
  const Vec3 ydir = ReadVector(interp);
  const Vec3 x = Unit(xdir);
  if (Vec3::Cross(x, ydir).Length() <= kParallelTolerance) throw SELExcept("Y-direction parallel with X-direction.");
  // Takes out of ydir its part along x, so ydir need not be typed at a right angle. With xdir
  // (2,0,0) and ydir (1,1,0), x is (1,0,0), the dot product is 1, y becomes (0,1,0) and z (0,0,1).
  const Vec3 y = Unit(ydir - x * Vec3::Dot(ydir, x));
  const Vec3 z = Unit(Vec3::Cross(x, y));
  NodeWalk walk(sels, range);
  {
    // The inner block ends the report's life before Finish can write its warning.
    SELChangeReport report(interp, "Set node-local system for", "nodes");
    walk.Each(report, [&](SELNd& node) { node.SetLocalSys(x, y, z, true); });
  }
  walk.Finish(interp);
}

void SELNodeLdamp(CommandType& interp, SELSettings& sels, const Range& range) {
  const double factor = interp.GetFiniteReal();
  // A null pointer means the factor is accepted; otherwise the text becomes the error, before a
  // node is changed.
  if (const char* refusal = LocalDampingRefusal(factor)) throw SELExcept(refusal);
  NodeWalk walk(sels, range);
  {
    SELChangeReport report(interp, "Set local-damping factor for", "nodes");
    walk.Each(report, [&](SELNd& node) { node.SetLocalDamping(factor); });
  }
  walk.Finish(interp);
}

void SELNodeApply(CommandType& interp, SELSettings& sels, const Range& range) {
  enum { kForce, kMoment, kRemove, kSystem };
  static const SELWordTable words{{"force", kForce}, {"moment", kMoment}, {"remove", kRemove}, {"system", kSystem}};
  // Made once outside the loop so that Finish judges all the keywords together.
  NodeWalk walk(sels, range);
  WordReader reader(interp, words);
  int word = 0;
  while (reader.Next(&word)) {
    SELChangeReport report(interp, "Processed command (SEL NODE APPLY " + reader.Typed() + ") for", "nodes");
    switch (word) {
      case kForce:
      case kMoment: {
        // Read once, ahead of the walk, so a vector that cannot be read leaves the nodes untouched
        // by this keyword.
        const Vec3 value = ReadVector(interp);
        walk.Each(report, [&](SELNd& node) { node.SetApplied(word == kForce, value); });
        break;
      }
      case kRemove: {
        // The word after "remove" has its own table with the same codes, so only "force" or
        // "moment" can follow it.
        static const SELWordTable loads{{"force", kForce}, {"moment", kMoment}};
        const bool force = loads.Get(interp) == kForce;
        walk.Each(report, [&](SELNd& node) { node.ClearApplied(force); });
        break;
      }
      default: {
        enum { kGlobal, kLocal };
        static const SELWordTable systems{{"global", kGlobal}, {"local", kLocal}};
        const bool global = systems.Get(interp) == kGlobal;
        walk.Each(report, [&](SELNd& node) { node.SetApplyGlobal(global); });
        break;
      }
    }
  }
  walk.Finish(interp);
}

void SELNodeApplyV2(CommandType& interp, SELSettings& sels, const Range& range) {
  // Codes 1-3 are the force components and 4-6 the moments, passed on unchanged as the component
  // number.
  static const SELWordTable words{{"xforce", 1},  {"yforce", 2},  {"zforce", 3},
                                  {"xmoment", 4}, {"ymoment", 5}, {"zmoment", 6}};
  const bool local = ReadLocal(interp);
  const char* noun =
      local ? "nodes (assuming component in local system)" : "nodes (assuming component in global system)";
  NodeWalk walk(sels, range);
  WordReader reader(interp, words);
  int dof = 0;
  while (reader.Next(&dof)) {
    SELChangeReport report(interp, "Set applied force/moment (" + reader.Typed() + ") for", noun);
    const double value = interp.GetFiniteReal();
    walk.Each(report, [&](SELNd& node) {
      // Turned off whichever system the value was typed in; only the setter below differs between
      // the two.
      node.SetApplyGlobal(false);
      if (local)
        node.SetAppliedLocalComp(value, dof);
      else
        node.SetAppliedGlobalComp(value, dof);
    });
  }
  walk.Finish(interp);
}

void SELNodeFix(CommandType& interp, SELSettings& sels, const Range& range, bool fix) {
  // One past the six DOFs, so the other codes can go to SetFix as they stand while this one is
  // caught first.
  constexpr int kLsys = 7;
  static const SELWordTable words{{"x", 1}, {"y", 2}, {"z", 3}, {"xrot", 4}, {"yrot", 5}, {"zrot", 6}, {"lsys", kLsys}};
  NodeWalk walk(sels, range);
  WordReader reader(interp, words);
  int word = 0;
  while (reader.Next(&word)) {
    if (word == kLsys) {
      SELChangeReport report(
          interp, String(fix ? "Inhibit auto-updating of" : "Allow auto-updating of") + " node-local system for",
          "nodes");
      walk.Each(report, [&](SELNd& node) { node.SetLocalFix(fix); });
      continue;
    }
    SELChangeReport report(interp, String(fix ? "Fix velocity (" : "Free velocity (") + reader.Typed() + ") for",
                           "nodes in node-local system");
    // No mapping is done in this form: "x" means the first axis of the node's own system, whatever
    // its direction in space.
    walk.Each(report, [&](SELNd& node) { node.SetFix(word, fix); });
  }
  walk.Finish(interp);
}

void SELNodeFixV2(CommandType& interp, SELSettings& sels, const Range& range, bool fix) {
  constexpr int kLsystem = 7;
  static const SELWordTable words{
      {"x", 1}, {"y", 2}, {"z", 3}, {"xrotation", 4}, {"yrotation", 5}, {"zrotation", 6}, {"lsystem", kLsystem}};
  const bool local = ReadLocal(interp);
  NodeWalk walk(sels, range);
  WordReader reader(interp, words);
  int word = 0;
  while (reader.Next(&word)) {
    if (word == kLsystem) {
      SELChangeReport report(interp, String(fix ? "Fixed" : "Freed") + " local nodal coord. system for", "nodes");
      walk.Each(report, [&](SELNd& node) { node.SetLocalFix(fix); });
      continue;
    }
    // Kept for the report and for the message of CannotMap inside the walk.
    const String typed = reader.Typed();
    SELChangeReport report(interp, String(fix ? "Fix velocity (" : "Free velocity (") + typed + ") for",
                           local ? "nodes in local system" : "nodes (global direc. mapped to local)");
    walk.Each(report, [&](SELNd& node) {
      int dof = word;
      // The mapping is worked out anew for each node, since their axes may differ. Where the node
      // has no local system the typed DOF is used directly.
      if (!local && node.HasLocalSys()) {
        bool reversed = false;
        // If a node's second local axis points along global -x, "x" (1) becomes DOF 2. The
        // reversed flag is not used here, because fixing or freeing a DOF has no sign.
        dof = MapGlobalDofToLocal(word, node, &reversed);
        if (dof == 0) CannotMap(typed, node);
      }
      node.SetFix(dof, fix);
    });
  }
  walk.Finish(interp);
}

namespace {

// The links of the elements' nodes that moved, made again for where the
// nodes now are (which clears the nodes' marks); every type is done before
// the first element shape refused is raised.
void RelinkMovedNodes(CommandType& interp, SELSettings& sels) {
  std::exception_ptr refused;
  // The order of the types matters: a pass clears the marks on the nodes of the elements it
  // visits, so a node shared by two types is no longer marked when the later type is reached.
  for (int32_t type : {kLinerSEL, kGeogridSEL, kPileSEL, kCableSEL, kShellSEL, kBeamSEL}) {
    try {
      CreateZoneLinksOfType(interp, sels, type);
    } catch (const FEMExcept&) {
      if (!refused) refused = std::current_exception();
    }
  }
  if (refused) std::rethrow_exception(refused);
}

}  // namespace

// SEL NODE INIT: groups of a quantity, optional "add" and "multiply", a
// value and an optional gradient. The value at a node is value + gradient .
// reference position; "add" adds the present value, "multiply" multiplies
// by it. Nodes whose position changed are linked anew to their zones, also
// when a later group of the line is refused: the groups before it stay, and
// a node moved out of its zone must not stay tied to it.
void SELNodeInit(CommandType& interp, SELSettings& sels, const Range& range) {
  // The numbering is used in arithmetic below: 1-6 are velocities, 7-12 displacements (less 6
  // gives the component) and 13-15 positions (less 13 gives a zero-based index). So "zdisp", 9, is
  // displacement 3 and "ypos", 14, is index 1.
  static const SELWordTable words{{"xvel", 1},    {"yvel", 2},    {"zvel", 3},  {"xrvel", 4}, {"yrvel", 5},
                                  {"zrvel", 6},   {"xdisp", 7},   {"ydisp", 8}, {"zdisp", 9}, {"xrdisp", 10},
                                  {"yrdisp", 11}, {"zrdisp", 12}, {"xpos", 13}, {"ypos", 14}, {"zpos", 15}};
  // Marks left from earlier work would bring nodes that did not move into the relinking.
  sels.nodes.ClearMarks();
  NodeWalk walk(sels, range);
  WordReader reader(interp, words);
  bool moved = false;
  int q = 0;
  try {
    while (reader.Next(&q)) {
      SELChangeReport report(interp, "Set (" + reader.Typed() + ") for", "nodes");
      int word = 0;
      // Each word is tried once and in this order, so "add" has to be typed before "multiply".
      const bool add = interp.MatchKeyword("add", word) == CommandType::kOk;
      const bool multiply = interp.MatchKeyword("multiply", word) == CommandType::kOk;
      const double value = interp.GetFiniteReal();
      // Keeps its default when no gradient is typed; the sum below relies on that being zero.
      Vec3 gradient;
      if (interp.MatchKeyword("gradient", word) == CommandType::kOk) gradient = ReadVector(interp);
      walk.Each(report, [&](SELNd& node) {
        // A copy taken before the change, so the gradient works on the old position. A later group
        // on the same line sees the position an earlier one has set.
        const Vec3 p = node.RefPos();
        double current = 0.0;
        if (q <= 6)
          current = node.GetVel(false)(q);
        else if (q <= 12)
          current = node.GetDisp(false)(q - 6);
        else
          current = p.Component(q - 13);
        // Adding comes before multiplying: value 2 with "add multiply" on a present value of 3
        // gives (2 + 3) * 3 = 15.
        double target = value + Vec3::Dot(gradient, p);
        if (add) target += current;
        if (multiply) target *= current;
        if (q <= 6) {
          node.SetVel(target, q);
        } else if (q <= 12) {
          node.SetDispGlobalComp(target, q - 6);
        } else {
          // Starts from the old point so that the other two coordinates are kept. Reference and
          // current position are then set alike, and the mark puts the node down for relinking.
          Vec3 point = p;
          point.Component(q - 13) = target;
          node.SetRefPos(point);
          node.SetPosition(point);
          node.SetMark(true);
        }
      });
      if (q > 12) moved = true;
    }
  } catch (...) {
    if (moved) RelinkMovedNodes(interp, sels);
    throw;
  }
  // Comes before the relinking so that the warning is written even if an element is refused there.
  walk.Finish(interp);
  if (moved) RelinkMovedNodes(interp, sels);
}

void SELNodeInitV2(CommandType& interp, SELSettings& sels, const Range& range) {
  // Used after "local": it has no displacement words, as displacements are set below by global
  // component only.
  static const SELWordTable velocities{{"xvelocity", 1},  {"yvelocity", 2},  {"zvelocity", 3},
                                       {"xrvelocity", 4}, {"yrvelocity", 5}, {"zrvelocity", 6}};
  static const SELWordTable quantities{{"xvelocity", 1},       {"yvelocity", 2},       {"zvelocity", 3},
                                       {"xrvelocity", 4},      {"yrvelocity", 5},      {"zrvelocity", 6},
                                       {"xdisplacement", 7},   {"ydisplacement", 8},   {"zdisplacement", 9},
                                       {"xrdisplacement", 10}, {"yrdisplacement", 11}, {"zrdisplacement", 12}};
  const bool local = ReadLocal(interp);
  NodeWalk walk(sels, range);
  WordReader reader(interp, local ? velocities : quantities);
  int q = 0;
  while (reader.Next(&q)) {
    const String typed = reader.Typed();
    SELChangeReport report(interp, "Set current velocity or displ. (" + typed + ") for",
                           local ? "nodes in local system" : "nodes (global direc. mapped to local)");
    const double value = interp.GetFiniteReal();
    walk.Each(report, [&](SELNd& node) {
      if (q > 6) {
        node.SetDispGlobalComp(value, q - 6);
      } else if (local || !node.HasLocalSys()) {
        node.SetVelLocalComp(value, q);
      } else {
        bool reversed = false;
        const int dof = MapGlobalDofToLocal(q, node, &reversed);
        if (dof == 0) CannotMap(typed, node);
        // The sign follows the axis: a global x velocity of 2 on a node whose second local axis
        // points along -x is stored as -2 in DOF 2.
        node.SetVelLocalComp(reversed ? -value : value, dof);
      }
    });
  }
  walk.Finish(interp);
}

// Compares the global axis of the DOF with the node's three axes and returns the first that lies
// along or against it. The flag is written only when an axis is found, so callers must test for 0
// first.
int MapGlobalDofToLocal(int dof, const SELNd& node, bool* reversed) {
  if (dof < 1 || dof > 6) return 0;
  Vec3 global;
  // Rotations fold onto the same axes as translations: DOF 5 gives (5 - 1) % 3 = 1, the y axis.
  global.Component((dof - 1) % 3) = 1.0;
  for (int i = 1; i <= 3; ++i) {
    // Rounding can carry the product of two unit vectors just past 1, where acos would return NaN.
    const double c = std::clamp(Vec3::Dot(global, node.GetLsysAxis(i)), -1.0, 1.0);
    const double angle = std::acos(c) / kDegree;
    const bool along = angle <= 0.5;
    const bool against = std::fabs(angle - 180.0) <= 0.5;
    if (!along && !against) continue;
    *reversed = against;
    // Puts a rotation back among 4-6: DOF 5 found along the first local axis returns 4.
    return dof <= 3 ? i : i + 3;
  }
  return 0;
}

// Only an element that uses a marked node has a node to link or a mark to
// clear, so the elements are found through the marked nodes, and visited in
// list order.
void CreateZoneLinksOfType(CommandType& interp, SELSettings& sels, int32_t type) {
  SELChangeReport created(interp, String(), "node-to-zone links created");
  SELChangeReport deleted(interp, String(), "node-to-zone links deleted");
  // Collected in full before the loop below starts clearing marks, on which this search depends.
  // An element with two marked nodes is entered twice.
  std::vector<SEL*> users;
  for (const SELNd* node : sels.nodes.Marked())
    for (SEL* s : sels.elements.Users(node))
      if (s->Type() == type) users.push_back(s);
  // Sorting also brings repeated entries side by side, which std::unique needs to drop them.
  std::sort(users.begin(), users.end(), [](const SEL* a, const SEL* b) { return a->ListOrder() < b->ListOrder(); });
  users.erase(std::unique(users.begin(), users.end()), users.end());
  // An element whose shape is refused does not keep the others (and its
  // own nodes) from being linked: every one is visited, then the first
  // refusal is raised.
  std::exception_ptr refused;
  for (SEL* s : users) {
    try {
      s->CreateLinks(deleted.count, created.count);
    } catch (const FEMExcept&) {
      if (!refused) refused = std::current_exception();
    }
    // Done after a refusal too, and for all the element's nodes, so none stays marked for a later
    // pass.
    for (int k = 0; k < s->NodeCount(); ++k)
      if (SELNd* node = s->Node(k)) node->SetMark(false);
  }
  if (refused) std::rethrow_exception(refused);
}
