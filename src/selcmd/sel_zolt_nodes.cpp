// The functions on structural nodes (codes 5400-5437) and links (codes
// 5600-5636), with their older sn_ and sl_ names.
#include <cmath>
#include <iterator>
#include <string>

#include "base/except.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "sel/fem.h"
#include "sel/sel_settings.h"
#include "selcmd/sel_zolt.h"
#include "zolt/zolt_model_pointers.h"

namespace {

// Marked noreturn so that a function such as Strength can end in a call to it without returning a
// value.
[[noreturn]] void Fail(const std::string& text) { throw QJExcept(String(text.c_str())); }
// Any k other than 1 or 2 reads z, so k has to be brought into 1-3 first; Axis asks for that
// range. Callers holding a moment DOF subtract 3 beforehand, so DOF 5 becomes 2 and reads y.
double Component(const Vec3& v, int k) { return k == 1 ? v.x : k == 2 ? v.y : v.z; }
Vec3 WithComponent(Vec3 v, int k, double value) {
  (k == 1 ? v.x : k == 2 ? v.y : v.z) = value;
  // v is the function's own copy, so the caller's vector stays as it was. The setters below depend
  // on this: they read a whole vector, replace one component here and hand the whole vector back
  // to the node.
  return v;
}
// Script arguments are counted from 0 with the node or link itself as argument 0, so the default i
// = 1 is the first argument after the object.
int Dof(const SelZoltCall& c, int i = 1) { return c.Int(i, 1, 6); }
int Axis(const SelZoltCall& c, int i) { return c.Int(i, 1, 3); }

// ---------------------------------------------------------------------------
// Nodes

void SurfaceSys(SelZoltCall& c) {
  // The first index picks the axis and the second its global component, so (3, 1) gives the x
  // component of the normal.
  const Vec3 axis = c.Node().GetSsysAxis(Axis(c, 1));
  c.Return(Component(axis, Axis(c, 2)));
}
// Turns the surface system about its z-axis so that its x-axis follows the
// direction given; 0 when the system is not valid or the direction lies
// along the normal.
void SurfaceX(SelZoltCall& c) {
  SELNd& node = c.Node();
  const Vec3 v{c.Real(1), c.Real(2), c.Real(3)};
  // Validity is tested before axis 3 is read, because the steps below build on the normal of an
  // existing surface system.
  if (!node.SurfaceValid()) return c.ReturnInt(0);
  const Vec3 n = node.GetSsysAxis(3);
  // The cross product of two unit vectors has the sine of their angle as its length, so this
  // rejects a direction along the normal, either way round. The negated comparison also rejects a
  // NaN length, which a plain <= test would let through.
  if (!(Vec3::Cross(n, DVect3Unit(v)).Length() > 1e-14)) return c.ReturnInt(0);
  // Removes the part of v along the normal and scales the rest to unit length. With n = (0,0,1)
  // and v = (3,0,5) the dot product is 5, the remainder (3,0,0), and x becomes (1,0,0).
  const Vec3 x = DVect3Unit(v - n * Vec3::Dot(v, n));
  // The order n cross x keeps the system right-handed: (0,0,1) cross (1,0,0) gives (0,1,0).
  // Swapping the operands would flip y.
  const Vec3 y = DVect3Unit(Vec3::Cross(n, x));
  node.SetSurfaceSys(x, y, n);
  c.ReturnInt(1);
}
void SurfaceValid(SelZoltCall& c) { c.ReturnFlag(c.Node().SurfaceValid()); }
void NodeExtra(SelZoltCall& c) { c.call.value = c.Node().Extra(); }
// call.value is the slot for both directions: a read leaves its result there and an assignment
// finds its new value there. Extra() yields a reference, so the value is stored whole, without a
// conversion here.
void SetNodeExtra(SelZoltCall& c) { c.Node().Extra() = c.call.value; }
void NodeId(SelZoltCall& c) { c.ReturnInt(c.Node().Id()); }
void NodeLink(SelZoltCall& c) { PutSELLink(c.call.value, c.Node().Link()); }
void NodeMark(SelZoltCall& c) { c.ReturnFlag(c.Node().IsMarked()); }
void SetNodeMark(SelZoltCall& c) { c.Node().SetMark(c.ValueFlag()); }
void NodeNext(SelZoltCall& c) { PutSELNd(c.call.value, SELNdList::Next(&c.Node())); }
// The applied force (DOF 1-3) and moment (4-6) as stored, 0 where none is applied.
void Apply(SelZoltCall& c) {
  const SELNd& node = c.Node();
  const int dof = Dof(c);
  const bool force = dof <= 3;
  // DOF 1-3 select the force vector and 4-6 the moment vector. DOF 5 gives force = false and
  // component 5 - 3 = 2, the y moment.
  c.Return(node.HasApplied(force) ? Component(node.GetApplied(force), force ? dof : dof - 3) : 0.0);
}
void SetApply(SelZoltCall& c) {
  SELNd& node = c.Node();
  const int dof = Dof(c);
  const bool force = dof <= 3;
  // SetApplied takes a complete vector, so the stored one is read first and the other two
  // components are written back unchanged.
  node.SetApplied(force, WithComponent(node.GetApplied(force), force ? dof : dof - 3, c.Value()));
}
void Fix(SelZoltCall& c) {
  const SELNd& node = c.Node();
  const int dof = Dof(c);
  // Slaving is tested first, so a DOF that is both slaved and fixed reports 3; 1 means neither.
  c.ReturnInt(node.IsSlaved(dof) ? 3 : node.IsFixed(dof) ? 2 : 1);
}
void LocalDamp(SelZoltCall& c) { c.Return(c.Node().LocalDamping()); }
void SetLocalDamp(SelZoltCall& c) {
  const double factor = c.Value();
  // LocalDampingRefusal gives a message for a factor it rejects and null for one it accepts.
  // Testing before the store leaves the old factor in place when the call fails.
  if (const char* refusal = LocalDampingRefusal(factor)) Fail(refusal);
  c.Node().SetLocalDamping(factor);
}
void LocalFix(SelZoltCall& c) { c.ReturnFlag(c.Node().LocalFix()); }
void SetLocalFix(SelZoltCall& c) { c.Node().SetLocalFix(c.ValueFlag()); }
// The older sn_localsysfix takes a number, where any nonzero value, negative ones included, sets
// the flag; nd_lfix takes a logical value through SetLocalFix. Both names read back through
// LocalFix.
void SetLocalFixReal(SelZoltCall& c) { c.Node().SetLocalFix(c.Value() != 0.0); }
void LocalSys(SelZoltCall& c) {
  const Vec3 axis = c.Node().GetLsysAxis(Axis(c, 1));
  c.Return(Component(axis, Axis(c, 2)));
}
void Mass(SelZoltCall& c) { c.Return(c.Node().GetMass()(Dof(c))); }
void SetMass(SelZoltCall& c) {
  SELNd& node = c.Node();
  // SetMass replaces all the DOF masses at once, so a copy is changed in one entry and stored; the
  // other five keep their values. The vector is indexed from 1, so the DOF is used unshifted.
  DofVector mass = node.GetMass();
  mass(Dof(c)) = c.Value();
  node.SetMass(mass);
}
void Pos(SelZoltCall& c) {
  // 1 asks for the current position and 2 for the reference position; the axis follows as the next
  // argument.
  const bool current = c.Int(1, 1, 2) == 1;
  const int k = Axis(c, 2);
  c.Return(Component(current ? c.Node().CurrentPos() : c.Node().RefPos(), k));
}
void Stiff(SelZoltCall& c) { c.Return(c.Node().GetStiffness()(Dof(c))); }
// System 1 global, 2 node-local; then the DOF.
void RDisp(SelZoltCall& c) {
  const bool local = c.Int(1, 1, 2) == 2;
  // The DOF is argument 2 here because the system number takes place 1; calling Dof(c) without the
  // index would read the system as a DOF.
  c.Return(c.Node().GetDisp(local)(Dof(c, 2)));
}
void RFob(SelZoltCall& c) {
  const bool local = c.Int(1, 1, 2) == 2;
  c.Return(c.Node().GetFob(local)(Dof(c, 2)));
}
void RVel(SelZoltCall& c) {
  const bool local = c.Int(1, 1, 2) == 2;
  c.Return(c.Node().GetVel(local)(Dof(c, 2)));
}
// Uses the same numbering as the system argument of nd_rdisp: 1 global, 2 local.
void ApplySys(SelZoltCall& c) { c.ReturnInt(c.Node().ApplyGlobal() ? 1 : 2); }
// Reports the fixity alone, so a slaved DOF is not told apart here; Fix does that with its code 3.
void FixOnly(SelZoltCall& c) { c.ReturnFlag(c.Node().IsFixed(Dof(c))); }
void SetFixOnly(SelZoltCall& c) { c.Node().SetFix(Dof(c), c.ValueFlag()); }
void CurrentPos(SelZoltCall& c) { c.Return(Component(c.Node().CurrentPos(), Axis(c, 1))); }
void SetCurrentPos(SelZoltCall& c) {
  SELNd& node = c.Node();
  // Only the chosen coordinate changes; the other two are read from the current position and
  // written back with it.
  node.SetPosition(WithComponent(node.CurrentPos(), Axis(c, 1), c.Value()));
}
void Rot(SelZoltCall& c) { c.Return(Component(c.Node().Rotation(), Axis(c, 1))); }
void SetRot(SelZoltCall& c) {
  SELNd& node = c.Node();
  node.SetRotation(WithComponent(node.Rotation(), Axis(c, 1), c.Value()));
}
void RefPos(SelZoltCall& c) { c.Return(Component(c.Node().RefPos(), Axis(c, 1))); }
void SetRefPos(SelZoltCall& c) {
  SELNd& node = c.Node();
  node.SetRefPos(WithComponent(node.RefPos(), Axis(c, 1), c.Value()));
}
// DOF, then the local flag.
void Disp(SelZoltCall& c) {
  const int dof = Dof(c);
  // The flag selects node-local values when true and global ones when false. The DOF is read
  // first, ahead of the flag and the node's values.
  c.Return(c.Node().GetDisp(c.Flag(2))(dof));
}
void SetDisp(SelZoltCall& c) {
  const int dof = Dof(c);
  // The plain SetDisp is the local setter, while the global one carries the longer name. For
  // velocity it is the other way round, so the two branches must not be copied between SetDisp and
  // SetVel.
  if (c.Flag(2))
    c.Node().SetDisp(c.Value(), dof);
  else
    c.Node().SetDispGlobalComp(c.Value(), dof);
}
void Vel(SelZoltCall& c) {
  const int dof = Dof(c);
  c.Return(c.Node().GetVel(c.Flag(2))(dof));
}
void SetVel(SelZoltCall& c) {
  const int dof = Dof(c);
  // Here the plain SetVel takes the global component and SetVelLocalComp the local one, the
  // reverse of the naming for displacements.
  if (c.Flag(2))
    c.Node().SetVelLocalComp(c.Value(), dof);
  else
    c.Node().SetVel(c.Value(), dof);
}
void Fob(SelZoltCall& c) {
  const int dof = Dof(c);
  c.Return(c.Node().GetFob(c.Flag(2))(dof));
}
// The name in the message comes from the table row being called, and the same handler fills both
// the read and the assign place of sn_appfor, so either use ends in this message.
void RetiredApply(SelZoltCall& c) {
  Fail(std::string("ZOLT function ") + c.function.name + " no longer available --- see nd_apply()");
}
void RetiredNode(SelZoltCall& c) { Fail(std::string("ZOLT function ") + c.function.name + " no longer available."); }

// Each row gives the code, the script name, the argument count with the node included, two further
// settings, the handler for reading and the one for assigning, or nullptr where there is none.
// nd_ssysx has 4 arguments: the node and three direction components. Old and new names often share
// a handler, so a change to NodeNext affects both sn_next and nd_next.
constexpr SelZoltFunction kNodes[] = {
    {5400, "sn_next", 1, 1, 0, &NodeNext, nullptr},
    {5401, "sn_cid", 1, 1, 0, &NodeId, nullptr},
    {5402, "sn_locsys", 3, 1, 0, &LocalSys, nullptr},
    {5403, "sn_mark", 1, 0, 0, &NodeMark, &SetNodeMark},
    {5404, "sn_fix", 2, 0, 0, &FixOnly, &SetFixOnly},
    {5405, "sn_pos", 2, 0, 0, &CurrentPos, &SetCurrentPos},
    {5406, "sn_rot", 2, 0, 0, &Rot, &SetRot},
    {5407, "sn_refpos", 2, 0, 0, &RefPos, &SetRefPos},
    {5408, "sn_disp", 3, 0, 0, &Disp, &SetDisp},
    {5409, "sn_vel", 3, 0, 0, &Vel, &SetVel},
    {5410, "sn_fob", 3, 1, 0, &Fob, nullptr},
    {5411, "sn_appfor", 3, 0, 0, &RetiredApply, &RetiredApply},
    {5412, "sn_mass", 2, 0, 0, &Mass, &SetMass},
    {5413, "sn_damp", 1, 0, 0, &LocalDamp, &SetLocalDamp},
    {5414, "sn_localsysfix", 1, 0, 0, &LocalFix, &SetLocalFixReal},
    {5415, "sn_link", 1, 1, 0, &NodeLink, nullptr},
    {5416, "sn_copy", 2, 0, 0, &RetiredNode, nullptr},
    {5417, "sn_extra", 1, 0, 0, &NodeExtra, &SetNodeExtra},
    {5418, "nd_ssys", 3, 1, 0, &SurfaceSys, nullptr},
    {5419, "nd_ssysx", 4, 1, 0, &SurfaceX, nullptr},
    {5420, "nd_svalid", 1, 1, 0, &SurfaceValid, nullptr},
    {5421, "nd_extra", 1, 0, 0, &NodeExtra, &SetNodeExtra},
    {5422, "nd_id", 1, 1, 0, &NodeId, nullptr},
    {5423, "nd_link", 1, 1, 0, &NodeLink, nullptr},
    {5424, "nd_mark", 1, 0, 0, &NodeMark, &SetNodeMark},
    {5425, "nd_next", 1, 1, 0, &NodeNext, nullptr},
    {5426, "nd_apply", 2, 0, 0, &Apply, &SetApply},
    {5427, "nd_fix", 2, 1, 0, &Fix, nullptr},
    {5428, "nd_ldamp", 1, 0, 0, &LocalDamp, &SetLocalDamp},
    {5429, "nd_lfix", 1, 0, 0, &LocalFix, &SetLocalFix},
    {5430, "nd_lsys", 3, 1, 0, &LocalSys, nullptr},
    {5431, "nd_mass", 2, 1, 0, &Mass, nullptr},
    {5432, "nd_pos", 3, 1, 0, &Pos, nullptr},
    {5433, "nd_stiff", 2, 1, 0, &Stiff, nullptr},
    {5434, "nd_rdisp", 3, 1, 0, &RDisp, nullptr},
    {5435, "nd_rfob", 3, 1, 0, &RFob, nullptr},
    {5436, "nd_rvel", 3, 1, 0, &RVel, nullptr},
    {5437, "nd_applysys", 1, 1, 0, &ApplySys, nullptr},
};
// Codes 5400 to 5437 make 38 rows. Removing a row, even a retired one, stops the build.
static_assert(std::size(kNodes) == 38 && SelZoltCodesRun(kNodes, 5400), "codes 5400 to 5437");

// ---------------------------------------------------------------------------
// Links

// The spring of the DOF (argument 2) with the model type the function
// needs: 1 linear, 3 normal-yield.
ConstitModel& Spring(const SelZoltCall& c, int32_t type) {
  const SELLink& link = c.Link();
  const int dof = Dof(c);
  // The type is compared before the pointer is dereferenced, and NormalYield depends on that
  // comparison for its cast. The message knows two wordings, which suffices while Linear and
  // NormalYield are the callers.
  if (link.ModelType(dof) != type)
    Fail(std::string(c.function.name) + ": link " + std::to_string(link.Id()) + " does not have " +
         (type == ConstitModel::kLinear ? "linear" : "normal-yield") + " spring in DOF " + std::to_string(dof));
  return *link.GetModel(dof);
}
ConstitModel& Linear(const SelZoltCall& c) { return Spring(c, ConstitModel::kLinear); }
// static_cast does no check at run time; it is valid only because Spring has already refused a
// model whose type code is not kNormalYield.
NormalYieldCM& NormalYield(const SelZoltCall& c) {
  return static_cast<NormalYieldCM&>(Spring(c, ConstitModel::kNormalYield));
}
// The spring model of the DOF, whatever its type.
ConstitModel& Model(const SelZoltCall& c) {
  const SELLink& link = c.Link();
  const int dof = Dof(c);
  ConstitModel* model = link.GetModel(dof);
  // A DOF without a spring model has a null pointer, so this test must come before the
  // dereference. Spring asks for one particular type; this accepts every type and leaves further
  // checks to Strength and YieldModel.
  if (!model)
    Fail("SEL link " + std::to_string(link.Id()) + " does not have deformable connection in DOF " +
         std::to_string(dof));
  return *model;
}
// Gives null for a link of another class, so each caller has to test the result before using it.
NodeToZoneLink* ZoneLink(const SelZoltCall& c) { return dynamic_cast<NodeToZoneLink*>(&c.Link()); }

void LinkId(SelZoltCall& c) { c.ReturnInt(c.Link().Id()); }
void LinkNext(SelZoltCall& c) { PutSELLink(c.call.value, SELLinkList::Next(&c.Link())); }
void LinkNode(SelZoltCall& c) { PutSELNd(c.call.value, c.Link().Source()); }
void LinkTargetId(SelZoltCall& c) { c.ReturnInt(c.Link().TargetId()); }
// Folds every kind except node-to-node into 2, whereas sl_type passes the kind on as stored
// through LinkKind.
void LinkType(SelZoltCall& c) { c.ReturnInt(c.Link().Kind() == SELLink::kNodeToNode ? 1 : 2); }
void LinkKind(SelZoltCall& c) { c.ReturnInt(c.Link().Kind()); }
void UsedBy(SelZoltCall& c) {
  const int32_t type = c.Link().UsedByType();
  // A type code that IsSELType does not accept is reported as 0 instead of being passed on.
  c.ReturnInt(IsSELType(type) ? type : 0);
}
// 1 free, 2 rigid, 3 linear spring, 4 normal-yield spring, 5 any other spring.
void Attach(SelZoltCall& c) {
  const SELLink& link = c.Link();
  const int dof = Dof(c);
  switch (link.Attachment(dof)) {
    case SELLink::kFree:
      return c.ReturnInt(1);
    case SELLink::kRigid:
      return c.ReturnInt(2);
    default: {
      // Anything neither free nor rigid is treated as deformable, and the model type then decides
      // between 3, 4 and 5. AttachCode returns the stored attachment value instead, so lk_attach
      // and sl_attach are not interchangeable.
      const int32_t type = link.ModelType(dof);
      return c.ReturnInt(type == ConstitModel::kLinear ? 3 : type == ConstitModel::kNormalYield ? 4 : 5);
    }
  }
}
void AttachCode(SelZoltCall& c) { c.ReturnInt(static_cast<int32_t>(c.Link().Attachment(Dof(c)))); }
void ConType(SelZoltCall& c) { c.ReturnInt(c.Link().ModelType(Dof(c))); }
void Slide(SelZoltCall& c) {
  const NodeToZoneLink* link = ZoneLink(c);
  // A link that is not node-to-zone reads as not sliding; the null test has to stand first in the
  // condition.
  c.ReturnFlag(link && link->Slide());
}
void SetSlide(SelZoltCall& c) {
  // On any other kind of link the assignment is ignored without an error, matching the reads,
  // which give false and 0.0 there.
  if (NodeToZoneLink* link = ZoneLink(c)) link->SetSlide(c.ValueFlag());
}
void SlideTol(SelZoltCall& c) {
  const NodeToZoneLink* link = ZoneLink(c);
  c.Return(link ? link->SlideTolerance() : 0.0);
}
void SetSlideTol(SelZoltCall& c) {
  if (NodeToZoneLink* link = ZoneLink(c)) link->SetSlideTolerance(c.Value());
}
void LdArea(SelZoltCall& c) { c.Return(Linear(c).Area()); }
void SetLdArea(SelZoltCall& c) {
  // The spring is fetched first, so a wrong DOF or spring type is reported before the assigned
  // value is looked at. The other spring setters keep the same order.
  ConstitModel& spring = Linear(c);
  spring.SetArea(c.Value());
}
void LdK(SelZoltCall& c) { c.Return(Linear(c).Stiffness()); }
void SetLdK(SelZoltCall& c) {
  ConstitModel& spring = Linear(c);
  spring.SetStiffness(c.Value());
}
void NdArea(SelZoltCall& c) { c.Return(NormalYield(c).Area()); }
void SetNdArea(SelZoltCall& c) {
  NormalYieldCM& spring = NormalYield(c);
  spring.SetArea(c.Value());
}
void NdGap(SelZoltCall& c) { c.ReturnFlag(NormalYield(c).useGap != 0); }
void SetNdGap(SelZoltCall& c) {
  NormalYieldCM& spring = NormalYield(c);
  // useGap is a number used as a flag: stored as 1 or 0, and read as set whenever it is nonzero.
  spring.useGap = c.ValueFlag() ? 1 : 0;
}
void NdK(SelZoltCall& c) { c.Return(NormalYield(c).Stiffness()); }
void SetNdK(SelZoltCall& c) {
  NormalYieldCM& spring = NormalYield(c);
  spring.SetStiffness(c.Value());
}
// Limit(false) is the compressive limit and Limit(true) the tensile one. sl_cmyfor reaches the
// same two limits through its third argument.
void NdYComp(SelZoltCall& c) { c.Return(NormalYield(c).Limit(false)); }
void SetNdYComp(SelZoltCall& c) {
  NormalYieldCM& spring = NormalYield(c);
  spring.SetLimit(false, c.Value());
}
void NdYTen(SelZoltCall& c) { c.Return(NormalYield(c).Limit(true)); }
void SetNdYTen(SelZoltCall& c) {
  NormalYieldCM& spring = NormalYield(c);
  spring.SetLimit(true, c.Value());
}
void LdDisp(SelZoltCall& c) { c.Return(Linear(c).Disp()); }
void LdForce(SelZoltCall& c) { c.Return(Linear(c).Force()); }
void NdDisp(SelZoltCall& c) { c.Return(NormalYield(c).Disp()); }
void NdForce(SelZoltCall& c) { c.Return(NormalYield(c).Force()); }
// Side 1 the gap in the positive direction, 2 in the negative one.
void NdRGap(SelZoltCall& c) {
  const NormalYieldCM& spring = NormalYield(c);
  // The gaps are stored with the negative direction at index 0 and the positive one at index 1, so
  // side 1 reads gap[1] and side 2 reads gap[0]. fabs drops the sign, so the result is a width.
  c.Return(std::fabs(spring.gap[c.Int(2, 1, 2) == 1 ? 1 : 0]));
}
void NdRYield(SelZoltCall& c) {
  const int state = NormalYield(c).YieldState();
  // States 1 and 2 are passed on as they are; every other state is reported as 0.
  c.ReturnInt(state == 1 || state == 2 ? state : 0);
}
// Stands in the read place of its table row, so evaluating lk_delete removes the link. The link
// reference must not be used after this call, and no result is set.
void LinkDelete(SelZoltCall& c) { c.sels.links.Delete(&c.Link()); }
void Target(SelZoltCall& c) {
  const SELLink& link = c.Link();
  // The value's type depends on the link: a node, a zone, or a null pointer for any other kind.
  // lk_target gives the target's id instead.
  if (link.Kind() == SELLink::kNodeToNode)
    PutSELNd(c.call.value, link.TargetNode());
  else if (link.Kind() == SELLink::kNodeToZone)
    ZoltSetZone(c.call.value, link.TargetZone());
  else
    c.call.value.SetPointer(nullptr, 0);
}
void CmArea(SelZoltCall& c) { c.Return(Model(c).Area()); }
void SetCmArea(SelZoltCall& c) {
  ConstitModel& model = Model(c);
  model.SetArea(c.Value());
}
// Reads the effective stiffness, not the Stiffness() that lk_ldk and lk_ndk return, while the
// assignment goes through SetStiffness as theirs do.
void CmStiff(SelZoltCall& c) { c.Return(Model(c).EffStiffness()); }
void SetCmStiff(SelZoltCall& c) {
  ConstitModel& model = Model(c);
  model.SetStiffness(c.Value());
}
void CmForce(SelZoltCall& c) { c.Return(Model(c).Force()); }
void SetCmForce(SelZoltCall& c) {
  ConstitModel& model = Model(c);
  model.SetForce(c.Value());
}
// The cohesion (true) or friction of a shear-yield or pile-yield model.
double& Strength(const SelZoltCall& c, bool cohesion) {
  ConstitModel& model = Model(c);
  // The two model classes are cast separately, each only after its own type code has matched. The
  // result refers to the field inside the model, so the same function serves reading and
  // assigning.
  if (model.TypeCode() == ConstitModel::kShearYield) {
    auto& m = static_cast<ShearYieldCM&>(model);
    return cohesion ? m.cohesion : m.friction;
  }
  if (model.TypeCode() == ConstitModel::kPileYield) {
    auto& m = static_cast<PileYieldCM&>(model);
    return cohesion ? m.cohesion : m.friction;
  }
  Fail(cohesion ? "SEL Link model does not have cohesion" : "SEL Link model does not have friction");
}
void CmCoh(SelZoltCall& c) { c.Return(Strength(c, true)); }
void SetCmCoh(SelZoltCall& c) {
  // Binding the reference first keeps the link and model checks ahead of reading the value; in a
  // single assignment, C++17 and later evaluate the right side first.
  double& field = Strength(c, true);
  // Cohesion is stored without its sign, so assigning -5 stores 5; friction below is stored as
  // given.
  field = std::fabs(c.Value());
}
void CmFric(SelZoltCall& c) { c.Return(Strength(c, false)); }
void SetCmFric(SelZoltCall& c) {
  double& field = Strength(c, false);
  field = c.Value();
}
NormalYieldCM& YieldModel(const SelZoltCall& c) {
  ConstitModel& model = Model(c);
  // Model has already refused a DOF without a spring, so this only has to turn away other model
  // types, which also makes the cast below valid.
  if (model.TypeCode() != ConstitModel::kNormalYield) Fail("SEL Link model does not have yforce");
  return static_cast<NormalYieldCM&>(model);
}
void CmYFor(SelZoltCall& c) {
  const NormalYieldCM& model = YieldModel(c);
  c.Return(model.Limit(c.Flag(2)));
}
void SetCmYFor(SelZoltCall& c) {
  NormalYieldCM& model = YieldModel(c);
  const bool tensile = c.Flag(2);
  model.SetLimit(tensile, c.Value());
}
void CmGap(SelZoltCall& c) { c.ReturnFlag(YieldModel(c).useGap != 0); }
void SetCmGap(SelZoltCall& c) {
  NormalYieldCM& model = YieldModel(c);
  model.useGap = c.ValueFlag() ? 1 : 0;
}

// Laid out like kNodes, with the link counted as the first argument: lk_ndrgap has 3, namely link,
// DOF and side. The sl_cm names work on the model found at the DOF, while the lk_ld and lk_nd
// names insist on one spring type.
constexpr SelZoltFunction kLinks[] = {
    {5600, "sl_next", 1, 1, 0, &LinkNext, nullptr},
    {5601, "sl_type", 1, 1, 0, &LinkKind, nullptr},
    {5602, "sl_cid", 1, 1, 0, &LinkId, nullptr},
    {5603, "sl_srcnd", 1, 1, 0, &LinkNode, nullptr},
    {5604, "sl_target", 1, 1, 0, &Target, nullptr},
    {5605, "sl_attach", 2, 1, 0, &AttachCode, nullptr},
    {5606, "sl_contype", 2, 1, 0, &ConType, nullptr},
    {5607, "sl_cmarea", 2, 0, 0, &CmArea, &SetCmArea},
    {5608, "sl_cmstiff", 2, 0, 0, &CmStiff, &SetCmStiff},
    {5609, "sl_cmforce", 2, 0, 0, &CmForce, &SetCmForce},
    {5610, "sl_cmcoh", 2, 0, 0, &CmCoh, &SetCmCoh},
    {5611, "sl_cmfric", 2, 0, 0, &CmFric, &SetCmFric},
    {5612, "sl_cmyfor", 3, 0, 0, &CmYFor, &SetCmYFor},
    {5613, "sl_cmgap", 2, 0, 0, &CmGap, &SetCmGap},
    {5614, "lk_id", 1, 1, 0, &LinkId, nullptr},
    {5615, "lk_next", 1, 1, 0, &LinkNext, nullptr},
    {5616, "lk_node", 1, 1, 0, &LinkNode, nullptr},
    {5617, "lk_target", 1, 1, 0, &LinkTargetId, nullptr},
    {5618, "lk_type", 1, 1, 0, &LinkType, nullptr},
    {5619, "lk_usedby", 1, 1, 0, &UsedBy, nullptr},
    {5620, "lk_attach", 2, 1, 0, &Attach, nullptr},
    {5621, "lk_slide", 1, 0, 0, &Slide, &SetSlide},
    {5622, "lk_slidetol", 1, 0, 0, &SlideTol, &SetSlideTol},
    {5623, "lk_ldarea", 2, 0, 0, &LdArea, &SetLdArea},
    {5624, "lk_ldk", 2, 0, 0, &LdK, &SetLdK},
    {5625, "lk_ndarea", 2, 0, 0, &NdArea, &SetNdArea},
    {5626, "lk_ndgap", 2, 0, 0, &NdGap, &SetNdGap},
    {5627, "lk_ndk", 2, 0, 0, &NdK, &SetNdK},
    {5628, "lk_ndycomp", 2, 0, 0, &NdYComp, &SetNdYComp},
    {5629, "lk_ndyten", 2, 0, 0, &NdYTen, &SetNdYTen},
    {5630, "lk_ldrdisp", 2, 1, 0, &LdDisp, nullptr},
    {5631, "lk_ldrfor", 2, 1, 0, &LdForce, nullptr},
    {5632, "lk_ndrdisp", 2, 1, 0, &NdDisp, nullptr},
    {5633, "lk_ndrfor", 2, 1, 0, &NdForce, nullptr},
    {5634, "lk_ndrgap", 3, 1, 0, &NdRGap, nullptr},
    {5635, "lk_ndryield", 2, 1, 0, &NdRYield, nullptr},
    {5636, "lk_delete", 1, 1, 0, &LinkDelete, nullptr},
};
// Codes 5600 to 5636 make 37 rows, so a new function needs both this count and its message brought
// up to date.
static_assert(std::size(kLinks) == 37 && SelZoltCodesRun(kLinks, 5600), "codes 5600 to 5636");

}  // namespace

// The array has static storage, so the returned span stays valid for the whole run.
std::span<const SelZoltFunction> SelZoltNodeFunctions() { return kNodes; }
std::span<const SelZoltFunction> SelZoltLinkFunctions() { return kLinks; }
