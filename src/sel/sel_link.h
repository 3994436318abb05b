// Links: each structural node may have one link that ties it to another
// node (node-to-node) or to the zone that holds it (node-to-zone). Each of
// the node's six directions is free, rigid (the node moves with the target)
// or deformable through a spring model. The link classes derive from
// SELLink; the link list creates them by type code.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "base/linklist.h"
#include "base/memory.h"
#include "base/range.h"
#include "model/zone.h"
#include "sel/sel_node.h"
#include "sel/sel_springs.h"

class LogStream;
class Model;
struct GpHot;
class SELList;
class SELNd;
class SELNdList;
class String;

class SELLink : public LinkListNode, public LocatedObject, public ModelObject {
 public:
  // Link type codes.
  enum Kind : int32_t { kNodeToNode = 1, kNodeToZone = 2 };
  // Attachment codes of a direction.
  enum Attach : uint32_t { kFree = 0, kRigid = 1, kDeform = 2 };

  // The models go, the rigid directions of the node are freed, and the node
  // forgets the link.
  ~SELLink() override;

  int32_t Id() const { return id_; }
  // The serial the link was made with (sel/sel_serial.h).
  uint32_t Serial() const { return serial_; }
  SELNd* Source() const { return source_; }
  int32_t Kind() const { return static_cast<int32_t>(TypeCode()); }
  // "node-to-node" or "node-to-zone".
  virtual const char* TypeName() const = 0;
  // The node that a node-to-node link ties its source to; null for the others.
  virtual SELNd* TargetNode() const { return nullptr; }
  // The zone of a node-to-zone link; null for the others.
  virtual Zone* TargetZone() const { return nullptr; }
  // The id of the target node or zone (0 for none).
  virtual int32_t TargetId() const = 0;
  // The element type whose pattern of directions the link shows (0 none).
  virtual int32_t UsedByType() const { return 0; }
  // Before cycling: the target's grid-points as the step reaches them.
  virtual void TakeGridPoints() {}
  // The link's walks in the step, each reading a part of the target.
  // kGridVelocities: the rigid velocities' part of the target alone, for
  // the nodes' walk, which asks for the node and the link itself.
  enum class Pass { kForces, kRigidForces, kRigidVelocities, kGridVelocities };
  // Asks the memory for what the link's walk reads, a few links ahead of it.
  virtual void Prefetch(Pass /*pass*/) const {}
  // The thermal value at the link (0 but for a node-to-zone link in the
  // thermal mode).
  virtual double ThermalAtLink() const { return 0.0; }

  // Direction 1-6: the spring (only where deformable), the attachment code,
  // the spring's type code where deformable (else 0).
  ConstitModel* GetModel(int dof) const { return dof >= 1 && dof <= 6 ? models_[dof - 1].get() : nullptr; }
  uint32_t Attachment(int dof) const {
    return dof >= 1 && dof <= 6 ? (attachments_ >> (2u * static_cast<uint32_t>(dof - 1))) & 3u : kFree;
  }
  int32_t ModelType(int dof) const;
  // Whether any direction is deformable: the high bit of a 2-bit code without the low one.
  bool HasDeformDof() const { return (attachments_ & 0xAAAu & ~(attachments_ << 1)) != 0; }
  // Whether any direction is rigid: the low bit of a 2-bit code without the high one.
  bool HasRigidDof() const { return (attachments_ & 0x555u & ~(attachments_ >> 1)) != 0; }
  uint32_t Attachments() const { return attachments_; }
  // Writes the code of a direction, keeps the model only where it is
  // deformable, and forgets the element type the link was set up for.
  void SetAttachment(int dof, uint32_t code, std::unique_ptr<ConstitModel> model);
  // Every spring asked in direction order; false at the first that fails.
  bool CheckProps(String* message) const;
  // The pattern of directions and springs of an element type (1-6); any
  // other type changes the type field only.
  void SetForSELType(int32_t type);
  int32_t SELType() const { return selType_; }
  bool Settled() const { return settled_ != 0; }
  void SetSettled(bool on) { settled_ = on ? 1 : 0; }
  // The springs' values from a link of the same kind and pattern.
  virtual void CopyFrom(const SELLink* source);

  // The link's work in the calculation step. Direction i acts along axis
  // i (i - 3 for the rotations) of the source node's local system.
  // The springs of the deformable directions take the step's relative
  // displacement; node and target take equal and opposite spring forces.
  // True when a liner's link broke in tension (the message goes to `out`
  // and the liners of `elements` through the node lose their strength).
  // A zone's stress confines the springs, pore pressure added with porePressure;
  // the springs' strength tables are the model's `tables`.
  bool UpdateForces(double dt, bool porePressure, ScriptLink& tables, SELList& elements, LogStream& out);
  // The stiffness-proportional Rayleigh damping forces of the springs.
  void RayleighForces(double beta);
  // The node's out-of-balance force in its rigid directions goes to the target.
  virtual void TransferRigidForces() = 0;
  // The node's rigid directions take the target's velocity (after its motion).
  virtual void SetRigidVelocities() = 0;
  // Before cycling: the node's mass and stiffness in its rigid directions,
  // and the springs' stiffness, added to the target.
  virtual void AddRigidMass() = 0;
  virtual void AddRigidStiffness() = 0;
  void AddSpringStiffness();
  // Before cycling: keeps the link's target current. `remove` asks the
  // caller to delete the link; `changed` says whether the link had not
  // settled yet. False when the link cannot be validated.
  virtual bool Slide(LogStream& out, bool largeStrain, double zoneTolerance, double gapFactor, bool* changed,
                     bool* remove);

  // The source node's current position.
  void GetPosition(double out[3]) const override;
  // "id" and "cid" read the link's id; group, type and SEL id ask the
  // elements that use the source node.
  bool RangeAnswer(const RangeElement& element, const double position[3], bool* inside) const override;

  void Save(SaveStream& stream) const override;
  // A spring type outside 1-5, or attachment codes that do not match the
  // springs, is the file's read error.
  void Restore(SaveStream& stream) override;
  // Saved indices back into pointers: the source node, then the target.
  virtual void RemapNodes(const SELNdList& nodes);
  // Forgets a source node that does not name the link back (a damaged
  // file), so that deleting the link leaves that node alone.
  void DropSource() { source_ = nullptr; }

  // The property block.
  virtual void Print(std::ostream& os) const;
  // The link tables of SEL PRINT LINK (items 1-5).
  static void PrintHeader(std::ostream& os, int item);
  void PrintRow(std::ostream& os, int item) const;
  // The spring tables: one row per direction. Items 1 force, 2 disp, 3 area,
  // 4 type, 5 yield; 6 stiffness; 7, 8, 9 the tensile and compressive
  // strengths and the gap state of normal springs.
  static void PrintSpringHeader(std::ostream& os, int item);
  void PrintSpringRow(std::ostream& os, int item, int dof) const;

 protected:
  // A new link from the source node, which takes it as its link: all six
  // directions rigid.
  SELLink(int32_t kind, int32_t id, SELNd* source);
  // An empty link whose record is about to be read.
  explicit SELLink(int32_t kind);

  // Target velocity minus node velocity (global, six components), turned
  // into the node's local system when it has one.
  virtual DofVector RelativeVelocity() const = 0;
  // The target takes a force (translational) or moment given in global
  // components; a zone takes forces only.
  virtual void TargetTakes(bool translational, const Vec3& global) = 0;
  // The target's share of the springs' stiffness bound, per direction of
  // the half (translational or not).
  virtual void TargetTakesStiffness(bool translational, const Vec3& bound) = 0;
  // Node-to-zone links set the confinement of their springs before each
  // update (the zone's stress, pore pressure added with porePressure).
  virtual void Confine(bool /*porePressure*/) {}
  // After the springs' update: whether the link broke in tension.
  virtual bool TensileBreakage(SELList&, LogStream&) { return false; }
  // The node's local axis of direction 1-6.
  Vec3 Axis(int dof) const { return source_->GetLsysAxis(dof <= 3 ? dof : dof - 3); }

  virtual void SaveTarget(SaveStream& stream) const = 0;
  virtual void RestoreTarget(SaveStream& stream) = 0;
  virtual void RemapTarget(const SELNdList& nodes) = 0;
  virtual void PrintTarget(std::ostream& os) const = 0;
  // The pattern of directions 1-3 as UsedByType reads it.
  bool Rigid123() const;
  // The element type whose pattern the directions and springs show (0 none),
  // kept from the last change of directions, springs or type.
  int32_t Pattern() const { return pattern_; }

 private:
  void SetDof(int dof, uint32_t code, std::unique_ptr<ConstitModel> model);
  void TakePattern();

  SELNd* source_ = nullptr;
  std::unique_ptr<ConstitModel> models_[6];
  uint8_t settled_ = 0;
  int32_t selType_ = 0;
  int32_t id_ = 0;
  uint32_t attachments_ = 0;
  uint32_t serial_ = 0;
  int32_t pattern_ = 0;
};

// The links (given in list order) in the order in which they hand their
// nodes' forces, masses and stiffnesses in rigid directions on: list order,
// but a link whose node takes those from node-to-node links in rigid
// directions waits until those links have acted. Otherwise a node linked to
// a zone and held by a node linked to it after its own link passed the zone
// its values without that node's share, which was lost. Links in a closed
// chain keep list order. The vector is the thread's own, valid until the
// next call.
const std::vector<SELLink*>& RigidTransferOrder(const std::vector<SELLink*>& links);

class NodeToNodeLink : public SELLink {
 public:
  NodeToNodeLink(int32_t id, SELNd* source, SELNd* target) : SELLink(kNodeToNode, id, source), target_(target) {
    ++live_;
  }
  NodeToNodeLink() : SELLink(kNodeToNode) { ++live_; }
  ~NodeToNodeLink() override { --live_; }
  // How many node-to-node links exist, in any model: while there are none,
  // no link reads another node's velocity in the step.
  static int64_t Live() { return live_.load(std::memory_order_relaxed); }
  const char* TypeName() const override { return "node-to-node"; }
  SELNd* TargetNode() const override { return target_; }
  int32_t TargetId() const override;
  void TransferRigidForces() override;
  // UpdateForces with the zone's share of the springs' forces held back;
  // then HandOn gives the zone that share and, with handRigid, what
  // TransferRigidForces would, as one sum.
  bool UpdateSprings(double dt, bool porePressure, ScriptLink& tables, SELList& elements, LogStream& out);
  void HandOn(bool handRigid);
  void SetRigidVelocities() override;
  void AddRigidMass() override;
  void AddRigidStiffness() override;

 protected:
  DofVector RelativeVelocity() const override;
  void TargetTakes(bool translational, const Vec3& global) override;
  void TargetTakesStiffness(bool translational, const Vec3& bound) override;
  void SaveTarget(SaveStream& stream) const override;
  void RestoreTarget(SaveStream& stream) override;
  void RemapTarget(const SELNdList& nodes) override;
  void PrintTarget(std::ostream& os) const override;

 private:
  static inline std::atomic<int64_t> live_{0};

  SELNd* target_ = nullptr;
};

// The grid's packed slots (the step's arrays) for the links' walks. In the
// force walks, while the zone pass's force sums wait in the slots for the
// law of motion, the links add to the sums there and read the velocities
// there, which the slots then hold as the grid-points do. In the motion,
// where the law of motion left the new velocities in the slots, the links
// read them there. Otherwise the links work on the grid-points. One is at
// work at a time on a thread, from its making to its end.
class LinkGridSlots {
 public:
  enum class Use { kSums, kVelocities };
  LinkGridSlots(Model& model, Use use);
  ~LinkGridSlots();
  LinkGridSlots(const LinkGridSlots&) = delete;
  LinkGridSlots& operator=(const LinkGridSlots&) = delete;

  // The slots at work on this thread; null when the links work on the
  // grid-points.
  static LinkGridSlots* Active() { return active_; }
  GpHot* Hot() const { return hot_; }
  uint64_t Layout() const { return layout_; }
  // The places of the grid-points (null ones take 0); false when one is not
  // in the arrays.
  bool Find(GridPoint* const* gps, uint32_t* places);
  // The sums go back to the grid-points, and the links work on those.
  void GiveUp();

 private:
  static thread_local LinkGridSlots* active_;

  Model& model_;
  LinkGridSlots* before_;
  GpHot* hot_ = nullptr;
  GridPoint* const* gps_ = nullptr;
  size_t count_ = 0;
  uint64_t layout_ = 0;
  bool numbered_ = false;  // the grid-points carry their places
};

class NodeToZoneLink : public SELLink {
 public:
  // Tied to the zone, with the weights of the node's position in it.
  NodeToZoneLink(int32_t id, SELNd* source, Zone* zone, double tolerance);
  NodeToZoneLink() : SELLink(kNodeToZone) {}
  const char* TypeName() const override { return "node-to-zone"; }
  Zone* TargetZone() const override { return zone_; }
  int32_t TargetId() const override;
  int32_t UsedByType() const override;
  double ThermalAtLink() const override;
  // A new zone, with the weights of the node's position in it.
  void Retarget(Zone* zone, double tolerance);
  void TakeGridPoints() override;
  void Prefetch(Pass pass) const override;
  const ZoneWeights& Weights() const { return weights_; }
  bool Slide() const { return slide_ != 0; }
  void SetSlide(bool on) { slide_ = on ? 1 : 0; }
  double SlideTolerance() const { return slideTolerance_; }
  void SetSlideTolerance(double t) { slideTolerance_ = t; }
  void TransferRigidForces() override;
  // UpdateForces with the zone's share of the springs' forces held back;
  // then HandOn gives the zone that share and, with handRigid, what
  // TransferRigidForces would, as one sum.
  bool UpdateSprings(double dt, bool porePressure, ScriptLink& tables, SELList& elements, LogStream& out);
  void HandOn(bool handRigid);
  void SetRigidVelocities() override;
  void AddRigidMass() override;
  void AddRigidStiffness() override;
  bool Slide(LogStream& out, bool largeStrain, double zoneTolerance, double gapFactor, bool* changed,
             bool* remove) override;

 protected:
  DofVector RelativeVelocity() const override;
  void TargetTakes(bool translational, const Vec3& global) override;
  void TargetTakesStiffness(bool translational, const Vec3& bound) override;
  void Confine(bool porePressure) override;
  // A liner's normal spring at its tensile limit: reported, the liners
  // through the node lose their tensile strength and keep their residual
  // cohesion, and the spring carries no more tension.
  bool TensileBreakage(SELList& elements, LogStream& out) override;
  void SaveTarget(SaveStream& stream) const override;
  void RestoreTarget(SaveStream& stream) override;
  void RemapTarget(const SELNdList& nodes) override;
  void PrintTarget(std::ostream& os) const override;

 private:
  // Whether the zone's stress confines the springs (the patterns of cables,
  // piles and geogrids).
  bool ConfinedByZoneStress() const;
  // The grid-points' places in the slots at work, looked up again when the
  // arrays or the grid-points changed; null when the link works on the
  // grid-points.
  const uint32_t* Places() const;
  // The zone's volume-weighted mean stress, pore pressure added with
  // porePressure, as Zone::AverageStress gives it.
  void MeanZoneStress(bool porePressure, double out[6]) const;

  Zone* zone_ = nullptr;
  // The zone's grid-points by slot (null where it has none), taken with the
  // zone: the step reads and writes the grid through them.
  GridPoint* gps_[kZoneSlots] = {};
  // Their places in the step's arrays of the laying-out numbered
  // placesLayout_ (0: not looked up since the grid-points were taken).
  mutable uint32_t places_[kZoneSlots] = {};
  mutable uint64_t placesLayout_ = 0;
  // The zone's blocks of tetrahedra as taken with the grid-points, only
  // to ask the memory for them ahead: the step itself reads the zone's.
  const ZoneTetra* tetra_[2] = {};
  int tetraPerBlock_ = 0;
  // The zone's mean-stress record, taken with the grid-points (null when
  // the zone has none): the confinement reads it while its stamp is open.
  const ZoneMeanStress* mean_ = nullptr;
  ZoneWeights weights_;
  // The springs' forces on the zone that UpdateSprings held back.
  Vec3 toZone_;
  bool toZoneHeld_ = false;
  uint8_t slide_ = 0;
  double slideTolerance_ = 0.0;
};
