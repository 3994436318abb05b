// The structural elements' common part: every element (shell, beam, pile,
// cable, liner, geogrid) is one small finite element between two or three
// structural nodes, with its identity (cid, id, group), a flag word, density,
// thermal expansion and a value that scripts may keep on it. The element
// classes derive from SEL; the list creates them by type code.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/linklist.h"
#include "base/matrix.h"
#include "base/memory.h"
#include "base/range.h"
#include "base/string.h"
#include "model/zolt_value.h"

class Group;
class SaveStream;
class SELList;
class SELNd;
class SELNdList;

// Structural-element type codes, as the lists, ranges, links, commands and
// the save file know them.
enum SELType : int32_t {
  kShellSEL = 1,
  kBeamSEL = 2,
  kPileSEL = 3,
  kCableSEL = 4,
  kLinerSEL = 5,
  kGeogridSEL = 6,
};
constexpr int32_t kFirstSELType = 1;
constexpr int32_t kLastSELType = 6;
inline bool IsSELType(int32_t type) { return type >= kFirstSELType && type <= kLastSELType; }
// A yield state of an element or spring: "now" (1), "past" (2) or "no" (any other).
const char* YieldStateName(int state);
// Shells, liners and geogrids: three nodes each.
inline bool IsShellType(int32_t type) { return type == kShellSEL || type == kLinerSEL || type == kGeogridSEL; }

class SEL : public LinkListNode, public LocatedObject, public ModelObject {
 public:
  static constexpr int kMaxNodes = 3;
  // Flag word bit 0: the mark the SEL commands set on the elements they act on.
  static constexpr uint32_t kMarkFlag = 1u << 0;
  // The high bits of the flag word say which properties have been set; the
  // element classes name theirs. Density is every type's.
  static constexpr uint32_t kDensitySet = 1u << 31;

  ~SEL() override;

  // "shellSEL", "beamSEL" ... and "shell", "beam" ...
  virtual const char* TypeKeyword() const = 0;
  virtual const char* TypeName() const = 0;
  int32_t Type() const { return static_cast<int32_t>(TypeCode()); }

  int NodeCount() const { return nodeCount_; }
  // Node k, 0-based; null where the element has none.
  SELNd* Node(int k) const { return k >= 0 && k < nodeCount_ ? nodes_[k] : nullptr; }
  // Whether the node is one of the element's, with its 0-based place.
  bool HasNode(const SELNd* node, int* place = nullptr) const;

  int32_t Cid() const { return cid_; }
  int32_t Id() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  Group* GetGroup() const { return group_; }
  void SetGroup(Group* group) { group_ = group; }
  uint32_t Flags() const { return flags_; }
  // The mark; the list that holds the element keeps track of its marked ones.
  void SetMark(bool on);
  bool IsMarked() const { return (flags_ & kMarkFlag) != 0; }
  // The position in list order (grows with every element the list takes).
  uint64_t ListOrder() const { return order_; }
  bool Prepared() const { return prepared_ != 0; }
  double Density() const { return density_; }
  // Raises the density's set bit; the nodal masses are formed again.
  void SetDensity(double value);
  // The thermal expansion coefficient.
  double Thexp() const { return thexp_; }
  void SetThexp(double value) { thexp_ = value; }
  ZoltValue& Extra() { return extra_; }
  const ZoltValue& Extra() const { return extra_; }
  // The serial the element was made with (sel/sel_serial.h).
  uint32_t Serial() const { return serial_; }

  // The centroid: the mean of the nodes' positions (current ones in
  // large-strain mode, else reference ones).
  void GetPosition(double out[3]) const override;
  bool RangeAnswer(const RangeElement& element, const double position[3], bool* inside) const override;

  // The largest distance between consecutive nodes, the last paired with the first.
  double MaxEdgeLength() const;
  // The exposed perimeter (beam) or area (the others) that the links share.
  virtual double ExposedMeasure() const = 0;
  // The element's local system (rows x', y', z') and one of its axes (1-3).
  virtual const Mat& LocalSysMatrix() const = 0;
  virtual Vec3 LocalAxis(int axis) const = 0;

  // Links each marked node to the zone that holds it; counts the links it
  // deleted and created.
  virtual void CreateLinks(int32_t& deleted, int32_t& created) = 0;

  // Before cycling: forms the stiffness when it is not valid (turning the
  // element and its forces to the nodes' present positions first when
  // `reorient`), and the nodal mass and inertia when the stiffness was
  // formed or the element is not prepared. `formed` says whether it formed
  // them. A failure comes back as false with its text in `message`.
  virtual bool FormStiffness(bool reorient, bool* formed, String* message) = 0;
  // The nodes' share of the element's mass, inertia and stiffness.
  virtual void AddNodeMass(bool translationalOnly) = 0;
  virtual void AddNodeStiffness() = 0;
  // True when every property cycling needs has been set; else false with
  // the first that has not in `message`.
  virtual bool CheckProps(String* message) const = 0;

  // At each step begin: the element's loads and its weight under gravity
  // (three components) taken off its nodes.
  virtual void ApplyLoads() = 0;
  // False for a type whose ApplyLoads never does anything: the step need
  // not reach its elements for their loads.
  virtual bool TakesLoads() const { return true; }
  virtual void AddWeight(const double* gravity) = 0;
  // In the force phase: the element forces advanced by the step's motion of
  // the nodes, then taken off the nodes; with Rayleigh damping the
  // stiffness-proportional damping forces too.
  virtual void UpdateForces(double dt) = 0;
  virtual void ScatterForces() = 0;
  virtual void RayleighForces(double beta) = 0;
  // Asks the memory for what the force update reads, a few elements ahead
  // of the one at work.
  virtual void Prefetch() const {}
  // The same for the loads and weight at the start of a step.
  virtual void PrefetchForLoads() const {}
  // One component of the element's force at node 1-n, DOF 1-6, in global or
  // (local) the element's own axes.
  virtual void SetNodalForce(double value, int dof, int node, bool local) = 0;
  virtual double NodalForce(int dof, int node, bool local) const = 0;

  // The properties of an element of the same type: the flag word, density
  // and thexp here, the rest in the classes. SELExcept for none or another type.
  virtual void CopyProps(const SEL* source);
  // A new element takes the properties of the element of its type with the
  // lowest cid, with their set bits as that element has them.
  virtual void TakeDefaultProps(const SELList& list) = 0;

  // The common record: nodes (as save indices), prepared, flags, cid, id,
  // group, density, thexp and the extra value. The element classes append theirs.
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  // Saved node and group indices back into pointers; the element classes
  // extend it.
  virtual void RemapNodes(const SELNdList& nodes);

  // A labelled dump of the element's properties, one a line, from the
  // common part to the class's own; each class adds its part after its base's.
  virtual void PrintProps(std::ostream& os) const;

 protected:
  // An element of the type with the nodes the list finds for the ids (null
  // where none); cid 0 makes an element whose record is about to be read.
  SEL(int32_t type, int32_t cid, int nodeCount, const int32_t* nodeIds, const SELNdList* nodes);

  // The bits of `mask` as they stand in `flags` (a source's flag word).
  void TakeFlags(uint32_t flags, uint32_t mask) { flags_ = (flags_ & ~mask) | (flags & mask); }
  void RaiseFlag(uint32_t bit) { flags_ |= bit; }
  bool FlagSet(uint32_t bit) const { return (flags_ & bit) != 0; }

  uint8_t prepared_ = 0;
  uint32_t flags_ = 0;

 private:
  friend class SELList;

  SELNd* nodes_[kMaxNodes] = {nullptr, nullptr, nullptr};
  int32_t nodeCount_;
  int32_t cid_;
  int32_t id_ = 0;
  Group* group_ = nullptr;
  double density_ = 0.0;
  double thexp_ = 0.0;
  ZoltValue extra_;
  // The list that holds the element, told when its mark changes.
  SELList* owner_ = nullptr;
  uint64_t order_ = 0;
  uint32_t serial_ = 0;
};
