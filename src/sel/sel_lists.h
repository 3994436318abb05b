// The three lists of the structural elements: elements, nodes and links.
// Each keeps its objects in list order (creation order, or file order after
// a restore), counts the highest id it has given, creates its objects (by
// type code when a file is restored), saves and restores them and answers
// the look-ups of commands, scripts and plots. A list owns its objects:
// they are deleted through it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/linklist.h"
#include "base/matrix.h"
#include "sel/sel.h"
#include "sel/sel_link.h"
#include "sel/sel_node.h"
#include "sel/sel_node_index.h"

class Model;
class SaveStream;

// Typed walking of a list of one kind of object.
template <class T>
class SELListOf : public LinkListBase {
 public:
  T* Head() const { return static_cast<T*>(First()); }
  static T* Next(const T* object) { return static_cast<T*>(object->NextNode()); }

  class Iterator {
   public:
    explicit Iterator(T* object) : object_(object) {}
    T* operator*() const { return object_; }
    Iterator& operator++() {
      object_ = Next(object_);
      return *this;
    }
    bool operator!=(const Iterator& o) const { return object_ != o.object_; }
    bool operator==(const Iterator& o) const { return object_ == o.object_; }

   private:
    T* object_;
  };
  Iterator begin() const { return Iterator(Head()); }
  Iterator end() const { return Iterator(nullptr); }
};

class SELLinkList : public SELListOf<SELLink> {
 public:
  ~SELLinkList() override { Clear(); }

  // The restore slot: the link class of the type code; null (the file's read
  // error) for a code that names no link class.
  LinkListNode* Create(uint32_t type) override;
  // An empty link of the type; SELExcept for a code that is no link type.
  static SELLink* CreateFromType(int32_t type);

  int32_t HighestId() const { return highestId_; }
  // The next free id: the highest plus 1, past any id in use.
  int32_t NextId() const;
  // An id given to a new link raises the counter.
  void TakeId(int32_t id) {
    if (id > highestId_) highestId_ = id;
  }
  SELLink* FindById(int32_t id) const;
  bool Exists(int32_t id) const { return id != 0 && FindById(id) != nullptr; }
  // New links, appended with the id (0: the next free one): from the node
  // to the zone, with the weights of the node's position found with the
  // tolerance, or from the node to another node. The node must have no link.
  NodeToZoneLink* CreateNodeToZone(int32_t id, SELNd* source, Zone* zone, double tolerance);
  NodeToNodeLink* CreateNodeToNode(int32_t id, SELNd* source, SELNd* target);
  // Unlinks the link and destroys it (its node forgets it).
  void Delete(SELLink* link);

  // The list, then the highest id.
  void Save(SaveStream& stream) const;
  void Restore(SaveStream& stream);
  // Each link's nodes back from their saved indices.
  void Remap(const SELNdList& nodes);
  // Empties the list and sets the counter to 0.
  void Reset();

 private:
  void Adopt(SELLink* link);

  int32_t highestId_ = 0;
  std::unordered_map<int32_t, SELLink*> byId_;  // ids other than 0
};

class SELList;

class SELNdList : public SELListOf<SELNd> {
 public:
  // The node list deletes the links of the nodes it deletes; the element
  // list answers which elements use a node; new nodes take the zone
  // tolerance of the settings.
  SELNdList(SELLinkList& links, const SELList& elements, const double& zoneTolerance)
      : links_(links), elements_(elements), zoneTolerance_(zoneTolerance) {}
  ~SELNdList() override { Reset(); }

  // Nodes of a restored file are all alike; they take the zone tolerance of
  // the settings, as every new node does.
  LinkListNode* Create(uint32_t) override { return new SELNd(0, Vec3{}, zoneTolerance_); }

  // A new node appended to the list; id 0 takes the next free id. The
  // caller has made sure that no node has the id.
  SELNd* CreateNode(int32_t id, const Vec3& position);
  int32_t HighestId() const { return highestId_; }
  // Sets the counter back to what it was before nodes now deleted were made.
  void TakeBackId(int32_t highest) { highestId_ = highest; }
  // The highest id plus 1, past any id in use; SELExcept when no id is left.
  int32_t NextId() const;

  SELNd* FindById(int32_t id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
  }
  bool Exists(int32_t id) const { return id != 0 && FindById(id) != nullptr; }
  // The node nearest to the point (ties: the first in list order).
  SELNd* FindNearest(const Vec3& point) const;
  // The first node in list order within 1e-14 x length of the point that is
  // marked, or (id not 0) used by an element of the type with that id;
  // else a new node at the point.
  SELNd* FindOrCreate(const Vec3& point, double length, int32_t type, int32_t id, bool* created);
  // The node FindOrCreate would take; null when it would make one.
  SELNd* Find(const Vec3& point, double length, int32_t type, int32_t id) const;
  // The largest x, y or z extent of the box around the nodes; 0 with fewer
  // than two. The box is kept as nodes are made and found again after
  // nodes moved or went.
  double MaxExtent() const;
  // The largest local damping factor of the nodes, 0 for none.
  double MaxLocalDamping() const;
  // The largest local damping factor of the nodes (the most negative double
  // for none), which mass scaling asks for at every step: kept until a
  // node's factor changes or a node comes or goes.
  double LargestLocalDamping() const;
  // Told by the nodes: a local damping factor changed.
  void DampingChanged() { dampingKnown_ = false; }

  // Unlinks the node and destroys it with its link and with every link that
  // ties another node to it; returns how many links went.
  int32_t Delete(SELNd* node);
  // The same for many nodes, with one walk of the links.
  int32_t Delete(const std::vector<SELNd*>& nodes);
  // Every node's current position becomes its reference position.
  void ResetPositions();
  // Told by the nodes: a position changed, the position index and the box
  // no longer serve.
  void PositionsMoved() {
    if (!moved_.load(std::memory_order_relaxed)) moved_.store(true, std::memory_order_relaxed);
    if (!extentMoved_.load(std::memory_order_relaxed)) extentMoved_.store(true, std::memory_order_relaxed);
  }

  // The marks: the list keeps its marked nodes at hand, so that clearing
  // them costs what was marked, not the whole list.
  void ClearMarks();
  // The marked nodes in list order.
  std::vector<SELNd*> Marked() const;

  const SELList& Elements() const { return elements_; }
  SELLinkList& Links() const { return links_; }
  // The zone tolerance of the settings, which new nodes and elements take.
  double ZoneTolerance() const { return zoneTolerance_; }
  // The model the structures belong to, set when they are attached to it;
  // lists attached to none (made on their own) work on the current model.
  void SetModel(Model* model) { model_ = model; }
  Model& TheModel() const;

  // The list, then the highest id. Restore refuses (read error) nodes with
  // an id below 1 or an id twice.
  void Save(SaveStream& stream) const;
  void Restore(SaveStream& stream);
  // Each node's link back from its saved index.
  void Remap();
  // Empties the list (with the nodes' links) and sets the counter to 0.
  void Reset();

 private:
  friend class SELNd;

  void Adopt(SELNd* node);
  void Forget(SELNd* node);
  // Unlinks the node and destroys it with its own link.
  void DeleteOne(SELNd* node);
  void MarkChanged(SELNd* node, bool on);
  // The position index, ready for the current positions.
  const SELNdIndex& Index() const;

  SELLinkList& links_;
  const SELList& elements_;
  const double& zoneTolerance_;
  Model* model_ = nullptr;
  int32_t highestId_ = 0;
  uint64_t nextOrder_ = 1;
  std::unordered_map<int32_t, SELNd*> byId_;
  mutable SELNdIndex index_;
  mutable std::atomic<bool> moved_{false};
  mutable std::vector<SELNd*> near_;  // scratch of the look-ups
  std::unordered_set<SELNd*> marked_;
  // The box around the nodes, at the positions of the mode it was made for.
  struct Box {
    bool valid = false;
    bool largeStrain = false;
    Vec3 low, high;
  };
  mutable Box extent_;
  mutable std::atomic<bool> extentMoved_{false};
  mutable double largestDamping_ = 0.0;
  mutable bool dampingKnown_ = false;
};

class SELList : public SELListOf<SEL> {
 public:
  explicit SELList(const SELNdList& nodes) : nodes_(nodes) {}
  ~SELList() override { Reset(); }

  // The restore slot: null (the file's read error) for a code that names no
  // element class.
  LinkListNode* Create(uint32_t type) override;
  // An empty element of the type; SELExcept "CreateFromType(): Illegal SEL
  // type" for a code outside 1-6.
  static SEL* CreateFromType(int32_t type);
  // A new element of the type on the nodes of the ids, appended with the
  // cid (0: the next free one) and the id; the counters rise to them. Null
  // for a type that has no class. SELExcept for a node id without a node;
  // the finite element's FEMExcept for a shape it cannot take. A failure
  // leaves the list as it was. `shellType`: the finite element of the
  // shell types (1-5; 0 for the type's default, dkt_cst for shells and
  // liners, cst for geogrids).
  SEL* CreateSEL(int32_t cid, int32_t type, const int32_t* nodeIds, int32_t id, int32_t shellType = 0);
  // Appends an element made on nodes of the list and takes it into the
  // look-ups (cid, type, the nodes it uses, its mark). The counters are the
  // caller's to raise.
  void Add(SEL* element);
  // One past the highest cid, past any cid in use.
  int32_t NextCid() const;
  // The id AssignId gives for 0: one past the highest; SELExcept when the
  // highest is the largest id.
  int32_t NextId() const;

  int32_t HighestCid() const { return highestCid_; }
  int32_t HighestId() const { return highestId_; }
  // Sets the counters back to what they were before elements now deleted
  // were made.
  void TakeBackIds(int32_t highestCid, int32_t highestId) {
    highestCid_ = highestCid;
    highestId_ = highestId;
  }
  // A cid or id given to a new element raises its counter.
  void TakeCid(int32_t cid) {
    if (cid > highestCid_) highestCid_ = cid;
  }
  void TakeId(int32_t id) {
    if (id > highestId_) highestId_ = id;
  }

  // The element with the cid, of the type unless type is 0 (the first in
  // list order should a damaged file hold a cid twice).
  SEL* FindByCid(int32_t type, int32_t cid) const;
  // The element (of the type unless 0) whose centroid is nearest the point.
  SEL* FindNearest(int32_t type, const Vec3& point) const;
  // The element of the type with the smallest cid (the first on ties).
  SEL* FirstOfType(int32_t type) const;
  bool CidExists(int32_t cid) const { return cid != 0 && FindByCid(0, cid) != nullptr; }
  // The elements of the type; a type outside 1-6 counts every element.
  int32_t CountOfType(int32_t type) const;
  bool UsesNode(const SELNd* node) const { return !Users(node).empty(); }
  // The elements that use the node, in list order.
  const std::vector<SEL*>& Users(const SELNd* node) const;
  // Whether an element that uses the node passes the test.
  template <class Test>
  bool AnyUsing(const SELNd* node, Test&& test) const {
    for (const SEL* s : Users(node))
      if (test(*s)) return true;
    return false;
  }
  int32_t CountUsing(int32_t type, const SELNd* node, int32_t id) const;
  // Every marked element of the type gets the id (0: the highest id + 1);
  // the highest id rises to it when an element took it.
  void AssignId(int32_t type, int32_t id);
  // The marks: the list keeps its marked elements at hand, so that clearing
  // them costs what was marked, not the whole list.
  void ClearMarks();
  // The marked elements in list order.
  std::vector<SEL*> Marked() const;
  // The distinct non-zero ids of the elements of the type (marks the elements).
  int32_t CountIds(int32_t type);
  bool IdExists(int32_t type, int32_t id) const;
  // Unlinks the element and destroys it.
  void Delete(SEL* element);

  // The list, then the highest cid and the highest id.
  void Save(SaveStream& stream) const;
  void Restore(SaveStream& stream);
  void Remap();
  // Empties the list and sets both counters to 0.
  void Reset();

 private:
  friend class SEL;
  // Elements join the list through CreateSEL and Add only, so that the
  // look-ups know every one.
  using SELListOf<SEL>::Append;
  using SELListOf<SEL>::Prepend;
  using SELListOf<SEL>::InsertBefore;
  using SELListOf<SEL>::Remove;
  using SELListOf<SEL>::Clear;

  void Adopt(SEL* element);
  void AddUser(SEL* element);
  void Forget(SEL* element);
  void MarkChanged(SEL* element, bool on);

  const SELNdList& nodes_;
  int32_t highestCid_ = 0;
  int32_t highestId_ = 0;
  uint64_t nextOrder_ = 1;
  // cid -> element, and (type, cid) -> element for the lowest cid of a
  // type. A cid held twice (only a damaged file can) turns the look-ups
  // into walks of the list.
  std::unordered_map<int32_t, SEL*> byCid_;
  std::map<std::pair<int32_t, int32_t>, SEL*> byTypeCid_;
  bool cidTwice_ = false;
  std::unordered_map<const SELNd*, std::vector<SEL*>> users_;
  std::unordered_set<SEL*> marked_;
};
