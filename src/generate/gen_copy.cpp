// GENERATE ZONE REFLECT and COPY: the zones of a range copied, mirrored in a
// plane or shifted by a vector, in four passes: the selection and its
// boundary, the grid-points, the zones, and the face links. The marks and
// images of the passes live in tables of this command, keyed by object, so
// nothing is left on the grid's objects when the command stops.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "base/command.h"
#include "base/except.h"
#include "base/message.h"
#include "base/plane.h"
#include "base/range.h"
#include "generate/generation_set.h"
#include "generate/grid_edit.h"
#include "generate/grid_undo.h"
#include "model/grid.h"
#include "model/model.h"
#include "model/model_interpreter.h"

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// A mirrored zone takes its corner c from the old corner kReflectCorner[c],
// which keeps its numbering right-handed; its face f is the old face
// kReflectFace[f]. A copy keeps both orders.
constexpr int kReflectCorner[8] = {1, 0, 4, 6, 2, 7, 3, 5};
constexpr int kReflectFace[6] = {0, 1, 3, 2, 4, 5};

void Say(CommandType& interp, const String& text) {
  interp.flush();
  interp.ConsoleStream::Write(text.c_str());
}

[[noreturn]] void StopIncomplete(CommandType& interp) {
  Say(interp, "\n+++ WARNING!  Copy incomplete, model in unstable state!\n");
  throw ESCInterrupt();
}

// An angle in degrees brought into 0 ... 360, in radians. Whole turns are
// taken off a large angle at once: stepping by 360 would take too long, or
// never end where 360 is below the angle's rounding.
double DipAngle(double degrees) {
  if (!std::isfinite(degrees)) return degrees * kDegree;
  if (std::fabs(degrees) > 1e6) {
    const bool positive = degrees > 0.0;
    degrees = std::fmod(degrees, 360.0);
    if (positive && degrees == 0.0) degrees = 360.0;
  }
  while (degrees < 0.0) degrees += 360.0;
  while (degrees > 360.0) degrees -= 360.0;
  return degrees * kDegree;
}

struct SelectedZone {
  Zone* zone;
  uint8_t boundaryFaces;  // bit f: the neighbour across face f is not copied
  Zone* image;
};

struct SelectedGp {
  bool boundary = false;  // on a face of the selection's boundary
  GridPoint* image = nullptr;
};

class SelectionCopy {
 public:
  SelectionCopy(Model& model, const Plane& plane, CommandType& interp, CopyMode mode, bool merge)
      : model_(model), plane_(plane), interp_(interp), reflect_(mode == CopyMode::kReflect), merge_(merge) {}

  void Run(const Range& range) {
    Say(interp_, "     Preparing Grid          \r");
    if (merge_) boundary_.CollectBoundary(model_);
    Say(interp_, "     Scanning Grid           \r");
    Scan(range);
    if (interp_.EscPressed()) throw ESCInterrupt();
    CheckImagesFinite();
    // A copy whose sound zones come out crushed (a shift so large that
    // the zones' size is lost in its rounding) is taken back whole.
    GridGrowthUndo undo(model_);
    String crushed;
    {
      // The copy's objects take their ids and places as a generation's do;
      // the indexes take them in when the batch ends, also after an error.
      GridBatch batch(model_, gps_.size(), zones_.size());
      batch_ = &batch;
      Say(interp_, "     Copying GridPoints      \r");
      CopyGridPoints();
      if (interp_.EscPressed()) StopIncomplete(interp_);
      Say(interp_, "     Copying Zones           \r");
      CopyZones();
      if (interp_.EscPressed()) StopIncomplete(interp_);
      crushed = CrushedImage();
      if (crushed.IsEmpty()) {
        Say(interp_, "     Connecting Faces        \r");
        ConnectFaces();
      }
    }
    if (!crushed.IsEmpty()) {
      undo.Undo();
      throw QJExcept(crushed);
    }
    Say(interp_, MessageText("     %s Zones Created        ", UIntToString(static_cast<uint32_t>(made_))) + "\n");
    if (!groupError_.IsEmpty()) throw QJExcept(groupError_);
  }

 private:
  void Scan(const Range& range) {
    for (Zone* z : model_.Zones()) {
      if (!range.IsIn(z)) continue;
      if (reflect_ && z->Type() == kDegenerateBrick)
        throw QJExcept(MessageText("Cannot reflect DBrick zones (%s)", UIntToString(z->Id())));
      selected_.emplace(z, static_cast<uint32_t>(zones_.size()));
      zones_.push_back(SelectedZone{z, 0, nullptr});
    }
    gps_.reserve(zones_.size() * 2);
    for (SelectedZone& s : zones_) {
      for (int c = 0; c < kZoneSlots; ++c) gps_.try_emplace(s.zone->Gp(c));
      for (int f = 0; f < kZoneFaces; ++f) {
        Zone* n = s.zone->Neighbour(f);
        if (n && selected_.count(n)) continue;
        s.boundaryFaces = static_cast<uint8_t>(s.boundaryFaces | (1u << f));
        for (int c = 0; c < 4; ++c) gps_[s.zone->GetFaceGp(f, c)].boundary = true;
      }
    }
  }

  // How far from the plane a grid-point may lie and still be on it. A
  // normal made from a dip and dip direction carries round-off, which would
  // put grid-points on the plane a little to one side: relative to the size
  // of the selection, and to its distance from the origin, where the
  // round-off of the distances grows.
  double PlaneTolerance() const {
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    double far = std::fabs(plane_.Offset());
    for (const auto& [gp, mark] : gps_) {
      const double* p = gp->position;
      for (int i = 0; i < 3; ++i) {
        low[i] = std::min(low[i], p[i]);
        high[i] = std::max(high[i], p[i]);
      }
      far = std::max(far, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
    }
    if (gps_.empty()) return 0.0;
    const double size = std::sqrt((high[0] - low[0]) * (high[0] - low[0]) + (high[1] - low[1]) * (high[1] - low[1]) +
                                  (high[2] - low[2]) * (high[2] - low[2]));
    return 1e-9 * size + 1e-13 * far;
  }

  // The image of a grid-point, and its distance from the plane.
  void ImageOf(const double p[3], double tolerance, double image[3], double* distance) const {
    const double* n = plane_.Normal();
    const double* shift = plane_.Origin();
    if (reflect_) {
      double d = plane_.SignedDistance(p);
      // A grid-point on the plane is its own image.
      if (std::fabs(d) <= tolerance) d = 0.0;
      for (int i = 0; i < 3; ++i) image[i] = p[i] - 2.0 * d * n[i];
      *distance = d;
    } else {
      for (int i = 0; i < 3; ++i) image[i] = p[i] + shift[i];
      *distance = 0.0;
    }
  }

  // Before anything is made: every image must be a position. Of the
  // grid-points whose image is not, the one with the lowest id is named.
  void CheckImagesFinite() const {
    const double tolerance = reflect_ ? PlaneTolerance() : 0.0;
    const GridPoint* first = nullptr;
    for (const auto& [gp, mark] : gps_) {
      double image[3], d;
      ImageOf(gp->position, tolerance, image, &d);
      if (std::isfinite(image[0]) && std::isfinite(image[1]) && std::isfinite(image[2])) continue;
      if (!first || gp->id < first->id) first = gp;
    }
    if (first)
      throw QJExcept(MessageText("The copy of Gp %s lies beyond the largest coordinate", UIntToString(first->id)));
  }

  // The refusal for the first copied zone that came out degenerate or
  // inside out from a sound one; empty when there is none.
  String CrushedImage() const {
    String report;
    for (const SelectedZone& s : zones_) {
      if (!s.image || s.zone->CheckDegenerate(report) || !s.zone->CheckNumbering(report)) continue;
      if (s.image->CheckDegenerate(report) || !s.image->CheckNumbering(report))
        return MessageText("The copy of zone %s would be degenerate", UIntToString(s.zone->Id()));
    }
    return String();
  }

  void CopyGridPoints() {
    const double tolerance = reflect_ ? PlaneTolerance() : 0.0;
    bool haveReference = false;
    double d0 = 0.0;
    // The copies are appended to the list: the walk stops at the old end.
    GridPoint* last = model_.GridPoints().Tail();
    for (GridPoint* gp = model_.GridPoints().Head(); gp; gp = gp == last ? nullptr : ModelList<GridPoint>::Next(gp)) {
      auto it = gps_.find(gp);
      if (it == gps_.end()) continue;
      double image[3], d;
      ImageOf(gp->position, tolerance, image, &d);
      if (reflect_) {
        if (!haveReference) {
          if (d != 0.0) {
            haveReference = true;
            d0 = d;
          }
        } else {
          if (d * d0 < 0.0) {
            Say(interp_, MessageText("\n+++ WARNING!  Copying GridPoints on either side of plane!! (Gp %s)\n",
                                     UIntToString(gp->id)));
            d0 = 0.0;
          }
        }
      }
      GridPoint* to = nullptr;
      if (merge_ && it->second.boundary) to = boundary_.FindBoundaryGridPoint(image);
      if (!to) to = batch_->NewGridPoint(image);
      it->second.image = to;
    }
  }

  void CopyZones() {
    for (SelectedZone& s : zones_) {
      Zone* z = nullptr;
      try {
        z = batch_->NewZone();
      } catch (const MemExcept&) {
        throw QJExcept("Memory allocation error.");
      }
      ++made_;
      z->SetType(s.zone->Type());
      for (int c = 0; c < kZoneSlots; ++c) z->SetGp(c, gps_[s.zone->Gp(reflect_ ? kReflectCorner[c] : c)].image);
      s.image = z;
      if (Group* group = s.zone->GetGroup()) {
        try {
          z->SetGroup(group);
        } catch (const KWRExcept& e) {
          // The copy goes on; the first grid-point that could not take the
          // group is reported at the end.
          if (groupError_.IsEmpty()) groupError_ = e.Text();
        }
      }
    }
  }

  Zone* ImageOf(const Zone* old) const {
    if (!old) return nullptr;
    auto it = selected_.find(old);
    return it == selected_.end() ? nullptr : zones_[it->second].image;
  }

  void ConnectFaces() {
    for (const SelectedZone& s : zones_) {
      if (!s.image) continue;
      if (interp_.EscPressed()) StopIncomplete(interp_);
      Zone* image = s.image;
      for (int f = 0; f < kZoneFaces; ++f) {
        const int g = reflect_ ? kReflectFace[f] : f;
        image->SetNeighbour(f, nullptr);
        if (!(s.boundaryFaces & (1u << g))) {
          image->SetNeighbour(f, ImageOf(s.zone->Neighbour(g)));
        } else if (merge_ && boundary_.HasFreeFaces()) {
          FaceKey key;
          if (!KeyOfZoneFace(*image, f, key)) continue;
          // A face that an earlier copy joined is not taken again: its
          // link back would be lost.
          if (const FaceRecord* record = boundary_.FindUnjoinedFreeFace(key))
            batch_->Link(image, f, record->zone, record->face);
        }
      }
    }
  }

  Model& model_;
  const Plane& plane_;
  CommandType& interp_;
  GridBatch* batch_ = nullptr;  // the batch of the copy
  const bool reflect_;
  const bool merge_;
  GenerationSet boundary_;
  std::vector<SelectedZone> zones_;
  std::unordered_map<const Zone*, uint32_t> selected_;
  std::unordered_map<GridPoint*, SelectedGp> gps_;
  uint64_t made_ = 0;
  String groupError_;
};

}  // namespace

void CopyZoneSelection(Model& model, const Plane& plane, const Range& range, CommandType& interp, CopyMode mode,
                       bool merge) {
  SelectionCopy(model, plane, interp, mode, merge).Run(range);
}

namespace {
enum class ReflectWord { kDip, kDipDirection, kNormal, kOrigin, kNoMerge };
const KeywordTable<ReflectWord> kReflectWords{{"dip", ReflectWord::kDip},
                                              {"dd", ReflectWord::kDipDirection},
                                              {"normal", ReflectWord::kNormal},
                                              {"origin", ReflectWord::kOrigin},
                                              {"nomerge", ReflectWord::kNoMerge}};
}  // namespace

void GenerateReflect(ModelInterpreter& interp) {
  Range range;
  range.Parse(interp);
  Plane plane;
  bool merge = true;
  while (interp.HasToken()) {
    double v[3];
    switch (interp.GetKeyword(kReflectWords)) {
      case ReflectWord::kDip:
        plane.SetDip(DipAngle(interp.GetReal()));
        break;
      case ReflectWord::kDipDirection:
        plane.SetDipDirection(DipAngle(interp.GetReal()));
        break;
      case ReflectWord::kNormal:
        interp.GetVector(v);
        plane.SetNormal(v);
        break;
      case ReflectWord::kOrigin:
        interp.GetVector(v);
        plane.SetOrigin(v);
        break;
      case ReflectWord::kNoMerge:
        merge = false;
        break;
    }
  }
  // A zero normal would lay every image on its own source, inside out.
  const double* n = plane.Normal();
  if (n[0] == 0.0 && n[1] == 0.0 && n[2] == 0.0)
    throw QJExcept("Must specify a non-zero normal for the reflection plane");
  CopyZoneSelection(interp.TheModel(), plane, range, interp, CopyMode::kReflect, merge);
}

void GenerateCopy(ModelInterpreter& interp) {
  Range range;
  range.Parse(interp);
  double v[3];
  interp.GetVector(v);
  bool merge = true;
  if (interp.HasToken()) {
    interp.GetKeyword("nomerge");
    merge = false;
  }
  Plane plane;
  plane.SetOrigin(v);
  CopyZoneSelection(interp.TheModel(), plane, range, interp, CopyMode::kCopy, merge);
}
