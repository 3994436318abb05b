#include "sel/install_sel.h"

#include <cmath>

#include "base/command.h"
#include "model/grid_listener.h"
#include "model/group.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/zone.h"
#include "sel/sel.h"
#include "sel/sel_node.h"
#include "sel/sel_settings.h"
#include "sel/sel_step.h"

namespace {

Vec3 UnitOf(const Vec3& v) {
  const double length = v.Length();
  return length == 0.0 ? v : v * (1.0 / length);
}

// Whether the zone face lies on the element of the type whose centroid is
// nearest the face centroid c: the element's normal (its third local axis)
// parallel to the face's, c in the element's plane and, within a tolerance
// that grows with the coordinates of c, on the element itself (on the line
// of a two-noded element, inside the triangle of a three-noded one).
bool FaceOnSEL(const SELList& elements, const ZoneFace& face, int32_t type) {
  if (!face.GetZone()) return false;
  double centroid[3], normal[3];
  face.Centroid(centroid);
  face.OutwardNormal(normal);
  const Vec3 c{centroid[0], centroid[1], centroid[2]};
  const Vec3 m{normal[0], normal[1], normal[2]};
  const SEL* s = elements.FindNearest(type, c);
  if (!s) return false;
  double centre[3];
  s->GetPosition(centre);
  const Vec3 q{centre[0], centre[1], centre[2]};
  const Vec3 k = UnitOf(s->LocalAxis(3));
  const double tol = 1e-6 * (std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z));
  if (Vec3::Cross(k, m).Length() > tol) return false;
  if (std::fabs(Vec3::Dot(k, UnitOf(c - q))) > tol) return false;
  Vec3 p[SEL::kMaxNodes];
  const int n = s->NodeCount();
  for (int i = 0; i < n; ++i) {
    if (!s->Node(i)) return false;
    p[i] = s->Node(i)->GetPos();
  }
  if (n < 2) return false;
  if (n < 3) return Vec3::Cross(UnitOf(c - p[0]), UnitOf(c - p[1])).Length() <= tol;
  const Vec3 k1 = Vec3::Cross(UnitOf(p[1] - p[0]), UnitOf(c - p[0]));
  const Vec3 k2 = Vec3::Cross(UnitOf(p[2] - p[1]), UnitOf(c - p[1]));
  const Vec3 k3 = Vec3::Cross(UnitOf(p[0] - p[2]), UnitOf(c - p[2]));
  return Vec3::Dot(k2, k1) >= -0.1 && Vec3::Dot(k3, k1) >= -0.1 && Vec3::Dot(k3, k2) >= -0.1;
}

// What the model, the commands and RESTORE ask of the structural elements.
class SELStructureLink : public StructureLink {
 public:
  explicit SELStructureLink(SELSettings& sels) : sels_(sels) {}
  int32_t Count() const override { return sels_.CountSELs(0); }
  int32_t CountNodes() const override { return sels_.CountSELNodes(); }
  void ResetNodePositions() override { sels_.nodes.ResetPositions(); }
  double TimestepLimit() const override { return sels_.Timestep(); }
  void CountGroupElements() override {
    for (SEL* s : sels_.elements)
      if (Group* g = s->GetGroup()) ++g->selCount;
  }
  bool FaceOnElement(const ZoneFace& face, int32_t type) const override {
    return FaceOnSEL(sels_.elements, face, type);
  }

 private:
  SELSettings& sels_;
};

// Zones about to be deleted: each node-to-zone link that targets one takes
// the zone that holds its node now, or goes, so that no link is left on a
// freed zone.
class SELGridListener : public GridListener {
 public:
  SELGridListener(Model& model, SELSettings& sels) : model_(model), sels_(sels) {}
  void DeletingMarked(CommandType& out) override {
    const bool largeStrain = model_.Settings().largeStrain;
    bool anyDeleted = false;
    for (SELLink* link = sels_.links.Head(); link;) {
      SELLink* next = SELLinkList::Next(link);
      auto* zoneLink = dynamic_cast<NodeToZoneLink*>(link);
      if (zoneLink && zoneLink->TargetZone() && (zoneLink->TargetZone()->Flags() & Zone::kDeleted)) {
        const int32_t node = link->Source() ? link->Source()->Id() : 0;
        out.WriteLog(("+++ Target zone of link for node " + IntToString(node) + " has been deleted.\n").c_str());
        const double tolerance = largeStrain && zoneLink->Slide() ? zoneLink->SlideTolerance() : sels_.zoneTolerance;
        Zone* zone = nullptr;
        if (link->Source()) {
          const Vec3 p = link->Source()->GetPos(largeStrain);
          const double at[3] = {p.x, p.y, p.z};
          zone = FindZoneAt(at, true, tolerance);
        }
        if (zone) {
          out.WriteLog("    Found new non-null target zone.\n");
          zoneLink->Retarget(zone, tolerance);
        } else {
          out.WriteLog("    Cannot find new non-null target zone; link of this node being deleted.\n");
          sels_.links.Delete(link);
          anyDeleted = true;
        }
      }
      link = next;
    }
    if (anyDeleted)
      out << "    Cannot find new non-null target zones for all links; links of these nodes have been deleted."
          << "  see details in log file if set \n";
  }
  // Zones leave the grid through DeletingMarked; the only other way out is a
  // grid import taking back the zones it made, which no link can target.
  void Destroyed(const void*) override {}

 private:
  Model& model_;
  SELSettings& sels_;
};

// The structural elements of a model, kept on it as a part.
struct SELPart {
  SELSettings sels;
  SELStructureLink link{sels};
};

}  // namespace

SELSettings& SELs(Model& model) { return model.Part<SELPart>().sels; }

void AttachStructures(Model& model) {
  model.Sections().Install(
      "structures", [](Model& m, SaveStream& s) { SELs(m).Save(s); },
      [](Model& m, SaveStream& s) { SELs(m).Restore(s); }, [](Model& m) { SELs(m).Remap(); },
      [](Model& m) { SELs(m).Reset(); });
  SELPart& part = model.Part<SELPart>();
  part.sels.nodes.SetModel(&model);
  model.SetStructures(&part.link);
  model.Listeners().Add(std::make_unique<SELGridListener>(model, part.sels));
  InstallSELParticipant(model, part.sels);
}
