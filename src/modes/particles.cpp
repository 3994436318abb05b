/*
 * Creates, edits, lists, dumps, saves and restores the tracked particles of a model. Track points
 * are nodes cut from one pool that the list owns: a track takes a node to grow and gives its whole
 * chain back when it is cleared or destroyed. Restoring takes two passes. ParticleList::Restore
 * reads the particles with their zones as plain indices, then Remap, once the zones exist, turns
 * the indices into pointers and refills the particle vectors of the zones. Between the two a
 * restored particle has a null zone.
 */
#include "modes/particles.h"

#include <algorithm>
#include <charconv>
#include <iomanip>
#include <ios>
#include <sstream>
#include <string>

#include "base/command.h"
#include "base/except.h"
#include "base/file.h"
#include "base/linklist.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "model/calc_module.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/restore_fields.h"
#include "model/zone.h"

namespace {

// These codes precede their records in the save form and are compared on reading, so a stream that
// has slipped out of step fails at the next record.
constexpr uint32_t kParticleType = 1;
constexpr uint32_t kTrackPointType = 1;
constexpr uint32_t kAqueousType = 1;
// Type code and fields of one stored track point.
constexpr uint64_t kTrackPointBytes = 4 + 32;
// The fewest bytes a particle record can take.
constexpr uint64_t kParticleBytes = 4 + 4 + 8 + 1 + 1 + 8 + 8 + 32 + 4;

void WritePoint(SaveStream& s, const TrackPoint& t) {
  s.WriteF64(t.time);
  for (double x : t.position) s.WriteF64(x);
}
void ReadPoint(SaveStream& s, TrackPoint& t) {
  t.time = s.ReadF64();
  for (double& x : t.position) x = s.ReadF64();
}

// Exact comparison with no tolerance: it recognises a copied position, not a near one.
bool SamePosition(const double a[3], const double b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// A real in scientific notation with 5 digits after the point, right-aligned
// in a field of 15 (wider numbers take the room they need).
void AppendField(std::string& line, double v) {
  // The longest text, such as -1.23457e-308, has 13 characters, so the conversion cannot run out
  // of room and its error code needs no test. For example 1.5 gives 1.50000e+00, 11 characters
  // after 4 blanks.
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 5);
  const size_t n = static_cast<size_t>(r.ptr - text);
  if (n < 15) line.append(15 - n, ' ');
  line.append(text, n);
}

// One line of a track dump: time, x, y, z.
void AppendPoint(std::string& line, const TrackPoint& t) {
  AppendField(line, t.time);
  for (double x : t.position) AppendField(line, x);
  line += '\n';
}

// The dump of every track, handed over a particle at a time.
template <class Emit>
void Tracks(const ParticleList& list, Emit emit) {
  // One buffer serves the whole list, so emit has to use or copy the text before it returns.
  std::string text;
  for (uint32_t i = 0; i < list.Count(); ++i) {
    const Particle& p = *list.At(i);
    text.clear();
    text += "Track ";
    text += std::to_string(i + 1);
    text += p.active ? " (active)\n" : " (inactive)\n";
    text += "       Time             X              Y              Z\n";
    for (const TrackPoint& t : p.track) AppendPoint(text, t);
    // The current point is added just when the particle has moved since the last stored one;
    // otherwise the last line would appear twice.
    if (p.sinceStored > 0.0) AppendPoint(text, p.current);
    emit(text);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Track points

void Track::push_back(const TrackPoint& point) {
  Track::Node* node = pool_->Take();
  node->point = point;
  // A recycled node still links to the next free one. Without this reset an iteration would run on
  // from the track into the free list.
  node->next = nullptr;
  if (tail_)
    tail_->next = node;
  else
    head_ = node;
  tail_ = node;
  ++size_;
}

void Track::clear() {
  // Give writes through the last node, so an empty track must not reach it.
  if (!head_) return;
  pool_->Give(head_, tail_, size_);
  head_ = tail_ = nullptr;
  size_ = 0;
}

// Recycled nodes go first, then uncut ones of the last block, then a new block. Since cut_ starts
// at kBlockNodes, the first call allocates before blocks_.back() is used.
Track::Node* TrackPointPool::Take() {
  ++inUse_;
  if (Track::Node* node = free_) {
    free_ = node->next;
    return node;
  }
  if (cut_ == kBlockNodes) {
    blocks_.push_back(std::make_unique<Track::Node[]>(kBlockNodes));
    cut_ = 0;
  }
  return &blocks_.back()[cut_++];
}

// Splices the chain in front of the free list without walking it. The count must be the chain's
// true length, because Release relies on inUse_ reaching 0.
void TrackPointPool::Give(Track::Node* first, Track::Node* last, size_t count) {
  last->next = free_;
  free_ = first;
  inUse_ -= count;
}

void TrackPointPool::Release() {
  // Freeing blocks while a track still holds nodes would leave it pointing at dead memory.
  if (inUse_ != 0) return;
  blocks_.clear();
  blocks_.shrink_to_fit();
  free_ = nullptr;
  // Marks the last block as used up, so the next Take allocates instead of indexing an empty
  // vector.
  cut_ = kBlockNodes;
}

// ---------------------------------------------------------------------------
// Particle

Particle::Particle(ParticleList& list) : id(++list.Counter()), track(list.Pool()) {}

Particle::Particle() : Particle(TheParticleList()) {}

void Particle::Init(Zone* z, const double p[3], double t, double time, bool r) {
  tortuosity = t;
  active = 1;
  zone = z;
  track.clear();
  TrackPoint point;
  point.time = time;
  std::copy(p, p + 3, point.position);
  track.push_back(point);
  pathLength = sinceStored = 0.0;
  // Current equals the one stored point and sinceStored is 0, so dumps show the start once.
  // Aqueous amounts and keepTail are left as they were.
  current = point;
  regen = r ? 1 : 0;
}

void Particle::AddTrackPoint(double time, const double p[3]) {
  if (!active) return;
  TrackPoint point;
  point.time = time;
  std::copy(p, p + 3, point.position);
  // While keepTail is 0, a track holding just the point from Init stays at one point, which is
  // moved along.
  if (keepTail || track.empty())
    track.push_back(point);
  else
    track.front() = point;
}

void Particle::SetCurrentPoint(double time, const double p[3]) {
  current.time = time;
  std::copy(p, p + 3, current.position);
}

// The pointer leads into the particle or its last track node, so it must not be kept across a
// change of either.
const double* Particle::ShownPosition() const {
  if (sinceStored > 0.0 || track.empty()) return current.position;
  return track.back().position;
}

void Particle::SetAqueousMoles(Model& model, uint32_t component, double moles) {
  const ChemCalcModule* chem = model.Modes().chem;
  // A zero amount is accepted even for a solid phase. The INT32_MAX test keeps the cast to int
  // from changing the index.
  if (moles > 0.0 && chem && component <= INT32_MAX && chem->IsPhase(static_cast<int>(component)))
    throw QJExcept("Attempt to set a non-aqueous component in a particle");
  if (moles < 0.0) throw QJExcept("Attempt to set negative aqueous moles in a particle");
  if (!aqueous) aqueous = std::make_unique<std::vector<AqueousAmount>>();
  for (AqueousAmount& a : *aqueous)
    if (a.component == component) {
      a.moles = moles;
      return;
    }
  aqueous->push_back({component, moles});
}

// A component that was not set reads as 0, the same as one set to 0.
double Particle::GetAqueousMoles(uint32_t component) const {
  if (aqueous)
    for (const AqueousAmount& a : *aqueous)
      if (a.component == component) return a.moles;
  return 0.0;
}

void Particle::GetAqueousArrays(std::vector<uint32_t>& indices, std::vector<double>& values) const {
  indices.clear();
  values.clear();
  if (!aqueous) return;
  for (const AqueousAmount& a : *aqueous) {
    indices.push_back(a.component);
    values.push_back(a.moles);
  }
}

void Particle::GetTrackPositions(std::vector<TrackPoint>& points) const {
  points.clear();
  for (const TrackPoint& t : track) points.push_back(t);
  // Positions decide here, not times: a particle resting at its last stored point adds nothing,
  // even if current has a later time.
  if (points.empty() || !SamePosition(points.back().position, current.position)) points.push_back(current);
}

void Particle::Save(SaveStream& s) const {
  SavePointer(s, zone);
  s.WriteU32(id);
  s.WriteF64(tortuosity);
  s.WriteU8(active);
  s.WriteU8(regen);
  s.WriteF64(pathLength);
  s.WriteF64(sinceStored);
  WritePoint(s, current);
  s.WriteU32(static_cast<uint32_t>(track.size()));
  for (const TrackPoint& t : track) {
    s.WriteU32(kTrackPointType);
    WritePoint(s, t);
  }
  // Amounts that are all zero are left out, since GetAqueousMoles answers 0 either way. One
  // non-zero amount writes the whole vector, zeros included.
  const bool amounts =
      aqueous && std::any_of(aqueous->begin(), aqueous->end(), [](const AqueousAmount& a) { return a.moles != 0.0; });
  s.WriteU8(amounts ? 1 : 0);
  if (amounts) {
    s.WriteU32(static_cast<uint32_t>(aqueous->size()));
    for (const AqueousAmount& a : *aqueous) {
      s.WriteU32(kAqueousType);
      s.WriteU32(a.component);
      s.WriteF64(a.moles);
    }
  }
  s.WriteU8(keepTail);
}

void Particle::Restore(SaveStream& s, Model& model) {
  // Ids are in the file from version 301, keepTail from 302 and the flag ahead of the amounts from
  // 304. An older file leaves the id that the constructor gave.
  const int32_t v = FileVersion();
  savedZone = s.ReadU32();
  // Indices run from 1 to Count() and 0 means no zone, so an index equal to the count is valid.
  if (savedZone > model.Zones().Count()) s.ReadFailure();
  zone = nullptr;
  if (v >= 301) id = s.ReadU32();
  tortuosity = s.ReadF64();
  active = s.ReadFlag();
  regen = s.ReadFlag();
  pathLength = s.ReadF64();
  sinceStored = s.ReadF64();
  ReadPoint(s, current);
  const uint32_t count = s.ReadU32();
  // The product is formed in 64 bits at 36 bytes a point, so a 32-bit count cannot wrap it, and it
  // is checked before nodes are taken.
  s.CheckAvailable(count * kTrackPointBytes);
  track.clear();
  for (uint32_t i = 0; i < count; ++i) {
    if (s.ReadU32() != kTrackPointType) s.ReadFailure();
    TrackPoint t;
    ReadPoint(s, t);
    track.push_back(t);
  }
  aqueous.reset();
  const bool amounts = v >= 304 ? s.ReadFlag() != 0 : true;
  if (amounts) {
    const uint32_t n = s.ReadU32();
    // Type code 4, component 4 and moles 8 make 16 bytes an amount.
    s.CheckAvailable(n * uint64_t{16});
    aqueous = std::make_unique<std::vector<AqueousAmount>>(n);
    for (AqueousAmount& a : *aqueous) {
      if (s.ReadU32() != kAqueousType) s.ReadFailure();
      a.component = s.ReadU32();
      a.moles = s.ReadF64();
    }
  }
  keepTail = v >= 302 ? s.ReadFlag() : 0;
  moveThisStep = 1;
}

// Runs once per restore, after the zones are in place. A second run would find savedZone at 0 and
// set the zone to null.
void Particle::RemapPointers(Model& model) {
  zone = savedZone ? static_cast<Zone*>(model.Zones().GetByIndex(savedZone)) : nullptr;
  savedZone = 0;
}

// ---------------------------------------------------------------------------
// The list

Particle* ParticleList::Append(std::unique_ptr<Particle> p) {
  list_.push_back(std::move(p));
  // The vector holds pointers, so this address stays valid when the list grows or others are
  // erased.
  return list_.back().get();
}

void ParticleList::RemoveParticle(Particle* p) {
  auto it = std::find_if(list_.begin(), list_.end(), [p](const auto& q) { return q.get() == p; });
  if (it == list_.end()) throw QJExcept("Particle not found in list.");
  // Erasing destroys the particle and returns its track to the pool. The raw pointer in its zone's
  // particles vector is not removed here.
  list_.erase(it);
}

uint32_t ParticleList::DeleteInactive() {
  const size_t before = list_.size();
  std::erase_if(list_, [](const auto& p) { return !p->active; });
  return static_cast<uint32_t>(before - list_.size());
}

// The particles go first: their tracks hand back the nodes, and Release does nothing while one is
// in use. The next id is then 1.
void ParticleList::Clear() {
  list_.clear();
  pool_.Release();
  counter_ = 0;
}

// Appends without looking for duplicates, so the vectors must be emptied first, as Remap does.
void ParticleList::AttachToZones() {
  for (const auto& p : list_)
    if (p->active && p->zone) p->zone->particles.push_back(p.get());
}

void ParticleList::Print(CommandType& out) const {
  PageGuard guard(out);
  out << "There are currently " << Count() << " particles ...\n";
  out << "               Coordinates                 Tortuosity    In    Stored    Path\n";
  out << "      X             Y             Z                      Zone  Points    Length\n";
  FormatKeeper keeper(out);  // also when ESC ends the listing at a page prompt
  out.setf(std::ios::scientific, std::ios::floatfield);
  out.setf(std::ios::right, std::ios::adjustfield);
  out.precision(5);
  for (const auto& p : list_) {
    const double* x = p->ShownPosition();
    out << std::setw(13) << x[0] << " " << std::setw(13) << x[1] << " " << std::setw(13) << x[2] << " " << std::setw(13)
        << p->tortuosity << " " << std::setw(6) << (p->zone ? p->zone->Id() : 0u) << " " << std::setw(6)
        << p->track.size() << " " << std::setw(13) << p->pathLength + p->sinceStored;
    if (!p->active) out << " inactive";
    out << "\n";
  }
}

void ParticleList::PrintTracks(CommandType& out) const {
  PageGuard guard(out);
  Tracks(*this, [&out](const std::string& text) { out << text; });
}

void ParticleList::WriteTracks(File& out) const {
  Tracks(*this, [&out](const std::string& text) { out.Write(text.data(), text.size()); });
}

void ParticleList::WriteTracks(std::ostream& out) const {
  Tracks(*this, [&out](const std::string& text) { out.write(text.data(), static_cast<std::streamsize>(text.size())); });
}

void ParticleList::Save(SaveStream& s) const {
  // The counter is saved by itself because deleted particles can leave it above the highest id in
  // the list.
  s.WriteU32(counter_);
  s.WriteU32(Count());
  for (const auto& p : list_) {
    s.WriteU32(kParticleType);
    p->Save(s);
  }
}

void ParticleList::Restore(SaveStream& s) {
  const int32_t v = FileVersion();
  Clear();
  const uint32_t counter = v >= 301 ? s.ReadU32() : 0;
  // Files before version 300 hold no particle list, so the cleared list stands.
  if (v < 300) return;
  const uint32_t count = s.ReadU32();
  // A record takes at least 70 bytes plus 4 for its type code. Checking comes before reserve, so a
  // corrupt count is tested before it sizes memory.
  s.CheckAvailable(count * (kParticleBytes + 4));
  list_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (s.ReadU32() != kParticleType) s.ReadFailure();
    auto p = std::make_unique<Particle>(*this);
    p->Restore(s, model_);
    list_.push_back(std::move(p));
  }
  // A file without ids has its particles numbered as they are read, and the
  // counter stands at the last of them; else new particles would share ids.
  if (v >= 301) counter_ = counter;
}

void ParticleList::Remap() {
  for (const auto& p : list_) p->RemapPointers(model_);
  for (Zone* z : model_.Zones()) z->particles.clear();
  AttachToZones();
}
