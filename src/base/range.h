// Ranges: the part of the model that a command acts on. A range is a list of
// range elements, each a test of its own (an interval in x, a sphere, a named
// range, ...); a command's range phrase, from the word "range" to the end of
// the command, fills it. Element kinds are prototypes registered by kind code;
// the model subsystem adds its own kinds through the same registry.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/except.h"
#include "base/linklist.h"
#include "base/string.h"

class CommandType;
struct IdRecord;
class NamedRangeElement;
class NamedRangeList;
class Range;
class RangeDialog;
class SaveStream;

// The model that a range belongs to, as ranges see it: it holds the named
// ranges that phrases name, and the model layer reaches the rest of the
// model (groups, zones, volumes) through it. A phrase is read for the model
// of the interpreter that reads it, a saved range is restored into the model
// whose file is read.
class RangeContext {
 public:
  RangeContext();
  RangeContext(const RangeContext&) = delete;
  RangeContext& operator=(const RangeContext&) = delete;

  virtual NamedRangeList& NamedRanges() = 0;
  // The range that the model-level PRINT fills and its listings test.
  virtual Range& PrintRange() = 0;

 protected:
  virtual ~RangeContext() = default;

 private:
  friend class RangeContextRef;
  // Expires with the context, so that elements may keep a reference to it.
  std::shared_ptr<RangeContext* const> self_;
};

// The current model's context; while no model exists, one of the process
// that holds only the named ranges and the print range.
RangeContext& CurrentRangeContext();
using RangeContextFinder = RangeContext& (*)();
void SetRangeContextFinder(RangeContextFinder finder);

// An element's reference to the context it was made or restored for, for
// tests that need the model after the phrase is read. It does not keep the
// context alive: once the context is gone it gives null.
class RangeContextRef {
 public:
  void Set(RangeContext& context) {
    handle_ = context.self_;
    given_ = true;
  }
  bool Given() const { return given_; }
  // The context given; the current one when none was given.
  RangeContext* Get() const {
    if (!given_) return &CurrentRangeContext();
    const std::shared_ptr<RangeContext* const> held = handle_.lock();
    return held ? *held : nullptr;
  }

 private:
  std::weak_ptr<RangeContext* const> handle_;
  bool given_ = false;
};

// Whatever a range can test: it tells its position, and its kind code tells
// the model elements what it is.
class LocatedObject {
 public:
  enum Kind : int32_t {
    kGridPoint = 10,
    kZoneFace = 11,
    kZone = 12,
    kGenerateTriangle = 13,
    kInterfaceNode = 14,
    kInterfaceElement = 15,
    kInterface = 16,
    kSELNode = 17,
    kSEL = 18,
    kSELLink = 19,
  };

  explicit LocatedObject(int32_t kind) : locatedKind_(kind) {}
  virtual ~LocatedObject() = default;
  // Writes the subject's position (three doubles).
  virtual void GetPosition(double position[3]) const = 0;
  // A subject of a subsystem above the grid (interfaces, structural
  // elements) may decide a model range element's test itself: true when it
  // decided, with the answer in `inside`.
  virtual bool RangeAnswer(const class RangeElement&, const double /*position*/[3], bool* /*inside*/) const {
    return false;
  }
  int32_t LocatedKind() const { return locatedKind_; }

 protected:
  LocatedObject(const LocatedObject&) = default;
  LocatedObject& operator=(const LocatedObject&) = default;

 private:
  int32_t locatedKind_;
};

// The base of all element kinds. The kind code is also the type code of the
// element's save record. An element parses its own words, tests a position
// (and, for the model kinds, the subject itself), lists itself, writes itself
// back as phrase text, clones, saves and restores itself.
class RangeElement {
 public:
  explicit RangeElement(int32_t kind) : kind_(kind) {}
  virtual ~RangeElement() = default;

  int32_t Kind() const { return kind_; }
  bool Not() const { return not_ != 0; }
  bool Any() const { return any_ != 0; }
  void SetNot(bool on) { not_ = on ? 1 : 0; }
  void SetAny(bool on) { any_ = on ? 1 : 0; }

  // The flags; kinds extend both.
  virtual void Save(SaveStream& stream) const;
  virtual void Restore(SaveStream& stream);
  // Turns saved list indices back into pointers after every list is
  // restored, in the lists of the context being restored.
  virtual void RemapPointers(RangeContext& /*context*/) {}
  // Consumes one word or parameter group of the element at the token index:
  // 0 when something was consumed, else the interpreter's check code. The
  // base takes "not" and "any"; every kind calls it first. Model data that
  // the words name is looked up in the interpreter's context.
  virtual int ParseArgs(CommandType& interp, int* index);
  // The element's listing line(s); the base writes the start of the line.
  virtual void Print(CommandType& interp) const;
  virtual String Name() const = 0;
  // The element's own test, before "not". Called once per object in loops
  // over the model: no allocation, no strings.
  virtual bool IsIn(const double position[3], const LocatedObject* subject) const = 0;
  // Called on the kind's prototype: a new element with default parameters when
  // the word at the index is the kind's keyword (consumed), else null.
  virtual std::unique_ptr<RangeElement> CreateFromCommand(CommandType& interp, int* index) const = 0;
  // A deep copy, flags included.
  virtual std::unique_ptr<RangeElement> Clone() const = 0;
  // The element as phrase text; the base gives the words "not", "any".
  virtual String CommandText() const;
  // The element's controls in the "Get Range" dialog: a show event adds them
  // and fills them from the element, a hide event takes the last values (the
  // dialog then removes the controls), a control event stores the control's
  // value. True when it handled a control event. The base has "~Not" and
  // "An~y"; every kind calls it first.
  virtual bool OnDialog(RangeDialog& dialog, const IdRecord& event);

 protected:
  RangeElement(const RangeElement&) = default;
  RangeElement& operator=(const RangeElement&) = delete;

 private:
  int32_t kind_;
  uint8_t not_ = 0;
  uint8_t any_ = 0;
};

class Range {
 public:
  TERRAX_DERIVED_EXCEPT(RangeExcept, KWRExcept);

  Range() = default;
  // Copies clone every element in order and copy the name.
  Range(const Range& other);
  Range& operator=(const Range& other);
  // Elements that still refer to this range (named-range elements) lose their
  // target and accept everything from then on.
  ~Range();

  // Deletes all elements; the name stays.
  void Clear();
  // Reads the range phrase of the current command, wherever the word "range"
  // stands; the handler then sees only the tokens before it. An absent phrase
  // leaves the range empty.
  void Parse(CommandType& interp);
  // Parses a phrase from the token index (null: the command's current token):
  // 0 when the phrase used every token left, 3 when a word stopped it.
  int ParsePhrase(CommandType& interp, int* index = nullptr);

  // Whether the subject is inside: an empty range contains everything, a null
  // subject is inside. Asks the subject for its position once.
  bool IsIn(const LocatedObject* subject) const;
  // The same test at a position already known.
  bool IsInAt(const double position[3], const LocatedObject* subject) const;

  String CommandText() const;
  // The "Get Range" dialog on a copy of the range, whose elements name the
  // model's data: true when the user accepted it (the range then holds the
  // edited copy); false after Cancel or when no dialog can be shown.
  static bool EditDialog(Range& range, RangeContext& model);
  // Replaces the element list (the dialog's Subtract).
  void SetElements(std::vector<std::unique_ptr<RangeElement>> elements);
  int ElementCount() const { return static_cast<int>(elements_.size()); }
  RangeElement* ElementAt(int n) const;
  void Append(std::unique_ptr<RangeElement> element);
  // Every element's listing, inside one listing of the console.
  void PrintElements(CommandType& interp) const;
  // Whether the elements lead, through named ranges, to a range of that name.
  bool UsesName(const String& name) const;
  // Whether the elements lead, through named ranges, to that very range.
  bool Reaches(const Range* target) const;
  // Whether some element (of any range) still refers to this range.
  bool InUse() const { return firstUser_ != nullptr; }

  const String& Name() const { return name_; }
  void SetName(const String& name) { name_ = name; }

  // Name, then the element list (count; per element its kind and record).
  void Save(SaveStream& stream) const;
  void Restore(SaveStream& stream);
  // The restored elements' references, into the lists of the context.
  void RemapPointers(RangeContext& context);

 private:
  friend class NamedRangeElement;
  friend class NamedRangeList;

  std::vector<std::unique_ptr<RangeElement>> elements_;
  PendingLinks pending_;  // the restored elements' saved indices until remapped
  String name_;
  // The named-range list that holds this range (not copied with it).
  const NamedRangeList* namedList_ = nullptr;
  // The named-range elements that refer to this range, chained through them.
  NamedRangeElement* firstUser_ = nullptr;
};

// The registry of element kinds: one prototype per kind code, kept in kind
// order; the first prototype of a kind wins. The base kinds are in place from
// the first use on; the model subsystem registers its kinds at start-up.
bool RegisterRangeElement(std::unique_ptr<RangeElement> prototype);
const RangeElement* RangePrototype(int32_t kind);
// One past the highest kind slot of the registry.
int32_t RangePrototypeCapacity();
// The element whose keyword stands at the token index (kinds in order), or a
// named-range element for the name of a named range of the interpreter's
// context; null otherwise, with the word left in place.
std::unique_ptr<RangeElement> CreateRangeElement(CommandType& interp, int* index);
// A new element of the kind with default parameters; null for a kind without
// a prototype.
std::unique_ptr<RangeElement> CreateRangeElementOfKind(int32_t kind);

// Phrase text of numbers and vectors: scientific notation, default precision.
String RangeNumberText(double v);
String RangeVectorText(const double v[3]);
// A named range's name as an element of phrase text: bare when it is a plain
// word that no word of the phrase begins with and that reads as no number,
// else quoted (QuotedWord).
String RangeWordText(const String& name);
