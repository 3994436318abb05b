// Structural elements coloured by group, with a legend of the groups seen,
// and one arrow per structural node for a node quantity (velocity,
// displacement, out-of-balance force, applied force or moment).
#pragma once

#include <cstdint>
#include <string>

#include "plot/vector_items.h"

class SEL;
class SELNd;

class SELGroupPlotItem : public PlotItemBase {
 public:
  explicit SELGroupPlotItem(ViewPort* owner);
  String DisplayName() const override { return "SEL Group"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new SELGroupPlotItem(owner); }
  bool IsAffectedBy(int32_t) const override { return true; }
  void Draw(int32_t changeMask) override;
  void Copy(const PlotItemBase& other) override;
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  void BuildDialog(GuiDialog& dialog) override;
  int OnDialog(GuiDialog& dialog, const DialogEvent& event) override;
  void DialogChanges(const PlotItemBase& work, std::string& words) const override;

  // The element shrunk toward its centroid in the current pen: a filled
  // triangle or a line.
  void DrawElement(const SEL& element);
  double ShrinkFactor() const { return shrink_; }

 private:
  double shrink_ = 0.1;
};

class SELVectorPlotItem : public VectorPlotItem {
 public:
  enum Quantity : int32_t { kVelocity = 1, kDisplacement = 2, kUnbalanced = 3, kAppliedForce = 4, kAppliedMoment = 5 };
  SELVectorPlotItem(ViewPort* owner, int32_t quantity);

  String DisplayName() const override;
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new SELVectorPlotItem(owner, quantity_); }
  bool IsAffectedBy(int32_t) const override { return true; }
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  double CollectVectors() override;
  void DrawVectors() override;

  // The node's vector of the item's quantity, translational and global.
  Vec3 NodeVector(const SELNd& node) const;
  // In range and drawn inside the view.
  bool NodeSelected(const SELNd& node);
  int32_t Quantity() const { return quantity_; }

 private:
  int32_t quantity_;
  bool global_ = true;
};

void InstallSELGroupItems();
