// The element functions of shells, geogrids and liners, and the results of
// their last stress recovery.
#include "base/except.h"
#include "sel/shell_fem.h"
#include "sel/shell_sel.h"
#include "selcmd/sel_zolt.h"

namespace {
// The handlers shared by all three element types go through Shell; the coupling-spring handlers
// need Geogrid or Liner, as those springs are reached through the derived types.
ShellSEL& Shell(const SelZoltCall& c) { return c.As<ShellSEL>(); }
GeogridSEL& Geogrid(const SelZoltCall& c) { return c.As<GeogridSEL>(); }
LinerSEL& Liner(const SelZoltCall& c) { return c.As<LinerSEL>(); }
double Component(const Vec3& v, int k) { return k == 1 ? v.x : k == 2 ? v.y : v.z; }
// Argument i as the element's node 1-3, turned into the 0-based index the
// coupling springs are asked by.
int NodeArg(const SelZoltCall& c, int i) { return c.Int(i, 1, 3) - 1; }
}  // namespace

void ShellTypeArea(SelZoltCall& c) { c.Return(Shell(c).ExposedMeasure()); }
void ShellTypeEtype(SelZoltCall& c) {
  const int type = Shell(c).Fem()->TypeCode();
  // Type codes outside 1-5 are reported as 0.
  c.ReturnInt(type >= 1 && type <= 5 ? type : 0);
}
void ShellTypePress(SelZoltCall& c) { c.Return(Shell(c).Pressure()); }
void ShellTypeSetPress(SelZoltCall& c) { Shell(c).SetPressure(c.Value()); }
void ShellTypeVolume(SelZoltCall& c) { c.Return(Shell(c).Volume()); }
// 0.0 for a material of the other kind.
void ShellTypeIso(SelZoltCall& c) {
  const ShellSEL& s = Shell(c);
  // The selector is read before the material is looked at, so it is held to 1-2 for an orthotropic
  // element as well.
  const int k = c.Int(1, 1, 2);
  c.Return(!s.IsIsotropic() ? 0.0 : k == 1 ? s.GetIsoE() : s.GetIsoNu());
}
void ShellTypeMprop(SelZoltCall& c) { c.ReturnInt(Shell(c).IsIsotropic() ? 1 : 2); }
void ShellTypeOrtho(SelZoltCall& c) {
  const ShellSEL& s = Shell(c);
  const int k = c.Int(1, 1, 4);
  // The script counts the properties from 1 and GetOrthoProp from 0, so property 4 is index 3.
  c.Return(s.IsIsotropic() ? 0.0 : s.GetOrthoProp(k - 1));
}
void ShellTypeThick(SelZoltCall& c) { c.Return(Shell(c).Shell().Thickness()); }
void ShellTypeSetThick(SelZoltCall& c) { Shell(c).SetThickness(c.Value()); }
void ShellTypeNforce(SelZoltCall& c) {
  const int node = c.Int(1, 1, 3);
  // The script gives node then DOF, but NodalForce takes the DOF first. The node stays 1-based
  // here, unlike the index NodeArg makes for the coupling springs.
  c.Return(Shell(c).NodalForce(c.Int(2, 1, 6), node, false));
}
void LinerSetNforce(SelZoltCall& c) {
  const int node = c.Int(1, 1, 3);
  const int dof = c.Int(2, 1, 6);
  LinerSEL& liner = Liner(c);
  liner.SetNodalForce(c.Value(), dof, node, false);
  // The last recovery belongs to the nodal forces as they were, so it is marked invalid once a
  // force has been changed.
  liner.InvalidateRecovery();
}
void ShellIsoE(SelZoltCall& c) { c.Return(Shell(c).GetIsoE()); }
void ShellIsoNu(SelZoltCall& c) { c.Return(Shell(c).GetIsoNu()); }
void ShellSetIsoE(SelZoltCall& c) {
  ShellSEL& s = Shell(c);
  // SetIsotropic takes both constants together, so the one not being assigned is read first and
  // passed back.
  const double nu = s.GetIsoNu();
  s.SetIsotropic(c.Value(), nu);
}
void ShellSetIsoNu(SelZoltCall& c) {
  ShellSEL& s = Shell(c);
  const double e = s.GetIsoE();
  s.SetIsotropic(e, c.Value());
}
void ShellOrthoProp(SelZoltCall& c) { c.Return(Shell(c).GetOrthoProp(c.Int(1, 1, 4) - 1)); }
void ShellSetOrthoProp(SelZoltCall& c) {
  ShellSEL& s = Shell(c);
  const int k = c.Int(1, 1, 4);
  double d[4];
  // All four properties are set in one call, so the present ones are copied and one is replaced; k
  // = 3 changes d[2] and keeps the rest.
  for (int i = 0; i < 4; ++i) d[i] = s.GetOrthoProp(i);
  d[k - 1] = c.Value();
  s.SetOrthotropic(d);
}

// By code: the geogrid's (5356-5366) and the liner's (5375-5387) coupling
// springs.
void ShellTypeCoupling(SelZoltCall& c) {
  // The code decides which class the element is taken as, so a case must use the accessor of its
  // own range: Geogrid below 5375, Liner from there on.
  switch (c.function.code) {
    case 5356:
      return c.Return(Geogrid(c).ShearCohesion());
    case 5357:
      return c.Return(Geogrid(c).ShearFriction());
    case 5358:
      return c.Return(Geogrid(c).ShearStiffness());
    case 5359:
      return c.ReturnFlag(Geogrid(c).Slide());
    case 5360:
      return c.Return(Geogrid(c).SlideTolerance());
    case 5362:
      return c.Return(Geogrid(c).CSConfinement(NodeArg(c, 1)));
    case 5363:
      return c.Return(Geogrid(c).CSDisp(NodeArg(c, 1)));
    case 5364:
      return c.Return(Geogrid(c).CSStress(NodeArg(c, 1)));
    case 5365: {
      const int node = NodeArg(c, 1);
      // The node picks the spring and argument 2 the component of its stress direction, 1-3 for x,
      // y and z.
      return c.Return(Component(Geogrid(c).CSStressDir(node), c.Int(2, 1, 3)));
    }
    case 5366:
      return c.ReturnInt(Geogrid(c).CSYield(NodeArg(c, 1)));
    case 5375:
      return c.Return(Liner(c).NormalCutoff());
    case 5376:
      return c.Return(Liner(c).NormalStiffness());
    case 5377:
      return c.Return(Liner(c).ShearCohesion());
    case 5378:
      return c.Return(Liner(c).ShearResidualCohesion());
    case 5379:
      return c.Return(Liner(c).ShearFriction());
    case 5380:
      return c.Return(Liner(c).ShearStiffness());
    case 5381:
      return c.ReturnFlag(Liner(c).Slide());
    case 5382:
      return c.Return(Liner(c).SlideTolerance());
    case 5384: {
      // 1 selects the normal spring and 2 the other one. This selector moves the node to argument
      // 2, whereas the geogrid functions have it as argument 1.
      const bool normal = c.Int(1, 1, 2) == 1;
      return c.Return(Liner(c).CSDisp(normal, NodeArg(c, 2)));
    }
    case 5385: {
      const bool normal = c.Int(1, 1, 2) == 1;
      return c.Return(Liner(c).CSStress(normal, NodeArg(c, 2)));
    }
    case 5386: {
      const bool normal = c.Int(1, 1, 2) == 1;
      const int node = NodeArg(c, 2);
      return c.Return(Component(Liner(c).CSStressDir(normal, node), c.Int(3, 1, 3)));
    }
    case 5387:
      // Takes only a node, without the spring selector of the three cases above.
      return c.ReturnInt(Liner(c).CSYield(NodeArg(c, 1)));
    default:
      // A code without a case gives 0.0 and raises no error, so a newly registered code needs its
      // case added here.
      return c.Return(0.0);
  }
}
void ShellTypeSetCoupling(SelZoltCall& c) {
  const double v = c.Value();
  // Only the spring properties have cases; the codes of spring results, such as 5363 or 5385, fall
  // through to the default and change nothing.
  switch (c.function.code) {
    case 5356:
      return Geogrid(c).SetShearCohesion(v);
    case 5357:
      return Geogrid(c).SetShearFriction(v);
    case 5358:
      return Geogrid(c).SetShearStiffness(v);
    case 5359:
      return Geogrid(c).SetSlide(c.ValueFlag());
    case 5360:
      return Geogrid(c).SetSlideTolerance(v);
    case 5375:
      return Liner(c).SetNormalCutoff(v);
    case 5376:
      return Liner(c).SetNormalStiffness(v);
    case 5377:
      return Liner(c).SetShearCohesion(v);
    case 5378:
      return Liner(c).SetShearResidualCohesion(v);
    case 5379:
      return Liner(c).SetShearFriction(v);
    case 5380:
      return Liner(c).SetShearStiffness(v);
    case 5381:
      return Liner(c).SetSlide(c.ValueFlag());
    case 5382:
      return Liner(c).SetSlideTolerance(v);
    default:
      return;
  }
}

// By code (5247-5252): the values the last recovery left on the element,
// valid or not; the valid functions say which.
void ShellStressResult(SelZoltCall& c) {
  const ShellSEL& s = Shell(c);
  switch (c.function.code) {
    case 5247:
      return c.Return(s.DepthFactor());
    case 5248: {
      // Points run from 0 to 3 and are used unshifted, unlike the node numbers elsewhere, which
      // start at 1.
      const int point = c.Int(1, 0, 3);
      const int index = c.Int(2, 1, 3);
      double principal[3];
      s.GetStress(point, principal);
      // GetStress fills all three principal values; the script's index 1-3 becomes 0-2.
      return c.Return(principal[index - 1]);
    }
    case 5249: {
      const int point = c.Int(1, 0, 3);
      return c.Return(s.GetSRes(point, c.Int(2, 1, 8)));
    }
    case 5250:
      return c.ReturnFlag(s.ResultantsValid());
    case 5251: {
      const int point = c.Int(1, 0, 3);
      // The stresses lie in one vector counted from 1, six to a point. Point 0 has entries 1-6 and
      // point 3 has 19-24, so point 2 with component 4 reads entry 6 * 2 + 4 = 16.
      return c.Return(s.Stresses()(6 * point + c.Int(2, 1, 6)));
    }
    case 5252:
      return c.ReturnFlag(s.StressesValid());
    default:
      return c.Return(0.0);
  }
}
