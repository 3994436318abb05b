// What links do in the calculation step and in its preparation: the springs
// of deformable directions act between node and target, rigid directions
// hand the node's force to the target and take its velocity back, and
// node-to-zone links keep their zone current as the grid deforms.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "base/except.h"
#include "base/logstream.h"
#include "base/string.h"
#include "mechanics/step_chunks.h"
#include "mechanics/zone_pass.h"
#include "model/grid_point.h"
#include "model/model_settings.h"
#include "model/zone.h"
#include "sel/sel_link.h"
#include "sel/sel_lists.h"
#include "sel/sel_node.h"
#include "sel/shell_sel.h"

namespace {

// Two doubles to a register: each lane multiplies and adds as the sum of
// one component alone would.
typedef double Pair __attribute__((vector_size(16), aligned(8), may_alias));

// The zone's grid-points take weight x value, in their slots when the link
// has places there.
void ZoneAddForce(GridPoint* const* gps, const uint32_t* places, const ZoneWeights& w, const Vec3& f) {
  if (places) {
    // x and y as a pair, z alone.
    GpHot* hot = LinkGridSlots::Active()->Hot();
    const Pair fxy = {f.x, f.y};
    const double fz = f.z;
    for (int k = 0; k < kZoneSlots; ++k) {
      const double wk = w.weight[k];
      if (!gps[k] || wk == 0.0) continue;
      double* sum = hot[places[k]].f;
      *reinterpret_cast<Pair*>(sum) += Pair{wk, wk} * fxy;
      sum[2] += wk * fz;
    }
    return;
  }
  for (int k = 0; k < kZoneSlots; ++k) {
    GridPoint* gp = gps[k];
    const double wk = w.weight[k];
    if (!gp || wk == 0.0) continue;
    double* sum = gp->unbalancedForce;
    sum[0] += wk * f.x;
    sum[1] += wk * f.y;
    sum[2] += wk * f.z;
  }
}

void ZoneAddStiffness(Zone& zone, const ZoneWeights& w, double value) {
  for (int k = 0; k < kZoneSlots; ++k)
    if (GridPoint* gp = zone.Gp(k)) gp->stiffness += w.weight[k] * value;
}

void ZoneAddMass(Zone& zone, const ZoneWeights& w, double value) {
  for (int k = 0; k < kZoneSlots; ++k)
    if (GridPoint* gp = zone.Gp(k)) gp->mass += w.weight[k] * value;
}

// The velocity of the grid at the weights' point, from the slots when the
// link has places there: the even and the odd slots summed apart, so that
// the two sums need not wait on each other.
Vec3 ZoneVelocity(const GridPoint* const* gps, const uint32_t* places, const ZoneWeights& w) {
  if (places) {
    // x and y as a pair, z alone.
    const GpHot* hot = LinkGridSlots::Active()->Hot();
    const auto add = [&](int k, Pair& xy, double& z) {
      if (!gps[k]) return;
      const double wk = w.weight[k];
      const double* velocity = hot[places[k]].v;
      xy += Pair{wk, wk} * *reinterpret_cast<const Pair*>(velocity);
      z += wk * velocity[2];
    };
    Pair evenXY = {0.0, 0.0}, oddXY = {0.0, 0.0};
    double evenZ = 0.0, oddZ = 0.0;
    for (int k = 0; k < kZoneSlots; k += 2) {
      add(k, evenXY, evenZ);
      add(k + 1, oddXY, oddZ);
    }
    return {evenXY[0] + oddXY[0], evenXY[1] + oddXY[1], evenZ + oddZ};
  }
  const auto add = [&](int k, Vec3& sum) {
    const GridPoint* gp = gps[k];
    if (!gp) return;
    const double wk = w.weight[k];
    sum.x += wk * gp->velocity[0];
    sum.y += wk * gp->velocity[1];
    sum.z += wk * gp->velocity[2];
  };
  Vec3 even, odd;
  for (int k = 0; k < kZoneSlots; k += 2) {
    add(k, even);
    add(k + 1, odd);
  }
  return even + odd;
}

// The node's rows of its local system times a global six-vector.
DofVector ToNodeLocal(const SELNd& node, const DofVector& g) {
  if (!node.HasLocalSys()) return g;
  DofVector l;
  for (int i = 1; i <= 3; ++i) {
    const Vec3 a = node.GetLsysAxis(i);
    l(i) = a.x * g(1) + a.y * g(2) + a.z * g(3);
    l(i + 3) = a.x * g(4) + a.y * g(5) + a.z * g(6);
  }
  return l;
}

}  // namespace

const std::vector<SELLink*>& RigidTransferOrder(const std::vector<SELLink*>& links) {
  static thread_local std::vector<SELLink*> order;
  static thread_local std::unordered_map<const SELNd*, int> awaited;
  static thread_local std::unordered_map<const SELNd*, SELLink*> waiting;
  order.clear();
  awaited.clear();
  waiting.clear();
  for (const SELLink* link : links)
    if (link->Kind() == SELLink::kNodeToNode && link->HasRigidDof() && link->TargetNode())
      ++awaited[link->TargetNode()];
  // A link hands on; a node-to-node one may free the link of its target.
  const auto emit = [](SELLink* link) {
    while (link) {
      order.push_back(link);
      SELLink* next = nullptr;
      if (link->Kind() == SELLink::kNodeToNode && link->HasRigidDof())
        if (const SELNd* target = link->TargetNode(); target && --awaited[target] == 0)
          if (const auto it = waiting.find(target); it != waiting.end()) {
            next = it->second;
            waiting.erase(it);
          }
      link = next;
    }
  };
  for (SELLink* link : links) {
    const SELNd* source = link->Source();
    const auto it = source ? awaited.find(source) : awaited.end();
    if (it != awaited.end() && it->second > 0 && waiting.emplace(source, link).second) continue;
    emit(link);
  }
  if (!waiting.empty())
    for (SELLink* link : links)
      if (const SELNd* source = link->Source(); source && waiting.erase(source) != 0) order.push_back(link);
  return order;
}

// ---------------------------------------------------------------------------
// the grid's slots

thread_local LinkGridSlots* LinkGridSlots::active_ = nullptr;

LinkGridSlots::LinkGridSlots(Model& model, Use use) : model_(model), before_(active_) {
  StepArrays& arrays = CurrentStepArrays(model);
  if (!(use == Use::kSums ? arrays.sumsPending : VelocitiesInSlots(arrays))) return;
  hot_ = arrays.hot.data();
  gps_ = arrays.gps.data();
  count_ = arrays.gps.size();
  layout_ = arrays.layout;
  active_ = this;
}

LinkGridSlots::~LinkGridSlots() {
  if (numbered_)
    for (size_t i = 0; i < count_; ++i) gps_[i]->forceStamp = 0;
  if (active_ == this) active_ = before_;
}

// The grid-points are numbered by their places once, at the first look-up.
bool LinkGridSlots::Find(GridPoint* const* gps, uint32_t* places) {
  if (!numbered_) {
    for (size_t i = 0; i < count_; ++i) gps_[i]->forceStamp = static_cast<uint32_t>(i);
    numbered_ = true;
  }
  for (int k = 0; k < kZoneSlots; ++k) {
    places[k] = 0;
    if (!gps[k]) continue;
    const uint32_t place = gps[k]->forceStamp;
    if (place >= count_ || gps_[place] != gps[k]) return false;
    places[k] = place;
  }
  return true;
}

void LinkGridSlots::GiveUp() {
  HandBackStepSums(model_);
  if (active_ == this) active_ = before_;
}

// ---------------------------------------------------------------------------
// the common part

bool SELLink::UpdateForces(double dt, bool porePressure, ScriptLink& tables, SELList& elements, LogStream& out) {
  if (!source_ || !HasDeformDof()) return false;
  DofVector d = RelativeVelocity();
  for (double& x : d.v) x *= dt;
  Confine(porePressure);
  for (int dof = 1; dof <= 6; ++dof) {
    if (Attachment(dof) != kDeform) continue;
    ConstitModel* m = models_[dof - 1].get();
    if (!m) continue;
    const bool translational = dof <= 3;
    m->UpdateForce(d.Part(translational), tables);
    const Vec3 f = Axis(dof) * m->Force();
    source_->AddForce(translational, f);
    TargetTakes(translational, f * -1.0);
  }
  return TensileBreakage(elements, out);
}

void SELLink::RayleighForces(double beta) {
  if (!source_ || !HasDeformDof()) return;
  const DofVector v = RelativeVelocity();
  for (int dof = 1; dof <= 6; ++dof) {
    if (Attachment(dof) != kDeform) continue;
    const ConstitModel* m = models_[dof - 1].get();
    if (!m) continue;
    const bool translational = dof <= 3;
    const Vec3 f = Axis(dof) * (beta * m->EffStiffness() * v(dof));
    source_->AddForce(translational, f);
    TargetTakes(translational, f * -1.0);
  }
}

// The node takes 2 kA per deformable direction. The target takes, in each
// of its directions, the row bound (diagonal plus the absolute values of the
// rest of the row) of the spring's matrix kA [a a', -a a'; -a a', a a']
// expressed in the target's axes b: 2 kA |b_j| (|b_1| + |b_2| + |b_3|).
void SELLink::AddSpringStiffness() {
  if (!source_) return;
  DofVector stiffness = source_->GetStiffness();
  Vec3 bound[2];
  bool any[2] = {false, false};
  for (int dof = 1; dof <= 6; ++dof) {
    if (Attachment(dof) != kDeform) continue;
    const ConstitModel* m = models_[dof - 1].get();
    if (!m) continue;
    const double kA = m->EffStiffness();
    stiffness(dof) += 2.0 * kA;
    Vec3 b = Axis(dof);
    if (const SELNd* target = TargetNode(); target && target->HasLocalSys()) {
      const Vec3 a = b;
      b = {Vec3::Dot(target->GetLsysAxis(1), a), Vec3::Dot(target->GetLsysAxis(2), a),
           Vec3::Dot(target->GetLsysAxis(3), a)};
    }
    const double sum = std::fabs(b.x) + std::fabs(b.y) + std::fabs(b.z);
    const int half = dof <= 3 ? 0 : 1;
    bound[half] += Vec3{std::fabs(b.x), std::fabs(b.y), std::fabs(b.z)} * (2.0 * kA * sum);
    any[half] = true;
  }
  source_->SetStiffness(stiffness);
  if (any[0]) TargetTakesStiffness(true, bound[0]);
  if (any[1]) TargetTakesStiffness(false, bound[1]);
}

// A node-to-node link only notes whether it has settled.
bool SELLink::Slide(LogStream&, bool, double, double, bool* changed, bool* remove) {
  *changed = settled_ == 0;
  *remove = false;
  settled_ = 1;
  return true;
}

// ---------------------------------------------------------------------------
// node to node

DofVector NodeToNodeLink::RelativeVelocity() const {
  const DofVector t = target_->GetVel(false);
  const DofVector s = Source()->GetVel(false);
  DofVector r;
  for (int i = 0; i < 6; ++i) r.v[i] = t.v[i] - s.v[i];
  return ToNodeLocal(*Source(), r);
}

void NodeToNodeLink::TargetTakes(bool translational, const Vec3& global) { target_->AddForce(translational, global); }

void NodeToNodeLink::TargetTakesStiffness(bool translational, const Vec3& bound) {
  DofVector k = target_->GetStiffness();
  const int o = translational ? 1 : 4;
  k(o) += bound.x;
  k(o + 1) += bound.y;
  k(o + 2) += bound.z;
  target_->SetStiffness(k);
}

void NodeToNodeLink::TransferRigidForces() {
  if (!Source() || !target_) return;
  const DofVector f = Source()->GetFob(true);
  for (int dof = 1; dof <= 6; ++dof)
    if (Attachment(dof) == kRigid) target_->AddForce(dof <= 3, Axis(dof) * f(dof));
}

void NodeToNodeLink::SetRigidVelocities() {
  if (!Source() || !target_) return;
  const DofVector v = target_->GetVel(false);
  for (int dof = 1; dof <= 6; ++dof)
    if (Attachment(dof) == kRigid) Source()->SetVelLocalComp(Vec3::Dot(Axis(dof), v.Part(dof <= 3)), dof);
}

// The target takes the node's mass or stiffness of each rigid direction,
// shared among its own directions of the half by the alignment of the axes.
namespace {

void AddRigidValues(const SELLink& link, SELNd& source, SELNd& target, bool mass) {
  const DofVector from = mass ? source.GetMass() : source.GetStiffness();
  DofVector to = mass ? target.GetMass() : target.GetStiffness();
  const bool plain = !source.HasLocalSys() && !target.HasLocalSys();
  for (int dof = 1; dof <= 6; ++dof) {
    if (link.Attachment(dof) != SELLink::kRigid) continue;
    if (plain) {
      to(dof) += from(dof);
      continue;
    }
    const Vec3 a = source.GetLsysAxis(dof <= 3 ? dof : dof - 3);
    double c[3], sum = 0.0;
    for (int j = 0; j < 3; ++j) sum += c[j] = std::fabs(Vec3::Dot(a, target.GetLsysAxis(j + 1)));
    if (!(sum > 0.0)) continue;
    const int o = dof <= 3 ? 1 : 4;
    for (int j = 0; j < 3; ++j) to(o + j) += from(dof) * c[j] / sum;
  }
  mass ? target.SetMass(to) : target.SetStiffness(to);
}

}  // namespace

void NodeToNodeLink::AddRigidMass() {
  if (Source() && target_) AddRigidValues(*this, *Source(), *target_, true);
}

void NodeToNodeLink::AddRigidStiffness() {
  if (Source() && target_) AddRigidValues(*this, *Source(), *target_, false);
}

// ---------------------------------------------------------------------------
// node to zone

const uint32_t* NodeToZoneLink::Places() const {
  LinkGridSlots* slots = LinkGridSlots::Active();
  if (!slots) return nullptr;
  if (placesLayout_ == slots->Layout()) return places_;
  if (!slots->Find(gps_, places_)) {
    placesLayout_ = 0;
    slots->GiveUp();
    return nullptr;
  }
  placesLayout_ = slots->Layout();
  return places_;
}

DofVector NodeToZoneLink::RelativeVelocity() const {
  const DofVector s = Source()->GetVel(false);
  const Vec3 g = zone_ ? ZoneVelocity(gps_, Places(), weights_) : Vec3{};
  DofVector r;
  r.v[0] = g.x - s.v[0];
  r.v[1] = g.y - s.v[1];
  r.v[2] = g.z - s.v[2];
  for (int i = 3; i < 6; ++i) r.v[i] = -s.v[i];
  return ToNodeLocal(*Source(), r);
}

// The force update reads the grid's velocities, adds to its forces and
// reads the zone's stresses; the rigid walks read the forces' or the
// velocities' part alone.
void NodeToZoneLink::Prefetch(Pass pass) const {
  // The nodes' walk asks for the node and the link itself.
  if (pass != Pass::kGridVelocities) {
    // The link after this one, whose grid-points the next call asks for:
    // the links lie apart in memory, and reading its fields would wait on
    // them.
    if (const LinkListNode* next = NextNode()) {
      const char* bytes = reinterpret_cast<const char*>(next);
      for (size_t line = 64; line < sizeof(NodeToZoneLink); line += 64) __builtin_prefetch(bytes + line);
    }
    // The node's velocity, out-of-balance force and axes: the walks read or
    // write them all.
    if (const SELNd* source = Source()) source->PrefetchForElement();
  }
  if (pass == Pass::kForces)
    for (int dof = 1; dof <= 6; ++dof)
      if (const ConstitModel* m = GetModel(dof)) __builtin_prefetch(m);
  // In the slots at work a grid-point's velocity and sums share a line.
  const LinkGridSlots* slots = LinkGridSlots::Active();
  if (slots && placesLayout_ == slots->Layout()) {
    const GpHot* hot = slots->Hot();
    for (int k = 0; k < kZoneSlots; ++k)
      if (gps_[k]) __builtin_prefetch(&hot[places_[k]], 1);
  } else {
    for (const GridPoint* gp : gps_)
      if (gp) {
        if (pass != Pass::kRigidForces) __builtin_prefetch(gp->velocity);
        if (pass != Pass::kRigidVelocities && pass != Pass::kGridVelocities) __builtin_prefetch(gp->unbalancedForce, 1);
      }
  }
  if (pass != Pass::kForces || !zone_ || !ConfinedByZoneStress()) return;
  // The zone's mean stress for the confinement: its record while a stamp
  // is open, else the blocks taken before cycling (reading the zone here
  // would wait on it).
  if (mean_ && MeanStressStamp() != 0) {
    __builtin_prefetch(mean_);
    return;
  }
  __builtin_prefetch(zone_);
  for (const ZoneTetra* block : tetra_)
    if (block)
      for (int k = 0; k < tetraPerBlock_; ++k) {
        __builtin_prefetch(&block[k].volume);
        __builtin_prefetch(&block[k].stress[5]);
      }
}

void NodeToZoneLink::TargetTakes(bool translational, const Vec3& global) {
  if (translational && zone_) ZoneAddForce(gps_, Places(), weights_, global);
}

// The largest of the three bounds spreads over the zone's grid-points.
void NodeToZoneLink::TargetTakesStiffness(bool translational, const Vec3& bound) {
  if (translational && zone_) ZoneAddStiffness(*zone_, weights_, std::max({bound.x, bound.y, bound.z}));
}

bool NodeToZoneLink::ConfinedByZoneStress() const {
  const int32_t type = Pattern();
  return type == 3 || type == 4 || type == 6;
}

// The record holds the sums of AverageStress as this step's zone pass left
// them, while its stamp is open; the pore pressure is added as
// AverageStress adds it.
void NodeToZoneLink::MeanZoneStress(bool porePressure, double out[6]) const {
  const uint64_t stamp = MeanStressStamp();
  if (!mean_ || stamp == 0 || mean_->stamp != stamp) {
    zone_->AverageStress(out, porePressure);
    return;
  }
  double s[6];
  for (int i = 0; i < 6; ++i) s[i] = mean_->stress[i];
  if (porePressure) {
    const double pp = zone_->AveragePorePressure();
    for (int i = 0; i < 3; ++i) s[i] += pp;
  }
  for (int i = 0; i < 6; ++i) out[i] = s[i];
}

// The springs of cables and piles are confined by the principal stresses of
// the zone in the plane across the element (node axes y', z'); the shear
// spring of a liner by the normal spring's stress (positive in compression),
// that of a geogrid by the zone's stress normal to it (node axis z').
void NodeToZoneLink::Confine(bool porePressure) {
  if (!zone_) return;
  // The pattern says which springs the directions hold.
  const int32_t type = Pattern();
  if (type == 5) {
    auto* shear = static_cast<PileYieldCM*>(GetModel(1));
    const ConstitModel* normal = GetModel(3);
    shear->confinement = normal->Area() > 1e-14 ? -normal->Force() / normal->Area() : 0.0;
    return;
  }
  if (type != 3 && type != 4 && type != 6) return;
  double s[6];
  MeanZoneStress(porePressure, s);
  const Vec3 y = Source()->GetLsysAxis(2), z = Source()->GetLsysAxis(3);
  // a' S b with S = [xx xy xz; xy yy yz; xz yz zz].
  auto form = [&s](const Vec3& a, const Vec3& b) {
    const Vec3 sb{s[0] * b.x + s[3] * b.y + s[4] * b.z, s[3] * b.x + s[1] * b.y + s[5] * b.z,
                  s[4] * b.x + s[5] * b.y + s[2] * b.z};
    return Vec3::Dot(a, sb);
  };
  const double yy = form(y, y), zz = form(z, z), yz = form(y, z);
  if (type == 6) {
    static_cast<PileYieldCM*>(GetModel(1))->confinement = zz;
    return;
  }
  const double c = 0.5 * (yy + zz);
  const double r = std::sqrt(0.25 * (yy - zz) * (yy - zz) + yz * yz);
  auto* shear = static_cast<ShearYieldCM*>(GetModel(1));
  shear->confinement[0] = c + r;
  shear->confinement[1] = c - r;
  if (type == 3) static_cast<PileYieldCM*>(GetModel(2))->confinement = c;
}

// The normal spring's negative side is the liner's tension. At the limit
// the link breaks: every liner through the node keeps only its residual
// cohesion and no tensile strength, and the spring's limit drops to 0, so
// that the break is reported once.
bool NodeToZoneLink::TensileBreakage(SELList& elements, LogStream& out) {
  if (Pattern() != kLinerSEL) return false;
  auto* normal = static_cast<NormalYieldCM*>(GetModel(3));
  const double limit = normal->Limit(false);
  const double force = normal->Force();
  if (limit <= 0.0 || force >= 0.0 || std::fabs(force) < limit) return false;
  out << "\n+++ Liner tensile breakage at node " << Source()->Id() << ".\n"
      << "       Setting properties cs_ncut=0 & cs_scoh=cs_scohres\n"
      << "       for all linerSELs that use this node.\n";
  double residual = 0.0;
  int liners = 0;
  for (SEL* s : elements) {
    if (s->Type() != kLinerSEL || !s->HasNode(Source())) continue;
    auto* liner = dynamic_cast<LinerSEL*>(s);
    if (!liner) continue;
    // The setters clear the element's prepared flag.
    liner->SetNormalCutoff(0.0);
    liner->SetShearCohesion(std::fabs(liner->ShearResidualCohesion()));
    residual += liner->ShearResidualCohesion();
    ++liners;
  }
  normal->SetLimit(false, 0.0);
  if (auto* shear = dynamic_cast<PileYieldCM*>(GetModel(1)))
    shear->cohesion = liners != 0 ? std::fabs(residual / liners) : 0.0;
  return true;
}

void NodeToZoneLink::TransferRigidForces() {
  if (!Source() || !zone_) return;
  const DofVector f = Source()->GetFob(true);
  Vec3 total;
  bool any = false;
  for (int dof = 1; dof <= 3; ++dof)
    if (Attachment(dof) == kRigid) {
      total += Axis(dof) * f(dof);
      any = true;
    }
  if (any) ZoneAddForce(gps_, Places(), weights_, total);
}

bool NodeToZoneLink::UpdateSprings(double dt, bool porePressure, ScriptLink& tables, SELList& elements,
                                   LogStream& out) {
  // What an interrupted step held back is not handed on.
  toZone_ = Vec3{};
  toZoneHeld_ = false;
  SELNd* source = Source();
  if (!source || !HasDeformDof()) return false;
  // The relative displacement as RelativeVelocity gives it; its rotations
  // only where a rotation deforms.
  DofVector d;
  if ((Attachments() & 0xA80u) != 0) {
    d = RelativeVelocity();
  } else {
    const Vec3 g = zone_ ? ZoneVelocity(gps_, Places(), weights_) : Vec3{};
    const Vec3 r = g - source->GlobalVelocity();
    d.SetPart(true, source->HasLocalSys()
                        ? Vec3{Vec3::Dot(source->GetLsysAxis(1), r), Vec3::Dot(source->GetLsysAxis(2), r),
                               Vec3::Dot(source->GetLsysAxis(3), r)}
                        : r);
  }
  for (double& x : d.v) x *= dt;
  Confine(porePressure);
  for (int dof = 1; dof <= 6; ++dof) {
    if (Attachment(dof) != kDeform) continue;
    ConstitModel* m = GetModel(dof);
    if (!m) continue;
    const bool translational = dof <= 3;
    m->UpdateForce(d.Part(translational), tables);
    const Vec3 f = Axis(dof) * m->Force();
    source->AddForce(translational, f);
    if (!translational) continue;
    toZone_ += f * -1.0;
    toZoneHeld_ = true;
  }
  return TensileBreakage(elements, out);
}

void NodeToZoneLink::HandOn(bool handRigid) {
  const SELNd* source = Source();
  if (source && handRigid) {
    const DofVector f = source->GetFob(true);
    for (int dof = 1; dof <= 3; ++dof)
      if (Attachment(dof) == kRigid) {
        toZone_ += Axis(dof) * f(dof);
        toZoneHeld_ = true;
      }
  }
  if (toZoneHeld_ && zone_) ZoneAddForce(gps_, Places(), weights_, toZone_);
  toZoneHeld_ = false;
}

void NodeToZoneLink::SetRigidVelocities() {
  if (!Source()) return;
  const Vec3 g = zone_ ? ZoneVelocity(gps_, Places(), weights_) : Vec3{};
  for (int dof = 1; dof <= 6; ++dof)
    if (Attachment(dof) == kRigid) Source()->SetVelLocalComp(dof <= 3 ? Vec3::Dot(Axis(dof), g) : 0.0, dof);
}

void NodeToZoneLink::AddRigidMass() {
  if (!Source() || !zone_) return;
  const DofVector m = Source()->GetMass();
  double smallest = DBL_MAX;
  bool any = false;
  for (int dof = 1; dof <= 3; ++dof)
    if (Attachment(dof) == kRigid) {
      smallest = std::min(smallest, m(dof));
      any = true;
    }
  if (any) ZoneAddMass(*zone_, weights_, smallest);
}

void NodeToZoneLink::AddRigidStiffness() {
  if (!Source() || !zone_) return;
  const DofVector k = Source()->GetStiffness();
  double largest = -DBL_MAX;
  bool any = false;
  for (int dof = 1; dof <= 3; ++dof)
    if (Attachment(dof) == kRigid) {
      largest = std::max(largest, k(dof));
      any = true;
    }
  if (any) ZoneAddStiffness(*zone_, weights_, largest);
}

// A zone that became null hands the link to the non-null zone that holds
// the node now. With large-strain sliding the weights follow the node; a
// node that left its zone moves on to the zone that holds it, and a link
// that finds none goes.
bool NodeToZoneLink::Slide(LogStream& out, bool largeStrain, double zoneTolerance, double gapFactor, bool* changed,
                           bool* remove) {
  *remove = false;
  *changed = false;
  if (!Source()) return false;
  const bool sliding = largeStrain && Slide();
  auto findZone = [&](double tolerance) {
    const Vec3 p = Source()->GetPos(largeStrain);
    const double at[3] = {p.x, p.y, p.z};
    return FindZoneAt(at, false, tolerance);
  };
  if (!zone_ || zone_->IsNull()) {
    const double tolerance = sliding ? slideTolerance_ : zoneTolerance;
    Zone* zone = findZone(tolerance);
    if (!zone) {
      *remove = true;
      return true;
    }
    out.WriteLog(("+++ Target zone has been made null: finding new non-null target zone for node " +
                  IntToString(Source()->Id()) + ".\n")
                     .c_str());
    Retarget(zone, tolerance);
  }
  if (sliding) {
    double tolerance = slideTolerance_;
    if (UsedByType() == 5)
      if (const ConstitModel* normal = GetModel(3); normal && normal->Force() < 0.0) {
        double lo[3], hi[3];
        tolerance += -normal->Disp() / zone_->BoundingBox(lo, hi);
        if (tolerance > gapFactor) {
          out << "\n+++ Gap tolerance can be increased via SEL SET LINER GAP_FACTOR.\n";
          throw SELExcept("linerSEL node " + IntToString(Source()->Id()) + " in tension and gap is more than " +
                          DoubleToString(gapFactor) + " times zone size.");
        }
      }
    const Vec3 p = Source()->GetPos(largeStrain);
    const double at[3] = {p.x, p.y, p.z};
    ZoneWeights w;
    zone_->GetWeights(w, at, tolerance);
    if (w.found) {
      weights_ = w;
    } else {
      out.WriteLog(
          ("+++ Large-strain sliding: source node " + IntToString(Source()->Id()) + " has moved out of target zone.\n")
              .c_str());
      Zone* zone = findZone(slideTolerance_);
      if (!zone) {
        out.WriteLog("    Cannot find alternate non-null target zone, deleting link.\n");
        *remove = true;
        return true;
      }
      out.WriteLog("    Found new target zone.\n");
      Retarget(zone, tolerance);
    }
  }
  return SELLink::Slide(out, largeStrain, zoneTolerance, gapFactor, changed, remove);
}
