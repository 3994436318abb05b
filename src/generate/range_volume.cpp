/*
 * Ties a range element to one volume of a geometry store through a raw pointer, a weak handle to
 * the store and the store generation at which the pointer was taken. Parsing and remapping after a
 * restore set all three; membership tests, naming, command text and saving read the pointer back
 * through Volume(), which yields null once the store has expired or its generation has moved on.
 */
#include "generate/range_volume.h"

#include "base/command.h"
#include "base/except.h"
#include "base/linklist.h"
#include "base/message.h"
#include "base/savestream.h"
#include "generate/gen_geometry.h"
#include "model/model.h"
#include "model/range_model.h"

namespace {
// The element text followed by the words "not" and "any" of its flags.
String WithFlags(const String& text, const RangeElement& e) { return text + " " + e.RangeElement::CommandText(); }
}  // namespace

GenGeometry* VolumeRangeElement::TakeStore(RangeContext* model) {
  if (model) store_ = GenGeometryHandle(RangeModelOf(*model));
  return store_.lock().get();
}

// Compares generations without touching volume_, which may dangle by then.
const GenVolume* VolumeRangeElement::Volume() const {
  if (!volume_) return nullptr;
  const std::shared_ptr<const GenGeometry> store = store_.lock();
  if (!store || store->Generation() != generation_) return nullptr;
  return volume_;
}

void VolumeRangeElement::Save(SaveStream& stream) const {
  RangeElement::Save(stream);
  // Goes through Volume(), so a stale pointer is saved as null.
  SavePointer(stream, Volume());
}

void VolumeRangeElement::Restore(SaveStream& stream) {
  RangeElement::Restore(stream);
  RestorePointer(stream, volume_);
  // Until RemapPointers runs, volume_ holds a saved index and must not be dereferenced.
  generation_ = 0;
}

void VolumeRangeElement::RemapPointers(RangeContext& context) {
  const GenGeometry* store = TakeStore(&context);
  if (!store) {
    SkipPending();
    // Without a store the index cannot become a pointer, so it is dropped.
    volume_ = nullptr;
    return;
  }
  RemapPointer(store->Volumes(), volume_);
  generation_ = store->Generation();
}

int VolumeRangeElement::ParseArgs(CommandType& interp, int* index) {
  // The base class gets first try at the argument; only what it does not accept is read as a
  // volume number.
  if (RangeElement::ParseArgs(interp, index) == CommandType::kOk) return CommandType::kOk;
  int32_t number = 0;
  if (int code = interp.CheckNonNegInt(&number, index)) return code;
  GenGeometry* store = TakeStore(&interp.RangeModel());
  GenVolume* volume = store ? store->FindVolume(number) : nullptr;
  if (!volume) throw QJExcept(MessageText("Unable to find volume %s", IntToString(number)));
  volume_ = volume;
  generation_ = store->Generation();
  return CommandType::kOk;
}

void VolumeRangeElement::Print(CommandType& interp) const {
  RangeElement::Print(interp);
  interp << "\n";
}

String VolumeRangeElement::Name() const {
  const GenVolume* v = Volume();
  return v ? "Volume " + IntToString(v->Number()) : String("Volume ");
}

bool VolumeRangeElement::IsIn(const double position[3], const LocatedObject* subject) const {
  const GenVolume* v = Volume();
  if (!v) return false;
  // A triangle is matched by its volume number alone: one numbered 3 is in volume 3 wherever its
  // position lies.
  if (subject && subject->LocatedKind() == LocatedObject::kGenerateTriangle)
    return static_cast<const GenTriangle*>(subject)->VolumeNumber() == v->Number();
  return GenVolume::Contains(v, position);
}

std::unique_ptr<RangeElement> VolumeRangeElement::CreateFromCommand(CommandType& interp, int* index) const {
  int word = 0;
  if (interp.MatchKeyword("volume ", word, index) != CommandType::kOk) return nullptr;
  // The new element has a store but no volume, so it contains nothing until ParseArgs reads a
  // number.
  auto element = std::make_unique<VolumeRangeElement>();
  element->store_ = GenGeometryHandle(RangeModelOf(interp.RangeModel()));
  return element;
}

std::unique_ptr<RangeElement> VolumeRangeElement::Clone() const { return std::make_unique<VolumeRangeElement>(*this); }

String VolumeRangeElement::CommandText() const {
  const GenVolume* v = Volume();
  return WithFlags(v ? "volume " + IntToString(v->Number()) : String("volume"), *this);
}
