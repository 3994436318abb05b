// Links: each structural node may have one link that ties it to another
// node (node-to-node) or to the zone that holds it (node-to-zone). The link
// classes derive from SELLink; the link list creates them by type code.
#pragma once

#include <cstdint>

#include "base/linklist.h"
#include "base/memory.h"
#include "base/range.h"

class SELNd;
class SELNdList;

class SELLink : public LinkListNode, public LocatedObject, public ModelObject {
 public:
  // Link type codes.
  enum Kind : int32_t { kNodeToNode = 1, kNodeToZone = 2 };

  // The source node's link pointer is cleared.
  ~SELLink() override;

  int32_t Id() const { return id_; }
  SELNd* Source() const { return source_; }
  int32_t Kind() const { return static_cast<int32_t>(TypeCode()); }
  // "node-to-node" or "node-to-zone".
  virtual const char* TypeName() const = 0;
  // The thermal value at the link (0 but for a node-to-zone link in the
  // thermal mode).
  virtual double ThermalAtLink() const { return 0.0; }

  // The source node's current position.
  void GetPosition(double out[3]) const override;
  // "id" and "cid" read the link's id; group, type and SEL id ask the
  // elements that use the source node.
  bool RangeAnswer(const RangeElement& element, const double position[3], bool* inside) const override;

  // Saved node indices back into pointers; the link classes remap their own.
  virtual void RemapNodes(const SELNdList&) {}
  // Forgets a source node that does not name the link back (a damaged
  // file), so that deleting the link leaves that node alone.
  void DropSource() { source_ = nullptr; }

 protected:
  // A new link from the source node, which takes it as its link.
  SELLink(int32_t kind, int32_t id, SELNd* source);
  // An empty link whose record is about to be read.
  explicit SELLink(int32_t kind);

  void SetSource(SELNd* source) { source_ = source; }
  void SetId(int32_t id) { id_ = id; }

 private:
  SELNd* source_ = nullptr;
  int32_t id_ = 0;
};
