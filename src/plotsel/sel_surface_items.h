// The triangles of the shell-type structural elements (shells, geogrids and
// liners) as a depth-sorted list of faces: outlines, element ids and node
// positions, shading by the view's light, and a pick that reports the point
// of a face under the mouse. The contour items fill the same faces with
// bands of a value per element and node: displacements, the recovered
// stress resultants and stresses, and the coupling-spring stresses.
#pragma once

#include <cstdint>
#include <string>

#include "base/color.h"
#include "base/matrix.h"
#include "plot/contour_range.h"
#include "plot/face_list.h"
#include "plot/plot_face.h"
#include "plot/plot_item.h"

class ModelView;
class SEL;

// One drawn triangle of an element, with a value at each vertex.
class SELSurfaceFace : public PlotFace {
 public:
  static constexpr uint8_t kSELSurface = 7;
  static constexpr int kMaxSELVertices = 6;

  explicit SELSurfaceFace(SEL* element) : PlotFace(kSELSurface), element_(element) {}
  int VertexCount() const override { return count_; }
  Vec3 Position(int vertex, double) const override { return positions_[vertex]; }
  void SetValue(int vertex, double value) override { values_[vertex] = value; }
  double Value(int vertex) const override { return values_[vertex]; }
  uint32_t GpId(int) const override { return 0; }
  uint32_t ZoneId() const override;
  // The plane of the element's reference triangle, through the face's
  // first vertex (or the element's first node when the face is whole).
  bool IntersectRay(const Vec3& origin, const Vec3& direction, Vec3* out) const override;
  Vec3 Normal() const override;
  void Append(const Vec3& position, double value);
  SEL* Element() const { return element_; }
  uint8_t marker = 0;

 private:
  SEL* element_;
  uint8_t count_ = 0;
  Vec3 positions_[kMaxSELVertices];
  double values_[kMaxSELVertices] = {};
};

class SELSurfacePlotItem : public PlotItemBase {
 public:
  SELSurfacePlotItem(ViewPort* owner, int32_t typeId, uint32_t colourCount);

  String DisplayName() const override { return "SELSurface"; }
  bool IsAffectedBy(int32_t) const override { return true; }
  void Draw(int32_t changeMask) override;
  void Copy(const PlotItemBase& other) override;
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  // A double click on a face: the point under the mouse is written in the
  // view and the log and becomes the picked point; the pick callbacks run.
  int Pick(int32_t code, int32_t x, int32_t y, int32_t button) override;
  void BuildDialog(GuiDialog& dialog) override;
  int OnDialog(GuiDialog& dialog, const DialogEvent& event) override;
  void DialogChanges(const PlotItemBase& work, std::string& words) const override;

  const FaceList& Faces() const { return faces_; }
  bool Outline() const { return outline_; }
  bool Ids() const { return id_; }
  bool NodePositions() const { return nodePos_; }
  bool Shade() const { return shade_; }
  bool Fast() const { return fast_; }
  bool HitFace(const PlotFace& face, int32_t x, int32_t y) const;
  ModelView* View() const;

 protected:
  // The faces of the marked shell-type elements.
  virtual void BuildFaceList();
  virtual void DrawFace(const SELSurfaceFace& face);
  // The value of the element at its node k (0 here).
  virtual double NodeValue(const SEL& element, int k);
  void AddFace(SEL& element);
  // The part of an element cut by the view's plane on one side of it (in
  // front or behind), the values along the cut edges interpolated.
  void AddCutFace(int side, SEL& element);
  // The face's depth range from its projected points; false when it lies
  // behind the eye or wholly outside the view.
  bool ProjectFace(const Vec3* points, int count, SELSurfaceFace& face) const;
  // The shading factor of the drawn triangle; 1 without shading.
  double TriangleLight(const Vec3* triangle) const;
  void DrawNodePositions(const SELSurfaceFace& face);

  // A check box of the dialog, the field it switches and its keyword.
  struct Switch {
    int32_t id;
    bool SELSurfacePlotItem::*flag;
    const char* keyword;
    const char* text;
  };
  static const Switch kSwitches[];

  FaceList faces_;
  bool outline_ = true;
  bool id_ = false;
  bool nodePos_ = false;
  bool shade_ = true;
  bool fast_ = true;
  Color outlineColour_ = colors::kNone;
  ColorRef outlineIndex_ = -1;
  String name_ = "MyString";
};

// Contour bands of a value per element and node over the faces.
class SELContourPlotItem : public SELSurfacePlotItem {
 public:
  SELContourPlotItem(ViewPort* owner, int32_t typeId, uint32_t colourCount);

  String DisplayName() const override { return "Contour of "; }
  void Draw(int32_t changeMask) override;
  void Copy(const PlotItemBase& other) override;
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  void BuildDialog(GuiDialog& dialog) override;
  int OnDialog(GuiDialog& dialog, const DialogEvent& event) override;
  void DialogChanges(const PlotItemBase& work, std::string& words) const override;

  const ContourRange& Levels() const { return levels_; }
  double FoundMinimum() const { return foundMinimum_; }
  double FoundMaximum() const { return foundMaximum_; }

 protected:
  void BuildFaceList() override;
  void DrawFace(const SELSurfaceFace& face) override;

  ContourRange levels_;
  double foundMinimum_ = 0.0;
  double foundMaximum_ = 0.0;
};

// Node displacements, stress resultants, stresses and principal stresses
// of shells, geogrids and liners. Codes 1-4 are the displacement magnitude
// and components; 5-12 the resultants, 13-18 the stresses and 19-21 the
// principal stresses, which the item recovers when they are missing or
// were recovered at another depth.
class SELResponseContourPlotItem : public SELContourPlotItem {
 public:
  SELResponseContourPlotItem(ViewPort* owner, uint32_t code);

  String DisplayName() const override;
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new SELResponseContourPlotItem(owner, code_); }
  void Draw(int32_t changeMask) override;
  void Copy(const PlotItemBase& other) override;
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  void BuildDialog(GuiDialog& dialog) override;
  int OnDialog(GuiDialog& dialog, const DialogEvent& event) override;
  void DialogChanges(const PlotItemBase& work, std::string& words) const override;

  uint32_t Code() const { return code_; }
  double DepthFactor() const { return depthFactor_; }
  bool Valid() const { return valid_; }
  bool SurfaceSystems() const { return surfSys_; }
  bool Regenerate() const { return regen_; }
  const Vec3& SurfX() const { return surfX_; }

 protected:
  double NodeValue(const SEL& element, int k) override;

 private:
  bool NeedsResponses() const { return code_ > 4; }
  bool NeedsStresses() const { return code_ >= 13; }
  // Marks the shell-type elements in range and runs the recoveries that
  // their values need; false with the reason when they cannot be had.
  bool EnsureResponses(String& message);
  // The surface system of every marked node as a triad in the outline
  // colour; a node without one as a dot.
  void DrawSurfaceSystems();
  // The first global axis that no element in range has along its normal.
  void ChooseSurfX();

  uint32_t code_;
  bool surfSys_ = true;
  double depthFactor_ = 1.0;
  bool regen_ = false;
  Vec3 surfX_{1.0, 0.0, 0.0};
  bool valid_ = true;
  bool chooseSurfX_ = false;
};

// The stress in the coupling springs of geogrids (type 71: code 1 stress,
// 2 yield) or liners (type 72: code 1 normal stress, 2 shear stress,
// 3 shear yield), or the nodes whose springs yield now or yielded.
class SELCouplingPlotItem : public SELContourPlotItem {
 public:
  SELCouplingPlotItem(ViewPort* owner, int32_t typeId, uint32_t code);

  String DisplayName() const override;
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new SELCouplingPlotItem(owner, TypeId(), code_); }
  void Draw(int32_t changeMask) override;
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;

  uint32_t Code() const { return code_; }
  bool Liner() const { return TypeId() == 72; }
  bool Yield() const { return code_ == (Liner() ? 3u : 2u); }

 protected:
  double NodeValue(const SEL& element, int k) override;

 private:
  uint32_t code_;
};

void InstallSELSurfaceItems();
