// The structural elements themselves: shell-type triangles as outlines or
// filled, beams, piles and cables as lines, nodes as small circles, links
// as circles at their source nodes, coordinate triads of the node, element
// and surface systems, and id and position labels. Every element is drawn
// shrunk toward its centroid.
#pragma once

#include <cstdint>
#include <string>

#include "base/matrix.h"
#include "plot/plot_item.h"

class SEL;
class SELLink;
class SELNd;

class SELGeometryPlotItem : public PlotItemBase {
 public:
  // Every kind shown.
  explicit SELGeometryPlotItem(ViewPort* owner);
  // One kind only (a SEL type code), shown or not.
  SELGeometryPlotItem(ViewPort* owner, int32_t kind, bool on);

  String DisplayName() const override { return "SEL Geometry"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new SELGeometryPlotItem(owner); }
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

  void DrawNode(const SELNd& node);
  void DrawLink(const SELLink& link);
  // The element shrunk toward its centroid, as an outline or filled, and its label.
  void DrawElement(const SEL& element, bool fill);
  void DrawSelSys(const SEL& element);
  void DrawSurfSys(const SELNd& node);
  void DrawNodePos(const SELNd& node);
  // A triad at the origin with the axes, through the item's drawing state.
  void DrawTriad(const Vec3& origin, double length, const Vec3& a1, const Vec3& a2, const Vec3& a3);

  // Whether elements of the type code are shown.
  bool Shows(int32_t type) const;
  double ShrinkFactor() const { return shrink_; }
  bool Node() const { return node_; }
  bool Link() const { return link_; }
  bool NodeSys() const { return nodeSys_; }
  bool SelSys() const { return selSys_; }
  bool SurfSys() const { return surfSys_; }
  bool Cid() const { return cid_; }
  bool NodePos() const { return nodePos_; }
  bool Outline() const { return outline_; }
  bool Fill() const { return fill_; }

 private:
  // A check box of the dialog and the field it switches.
  struct Switch {
    int32_t id;
    bool SELGeometryPlotItem::*flag;
    const char* keyword;
  };
  static const Switch kSwitches[];
  // Switches a field; on, it clears the fields that exclude it: node and
  // link, the three systems, the component and element ids.
  void Toggle(bool SELGeometryPlotItem::*flag);

  // The label font: Arial, `factor` times the scale of the window's size.
  void SetLabelFont(double factor);
  // A number at a view point in the colour entry, centred.
  void Label(const DVect2& at, int32_t number, uint32_t colour);

  double shrink_ = 0.1;
  bool node_ = true;
  bool link_ = false;
  bool shell_ = true;
  bool geogrid_ = true;
  bool liner_ = true;
  bool beam_ = true;
  bool pile_ = true;
  bool cable_ = true;
  bool outline_ = true;
  bool fill_ = false;
  bool nodeSys_ = false;
  bool selSys_ = false;
  bool surfSys_ = false;
  bool cid_ = false;
  bool nodePos_ = false;
  // The marker size of the drawing under way: the view's width times the scale.
  double size_ = 0.0;
};

void InstallSELGeometryItem();
