// The solid body of BODY in a view, before it is turned into zones: a
// sketch of its outer faces with their zoning lines (faces turned away left
// out), the same without that culling, only the edges of the outer faces,
// or the whole zoning lattice of every cell.
#pragma once

#include <cstdint>

#include "plot/plot_item.h"

class BodyPlotItem : public PlotItemBase {
 public:
  explicit BodyPlotItem(ViewPort* owner);

  String DisplayName() const override;
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new BodyPlotItem(owner); }
  void Draw(int32_t changeMask) override;
  int Parse(CommandType& interp) override;
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;

  bool FaceFlag() const { return face_; }
  bool BoundaryFlag() const { return boundary_; }
  bool GridFlag() const { return grid_; }

 private:
  void DrawCells();
  // An outer face by the face-edge or the face-grid rule.
  void DrawFace(int32_t face, int32_t sign, bool cull);

  bool face_ = false;
  bool boundary_ = false;
  bool grid_ = false;
};

void InstallBodyItem();
