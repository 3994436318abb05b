/*
 * Ties a source node to another node or to a zone, with each of six directions free, rigid or
 * carried by a spring. SetDof is where a direction changes: it keeps the attachment code, the
 * spring and the node's slaved state in step. From the springs and the element type the link was
 * set up for, TakePattern derives a pattern number, which a zone link reports as its user. The
 * base class saves, restores and prints the common part and leaves the target to the derived
 * classes. After Restore, RemapNodes must run before the source or target is followed.
 */
#include "sel/sel_link.h"

#include <cmath>
#include <iomanip>
#include <ostream>

#include "base/except.h"
#include "base/savestream.h"
#include "base/string.h"
#include "model/gp_fluid.h"
#include "model/grid.h"
#include "model/model.h"
#include "model/range_model.h"
#include "sel/sel_lists.h"
#include "sel/sel_node.h"
#include "sel/sel_serial.h"

namespace {

// The attachment word has two bits per direction: direction 1 is in bits 0-1, direction 3 is
// shifted by 4, and direction 6 ends at bit 11.
uint32_t Shift(int dof) { return 2u * static_cast<uint32_t>(dof - 1); }

const char* OnOff(bool on) { return on ? "On" : "Off"; }

// The name of the element type that UsedByType gives.
const char* UserName(int32_t type) {
  static const char* const kNames[] = {"unknown", "shell", "beam", "pile", "cable", "liner", "geogrid"};
  return type >= 1 && type <= 6 ? kNames[type] : kNames[0];
}

// The marker of a direction in the attachment table.
const char* Marker(const SELLink& link, int dof) {
  switch (link.Attachment(dof)) {
    case SELLink::kFree:
      return "-";
    case SELLink::kRigid:
      return "+";
    case SELLink::kDeform: {
      static const char* const kSprings[] = {"?", "LIN", "SY", "NY", "PY", "PYDP"};
      const int32_t type = link.ModelType(dof);
      return type >= 1 && type <= 5 ? kSprings[type] : kSprings[0];
    }
    default:
      return "?";
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// the common part

SELLink::SELLink(int32_t kind, int32_t id, SELNd* source) : LocatedObject(kSELLink), source_(source), id_(id) {
  SetTypeCode(static_cast<uint32_t>(kind));
  // SetDof also acts on the source node, so the node starts out slaved in all six directions.
  for (int dof = 1; dof <= 6; ++dof) SetDof(dof, kRigid, nullptr);
  if (source_) source_->SetLink(this);
  serial_ = RegisterSELObject(this);
}

// No source is set here, so no node is slaved or told of the link.
SELLink::SELLink(int32_t kind) : LocatedObject(kSELLink) {
  SetTypeCode(static_cast<uint32_t>(kind));
  serial_ = RegisterSELObject(this);
}

// Undoes what the link did to its source node: rigid directions are no longer slaved, and the
// node's pointer to the link is cleared.
SELLink::~SELLink() {
  ForgetSELObject(this);
  if (!source_) return;
  // The node's own fixities are the user's (SEL NODE FIX) and outlive the
  // link: a node fixed in space stays fixed when the zone that held it goes.
  for (int dof = 1; dof <= 6; ++dof)
    if (Attachment(dof) == kRigid) source_->SetSlaved(dof, false);
  // The node may by now hold another link, whose pointer must survive.
  if (source_->Link() == this) source_->SetLink(nullptr);
}

// Gives 0 unless the direction is deformable and has a spring, so callers can compare the result
// with a spring type without testing for null.
int32_t SELLink::ModelType(int dof) const {
  const ConstitModel* m = GetModel(dof);
  return Attachment(dof) == kDeform && m ? m->TypeCode() : 0;
}

// A dependent spring whose pile-yield spring goes is left without a master,
// never with a pointer to the spring that went.
void SELLink::SetDof(int dof, uint32_t code, std::unique_ptr<ConstitModel> model) {
  // Clears the direction's two bits, then writes the new code. For direction 2 made deformable
  // (code 2) the shift is 2: the mask 12 is cleared and 8 is set. With all six directions rigid
  // (code 1) the word is 0x555.
  attachments_ = (attachments_ & ~(3u << Shift(dof))) | ((code & 3u) << Shift(dof));
  // This must come before the assignment to models_ below, which destroys the old spring. The
  // dependent keeps its master direction, so just the pointer is lost.
  if (const ConstitModel* old = models_[dof - 1].get())
    for (auto& m : models_)
      if (auto* dep = dynamic_cast<PileYieldDepCM*>(m.get()); dep && dep->Master() == old)
        dep->SetMaster(nullptr, dep->MasterDof());
  // A spring handed in with a free or rigid code is dropped, so a spring exists in deformable
  // directions alone. Restore holds saved links to the same rule.
  models_[dof - 1] = code == kDeform ? std::move(model) : nullptr;
  if (source_) source_->SetSlaved(dof, code == kRigid);
  if (source_) source_->TakeLinkAttachments();
}

// Changes one direction from outside. The link then no longer matches the set made for an element
// type, so selType_ goes to 0 before the pattern is taken again; a direction outside 1 to 6
// changes nothing.
void SELLink::SetAttachment(int dof, uint32_t code, std::unique_ptr<ConstitModel> model) {
  if (dof < 1 || dof > 6) return;
  SetDof(dof, code, std::move(model));
  settled_ = 0;
  selType_ = 0;
  TakePattern();
}

// Stops at the first spring that fails, so the message is that spring's.
bool SELLink::CheckProps(String* message) const {
  for (const auto& m : models_)
    if (m && !m->CheckProps(message)) return false;
  return true;
}

// Gives the link the attachments that suit an element type: translations by type, rotations free.
// A type outside 1 to 6 leaves the directions as they are and is just recorded. The pattern is
// taken last because it depends on both the springs and selType_.
void SELLink::SetForSELType(int32_t type) {
  if (type >= 1 && type <= 6) {
    auto pile = [](int dof, int second) { return std::make_unique<PileYieldCM>(dof, second); };
    // Looks up the master at the time of the call, so the pile-yield spring must already be in
    // place in masterDof. The cases below therefore set the master's direction before the
    // dependent's; the static_cast relies on that order as well.
    auto dependent = [this](int dof, int masterDof) {
      auto m = std::make_unique<PileYieldDepCM>(dof, nullptr);
      m->SetMaster(static_cast<PileYieldCM*>(GetModel(masterDof)), masterDof);
      return m;
    };
    switch (type) {
      // Shear-yield along 1, pile-yield across in 2, and direction 3 dependent on the spring in 2.
      case 3:
        SetDof(1, kDeform, std::make_unique<ShearYieldCM>(1));
        SetDof(2, kDeform, pile(2, 3));
        SetDof(3, kDeform, dependent(3, 2));
        break;
      case 4:
        SetDof(1, kDeform, std::make_unique<ShearYieldCM>(1));
        SetDof(2, kRigid, nullptr);
        SetDof(3, kRigid, nullptr);
        break;
      // The master is in direction 1 here, with 2 dependent on it; direction 3 takes a
      // normal-yield spring that uses its gap.
      case 5: {
        SetDof(1, kDeform, pile(1, 2));
        SetDof(2, kDeform, dependent(2, 1));
        auto normal = std::make_unique<NormalYieldCM>(3);
        normal->useGap = 1;
        normal->trackGap = 0;
        SetDof(3, kDeform, std::move(normal));
        break;
      }
      case 6:
        SetDof(1, kDeform, pile(1, 2));
        SetDof(2, kDeform, dependent(2, 1));
        SetDof(3, kRigid, nullptr);
        break;
      // Types 1 and 2 have no springs: the three translations follow the target rigidly.
      default:
        for (int dof = 1; dof <= 3; ++dof) SetDof(dof, kRigid, nullptr);
        break;
    }
    for (int dof = 4; dof <= 6; ++dof) SetDof(dof, kFree, nullptr);
  }
  selType_ = type;
  TakePattern();
}

bool SELLink::Rigid123() const { return Attachment(1) == kRigid && Attachment(2) == kRigid && Attachment(3) == kRigid; }

// The first pattern in this order that the directions show, allowed by the
// type the link was set up for.
void SELLink::TakePattern() {
  // Right after SetForSELType the pattern equals the type. For type 3 the springs are shear-yield,
  // pile-yield and dependent: the rigid and sy23Rigid tests fail and the pile test gives 3. The
  // two differ when the attachments do not suit the type, for example type 1 with a shear-yield
  // spring and directions 2 and 3 rigid, which gives 4.
  const int32_t t = SELType();
  const int32_t m1 = ModelType(1), m2 = ModelType(2), m3 = ModelType(3);
  const bool rigid = Rigid123();
  const bool sy23Rigid = m1 == ConstitModel::kShearYield && Attachment(2) == kRigid && Attachment(3) == kRigid;
  const bool pile =
      m1 == ConstitModel::kShearYield && m2 == ConstitModel::kPileYield && m3 == ConstitModel::kPileYieldDep;
  const bool pyDep = m1 == ConstitModel::kPileYield && m2 == ConstitModel::kPileYieldDep;
  auto pattern = [&]() -> int32_t {
    // A link not set up for a known type has no pattern, whatever its springs.
    if (t < 1 || t > 6) return 0;
    if (t == 1 && rigid) return 1;
    // Type 1 has already returned when it is rigid, so of the known types just 2 gets here with
    // success.
    if (t <= 2 && rigid) return 2;
    if ((t <= 2 || t == 4) && sy23Rigid) return 4;
    if (t <= 4 && pile) return 3;
    // Type 5 is kept out, so such a link with direction 3 rigid falls through to 0 instead of
    // showing 6.
    if (t != 5 && pyDep && Attachment(3) == kRigid) return 6;
    if (pyDep && m3 == ConstitModel::kNormalYield) return 5;
    return 0;
  };
  pattern_ = pattern();
}

void SELLink::CopyFrom(const SELLink* source) {
  if (!source) throw SELExcept("source-link-ptr. is NULL");
  if (source->TypeCode() != TypeCode()) throw SELExcept("Different types for source and target links");
  // Equal words mean that the same directions are deformable in both links, so a spring here has
  // its counterpart in the source link.
  if (source->attachments_ != attachments_)
    throw SELExcept("Different attachment conditions for source and target links");
  for (int dof = 1; dof <= 6; ++dof)
    if (ConstitModel* m = GetModel(dof)) m->CopyFrom(source->GetModel(dof));
  settled_ = 0;
}

// Takes the node's current position; a link without a source node reports the origin.
void SELLink::GetPosition(double out[3]) const {
  const Vec3 p = source_ ? source_->CurrentPos() : Vec3{};
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
}

// Id and cid ranges are both tested against the link's own id. Other kinds are passed to the
// elements at the source node, so a link is in a group or type range through them.
bool SELLink::RangeAnswer(const RangeElement& element, const double*, bool* inside) const {
  switch (element.Kind()) {
    case IdRangeElement::kKind:
    case CidRangeElement::kKind:
      *inside = static_cast<const IntervalRangeElement&>(element).Contains(id_);
      return true;
    default:
      // Without a source node the group, type and element id kinds are still answered, with no;
      // any other kind counts as not answered.
      if (source_) return source_->ElementsAnswer(element, inside);
      *inside = false;
      return element.Kind() == GroupRangeElement::kKind || element.Kind() == SELTypeRangeElement::kKind ||
             element.Kind() == SELIdRangeElement::kKind;
  }
}

// Writes a presence byte for each direction, then the spring's type code and data where there is
// one. The type code comes first because Restore must create the right spring before it can read
// its data. The pattern is not written.
void SELLink::Save(SaveStream& s) const {
  SavePointer(s, source_);
  for (const auto& m : models_) {
    s.WriteU8(m ? 1 : 0);
    if (!m) continue;
    s.WriteI32(m->TypeCode());
    m->Save(s);
  }
  s.WriteI32(id_);
  s.WriteU32(attachments_);
  s.WriteU8(settled_);
  s.WriteI32(selType_);
  SaveTarget(s);
}

// Reads in the order of Save. Springs go straight into models_ and not through SetDof, which would
// call on source_ before RemapNodes has made it a usable pointer.
void SELLink::Restore(SaveStream& s) {
  RestorePointer(s, source_);
  for (int dof = 1; dof <= 6; ++dof) {
    models_[dof - 1].reset();
    if (!s.ReadFlag()) continue;
    const int32_t type = s.ReadI32();
    // Create needs the direction as well as the type; a type it gives no spring for ends in a read
    // failure.
    auto m = ConstitModel::Create(type, dof, dof == 1 ? 2 : 1);
    if (!m) s.ReadFailure();
    m->Restore(s);
    models_[dof - 1] = std::move(m);
  }
  // A dependent spring finds its master again by the direction it names
  // (none when that direction no longer holds a pile-yield spring).
  for (auto& m : models_)
    if (auto* dep = dynamic_cast<PileYieldDepCM*>(m.get()))
      dep->SetMaster(dynamic_cast<PileYieldCM*>(GetModel(dep->MasterDof())), dep->MasterDof());
  id_ = s.ReadI32();
  attachments_ = s.ReadU32();
  // Code 3 has no meaning and is refused, and a spring must be present exactly where the code is
  // deformable. A rigid direction with a spring, or a deformable one without, fails the read.
  for (int dof = 1; dof <= 6; ++dof) {
    const uint32_t code = Attachment(dof);
    if (code > kDeform || (code == kDeform) != (GetModel(dof) != nullptr)) s.ReadFailure();
  }
  // Six codes of two bits fill bits 0 to 11, so anything above them marks a bad record.
  if (attachments_ >> 12) s.ReadFailure();
  settled_ = s.ReadFlag();
  selType_ = s.ReadI32();
  // Needs the springs, the attachment word and selType_, so it comes after all three have been
  // read.
  TakePattern();
  RestoreTarget(s);
}

// The base resolves its source node and leaves the target to the derived class, which knows
// whether it is a node or a zone.
void SELLink::RemapNodes(const SELNdList& nodes) {
  RemapPointer(nodes, source_);
  RemapTarget(nodes);
}

void SELLink::Print(std::ostream& os) const {
  os << "Properties for a sel-link follow:\n";
  os << "      sel-link ID: " << id_ << "\n";
  os << "   source-node ID: " << (source_ ? source_->Id() : 0) << "\n";
  os << "Attachment conditions (x y z xr yr zr): ";
  for (int dof = 1; dof <= 6; ++dof) os << (dof > 1 ? " " : "") << Attachment(dof);
  os << "\n";
  os << "    (" << 0 << "=free, " << 1 << "=rigid, " << 2 << "=deform)\n";
  for (int dof = 1; dof <= 6; ++dof) {
    if (Attachment(dof) != kDeform || !GetModel(dof)) continue;
    os << "    deformable-direction (" << dof << ")\n";
    GetModel(dof)->Print(os);
  }
  PrintTarget(os);
}

// Heads the table whose rows PrintRow writes; the item numbers 1 to 5 must agree between the two.
// Another item prints nothing in either.
void SELLink::PrintHeader(std::ostream& os, int item) {
  switch (item) {
    case 1:
      os << "Attachment conditions ( "
         << "-"
         << " free, "
         << "+"
         << " rigid, "
         << "LIN"
         << " linear, \n"
         << "SY"
         << " shear-yield, "
         << "NY"
         << " normal-yield, "
         << "PY"
         << " pile-yield, \n"
         << "PYDP"
         << " pile-yield dependent )... \n"
         << "   ('used_by = unknown' means that link conditions have been\n"
         << "    modified and no longer correspond with those set during\n"
         << "    SEL creation and positioning.)\n"
         << "link-id    x    y    z   xr   yr   zr   used_by \n"
         << "-------- ---- ---- ---- ---- ---- ----  ------- \n";
      break;
    case 2:
      os << "Source node id's...\nlink-id   source node-id  \n--------  ---------------\n";
      break;
    case 3:
      os << "Target type and its cid...\n  (There are two types of links: node-to-node and node-to-zone.)\n"
            "link-id      type      cid  \n-------- ------------ ------\n";
      break;
    case 4:
      os << "Large-strain sliding [on/off]...\nlink-id   sliding   \n-------- ---------- \n";
      break;
    case 5:
      os << "Sliding tolerance (used during large-strain sliding)...\nlink-id    slide_tol  \n--------- ----------- \n";
      break;
    default:
      break;
  }
}

void SELLink::PrintRow(std::ostream& os, int item) const {
  if (item < 1 || item > 5) return;
  // These two settings stay on the stream after the call, while a setw holds for the next value
  // alone.
  os << std::scientific << std::setprecision(3);
  os << std::setw(8) << id_;
  // Null for a node-to-node link, which has no user, slide state or tolerance; items 1, 4 and 5
  // then print a sentence in place of the value.
  const auto* zoneLink = dynamic_cast<const NodeToZoneLink*>(this);
  switch (item) {
    case 1:
      for (int dof = 1; dof <= 6; ++dof) os << std::setw(4) << Marker(*this, dof) << (dof < 6 ? " " : "");
      if (zoneLink)
        os << "  " << std::setw(8) << UserName(UsedByType());
      else
        os << " Node-to-node links are not used by SELs.";
      break;
    case 2:
      os << "  " << std::setw(15) << (source_ ? source_->Id() : 0);
      break;
    case 3:
      // TargetId gives 0 when the link has no target.
      os << " " << std::setw(12) << TypeName() << " " << std::setw(6) << TargetId();
      break;
    case 4:
      if (zoneLink)
        os << "  " << std::setw(6) << OnOff(zoneLink->Slide());
      else
        os << " Node-to-node links have no slide state.";
      break;
    default:
      if (zoneLink)
        os << " " << std::setw(12) << zoneLink->SlideTolerance();
      else
        os << " Node-to-node links have no slide tolerance.";
      break;
  }
  os << "\n" << std::flush;
}

// Heads the tables of PrintSpringRow. Items count from 1, hence the item - 1 into the nine texts;
// their order must match the cases there.
void SELLink::PrintSpringHeader(std::ostream& os, int item) {
  static const char* const kHeaders[] = {
      "Generalized force in springs...\nlink-id dir     force   \n------- ---  -----------\n",
      "Generalized displacement in springs...\nlink-id dir     disp    \n------- ---  -----------\n",
      "Area of springs...\nlink-id dir     area    \n------- ---  -----------\n",
      "SEL Constitutive model types...\nlink-id   dir     model type      \n------ --- --------------------\n",
      "Yield state of springs...\n   (no: never yielded, now: yielding, past: yielded in past)\n"
      "link-id dir     state  \n------- ---  -----------\n",
      "Stiffness per unit area in springs [F/L^3]...\nlink-id dir       K     \n------- ---  -----------\n",
      "Tensile yield strength in springs [force/moment units]...\nlink-id dir     ytens   \n------- ---  -----------\n",
      "Compressive yield strength in springs [force/moment units]...\nlink-id dir     ycomp   \n------  ---  "
      "-----------\n",
      "Gap state of springs...\n   (gap existing in positive/negative directions;\n    gap is always being tracked but "
      "only used if gap-use flag is On)\nlink-id dir  gap-use flag    (+)-dir      (-)-dir   \n------- ---  "
      "------------  -----------  ----------- \n",
  };
  if (item >= 1 && item <= 9) os << kHeaders[item - 1];
}

void SELLink::PrintSpringRow(std::ostream& os, int item, int dof) const {
  const ConstitModel* m = GetModel(dof);
  // A direction without a spring gets no row, so a caller can run through all six directions.
  if (!m || item < 1 || item > 9) return;
  // Null for the other spring types: their yield strengths then print as 0, and the gap item
  // leaves the row with just the id and direction.
  const auto* normal = dynamic_cast<const NormalYieldCM*>(m);
  os << std::scientific << std::setprecision(3);
  os << std::setw(7) << id_ << " " << std::setw(3) << dof;
  switch (item) {
    case 1:
      os << std::setw(12) << m->Force();
      break;
    case 2:
      os << std::setw(12) << m->Disp();
      break;
    case 3:
      os << std::setw(12) << m->Area();
      break;
    case 4:
      os << std::setw(20) << SpringTypeName(m->TypeCode());
      break;
    case 5:
      if (m->TypeCode() == ConstitModel::kLinear)
        os << " Yield state is not defined for linear springs.";
      else
        os << std::setw(12) << SpringYieldName(m->YieldState());
      break;
    case 6:
      os << std::setw(12) << m->Stiffness();
      break;
    case 7:
      os << std::setw(12) << (normal ? normal->tensileYield : 0.0);
      break;
    case 8:
      os << std::setw(12) << (normal ? normal->compressiveYield : 0.0);
      break;
    default:
      // The header puts the positive direction first, so gap[1] is printed before gap[0]; fabs
      // leaves the sign to the column.
      if (normal)
        os << std::setw(12) << OnOff(normal->useGap) << std::setw(12) << std::fabs(normal->gap[1]) << std::setw(12)
           << std::fabs(normal->gap[0]);
      break;
  }
  os << "\n" << std::flush;
}

// ---------------------------------------------------------------------------
// node to node

int32_t NodeToNodeLink::TargetId() const { return target_ ? target_->Id() : 0; }

// These are the target steps that the base class calls from Save, Restore, RemapNodes and Print.
// Between RestoreTarget and RemapTarget the target is still a saved index.
void NodeToNodeLink::SaveTarget(SaveStream& s) const { SavePointer(s, target_); }
void NodeToNodeLink::RestoreTarget(SaveStream& s) { RestorePointer(s, target_); }
void NodeToNodeLink::RemapTarget(const SELNdList& nodes) { RemapPointer(nodes, target_); }
void NodeToNodeLink::PrintTarget(std::ostream& os) const { os << "   target-node ID: " << TargetId() << "\n"; }

// ---------------------------------------------------------------------------
// node to zone

NodeToZoneLink::NodeToZoneLink(int32_t id, SELNd* source, Zone* zone, double tolerance)
    : SELLink(kNodeToZone, id, source), slideTolerance_(tolerance) {
  // The base constructor has already set the source node, whose position Retarget needs.
  Retarget(zone, tolerance);
}

// Moves the link to another zone, or to none when zone is null. The tolerance serves this weight
// search and does not replace slideTolerance_.
void NodeToZoneLink::Retarget(Zone* zone, double tolerance) {
  zone_ = zone;
  weights_ = ZoneWeights{};
  SetSettled(false);
  // Comes after zone_ is set and before the return below, so a link that loses its zone drops the
  // old zone's pointers too.
  TakeGridPoints();
  if (!zone_ || !Source()) return;
  const Vec3 p = Source()->GetPos();
  const double at[3] = {p.x, p.y, p.z};
  zone_->GetWeights(weights_, at, tolerance);
}

int32_t NodeToZoneLink::TargetId() const { return zone_ ? static_cast<int32_t>(zone_->Id()) : 0; }

// Reports the pattern that the attachments show, not the type the link was set up for; PrintRow
// shows 0 as unknown.
int32_t NodeToZoneLink::UsedByType() const { return Pattern(); }

// Interpolates the gridpoints' temperature increments to the link with the zone weights. Weights
// 0.25 and 0.5 on increments 10 and 20 give 12.5. A gridpoint without thermal data adds nothing,
// and the other weights are not scaled up for it.
double NodeToZoneLink::ThermalAtLink() const {
  if (!zone_) return 0.0;
  double sum = 0.0;
  for (int k = 0; k < kZoneSlots; ++k) {
    const GridPoint* gp = zone_->Gp(k);
    if (gp && gp->thermal) sum += gp->thermal->temperatureIncrement * weights_.weight[k];
  }
  return sum;
}

// The gridpoint and tetra pointers are not in the record; RemapTarget takes them from the zone
// again.
void NodeToZoneLink::SaveTarget(SaveStream& s) const {
  SavePointer(s, zone_);
  weights_.Save(s);
  s.WriteU8(slide_);
  s.WriteF64(slideTolerance_);
}

void NodeToZoneLink::RestoreTarget(SaveStream& s) {
  RestorePointer(s, zone_);
  weights_.Restore(s);
  slide_ = s.ReadFlag();
  slideTolerance_ = s.ReadF64();
}

// The zone pointer must be resolved first, because TakeGridPoints reads through it.
void NodeToZoneLink::RemapTarget(const SELNdList& nodes) {
  RemapPointer(nodes.TheModel().Zones(), zone_);
  TakeGridPoints();
}

// Copies from the zone what the link keeps at hand: gridpoints, both overlays' tetra and the mean
// stress. It must run whenever zone_ changes, or these would still belong to the former zone; with
// no zone the pointers become null.
void NodeToZoneLink::TakeGridPoints() {
  for (int k = 0; k < kZoneSlots; ++k) gps_[k] = zone_ ? zone_->Gp(k) : nullptr;
  placesLayout_ = 0;
  for (int o = 0; o < 2; ++o) tetra_[o] = zone_ ? zone_->Tetra(o) : nullptr;
  tetraPerBlock_ = zone_ ? zone_->TetraPerOverlay() : 0;
  // A link whose springs the zone's stress confines has the zone keep its
  // mean stress for the step.
  if (zone_ && ConfinedByZoneStress()) zone_->KeepMeanStress();
  mean_ = zone_ ? zone_->MeanStress() : nullptr;
}

void NodeToZoneLink::PrintTarget(std::ostream& os) const { os << "   target-zone ID: " << TargetId() << "\n"; }
