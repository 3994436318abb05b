// The items of recorded histories: the history graph, the chosen histories
// as curves against the step or against another history in the x-y graph
// frame; and the history locations, the number of each history written in
// the model view where it is recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plotsel/graph_item.h"
#include "zolt/history.h"

class HistoryPlotItem : public GraphPlotItem {
 public:
  explicit HistoryPlotItem(ViewPort* owner);
  String DisplayName() const override { return "History"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new HistoryPlotItem(owner); }
  bool IsAffectedBy(int32_t changeMask) const override { return (changeMask & 16) != 0; }
  // The histories may have gone: the selection keeps those still there.
  void Notify(int32_t value) override;
  // The samples' extent, the frame, a curve per history and its points
  // (in one pass in colour, lines and then marks on monochrome), and the
  // legend with the quantity on the x axis.
  void Draw(int32_t changeMask) override;
  void Copy(const PlotItemBase& other) override;
  // The frame's words, the selection's words and history numbers, then
  // "line", "mark" or "both" for the last history.
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  void RemapPointers() override;
  // The entries and their styles and signs, and the x quantity; the
  // item's controls take the ids 400 to 413.
  void BuildDialog(GuiDialog& dialog) override;
  int OnDialog(GuiDialog& dialog, const DialogEvent& event) override;
  void DialogChanges(const PlotItemBase& work, std::string& words) const override;

  const HistorySelection& Selection() const { return selection_; }

 private:
  void ShowEntries(GuiDialog& dialog, int32_t selected) const;
  void ShowEntry(GuiDialog& dialog) const;
  void ShowVersus(GuiDialog& dialog) const;

  HistorySelection selection_;
  History* lastVersus_ = nullptr;  // the versus history while the dialog has "Step"
};

class HistoryLocationPlotItem : public PlotItemBase {
 public:
  explicit HistoryLocationPlotItem(ViewPort* owner);
  String DisplayName() const override { return "History Location"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new HistoryLocationPlotItem(owner); }
  bool IsAffectedBy(int32_t changeMask) const override { return (changeMask & 32) != 0; }
  // The number of every chosen history that has a position, in range and
  // on the chosen side of the cutting plane, written at that position.
  void Draw(int32_t changeMask) override;
  void Copy(const PlotItemBase& other) override;
  // "all" chooses every history; a non-negative number adds one.
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  // The chosen histories; the controls take the ids 400 to 402.
  void BuildDialog(GuiDialog& dialog) override;
  int OnDialog(GuiDialog& dialog, const DialogEvent& event) override;
  void DialogChanges(const PlotItemBase& work, std::string& words) const override;

  const std::vector<uint32_t>& Chosen() const { return ids_; }

 private:
  std::vector<uint32_t> ids_;  // empty: every history
};

void InstallHistoryItems();
