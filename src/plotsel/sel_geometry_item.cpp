#include "plotsel/sel_geometry_item.h"

#include "base/app.h"
#include "base/command.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "plot/triad.h"
#include "plotsel/sel_diagram_item.h"
#include "sel/sel.h"
#include "sel/sel_link.h"
#include "sel/sel_node.h"
#include "sel/sel_settings.h"
#include "view/gui_menu.h"
#include "view/view_port.h"
#include "view/view_window.h"

SELGeometryPlotItem::SELGeometryPlotItem(ViewPort* owner) : PlotItemBase(owner, 50, 16) {
  SetKeywordFlags(kScale | kRange | kMagfac);
  scale_ = 0.02;
  magfac_ = InitialSELMagfac();
}

SELGeometryPlotItem::SELGeometryPlotItem(ViewPort* owner, int32_t kind, bool on) : SELGeometryPlotItem(owner) {
  node_ = link_ = shell_ = geogrid_ = liner_ = beam_ = pile_ = cable_ = false;
  outline_ = fill_ = false;
  switch (kind) {
    case kCableSEL:
      cable_ = on;
      break;
    case kPileSEL:
      pile_ = on;
      break;
    case kBeamSEL:
      beam_ = on;
      break;
    case kShellSEL:
      shell_ = on;
      break;
    case kGeogridSEL:
      geogrid_ = on;
      break;
    case kLinerSEL:
      liner_ = on;
      break;
    default:
      break;
  }
  outline_ = true;
}

bool SELGeometryPlotItem::Shows(int32_t type) const {
  switch (type) {
    case kShellSEL:
      return shell_;
    case kGeogridSEL:
      return geogrid_;
    case kLinerSEL:
      return liner_;
    case kBeamSEL:
      return beam_;
    case kPileSEL:
      return pile_;
    case kCableSEL:
      return cable_;
    default:
      return false;
  }
}

void SELGeometryPlotItem::Copy(const PlotItemBase& other) {
  PlotItemBase::Copy(other);
  auto* o = dynamic_cast<const SELGeometryPlotItem*>(&other);
  if (!o) return;
  shrink_ = o->shrink_;
  node_ = o->node_;
  link_ = o->link_;
  shell_ = o->shell_;
  geogrid_ = o->geogrid_;
  liner_ = o->liner_;
  beam_ = o->beam_;
  pile_ = o->pile_;
  cable_ = o->cable_;
  outline_ = o->outline_;
  fill_ = o->fill_;
  nodeSys_ = o->nodeSys_;
  selSys_ = o->selSys_;
  surfSys_ = o->surfSys_;
  cid_ = o->cid_;
  nodePos_ = o->nodePos_;
}

namespace {
enum class GeometryWord {
  kShrink,
  kNode,
  kNodeSys,
  kSelSys,
  kSurfSys,
  kCid,
  kLink,
  kShell,
  kGeogrid,
  kLiner,
  kBeam,
  kPile,
  kCable,
  kOutline,
  kFill,
  kId,
  kNodePos
};
const KeywordTable<GeometryWord> kGeometryWords{
    {"shrinkfac", GeometryWord::kShrink}, {"node", GeometryWord::kNode},
    {"nodesys", GeometryWord::kNodeSys},  {"selsys", GeometryWord::kSelSys},
    {"surfsys", GeometryWord::kSurfSys},  {"cid", GeometryWord::kCid},
    {"link", GeometryWord::kLink},        {"shell", GeometryWord::kShell},
    {"geogrid", GeometryWord::kGeogrid},  {"liner", GeometryWord::kLiner},
    {"beam", GeometryWord::kBeam},        {"pile", GeometryWord::kPile},
    {"cable", GeometryWord::kCable},      {"outline", GeometryWord::kOutline},
    {"fill", GeometryWord::kFill},        {"id", GeometryWord::kId},
    {"nodepos", GeometryWord::kNodePos}};
}  // namespace

int SELGeometryPlotItem::Parse(CommandType& interp) {
  const int code = PlotItemBase::Parse(interp);
  if (code == 0) return 0;
  GeometryWord word = GeometryWord::kShrink;
  if (interp.MatchKeyword(kGeometryWords, word) != 0) return code;
  if (word == GeometryWord::kShrink) {
    shrink_ = std::max(std::min(interp.GetReal(), 1.0), 0.0);
    return 0;
  }
  const bool on = interp.GetBool();
  switch (word) {
    case GeometryWord::kNode:
      node_ = on;
      if (on) link_ = false;
      break;
    case GeometryWord::kNodeSys:
      nodeSys_ = on;
      if (on) selSys_ = surfSys_ = false;
      break;
    case GeometryWord::kSelSys:
      selSys_ = on;
      if (on) nodeSys_ = surfSys_ = false;
      break;
    case GeometryWord::kSurfSys:
      surfSys_ = on;
      if (on) nodeSys_ = selSys_ = false;
      break;
    case GeometryWord::kCid:
      cid_ = on;
      if (on) SetShowIds(false);
      break;
    case GeometryWord::kLink:
      link_ = on;
      if (on) node_ = false;
      break;
    case GeometryWord::kShell:
      shell_ = on;
      break;
    case GeometryWord::kGeogrid:
      geogrid_ = on;
      break;
    case GeometryWord::kLiner:
      liner_ = on;
      break;
    case GeometryWord::kBeam:
      beam_ = on;
      break;
    case GeometryWord::kPile:
      pile_ = on;
      break;
    case GeometryWord::kCable:
      cable_ = on;
      break;
    case GeometryWord::kOutline:
      outline_ = on;
      break;
    case GeometryWord::kFill:
      fill_ = on;
      break;
    case GeometryWord::kId:
      SetShowIds(on);
      if (ShowsIds()) cid_ = false;
      break;
    case GeometryWord::kNodePos:
      if (node_) nodePos_ = on;
      break;
    default:
      break;
  }
  return 0;
}

void SELGeometryPlotItem::List(TextOStream& out) {
  PlotItemBase::List(out);
  auto onOff = [](bool on) { return on ? "On" : "Off"; };
  out << "          cid : " << onOff(cid_) << "\n";
  out << "           id : " << onOff(ShowsIds()) << "\n";
  out << "    shrinkfac : " << shrink_ << "\n";
  out << "       selsys : " << onOff(selSys_) << "\n";
  out << "      nodesys : " << onOff(nodeSys_) << "\n";
  out << "      surfsys : " << onOff(surfSys_) << "\n";
  out << "         node : " << onOff(node_) << "\n";
  out << "      nodepos : " << onOff(nodePos_) << "\n";
  out << "         link : " << onOff(link_) << "\n";
  out << "        shell : " << onOff(shell_) << "\n";
  out << "      geogrid : " << onOff(geogrid_) << "\n";
  out << "        liner : " << onOff(liner_) << "\n";
  out << "         beam : " << onOff(beam_) << "\n";
  out << "         pile : " << onOff(pile_) << "\n";
  out << "        cable : " << onOff(cable_) << "\n";
  out << "      outline : " << onOff(outline_) << "\n";
  out << "         fill : " << onOff(fill_) << "\n";
}

void SELGeometryPlotItem::Save(SaveStream& s) const {
  PlotItemBase::Save(s);
  s.WriteF64(shrink_);
  for (bool flag : {node_, link_, shell_, geogrid_, liner_, beam_, pile_, cable_, outline_, fill_, nodeSys_, selSys_,
                    surfSys_, cid_, nodePos_})
    s.WriteU8(flag ? 1 : 0);
}

void SELGeometryPlotItem::Restore(SaveStream& s) {
  PlotItemBase::Restore(s);
  shrink_ = CurrentRestoreVersions().program < 310 ? double(s.ReadF32()) : s.ReadF64();
  for (bool* flag : {&node_, &link_, &shell_, &geogrid_, &liner_, &beam_, &pile_, &cable_, &outline_, &fill_, &nodeSys_,
                     &selSys_, &surfSys_, &cid_, &nodePos_})
    *flag = s.ReadU8() != 0;
}

// ---------------------------------------------------------------------------
// Drawing

void SELGeometryPlotItem::SetLabelFont(double factor) {
  ViewWindow* w = Window();
  if (!w) return;
  const PixelSize size = w->Size();
  FontDesc font(int32_t(factor * scale_ * size.width), int32_t(factor * scale_ * size.height), 0, 0);
  font.faceName = "Arial";
  w->SetFont(font, &state_);
}

void SELGeometryPlotItem::Label(const DVect2& at, int32_t number, uint32_t colour) {
  SetPen(GetColorIndex(colour));
  state_.SetTextAlign(1, 1);
  Window()->TextAt(at, IntToString(number), &state_);
}

void SELGeometryPlotItem::Draw(int32_t changeMask) {
  DrawLegend(changeMask);
  SELDistortionLegend(*this);
  ViewWindow* w = Window();
  if (!w) return;
  size_ = SELViewWidth(*this) * scale_;
  state_.SetPen(LineStyle());
  state_.SetPenWidth(0);
  if (ShowsIds() || cid_ || nodePos_) {
    SetLabelFont(0.7);
    state_.SetTextAlign(1, 1);
  }
  SELSettings& sels = PlotSELs();
  if (node_)
    for (SELNd* node : sels.nodes) {
      owner_->PollKey();
      if (InSELRange(*this, node)) DrawNode(*node);
    }
  if (link_)
    for (SELLink* link : sels.links) {
      owner_->PollKey();
      if (InSELRange(*this, link)) DrawLink(*link);
    }
  for (int32_t type : {kShellSEL, kGeogridSEL, kLinerSEL, kBeamSEL, kPileSEL, kCableSEL}) {
    if (!Shows(type)) continue;
    for (SEL* s : sels.elements) {
      if (s->Type() != type) continue;
      owner_->PollKey();
      if (!InSELRange(*this, s)) continue;
      if (IsShellType(type)) {
        if (outline_) DrawElement(*s, false);
        if (fill_) DrawElement(*s, true);
      } else {
        DrawElement(*s, false);
      }
      if (selSys_) DrawSelSys(*s);
    }
  }
  if (nodeSys_ || surfSys_)
    for (SELNd* node : sels.nodes) {
      owner_->PollKey();
      if (!InSELRange(*this, node)) continue;
      if (nodeSys_)
        DrawTriad(SELNodePlotPos(node, magfac_), size_, node->GetLsysAxis(1), node->GetLsysAxis(2),
                  node->GetLsysAxis(3));
      else
        DrawSurfSys(*node);
    }
}

void SELGeometryPlotItem::DrawElement(const SEL& element, bool fill) {
  Vec3 p[SEL::kMaxNodes];
  const int n = element.NodeCount();
  if (n <= 0) return;
  Vec3 c;
  for (int k = 0; k < n; ++k) {
    p[k] = SELNodePlotPos(element.Node(k), magfac_);
    c += p[k];
  }
  c = c * (1.0 / n);
  for (int k = 0; k < n; ++k) p[k] = p[k] + (c - p[k]) * shrink_;
  switch (element.Type()) {
    case kShellSEL:
    case kLinerSEL:
    case kGeogridSEL:
      if (fill) {
        SetPen(GetColorIndex(4));
        Window()->FillPolygon(p, n, &state_);
      } else {
        SetPen(GetColorIndex(3));
        DrawPolyline(p, n, true);
      }
      break;
    case kBeamSEL:
    case kPileSEL:
    case kCableSEL:
      SetPen(GetColorIndex(element.Type() == kBeamSEL ? 5 : element.Type() == kPileSEL ? 6 : 7));
      DrawModelLine(p[0], p[n - 1]);
      break;
    default:
      break;
  }
  if (ShowsIds() || cid_) Label(ToScreen(c), ShowsIds() ? element.Id() : element.Cid(), 0);
}

void SELGeometryPlotItem::DrawNode(const SELNd& node) {
  SetPen(GetColorIndex(1));
  const DVect2 at = ToScreen(SELNodePlotPos(&node, magfac_));
  Window()->DrawCircle(at, size_, &state_);
  if (cid_ || ShowsIds()) Label(at, node.Id(), 1);
  if (nodePos_) DrawNodePos(node);
}

void SELGeometryPlotItem::DrawLink(const SELLink& link) {
  if (!link.Source()) return;
  SetPen(GetColorIndex(2));
  const DVect2 at = ToScreen(SELNodePlotPos(link.Source(), magfac_));
  Window()->DrawCircle(at, size_, &state_);
  if (cid_ || ShowsIds()) Label(at, link.Id(), 0);
}

void SELGeometryPlotItem::DrawNodePos(const SELNd& node) {
  SetLabelFont(1.0);
  SetPen(GetColorIndex(1));
  if (node.Id() != 0) {
    const Vec3 p = SELNodePlotPos(&node, magfac_);
    auto fixed = [](double v) { return DoubleToString(v, 2, 3, 0).str(); };
    state_.SetTextAlign(state_.VerticalAlign(), 1);
    Window()->TextAt(ToScreen(p), String("( " + fixed(p.x) + ", " + fixed(p.y) + ", " + fixed(p.z) + " ) "), &state_);
    state_.SetTextAlign(state_.VerticalAlign(), 0);
  }
  SetLabelFont(1.0);
}

void SELGeometryPlotItem::DrawSelSys(const SEL& element) {
  const int n = element.NodeCount();
  if (n <= 0) return;
  Vec3 c;
  for (int k = 0; k < n; ++k) c += SELNodePlotPos(element.Node(k), magfac_);
  DrawTriad(c * (1.0 / n), size_, element.LocalAxis(1), element.LocalAxis(2), element.LocalAxis(3));
}

void SELGeometryPlotItem::DrawSurfSys(const SELNd& node) {
  const Vec3 at = SELNodePlotPos(&node, magfac_);
  if (node.SurfaceValid()) {
    DrawTriad(at, size_, node.GetSsysAxis(1), node.GetSsysAxis(2), node.GetSsysAxis(3));
    return;
  }
  SetPen(ForegroundIndex(), false);
  Window()->FillCircle(ToScreen(at), size_, &state_);
}

void SELGeometryPlotItem::DrawTriad(const Vec3& origin, double length, const Vec3& a1, const Vec3& a2, const Vec3& a3) {
  ::DrawTriad(*this, origin, length, a1, a2, a3);
}

// ---------------------------------------------------------------------------
// The type

namespace {

const MenuRecord kGeometryEntries[] = {
    {4263, "~All..."},   {4264, "~Cable..."},   {4265, "~Pile..."},  {4266, "~Beam..."},
    {4267, "~Shell..."}, {4660, "~Geogrid..."}, {4661, "~Liner..."}, {}};
const MenuRecord kGeometryMenu[] = {{4206, "~Geometry", 0, 0, kGeometryEntries}, {}};
const MenuRecord kGeometryRoot[] = {{4205, "~Structural Elements", 0, 0, kGeometryMenu}, {}};

// Code 0: every kind; a SEL type code: that kind only, shown.
PlotItemBase* MakeGeometry(ViewPort* owner, int32_t code) {
  if (code == 0) return new SELGeometryPlotItem(owner);
  return new SELGeometryPlotItem(owner, code, true);
}

PlotItemBase* ReadGeometry(CommandType& interp, int& position, ViewPort& view) {
  if (!MatchSELWords(interp, position, {"SEL ", "geometry "})) return nullptr;
  static const int32_t kKinds[] = {kCableSEL, kPileSEL, kBeamSEL, kShellSEL, kGeogridSEL, kLinerSEL};
  int kind = 0;
  if (interp.MatchKeyword("cable pile beam shell geogrid liner ", kind, &position) != CommandType::kOk)
    return new SELGeometryPlotItem(&view);
  int onOff = 0;
  const bool on = interp.MatchKeyword("on off ", onOff, &position) != CommandType::kOk || onOff != 2;
  return new SELGeometryPlotItem(&view, kKinds[kind - 1], on);
}

}  // namespace

void InstallSELGeometryItem() {
  static SELItemType geometry(50, ReadGeometry, MakeGeometry, 0,
                              {{4263, 0},
                               {4264, kCableSEL},
                               {4265, kPileSEL},
                               {4266, kBeamSEL},
                               {4267, kShellSEL},
                               {4660, kGeogridSEL},
                               {4661, kLinerSEL}},
                              kGeometryRoot);
}
