/*
 * Decides whether an object or a point belongs to a selection by its group, id, structural-element
 * type, facing direction or constitutive model. A registered prototype recognises its keyword in
 * CreateFromCommand and yields a new element, ParseArgs then takes the words that follow, and IsIn
 * answers for one subject by switching on its LocatedKind. Elements that need a model hold it in
 * model_, which is set on creation from a command and again in RemapPointers, since Save does not
 * write it. CommandText turns the fields back into command words.
 */
#include "model/range_model.h"

#include <cmath>
#include <utility>

#include "base/command.h"
#include "base/linklist.h"
#include "base/message.h"
#include "base/plane.h"
#include "base/savestream.h"
#include "cmodels/constitutive_model.h"
#include "model/grid_point.h"
#include "model/group.h"
#include "model/links.h"
#include "model/model.h"
#include "model/zone.h"

namespace {

constexpr double kDegree = 0.017453292519943295;

// k only receives the match and is dropped: the callers need just the yes or no.
bool MatchesKeyword(CommandType& interp, int* index, const char* keyword) {
  int k = 0;
  return interp.MatchKeyword(keyword, k, index) == CommandType::kOk;
}

// The subject's own answer; `otherwise` when the subject leaves it to the element.
bool AskOwner(const RangeElement& e, const double p[3], const LocatedObject* s, bool otherwise) {
  bool inside = otherwise;
  // The return value of RangeAnswer says whether the owner decided at all; the verdict itself is
  // in inside. Without a subject, or without a decision, otherwise stands.
  return s && s->RangeAnswer(e, p, &inside) ? inside : otherwise;
}

// Whether p lies in a zone of the element's model that passes the test; a
// model that is gone has no zones.
bool InZoneWhere(const RangeContextRef& model, const double p[3], bool (*test)(const Zone&, const void*),
                 const void* arg) {
  RangeContext* context = model.Get();
  if (!context) return false;
  // One zone that passes the test and contains p is enough, so the scan stops there. The test runs
  // before ContainsPoint, which keeps the geometry to the zones that could count. A point outside
  // them all costs a pass over the whole model.
  for (Zone* z : RangeModelOf(*context).Zones())
    if (test(*z, arg) && z->ContainsPoint(p)) return true;
  return false;
}

// The cast is unchecked: call it only once LocatedKind has given kZoneFace. The zone can be null,
// and the callers test for that.
const Zone* FaceZone(const LocatedObject* subject) { return static_cast<const ZoneFace*>(subject)->GetZone(); }

}  // namespace

Model& RangeModelOf(RangeContext& context) {
  if (auto* model = dynamic_cast<Model*>(&context)) return *model;
  return CurrentModel();
}

// ---------------------------------------------------------------------------
// group

void GroupRangeElement::Save(SaveStream& s) const {
  // Restore reads in this same order, base part first. A field added here must be added there at
  // the same place, or the values after it are read from the wrong bytes.
  RangeElement::Save(s);
  SavePointer(s, group_);
}

void GroupRangeElement::Restore(SaveStream& s) {
  RangeElement::Restore(s);
  RestorePointer(s, group_);
}

// Runs after Restore: settles group_ among the groups of the context's model and keeps that
// context, so that a point test scans the zones of the same model.
void GroupRangeElement::RemapPointers(RangeContext& context) {
  RemapPointer(RangeModelOf(context).Groups(), group_);
  model_.Set(context);
}

int GroupRangeElement::ParseArgs(CommandType& interp, int* index) {
  int& idx = index ? *index : interp.TokenIndex();
  String word;
  // The word after the keyword names a group before it can be "not" or
  // "any": a group called A or N was read as "any" or "not" (abbreviated),
  // and the range took the zones of no group.
  if (!group_ && interp.CheckString(&word, &idx) == CommandType::kOk) {
    if (Group* g = FindGroup(RangeModelOf(interp.RangeModel()).Groups(), word)) {
      group_ = g;
      return CommandType::kOk;
    }
    // No group has this name, so step back and let the base class read the same word as a flag.
    --idx;
  }
  // Once a group is set the lookup above is skipped, and a flag takes precedence over a group
  // name.
  if (RangeElement::ParseArgs(interp, index) == CommandType::kOk) return CommandType::kOk;
  if (int code = interp.CheckString(&word, &idx)) return code;
  // Reached with a group already set when the word is no flag: a second group name replaces the
  // first.
  Group* g = FindGroup(RangeModelOf(interp.RangeModel()).Groups(), word);
  if (!g) {
    // Leaves the index on the refused word instead of behind it.
    --idx;
    return CommandType::kUnrecognized;
  }
  group_ = g;
  return CommandType::kOk;
}

void GroupRangeElement::Print(CommandType& interp) const {
  RangeElement::Print(interp);
  interp << "\n";
}

String GroupRangeElement::Name() const { return "Group " + (group_ ? group_->Name() : String()); }

bool GroupRangeElement::IsIn(const double p[3], const LocatedObject* subject) const {
  const int32_t kind = subject ? subject->LocatedKind() : 0;
  switch (kind) {
    case LocatedObject::kGridPoint:
      // A grid point is asked about membership with InGroup, whereas a zone has one group to
      // compare.
      return group_ && static_cast<const GridPoint*>(subject)->InGroup(group_);
    case LocatedObject::kZoneFace: {
      const Zone* z = FaceZone(subject);
      return z && z->GetGroup() == group_;
    }
    case LocatedObject::kZone:
      return static_cast<const Zone*>(subject)->GetGroup() == group_;
    case LocatedObject::kSELNode:
    case LocatedObject::kSEL:
    case LocatedObject::kSELLink:
      // A structural object whose owner gives no answer is outside. The id elements below take the
      // opposite default.
      return AskOwner(*this, p, subject, false);
    default:
      // A bare point, or a subject of another kind, is judged by where it lies: inside when a zone
      // of the group contains p. The lambda captures nothing, so it converts to the plain function
      // pointer, and the group travels as the void argument.
      return InZoneWhere(
          model_, p, [](const Zone& z, const void* g) { return z.GetGroup() == g; }, group_);
  }
}

std::unique_ptr<RangeElement> GroupRangeElement::CreateFromCommand(CommandType& interp, int* index) const {
  if (!MatchesKeyword(interp, index, "group region ")) return nullptr;
  auto element = std::make_unique<GroupRangeElement>();
  element->model_.Set(interp.RangeModel());
  return element;
}

std::unique_ptr<RangeElement> GroupRangeElement::Clone() const { return std::make_unique<GroupRangeElement>(*this); }

String GroupRangeElement::CommandText() const {
  String text("group");
  if (group_) text += " " + QuotedWord(group_->Name()) + " ";
  String flags = RangeElement::CommandText();
  // The name already carries a trailing space. Without a group the space is added only before
  // flags, so an element with neither gives just "group".
  if (!group_ && !flags.IsEmpty()) text += " ";
  return text + flags;
}

// ---------------------------------------------------------------------------
// id, cid, selid

void IntervalRangeElement::Save(SaveStream& s) const {
  RangeElement::Save(s);
  s.WriteI32(low_);
  s.WriteI32(high_);
}

void IntervalRangeElement::Restore(SaveStream& s) {
  RangeElement::Restore(s);
  low_ = s.ReadI32();
  high_ = s.ReadI32();
}

int IntervalRangeElement::ParseArgs(CommandType& interp, int* index) {
  // Flags are tried before numbers, and one call takes either a flag or an interval, not both.
  if (RangeElement::ParseArgs(interp, index) == CommandType::kOk) return CommandType::kOk;
  int& idx = index ? *index : interp.TokenIndex();
  if (int code = interp.CheckInt(&low_, &idx)) return code;
  // A single number makes an interval of one id: "id 7" gives 7 to 7. The assignment also replaces
  // a high_ left by an earlier call.
  if (interp.CheckInt(&high_, &idx) != CommandType::kOk) high_ = low_;
  // Contains needs low_ to be no greater than high_, so "id 9 4" is kept as 4 to 9.
  if (low_ > high_) std::swap(low_, high_);
  return CommandType::kOk;
}

void IntervalRangeElement::Print(CommandType& interp) const {
  RangeElement::Print(interp);
  interp << " From " << low_ << " To " << high_ << "\n";
}

std::unique_ptr<RangeElement> IntervalRangeElement::CreateFromCommand(CommandType& interp, int* index) const {
  String keyword = String(Keyword()) + " ";
  if (!MatchesKeyword(interp, index, keyword.c_str())) return nullptr;
  return Clone();  // called on the prototype: its defaults
}

String IntervalRangeElement::CommandText() const {
  String text = String(Keyword()) + " " + IntToString(low_);
  // An interval of one id is written as one number, which ParseArgs reads back as both ends: 7 to
  // 7 gives "id 7", 4 to 9 gives "id 4,9".
  if (high_ != low_) text += "," + IntToString(high_);
  return text + " " + RangeElement::CommandText();
}

bool IdRangeElement::IsIn(const double p[3], const LocatedObject* subject) const {
  switch (subject ? subject->LocatedKind() : 0) {
    case LocatedObject::kGridPoint:
      return Contains(static_cast<const GridPoint*>(subject)->id);
    case LocatedObject::kZoneFace: {
      const Zone* z = FaceZone(subject);
      // A face has no id of its own here and goes by that of its zone; a face without a zone is
      // outside.
      return z && Contains(z->Id());
    }
    case LocatedObject::kZone:
      return Contains(static_cast<const Zone*>(subject)->Id());
    case LocatedObject::kGenerateTriangle:
    case LocatedObject::kInterface:
    case LocatedObject::kSELNode:
    case LocatedObject::kSEL:
    case LocatedObject::kSELLink:
      return AskOwner(*this, p, subject, true);
    default:
      // A subject this element cannot judge passes, so an id does not narrow a selection of other
      // kinds or of bare points.
      return true;
  }
}

bool CidRangeElement::IsIn(const double p[3], const LocatedObject* subject) const {
  switch (subject ? subject->LocatedKind() : 0) {
    case LocatedObject::kInterfaceNode:
    case LocatedObject::kInterfaceElement:
    case LocatedObject::kSELNode:
    case LocatedObject::kSEL:
    case LocatedObject::kSELLink:
      return AskOwner(*this, p, subject, true);
    default:
      // Zones, their faces and grid points end up here and pass whatever the interval.
      return true;
  }
}

bool SELIdRangeElement::IsIn(const double p[3], const LocatedObject* subject) const {
  switch (subject ? subject->LocatedKind() : 0) {
    case LocatedObject::kSELNode:
    case LocatedObject::kSEL:
    case LocatedObject::kSELLink:
      return AskOwner(*this, p, subject, true);
    default:
      return true;
  }
}

// ---------------------------------------------------------------------------
// seltype

namespace {
// The words of the structural-element types, with their type codes.
const KeywordTable<int32_t> kSelTypeWords{{"shellSEL", 1}, {"beamSEL", 2},  {"cableSEL", 4},
                                          {"pileSEL", 3},  {"LinerSEL", 5}, {"GeogridSEL", 6}};
// Both arrays stand in code order and are indexed by code minus one. The word table above pairs
// each word with its code, so there cable (4) may precede pile (3); here the order matters.
const char* const kSelTypeName[] = {"Shell", "Beam", "Pile", "Cable", "Liner", "Geogrid"};
const char* const kSelTypeKeyword[] = {"shellSEL", "beamSEL", "pileSEL", "cableSEL", "linerSEL", "geogridSEL"};

// Keywords compared without regard to case, whatever SET case_sensitivity says.
int MatchFolded(CommandType& interp, const KeywordTable<int32_t>& words, int32_t& value, int* index) {
  // The case setting is shared by all matching, so it is remembered and put back right after this
  // one match.
  bool sensitive = IsCaseSensitive();
  SetCaseSensitive(false);
  int code = interp.MatchKeyword(words, value, index);
  SetCaseSensitive(sensitive);
  return code;
}
}  // namespace

void SELTypeRangeElement::Save(SaveStream& s) const {
  RangeElement::Save(s);
  s.WriteI32(type_);
}

void SELTypeRangeElement::Restore(SaveStream& s) {
  RangeElement::Restore(s);
  type_ = s.ReadI32();
}

void SELTypeRangeElement::RemapPointers(RangeContext& context) { model_.Set(context); }

int SELTypeRangeElement::ParseArgs(CommandType& interp, int* index) {
  int base = RangeElement::ParseArgs(interp, index);
  if (base == CommandType::kOk) return base;
  // Matched into a local, so that an unknown word leaves type_ as it was. The caller then gets the
  // base class's code, not that of the keyword match.
  int32_t type = 0;
  if (MatchFolded(interp, kSelTypeWords, type, index) != CommandType::kOk) return base;
  type_ = type;
  return CommandType::kOk;
}

void SELTypeRangeElement::Print(CommandType& interp) const {
  RangeElement::Print(interp);
  interp << "\n";
}

String SELTypeRangeElement::Name() const {
  // Codes start at 1 and the array at 0: type 4 takes index 3, "Cable". Type 0, an element not yet
  // given a type, shows as "Unknown".
  return String("SELType ") + (type_ >= 1 && type_ <= 6 ? kSelTypeName[type_ - 1] : "Unknown");
}

bool SELTypeRangeElement::IsIn(const double p[3], const LocatedObject* subject) const {
  switch (subject ? subject->LocatedKind() : 0) {
    // A zone face has no structural type, so the model's structures are asked whether an element
    // of this type lies on it. Without a model the answer is no.
    case LocatedObject::kZoneFace: {
      RangeContext* context = model_.Get();
      return context &&
             RangeModelOf(*context).Structures().FaceOnElement(*static_cast<const ZoneFace*>(subject), type_);
    }
    case LocatedObject::kSELNode:
    case LocatedObject::kSEL:
    case LocatedObject::kSELLink:
      return AskOwner(*this, p, subject, false);
    default:
      return true;
  }
}

std::unique_ptr<RangeElement> SELTypeRangeElement::CreateFromCommand(CommandType& interp, int* index) const {
  if (!MatchesKeyword(interp, index, "seltype ")) return nullptr;
  auto element = std::make_unique<SELTypeRangeElement>();
  element->model_.Set(interp.RangeModel());
  return element;
}

std::unique_ptr<RangeElement> SELTypeRangeElement::Clone() const {
  return std::make_unique<SELTypeRangeElement>(*this);
}

String SELTypeRangeElement::CommandText() const {
  String text("seltype ");
  if (type_ >= 1 && type_ <= 6) text += kSelTypeKeyword[type_ - 1];
  return text + " " + RangeElement::CommandText();
}

// ---------------------------------------------------------------------------
// direction

void DirectionRangeElement::Save(SaveStream& s) const {
  RangeElement::Save(s);
  for (double v : direction_) s.WriteF64(v);
  s.WriteF64(angle_);
}

void DirectionRangeElement::Restore(SaveStream& s) {
  RangeElement::Restore(s);
  for (double& v : direction_) v = s.ReadF64();
  angle_ = s.ReadF64();
}

// Each call takes one item: a flag, "angle" with its value, or the three components. A full
// "direction ... angle ..." therefore needs more than one call, and the items may come in either
// order.
int DirectionRangeElement::ParseArgs(CommandType& interp, int* index) {
  if (RangeElement::ParseArgs(interp, index) == CommandType::kOk) return CommandType::kOk;
  int& idx = index ? *index : interp.TokenIndex();
  // A value that is not a number (only a script's variable gives one) would
  // leave no face inside without a word: the conversion error at its word.
  if (MatchesKeyword(interp, &idx, "angle ")) {
    // Commands give degrees and the field holds radians: 45 is stored as about 0.785.
    angle_ = interp.GetNumericReal(&idx) * kDegree;
    return CommandType::kOk;
  }
  int at = idx;
  double v[3];
  if (int code = interp.CheckNumber(&v[0], &idx)) return code;
  v[1] = interp.GetReal(&idx);
  v[2] = interp.GetReal(&idx);
  // Has to come before the scaling: std::fmax passes over a NaN when its other argument is a
  // number, so m would not show it.
  interp.RefuseNaN(v, 3, at, idx);
  // Divided by the largest component first, so that huge or tiny components
  // neither overflow nor vanish when squared.
  double m = std::fmax(std::fabs(v[0]), std::fmax(std::fabs(v[1]), std::fabs(v[2])));
  // Infinity divided by infinity would be NaN, so infinite components become 1 or -1 and finite
  // ones 0: (inf, 5, -inf) turns into (1, 0, -1) and is stored as about (0.707, 0, -0.707).
  if (std::isinf(m))
    for (double& c : v) c = std::isinf(c) ? std::copysign(1.0, c) : 0.0;
  else if (m > 0.0)
    for (double& c : v) c /= m;
  // For (3, 4, 0), m is 4, the scaled vector (0.75, 1, 0) has length 1.25, and (0.6, 0.8, 0) is
  // stored. Three zeros give length 0 and are kept as zeros, which avoids dividing by it.
  double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < 3; ++i) direction_[i] = len > 0.0 ? v[i] / len : 0.0;
  return CommandType::kOk;
}

void DirectionRangeElement::Print(CommandType& interp) const {
  RangeElement::Print(interp);
  interp << "\n    Normal: ";
  PrintPair(interp, direction_[0], direction_[1], direction_[2]);
  interp << "\n     Angle: " << angle_ / kDegree << "\n";
}

bool DirectionRangeElement::Accepts(const double n[3]) const {
  // For two unit vectors the dot product is the cosine of the angle between them, and a larger
  // cosine means a smaller angle. With an angle of 60 degrees the limit is 0.5: a product of 0.8
  // is inside, 0.3 is not.
  return direction_[0] * n[0] + direction_[1] * n[1] + direction_[2] * n[2] > std::cos(angle_);
}

bool DirectionRangeElement::IsIn(const double p[3], const LocatedObject* subject) const {
  switch (subject ? subject->LocatedKind() : 0) {
    case LocatedObject::kZoneFace: {
      const ZoneFace* face = static_cast<const ZoneFace*>(subject);
      if (!face->GetZone()) return false;
      double n[3];
      face->OutwardNormal(n);
      return Accepts(n);
    }
    case LocatedObject::kGenerateTriangle:
    case LocatedObject::kInterfaceElement:
      return AskOwner(*this, p, subject, true);
    default:
      return true;
  }
}

std::unique_ptr<RangeElement> DirectionRangeElement::CreateFromCommand(CommandType& interp, int* index) const {
  if (!MatchesKeyword(interp, index, "direction ")) return nullptr;
  return std::make_unique<DirectionRangeElement>();
}

std::unique_ptr<RangeElement> DirectionRangeElement::Clone() const {
  return std::make_unique<DirectionRangeElement>(*this);
}

String DirectionRangeElement::CommandText() const {
  // The angle goes back to degrees, as ParseArgs expects.
  return "direction " + RangeVectorText(direction_) + " angle " + DoubleToString(angle_ / kDegree, 0, 0, 1) + " " +
         RangeElement::CommandText();
}

// ---------------------------------------------------------------------------
// model

void ModelRangeElement::Save(SaveStream& s) const {
  RangeElement::Save(s);
  SaveString(s, name_);
}

void ModelRangeElement::Restore(SaveStream& s) {
  RangeElement::Restore(s);
  RestoreString(s, name_);
}

void ModelRangeElement::RemapPointers(RangeContext& context) { model_.Set(context); }

int ModelRangeElement::ParseArgs(CommandType& interp, int* index) {
  if (RangeElement::ParseArgs(interp, index) == CommandType::kOk) return CommandType::kOk;
  int& idx = index ? *index : interp.TokenIndex();
  String word;
  if (int code = interp.CheckString(&word, &idx)) return code;
  // "undefined" is accepted beside the names of constitutive models, and may be shortened.
  bool known = String("undefined").ComparePrefix(word.c_str()) == 0 || ConstitutiveModel::FindByMatch(word.c_str());
  if (!known) {
    --idx;
    return CommandType::kUnrecognized;
  }
  // Set only after the word is known to be good, and before the marking, which uses the new name.
  name_ = word;
  MarkModelGridPoints(RangeModelOf(interp.RangeModel()), name_);
  return CommandType::kOk;
}

void ModelRangeElement::Print(CommandType& interp) const {
  RangeElement::Print(interp);
  interp << "\n";
}

bool ModelRangeElement::IsIn(const double p[3], const LocatedObject* subject) const {
  switch (subject ? subject->LocatedKind() : 0) {
    case LocatedObject::kGridPoint:
      // Grid points are refused whatever the name; ParseArgs hands the name to
      // MarkModelGridPoints.
      return false;
    case LocatedObject::kZoneFace: {
      const Zone* z = FaceZone(subject);
      return z && ZoneModelMatches(*z, name_);
    }
    case LocatedObject::kZone:
      return ZoneModelMatches(*static_cast<const Zone*>(subject), name_);
    default:
      return InZoneWhere(
          model_, p,
          [](const Zone& z, const void* name) { return ZoneModelMatches(z, *static_cast<const String*>(name)); },
          &name_);
  }
}

std::unique_ptr<RangeElement> ModelRangeElement::CreateFromCommand(CommandType& interp, int* index) const {
  if (!MatchesKeyword(interp, index, "model ")) return nullptr;
  auto element = std::make_unique<ModelRangeElement>();
  element->model_.Set(interp.RangeModel());
  return element;
}

std::unique_ptr<RangeElement> ModelRangeElement::Clone() const { return std::make_unique<ModelRangeElement>(*this); }

String ModelRangeElement::CommandText() const { return "model " + name_ + " " + RangeElement::CommandText(); }

// ---------------------------------------------------------------------------

void RegisterModelRangeElements() {
  RegisterRangeElement(std::make_unique<GroupRangeElement>());
  RegisterRangeElement(std::make_unique<IdRangeElement>());
  RegisterRangeElement(std::make_unique<CidRangeElement>());
  RegisterRangeElement(std::make_unique<SELTypeRangeElement>());
  RegisterRangeElement(std::make_unique<DirectionRangeElement>());
  RegisterRangeElement(std::make_unique<ModelRangeElement>());
  RegisterRangeElement(std::make_unique<SELIdRangeElement>());
}
