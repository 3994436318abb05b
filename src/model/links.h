// What the model, the calculation and the commands ask of the subsystems
// above the grid model that are not calculation modules: the scripting
// level with its histories and tables, the views, the structural elements,
// the apply conditions and attach ties of grid-points, and the particles. Each subsystem installs one object on the
// model at start-up; until then the model's own object of that kind answers as the subsystem would with nothing in it.
#pragma once

#include <cstdint>

#include "base/string.h"

class CommandType;
class History;
class LinkListBase;
class LinkListNode;
class ZoneFace;
class ZoltMemBlock;
class ZoltSymbol;

// A value shown in the display column of the step table.
struct DisplayValue {
  enum Kind { kNone, kInteger, kReal, kText } kind = kNone;
  int64_t integer = 0;
  double real = 0.0;
  String text;
};

// The scripting level, its histories and its tables.
class ScriptLink {
 public:
  virtual ~ScriptLink() = default;

  // Symbols: the one named at the current token (none when the token names
  // none), by its save index and back.
  virtual ZoltSymbol* SymbolAtToken(CommandType&) { return nullptr; }
  virtual ZoltSymbol* SymbolByIndex(uint32_t) { return nullptr; }
  // Whether any symbol is defined (a script may then run during a step).
  virtual bool HasSymbols() { return false; }
  // How many times script code has been run (a function called from a
  // line, a history, a callback or anywhere else): where the count has not
  // moved, no script can have changed the model since.
  virtual uint64_t Runs() { return 0; }
  // Whether a script function is running: the command being run comes from
  // its COMMAND block (directly or through a step it started).
  virtual bool Running() { return false; }
  virtual uint32_t SymbolIndex(const ZoltSymbol*) { return 0; }
  virtual String SymbolName(const ZoltSymbol*) { return String(); }
  // A symbol as a multiplier: its function runs first, then its value.
  virtual double SymbolValue(ZoltSymbol*) { return 1.0; }
  // Memory blocks (get_mem), for the memory pointers that extra variables
  // hold: by save index once restored (none for 0 or an index past the
  // list), and whether a block is still allocated (SAVE writes a pointer
  // into a freed one as null).
  virtual ZoltMemBlock* MemoryBlockByIndex(uint32_t) { return nullptr; }
  virtual bool MemoryBlockLive(const ZoltMemBlock*) { return false; }

  // SOLVE's halt function: cleared by every SOLVE with parameters, set by
  // "zolthalt" from the name at the current token, and asked after every
  // sweep (non-zero stops the run).
  virtual void ClearHalt() {}
  virtual void SetHalt(CommandType& interp);
  virtual int32_t HaltValue(CommandType&) { return 0; }
  // The halt function's name; empty when there is none.
  virtual String HaltName() { return String(); }

  // Tables: whether one of that number exists, the number of a name, and y
  // at x (the table store's error when there is none).
  virtual bool TableExists(int32_t) { return false; }
  virtual bool TableNumber(const String&, int32_t*) { return false; }
  virtual double TableValue(int32_t number, double x);
  // The smallest and largest y of the table (both NaN when one is not a
  // number): the values its interpolation can give. False when there is none.
  virtual bool TableRange(int32_t, double*, double*) { return false; }

  // Histories: by number, by save index and back; the default callback that
  // the history module hands every new history.
  virtual History* FindHistory(int32_t) { return nullptr; }
  virtual History* HistoryByIndex(uint32_t) { return nullptr; }
  virtual uint32_t HistoryIndex(const History*) { return 0; }
  virtual void SetHistoryDefaultCallback(void (*)()) {}
  // The display column of the step table (SET display): false without one.
  virtual bool DisplayName(String*) { return false; }
  virtual DisplayValue DisplayValueNow(CommandType&) { return DisplayValue(); }
};

// The view ports.
class ViewLink {
 public:
  virtual ~ViewLink() = default;
  // Every view, with a change code and text.
  virtual void NotifyAll(uint32_t, const String&) {}
  // Every plot item of every view.
  virtual void ForEachView(int) {}
  // SET ANIMATION.
  virtual bool Animation() const { return animation_; }
  virtual void SetAnimation(bool on) { animation_ = on; }

 private:
  bool animation_ = false;
};

// The structural elements.
class StructureLink {
 public:
  virtual ~StructureLink() = default;
  // The numbers of elements and of their nodes (RESTORE reports them).
  virtual int32_t Count() const { return 0; }
  virtual int32_t CountNodes() const { return 0; }
  // Every node's reference position from its current one.
  virtual void ResetNodePositions() {}
  // The structures' limit of the dynamic time step (the largest double for none).
  virtual double TimestepLimit() const { return 1.7976931348623157e308; }
  // Every element with a group adds one to its group's element count.
  virtual void CountGroupElements() {}
  // Whether the zone face lies on a structural element of the type: on the
  // element of that type whose centroid is nearest the face's.
  virtual bool FaceOnElement(const ZoneFace&, int32_t /*type*/) const { return false; }
};

// What a grid-point asks of the apply conditions and attach ties that the
// mechanical solution keeps for it: the lists its saved references point
// into, the release of its apply record when it is destroyed, and the
// applied velocities its listing shows.
class GridPointRecordLink {
 public:
  virtual ~GridPointRecordLink() = default;
  virtual const LinkListBase* ApplyList() const { return nullptr; }
  virtual const LinkListBase* AttachList() const { return nullptr; }
  // A destroyed grid-point's apply condition leaves the apply list and is deleted.
  virtual void ReleaseApply(LinkListNode*) {}
  // The applied-velocity record of an apply condition: false when it has none.
  virtual bool ApplyVelocity(const LinkListNode*, bool* /*localAxes*/, uint8_t* /*directions*/) const { return false; }
};

// The particles of particle tracking.
class ParticleLink {
 public:
  virtual ~ParticleLink() = default;
  // PDELETE INACTIVE: deletes the particles whose active flag is clear and
  // answers how many.
  virtual uint32_t DeleteInactive() { return 0; }
};
