#include "sel/sel_validate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/command.h"
#include "base/except.h"
#include "base/logstream.h"
#include "model/model.h"
#include "model/zone.h"
#include "sel/sel.h"
#include "sel/sel_link.h"
#include "sel/sel_link_props.h"
#include "sel/sel_node.h"
#include "sel/sel_settings.h"

namespace {

constexpr double kPi = 3.141592653589793;

Vec3 Unit(const Vec3& v) {
  const double l = std::sqrt(Vec3::Dot(v, v));
  return l > 0.0 ? v * (1.0 / l) : v;
}

// The candidate axis itself, else the first of the two fall-backs that is
// not parallel to `axis`.
Vec3 NotParallel(const Vec3& axis, const Vec3& candidate, const Vec3& first, const Vec3& second) {
  auto parallel = [&axis](const Vec3& c) {
    const Vec3 x = Vec3::Cross(axis, c);
    return std::sqrt(Vec3::Dot(x, x)) <= 1e-14;
  };
  if (!parallel(candidate)) return candidate;
  return parallel(first) ? second : first;
}

// The log-only summary of a pass that changed links.
void ReportToLog(LogStream& out, int32_t count, const char* noun) {
  if (count > 0) out.WriteLog(("\n+++  " + IntToString(count) + " " + noun + ".\n").c_str());
}

// Large strain: a node of a sliding liner that has lost its link and has
// entered a zone is linked to that zone as a liner node.
void LinkPenetratingLinerNodes(SELSettings& sels, LogStream& out) {
  MarkLinerSlideNodes(sels);
  int32_t created = 0;
  for (SELNd* node : sels.nodes) {
    if (!node->needsLinerLink || node->Link()) continue;
    const Vec3 p = node->GetPos();
    const double at[3] = {p.x, p.y, p.z};
    Zone* zone = FindZoneAt(at, true, node->zoneTolerance);
    if (!zone) continue;
    sels.links.CreateNodeToZone(0, node, zone, node->zoneTolerance)->SetForSELType(kLinerSEL);
    ++created;
  }
  ReportToLog(out, created, "links created, used by LINERsels (with slide=on) that have penetrated zones");
}

// How a type orients its nodes: along the elements' axis (cables, piles),
// along their normal (geogrids, liners), or neither (0).
enum SystemKind : uint8_t { kNeither = 0, kAxial = 1, kNormal = 2 };
SystemKind SystemKindOf(int32_t type) {
  if (type == kCableSEL || type == kPileSEL) return kAxial;
  if (type == kLinerSEL || type == kGeogridSEL) return kNormal;
  return kNeither;
}

// Whether the node's system has `axis` as row `row` and is orthonormal to
// rounding. Worked out again it would come out the same but for its last
// bits, and turning to it would move the node's velocity and force by as
// much at every preparation.
bool SystemHolds(const SELNd& node, int row, const Vec3& axis) {
  if (!node.HasLocalSys()) return false;
  const Vec3 a = node.GetLsysAxis(row);
  if (a.x != axis.x || a.y != axis.y || a.z != axis.z) return false;
  constexpr double kRounding = 1e-12;
  for (int i = 1; i <= 3; ++i)
    for (int j = i; j <= 3; ++j) {
      const double dot = Vec3::Dot(node.GetLsysAxis(i), node.GetLsysAxis(j));
      if (!(std::fabs(dot - (i == j ? 1.0 : 0.0)) <= kRounding)) return false;
    }
  // Right-handed: z along x cross y.
  return Vec3::Dot(Vec3::Cross(node.GetLsysAxis(1), node.GetLsysAxis(2)), node.GetLsysAxis(3)) > 0.0;
}

// Whether any node has a free translation with a positive frequency.
bool HasTranslationalFrequency(const SELSettings& sels) {
  for (const SELNd* node : sels.nodes)
    if (node->MaxFrequency(true) > 0.0) return true;
  return false;
}

}  // namespace

String DescribeSEL(const SEL& element, const String& text) {
  String s = String(element.TypeKeyword()) + " " + IntToString(element.Cid());
  if (element.Id() != 0) s += String(" part of ") + element.TypeName() + " " + IntToString(element.Id());
  double p[3];
  element.GetPosition(p);
  s += ", at ";
  for (int i = 0; i < 3; ++i) {
    if (i > 0) s += " ";
    s += DoubleToString(p[i], 0, 0, 1);
  }
  return s + ": " + text;
}

String DescribeLink(const SELLink& link, const String& text) {
  return "Link (cid: " + IntToString(link.Id()) + ") " + text;
}

String DescribeNode(const SELNd& node, const String& text) {
  return "Node (cid: " + IntToString(node.Id()) + ") " + text;
}

// The test compares the direction as handed in; the sum takes it reversed
// where it points away from the sum, so that opposite element orientations
// add up.
bool AccumulateAlignment(LogStream& out, const Vec3& direction, SELNd& node) {
  if (node.LocalFix()) return false;
  const Vec3& sum = node.scratchSum;
  const Vec3 v = Vec3::Dot(sum, direction) < 0.0 ? direction * -1.0 : direction;
  bool warned = false;
  if (node.scratchCount != 0) {
    const double cosine = std::clamp(Vec3::Dot(Unit(sum), Unit(direction)), -1.0, 1.0);
    if (std::acos(cosine) > 30.0 * kPi / 180.0) {
      out << "\n"
          << "+++ WARNING: axial dir. of cables and piles or normal dir. "
          << "of liners and geogrids"
          << "\n"
          << "    at shared node out of alignment "
          << "by more than 30 degrees."
          << "\n";
      warned = true;
    }
  }
  node.scratchSum += v;
  ++node.scratchCount;
  return warned;
}

void SetNodeLocalSystems(SELSettings& sels, LogStream& out, int32_t type) {
  for (SELNd* node : sels.nodes) {
    node->scratchCount = 0;
    node->scratchSum = Vec3{};
  }
  const SystemKind kind = SystemKindOf(type);
  // The row of the node's system that the elements' axis or normal gives.
  const int row = kind == kAxial ? 1 : 3;
  for (SEL* s : sels.elements) {
    if (s->Type() != type) continue;
    for (int k = 0; k < s->NodeCount(); ++k) {
      SELNd* node = s->Node(k);
      if (!node) continue;
      if (kind == kNeither)
        ++node->scratchCount;
      else if (AccumulateAlignment(out, s->LocalAxis(row), *node))
        sels.preparationWarned = true;
    }
  }
  for (SELNd* node : sels.nodes) {
    if (node->scratchCount == 0) continue;
    const Vec3 mean = Unit(node->scratchSum * (1.0 / node->scratchCount));
    // A system the last preparation set from these axes stays as it is.
    if (kind != kNeither && SystemHolds(*node, row, mean)) continue;
    if (kind == kAxial) {
      const Vec3 c = NotParallel(mean, node->GetLsysAxis(2), {0, 1, 0}, {1, 0, 0});
      const Vec3 y = Unit(c - mean * Vec3::Dot(mean, c));
      node->SetLocalSys(mean, y, Unit(Vec3::Cross(mean, y)), false);
    } else if (kind == kNormal) {
      const Vec3 c = NotParallel(mean, node->GetLsysAxis(1), {1, 0, 0}, {0, 1, 0});
      const Vec3 x = Unit(c - mean * Vec3::Dot(mean, c));
      node->SetLocalSys(x, Unit(Vec3::Cross(mean, x)), mean, false);
    } else if (!node->LocalFix()) {
      node->ResetLocalSys();
    }
  }
}

// A node used by several types ends with the orientation of the last. Where
// two axial types (or two normal ones) share a node, the second orients it
// from what the first left, which came from what the second left the last
// time: worked again, its system moves by its last bits.
void AssembleAllLinks(SELSettings& sels, LogStream& out) {
  std::vector<uint8_t> kinds(sels.nodes.Count(), 0);
  sels.systemsChain = false;
  for (int32_t type : {kBeamSEL, kShellSEL, kCableSEL, kPileSEL, kGeogridSEL, kLinerSEL}) {
    SetNodeLocalSystems(sels, out, type);
    const SystemKind kind = SystemKindOf(type);
    if (kind == kNeither) continue;
    size_t k = 0;
    for (const SELNd* node : sels.nodes) {
      if (node->scratchCount != 0) {
        if (kinds[k] & kind) sels.systemsChain = true;
        kinds[k] |= kind;
      }
      ++k;
    }
  }
  for (int32_t type : {kCableSEL, kPileSEL, kGeogridSEL, kLinerSEL}) AssembleTypeLinks(sels, type);
}

void ValidateSELs(SELSettings& sels, CommandType& out, bool dynamic, bool largeStrain) {
  sels.rotationsScaled = false;
  sels.preparationWarned = false;
  if (!dynamic && sels.dampingScheme == SELSettings::kRayleighDamping)
    throw SELExcept("Rayleigh damping can only be used in dynamic mode.");
  for (SEL* s : sels.elements) {
    bool formed = false;
    String message;
    if (!s->FormStiffness(largeStrain, &formed, &message)) throw QJExcept(DescribeSEL(*s, message));
  }
  for (SELNd* node : sels.nodes) node->PrepareForCycle(largeStrain);
  if (largeStrain) LinkPenetratingLinerNodes(sels, out);
  AssembleAllLinks(sels, out);

  int32_t deleted = 0;
  for (SELLink* link = sels.links.Head(); link;) {
    SELLink* next = SELLinkList::Next(link);
    link->TakeGridPoints();  // the grid may have been changed since the last run
    bool changed = false, remove = false;
    if (!link->Slide(out, largeStrain, sels.zoneTolerance, sels.linerGapFactor, &changed, &remove))
      throw QJExcept(DescribeLink(*link, "could not be validated"));
    if (remove) {
      sels.links.Delete(link);
      ++deleted;
    }
    link = next;
  }
  ReportToLog(out, deleted, "links deleted, no longer in a non-null zone");

  for (SELNd* node : sels.nodes) {
    node->SetMass(DofVector{});
    node->SetStiffness(DofVector{});
  }
  for (const SEL* s : sels.elements) {
    String message;
    if (!s->CheckProps(&message)) throw QJExcept(DescribeSEL(*s, message));
  }
  ScriptLink& script = sels.TheModel().Script();
  for (const SELLink* link : sels.links) {
    String message;
    if (!link->CheckProps(&message)) throw QJExcept(DescribeLink(*link, message));
    // A negative spring stiffness pushes its node away from where it should
    // hold it, and one that overflows (a stiffness near the largest double
    // divided by a small perimeter) is no stiffness: either way the run would
    // go wild or stop on a misleading grid-point message.
    for (int d = 1; d <= 6; ++d) {
      const ConstitModel* m = link->Attachment(d) == SELLink::kDeform ? link->GetModel(d) : nullptr;
      if (!m) continue;
      const double k = m->EffStiffness();
      if (!(k >= 0.0) || !std::isfinite(k))
        throw QJExcept(DescribeLink(
            *link, "spring stiffness in direction " + IntToString(d) + " is negative or not a finite number"));
      // A friction angle between 90 and 180 degrees has a negative tangent:
      // under confinement the strength turns negative and the clipped force
      // flips its sign every step, the spring pushing the wrong way.
      const auto* shear = dynamic_cast<const ShearYieldCM*>(m);
      const auto* pile = dynamic_cast<const PileYieldCM*>(m);
      const double mu = shear ? shear->friction : pile ? pile->friction : 0.0;
      if (!(mu >= 0.0))
        throw QJExcept(DescribeLink(*link, "spring friction in direction " + IntToString(d) +
                                               " is negative (friction angle above 90 degrees?)"));
      // So has an angle of the friction table past 90 degrees (or below 0)
      // once the spring has slid far enough to read it.
      double lowest = 0.0, highest = 0.0;
      if (shear && shear->frictionTable != 0 && script.TableRange(shear->frictionTable, &lowest, &highest) &&
          !(lowest >= 0.0 && highest <= 90.0))
        throw QJExcept(DescribeLink(*link, "spring friction angle table " + IntToString(shear->frictionTable) +
                                               " in direction " + IntToString(d) +
                                               " has angles outside 0 to 90 degrees"));
      // A table the spring reads must exist before the first step: found
      // missing by the step itself, the run would stop with a step counted
      // and half done.
      if (shear)
        for (const int32_t table : {shear->cohesionTable, shear->frictionTable, shear->confinementTable})
          if (table != 0 && !script.TableRange(table, &lowest, &highest))
            throw QJExcept("Table " + IntToString(table) + " not found");
    }
  }
  for (SEL* s : sels.elements) s->AddNodeStiffness();
  for (SELLink* link : sels.links) link->AddSpringStiffness();
  // A node held by node-to-node links passes its target what it takes from
  // them only after they have given it.
  std::vector<SELLink*> links;
  links.reserve(sels.links.Count());
  for (SELLink* link : sels.links) links.push_back(link);
  for (SELLink* link : RigidTransferOrder(links)) link->AddRigidStiffness();
  if (!dynamic) {
    // Outside dynamic mode every step scales the masses from the stiffness;
    // a node free to move that nothing stiffens (no element uses it, no
    // spring holds it) has none, and is refused here rather than in the
    // middle of a step, after the grid has moved.
    for (const SELNd* node : sels.nodes) {
      if (node->Held()) continue;
      const DofVector k = node->GetStiffness();
      if (!(std::max({k(1), k(2), k(3), k(4), k(5), k(6)}) > 0.0))
        throw QJExcept(DescribeNode(*node, "has no stiffness in any direction: no element or spring stiffens it"));
    }
    return;
  }

  // The rotations are scaled each step to the largest translational
  // frequency when asked. A structure without one (every translation fixed
  // or held rigidly by its links) has nothing to scale them to: its nodes
  // take their real rotational masses, as without the scaling.
  bool scaleRotations = sels.scaleRotationalMass;
  for (SEL* s : sels.elements) s->AddNodeMass(scaleRotations);
  if (scaleRotations && !HasTranslationalFrequency(sels)) {
    scaleRotations = false;
    for (SELNd* node : sels.nodes) node->SetMass(DofVector{});
    for (SEL* s : sels.elements) s->AddNodeMass(false);
  }
  sels.rotationsScaled = scaleRotations;
  for (SELLink* link : RigidTransferOrder(links)) link->AddRigidMass();
  // A free DOF without mass would move without bound (and its frequency
  // would divide by zero).
  const int last = scaleRotations ? 3 : 6;
  for (const SELNd* node : sels.nodes) {
    const DofVector m = node->GetMass();
    for (int d = 1; d <= last; ++d)
      if (!node->IsFixed(d) && !node->IsSlaved(d) && !(m(d) > 0.0))
        throw QJExcept(DescribeNode(*node, "has no mass in a free degree of freedom (density not set?)"));
  }
  sels.criticalTimestep = sels.CriticalTimestep(scaleRotations);
}
