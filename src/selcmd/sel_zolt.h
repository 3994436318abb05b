// The scripting language's functions on structural elements, nodes and
// links (codes 5000-5999): one table per family of objects, each entry with
// its name, argument count, read-only flag, the element type it needs and
// what reading and assigning it do. The set in sel_zolt.cpp answers every
// request from the tables; the families' files hold only the handlers.
//
// A pointer to an element, node or link carries in its owner word the
// serial of its object (high half) and the count of destroyed objects when
// it was made (low half; sel/sel_serial.h): while the count stands the
// object is alive, else its serial is asked for. A pointer whose object has
// been deleted since is refused as "Bad pointer conversion" before anything
// is read.
#pragma once

#include <cstdint>
#include <span>

#include "model/zolt_value.h"
#include "zolt/zolt_executor.h"

class LinkListNode;
class SEL;
class SELLink;
class SELNd;
class SELSettings;

// The element type a function needs: 0 any, 1-6 that type, 99 any of
// shell, liner and geogrid.
constexpr uint8_t kAnySEL = 0;
constexpr uint8_t kShellTypeSEL = 99;

struct SelZoltFunction;

// One get or set, its object read and checked.
struct SelZoltCall {
  ZoltIntrinsicCall& call;
  const SelZoltFunction& function;
  LinkListNode* object;
  SELSettings& sels;  // the structures of the interpreter's model

  SEL& Element() const;
  SELNd& Node() const;
  SELLink& Link() const;
  template <class T>
  T& As() const {
    return static_cast<T&>(Element());
  }
  // Argument i (0 the object) as an integer of lo to hi ("Integer out of
  // range" outside), as a real, as a flag.
  int32_t Int(int i, int32_t lo, int32_t hi) const { return call.arguments[i].GetInt(lo, hi); }
  double Real(int i) const { return call.arguments[i].GetFloat(); }
  bool Flag(int i) const { return call.arguments[i].GetInt(kZoltIntMin, kZoltIntMax) != 0; }
  // The value assigned, a finite number: no property, load, position or
  // spring value is infinite or NaN ("Bad floating point conversion", as
  // for the other families).
  double Value() const { return call.value.GetFiniteFloat(); }
  bool ValueFlag() const { return call.value.GetInt(kZoltIntMin, kZoltIntMax) != 0; }
  // The result.
  void Return(double v) const { call.value.SetFloat(v); }
  void ReturnInt(int32_t v) const { call.value.SetInt(v); }
  void ReturnFlag(bool v) const { call.value.SetInt(v ? 1 : 0); }
};
using SelZoltHandler = void (*)(SelZoltCall& c);

struct SelZoltFunction {
  int code;
  const char* name;
  uint8_t arguments;  // the object included
  uint8_t readOnly;
  uint8_t type;  // elements only
  SelZoltHandler get;
  SelZoltHandler set;  // null: an assignment checks the object and changes nothing
};

// The families' tables, in order of code.
std::span<const SelZoltFunction> SelZoltConstants();         // 5000-5028
std::span<const SelZoltFunction> SelZoltElementFunctions();  // 5200-5387
std::span<const SelZoltFunction> SelZoltNodeFunctions();     // 5400-5437
std::span<const SelZoltFunction> SelZoltLinkFunctions();     // 5600-5636

// Whether a table's codes run from its first without a gap.
constexpr bool SelZoltCodesRun(std::span<const SelZoltFunction> table, int first) {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].code != first + static_cast<int>(i)) return false;
  return true;
}

// A pointer of kind 105 (node), 106 (element) or 107 (link), with its
// object's serial; null gives the null pointer.
void PutSELPointer(ZoltValue& value, LinkListNode* object, uint32_t kind);
void PutSEL(ZoltValue& value, SEL* element);
void PutSELNd(ZoltValue& value, SELNd* node);
void PutSELLink(ZoltValue& value, SELLink* link);
// The object of a pointer of the kind, alive; "Bad pointer conversion" for
// anything else.
LinkListNode* LiveSELObject(const ZoltValue& value, uint32_t kind);

// The element functions of shells, geogrids and liners (sel_zolt_shells.cpp).
void ShellTypeArea(SelZoltCall& c);
void ShellTypeEtype(SelZoltCall& c);
void ShellTypePress(SelZoltCall& c);
void ShellTypeSetPress(SelZoltCall& c);
void ShellTypeVolume(SelZoltCall& c);
void ShellTypeIso(SelZoltCall& c);
void ShellTypeMprop(SelZoltCall& c);
void ShellTypeOrtho(SelZoltCall& c);
void ShellTypeThick(SelZoltCall& c);
void ShellTypeSetThick(SelZoltCall& c);
void ShellTypeNforce(SelZoltCall& c);
void LinerSetNforce(SelZoltCall& c);
void ShellIsoE(SelZoltCall& c);
void ShellIsoNu(SelZoltCall& c);
void ShellSetIsoE(SelZoltCall& c);
void ShellSetIsoNu(SelZoltCall& c);
void ShellOrthoProp(SelZoltCall& c);
void ShellSetOrthoProp(SelZoltCall& c);
// Coupling springs and their properties of geogrids and liners, by the
// function's code.
void ShellTypeCoupling(SelZoltCall& c);
void ShellTypeSetCoupling(SelZoltCall& c);
// The results of the shell stress recovery.
void ShellStressResult(SelZoltCall& c);

// Registers the set (range 5), the pointer hooks and the history kinds:
// once per process.
void RegisterSelZolt();
