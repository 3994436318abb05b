#include "sel/sel_link_props.h"

#include <cmath>

#include "sel/cable_sel.h"
#include "sel/pile_sel.h"
#include "sel/sel_settings.h"
#include "sel/shell_sel.h"

namespace {

constexpr double kDegree = 0.017453292519943295;

void ResetNodeAccumulators(SELSettings& sels) {
  for (SELNd* node : sels.nodes) {
    node->scratchCount = 0;
    node->scratchSum = Vec3{};
    node->scratchValue = 0.0;
  }
}

// The elements of the type that belong to a structure (id not 0).
template <class T, class Action>
void EachOfStructure(SELSettings& sels, int32_t type, Action&& action) {
  for (SEL* s : sels.elements)
    if (s->Type() == type && s->Id() != 0)
      if (auto* element = dynamic_cast<T*>(s)) action(*element);
}

// Each node's share of the exposed measure; c tells whether the last pile
// through the node uses the normal gap.
void AccumulateLinkAreas(SELSettings& sels, int32_t type) {
  EachOfStructure<SEL>(sels, type, [](SEL& s) {
    const double share = s.ExposedMeasure() / s.NodeCount();
    const auto* pile = dynamic_cast<const PileSEL*>(&s);
    for (int k = 0; k < s.NodeCount(); ++k) {
      SELNd* node = s.Node(k);
      if (!node) continue;
      node->scratchSum.x += share;
      node->scratchSum.y = 0.0;
      node->scratchSum.z = 0.0;
      if (pile && pile->NormalGap()) node->scratchSum.z += 1.0;
      ++node->scratchCount;
    }
  });
}

// The link of a node that the passes write into: one used by the type.
SELLink* LinkUsedBy(const SELNd* node, int32_t type) {
  SELLink* link = node->Link();
  return node->scratchCount != 0 && link && link->UsedByType() == type ? link : nullptr;
}

void AssignLinkAreas(SELSettings& sels, int32_t type) {
  for (SELNd* node : sels.nodes) {
    SELLink* link = LinkUsedBy(node, type);
    if (!link) continue;
    const double a = node->scratchSum.x;
    if (ConstitModel* m = link->GetModel(1)) m->SetArea(a);
    if (type == kPileSEL)
      if (auto* normal = dynamic_cast<PileYieldCM*>(link->GetModel(2))) {
        normal->SetArea(a);
        normal->SetGapUse(node->scratchSum.z > 0.0);
      }
    if (type == kLinerSEL)
      if (ConstitModel* normal = link->GetModel(3)) normal->SetArea(a);
  }
}

// Direction `slide` of the type: whether to slide, and with which tolerance.
int SlideDirection(int32_t type) {
  switch (type) {
    case kCableSEL:
    case kGeogridSEL:
      return 2;
    case kPileSEL:
    case kLinerSEL:
      return 3;
    default:
      return 0;
  }
}

Vec3 SlideValues(bool slide, double tolerance, double zoneTolerance) {
  return {slide ? 1.0 : 0.0, slide ? tolerance : zoneTolerance, 0.0};
}

// The values of one direction, added at each node of each element.
void Accumulate(SELSettings& sels, int32_t type, int direction) {
  EachOfStructure<SEL>(sels, type, [&](SEL& s) {
    Vec3 v;
    if (const auto* cable = dynamic_cast<const CableSEL*>(&s)) {
      if (direction == 1) {
        v = {cable->GroutStiffness() / cable->GroutPerimeter(), cable->GroutCohesion() / cable->GroutPerimeter(),
             std::tan(cable->GroutFriction() * kDegree)};
      } else {
        v = SlideValues(cable->Slide(), cable->SlideTolerance(), sels.zoneTolerance);
      }
    } else if (const auto* pile = dynamic_cast<const PileSEL*>(&s)) {
      if (direction == 1) {
        v = {pile->ShearStiffness() / pile->Perimeter(), pile->ShearCohesion() / pile->Perimeter(),
             std::tan(pile->ShearFriction() * kDegree)};
      } else if (direction == 2) {
        v = {pile->NormalStiffness() / pile->Perimeter(), pile->NormalCohesion() / pile->Perimeter(),
             std::tan(pile->NormalFriction() * kDegree)};
      } else {
        v = SlideValues(pile->Slide(), pile->SlideTolerance(), sels.zoneTolerance);
      }
    } else if (const auto* liner = dynamic_cast<const LinerSEL*>(&s)) {
      if (direction == 1)
        v = {liner->ShearStiffness(), liner->ShearCohesion(), std::tan(liner->ShearFriction() * kDegree)};
      else if (direction == 2)
        v = {liner->NormalStiffness(), liner->NormalCutoff(), 0.0};
      else
        v = SlideValues(liner->Slide(), liner->SlideTolerance(), sels.zoneTolerance);
    } else if (const auto* grid = dynamic_cast<const GeogridSEL*>(&s)) {
      if (direction == 1)
        v = {grid->ShearStiffness(), grid->ShearCohesion(), std::tan(grid->ShearFriction() * kDegree)};
      else
        v = SlideValues(grid->Slide(), grid->SlideTolerance(), sels.zoneTolerance);
    }
    for (int k = 0; k < s.NodeCount(); ++k)
      if (SELNd* node = s.Node(k)) {
        node->scratchSum += v;
        ++node->scratchCount;
      }
  });
}

void AssignSlide(SELLink& link, const Vec3& mean) {
  auto* zoneLink = dynamic_cast<NodeToZoneLink*>(&link);
  if (!zoneLink) return;
  zoneLink->SetSlide(mean.x > 0.0);
  if (zoneLink->Slide()) zoneLink->SetSlideTolerance(mean.y);
}

// The means of a direction written into the springs of the nodes' links.
void Assign(SELSettings& sels, int32_t type, int direction) {
  for (SELNd* node : sels.nodes) {
    SELLink* link = LinkUsedBy(node, type);
    if (!link) continue;
    node->scratchSum = node->scratchSum * (1.0 / static_cast<double>(node->scratchCount));
    const Vec3& mean = node->scratchSum;
    if (direction == SlideDirection(type)) {
      AssignSlide(*link, mean);
      continue;
    }
    // The liner's normal spring (DOF 3): its stiffness and a tensile limit
    // of the cut-off stress over the spring's area. The node's z' points out
    // of the ground, so the spring takes compression as positive force and
    // tension as negative: the cut-off limits the negative side.
    if (type == kLinerSEL && direction == 2) {
      ConstitModel* normal = link->GetModel(3);
      if (!normal) continue;
      normal->SetStiffness(mean.x);
      if (auto* n = dynamic_cast<NormalYieldCM*>(normal)) n->SetLimit(false, std::fabs(mean.y * n->Area()));
      continue;
    }
    ConstitModel* m = link->GetModel(direction);
    if (!m) continue;
    m->SetStiffness(mean.x);
    if (auto* shear = dynamic_cast<ShearYieldCM*>(m)) {
      shear->cohesion = std::fabs(mean.y);
      shear->friction = mean.z;
    } else if (auto* pile = dynamic_cast<PileYieldCM*>(m)) {
      pile->cohesion = std::fabs(mean.y);
      pile->friction = mean.z;
    }
  }
}

// The tables of piles: the last pile in list order through a node decides.
void AssignPileTables(SELSettings& sels) {
  for (SELNd* node : sels.nodes) {
    SELLink* link = node->Link();
    if (!link || link->UsedByType() != kPileSEL) continue;
    if (auto* shear = dynamic_cast<ShearYieldCM*>(link->GetModel(1))) {
      shear->cohesionTable = shear->frictionTable = shear->confinementTable = 0;
      shear->incrementalConfinement = 0;
      shear->perimeter = 0.0;
    }
  }
  using Field = int32_t (*)(const PileSEL&);
  const Field fields[] = {[](const PileSEL& p) { return p.ShearCohesionTable(); },
                          [](const PileSEL& p) { return p.ShearFrictionTable(); },
                          [](const PileSEL& p) { return static_cast<int32_t>(p.ConfiningIncremental() ? 1 : 0); },
                          [](const PileSEL& p) { return p.ConfiningTable(); }};
  for (int f = 0; f < 4; ++f) {
    EachOfStructure<PileSEL>(sels, kPileSEL, [&](PileSEL& pile) {
      const int32_t value = fields[f](pile);
      if (value == 0) return;
      for (int k = 0; k < pile.NodeCount(); ++k)
        if (SELNd* node = pile.Node(k)) {
          node->scratchValue = pile.Perimeter();
          node->scratchCount = value;
        }
    });
    for (SELNd* node : sels.nodes) {
      SELLink* link = node->Link();
      auto* shear = link && node->scratchCount != 0 && link->UsedByType() == kPileSEL
                        ? dynamic_cast<ShearYieldCM*>(link->GetModel(1))
                        : nullptr;
      if (shear) {
        switch (f) {
          case 0:
            shear->cohesionTable = node->scratchCount;
            shear->perimeter = std::fabs(node->scratchValue);
            break;
          case 1:
            shear->frictionTable = node->scratchCount;
            break;
          case 2:
            shear->incrementalConfinement = 1;
            break;
          default:
            shear->confinementTable = node->scratchCount;
            break;
        }
      }
      node->scratchCount = 0;
    }
  }
}

}  // namespace

void AssembleTypeLinks(SELSettings& sels, int32_t type) {
  const int directions = SlideDirection(type);
  if (directions == 0) return;
  ResetNodeAccumulators(sels);
  AccumulateLinkAreas(sels, type);
  AssignLinkAreas(sels, type);
  for (int d = 1; d <= directions; ++d) {
    ResetNodeAccumulators(sels);
    Accumulate(sels, type, d);
    Assign(sels, type, d);
  }
  if (type == kPileSEL) {
    ResetNodeAccumulators(sels);
    AssignPileTables(sels);
  }
}

// Liner nodes that slide in large strain need a link to the zone they are
// in; the tolerance of the search is the mean slide tolerance of the node's
// liners.
void MarkLinerSlideNodes(SELSettings& sels) {
  ResetNodeAccumulators(sels);
  Accumulate(sels, kLinerSEL, 3);
  for (SELNd* node : sels.nodes) {
    node->needsLinerLink = false;
    node->zoneTolerance = sels.zoneTolerance;
    if (node->scratchCount == 0) continue;
    const Vec3 mean = node->scratchSum * (1.0 / static_cast<double>(node->scratchCount));
    node->scratchSum = mean;
    node->needsLinerLink = mean.x > 0.0;
    if (node->needsLinerLink) node->zoneTolerance = mean.y;
  }
}
