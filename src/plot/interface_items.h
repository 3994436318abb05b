// The interfaces of the mechanical model in a view. InterfacePlotItem draws
// their triangular elements as outlines (the locations) or contours a node
// quantity over them (shear and normal stress, penetration, shear
// displacement) with the grid-point contour's bands and legend.
// InterfaceSlipPlotItem marks each node with a small circle coloured by its
// contact state: slipping now or in the past, or in contact or not.
#pragma once

#include <cstdint>
#include <string>

#include "plot/contour_items.h"

class InterfaceNode;

class InterfacePlotItem : public GpContourPlotItem {
 public:
  // The quantity codes.
  enum Code : uint32_t {
    kLocation = 1,
    kShearStress,
    kNormalStress,
    kPenetration,
    kShearDisplacement,
    kNormalDisplacement
  };

  explicit InterfacePlotItem(ViewPort* owner, uint32_t quantity = kLocation);

  String DisplayName() const override;
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new InterfacePlotItem(owner, quantity_); }
  bool IsAffectedBy(int32_t changeMask) const override;
  // The element-number switch shows labels as the id switch does.
  bool ShowsIds() const override { return PlotItemBase::ShowsIds() || elementNumbers_; }
  void Draw(int32_t changeMask) override;
  // The interface faces in range with their node values, and the levels.
  void BuildFaces() override;
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  // The contour's controls, then the element-number switch (id 700).
  void BuildDialog(GuiDialog& dialog) override;
  int OnDialog(GuiDialog& dialog, const DialogEvent& event) override;
  void DialogChanges(const PlotItemBase& work, std::string& words) const override;

  bool ElementNumbers() const { return elementNumbers_; }
  // The value of the item's quantity at a node.
  double NodeValue(const InterfaceNode& node) const;

 protected:
  String Title() const override;

 private:
  // The elements as closed triangles, with the labels the switches ask for.
  void DrawLocations();

  bool elementNumbers_ = false;
};

class InterfaceSlipPlotItem : public PlotItemBase {
 public:
  enum Direction : int32_t { kShear = 1, kNormal = 2 };

  explicit InterfaceSlipPlotItem(ViewPort* owner, int32_t direction = kShear);

  String DisplayName() const override;
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new InterfaceSlipPlotItem(owner, direction_); }
  bool IsAffectedBy(int32_t) const override { return true; }
  void Draw(int32_t changeMask) override;
  void List(TextOStream& out) override;
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;

  int32_t Direction() const { return direction_; }

 private:
  int32_t direction_;
};

void InstallInterfaceItems();
