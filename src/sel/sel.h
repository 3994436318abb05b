// The structural elements' common part: every element (shell, beam, pile,
// cable, liner, geogrid) is one small finite element between two or three
// structural nodes, with its identity (cid, id, group), a flag word, density,
// thermal expansion and a value that scripts may keep on it. The element
// classes derive from SEL; the list creates them by type code.
#pragma once

#include <cstdint>

#include "base/linklist.h"
#include "base/memory.h"
#include "base/range.h"
#include "model/zolt_value.h"

class Group;
class SaveStream;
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
// Shells, liners and geogrids: three nodes each.
inline bool IsShellType(int32_t type) { return type == kShellSEL || type == kLinerSEL || type == kGeogridSEL; }

class SEL : public LinkListNode, public LocatedObject, public ModelObject {
 public:
  static constexpr int kMaxNodes = 3;
  // Flag word bit 0: the mark the SEL commands set on the elements they act on.
  static constexpr uint32_t kMarkFlag = 1u << 0;

  ~SEL() override = default;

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
  void SetMark(bool on) { flags_ = on ? flags_ | kMarkFlag : flags_ & ~kMarkFlag; }
  bool IsMarked() const { return (flags_ & kMarkFlag) != 0; }
  bool Prepared() const { return prepared_ != 0; }
  double density = 0.0;
  double thexp = 0.0;
  ZoltValue& Extra() { return extra_; }

  // The centroid: the mean of the nodes' positions (current ones in
  // large-strain mode, else reference ones).
  void GetPosition(double out[3]) const override;
  bool RangeAnswer(const RangeElement& element, const double position[3], bool* inside) const override;

  // Links each marked node to the zone that holds it; counts the links it
  // deleted and created.
  virtual void CreateLinks(int32_t& deleted, int32_t& created) = 0;

  // The common record: nodes (as save indices), prepared, flags, cid, id,
  // group, density, thexp and the extra value. The element classes append theirs.
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  // Saved node and group indices back into pointers; the element classes
  // extend it.
  virtual void RemapNodes(const SELNdList& nodes);

 protected:
  // An element of the type with the nodes the list finds for the ids (null
  // where none); cid 0 makes an element whose record is about to be read.
  SEL(int32_t type, int32_t cid, int nodeCount, const int32_t* nodeIds, const SELNdList* nodes);

  uint8_t prepared_ = 0;
  uint32_t flags_ = 0;

 private:
  SELNd* nodes_[kMaxNodes] = {nullptr, nullptr, nullptr};
  int32_t nodeCount_;
  int32_t cid_;
  int32_t id_ = 0;
  Group* group_ = nullptr;
  ZoltValue extra_;
};
