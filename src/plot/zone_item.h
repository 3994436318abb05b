// The items that paint zone faces in a model view. ZonePlotItem turns the
// selected zones into faces in model space, sorts them back to front and
// paints them one by one; it carries the switches these items share
// (outline and its colour, grid-point ids and positions, shading, the fast
// sort), answers a double click on a face with the "Zone Info" box, and
// fills the view's sampling arrays when PLOT EXTRACT asks.
//
// SurfacePlotItem is the first concrete one: the exposed surface of the
// zones in range, shaded by the view's light and cut by the view's plane
// as the plane words ask. It supplies the pass over the zones and the three
// ways a face enters the list (a whole face, a face clipped by the plane,
// the section of a zone), which the items that colour faces by a value
// extend: their values reach the vertices through GpValue.
#pragma once

#include <cstdint>

#include "base/color.h"
#include "base/matrix.h"
#include "plot/face_list.h"
#include "plot/zone_set_items.h"

class GridPoint;
class ModelView;
class Zone;

class ZonePlotItem : public ZoneSetPlotItem {
 public:
  ZonePlotItem(ViewPort* owner, int32_t typeId, uint32_t colourCount);

  void Draw(int32_t changeMask) override;
  void Copy(const PlotItemBase& other) override;
  void BuildDialog(GuiDialog& dialog) override;
  int OnDialog(GuiDialog& dialog, const DialogEvent& event) override;
  void DialogChanges(const PlotItemBase& work, std::string& words) const override;
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  // A double click on a face: the model point under it becomes the last
  // picked point; the "Zone Info" box, the log line and the pick callbacks
  // (14 for button 1, 15 for button 2). 1 when a face was hit.
  int Pick(int32_t code, int32_t x, int32_t y, int32_t button) override;

  // Fills the face list.
  virtual void BuildFaces() = 0;
  // Paints one face: the outline and the labels the switches ask for.
  virtual void DrawFace(const PlotFace& face);
  // Extra legend lines.
  virtual void Legend() {}
  // The values of every zone, without faces.
  virtual void ComputeAll() {}
  // The value painted at a grid-point.
  virtual double GpValue(const GridPoint&) const { return 0.0; }
  // The value at a point inside a zone: its grid-points' values weighted
  // by inverse distance.
  virtual double SampleValue(const Zone& zone, const Vec3& point) const;

  // Whether a device point lies inside the face's projected outline.
  bool HitFace(const PlotFace& face, double x, double y);

  const FaceList& Faces() const { return faces_; }
  bool Outline() const { return outline_; }
  const Color& OutlineColor() const { return outlineColor_; }
  bool GpNumbers() const { return gpnum_; }
  bool GpPositions() const { return gppos_; }
  bool Shade() const { return shade_; }
  bool Fast() const { return fast_; }
  const String& Name() const { return name_; }

 protected:
  // The back-face test and the acceptance of a whole zone face: false when
  // it faces away from the eye or lies behind it or outside the window;
  // else its depth range and outward normal at the drawn positions.
  bool PrepareZoneFace(const Zone& zone, int face, double& nearDepth, double& farDepth, Vec3& normal);
  // Whether a polygon of model points lies in front of the eye and within
  // the view window; its depth range.
  bool Accept(const Vec3* points, int count, double& nearDepth, double& farDepth);
  // The shading factor of a unit normal: the view's light, or 1 with
  // shading off.
  double LightFactor(const Vec3& normal);
  ModelView* View() const;
  // Whether the view's model runs in large strain.
  bool LargeStrain() const;

  FaceList faces_;
  bool outline_ = true;
  bool gpnum_ = false;
  bool gppos_ = false;
  bool shade_ = true;
  bool fast_ = true;
  Color outlineColor_ = colors::kNone;
  ColorRef outlineIndex_ = kNoColor;
  String name_ = "MyString";

 private:
  // The scripting arrays of PLOT EXTRACT: the value at each point (x, y, z)
  // inside a zone.
  void Sample(ViewPort& view);
  // The face list holds zone pointers: it is good only while no object has
  // left a list since it was built.
  bool built_ = false;
  uint32_t builtRemovals_ = 0;
};

class SurfacePlotItem : public ZonePlotItem {
 public:
  explicit SurfacePlotItem(ViewPort* owner) : SurfacePlotItem(owner, 281, 2) {}
  SurfacePlotItem(ViewPort* owner, int32_t typeId, uint32_t colourCount);

  String DisplayName() const override { return "Surface"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new SurfacePlotItem(owner); }
  // The pass over the zones: whole faces, and with the plane words the
  // sections and the parts in front of or behind the plane.
  void BuildFaces() override;
  // Fills the face in colour 0 (its grey on monochrome output), scaled by
  // its light factor, then outlines it.
  void DrawFace(const PlotFace& face) override;
  void ComputeAll() override;

  // A whole face that looks toward the eye.
  virtual void AddZoneFace(Zone& zone, int face);
  // The polygon where the cutting plane cuts the zone (face number 6).
  virtual void AddZoneCut(Zone& zone);
  // The part of a face on one side of the plane (2 in front, 4 behind).
  virtual void AddFaceCut(int side, Zone& zone, int face);
  // Per-zone hook of ComputeAll.
  virtual void ComputeZoneGps(Zone&) {}
};

void InstallZoneItems();
