// The principal stress item: on every face a surface item would show, the
// principal stresses of the face's zone as segments from the face's
// centre, compression in colour 0 and tension in colour 1, the largest
// magnitude drawn `scale` times the view's width long. In the local mode
// each face shows instead the two principal stresses of the stress acting
// in its own plane, as segments centred on it.
#pragma once

#include <cstdint>

#include "base/matrix.h"
#include "plot/zone_item.h"

class STensorPlotItem : public SurfacePlotItem {
 public:
  explicit STensorPlotItem(ViewPort* owner);

  String DisplayName() const override { return "Principal Stresses"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new STensorPlotItem(owner); }
  bool IsAffectedBy(int32_t changeMask) const override;
  // The faces and their glyphs, then the legend lines.
  void Draw(int32_t changeMask) override;
  // The faces, and the extremes of their stresses and the scale.
  void BuildFaces() override;
  // The face filled with the background (unless transparent), the glyph,
  // then the outline.
  void DrawFace(const PlotFace& face) override;
  void AddZoneFace(Zone& zone, int face) override;
  void AddZoneCut(Zone& zone) override;
  void AddFaceCut(int side, Zone& zone, int face) override;
  // "transparent", "effective" and "local", each with a switch.
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Copy(const PlotItemBase& other) override;
  void BuildDialog(GuiDialog& dialog) override;
  int OnDialog(GuiDialog& dialog, const DialogEvent& event) override;
  void DialogChanges(const PlotItemBase& work, std::string& words) const override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;

  // The smallest and largest principal stress, or with local on, those of
  // the stress in the plane of the unit normal.
  void StressRange(const double stress[6], const Vec3& normal, double& low, double& high) const;
  // The glyph of a stress over a face's vertices.
  void DrawGlyph(const Vec3* points, int count, const double stress[6]);

  bool Transparent() const { return transparent_; }
  bool Effective() const { return effective_; }
  bool Local() const { return local_; }
  double MaxCompression() const { return maxCompression_; }
  double MaxTension() const { return maxTension_; }
  double StressScale() const { return stressScale_; }

 private:
  // The extremes of the zone's stress folded into the maxima.
  void Fold(const Zone& zone, const Vec3& normal);
  void Segment(const Vec3& from, const Vec3& to, double stress);

  bool transparent_ = true;
  bool effective_ = false;
  bool local_ = false;
  double maxCompression_ = 0.0;
  double maxTension_ = 0.0;
  double stressScale_ = 0.0;
  bool tensionDrawn_ = false;
  bool compressionDrawn_ = false;
  // The current drawing met a stress that is not a finite number.
  bool undefined_ = false;
};

// The axes of a face's own system from its unit normal n: a second axis
// normal to n and to x (to y when n is near x), a first axis completing the
// right-handed set (a1, a2, n).
void FaceAxes(const Vec3& n, Vec3& a1, Vec3& a2);
// The components s11, s22, s12 of a stress in the plane of the two axes.
void InPlaneStress(const double stress[6], const Vec3& a1, const Vec3& a2, double& s11, double& s22, double& s12);

// One segment of a glyph, and the stress whose sign colours it.
struct GlyphSegment {
  Vec3 from;
  Vec3 to;
  double stress;
};
// The glyph of a stress over a face's vertices, scale model units per unit
// stress: the three principal stresses as segments from the centre, or with
// local the two stresses in the face's plane as segments centred on it.
// Answers the number of segments.
int GlyphSegments(const Vec3* points, int count, const double stress[6], bool local, double scale, GlyphSegment out[3]);

void InstallSTensorItem();
