// The table graph: chosen tables of (x, y) pairs drawn as curves in the x-y
// graph frame, each optionally windowed to a run of its entries and
// optionally with the sign of y reversed (a negative table number).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plotsel/graph_item.h"

class TablePlotItem : public GraphPlotItem {
 public:
  static constexpr int32_t kLastEntry = 1000000000;

  // One chosen table: its number (negative: y reversed), style, and the
  // first and last entry drawn (1-based).
  struct Choice {
    int32_t number = 0;
    uint8_t style = kDefault;
    int32_t begin = 1;
    int32_t end = kLastEntry;
  };

  explicit TablePlotItem(ViewPort* owner);
  String DisplayName() const override { return "Table"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new TablePlotItem(owner); }
  bool IsAffectedBy(int32_t changeMask) const override { return (changeMask & 32) != 0; }
  // The data box of the tables, the frame, a curve per table and its points.
  void Draw(int32_t changeMask) override;
  void Copy(const PlotItemBase& other) override;
  // The frame's words; a table number or name; "new", "line", "mark",
  // "both", "begin" and "end" for the last table.
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  // The chosen tables and the style of the one selected; the item's
  // controls take the ids 400 to 405.
  void BuildDialog(GuiDialog& dialog) override;
  int OnDialog(GuiDialog& dialog, const DialogEvent& event) override;
  void DialogChanges(const PlotItemBase& work, std::string& words) const override;

  const std::vector<Choice>& Chosen() const { return tables_; }

 private:
  void ShowTables(GuiDialog& dialog, int32_t selected) const;
  void ShowStyle(GuiDialog& dialog) const;
  // The style and window words of the last table.
  int ParseChoiceWord(CommandType& interp);

  std::vector<Choice> tables_;
};

void InstallGraphItems();
