// The item that draws by running a user's scripting function: whenever its
// view draws it, it runs the function, and the drawing intrinsics that the
// function calls draw into the view in model coordinates (lines,
// rectangles, polygons, circles, text; colours, pens and fonts).
#pragma once

#include <cstdint>
#include <vector>

#include "plot/plot_item.h"

class ZoltSymbol;
class ZoltValue;

class ZoltPlotItem : public PlotItemBase {
 public:
  explicit ZoltPlotItem(ViewPort* owner, ZoltSymbol* symbol = nullptr);
  ~ZoltPlotItem() override;

  // "Zolt: name", or "Zolt..." without a function.
  String DisplayName() const override;
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new ZoltPlotItem(owner, symbol_); }
  // The function may draw anything the model holds.
  bool IsAffectedBy(int32_t) const override { return true; }
  // The legend, then the function's run with this item current.
  void Draw(int32_t changeMask) override;
  void Copy(const PlotItemBase& other) override;
  // The base record, then the symbol's place in the symbol list (0: none).
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  void RemapPointers() override;

  ZoltSymbol* Symbol() const { return symbol_; }

  // The item whose function is running, null between runs.
  static ZoltPlotItem* Current();
  // Makes the item current: "Recursive ZOLT function plotting" while
  // another one is.
  static void SetCurrent(ZoltPlotItem* item);

  // One drawing operation (0 to 15) with the intrinsic's arguments.
  void DrawOperation(int code, ZoltValue* arguments);

 private:
  // Whether the symbol is still one of the scripting level's.
  bool SymbolDefined() const;
  // A point argument: a reference to a one-dimensional array of three.
  Vec3 Point(const ZoltValue& argument) const;
  // The first n points of a point-list argument (an array of 3 x m, m >= n).
  void Points(const ZoltValue& argument, int32_t n);

  ZoltSymbol* symbol_ = nullptr;
  uint32_t savedIndex_ = 0;
  // The points of the last point list.
  std::vector<Vec3> points_;
};

// The drawing intrinsics: without a current item nothing is drawn and the
// answer is 1; otherwise the view's key check, the operation, and 0.
int32_t ZoltPlotIntrinsic(int code, ZoltValue* arguments);

void InstallZoltItem();
