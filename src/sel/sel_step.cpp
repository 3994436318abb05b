#include "sel/sel_step.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "base/command.h"
#include "mechanics/cycle.h"
#include "mechanics/zone_pass.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/step_participant.h"
#include "sel/sel_link_props.h"
#include "sel/sel_settings.h"
#include "sel/sel_validate.h"

namespace {

constexpr double kPi = 3.141592653589793;

// How many links ahead of the one at work the memory is asked for the
// grid-points and node a link reads: the links' passes wait on the grid
// otherwise.
constexpr int kPrefetchLinks = 4;

// Each link of the list in turn, the link kPrefetchLinks ahead prefetched
// for the walk.
template <class Action>
void EachLink(const SELLinkList& links, SELLink::Pass pass, Action&& action) {
  SELLink* ahead = links.Head();
  for (int i = 0; ahead && i < kPrefetchLinks; ++i) {
    ahead->Prefetch(pass);
    ahead = SELLinkList::Next(ahead);
  }
  for (SELLink* link = links.Head(); link; link = SELLinkList::Next(link)) {
    if (ahead) {
      ahead->Prefetch(pass);
      ahead = SELLinkList::Next(ahead);
    }
    action(link);
  }
}

// How many elements ahead of the one at work the memory is asked for the
// blocks an element's update reads.
constexpr int kPrefetchElements = 3;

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
  void Forces(CommandType& out, double dt) override {
    if (Empty(sels_)) return;
    SELStepBegin(sels_);
    SELStepForces(sels_, dt, out);
  }
  void Motion(bool dynamic, double dt) override {
    if (!Empty(sels_)) SELStepMotion(sels_, dynamic, dt);
  }

 private:
  SELSettings& sels_;
};

}  // namespace

void SELStepBegin(SELSettings& sels) {
  const double* gravity = sels.TheModel().Settings().gravity;
  for (SELNd* node : sels.nodes) node->StartStep();
  for (SEL* s : sels.elements) {
    s->ApplyLoads();
    s->AddWeight(gravity);
  }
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
    SEL* ahead = sels.elements.Head();
    for (int i = 0; ahead && i < kPrefetchElements; ++i) {
      ahead->Prefetch();
      ahead = SELList::Next(ahead);
    }
    for (SEL* s : sels.elements) {
      if (ahead) {
        ahead->Prefetch();
        ahead = SELList::Next(ahead);
      }
      s->UpdateForces(dt);
      s->ScatterForces();
      if (rayleigh) s->RayleighForces(sels.rayleighBeta);
    }
  }
  if (sels.links.Count() == 0) return;
  // The zone pass may have left the grid-points' force sums waiting for the
  // law of motion; the links add to them now.
  HandBackStepSums(model);
  const bool porePressure = model.Settings().porePressure;
  ScriptLink& tables = model.Script();
  bool broken = false;
  bool rigid = false;
  EachLink(sels.links, SELLink::Pass::kForces, [&](SELLink* link) {
    if (link->UpdateForces(dt, porePressure, tables, sels.elements, out)) broken = true;
    if (rayleigh) link->RayleighForces(sels.rayleighBeta);
    if (link->HasRigidDof()) rigid = true;
  });
  // A liner that broke in tension hands its new strengths to the links of
  // its nodes, once for the whole pass.
  if (broken) AssembleTypeLinks(sels, kLinerSEL);
  if (!rigid) return;
  EachLink(sels.links, SELLink::Pass::kRigidForces, [](SELLink* link) {
    if (link->HasRigidDof()) link->TransferRigidForces();
  });
}

// One walk over the nodes: mass scaling, the law of motion and the new
// position. A node with rigid directions takes its target's velocity first:
// those links set their nodes' velocities in list order once every node has
// moved, and only then do their nodes move on.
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
  bool rigid = false;
  for (SELNd* node : sels.nodes) {
    if (scale) node->ScaleMass(w2, dynamic);  // the rotations only in the dynamic mode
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
    if (node->HasRigidLink())
      rigid = true;
    else
      node->UpdatePosition(dt);
  }
  s.unbalancedForce = sums.largest;
  s.sums.unbalanced = sums.sum;
  s.sums.forces = forces;
  s.sums.localRatio = largestRatio;
  state.gpCount = count;
  if (!rigid) return;
  EachLink(sels.links, SELLink::Pass::kRigidVelocities, [](SELLink* link) {
    if (link->HasRigidDof()) link->SetRigidVelocities();
  });
  for (SELNd* node : sels.nodes)
    if (node->HasRigidLink()) node->UpdatePosition(dt);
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
