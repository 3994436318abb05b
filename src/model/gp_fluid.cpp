/*
 * Hands out and frees memory for flow blocks that share one allocation, and copies, saves and
 * restores the fluid and thermal data of grid points. A shared table records each allocation, and
 * a released address is looked up there so that the memory goes back only with its last block. The
 * data classes write their fields in a fixed order, and the restoring side reads them in that
 * order, using the file version to pick widths and skip absent fields. Both sides must therefore
 * change together.
 */
#include "model/gp_fluid.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <mutex>

#include "base/savestream.h"
#include "model/grid_point.h"
#include "model/restore_fields.h"

namespace {

// The rooms of blocks laid side by side, by their first byte: each one's
// end and the number of its places still held.
struct BlockRooms {
  // The end is one past the last byte. The held count starts at the number of places and only goes
  // down; the entry is erased when it reaches zero.
  struct Room {
    uintptr_t end;
    size_t held;
  };
  std::mutex lock;
  std::map<uintptr_t, Room> rooms;
  // Follows the number of entries in the map and can be read without the lock, so a release can
  // skip the mutex when there are no rooms.
  std::atomic<size_t> count{0};
};

BlockRooms& Rooms() {
  // Allocated once and never deleted, so blocks released while static objects are being destroyed
  // still find the table.
  static BlockRooms* rooms = new BlockRooms;
  return *rooms;
}

}  // namespace

// Returns raw memory for count blocks of the given size; nothing is constructed in it. Four blocks
// of 64 bytes make a room of 256 bytes with 4 places held. Each place must come back through
// ReleaseFlowBlock, even one that was not used, or the room is never freed.
void* TakeFlowBlockRoom(size_t bytes, size_t count) {
  const size_t size = bytes * count;
  void* room = ::operator new(size);
  BlockRooms& r = Rooms();
  const std::lock_guard<std::mutex> hold(r.lock);
  const uintptr_t first = reinterpret_cast<uintptr_t>(room);
  // Adding the map entry can itself run out of memory; the room is then given back before the
  // exception goes on.
  try {
    r.rooms.emplace(first, BlockRooms::Room{first + size, count});
  } catch (...) {
    ::operator delete(room);
    throw;
  }
  r.count.fetch_add(1, std::memory_order_relaxed);
  return room;
}

// Accepts null, a place inside a room, or a block with an allocation of its own, which falls
// through to the plain delete at the end.
void ReleaseFlowBlock(void* block) noexcept {
  if (!block) return;
  BlockRooms& r = Rooms();
  if (r.count.load(std::memory_order_relaxed) > 0) {
    const std::lock_guard<std::mutex> hold(r.lock);
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    // Finds the first room that starts after the address, so only the one before it can contain
    // the block. With rooms 1000 to 1256 and 2000 to 2256, address 1064 belongs to the first,
    // while 1300 lies past its end and is deleted as a single block.
    auto it = r.rooms.upper_bound(at);
    if (it != r.rooms.begin() && at < std::prev(it)->second.end) {
      --it;
      if (--it->second.held == 0) {
        ::operator delete(reinterpret_cast<void*>(it->first));
        r.rooms.erase(it);
        r.count.fetch_sub(1, std::memory_order_relaxed);
      }
      return;
    }
  }
  ::operator delete(block);
}

void ImplicitTerms::Save(SaveStream& s, const ImplicitTerms* terms) {
  s.WriteU8(terms ? 1 : 0);
  if (!terms) return;
  s.WriteF64(terms->estimate);
  s.WriteF64(terms->weight);
  s.WriteF64(terms->implicitFlow);
}

void ImplicitTerms::Restore(SaveStream& s, std::unique_ptr<ImplicitTerms>& terms, bool floatWeight) {
  if (!s.ReadFlag()) {
    terms.reset();
    return;
  }
  // Terms that already exist are refilled in place; new ones are made only when there are none.
  if (!terms) terms = std::make_unique<ImplicitTerms>();
  terms->estimate = s.ReadF64();
  terms->weight = ReadReal(s, floatWeight);
  terms->implicitFlow = s.ReadF64();
}

GpFluidData::GpFluidData(const GpFluidData& o) { *this = o; }

GpFluidData& GpFluidData::operator=(const GpFluidData& o) {
  if (this == &o) return *this;
  flow = o.flow;
  inverseVolume = o.inverseVolume;
  poreVolume = o.poreVolume;
  pressureIncrement = o.pressureIncrement;
  flowMagnitude = o.flowMagnitude;
  netFlow = o.netFlow;
  modulus = o.modulus;
  fluidModulus = o.fluidModulus;
  cutPressure = o.cutPressure;
  suction = o.suction;
  saturation = o.saturation;
  tensionLimit = o.tensionLimit;
  reserve1 = o.reserve1;
  reserve2 = o.reserve2;
  // The terms are owned through a unique pointer, so the copy gets its own object. This is why the
  // assignment is written by hand, and a new field must be added to it.
  implicitTerms = o.implicitTerms ? std::make_unique<ImplicitTerms>(*o.implicitTerms) : nullptr;
  std::copy(o.velocitySum, o.velocitySum + 3, velocitySum);
  velocityWeight = o.velocityWeight;
  return *this;
}

void GpFluidData::Save(SaveStream& s) const {
  for (double v : {flow, inverseVolume, poreVolume, pressureIncrement, flowMagnitude, netFlow, modulus, fluidModulus,
                   cutPressure, suction, saturation, tensionLimit, reserve1, reserve2})
    s.WriteF64(v);
  ImplicitTerms::Save(s, implicitTerms.get());
}

// Files before 310 kept the volumes, moduli and limits as 4-byte floats;
// the suction fields came with 5 and the kept net flow with 13.
void GpFluidData::Restore(SaveStream& s) {
  const int32_t version = FileVersion();
  const bool floats = version < 310;
  flow = s.ReadF64();
  inverseVolume = ReadReal(s, floats);
  poreVolume = ReadReal(s, floats);
  pressureIncrement = s.ReadF64();
  flowMagnitude = ReadReal(s, floats);
  netFlow = 0.0;
  if (version > 12) netFlow = ReadReal(s, floats);
  modulus = ReadReal(s, floats);
  fluidModulus = ReadReal(s, floats);
  if (version > 4) {
    cutPressure = s.ReadF64();
    suction = s.ReadF64();
  }
  saturation = s.ReadF64();
  tensionLimit = ReadReal(s, floats);
  reserve1 = s.ReadF64();
  reserve2 = s.ReadF64();
  ImplicitTerms::Restore(s, implicitTerms, floats);
}

void GpFluidData::ExplicitUpdate(const GridPoint& gp, double dV) {
  ExplicitUpdate((gp.flags & NodeBase::kFixPorePressure) != 0, gp.porePressure, dV);
}

GpThermalData::GpThermalData(const GpThermalData& o) { *this = o; }

GpThermalData& GpThermalData::operator=(const GpThermalData& o) {
  if (this == &o) return *this;
  temperature = o.temperature;
  heatFlow = o.heatFlow;
  inverseCapacity = o.inverseCapacity;
  temperatureIncrement = o.temperatureIncrement;
  heatMagnitude = o.heatMagnitude;
  heatSource = o.heatSource;
  implicitTerms = o.implicitTerms ? std::make_unique<ImplicitTerms>(*o.implicitTerms) : nullptr;
  return *this;
}

void GpThermalData::Save(SaveStream& s) const {
  // The heat source is written before the magnitude, and Restore depends on that order.
  for (double v : {temperature, heatFlow, inverseCapacity, temperatureIncrement, heatSource, heatMagnitude})
    s.WriteF64(v);
  ImplicitTerms::Save(s, implicitTerms.get());
}

// Files before 310 kept the capacity as a 4-byte float; those before 181
// wrote the increment twice (the second stands) and had no heat source;
// the step magnitude came with 181 as a 4-byte float and became a double
// with 310.
void GpThermalData::Restore(SaveStream& s) {
  const int32_t version = FileVersion();
  const bool floats = version < 310;
  temperature = s.ReadF64();
  heatFlow = s.ReadF64();
  inverseCapacity = ReadReal(s, floats);
  temperatureIncrement = s.ReadF64();
  if (version < 181) temperatureIncrement = s.ReadF64();
  heatSource = version > 180 ? s.ReadF64() : 0.0;
  heatMagnitude = 0.0;
  if (version >= 310)
    heatMagnitude = s.ReadF64();
  else if (version > 180)
    heatMagnitude = s.ReadF32();
  ImplicitTerms::Restore(s, implicitTerms, floats);
}
