// The functions on structural elements (codes 5200-5387): those of every
// element, of beams, cables and piles, and the older sel_ names. The
// shell-type handlers are in sel_zolt_shells.cpp.
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "base/except.h"
#include "model/model.h"
#include "sel/beam_sel.h"
#include "sel/cable_sel.h"
#include "sel/pile_sel.h"
#include "sel/sel_settings.h"
#include "selcmd/sel_zolt.h"

namespace {

// Reads, changes and deletes structural elements on behalf of ZOLT scripts. The table at the end
// ties a function's name and code to its argument count, the element type it needs and a get and a
// set handler. Before a handler runs, the set in sel_zolt.cpp has turned the first argument into a
// live object and compared its type with the table, so the handlers downcast without a test of
// their own. They take the further arguments through range checks, mostly 1-based, and leave the
// result in the call's value; a set handler takes its new value from the same place. No handler
// keeps state between calls.
[[noreturn]] void Fail(const std::string& text) { throw QJExcept(String(text.c_str())); }

// ---------------------------------------------------------------------------
// Every element

void Cid(SelZoltCall& c) { c.ReturnInt(c.Element().Cid()); }
// Answers with the 1-based position of the node in the element, or 0 when the element is not
// connected to it. With nodes of ids 12 and 7, asking for 7 returns 2 and asking for 9 returns 0.
void Conn(SelZoltCall& c) {
  const SEL& e = c.Element();
  // The id is only compared, so the whole integer range is accepted and an unknown id is no error.
  const int32_t id = c.Int(1, kZoltIntMin, kZoltIntMax);
  // A node slot may be empty, hence the pointer test before its id is read. The first match ends
  // the search.
  for (int k = 0; k < e.NodeCount(); ++k)
    if (e.Node(k) && e.Node(k)->Id() == id) return c.ReturnInt(k + 1);
  c.ReturnInt(0);
}
// The element goes, then every node that no element uses any more, with
// its link.
void Delete(SelZoltCall& c) {
  // The element is destroyed two lines below, and from there on c.object points to nothing. The
  // rest of the handler works from the lists alone and must not call c.Element() again.
  SELSettings& sels = c.sels;
  sels.elements.Delete(&c.Element());
  // The nodes are collected first and deleted together afterwards, so that the list is not changed
  // while the loop walks it.
  std::vector<SELNd*> unused;
  // UsesNode is asked after the element has left the list, else its own nodes would still count as
  // used. The walk covers the model's whole node list, so a node that had no element before this
  // call is deleted as well.
  for (SELNd* node : sels.nodes)
    if (!sels.elements.UsesNode(node)) unused.push_back(node);
  if (!unused.empty()) sels.nodes.Delete(unused);
}
// The extra value is handed over as a whole ZoltValue, whatever kind it holds, with no conversion
// to a number.
void Extra(SelZoltCall& c) { c.call.value = c.Element().Extra(); }
// Extra() yields a reference to the stored value, which is overwritten here. Unlike the numeric
// setters this one does not go through Value(), so there is no test for a finite number.
// SetKeepsPreparation recognises this setter by the names sel_extra and s_extra, so a renamed
// entry must be renamed there too.
void SetExtra(SelZoltCall& c) { c.Element().Extra() = c.call.value; }
void Id(SelZoltCall& c) { c.ReturnInt(c.Element().Id()); }
void Mark(SelZoltCall& c) { c.ReturnFlag(c.Element().IsMarked()); }
// Any nonzero integer marks the element and 0 clears the mark. Like the extra value, the mark is
// exempt by name from making a run prepare again.
void SetMark(SelZoltCall& c) { c.Element().SetMark(c.ValueFlag()); }
// Steps a script's walk that began at s_head. When there is no next element PutSEL stores the null
// pointer, which the script has to test for: given to another element function it is refused as a
// bad pointer conversion.
void Next(SelZoltCall& c) { PutSEL(c.call.value, SELList::Next(&c.Element())); }
void Node(SelZoltCall& c) {
  const SEL& e = c.Element();
  // Scripts count nodes from 1 and the element from 0, so node 1 is e.Node(0). The upper limit is
  // this element's own node count, and an empty slot comes back as the null pointer.
  PutSELNd(c.call.value, e.Node(c.Int(1, 1, e.NodeCount()) - 1));
}
void NodeCount(SelZoltCall& c) { c.ReturnInt(c.Element().NodeCount()); }
// 1 beam, 2 cable, 3 pile, 4 shell, 5 geogrid, 6 liner.
void Type(SelZoltCall& c) {
  // This numbering is separate from the seltype_ constants: a beam gives 1 here, while
  // seltype_beam is 2. The result must not be compared with those constants. A type not listed
  // gives 0 and no error.
  switch (c.Element().Type()) {
    case kBeamSEL:
      return c.ReturnInt(1);
    case kCableSEL:
      return c.ReturnInt(2);
    case kPileSEL:
      return c.ReturnInt(3);
    case kShellSEL:
      return c.ReturnInt(4);
    case kGeogridSEL:
      return c.ReturnInt(5);
    case kLinerSEL:
      return c.ReturnInt(6);
    default:
      return c.ReturnInt(0);
  }
}
// The element's own type code, unconverted: the same number that TypeFits compares with the
// table's type column.
void TypeCode(SelZoltCall& c) { c.ReturnInt(c.Element().Type()); }
void Density(SelZoltCall& c) { c.Return(c.Element().Density()); }
// Value() refuses an infinite or NaN number before the setter is entered, so a failed assignment
// leaves the old density in place. The other setters that take a real rely on the same check.
void SetDensity(SelZoltCall& c) { c.Element().SetDensity(c.Value()); }
void LocalSys(SelZoltCall& c) {
  // The first index picks the axis and the second its component, both 1 to 3: s_lsys(e,2,3) is the
  // z component of the second local axis.
  const Vec3 axis = c.Element().LocalAxis(c.Int(1, 1, 3));
  const int k = c.Int(2, 1, 3);
  c.Return(k == 1 ? axis.x : k == 2 ? axis.y : axis.z);
}
void Position(SelZoltCall& c) {
  // GetPosition fills all three coordinates at once; the script's index 1 to 3 then selects p[0]
  // to p[2].
  double p[3];
  c.Element().GetPosition(p);
  c.Return(p[c.Int(1, 1, 3) - 1]);
}
void Thexp(SelZoltCall& c) { c.Return(c.Element().Thexp()); }
void SetThexp(SelZoltCall& c) { c.Element().SetThexp(c.Value()); }
void Area(SelZoltCall& c) { c.Return(c.Element().ExposedMeasure()); }
void Volume(SelZoltCall& c) {
  // This function is open to every element type, so the cast is tested at run time and an element
  // that is not a FemSEL has volume 0. LineVolume needs no such test, because its table entries
  // name the type.
  const auto* fem = dynamic_cast<const FemSEL*>(&c.Element());
  c.Return(fem ? fem->Volume() : 0.0);
}
// The script gives the node, then the degree of freedom, then the axes flag, whereas the element's
// method takes the degree of freedom first. A nonzero flag asks for the element's local axes, 0
// for global ones.
void NodalForce(SelZoltCall& c) {
  const SEL& e = c.Element();
  const int node = c.Int(1, 1, e.NodeCount());
  const int dof = c.Int(2, 1, 6);
  c.Return(e.NodalForce(dof, node, c.Flag(3)));
}
// Takes the same arguments as NodalForce, so a value can be written back where it was read.
void SetNodalForce(SelZoltCall& c) {
  SEL& e = c.Element();
  const int node = c.Int(1, 1, e.NodeCount());
  const int dof = c.Int(2, 1, 6);
  const bool local = c.Flag(3);
  // The indices, the flag and the new value are all checked by the time SetNodalForce is entered,
  // so a bad argument changes nothing.
  e.SetNodalForce(c.Value(), dof, node, local);
}
// Node 1-2 (or 1-3), DOF 1-6, in global components.
void GlobalNodalForce(SelZoltCall& c) {
  // Shared by beams, cables and piles. It differs from NodalForce in having no axes argument: the
  // flag is fixed to false, so scripts pass one argument fewer.
  const SEL& e = c.Element();
  const int node = c.Int(1, 1, e.NodeCount());
  c.Return(e.NodalForce(c.Int(2, 1, 6), node, false));
}
// Withdrawn functions keep their table entries, so the name is still found and the script is told
// what happened to it. The object and type checks run first: a wrong element type is reported
// before this message. The name comes from the table entry, which lets one handler serve several
// functions.
void Retired(SelZoltCall& c) { Fail(std::string("ZOLT function ") + c.function.name + " no longer available."); }
void RetiredStressResultant(SelZoltCall& c) {
  Fail(std::string("ZOLT function ") + c.function.name + " no longer available --- see sst_sres()");
}
void RetiredStress(SelZoltCall& c) {
  Fail(std::string("ZOLT function ") + c.function.name + " no longer available --- see sst_str()");
}

// ---------------------------------------------------------------------------
// Beams and piles

BeamSEL& Beam(const SelZoltCall& c) { return c.As<BeamSEL>(); }
// The cast is unchecked. It holds because the entries that use pile handlers carry kPile in the
// type column; an entry with a wider type would read a foreign object as a pile.
PileSEL& Pile(const SelZoltCall& c) { return c.As<PileSEL>(); }
// The argument is the number of the local direction, 2 for y and 3 for z. 1 is out of range, as
// there is no axial load here.
void Dist(SelZoltCall& c) { c.Return(c.Int(1, 2, 3) == 2 ? Beam(c).LoadY() : Beam(c).LoadZ()); }
void SetDist(SelZoltCall& c) {
  // The direction is range-checked before the value is read, so with both wrong the script hears
  // of the direction first.
  if (c.Int(1, 2, 3) == 2)
    Beam(c).SetLoadY(c.Value());
  else
    Beam(c).SetLoadZ(c.Value());
}
// The four load handlers from here serve sel_ypress and sel_zpress, where the direction lies in
// the name. They read and write the same loads as Dist with 2 or 3.
void LoadY(SelZoltCall& c) { c.Return(Beam(c).LoadY()); }
void SetLoadY(SelZoltCall& c) { Beam(c).SetLoadY(c.Value()); }
void LoadZ(SelZoltCall& c) { c.Return(Beam(c).LoadZ()); }
void SetLoadZ(SelZoltCall& c) { Beam(c).SetLoadZ(c.Value()); }
// Works through the FemSEL base, so beams, cables and piles share it.
void LineLength(SelZoltCall& c) { c.Return(c.As<FemSEL>().Length()); }
void LineVolume(SelZoltCall& c) { c.Return(c.As<FemSEL>().Volume()); }
// The beam handlers from here to XcJ serve piles as well, which requires PileSEL to stay derived
// from BeamSEL. Properties are read from the inner Beam() object but set through the element, not
// on that object.
void Emod(SelZoltCall& c) { c.Return(Beam(c).Beam().E()); }
void SetEmod(SelZoltCall& c) { Beam(c).SetEmod(c.Value()); }
void Nu(SelZoltCall& c) { c.Return(Beam(c).Beam().Nu()); }
void SetNu(SelZoltCall& c) { Beam(c).SetNu(c.Value()); }
void Pmom(SelZoltCall& c) { c.Return(Beam(c).Pmoment()); }
void SetPmom(SelZoltCall& c) { Beam(c).SetPmoment(c.Value()); }
void XcArea(SelZoltCall& c) { c.Return(Beam(c).Beam().XcArea()); }
void SetXcArea(SelZoltCall& c) { Beam(c).SetXcArea(c.Value()); }
void XcIy(SelZoltCall& c) { c.Return(Beam(c).Beam().Iy()); }
void SetXcIy(SelZoltCall& c) { Beam(c).SetXcIy(c.Value()); }
void XcIz(SelZoltCall& c) { c.Return(Beam(c).Beam().Iz()); }
void SetXcIz(SelZoltCall& c) { Beam(c).SetXcIz(c.Value()); }
void XcJ(SelZoltCall& c) { c.Return(Beam(c).Beam().J()); }
void SetXcJ(SelZoltCall& c) { Beam(c).SetXcJ(c.Value()); }
// Any k other than 1 or 2 gives z, so callers must limit k to 1 to 3 first, as they do with Int.
double Component(const Vec3& v, int k) { return k == 1 ? v.x : k == 2 ? v.y : v.z; }
void YDir(SelZoltCall& c) { c.Return(Component(Beam(c).GetYDirection(), c.Int(1, 1, 3))); }
// The script names the end first and the component second; the element's method wants them the
// other way round.
void EndForce(SelZoltCall& c) {
  const int end = c.Int(1, 1, 2);
  c.Return(c.As<FemSEL>().EndForce(c.Int(2, 1, 3), end));
}
void EndMoment(SelZoltCall& c) {
  const int end = c.Int(1, 1, 2);
  // Forces and moments share one numbering in the element: 1 to 3 are forces, 4 to 6 moments. The
  // script's 1 to 3 is therefore moved up by 3, so that sb_mom(e,2,1) reads component 4 at end 2.
  c.Return(c.As<FemSEL>().EndForce(c.Int(2, 1, 3) + 3, end));
}

void CsnCoh(SelZoltCall& c) { c.Return(Pile(c).NormalCohesion()); }
void SetCsnCoh(SelZoltCall& c) { Pile(c).SetNormalCohesion(c.Value()); }
void CsnFric(SelZoltCall& c) { c.Return(Pile(c).NormalFriction()); }
void SetCsnFric(SelZoltCall& c) { Pile(c).SetNormalFriction(c.Value()); }
// On/off properties go out as 1 or 0 and come in as any integer, nonzero meaning on.
void CsnGap(SelZoltCall& c) { c.ReturnFlag(Pile(c).NormalGap()); }
void SetCsnGap(SelZoltCall& c) { Pile(c).SetNormalGap(c.ValueFlag()); }
void CsnK(SelZoltCall& c) { c.Return(Pile(c).NormalStiffness()); }
void SetCsnK(SelZoltCall& c) { Pile(c).SetNormalStiffness(c.Value()); }
void CssCoh(SelZoltCall& c) { c.Return(Pile(c).ShearCohesion()); }
void SetCssCoh(SelZoltCall& c) { Pile(c).SetShearCohesion(c.Value()); }
void CssFric(SelZoltCall& c) { c.Return(Pile(c).ShearFriction()); }
void SetCssFric(SelZoltCall& c) { Pile(c).SetShearFriction(c.Value()); }
void CssK(SelZoltCall& c) { c.Return(Pile(c).ShearStiffness()); }
void SetCssK(SelZoltCall& c) { Pile(c).SetShearStiffness(c.Value()); }
void Perimeter(SelZoltCall& c) { c.Return(Pile(c).Perimeter()); }
void SetPerimeter(SelZoltCall& c) { Pile(c).SetPerimeter(c.Value()); }
void PileSlide(SelZoltCall& c) { c.ReturnFlag(Pile(c).Slide()); }
void SetPileSlide(SelZoltCall& c) { Pile(c).SetSlide(c.ValueFlag()); }
void PileSlideTol(SelZoltCall& c) { c.Return(Pile(c).SlideTolerance()); }
void SetPileSlideTol(SelZoltCall& c) { Pile(c).SetSlideTolerance(c.Value()); }
void CfInc(SelZoltCall& c) { c.ReturnFlag(Pile(c).ConfiningIncremental()); }
void SetCfInc(SelZoltCall& c) { Pile(c).SetConfiningIncremental(c.ValueFlag()); }
// For properties that hold a table's number. Only the conversion to an integer is checked here,
// not whether a table of that number exists.
int32_t ValueInt(const SelZoltCall& c) { return c.call.value.GetInt(kZoltIntMin, kZoltIntMax); }
void CfTable(SelZoltCall& c) { c.ReturnInt(Pile(c).ConfiningTable()); }
void SetCfTable(SelZoltCall& c) { Pile(c).SetConfiningTable(ValueInt(c)); }
void CohTable(SelZoltCall& c) { c.ReturnInt(Pile(c).ShearCohesionTable()); }
void SetCohTable(SelZoltCall& c) { Pile(c).SetShearCohesionTable(ValueInt(c)); }
void FricTable(SelZoltCall& c) { c.ReturnInt(Pile(c).ShearFrictionTable()); }
void SetFricTable(SelZoltCall& c) { Pile(c).SetShearFrictionTable(ValueInt(c)); }
void Rock(SelZoltCall& c) { c.ReturnFlag(Pile(c).Rockbolt()); }
void SetRock(SelZoltCall& c) { Pile(c).SetRockbolt(c.ValueFlag()); }
void TfStrain(SelZoltCall& c) { c.Return(Pile(c).TensileFailureStrain()); }
void SetTfStrain(SelZoltCall& c) { Pile(c).SetTensileFailureStrain(c.Value()); }
void TYield(SelZoltCall& c) { c.Return(Pile(c).TensileYield()); }
void SetTYield(SelZoltCall& c) { Pile(c).SetTensileYield(c.Value()); }
void PileConfinement(SelZoltCall& c) {
  const int node = c.Int(1, 1, 2);
  // The result is the mean of two confinement values at the node, selected by 0 and 1: 2.0 and 4.0
  // give 3.0. That selector counts from 0, while the node counts from 1.
  c.Return(0.5 * (Pile(c).CSConfinement(0, node) + Pile(c).CSConfinement(1, node)));
}
// Kind 1 normal, 2 shear; then the node.
void PileDisp(SelZoltCall& c) {
  // Kind 1 becomes true and kind 2 false. The range check matters, since without it any other
  // number would silently mean shear. PileStress, PileStressDir and PileYield read the kind in the
  // same way.
  const bool normal = c.Int(1, 1, 2) == 1;
  c.Return(Pile(c).CSDisp(normal, c.Int(2, 1, 2)));
}
void PileGap(SelZoltCall& c) {
  const int node = c.Int(1, 1, 2);
  // The node comes first, then one of four gap values, 1 to 4.
  c.Return(Pile(c).CSGap(node, c.Int(2, 1, 4)));
}
void PileStress(SelZoltCall& c) {
  const bool normal = c.Int(1, 1, 2) == 1;
  c.Return(Pile(c).CSStress(normal, c.Int(2, 1, 2)));
}
void PileStressDir(SelZoltCall& c) {
  const bool normal = c.Int(1, 1, 2) == 1;
  const int node = c.Int(2, 1, 2);
  // Arguments in order are kind, node and component. The direction is fetched as a vector and one
  // component is returned, so a script needs three calls for the whole of it.
  c.Return(Component(Pile(c).CSStressDir(normal, node), c.Int(3, 1, 3)));
}
void PileYield(SelZoltCall& c) {
  const bool normal = c.Int(1, 1, 2) == 1;
  // Returned as an integer state, not as a flag.
  c.ReturnInt(Pile(c).CSYield(normal, c.Int(2, 1, 2)));
}

// ---------------------------------------------------------------------------
// Cables

CableSEL& Cable(const SelZoltCall& c) { return c.As<CableSEL>(); }
// Emod and XcArea cast to BeamSEL and cannot be used on a cable, so cables have handlers of their
// own for the modulus and the area.
void CEmod(SelZoltCall& c) { c.Return(Cable(c).Cable().E()); }
void SetCEmod(SelZoltCall& c) { Cable(c).SetEmod(c.Value()); }
void CXcArea(SelZoltCall& c) { c.Return(Cable(c).Cable().XcArea()); }
void SetCXcArea(SelZoltCall& c) { Cable(c).SetXcArea(c.Value()); }
void YComp(SelZoltCall& c) { c.Return(Cable(c).CompressiveYield()); }
void SetYComp(SelZoltCall& c) { Cable(c).SetCompressiveYield(c.Value()); }
void YTen(SelZoltCall& c) { c.Return(Cable(c).TensileYield()); }
void SetYTen(SelZoltCall& c) { Cable(c).SetTensileYield(c.Value()); }
void GrCoh(SelZoltCall& c) { c.Return(Cable(c).GroutCohesion()); }
void SetGrCoh(SelZoltCall& c) { Cable(c).SetGroutCohesion(c.Value()); }
void GrFric(SelZoltCall& c) { c.Return(Cable(c).GroutFriction()); }
void SetGrFric(SelZoltCall& c) { Cable(c).SetGroutFriction(c.Value()); }
void GrK(SelZoltCall& c) { c.Return(Cable(c).GroutStiffness()); }
void SetGrK(SelZoltCall& c) { Cable(c).SetGroutStiffness(c.Value()); }
void GrPer(SelZoltCall& c) { c.Return(Cable(c).GroutPerimeter()); }
void SetGrPer(SelZoltCall& c) { Cable(c).SetGroutPerimeter(c.Value()); }
void CSlide(SelZoltCall& c) { c.ReturnFlag(Cable(c).Slide()); }
void SetCSlide(SelZoltCall& c) { Cable(c).SetSlide(c.ValueFlag()); }
void CSlideTol(SelZoltCall& c) { c.Return(Cable(c).SlideTolerance()); }
void SetCSlideTol(SelZoltCall& c) { Cable(c).SetSlideTolerance(c.Value()); }
void AxialForce(SelZoltCall& c) { c.Return(Cable(c).AxialForce()); }
void AxialStress(SelZoltCall& c) { c.Return(Cable(c).AxialStress()); }
// The argument must be 0 or 1 and is passed on as a bool, true for 1. The result is the integer
// state of the cable, not of its grout.
void CYield(SelZoltCall& c) { c.ReturnInt(Cable(c).YieldState(c.Int(1, 0, 1) == 1)); }
void GrConf(SelZoltCall& c) { c.Return(Cable(c).GroutConfinement(c.Int(1, 1, 2))); }
void GrDisp(SelZoltCall& c) { c.Return(Cable(c).GroutDisp(c.Int(1, 1, 2))); }
// Despite the script's name sc_grslip this returns the grout's yield state, an integer. The
// displacement comes from GrDisp.
void GrSlip(SelZoltCall& c) { c.ReturnInt(Cable(c).GroutYield(c.Int(1, 1, 2))); }
void GrStr(SelZoltCall& c) { c.Return(Cable(c).GroutStress(c.Int(1, 1, 2))); }
void GrStrDir(SelZoltCall& c) {
  // Node first, then the component of the direction, 1 to 3.
  const int node = c.Int(1, 1, 2);
  c.Return(Component(Cable(c).GroutStressDir(node), c.Int(2, 1, 3)));
}

// ---------------------------------------------------------------------------
// The older names that are not plain aliases

// Young's modulus and Poisson's ratio of shells, beams and piles.
bool BeamOrPile(const SelZoltCall& c) { return c.Element().Type() == kBeamSEL || c.Element().Type() == kPileSEL; }
// Marked noreturn because the callers end with it, after their branches for the types they accept.
[[noreturn]] void NotShellBeamOrPile(const SelZoltCall& c) {
  Fail(std::string("Illegal SEL type as argument ZOLT function ") + c.function.name);
}
// The type column can name one type or the shell family, but not shells with beams and piles. The
// entry is therefore open to any element and the choice is made here. Cables, liners and geogrids
// end in the error.
void AnyE(SelZoltCall& c) {
  if (BeamOrPile(c)) return Emod(c);
  if (c.Element().Type() == kShellSEL) return ShellIsoE(c);
  NotShellBeamOrPile(c);
}
// The type is settled before the value is read, so an unsuitable element is reported even when the
// value is bad too.
void SetAnyE(SelZoltCall& c) {
  if (BeamOrPile(c)) return SetEmod(c);
  if (c.Element().Type() == kShellSEL) return ShellSetIsoE(c);
  NotShellBeamOrPile(c);
}
void AnyNu(SelZoltCall& c) {
  if (BeamOrPile(c)) return Nu(c);
  if (c.Element().Type() == kShellSEL) return ShellIsoNu(c);
  NotShellBeamOrPile(c);
}
// Must accept the same types as AnyNu, else a ratio could be read but not set, or the reverse.
void SetAnyNu(SelZoltCall& c) {
  if (BeamOrPile(c)) return SetNu(c);
  if (c.Element().Type() == kShellSEL) return ShellSetIsoNu(c);
  NotShellBeamOrPile(c);
}

// Short names in the width of the type column. kShell admits plain shells only, while kShellType
// also admits liners and geogrids; the other names stand for exactly one type.
constexpr uint8_t kShell = kShellSEL, kBeam = kBeamSEL, kPile = kPileSEL, kCable = kCableSEL, kLiner = kLinerSEL,
                  kGeogrid = kGeogridSEL, kShellType = kShellTypeSEL;

// The argument count includes the element: sel_ndforce has 4, for element, node, degree of freedom
// and flag. It must cover the highest index the handler reads. The type column is what makes the
// handlers' casts valid, and it is compared exactly: sel_length with kBeam refuses a pile,
// although LineLength could serve one. ShellTypeCoupling, ShellTypeSetCoupling and
// ShellStressResult serve many entries and tell them apart by the code, so renumbering an entry
// changes what they do.
constexpr SelZoltFunction kElements[] = {
    // The older names.
    {5200, "sel_next", 1, 1, kAnySEL, &Next, nullptr},
    {5201, "sel_type", 1, 1, kAnySEL, &TypeCode, nullptr},
    {5202, "sel_cid", 1, 1, kAnySEL, &Cid, nullptr},
    {5203, "sel_id", 1, 1, kAnySEL, &Id, nullptr},
    {5204, "sel_numnd", 1, 1, kAnySEL, &NodeCount, nullptr},
    {5205, "sel_node", 2, 1, kAnySEL, &Node, nullptr},
    {5206, "sel_area", 1, 1, kAnySEL, &Area, nullptr},
    {5207, "sel_volume", 1, 1, kAnySEL, &Volume, nullptr},
    {5208, "sel_density", 1, 0, kAnySEL, &Density, &SetDensity},
    {5209, "sel_ndforce", 4, 0, kAnySEL, &NodalForce, &SetNodalForce},
    {5210, "sel_locsys", 3, 1, kAnySEL, &LocalSys, nullptr},
    {5211, "sel_mark", 1, 0, kAnySEL, &Mark, &SetMark},
    {5212, "sel_press", 1, 0, kShell, &ShellTypePress, &ShellTypeSetPress},
    {5213, "sel_thick", 1, 0, kShell, &ShellTypeThick, &ShellTypeSetThick},
    {5214, "sel_e", 1, 0, kAnySEL, &AnyE, &SetAnyE},
    {5215, "sel_nu", 1, 0, kAnySEL, &AnyNu, &SetAnyNu},
    {5216, "sel_ortho", 2, 0, kShell, &ShellOrthoProp, &ShellSetOrthoProp},
    {5217, "sel_strres", 5, 1, kShell, &RetiredStressResultant, nullptr},
    {5218, "sel_strrespos", 7, 1, kShell, &RetiredStressResultant, nullptr},
    {5219, "sel_strglb", 3, 1, kShell, &RetiredStress, nullptr},
    {5220, "sel_strglbpos", 5, 1, kShell, &RetiredStress, nullptr},
    {5221, "sel_strsurf", 6, 1, kShell, &RetiredStress, nullptr},
    {5222, "sel_strsurfpos", 8, 1, kShell, &RetiredStress, nullptr},
    {5223, "sel_ypress", 1, 0, kBeam, &LoadY, &SetLoadY},
    {5224, "sel_zpress", 1, 0, kBeam, &LoadZ, &SetLoadZ},
    {5225, "sel_length", 1, 1, kBeam, &LineLength, nullptr},
    {5226, "sel_xcarea", 1, 0, kBeam, &XcArea, &SetXcArea},
    {5227, "sel_xcpolmom", 1, 0, kBeam, &XcJ, &SetXcJ},
    {5228, "sel_xciy", 1, 0, kBeam, &XcIy, &SetXcIy},
    {5229, "sel_xciz", 1, 0, kBeam, &XcIz, &SetXcIz},
    {5230, "sel_per", 1, 0, kPile, &Perimeter, &SetPerimeter},
    {5231, "sel_csngap", 1, 0, kPile, &CsnGap, &SetCsnGap},
    {5232, "sel_cssk", 1, 0, kPile, &CssK, &SetCssK},
    {5233, "sel_csscoh", 1, 0, kPile, &CssCoh, &SetCssCoh},
    {5234, "sel_cssfric", 1, 0, kPile, &CssFric, &SetCssFric},
    {5235, "sel_csnk", 1, 0, kPile, &CsnK, &SetCsnK},
    {5236, "sel_csncoh", 1, 0, kPile, &CsnCoh, &SetCsnCoh},
    {5237, "sel_csnfric", 1, 0, kPile, &CsnFric, &SetCsnFric},
    {5238, "sel_ycomp", 1, 0, kCable, &YComp, &SetYComp},
    {5239, "sel_ytens", 1, 0, kCable, &YTen, &SetYTen},
    {5240, "sel_grk", 1, 0, kCable, &GrK, &SetGrK},
    {5241, "sel_grcoh", 1, 0, kCable, &GrCoh, &SetGrCoh},
    {5242, "sel_grfric", 1, 0, kCable, &GrFric, &SetGrFric},
    {5243, "sel_grper", 1, 0, kCable, &GrPer, &SetGrPer},
    {5244, "sel_copy", 2, 1, kAnySEL, &Retired, nullptr},
    {5245, "sel_extra", 1, 0, kAnySEL, &Extra, &SetExtra},
    {5246, "sel_cen", 2, 1, kAnySEL, &Position, nullptr},
    // Stress-recovery results of the shell types.
    {5247, "sst_depfac", 1, 1, kShellType, &ShellStressResult, nullptr},
    {5248, "sst_pstr", 3, 1, kShellType, &ShellStressResult, nullptr},
    {5249, "sst_sres", 3, 1, kShellType, &ShellStressResult, nullptr},
    {5250, "sst_sresvalid", 1, 1, kShellType, &ShellStressResult, nullptr},
    {5251, "sst_str", 3, 1, kShellType, &ShellStressResult, nullptr},
    {5252, "sst_strvalid", 1, 1, kShellType, &ShellStressResult, nullptr},
    // Every element.
    {5253, "s_cid", 1, 1, kAnySEL, &Cid, nullptr},
    {5254, "s_conn", 2, 1, kAnySEL, &Conn, nullptr},
    {5255, "s_delete", 1, 1, kAnySEL, &Delete, nullptr},
    {5256, "s_extra", 1, 0, kAnySEL, &Extra, &SetExtra},
    {5257, "s_id", 1, 1, kAnySEL, &Id, nullptr},
    {5258, "s_mark", 1, 0, kAnySEL, &Mark, &SetMark},
    {5259, "s_next", 1, 1, kAnySEL, &Next, nullptr},
    {5260, "s_node", 2, 1, kAnySEL, &Node, nullptr},
    {5261, "s_numnd", 1, 1, kAnySEL, &NodeCount, nullptr},
    {5262, "s_type", 1, 1, kAnySEL, &Type, nullptr},
    {5263, "s_dens", 1, 0, kAnySEL, &Density, &SetDensity},
    {5264, "s_lsys", 3, 1, kAnySEL, &LocalSys, nullptr},
    {5265, "s_pos", 2, 1, kAnySEL, &Position, nullptr},
    {5266, "s_thexp", 1, 0, kAnySEL, &Thexp, &SetThexp},
    // Beams.
    {5267, "sb_dist", 2, 0, kBeam, &Dist, &SetDist},
    {5268, "sb_length", 1, 1, kBeam, &LineLength, nullptr},
    {5269, "sb_volume", 1, 1, kBeam, &LineVolume, nullptr},
    {5270, "sb_emod", 1, 0, kBeam, &Emod, &SetEmod},
    {5271, "sb_nu", 1, 0, kBeam, &Nu, &SetNu},
    {5272, "sb_pmom", 1, 0, kBeam, &Pmom, &SetPmom},
    {5273, "sb_xcarea", 1, 0, kBeam, &XcArea, &SetXcArea},
    {5274, "sb_xciy", 1, 0, kBeam, &XcIy, &SetXcIy},
    {5275, "sb_xciz", 1, 0, kBeam, &XcIz, &SetXcIz},
    {5276, "sb_xcj", 1, 0, kBeam, &XcJ, &SetXcJ},
    // Assignable, but an assignment only checks the element.
    {5277, "sb_ydir", 2, 0, kBeam, &YDir, nullptr},
    {5278, "sb_force", 3, 1, kBeam, &EndForce, nullptr},
    {5279, "sb_mom", 3, 1, kBeam, &EndMoment, nullptr},
    {5280, "sb_nforce", 3, 1, kBeam, &GlobalNodalForce, nullptr},
    // Cables.
    {5281, "sc_length", 1, 1, kCable, &LineLength, nullptr},
    {5282, "sc_volume", 1, 1, kCable, &LineVolume, nullptr},
    {5283, "sc_emod", 1, 0, kCable, &CEmod, &SetCEmod},
    {5284, "sc_xcarea", 1, 0, kCable, &CXcArea, &SetCXcArea},
    {5285, "sc_ycomp", 1, 0, kCable, &YComp, &SetYComp},
    {5286, "sc_yten", 1, 0, kCable, &YTen, &SetYTen},
    {5287, "sc_grcoh", 1, 0, kCable, &GrCoh, &SetGrCoh},
    {5288, "sc_grfric", 1, 0, kCable, &GrFric, &SetGrFric},
    {5289, "sc_grk", 1, 0, kCable, &GrK, &SetGrK},
    {5290, "sc_grper", 1, 0, kCable, &GrPer, &SetGrPer},
    {5291, "sc_slide", 1, 0, kCable, &CSlide, &SetCSlide},
    {5292, "sc_slidetol", 1, 0, kCable, &CSlideTol, &SetCSlideTol},
    {5293, "sc_force", 1, 1, kCable, &AxialForce, nullptr},
    {5294, "sc_nforce", 3, 1, kCable, &GlobalNodalForce, nullptr},
    {5295, "sc_stress", 1, 1, kCable, &AxialStress, nullptr},
    {5296, "sc_yield", 2, 1, kCable, &CYield, nullptr},
    {5297, "sc_grconf", 2, 1, kCable, &GrConf, nullptr},
    {5298, "sc_grdisp", 2, 1, kCable, &GrDisp, nullptr},
    {5299, "sc_grslip", 2, 1, kCable, &GrSlip, nullptr},
    {5300, "sc_grstr", 2, 1, kCable, &GrStr, nullptr},
    {5301, "sc_grstrdir", 3, 1, kCable, &GrStrDir, nullptr},
    // Piles: the beam functions again, then the coupling springs and the
    // rockbolt.
    {5302, "sp_dist", 2, 0, kPile, &Dist, &SetDist},
    {5303, "sp_length", 1, 1, kPile, &LineLength, nullptr},
    {5304, "sp_volume", 1, 1, kPile, &LineVolume, nullptr},
    {5305, "sp_emod", 1, 0, kPile, &Emod, &SetEmod},
    {5306, "sp_nu", 1, 0, kPile, &Nu, &SetNu},
    {5307, "sp_pmom", 1, 0, kPile, &Pmom, &SetPmom},
    {5308, "sp_xcarea", 1, 0, kPile, &XcArea, &SetXcArea},
    {5309, "sp_xciy", 1, 0, kPile, &XcIy, &SetXcIy},
    {5310, "sp_xciz", 1, 0, kPile, &XcIz, &SetXcIz},
    {5311, "sp_xcj", 1, 0, kPile, &XcJ, &SetXcJ},
    {5312, "sp_ydir", 2, 1, kPile, &YDir, nullptr},
    {5313, "sp_csncoh", 1, 0, kPile, &CsnCoh, &SetCsnCoh},
    {5314, "sp_csnfric", 1, 0, kPile, &CsnFric, &SetCsnFric},
    {5315, "sp_scngap", 1, 0, kPile, &CsnGap, &SetCsnGap},
    {5316, "sp_csnk", 1, 0, kPile, &CsnK, &SetCsnK},
    {5317, "sp_csscoh", 1, 0, kPile, &CssCoh, &SetCssCoh},
    {5318, "sp_cssfric", 1, 0, kPile, &CssFric, &SetCssFric},
    {5319, "sp_cssk", 1, 0, kPile, &CssK, &SetCssK},
    {5320, "sp_per", 1, 0, kPile, &Perimeter, &SetPerimeter},
    {5321, "sp_slide", 1, 0, kPile, &PileSlide, &SetPileSlide},
    {5322, "sp_slidetol", 1, 0, kPile, &PileSlideTol, &SetPileSlideTol},
    {5323, "sp_cscfinc", 1, 0, kPile, &CfInc, &SetCfInc},
    {5324, "sp_cscftab", 1, 0, kPile, &CfTable, &SetCfTable},
    {5325, "sp_cssctab", 1, 0, kPile, &CohTable, &SetCohTable},
    {5326, "sp_cssftab", 1, 0, kPile, &FricTable, &SetFricTable},
    {5327, "sp_rock", 1, 0, kPile, &Rock, &SetRock},
    {5328, "sp_tfstr", 1, 0, kPile, &TfStrain, &SetTfStrain},
    {5329, "sp_tyield", 1, 0, kPile, &TYield, &SetTYield},
    {5330, "sp_force", 3, 1, kPile, &EndForce, nullptr},
    {5331, "sp_mom", 3, 1, kPile, &EndMoment, nullptr},
    {5332, "sp_nforce", 3, 1, kPile, &GlobalNodalForce, nullptr},
    {5333, "sp_rconf", 2, 1, kPile, &PileConfinement, nullptr},
    {5334, "sp_rdisp", 3, 1, kPile, &PileDisp, nullptr},
    {5335, "sp_rgap", 3, 1, kPile, &PileGap, nullptr},
    {5336, "sp_rstr", 3, 1, kPile, &PileStress, nullptr},
    {5337, "sp_rstrdir", 4, 1, kPile, &PileStressDir, nullptr},
    {5338, "sp_ryield", 3, 1, kPile, &PileYield, nullptr},
    // Shells.
    {5339, "ss_area", 1, 1, kShell, &ShellTypeArea, nullptr},
    {5340, "ss_etype", 1, 1, kShell, &ShellTypeEtype, nullptr},
    {5341, "ss_press", 1, 0, kShell, &ShellTypePress, &ShellTypeSetPress},
    {5342, "ss_volume", 1, 1, kShell, &ShellTypeVolume, nullptr},
    {5343, "ss_iso", 2, 1, kShell, &ShellTypeIso, nullptr},
    {5344, "ss_mprop", 1, 1, kShell, &ShellTypeMprop, nullptr},
    {5345, "ss_ortho", 2, 1, kShell, &ShellTypeOrtho, nullptr},
    {5346, "ss_thick", 1, 0, kShell, &ShellTypeThick, &ShellTypeSetThick},
    {5347, "ss_nforce", 3, 1, kShell, &ShellTypeNforce, nullptr},
    // Geogrids.
    {5348, "sg_area", 1, 1, kGeogrid, &ShellTypeArea, nullptr},
    {5349, "sg_etype", 1, 1, kGeogrid, &ShellTypeEtype, nullptr},
    {5350, "sg_press", 1, 0, kGeogrid, &ShellTypePress, &ShellTypeSetPress},
    {5351, "sg_volume", 1, 1, kGeogrid, &ShellTypeVolume, nullptr},
    {5352, "sg_iso", 2, 1, kGeogrid, &ShellTypeIso, nullptr},
    {5353, "sg_mprop", 1, 1, kGeogrid, &ShellTypeMprop, nullptr},
    {5354, "sg_ortho", 2, 1, kGeogrid, &ShellTypeOrtho, nullptr},
    {5355, "sg_thick", 1, 0, kGeogrid, &ShellTypeThick, &ShellTypeSetThick},
    {5356, "sg_csscoh", 1, 0, kGeogrid, &ShellTypeCoupling, &ShellTypeSetCoupling},
    {5357, "sg_cssfric", 1, 0, kGeogrid, &ShellTypeCoupling, &ShellTypeSetCoupling},
    {5358, "sg_cssk", 1, 0, kGeogrid, &ShellTypeCoupling, &ShellTypeSetCoupling},
    {5359, "sg_slide", 1, 0, kGeogrid, &ShellTypeCoupling, &ShellTypeSetCoupling},
    {5360, "sg_slidetol", 1, 0, kGeogrid, &ShellTypeCoupling, &ShellTypeSetCoupling},
    {5361, "sg_nforce", 3, 1, kGeogrid, &ShellTypeNforce, nullptr},
    {5362, "sg_rconf", 2, 1, kGeogrid, &ShellTypeCoupling, nullptr},
    {5363, "sg_rdisp", 2, 1, kGeogrid, &ShellTypeCoupling, nullptr},
    {5364, "sg_rstr", 2, 1, kGeogrid, &ShellTypeCoupling, nullptr},
    {5365, "sg_rstrdir", 3, 1, kGeogrid, &ShellTypeCoupling, nullptr},
    {5366, "sg_ryield", 2, 1, kGeogrid, &ShellTypeCoupling, nullptr},
    // Liners.
    {5367, "sl_area", 1, 1, kLiner, &ShellTypeArea, nullptr},
    {5368, "sl_etype", 1, 1, kLiner, &ShellTypeEtype, nullptr},
    {5369, "sl_press", 1, 0, kLiner, &ShellTypePress, &ShellTypeSetPress},
    {5370, "sl_volume", 1, 1, kLiner, &ShellTypeVolume, nullptr},
    {5371, "sl_iso", 2, 1, kLiner, &ShellTypeIso, nullptr},
    {5372, "sl_mprop", 1, 1, kLiner, &ShellTypeMprop, nullptr},
    {5373, "sl_ortho", 2, 1, kLiner, &ShellTypeOrtho, nullptr},
    {5374, "sl_thick", 1, 0, kLiner, &ShellTypeThick, &ShellTypeSetThick},
    {5375, "sl_csncut", 1, 0, kLiner, &ShellTypeCoupling, &ShellTypeSetCoupling},
    {5376, "sl_csnk", 1, 0, kLiner, &ShellTypeCoupling, &ShellTypeSetCoupling},
    {5377, "sl_csscoh", 1, 0, kLiner, &ShellTypeCoupling, &ShellTypeSetCoupling},
    {5378, "sl_csscohres", 1, 0, kLiner, &ShellTypeCoupling, &ShellTypeSetCoupling},
    {5379, "sl_cssfric", 1, 0, kLiner, &ShellTypeCoupling, &ShellTypeSetCoupling},
    {5380, "sl_cssk", 1, 0, kLiner, &ShellTypeCoupling, &ShellTypeSetCoupling},
    {5381, "sl_slide", 1, 0, kLiner, &ShellTypeCoupling, &ShellTypeSetCoupling},
    {5382, "sl_slidetol", 1, 0, kLiner, &ShellTypeCoupling, &ShellTypeSetCoupling},
    {5383, "sl_nforce", 3, 0, kLiner, &ShellTypeNforce, &LinerSetNforce},
    {5384, "sl_rdisp", 3, 1, kLiner, &ShellTypeCoupling, nullptr},
    {5385, "sl_rstr", 3, 1, kLiner, &ShellTypeCoupling, nullptr},
    {5386, "sl_rstrdir", 4, 1, kLiner, &ShellTypeCoupling, nullptr},
    {5387, "sl_ryield", 2, 1, kLiner, &ShellTypeCoupling, nullptr},
};
// 5387 - 5200 + 1 = 188 entries. A gap, a repeated code or a row out of order stops the build. New
// entries go at the end and raise the count; codes up to 5399 are free for elements, since KindOf
// takes 5400 and above for nodes.
static_assert(std::size(kElements) == 188 && SelZoltCodesRun(kElements, 5200), "codes 5200 to 5387");

}  // namespace

// The span refers to an array of static storage. SelZoltSet keeps pointers to its entries for the
// life of the process, so the table must never become a temporary or a local.
std::span<const SelZoltFunction> SelZoltElementFunctions() { return kElements; }
