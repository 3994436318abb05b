// What every structural-element plot item shares: where a node is drawn,
// whether an element can be seen, the distortion legend line, the item
// types made from several command words, and the diagram base: a quantity
// drawn along two-node elements as a band whose half-width follows the
// value and whose colour tells its sign.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/matrix.h"
#include "base/string.h"
#include "plot/plot_item.h"

class GuiMenu;
class SEL;
class SELNd;
class SELSettings;
struct MenuRecord;

// The structural elements of the model the item's view draws.
SELSettings& PlotSELs(const PlotItemBase& item);
// The magnification factor a new item of the view starts with: 1 in
// large-strain mode, else 0.
double InitialSELMagfac(ViewPort* owner);
// Where the item draws a node: its reference position (small strain) or its
// current position less its displacement (large strain), plus the item's
// magnification factor times the displacement. No node: the largest double
// in each component.
Vec3 SELNodePlotPos(const PlotItemBase& item, const SELNd* node);
// Whether the element's drawn nodes have a bounding box that reaches into
// the item's view.
bool SELPlotElementVisible(PlotItemBase& item, const SEL& element);
// Whether the subject lies in the item's range (an empty range holds everything).
bool InSELRange(PlotItemBase& item, const LocatedObject* subject);
// The width of the item's visible view extent (0 without a window).
double SELViewWidth(const PlotItemBase& item);
// "  Exaggerated Grid Distortion " unless the item draws the true shape:
// magfac 1 in large-strain mode, 0 in small-strain mode.
void SELDistortionLegend(PlotItemBase& item);

// Reads the keyword lists in turn from the position; the 1-based word
// number of each list goes to `numbers`. False when a word does not match:
// the position is then left on that word, or, when the line ended, on the
// last word read, so that the view reports the incomplete phrase there
// (never before `phraseStart`, the phrase's first word; by default where
// the lists begin).
bool MatchSELWords(CommandType& interp, int& position, std::initializer_list<const char*> lists, int* numbers = nullptr,
                   int phraseStart = -1);

// The type of a structural-element item: its words are read by `read`
// (null when they are not the item's), each menu id stands for a code of
// the item, and its menu entries join a view's Add menu.
class SELItemType : public PlotItemType {
 public:
  struct MenuCode {
    int32_t menu;
    int32_t code;
  };
  using Read = PlotItemBase* (*)(CommandType& interp, int& position, ViewPort& view);
  using Make = PlotItemBase* (*)(ViewPort* owner, int32_t code);

  SELItemType(int32_t typeId, Read read, Make make, int32_t code, std::initializer_list<MenuCode> menus,
              const MenuRecord* menu)
      : PlotItemType(typeId, "", 0), read_(read), make_(make), code_(code), menus_(menus), menu_(menu) {}
  PlotItem* CreateFromCommand(CommandType& interp, int& position, ViewPort& view) override;
  PlotItem* CreateFromMenu(int32_t id, ViewPort& view) override;
  PlotItemBase* NewInstance(ViewPort* owner) const override { return make_(owner, code_); }
  void AddMenuItems(GuiMenu& menu) override;

 private:
  Read read_;
  Make make_;
  int32_t code_;
  std::vector<MenuCode> menus_;
  const MenuRecord* menu_;
};

class SELDiagramPlotItem : public PlotItemBase {
 public:
  SELDiagramPlotItem(ViewPort* owner, int32_t typeId);

  void SetCaptions(const String& positive, const String& negative);
  const String& PositiveCaption() const { return positive_; }
  const String& NegativeCaption() const { return negative_; }

  // Legend, the drawing factor (when the change concerns the item), the
  // bands and the maximum drawn.
  void Draw(int32_t changeMask) override;
  bool IsAffectedBy(int32_t) const override { return true; }
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  void List(TextOStream& out) override { PlotItemBase::List(out); }

  // The largest magnitude the item would draw.
  virtual double FindMaximum() = 0;
  // Every segment, through DrawDiagram.
  virtual void DrawAll() = 0;
  virtual void DrawDistortionLegend() {}

  // The band of one segment between two model points with the values at
  // its ends: one quadrilateral for values of one sign, two triangles
  // meeting at the interpolated zero when the sign changes.
  void DrawDiagram(const Vec3& end1, const Vec3& end2, double a, double b);
  // Whether the element's two drawn nodes have a bounding box in the view.
  bool SegmentVisible(const SEL& element);

  // The caption boxes, the drawing factor and the bands, without the
  // heading lines.
  void DrawBands(int32_t changeMask);

  double DrawFactor() const { return drawFactor_; }
  double DrawnMaximum() const { return drawnMaximum_; }

  // The larger of a maximum and a value's magnitude; a value that is not a
  // finite number leaves the maximum as it is.
  static double Larger(double maximum, double value) {
    return std::isfinite(value) ? std::max(maximum, std::fabs(value)) : maximum;
  }

 protected:
  double drawFactor_ = 0.0;
  double drawnMaximum_ = 0.0;
  // The current drawing met an end value that is not a finite number.
  bool undefined_ = false;
  String positive_ = "positive";
  String negative_ = "negative";
};

// The two-node elements of one type that a diagram draws: in the item's
// range and visible.
std::vector<SEL*> SELDiagramElements(SELDiagramPlotItem& item, int32_t type);
