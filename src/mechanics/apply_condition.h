// Apply conditions: the boundary and loading conditions that APPLY sets on
// grid-points, zones and zone faces. One record per target that carries any
// condition lives in its model's apply list; each record holds a chain of
// applied quantities (newest first) and, for grid-points, a block of applied
// velocities and accelerations with their axes, and a block of quiet-boundary
// and free-field data.
//
// Grid-point forces written by the conditions: appliedForce[0] is the applied
// force (rebuilt from the base force `load` at every preparation),
// appliedForce[1] the per-step applied force (rebuilt in every step). The law
// of motion adds both to the zone forces and imposes the velocity and
// acceleration slots of the grid-point's ApplyLocalBlock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/linklist.h"
#include "base/memory.h"
#include "base/string.h"
#include "model/zone.h"

class ApplyList;
class CalcModule;
class CommandType;
class GridPoint;
class Model;
class SaveStream;
class ZoltSymbol;

// Quantity codes of the applied values. Where two codes stand for one
// quantity, the second is used when the value has a multiplier.
enum ApplyCode : uint8_t {
  kApplyForce = 1,
  kApplyForceHist = 2,
  kApplyReaction = 3,
  kApplyVelocity = 4,
  kApplyLocalVelocity = 5,
  kApplyAcceleration = 6,
  kApplyLocalAcceleration = 7,
  kApplyBodyForce = 8,
  kApplyBodyForceHist = 9,
  kApplyStress = 10,
  kApplyStressHist = 11,
  kApplyLocalStress = 12,
  kApplyLocalStressHist = 13,
  kApplyFixCheck = 14,  // FIX asking whether a direction may be fixed
  kApplyQuiet = 16,
  kApplyPointSource = 17,
  kApplyPointSourceHist = 18,
  kApplyVolumeSource = 19,
  kApplyVolumeSourceHist = 20,
  kApplyFlux = 21,
  kApplyFluxHist = 22,
  kApplyConvection = 23,
  kApplyPointWell = 24,
  kApplyPointWellHist = 25,
  kApplyVolumeWell = 26,
  kApplyVolumeWellHist = 27,
  kApplyDischarge = 28,
  kApplyDischargeHist = 29,
  kApplyLeakage = 30,
  kApplyFreeFieldLink = 31,
  kApplyPorePressure = 32,
  kApplyPorePressureHist = 33,
};

// The code that a quantity takes with a multiplier (the code itself when it has none).
uint8_t ApplyHistoryCode(uint8_t code);

// Grid-point flag bits that apply conditions set and read, beside the
// fixity bits 0x1, 0x2, 0x4 and the exclusion bits of NodeBase.
namespace apply_flags {
constexpr uint32_t kQuietX = 0x200;
constexpr uint32_t kQuietY = 0x400;
constexpr uint32_t kQuietZ = 0x800;
constexpr uint32_t kQuiet = 0xE00;
constexpr uint32_t kFreeFieldA = 0x40000;
constexpr uint32_t kFreeFieldB = 0x80000;
constexpr uint32_t kDischarge = 0x200000;
constexpr uint32_t kLeakage = 0x400000;
constexpr uint32_t kPointWell = 0x800000;
// What removing every condition of a grid-point clears; the pore-pressure
// fixity goes with the applied pore pressure itself.
constexpr uint32_t kOwned = kQuiet | kDischarge | kLeakage | kPointWell;
// Zone flag bits of the free field.
constexpr uint32_t kFreeFieldZoneA = 0x100000;
constexpr uint32_t kFreeFieldZoneB = 0x200000;
}  // namespace apply_flags

// Multiplier kinds of a value.
enum ApplyMultiplier : uint8_t { kMultiplierNone = 1, kMultiplierTable = 2, kMultiplierFunction = 3 };

// One applied quantity of a record's chain.
class ApplyValue : public ModelObject {
 public:
  uint8_t quantity = 0;
  uint8_t direction = 0;  // 1-3 x, y, z (or dip, strike, normal); 1-6 stress xx, yy, zz, xy, yz, zx
  uint8_t multiplierKind = kMultiplierNone;
  uint32_t table = 0;
  ZoltSymbol* function = nullptr;
  double value = 0.0;
  double second = 0.0;  // the second parameter of convection and leakage
  double gradient[3] = {0, 0, 0};
  CalcModule* timeBase = nullptr;  // whose time is a table's abscissa; none: the step number
  ApplyValue* next = nullptr;

  // Stores quantity, direction, multiplier and second value; then adds value
  // and gradient (add), multiplies the stored value (multiply), or replaces
  // both. The item comes from its record's EditValue, which counts the edit.
  void Set(uint8_t quantity, uint8_t direction, uint8_t multiplierKind, uint32_t table, ZoltSymbol* function,
           CalcModule* timeBase, double value, double second, const double gradient[3], bool add, bool multiply);
  bool HasMultiplier() const { return multiplierKind == kMultiplierTable || multiplierKind == kMultiplierFunction; }
  // 1.0 for a constant; the table at the step number or the time base's time;
  // the function's value.
  double Multiplier(Model& model) const;

  // The function is written as its index in the model's script.
  void Save(SaveStream& stream, Model& model) const;
  void Restore(SaveStream& stream);
  // The function and the time base in the model from what Restore read.
  void RemapPointers(Model& model);

 private:
  uint32_t savedFunction_ = 0;
  uint8_t savedTimeBase_ = 0;
};

// The applied velocities and accelerations of one grid-point with their axes.
struct ApplyLocalBlock {
  uint8_t local = 0;             // 0 global axes, 1 local axes
  uint8_t planeGiven = 0;        // the local axes came from a plane of the command
  uint32_t mask = 0;             // bits 1, 2, 4: directions 1, 2, 3 that hold a velocity or acceleration
  uint32_t kind[3] = {0, 0, 0};  // quantity code (4 to 7) per direction
  double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // dip, strike, normal, row by row
  double velocity[3] = {0, 0, 0};
  double acceleration[3] = {0, 0, 0};

  void Set(uint8_t quantity, int direction, const double axes[3][3], bool planeGiven);
};

// Quiet-boundary dashpots and free-field links of a grid-point or face.
struct ApplyQuietBlock {
  double quiet[3] = {0, 0, 0};
  GridPoint* gpA = nullptr;
  GridPoint* gpB = nullptr;
  double ffA[3] = {0, 0, 0};
  double ffB[3] = {0, 0, 0};
  double ffSum[3] = {0, 0, 0};
  std::unique_ptr<ZoneFace> ffFace;
  uint32_t savedA = 0, savedB = 0;

  ApplyQuietBlock();
  ~ApplyQuietBlock();
  // Links null, free-field coefficients and face cleared.
  void ResetFreeField();
};

class ApplyCondition : public LinkListNode, public ModelObject {
 public:
  enum Kind : uint8_t { kGridPoint = 1, kZone = 2, kFace = 3 };

  // An empty record of the list, for RESTORE to read into.
  explicit ApplyCondition(ApplyList& list) : list_(&list) {}
  ~ApplyCondition() override;

  // A new record with empty chains, appended to the apply list; a grid-point
  // record is also stored in the grid-point. A face record owns its face.
  static ApplyCondition* Create(ApplyList& list, GridPoint* gp);
  static ApplyCondition* Create(ApplyList& list, Zone* zone);
  static ApplyCondition* Create(ApplyList& list, std::unique_ptr<ZoneFace> face);

  // The list the record was made for; its edits are counted in that list's model.
  ApplyList& List() const { return *list_; }

  int TargetKind() const { return kind_; }
  GridPoint* Gp() const { return gp_; }
  Zone* GetZone() const;  // the zone, or the face's zone
  ZoneFace* Face() const { return face_.get(); }
  ApplyValue* Values() const { return values_; }
  ApplyLocalBlock* Local() const { return local_.get(); }
  ApplyQuietBlock* Quiet() const { return quiet_.get(); }

  // A new item at the front of the chain.
  ApplyValue* NewValue();
  // The item of the code and direction, a new one at the front when there is
  // none, for the caller to set; counted as an edit either way.
  ApplyValue* EditValue(uint8_t quantity, uint8_t direction);
  ApplyLocalBlock* NewLocalBlock();
  ApplyQuietBlock* NewQuietBlock();
  ApplyValue* FindValue(uint8_t quantity, uint8_t direction) const;
  // Unlinks and frees the item; false when it is not in the chain.
  bool DeleteValue(ApplyValue* item);
  // Removes the first item of the code and direction with what goes with it
  // (the local block's slot, quiet and free-field data, the grid-points'
  // marks); a record left empty is removed from the list and deleted, so the
  // record must not be used afterwards when this answers true for `deleted`.
  void RemoveValue(uint8_t quantity, uint8_t direction, bool* deleted = nullptr);
  // Removes every item in the same way; false when the record is not in the list.
  bool RemoveAll();
  // Frees the quiet block; a record left empty is removed and deleted.
  void DropQuietBlock();
  bool IsEmpty() const { return !values_ && !quiet_; }

  // Throws when a new velocity or acceleration (code 4 to 7), or FIX (code
  // 14), conflicts with what the grid-point already has.
  static void CheckVelocityConflict(const GridPoint& gp, uint8_t code, int direction, const double axes[3][3],
                                    bool planeGiven);
  // Throws when a new stress (code 10 to 13) mixes global and local axes on the face.
  void CheckFaceStressConflict(uint8_t code) const;
  // The grid-point's current reaction in a direction becomes its code-3
  // value; a grid-point without a record is given one in the list.
  static void AddReactionForce(ApplyList& list, GridPoint& gp, int direction);
  // Fixities and applied velocities give way to the reactions as forces.
  static void FixityToReaction(ApplyList& list, GridPoint& gp);

  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  // The saved targets of the model's grid back into pointers.
  void Remap(Model& model);

 private:
  friend void RelinkApplyGridPoints(Model& model);
  // Counts an edit of the record in its list's model.
  void NoteEdit() const;
  // Counts the freeing of the record, one of its values or one of its blocks.
  void NoteRemoval() const;

  ApplyList* list_;
  uint8_t kind_ = 0;
  GridPoint* gp_ = nullptr;
  Zone* zone_ = nullptr;
  std::unique_ptr<ZoneFace> face_;
  ApplyValue* values_ = nullptr;
  std::unique_ptr<ApplyLocalBlock> local_;
  std::unique_ptr<ApplyQuietBlock> quiet_;
  uint32_t savedTarget_ = 0;
};

// While one lives, the quiet blocks of grid-points that removed quiet or
// free-field faces leave unneeded are only collected; the last one to end
// drops them in one pass over the records (removing many faces stays linear).
class ApplyQuietBatch {
 public:
  ApplyQuietBatch();
  ~ApplyQuietBatch();
  ApplyQuietBatch(const ApplyQuietBatch&) = delete;
  ApplyQuietBatch& operator=(const ApplyQuietBatch&) = delete;
};

// A model's list of apply records.
class ApplyList : public LinkListBase {
 public:
  explicit ApplyList(Model& model) : model_(model) {}
  // The records go while the list still answers for its model.
  ~ApplyList() override { Clear(); }
  Model& GetModel() const { return model_; }
  LinkListNode* Create(uint32_t) override { return new ApplyCondition(*this); }
  ApplyCondition* Head() const { return static_cast<ApplyCondition*>(First()); }
  static ApplyCondition* Next(const ApplyCondition* c) { return static_cast<ApplyCondition*>(c->NextNode()); }

  // The record of a zone face, walking the list.
  ApplyCondition* FindFace(const Zone* zone, int face) const;
  // Whether any value of any record has a multiplier (a history).
  bool AnyMultiplier() const;
  // A record that has become empty comes back to the list, which takes it
  // out and deletes it.
  void Discard(ApplyCondition* record);
  // Removes and deletes every record whose grid-point, zone or face zone is
  // being deleted.
  void PurgeDeleted();
  // Before cycling in dynamic mode: the quiet (code 16) and free-field
  // (code 31) values of a face record, in order, become dashpot
  // coefficients of the face's grid-points.
  void DynamicCheck(ApplyCondition& face);
  // The same for every face record, in list order, on the step's threads
  // where the list is long: the same coefficients to the bit.
  void DynamicCheckFaces();
  // The records in list order, and the face records among them: kept until
  // a record is linked in or taken out.
  const std::vector<ApplyCondition*>& InOrder();
  const std::vector<ApplyCondition*>& FacesInOrder();

 private:
  void KeepOrder();

  Model& model_;
  State orderState_;  // no list's state: a list's serial is never 0
  std::vector<ApplyCondition*> order_, faces_;
};

// Counts every change to the apply records, so that work prepared from them
// can tell that it is out of date.
uint64_t ApplyEditCount(Model& model);
void NoteApplyEdit(Model& model);

// The value of a multiplier's ZOLT function, run once. The function may run
// commands; where they take away apply records, values or their blocks, the
// pass that asked for the value would go on with freed ones, so it ends
// with an error instead. A value that is not a finite number is an error too.
double ApplyFunctionValue(Model& model, ZoltSymbol* function);

// After a restore: every grid-point's record pointer from the records that
// name it (one record per grid-point; a second one loses its target).
void RelinkApplyGridPoints(Model& model);
// Relinks when a restore left the links unchecked; every user of the records
// calls it first.
void EnsureApplyLinks(Model& model);

// The apply section of the whole-model save file (the list's own save form;
// NumberAllLists runs first). RESTORE reads it back and, once every list is
// read, remaps it (RemapApplySection) and links the grid-points again.
void SaveApplySection(Model& model, SaveStream& stream);
void RestoreApplySection(Model& model, SaveStream& stream);
void RemapApplySection(Model& model);

// NEW: every record deleted.
void ClearApplyList(Model& model);

// "Table %s not found" / "Table '%s' not found" unless the table exists.
void CheckTableNumber(Model& model, int32_t number);
int32_t TableNumberOfName(Model& model, const String& name);
