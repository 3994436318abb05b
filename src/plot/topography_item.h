// The GENERATE geometry in a view: the surface triangles as outlines,
// optionally filled and shaded, with a triad on each and its surface id;
// in volume mode first the triangles of every volume, each volume in a
// colour of its own.
#pragma once

#include <cstdint>
#include <string>

#include "plot/plot_item.h"

class GenTriangle;

class TopographyPlotItem : public PlotItemBase {
 public:
  enum Kind : int32_t { kSurfaces = 1, kVolumes = 2 };

  explicit TopographyPlotItem(ViewPort* owner, int32_t kind = kSurfaces);

  String DisplayName() const override;
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new TopographyPlotItem(owner); }
  bool IsAffectedBy(int32_t changeMask) const override;
  void Draw(int32_t changeMask) override;
  // The common words, then "fill", "shade", "normal", "showid" with a
  // switch, "surfid" with a number and "name" with a text.
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  // The switches, the surface id and the name; ids 600 to 605.
  void BuildDialog(GuiDialog& dialog) override;
  int OnDialog(GuiDialog& dialog, const DialogEvent& event) override;
  void DialogChanges(const PlotItemBase& work, std::string& words) const override;

  int32_t Kind() const { return kind_; }
  bool Fill() const { return fill_; }
  bool Shade() const { return shade_; }
  bool Normals() const { return normal_; }
  bool ShowSurfaceIds() const { return showId_; }
  int32_t SurfaceId() const { return surfaceId_; }
  const String& SurfaceName() const { return name_; }

 private:
  // Whether a surface triangle passes the name, surface id and range filters.
  bool Chosen(const GenTriangle& triangle) const;
  // One surface triangle: its fill, outline, triad and id as switched on.
  void DrawSurfaceTriangle(const GenTriangle& triangle);

  bool fill_ = false;
  bool shade_ = false;
  bool normal_ = true;
  int32_t surfaceId_ = 0;
  int32_t kind_;
  String name_;
  bool showId_ = false;
};

void InstallTopographyItem();
