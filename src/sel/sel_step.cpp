#include "sel/sel_step.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "base/command.h"
#include "mechanics/cycle.h"
#include "mechanics/zone_pass.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/step_participant.h"
#include "sel/cable_sel.h"
#include "sel/sel_link_props.h"
#include "sel/sel_settings.h"
#include "sel/sel_validate.h"

namespace {

constexpr double kPi = 3.141592653589793;

// How many links ahead of the one at work the memory is asked for the
// grid-points and node a link reads: the links' passes wait on the grid
// otherwise.
constexpr size_t kPrefetchLinks = 4;

// The lines an object of the class spans: asked for far ahead, as the
// fields the walks read lie all over it (a cable's for the elements).
template <class T>
constexpr size_t LinesOf() {
  return (sizeof(T) + 63) / 64;
}

// Asks the memory for the first `lines` lines at the address (reading
// nothing there).
void PrefetchLines(const void* object, size_t lines) {
  const char* bytes = static_cast<const char*>(object);
  for (size_t line = 0; line < lines; ++line) __builtin_prefetch(bytes + 64 * line);
}

// The list's objects in list order (those `keep` keeps), taken anew where
// the list was edited since they were last taken.
template <class T, class List, class Keep = bool (*)(const T*)>
const std::vector<T*>& InOrder(
    SELSettings::StepOrder<T>& order, const List& list, Keep keep = [](const T*) { return true; }) {
  if (order.state != list.ListState()) {
    order.items.clear();
    order.items.reserve(list.Count());
    for (T* object : list)
      if (keep(object)) order.items.push_back(object);
    order.state = list.ListState();
  }
  return order.items;
}

// Each object in turn, the memory asked for the first `lines` lines of the
// object 2 x depth places ahead of the one at work and, once those are at
// hand, for what the object `depth` places ahead reads through them (ask).
template <class T, class Ask, class Action>
void WalkAhead(const std::vector<T*>& objects, size_t depth, size_t lines, Ask&& ask, Action&& action) {
  const size_t n = objects.size();
  for (size_t i = 0; i < n && i < depth; ++i) ask(objects[i]);
  for (size_t i = 0; i < n; ++i) {
    if (i + 2 * depth < n) PrefetchLines(objects[i + 2 * depth], lines);
    if (i + depth < n) ask(objects[i + depth]);
    action(objects[i]);
  }
}

// Each link of the list in turn, the link kPrefetchLinks ahead prefetched
// for the walk.
template <class Action>
void EachLink(SELSettings& sels, SELLink::Pass pass, Action&& action) {
  WalkAhead(
      InOrder(sels.linkOrder, sels.links), kPrefetchLinks, LinesOf<NodeToZoneLink>(),
      [pass](const SELLink* link) { link->Prefetch(pass); }, action);
}

// How many nodes ahead of the one at work the nodes' motion asks the memory
// for the node's lines.
constexpr size_t kPrefetchNodes = 6;

// How many elements ahead of the one at work the memory is asked for the
// blocks an element's update reads.
constexpr size_t kPrefetchElements = 3;

// Whether the node's rigid directions take their link's velocities in the
// nodes' walk of the motion: a link to a zone that names the node as its
// own, while no link reads another node's velocity.
bool RigidInWalk(const SELNd& node, bool noNodeToNodeLinks) {
  const SELLink* link = node.Link();
  return noNodeToNodeLinks && node.HasRigidLink() && link->Kind() == SELLink::kNodeToZone && link->Source() == &node;
}

// Starts the element's nodes that the step has not reached yet.
void StartNodes(SELSettings& sels, const SEL& s) {
  for (int k = 0; k < s.NodeCount(); ++k)
    if (SELNd* node = s.Node(k); node && node->StartDue(sels.stepStamp)) ++sels.nodesStarted;
}

// Starts every node the step has not reached yet.
void StartAllNodes(SELSettings& sels) {
  if (sels.nodesStarted == sels.nodes.Count()) return;
  WalkAhead(
      InOrder(sels.nodeOrder, sels.nodes), kPrefetchNodes, 0, [](const SELNd* node) { node->PrefetchForStart(); },
      [&sels](SELNd* node) {
        if (node->StartDue(sels.stepStamp)) ++sels.nodesStarted;
      });
}

bool Empty(const SELSettings& sels) {
  return sels.elements.Count() == 0 && sels.nodes.Count() == 0 && sels.links.Count() == 0;
}

// The structural elements' part of the preparation and of every step; a
// model without structural elements finds it doing nothing. The passes run on one thread in list order, so that the
// grid-points receive the links' forces in the same order whatever the number of threads.
class SELParticipant : public StepParticipant {
 public:
  explicit SELParticipant(SELSettings& sels) : sels_(sels) {}
  StepPhases Phases() const override {
    return PhaseSet(StepPhase::kCheckBeforeCycle, StepPhase::kForces, StepPhase::kMotion);
  }
  void CheckBeforeCycle(CommandType& out, bool, bool dynamic, bool largeStrain) override {
    ValidateSELs(sels_, out, dynamic, largeStrain);
  }
  bool PreparesNothing() const override { return Empty(sels_); }
  // In small strain the steps leave what the structures' preparation reads
  // as it was, but where an element or a node was changed since (a liner
  // that broke, a node given a new system): those are prepared again. A
  // preparation that warned prepares again to warn again, and one whose
  // node systems would move by their last bits prepares again.
  bool PreparationHolds() const override {
    if (sels_.preparationWarned || sels_.systemsChain) return false;
    for (const SEL* s : sels_.elements)
      if (!s->Prepared()) return false;
    for (const SELNd* node : sels_.nodes)
      if (!node->Prepared()) return false;
    return true;
  }
  void Forces(CommandType& out, double dt) override {
    if (Empty(sels_)) {
      // A script at the structures' point runs whether or not there are any.
      Cycle::Callback(sels_.TheModel(), kCallbackStructures);
      return;
    }
    SELStepBegin(sels_);
    SELStepForces(sels_, dt, out);
  }
  void Motion(bool dynamic, double dt) override {
    if (!Empty(sels_)) SELStepMotion(sels_, dynamic, dt);
  }
  // A static node's mass scales with the square of the time step, as a
  // grid-point's does.
  void KeepStaticIncrements(double ratio) override {
    for (SELNd* node : sels_.nodes) node->KeepStaticIncrements(ratio);
  }

 private:
  SELSettings& sels_;
};

}  // namespace

// The nodes start the step where the walks first reach them, before
// anything is added to their forces: the elements' walks start their
// elements' nodes, and the nodes no element reached start before the links
// act. A script at the structures' point sees every node started. The
// walks ask the memory for the objects ahead of the one at work: for the
// elements first their own lines, then (once those are at hand) what their
// loads read through them.
void SELStepBegin(SELSettings& sels) {
  Model& model = sels.TheModel();
  // Stamps begin anew after 2^32 - 1 steps, with no node started.
  if (++sels.stepStamp == 0) {
    for (SELNd* node : sels.nodes) node->ForgetStart();
    sels.stepStamp = 1;
  }
  sels.nodesStarted = 0;
  if (model.Participants().HasCallback(kCallbackStructures)) StartAllNodes(sels);
  const double* gravity = model.Settings().gravity;
  // Without gravity the elements weigh nothing.
  const bool weighty = gravity[0] != 0.0 || gravity[1] != 0.0 || gravity[2] != 0.0;
  if (!weighty) {
    for (SEL* s : InOrder(sels.loadOrder, sels.elements, [](const SEL* s) { return s->TakesLoads(); })) {
      StartNodes(sels, *s);
      s->ApplyLoads();
    }
    return;
  }
  WalkAhead(
      InOrder(sels.elementOrder, sels.elements), kPrefetchElements, LinesOf<CableSEL>(),
      [](const SEL* s) { s->PrefetchForLoads(); },
      [&sels, gravity](SEL* s) {
        StartNodes(sels, *s);
        s->ApplyLoads();
        s->AddWeight(gravity);
      });
}

void SELStepForces(SELSettings& sels, double dt, LogStream& out) {
  Model& model = sels.TheModel();
  const bool rayleigh = sels.dampingScheme == SELSettings::kRayleighDamping;
  // An element's update reads the nodes' velocities and its own state, never
  // the nodes' forces: without a script between the two, each element hands
  // its forces on while they are at hand, in the same order as two walks.
  if (model.Participants().HasCallback(kCallbackStructures)) {
    for (SEL* s : sels.elements) s->UpdateForces(dt);
    Cycle::Callback(model, kCallbackStructures);
    for (SEL* s : sels.elements) {
      s->ScatterForces();
      if (rayleigh) s->RayleighForces(sels.rayleighBeta);
    }
  } else {
    // Each element's update waits on its own blocks of memory otherwise.
    WalkAhead(
        InOrder(sels.elementOrder, sels.elements), kPrefetchElements, LinesOf<CableSEL>(),
        [](const SEL* s) { s->Prefetch(); },
        [&](SEL* s) {
          StartNodes(sels, *s);
          s->UpdateForces(dt);
          s->ScatterForces();
          if (rayleigh) s->RayleighForces(sels.rayleighBeta);
        });
  }
  StartAllNodes(sels);
  if (sels.links.Count() == 0) return;
  // The zone pass may have left the grid-points' force sums waiting for the
  // law of motion in the step's slots; the links add to them there.
  LinkGridSlots slots(model, LinkGridSlots::Use::kSums);
  const bool porePressure = model.Settings().porePressure;
  ScriptLink& tables = model.Script();
  bool broken = false;
  bool later = false;
  // While no link adds to another node, a node's out-of-balance force is
  // whole once its own link has acted: each link to a zone then hands the
  // zone its springs' and rigid directions' forces in the same walk.
  // Otherwise it holds them back and hands them on in a second walk, in the
  // same order and as the same sums, once every link has acted.
  const bool handInWalk = !rayleigh && NodeToNodeLink::Live() == 0;
  EachLink(sels, SELLink::Pass::kForces, [&](SELLink* link) {
    if (!rayleigh && link->Kind() == SELLink::kNodeToZone) {
      auto* zoneLink = static_cast<NodeToZoneLink*>(link);
      if (zoneLink->UpdateSprings(dt, porePressure, tables, sels.elements, out)) broken = true;
      if (handInWalk)
        zoneLink->HandOn(link->HasRigidDof());
      else
        later = true;
      return;
    }
    if (link->UpdateForces(dt, porePressure, tables, sels.elements, out)) broken = true;
    if (rayleigh) link->RayleighForces(sels.rayleighBeta);
    if (link->HasRigidDof()) later = true;
  });
  // A liner that broke in tension hands its new strengths to the links of
  // its nodes, once for the whole pass.
  if (broken) AssembleTypeLinks(sels, kLinerSEL);
  if (!later) return;
  const auto handOn = [rayleigh, handInWalk](SELLink* link) {
    if (!rayleigh && link->Kind() == SELLink::kNodeToZone) {
      if (!handInWalk) static_cast<NodeToZoneLink*>(link)->HandOn(link->HasRigidDof());
    } else if (link->HasRigidDof()) {
      link->TransferRigidForces();
    }
  };
  if (NodeToNodeLink::Live() == 0) {
    EachLink(sels, SELLink::Pass::kRigidForces, handOn);
    return;
  }
  // A node held by node-to-node links hands on what they gave it.
  for (SELLink* link : RigidTransferOrder(InOrder(sels.linkOrder, sels.links))) handOn(link);
}

// One walk over the nodes: mass scaling, the law of motion and the new
// position. A node with rigid directions takes its target's velocity first.
// A link to a zone reads only the grid's velocities, which the nodes' motion
// leaves alone, and writes only its own node's: while no link reads another
// node's velocity, each such node takes its link's velocities in the walk.
// Otherwise those links set their nodes' velocities in list order once
// every node has moved, and only then do their nodes move on.
void SELStepMotion(SELSettings& sels, bool dynamic, double dt) {
  if (sels.nodes.Count() == 0) return;
  double w2 = 0.0;
  bool scale = false;
  if (!dynamic) {
    const double w = sels.DampingReduction(1.0) * sels.safetyFactor / dt;
    w2 = w * w;
    scale = true;
  } else if (sels.rotationsScaled) {
    w2 = sels.omegaMax * sels.omegaMax;
    scale = true;
  }
  ModelSettings& s = sels.TheModel().Settings();
  CycleState& state = sels.TheModel().Part<CycleState>();
  UnbalancedSums sums{s.unbalancedForce, s.sums.unbalanced};
  double forces = s.sums.forces;
  double largestRatio = s.sums.localRatio;
  uint32_t count = state.gpCount;
  const int32_t scheme = sels.dampingScheme;
  // Where the grid's law of motion left its velocities in the slots, the
  // rigid directions read them there.
  std::optional<LinkGridSlots> slots;
  if (sels.links.Count() != 0) slots.emplace(sels.TheModel(), LinkGridSlots::Use::kVelocities);
  bool rigid = false;
  const bool rigidInWalk = NodeToNodeLink::Live() == 0;
  // The memory is asked for a node's lines kPrefetchNodes nodes ahead of the
  // walk; once they are at hand, for its rigid link's lines; once those are,
  // for the grid's velocities the link reads.
  const std::vector<SELNd*>& nodes = InOrder(sels.nodeOrder, sels.nodes);
  const size_t n = nodes.size();
  constexpr size_t kLinkAhead = kPrefetchNodes - 2;
  constexpr size_t kGridAhead = kPrefetchNodes - 4;
  for (size_t i = 0; i < n && i < kPrefetchNodes; ++i) nodes[i]->PrefetchForMotion();
  for (size_t i = 0; i < n; ++i) {
    SELNd* node = nodes[i];
    if (i + kPrefetchNodes < n) nodes[i + kPrefetchNodes]->PrefetchForMotion();
    if (rigidInWalk) {
      if (i + kLinkAhead < n && nodes[i + kLinkAhead]->HasRigidLink())
        PrefetchLines(nodes[i + kLinkAhead]->Link(), LinesOf<NodeToZoneLink>());
      if (i + kGridAhead < n && nodes[i + kGridAhead]->HasRigidLink())
        nodes[i + kGridAhead]->Link()->Prefetch(SELLink::Pass::kGridVelocities);
    }
    // The rotations only in the dynamic mode; a held node moves by none of
    // its masses.
    if (scale && !node->Held()) node->ScaleMass(w2, dynamic);
    switch (scheme) {
      case SELSettings::kLocalDamping:
        node->MoveLocalDamped(dt, false, sums);
        break;
      case SELSettings::kCombinedDamping:
        node->MoveLocalDamped(dt, true, sums);
        break;
      case SELSettings::kRayleighDamping:
        node->MoveRayleigh(dt, sels.rayleighAlpha, sums);
        break;
      default:
        break;
    }
    ++count;
    const double forceSum = node->ForceSum();
    forces += forceSum;
    if (std::fabs(forceSum) >= 1e-6) {
      const double ratio = node->UnfixedUnbalanced() / forceSum;
      if (ratio >= largestRatio) largestRatio = ratio;
    }
    if (node->HasRigidLink()) {
      if (!RigidInWalk(*node, rigidInWalk)) {
        rigid = true;
        continue;
      }
      node->Link()->SetRigidVelocities();
    }
    node->UpdatePosition(dt);
  }
  s.unbalancedForce = sums.largest;
  s.sums.unbalanced = sums.sum;
  s.sums.forces = forces;
  s.sums.localRatio = largestRatio;
  state.gpCount = count;
  if (!rigid) return;
  const auto take = [rigidInWalk](SELLink* link) {
    const SELNd* source = link->Source();
    if (link->HasRigidDof() && !(source && source->Link() == link && RigidInWalk(*source, rigidInWalk)))
      link->SetRigidVelocities();
  };
  if (NodeToNodeLink::Live() == 0) {
    EachLink(sels, SELLink::Pass::kRigidVelocities, take);
  } else {
    // A node held by a node-to-node link takes the velocity its target took
    // from its own link in this step, not the last step's: the force order
    // backwards.
    const std::vector<SELLink*>& order = RigidTransferOrder(InOrder(sels.linkOrder, sels.links));
    for (auto it = order.rbegin(); it != order.rend(); ++it) take(*it);
  }
  for (SELNd* node : nodes)
    if (node->HasRigidLink() && !RigidInWalk(*node, rigidInWalk)) node->UpdatePosition(dt);
}

double SELSettings::DampingReduction(double omega) const {
  double xi = 0.0;
  switch (dampingScheme) {
    case kLocalDamping:
    case kCombinedDamping:
      xi = nodes.LargestLocalDamping() / kPi;
      break;
    case kRayleighDamping:
      xi = 0.5 * (rayleighBeta * omega + rayleighAlpha / omega);
      break;
    default:
      break;
  }
  return std::sqrt(xi * xi + 1.0) - xi;
}

// A structure whose every DOF is fixed, slaved or without stiffness has no
// frequency, and so no limit.
double SELSettings::CriticalTimestep(bool translationalOnly) {
  omegaMax = -DBL_MAX;
  if (nodes.Count() == 0) return -DBL_MAX;
  for (const SELNd* node : nodes) omegaMax = std::max(omegaMax, node->MaxFrequency(translationalOnly));
  if (!(omegaMax > 0.0)) return DBL_MAX;
  return DampingReduction(omegaMax) * 2.0 / omegaMax;
}

double SELSettings::Timestep() const {
  if (nodes.Count() == 0 || !(criticalTimestep < DBL_MAX)) return DBL_MAX;
  return safetyFactor * criticalTimestep;
}

void InstallSELParticipant(Model& model, SELSettings& sels) {
  model.Participants().Add(std::make_unique<SELParticipant>(sels));
}
