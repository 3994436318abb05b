#include "sel/sel_serial.h"

#include <unordered_map>

#include "model/links.h"
#include "model/model.h"
#include "model/zolt_value.h"

namespace {
// The program's structural objects, of every model: an address names one
// object at a time whichever model holds it.
struct Serials {
  std::unordered_map<const LinkListNode*, uint32_t> live;
  uint32_t last = 0;
  uint32_t destroyed = 0;
};
Serials& TheSerials() {
  static Serials serials;
  return serials;
}
}  // namespace

uint32_t SELObjectSerial(const LinkListNode* object) {
  const auto& live = TheSerials().live;
  const auto it = live.find(object);
  return it == live.end() ? 0 : it->second;
}

uint32_t RegisterSELObject(const LinkListNode* object) {
  Serials& serials = TheSerials();
  if (++serials.last == 0) serials.last = 1;
  serials.live[object] = serials.last;
  return serials.last;
}

void ForgetSELObject(const LinkListNode* object) {
  Serials& serials = TheSerials();
  serials.live.erase(object);
  ++serials.destroyed;
}

uint32_t SELObjectsDestroyed() { return TheSerials().destroyed; }

bool SELPointerAlive(const ZoltValue& value) {
  const uint32_t kind = value.KindWord();
  if (kind < ZoltValue::kSelNodePointer || kind > ZoltValue::kSelLinkPointer) return true;
  if (value.TypeTag() != ZoltValue::kPointer || !value.Pointer()) return true;
  const uint64_t owner = value.OwnerWord();
  if (static_cast<uint32_t>(owner) == SELObjectsDestroyed()) return true;
  const uint32_t serial = SELObjectSerial(static_cast<const LinkListNode*>(value.Pointer()));
  return serial != 0 && serial == static_cast<uint32_t>(owner >> 32);
}

// A pointer to a removed object, or into a memory block that the script has
// since freed, is saved as the null pointer.
void SaveSELExtra(SaveStream& stream, const ZoltValue& extra) {
  const bool alive = extra.KindWord() == ZoltValue::kMemoryPointer
                         ? CurrentModel().Script().MemoryBlockLive(extra.Block())
                         : SELPointerAlive(extra);
  if (alive) {
    extra.Save(stream);
    return;
  }
  ZoltValue none;
  none.SetPointer(nullptr, 0);
  none.Save(stream);
}
