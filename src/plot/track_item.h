// The particles of particle tracking in a view: each particle's tail as a
// polyline through its recorded track points and its head as a small cross
// at its latest point.
#pragma once

#include <cstdint>
#include <string>

#include "plot/plot_item.h"

class TrackPlotItem : public PlotItemBase {
 public:
  explicit TrackPlotItem(ViewPort* owner, bool tails = false, bool heads = false);

  String DisplayName() const override { return "Particle Track"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new TrackPlotItem(owner); }
  bool IsAffectedBy(int32_t changeMask) const override { return (uint32_t(changeMask) & (1u << 26)) != 0; }
  void Draw(int32_t changeMask) override;
  // The common words, then "head" or "tail" with an optional switch (on
  // when none follows).
  int Parse(CommandType& interp) override;
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  void BuildDialog(GuiDialog& dialog) override;
  int OnDialog(GuiDialog& dialog, const DialogEvent& event) override;
  void DialogChanges(const PlotItemBase& work, std::string& words) const override;

  bool Tails() const { return tails_; }
  bool Heads() const { return heads_; }

 private:
  bool tails_;
  bool heads_;
};

void InstallTrackItem();
