// The PRINT ZOLT listings: the variables with their values, and for finding
// faults in functions the compiled statements, the symbols, the jump tables,
// the zoltcall registrations and the memory blocks. Statements, symbols and
// blocks are identified by their place in their list.
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string>

#include "base/stream.h"
#include "zolt/zolt_interpreter.h"

namespace {
// Indexed by operation code, so the order must follow ZoltOp from kOpNoop, 0, to kOpCommand, 12; a
// new operation needs its entry here and a new bound in ListStatements.
const char* const kMnemonics[] = {"NOOP", ".EXP", ".DIV", ".MUL", ".SUB", ".ADD", ".NEG",
                                  ".MOV", ".END", "HEAD", ".JSR", ".JMP", ".COM"};

// The value in the 12 characters of the variables listing.
std::string ValueField(const ZoltValue& v) {
  std::ostringstream os;
  switch (v.TypeTag()) {
    case ZoltValue::kInteger:
    case ZoltValue::kFloat:
    case ZoltValue::kPointer:
      os << std::setw(12) << v.ShortText().str();
      break;
    case ZoltValue::kString:
      os << std::setw(12) << "- string -";
      break;
    case ZoltValue::kArray:
      os << std::setw(12) << "- array -";
      break;
    default:
      // An empty text at width 12 gives twelve blanks, which keeps the name column in line.
      os << std::setw(12) << "";
      break;
  }
  return os.str();
}

// The sizes joined by commas: an array of 2 by 3 gives "(2,3)".
std::string Sizes(const ZoltArray& array) {
  std::string text = "(";
  for (int d = 0; d < array.Dimensions(); ++d) {
    if (d) text += ",";
    text += std::to_string(array.Size(d));
  }
  return text + ")";
}

// Place of a node in its list (1, 2, ...), 0 for none: the lists are
// numbered before each listing.
uint32_t PlaceOf(const LinkListNode* node) { return node ? node->SaveIndex() : 0; }

// An operand's payload as a word: a number, a text, or the place of the
// statement or symbol it names.
std::string Payload(const ZoltValue& v) {
  char text[64];
  // The kind word decides first. Only for the plain kinds does the type tag tell what the value
  // holds; in a case dispatch's T, for instance, the tag is the highest case number.
  if (!v.IsPlainKind()) {
    switch (v.KindWord()) {
      case ZoltValue::kEndHead:
      case ZoltValue::kCallee:
        std::snprintf(text, sizeof text, "S%u", PlaceOf(v.Node()));
        return text;
      case ZoltValue::kHeadSymbol:
      case ZoltValue::kCalleeSymbol:
        std::snprintf(text, sizeof text, "Y%u", PlaceOf(v.Node()));
        return text;
      case ZoltValue::kCaseTable:
        // Only the default target fits here; ListJumpTables gives the entries.
        std::snprintf(text, sizeof text, "S%u", PlaceOf(v.DefaultTarget()));
        return text;
      case ZoltValue::kCommandLines:
        std::snprintf(text, sizeof text, "%zu lines", v.Lines().size());
        return text;
      case ZoltValue::kJumpTarget:
        // Target and test code: S12/17 jumps to statement 12 unconditionally, 17 being
        // kTestAlways.
        std::snprintf(text, sizeof text, "S%u/%d", PlaceOf(v.Target()), v.Word());
        return text;
      default:
        std::snprintf(text, sizeof text, "%d", v.Word());
        return text;
    }
  }
  switch (v.TypeTag()) {
    case ZoltValue::kResult:
      std::snprintf(text, sizeof text, "S%u", PlaceOf(v.Node()));
      return text;
    case ZoltValue::kReference:
      std::snprintf(text, sizeof text, "Y%u", PlaceOf(v.Node()));
      return text;
    case ZoltValue::kString:
      // Returned whole, without the 64-character buffer; ListStatements cuts it to its column.
      return v.Str().str();
    case ZoltValue::kArray:
      return Sizes(*v.Array());
    case ZoltValue::kFloat:
    case ZoltValue::kPointer:
      return v.ShortText().str();
    default:
      std::snprintf(text, sizeof text, "%d", v.Word());
      return text;
  }
}

// Operands name statements and symbols alike, so the lists are numbered together before a place is
// printed. Otherwise nodes added or removed since the last numbering would leave stale places.
void NumberLists(ZoltState& state) {
  state.statements.Number();
  state.symbols.List().Number();
  state.blocks.Number();
}

// A case dispatch is a jump whose T holds the highest case number in place of a target, with the
// table in B.
bool IsCaseDispatch(const ZoltStatement& s) { return s.op == kOpJmp && s.t.KindWord() == ZoltValue::kCaseHighest; }
}  // namespace

void ZoltInterpreter::ListVariables(CommandType& interp) {
  PageGuard guard(interp);
  interp << "                     Value   Name\n";
  interp << "                     -----   ----\n";
  for (LinkListNode* n : state_.symbols.List()) {
    const auto& s = *static_cast<ZoltSymbol*>(n);
    // An array is not marked as a function even when the symbol has one; its sizes follow the name
    // instead.
    interp << "  " << (s.function && !s.IsArray() ? "(function)" : "          ") << "  " << ValueField(s.value) << "  "
           << s.name;
    if (s.IsArray()) interp << Sizes(*s.value.Array());
    interp << "\n";
  }
}

void ZoltInterpreter::ListZoltCalls(CommandType& interp) {
  bool any = false;
  // With no registration at all, not even the headings are printed.
  for (const ZoltCallList& l : state_.calls) any = any || !l.IsEmpty();
  if (!any) return;
  PageGuard guard(interp);
  interp << "  Zoltcall number     function name\n";
  interp << "  ---------------     -------------\n";
  char number[16];
  for (int i = 0; i < kZoltCallLists; ++i)
    for (LinkListNode* n : state_.calls[i]) {
      const ZoltStatement* head = static_cast<ZoltCallEntry*>(n)->head;
      std::snprintf(number, sizeof number, "%3d", i);
      interp << " " << number << "                  " << (head ? head->HeadSymbol()->name : String()) << "\n";
    }
}

void ZoltInterpreter::ListStatements(CommandType& interp) {
  PageGuard guard(interp);
  NumberLists(state_);
  uint32_t place = 0;
  char line[96];
  for (LinkListNode* n : state_.statements) {
    const auto& s = *static_cast<ZoltStatement*>(n);
    // Counting along the list gives the same places that the operands print as S numbers. A code
    // above kOpCommand has no mnemonic and shows as question marks; the test comes first so that
    // the table is not read past its end.
    std::snprintf(line, sizeof line, "%6u %-5s", ++place, s.op <= kOpCommand ? kMnemonics[s.op] : "????");
    interp << line;
    for (const ZoltValue* v : {&s.a, &s.b, &s.t}) {
      // The precision cuts the payload to 14 characters and the width pads it to 14, so the
      // columns stay aligned whatever the text length.
      std::snprintf(line, sizeof line, " %3u %-14.14s", v->IsPlainKind() ? v->TypeTag() : v->KindWord(),
                    Payload(*v).c_str());
      interp << line;
    }
    interp << " " << s.flags << "\n";
    if (s.op == kOpCommand)
      for (const String& text : s.a.Lines()) interp << "              " << text << "\n";
  }
}

void ZoltInterpreter::ListSymbols(CommandType& interp) {
  PageGuard guard(interp);
  NumberLists(state_);
  uint32_t place = 0;
  char line[96];
  for (LinkListNode* n : state_.symbols.List()) {
    const auto& s = *static_cast<ZoltSymbol*>(n);
    // The S column is the place of the function's HEAD, S0 for a symbol without a function.
    std::snprintf(line, sizeof line, "Y%-5u S%-5u %3u %3u ", ++place, PlaceOf(s.function), s.value.KindWord(),
                  s.value.TypeTag());
    // A text longer than the field widens it: the name after it stays whole.
    std::string value = ValueField(s.value);
    if (s.value.TypeTag() == ZoltValue::kString) {
      value = s.value.Str().str();
      // Right-aligned by hand: a text of 5 characters gets 7 blanks in front.
      if (value.size() < 12) value.insert(0, 12 - value.size(), ' ');
    }
    interp << line << value << " " << s.name << "\n";
  }
}

void ZoltInterpreter::ListJumpTables(CommandType& interp) {
  PageGuard guard(interp);
  NumberLists(state_);
  uint32_t place = 0;
  char line[32];
  for (LinkListNode* n : state_.statements) {
    const auto& s = *static_cast<ZoltStatement*>(n);
    // Counted before the test, so that a dispatch in third place is headed S3 even when no
    // statement before it is one.
    ++place;
    if (!IsCaseDispatch(s)) continue;
    interp << " Table S" << place << "\n";
    for (LinkListNode* entry : s.b.Table()) {
      std::snprintf(line, sizeof line, "%10u", PlaceOf(entry));
      interp << line << "\n";
    }
  }
}

void ZoltInterpreter::ListMemoryBlocks(CommandType& interp) {
  PageGuard guard(interp);
  NumberLists(state_);
  uint32_t place = 0;
  for (LinkListNode* n : state_.blocks)
    interp << "M" << ++place << " " << static_cast<ZoltMemBlock*>(n)->Count() << "\n";
}
