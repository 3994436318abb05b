// The dispatch of intrinsic requests by code range, the hooks the sets of
// other subsystems fill, and the core intrinsics (codes 0-66).
#include "zolt/zolt_intrinsics.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <unordered_map>

#include "base/command.h"
#include "base/message.h"
#include "base/numeric.h"
#include "base/random.h"
#include "zolt/zolt_error.h"
#include "zolt/zolt_interpreter.h"
#include "zolt/zolt_state.h"

namespace {
// Routes each scripting request to the set that owns its code range, and implements the core set
// itself. A request carries a mode, a code or name, its arguments and a value;
// DispatchZoltIntrinsic picks the set, ZoltIntrinsicTable::Call picks the handler by code, and the
// handler reads the arguments and leaves its result in the call's value. A false return means that
// no set took the request, while an error in a script is thrown. The file-scope pointers below are
// shared by all interpreters and belong to the subsystems that install them, so what they point to
// must stay alive while installed. Each missing hook has a fixed fallback, so scripts run before
// the other subsystems register.
ZoltIntrinsicSet* g_sets[kZoltIntrinsicRanges] = {};
ZoltPlotHook g_plot = nullptr;
ZoltRemapHook g_interfaceRemap = nullptr;
ZoltRemapHook g_structureRemap = nullptr;
ZoltLiveHook g_structureLive = nullptr;
ZoltLocatedHook g_structureLocated = nullptr;

// Without a table list every table is missing and none can be made.
class NoTables : public ZoltTables {
 public:
  // Throws on every path, so callers never get a null handle to check. The test of create comes
  // first: an assignment reports that tables are not valid, a reading that the table was not
  // found.
  void* Find(Model&, int32_t number, const String* name, bool create) override {
    if (create) throw ZoltExcept("Table intrinsics not valid");
    if (name) throw ZoltExcept(MessageText("Table '%s' not found", *name));
    throw ZoltExcept(MessageText("Table %s not found", String(std::to_string(number))));
  }
  // Find hands out no handle, so the table handlers never get as far as this method or the ones
  // after it; they exist to complete the interface.
  int32_t Size(void*) override { return 0; }
  double Interpolate(void*, double) override { return 0.0; }
  void AddPoint(void*, double, double) override {}
  void GetEntry(void*, int32_t, double& x, double& y) override { x = y = 0.0; }
  void SetEntry(void*, int32_t, double, double) override {}
};
NoTables g_noTables;
ZoltTables* g_tables = &g_noTables;

// The zero point of the clock intrinsic, taken during static initialization. A steady clock keeps
// differences from it unaffected when the system time is changed.
const auto g_start = std::chrono::steady_clock::now();
}  // namespace

// A range outside 0 to 5 is ignored without an error. Removing the set of range 0 or 1 lasts only
// until a request reaches the default filling in DispatchZoltIntrinsic.
void SetZoltIntrinsicSet(int range, ZoltIntrinsicSet* set) {
  if (range >= 0 && range < kZoltIntrinsicRanges) g_sets[range] = set;
}
// Null for an unknown range as well as for an empty one. Ranges 0 and 1 can also read as null
// before the first dispatch has filled in their defaults.
ZoltIntrinsicSet* GetZoltIntrinsicSet(int range) {
  return range >= 0 && range < kZoltIntrinsicRanges ? g_sets[range] : nullptr;
}

// Returns whether a set answered. An evaluate or assign request whose set is missing drops out of
// the direct path and ends in the general checks below, which return false for it.
bool DispatchZoltIntrinsic(ZoltInterpreter& zolt, ZoltIntrinsicCall& call) {
  // Evaluate and assign, the executor's requests, go straight to their set.
  if ((call.mode == ZoltIntrinsicCall::kEvaluate || call.mode == ZoltIntrinsicCall::kAssign) && call.code >= 2000 &&
      call.code < 1000 * kZoltIntrinsicRanges)
    if (ZoltIntrinsicSet* set = g_sets[call.code / 1000]) return set->Call(zolt, call);
  // The built-in sets are filled in on demand and only where nothing is registered, so a set
  // installed earlier for range 0 or 1 is kept. The direct path can skip this because it takes
  // codes from 2000 up.
  if (!g_sets[0]) g_sets[0] = &ZoltCoreIntrinsics();
  if (!g_sets[1]) g_sets[1] = &ZoltModelIntrinsics();
  if (call.mode == ZoltIntrinsicCall::kFind) {
    // The first set that knows the name wins, so a name held by two sets resolves to the earlier
    // one here; the model-wide set comes last and cannot hide a name of the others.
    static const int kOrder[] = {0, 2, 3, 4, 5, 1};
    for (int range : kOrder) {
      // Reset before every set, so that no set sees a code left by the one asked before it.
      call.code = -1;
      if (g_sets[range] && g_sets[range]->Call(zolt, call)) return true;
    }
    call.code = -1;
    return false;
  }
  // Negative codes must be refused before the division: -5 / 1000 is 0 in C++, which would send
  // the request to the core set.
  if (call.mode > ZoltIntrinsicCall::kEvaluate || call.code < 0) return false;
  // The thousands digit is the range: 4012 gives 4, and 6000 gives 6, which the next test refuses.
  const int range = call.code / 1000;
  if (range >= kZoltIntrinsicRanges || !g_sets[range]) return false;
  return g_sets[range]->Call(zolt, call);
}

void SetZoltTables(ZoltTables* tables) { g_tables = tables ? tables : &g_noTables; }
ZoltTables& GetZoltTables() { return *g_tables; }
void SetZoltPlotHook(ZoltPlotHook hook) { g_plot = hook; }
void SetZoltInterfaceRemap(ZoltRemapHook hook) { g_interfaceRemap = hook; }
void SetZoltStructureRemap(ZoltRemapHook hook) { g_structureRemap = hook; }
void SetZoltStructureLive(ZoltLiveHook hook) { g_structureLive = hook; }
void SetZoltStructureLocated(ZoltLocatedHook hook) { g_structureLocated = hook; }
// Null also stands for a missing hook, so a caller cannot tell that case from an object without a
// position.
const LocatedObject* ZoltStructureLocated(const ZoltValue& value) {
  return g_structureLocated ? g_structureLocated(value) : nullptr;
}

// Only the structural kinds are put to the hook; a pointer of any other kind is reported live
// without being looked at.
bool ZoltOwnerPointerLive(const ZoltValue& value) {
  const uint32_t kind = value.KindWord();
  if (kind >= ZoltValue::kSelNodePointer && kind <= ZoltValue::kSelLinkPointer)
    return !g_structureLive || g_structureLive(value);
  return true;
}

// The two tests cover separate kind ranges and each consults its own hook. False means that the
// value was not remapped, whether because the kind has no owner here, the hook is not installed or
// the hook failed.
bool ZoltRemapOwnerPointer(Model& model, ZoltValue& value, uint32_t index) {
  const uint32_t kind = value.KindWord();
  if (kind >= ZoltValue::kSelNodePointer && kind <= ZoltValue::kSelLinkPointer)
    return g_structureRemap && g_structureRemap(model, value, index);
  if (kind >= ZoltValue::kInterfacePointer && kind <= ZoltValue::kInterfaceElementPointer)
    return g_interfaceRemap && g_interfaceRemap(model, value, index);
  return false;
}

// The scan settles the type before anything is converted. One character outside digits, signs,
// spaces, '.' and a lower-case 'e' makes the whole line text, so "1.5m" and "1E5" stay strings
// while "1e5" becomes the float 100000.0.
void ZoltClassifyInput(const String& line, ZoltValue& value) {
  bool real = false;
  for (int i = 0; i < line.Length(); ++i) {
    const char c = line.GetAt(i);
    if (c == '.' || c == 'e') {
      real = true;
    } else if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == ' ')) {
      value.SetString(line);
      return;
    }
  }
  // Having a '.' or an 'e' does not make a number: a line of just "e" passes the scan, fails the
  // conversion and is kept as text.
  if (real) {
    double d = 0.0;
    if (std::sscanf(line.c_str(), "%lf", &d) == 1)
      value.SetFloat(d);
    else
      value.SetString(line);
    return;
  }
  // Read as "%d" reads it, but a number beyond the integers gives the
  // nearest one rather than wrapping.
  const char* const text = line.c_str();
  // Stays equal to text when no digits were read, which is how an empty line or a lone "+" ends up
  // as a string. Reading stops at the first character that does not fit, so "12 34" gives 12, and
  // "3000000000" is held at 2147483647.
  char* end = nullptr;
  const long long i = std::strtoll(text, &end, 10);
  if (end != text)
    value.SetInt(i > INT32_MAX ? INT32_MAX : i < INT32_MIN ? INT32_MIN : static_cast<int32_t>(i));
  else
    value.SetString(line);
}

// A reference is followed one step, to the value of the symbol it names. The null result covers
// both a reference to something other than an array and a plain value, so callers must test it.
ZoltArray* ArgumentArray(const ZoltValue& v) {
  if (v.TypeTag() == ZoltValue::kReference && v.Node()) {
    const ZoltSymbol* s = static_cast<const ZoltSymbol*>(v.Node());
    return s->value.TypeTag() == ZoltValue::kArray ? s->value.Array() : nullptr;
  }
  return v.TypeTag() == ZoltValue::kArray ? v.Array() : nullptr;
}

namespace {

const ZoltValue& Arg(const ZoltIntrinsicCall& call, int i) { return call.arguments[i]; }

void NeedNumeric(const ZoltValue& v) {
  if (!v.IsNumeric()) ZoltError(kErrTypeConversion);
}
double Real(const ZoltValue& v) { return v.GetFloat(); }
int32_t Integer(const ZoltValue& v) { return v.GetInt(kZoltIntMin, kZoltIntMax); }

// A function of the math library under the name its errors carry: what the
// library reports (a domain error, a singularity, an overflow) is the
// script's error, never a silent nan or inf.
struct LibraryFunction {
  const char* name;
  // A plain function pointer. The lambdas below convert to it because they capture nothing, and
  // each one settles which overload of the std function is meant.
  double (*call)(double);
};
constexpr LibraryFunction kAtan{"atan", [](double x) { return std::atan(x); }};
constexpr LibraryFunction kCos{"cos", [](double x) { return std::cos(x); }};
constexpr LibraryFunction kSin{"sin", [](double x) { return std::sin(x); }};
constexpr LibraryFunction kTan{"tan", [](double x) { return std::tan(x); }};
constexpr LibraryFunction kExp{"exp", [](double x) { return std::exp(x); }};
constexpr LibraryFunction kAsin{"asin", [](double x) { return std::asin(x); }};
constexpr LibraryFunction kAcos{"acos", [](double x) { return std::acos(x); }};
constexpr LibraryFunction kLog{"log", [](double x) { return std::log(x); }};
constexpr LibraryFunction kLog10{"log10", [](double x) { return std::log10(x); }};
constexpr LibraryFunction kSqrt{"sqrt", [](double x) { return std::sqrt(x); }};
double Library(const LibraryFunction& f, double x) { return CheckedMathCall(f.name, f.call, x); }
// std::atan2 is overloaded, so this wrapper gives CheckedMathCall a single address to take.
double Atan2Of(double y, double x) { return std::atan2(y, x); }

// One handler is made for each function record. The record can be a template argument because it
// is a namespace constant with a fixed address, so the handler keeps the plain signature that the
// table stores.
template <const LibraryFunction& F>
void Math(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  c.value.SetFloat(Library(F, Real(Arg(c, 0))));
}

// The result keeps the type of the argument, and anything but an integer or a float is an error.
void Abs(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  const ZoltValue& a = Arg(c, 0);
  if (a.TypeTag() == ZoltValue::kInteger)
    c.value.SetInt(ZoltIntSign(a.Int(), 0));  // the lowest integer stays itself, as integer arithmetic wraps
  else if (a.TypeTag() == ZoltValue::kFloat)
    c.value.SetFloat(std::fabs(a.Float()));
  else
    throw ZoltExeExcept();
}
void And(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  if (Arg(c, 0).TypeTag() != ZoltValue::kInteger || Arg(c, 1).TypeTag() != ZoltValue::kInteger) throw ZoltExeExcept();
  // Works on bits, not on truth values: 6 and 3 give 2, while 4 and 3 give 0 although both are
  // nonzero.
  c.value.SetInt(Arg(c, 0).Int() & Arg(c, 1).Int());
}
void Or(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  if (Arg(c, 0).TypeTag() != ZoltValue::kInteger || Arg(c, 1).TypeTag() != ZoltValue::kInteger)
    throw ZoltExcept(MessageText("OR function needs integer arguments"));
  c.value.SetInt(Arg(c, 0).Int() | Arg(c, 1).Int());
}
void Not(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  if (Arg(c, 0).TypeTag() != ZoltValue::kInteger)
    throw ZoltExcept(MessageText("NOT functions needs an integer argument"));
  // The complement of all bits, so 0 gives -1 and 5 gives -6.
  c.value.SetInt(~Arg(c, 0).Int());
}
void Atan2(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  c.value.SetFloat(CheckedMathCall("atan2", &Atan2Of, Real(Arg(c, 0)), Real(Arg(c, 1))));
}
// An argument that is neither a number nor a string falls through both tests and leaves the
// integer 0 that ZoltIntrinsicTable::Call put in the value beforehand.
void Float(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  const ZoltValue& a = Arg(c, 0);
  if (a.IsNumeric())
    c.value.SetFloat(Real(a));
  else if (a.TypeTag() == ZoltValue::kString)
    c.value.SetFloat(std::strtod(a.Str().c_str(), nullptr));
}
void Grand(ZoltInterpreter&, ZoltIntrinsicCall& c) { c.value.SetFloat(RandomGauss()); }
void Urand(ZoltInterpreter&, ZoltIntrinsicCall& c) { c.value.SetFloat(RandomUniform()); }
void In(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  const String prompt = Arg(c, 0).TypeTag() == ZoltValue::kString ? Arg(c, 0).Str() : Arg(c, 0).ShortText();
  CommandType* interp = zolt.Interp();
  if (!interp) throw ZoltExcept("Input not available");
  // Makes the keyboard the source for this one line, whatever source is running. Every way out
  // from here must pop it exactly once, which is why the catch block pops before passing the error
  // on; otherwise later commands would still be read from the keyboard.
  interp->PushKeyboard();
  String line;
  try {
    bool ended = false;
    line = interp->ReadLine(prompt, ended);
  } catch (...) {
    interp->PopSource();
    throw;
  }
  interp->PopSource();
  // The keyboard gives an empty line as a lone line end.
  while (line.Length() > 0 && (line.GetAt(line.Length() - 1) == '\n' || line.GetAt(line.Length() - 1) == '\r'))
    line.SetLength(line.Length() - 1);
  ZoltClassifyInput(line, c.value);
}
void Int(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  const ZoltValue& a = Arg(c, 0);
  if (a.IsNumeric())
    c.value.SetInt(Integer(a));
  else if (a.TypeTag() == ZoltValue::kString)
    c.value.SetInt(a.Str().ToInt());  // beyond the integers: the nearest one, as PARSE gives
}
void Ln(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  const double x = Real(Arg(c, 0));
  // Written as a negated test so that a nan, which compares false with everything, is refused
  // along with zero and negative numbers.
  if (!(x > 0.0)) throw ZoltExcept(MessageText("zero or negative argument to LN function"));
  c.value.SetFloat(Library(kLog, x));
}
void Log(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  const double x = Real(Arg(c, 0));
  if (!(x > 0.0)) throw ZoltExcept(MessageText("zero or negative argument to LOG function"));
  // The script's log is base 10 and its ln is the natural one, so log of 1000 is 3 and the record
  // named kLog serves ln.
  c.value.SetFloat(Library(kLog10, x));
}
// The first argument decides the type of the comparison and of the result, and the second is
// converted to it: max of 2.0 and 3 gives the float 3.0. Both are checked before either is
// converted.
template <bool Larger>
void MaxMin(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  const ZoltValue &a = Arg(c, 0), &b = Arg(c, 1);
  NeedNumeric(a);
  NeedNumeric(b);
  if (a.TypeTag() == ZoltValue::kFloat) {
    const double x = a.Float(), y = Real(b);
    c.value.SetFloat(Larger ? (x > y ? x : y) : (x < y ? x : y));
  } else {
    const int32_t x = a.Int(), y = Integer(b);
    c.value.SetInt(Larger ? (x > y ? x : y) : (x < y ? x : y));
  }
}
void Out(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  // Without a command interpreter the text is dropped silently, unlike In, which raises an error.
  if (CommandType* interp = zolt.Interp()) {
    const ZoltValue& a = Arg(c, 0);
    *interp << (a.TypeTag() == ZoltValue::kString ? a.Str() : a.ShortText()) << "\n";
    interp->flush();
  }
}
void Sgn(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  const ZoltValue& a = Arg(c, 0);
  NeedNumeric(a);
  // Zero counts as positive in both branches, so the result is 1 or -1 and never 0, in the type of
  // the argument.
  if (a.TypeTag() == ZoltValue::kInteger)
    c.value.SetInt(a.Int() >= 0 ? 1 : -1);
  else
    c.value.SetFloat(a.Float() < 0.0 ? -1.0 : 1.0);  // a zero of either sign is 1.0
}
void Sqrt(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  const double x = Real(Arg(c, 0));
  if (x < 0.0) throw ZoltExcept(MessageText("negative argument to square root"));
  c.value.SetFloat(Library(kSqrt, x));
}
void StringOf(ZoltInterpreter&, ZoltIntrinsicCall& c) { c.value.SetString(Arg(c, 0).ShortText()); }
// Scripts see the tag plus one, so reordering the tags of ZoltValue would change the numbers that
// existing scripts compare against.
void Type(ZoltInterpreter&, ZoltIntrinsicCall& c) { c.value.SetInt(static_cast<int32_t>(Arg(c, 0).TypeTag()) + 1); }
void Clock(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start).count();
  // Counts hundredths of a second, with the remainder cut off: 1234 ms gives 123.
  c.value.SetInt(static_cast<int32_t>(ms / 10));
}
void Pi(ZoltInterpreter&, ZoltIntrinsicCall& c) { c.value.SetFloat(3.141592653589793); }
void Degrad(ZoltInterpreter&, ZoltIntrinsicCall& c) { c.value.SetFloat(0.017453292519943295); }
void Null(ZoltInterpreter&, ZoltIntrinsicCall& c) { c.value.SetPointer(nullptr, 0); }
void Dim(ZoltInterpreter&, ZoltIntrinsicCall& c) { c.value.SetInt(3); }
void Round(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  // Truncated, then one step away from zero by the fraction left: adding
  // one half first rounds the largest real below one half up to 1.
  const double r = Real(Arg(c, 0)), t = std::trunc(r), f = r - t;
  // Exact halves go up for either sign because the second test is strict: 2.5 leaves 0.5 and gives
  // 3, -2.5 leaves -0.5 and gives -2, and -2.6 gives -3.
  const double x = f >= 0.5 ? t + 1.0 : f < -0.5 ? t - 1.0 : t;
  ZoltValue v;
  v.SetFloat(x);
  // Passes through a ZoltValue so that the conversion to an integer applies the same limits as
  // every other integer argument.
  c.value.SetInt(Integer(v));
}

// Tables by number or by name.
void* TableOf(ZoltInterpreter& zolt, const ZoltValue& id, bool create) {
  Model& model = zolt.TheModel();
  if (id.IsNumeric()) return GetZoltTables().Find(model, Integer(id), nullptr, create);
  if (id.TypeTag() == ZoltValue::kString) return GetZoltTables().Find(model, 0, &id.Str(), create);
  throw ZoltArgExcept();
}
double NumericArg(const ZoltValue& v) {
  if (!v.IsNumeric()) throw ZoltArgExcept();
  return Real(v);
}
void Table(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  void* t = TableOf(zolt, Arg(c, 0), false);
  c.value.SetFloat(GetZoltTables().Interpolate(t, NumericArg(Arg(c, 1))));
}
// X selects which half of the entry is returned.
template <bool X>
void TableEntry(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  void* t = TableOf(zolt, Arg(c, 0), false);
  if (!Arg(c, 1).IsNumeric()) throw ZoltArgExcept();
  double x = 0.0, y = 0.0;
  // Scripts count entries from 1 and the table list from 0. An entry outside the table is no
  // error: GetEntry gives 0 for both halves.
  GetZoltTables().GetEntry(t, Integer(Arg(c, 1)) - 1, x, y);
  c.value.SetFloat(X ? x : y);
}
void TableSize(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  c.value.SetInt(GetZoltTables().Size(TableOf(zolt, Arg(c, 0), false)));
}

// The block is looked up among the live ones before anything here reads through it, so a pointer
// kept after lose_mem raises an error instead of reaching freed memory.
ZoltMemBlock* LiveBlockOf(ZoltInterpreter& zolt, const ZoltValue& p) {
  p.GetPointer(ZoltValue::kMemoryPointer);
  ZoltMemBlock* block = p.Block();
  if (!zolt.State().Live(block)) throw ZoltExcept("Bad memory pointer");
  return block;
}
ZoltValue& MemTarget(ZoltInterpreter& zolt, const ZoltValue& p) {
  ZoltMemBlock* block = LiveBlockOf(zolt, p);
  ZoltValue* e = p.Element();
  // The end is exclusive: for a block of 3 elements, base + 0 to base + 2 pass and base + 3 is
  // refused. The reference returned is good only until the block is released.
  if (e < block->Elements() || e >= block->Elements() + block->Count()) throw ZoltExcept("Bad memory pointer");
  return *e;
}
void GetMem(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  // The size is a count of elements, not of bytes, and must be at least 1.
  const int32_t n = Integer(Arg(c, 0));
  if (n <= 0) throw ZoltExcept("Integer out of range");
  ZoltMemBlock* block = nullptr;
  try {
    block = new ZoltMemBlock(n);
  } catch (const std::bad_alloc&) {
    throw ZoltExcept("Memory allocation error");
  } catch (const MemExcept&) {
    throw ZoltExcept("Memory allocation error");
  }
  // A block is entered in both the list and the live set; LiveBlockOf relies on the state knowing
  // it, and LoseMem must undo both entries.
  zolt.State().blocks.Prepend(block);
  zolt.State().liveBlocks.insert(block);
  c.value.SetMemoryPointer(block, block->Elements());
}
void LoseMem(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  // The pointer is the second argument; the first is not read.
  const ZoltValue& p = Arg(c, 1);
  ZoltMemBlock* block = LiveBlockOf(zolt, p);
  // Only the address that get_mem returned can release a block. A pointer to a later element is
  // valid for mem but refused here, since it may be one of several into the same block.
  if (p.Element() != block->Elements()) throw ZoltExcept("Memory pointer does not point to base of allocated memory");
  // Both records go before the delete, so neither is left holding the address of a freed block.
  zolt.State().liveBlocks.erase(block);
  zolt.State().blocks.Remove(block);
  delete block;
}
// Gives a copy of the element, so changing the result leaves the block as it was; writing goes
// through MemAssign.
void Mem(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) { c.value = MemTarget(zolt, Arg(c, 0)); }
void FcArg(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  const int32_t i = Integer(Arg(c, 0));
  if (i < 0 || i > 9) throw ZoltExcept("Integer out of range");
}
void Error(ZoltInterpreter&, ZoltIntrinsicCall&) { throw ZoltExcept("Error can be assigned only"); }

// Assignment to table (a point at x), xtable and ytable (an entry's x or y;
// the table is made when it is missing); to mem; to error (raises it).
enum TablePart { kTableValue, kTableX, kTableY };
template <TablePart Part>
void TableAssign(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  // The assignment is checked before a missing table is made: a refused one
  // leaves no empty table behind (for PRINT TABLE and SAVE to show).
  if (!Arg(c, 1).IsNumeric()) throw ZoltArgExcept();
  if (!c.value.IsNumeric()) throw ZoltExcept("Invalid assignment");
  const double v = Real(c.value);
  // Part is a template constant, so each of the three handlers takes a fixed path. A point is
  // placed by its x, which needs none of the index checks below.
  if (Part == kTableValue) {
    GetZoltTables().AddPoint(TableOf(zolt, Arg(c, 0), true), Real(Arg(c, 1)), v);
    return;
  }
  // Computed in 64 bits so that subtracting 1 from the lowest integer cannot overflow; the result
  // is negative and is refused on the next line.
  const int64_t index = int64_t{Integer(Arg(c, 1))} - 1;
  if (index < 0) throw ZoltExcept("Table index out of range");
  const auto i = static_cast<int32_t>(index);
  // An entry further past the end than any table may take one is refused
  // unless its table exists and is long enough (SetEntry decides that).
  void* t = nullptr;
  // The limit applies to the 0-based index. Script index 1000001 becomes 1000000 and may still
  // create the table, as an empty one can take it; 1000002 needs an existing table, and a missing
  // one is reported as an index error.
  if (index > kZoltTableMostAppended) {
    try {
      t = TableOf(zolt, Arg(c, 0), false);
    } catch (const ZoltExcept&) {
      throw ZoltExcept("Table index out of range");
    }
  } else {
    t = TableOf(zolt, Arg(c, 0), true);
  }
  double x = 0.0, y = 0.0;
  // Reads the entry first so that the half not assigned survives: setting the x of (2, 5) to 3
  // stores (3, 5). For an entry past the end the other half starts at 0.
  if (i < GetZoltTables().Size(t)) GetZoltTables().GetEntry(t, i, x, y);
  if (Part == kTableX)
    x = v;
  else
    y = v;
  GetZoltTables().SetEntry(t, i, x, y);
}
// Goes through the same liveness and bounds checks as reading, then overwrites the element in
// place.
void MemAssign(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) { MemTarget(zolt, Arg(c, 0)) = c.value; }
// Assigning is how a script raises its own error: the value becomes the message, and the throw
// means that control does not return to the statement.
void ErrorAssign(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  throw ZoltExcept(c.value.TypeTag() == ZoltValue::kString ? c.value.Str() : c.value.ShortText());
}

// Op is the drawing hook's own numbering and does not follow the codes: code 36 is operation 12
// and code 37 is operation 0. Both sides must agree on it.
template <int Op>
void Draw(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  c.value.SetInt(g_plot ? g_plot(Op, c.arguments) : 1);
}
// Mode is the operation number that ZoltFileIo expects, fixed for each table entry, and its status
// becomes the script's result.
template <int Mode>
void FileOp(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  c.value.SetInt(ZoltFileIo(Mode, c.arguments));
}
template <bool Pre>
void Parse(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  ZoltParse(c.arguments, c.value, Pre);
}
template <int Which>
void Socket(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  c.value.SetInt(ZoltSocketIo(zolt, Which, c.arguments));
}

// Codes 0 to 66.
constexpr ZoltIntrinsic kCore[] = {
    {0, "abs", 1, nullptr, &Abs, nullptr},
    {1, "and", 2, nullptr, &And, nullptr},
    {2, "atan", 1, nullptr, &Math<kAtan>, nullptr},
    {3, "atan2", 2, nullptr, &Atan2, nullptr},
    {4, "cos", 1, nullptr, &Math<kCos>, nullptr},
    {5, "sin", 1, nullptr, &Math<kSin>, nullptr},
    {6, "exp", 1, nullptr, &Math<kExp>, nullptr},
    {7, "float", 1, nullptr, &Float, nullptr},
    {8, "grand", 0, nullptr, &Grand, nullptr},
    {9, "in", 1, nullptr, &In, nullptr},
    {10, "int", 1, nullptr, &Int, nullptr},
    {11, "ln", 1, nullptr, &Ln, nullptr},
    {12, "log", 1, nullptr, &Log, nullptr},
    {13, "max", 2, nullptr, &MaxMin<true>, nullptr},
    {14, "min", 2, nullptr, &MaxMin<false>, nullptr},
    {15, "not", 1, nullptr, &Not, nullptr},
    {16, "or", 2, nullptr, &Or, nullptr},
    {17, "out", 1, nullptr, &Out, nullptr},
    {18, "sgn", 1, nullptr, &Sgn, nullptr},
    {19, "sqrt", 1, nullptr, &Sqrt, nullptr},
    {20, "string", 1, nullptr, &StringOf, nullptr},
    {21, "tan", 1, nullptr, &Math<kTan>, nullptr},
    {22, "type", 1, nullptr, &Type, nullptr},
    {23, "urand", 0, nullptr, &Urand, nullptr},
    {24, "clock", 0, nullptr, &Clock, nullptr},
    {25, "pi", 0, nullptr, &Pi, nullptr},
    {26, "degrad", 0, nullptr, &Degrad, nullptr},
    {27, "null", 0, nullptr, &Null, nullptr},
    {28, "table", 2, nullptr, &Table, &TableAssign<kTableValue>},
    {29, "xtable", 2, nullptr, &TableEntry<true>, &TableAssign<kTableX>},
    {30, "ytable", 2, nullptr, &TableEntry<false>, &TableAssign<kTableY>},
    {31, "get_mem", 1, nullptr, &GetMem, nullptr},
    {32, "lose_mem", 2, nullptr, &LoseMem, nullptr},
    {33, "mem", 1, nullptr, &Mem, &MemAssign},
    {34, "fc_arg", 1, nullptr, &FcArg, nullptr},
    {35, "error", 0, nullptr, &Error, &ErrorAssign},
    {36, "set_rgb", 3, nullptr, &Draw<12>, nullptr},
    {37, "set_color", 1, nullptr, &Draw<0>, nullptr},
    {38, "set_line_width", 1, nullptr, &Draw<1>, nullptr},
    {39, "set_dash_pattern", 1, nullptr, &Draw<2>, nullptr},
    {40, "draw_line", 2, "aa", &Draw<3>, nullptr},
    {41, "draw_rect", 2, "aa", &Draw<4>, nullptr},
    {42, "draw_poly", 3, "avv", &Draw<5>, nullptr},
    {43, "draw_circle", 2, "av", &Draw<6>, nullptr},
    {44, "draw_arc", 4, "avvv", &Draw<7>, nullptr},
    {45, "fill_rect", 1, "a", &Draw<8>, nullptr},
    {46, "fill_poly", 2, "av", &Draw<9>, nullptr},
    {47, "fill_circle", 2, "av", &Draw<10>, nullptr},
    {48, "draw_string", 2, "av", &Draw<11>, nullptr},
    {49, "dim", 0, nullptr, &Dim, nullptr},
    {50, "table_size", 1, nullptr, &TableSize, nullptr},
    {51, "open", 3, nullptr, &FileOp<0>, nullptr},
    {52, "close", 0, nullptr, &FileOp<1>, nullptr},
    {53, "read", 2, "av", &FileOp<2>, nullptr},
    {54, "write", 2, "av", &FileOp<3>, nullptr},
    {55, "parse", 2, nullptr, &Parse<false>, nullptr},
    {56, "pre_parse", 2, nullptr, &Parse<true>, nullptr},
    {57, "set_fontsize", 1, nullptr, &Draw<13>, nullptr},
    {58, "move_to", 1, "a", &Draw<14>, nullptr},
    {59, "line_to", 1, "a", &Draw<15>, nullptr},
    {60, "round", 1, nullptr, &Round, nullptr},
    {61, "sopen", 2, nullptr, &Socket<0>, nullptr},
    {62, "sclose", 1, nullptr, &Socket<1>, nullptr},
    {63, "sread", 3, "avv", &Socket<2>, nullptr},
    {64, "swrite", 3, "avv", &Socket<3>, nullptr},
    {65, "asin", 1, nullptr, &Math<kAsin>, nullptr},
    {66, "acos", 1, nullptr, &Math<kAcos>, nullptr},
};
// The ascending order matters beyond neatness: ZoltIntrinsicTable sizes its arrays from the last
// entry's code. Adding an entry means changing the count here too.
static_assert(ZoltCodesAscend(kCore) && kCore[0].code == 0 && std::size(kCore) == 67, "codes 0 to 66");

}  // namespace

// A name's set of candidates: the hash of the folded name finds the one
// entry to compare under the program's comparison.
int FindZoltIntrinsicName(const ZoltIntrinsicEntry* entries, int count, const char* name,
                          std::unordered_map<std::string, int>& index) {
  // An empty index marks one not built yet. The caller owns it and must keep one for each table,
  // since it stores positions in the entries it was built from.
  if (index.empty())
    for (int i = 0; i < count; ++i) {
      String key(entries[i].name);
      key.ToLower();
      // emplace keeps the first of two names that fold to the same key, so a later duplicate
      // cannot be found.
      index.emplace(key.c_str(), i);
    }
  String folded(name);
  folded.ToLower();
  const auto it = index.find(folded.c_str());
  if (it == index.end()) return -1;
  // The folded key only proposes a candidate; CompareString decides. The result is a position in
  // the table, not a code.
  return String(entries[it->second].name).CompareString(String(name)) == 0 ? it->second : -1;
}

ZoltIntrinsicTable::ZoltIntrinsicTable(int base, std::span<const ZoltIntrinsic> entries)
    : base_(base), entries_(entries) {
  // One slot for every code from the base to the last entry: base 2000 with a last code of 2045
  // gives 46. This holds only if the codes ascend and none lies below the base.
  const size_t count = entries.empty() ? 0 : static_cast<size_t>(entries.back().code - base + 1);
  byCode_.assign(count, nullptr);
  evaluate_.assign(count, nullptr);
  for (const ZoltIntrinsic& e : entries) {
    // Points into the caller's array, which is not copied and must outlive the set. Slots that no
    // entry fills stay null and mark retired codes.
    byCode_[static_cast<size_t>(e.code - base)] = &e;
    evaluate_[static_cast<size_t>(e.code - base)] = e.evaluate;
  }
}

bool ZoltIntrinsicTable::Call(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  // The unsigned conversion lets one comparison catch both ends: with base 2000, code 1990 gives
  // -10, which becomes 4294967286 and fails the size test. A find request does not use this index.
  const size_t i = static_cast<size_t>(static_cast<uint32_t>(c.code - base_));
  // Evaluation first: the executor's request in every loop of a script.
  if (c.mode == ZoltIntrinsicCall::kEvaluate) {
    if (i >= evaluate_.size()) return false;
    // Preset so that a handler which stores nothing, or a retired code, still gives a defined
    // result.
    c.value.SetInt(0);
    if (const ZoltIntrinsicHandler evaluate = evaluate_[i])
      evaluate(zolt, c);
    else
      Obsolete(c);
    return true;
  }
  if (c.mode == ZoltIntrinsicCall::kFind) {
    // Built on the first find, so a set whose names are never looked up does not pay for it.
    if (names_.empty())
      for (size_t i = 0; i < entries_.size(); ++i) {
        String key(entries_[i].name);
        key.ToLower();
        names_.emplace(key.c_str(), static_cast<int>(i));
      }
    const ZoltIntrinsic* found = nullptr;
    if (c.name) {
      String folded(c.name);
      folded.ToLower();
      const auto it = names_.find(folded.c_str());
      if (it != names_.end() && String(entries_[it->second].name).CompareString(String(c.name)) == 0)
        found = &entries_[it->second];
    }
    if (!found) {
      c.code = -1;
      return false;
    }
    c.code = found->code;
    c.readOnly = found->assign ? 0 : 1;
    return true;
  }
  if (i >= byCode_.size()) return false;
  const ZoltIntrinsic* e = byCode_[i];
  switch (c.mode) {
    case ZoltIntrinsicCall::kDescribe:
      // A retired code is still described, as read-only with one argument and no letters, so a
      // request for it does not fail here.
      c.argumentCount = e ? e->arguments : 1;
      c.readOnly = e && e->assign ? 0 : 1;
      c.argumentLetters = e && e->letters ? String(e->letters) : String();
      return true;
    case ZoltIntrinsicCall::kAssign:
      // The value holds what the script assigns, so unlike evaluation it is not reset before the
      // handler runs.
      if (e && e->assign)
        e->assign(zolt, c);
      else
        ReadOnly(c);
      return true;
    default:
      return false;
  }
}

ZoltIntrinsicSet& ZoltCoreIntrinsics() {
  // Built on the first call and kept for the rest of the run, so the address that the dispatch
  // stores stays valid.
  static ZoltIntrinsicTable set(0, kCore);
  return set;
}
