// SET, PRINT and LIST of the general level: one item per call.
#include <string>

#include "base/app.h"
#include "base/command.h"
#include "base/command_table.h"
#include "base/file.h"
#include "base/linklist.h"
#include "base/memory.h"
#include "base/message.h"
#include "base/random.h"
#include "base/savestream.h"
#include "base/system.h"

namespace {
enum MemoryWord { kLock, kAdd, kSize };
const KeywordTable<MemoryWord> kMemoryWords{{"lock", kLock}, {"add", kAdd}, {"size", kSize}};

// One SET MEMORY unit: 1,024,000 bytes.
constexpr uint64_t kMemoryUnit = 1024000;

String Decimal(uint64_t v) { return String(std::to_string(v)); }

// An item of SET or PRINT: reads its parameters and answers a check code.
using ItemHandler = int (*)(CommandType& in);

// The word is read before SetPagination is called, so an exception from GetBool leaves the setting
// as it was.
int SetPaginationItem(CommandType& in) {
  in.SetPagination(in.GetBool());
  return CommandType::kOk;
}

int SetCaseSensitivityItem(CommandType& in) {
  SetCaseSensitive(in.GetBool());
  return CommandType::kOk;
}

int SetLogItem(CommandType& in) {
  if (in.GetBool())
    in.OpenLog();
  else
    in.CloseLog();
  return CommandType::kOk;
}

int SetLogFileItem(CommandType& in) {
  String name = in.GetFileName("log");
  uint32_t mode = in.GetFileMode();
  in.SetLogFile(name, mode);
  return CommandType::kOk;
}

// The command window is always there: its own SET MODE is not asked for.
int SetModeItem(CommandType& in) {
  in << "+++ SET MODE command ignored if GUI is active\n";
  // Steps over the mode word unread, so that it is not taken for the next item; at the end of the
  // line the index stays where it is.
  if (in.HasToken()) ++in.TokenIndex();
  return CommandType::kOk;
}

int SetOutputItem(CommandType& in) {
  String ext = HardCopyExtension ? HardCopyExtension() : String();
  PlotOutputName() = in.GetFileName(ext.c_str());
  return CommandType::kOk;
}

// Switches the rule that just words starting with "#" are looked up as macros (see FindMacro). The
// parameter is read even when there is no macro table, so it is not left over on the line.
int SetSafeConversionItem(CommandType& in) {
  bool on = in.GetBool();
  if (in.Macros()) in.Macros()->SetHashOnly(on);
  return CommandType::kOk;
}

int SetEchoItem(CommandType& in) {
  in.SetEcho(in.GetBool());
  return CommandType::kOk;
}

int SetPageLengthItem(CommandType& in) {
  in.SetPageLength(in.GetInt());
  return CommandType::kOk;
}

int SetMouseItem(CommandType& in) {
  // The number is read and dropped: the item has no effect, but its parameter must not be left on
  // the line.
  in.GetInt();
  return CommandType::kOk;
}

// Accepted without effect; it reads no parameter, so a word after it stays on the line.
int SetPcxOutputItem(CommandType&) { return CommandType::kOk; }

// The seed is optional; a word that is no integer is left for the next item.
int SetRandomItem(CommandType& in) {
  int32_t seed = 0;
  if (in.CheckInteger(&seed) != CommandType::kOk) {
    // No seed, or a word that starts the next setting: the generator starts
    // from 0. A number that is no 32-bit integer (1.5, 99999999999) is
    // refused before the generator is touched: it was reseeded with 0 and
    // the number then reported as a word left over.
    int at = in.TokenIndex();
    // The trial read moves the copy of the index, not the interpreter's own. For "random echo"
    // both checks fail and "echo" stays in place; for "random 1.5" this check succeeds and the
    // command is refused.
    double number = 0.0;
    if (in.CheckNumber(&number, &at) == CommandType::kOk)
      throw CommandType::ConvertExcept(in.TokenIndex(), in.Token(in.TokenIndex()));
    seed = 0;
  }
  RandomSeed(seed);
  return CommandType::kOk;
}

int SetMemoryItem(CommandType& in) { return in.SetMemory(); }

// One body serves both customer lines: the accessor is a template argument, so each instance is a
// plain function that fits ItemHandler.
template <String& (*kLine)()>
int SetCustomerLineItem(CommandType& in) {
  String text;
  int code = in.CheckString(&text);
  // A missing text is no error: the line becomes a single blank. Other failures throw before the
  // old line is replaced.
  if (code == CommandType::kMissing)
    text = String(" ");
  else if (code != CommandType::kOk)
    in.ThrowParamError(code);
  kLine() = text;
  return CommandType::kOk;
}

// Without a word the current directory is used, so "set directory" alone just shows where the
// program stands.
int SetDirectoryItem(CommandType& in) {
  String dir;
  int code = in.CheckString(&dir);
  if (code == CommandType::kMissing)
    dir = System::CurrentDirectory();
  else if (code != CommandType::kOk)
    in.ThrowParamError(code);
  // Fails before anything is printed. The message below asks the system again instead of showing
  // dir, which may be a relative path.
  if (!System::ChangeDirectory(dir)) throw KWRExcept("Could not change directory!");
  in << "+++ Current directory is set to " << System::CurrentDirectory() << "\n";
  return CommandType::kOk;
}

// The general SET items. SET PLOT and SET MOVIE belong to the window and
// device layer, which installs them.
CommandTable<ItemHandler> g_setItems("general set", {{"pagination", &SetPaginationItem},
                                                     {"case_sensitivity", &SetCaseSensitivityItem},
                                                     {"log", &SetLogItem},
                                                     {"logfile", &SetLogFileItem},
                                                     {"mode", &SetModeItem},
                                                     {"output", &SetOutputItem},
                                                     {"safe_conversion", &SetSafeConversionItem},
                                                     {"echo", &SetEchoItem},
                                                     {"pagelength", &SetPageLengthItem},
                                                     {"plot"},
                                                     {"mouse", &SetMouseItem},
                                                     {"pcxoutput", &SetPcxOutputItem},
                                                     {"random", &SetRandomItem},
                                                     {"memory", &SetMemoryItem},
                                                     {"cust1", &SetCustomerLineItem<&CustomerLine1>},
                                                     {"cust2", &SetCustomerLineItem<&CustomerLine2>},
                                                     {"directory", &SetDirectoryItem},
                                                     {"movie"}});

// The test is needed because ListMacros uses Macros() without checking it.
int PrintMacroItem(CommandType& in) {
  if (!in.Macros()) throw KWRExcept("No macro list specified");
  in.ListMacros();
  return CommandType::kOk;
}

// "save" or "system" may follow; any other word is the next item.
enum class MemoryListing { kTotal, kSave, kSystem };
const KeywordTable<MemoryListing> kMemoryListings{{"save", MemoryListing::kSave}, {"system", MemoryListing::kSystem}};

int PrintMemoryItem(CommandType& in) {
  MemoryListing listing = MemoryListing::kTotal;
  // The code is not examined, because a missing or different word is no error here; a failed match
  // has to leave listing at kTotal.
  in.MatchKeyword(kMemoryListings, listing);
  const String& name = Identity().upperName;
  if (listing == MemoryListing::kSave) {
    in << "Calculating file size... please wait";
    in.flush();
    NumberAllLists();
    // The state is written to a counting stream instead of a real file, so the figure is the size
    // a save would have. Whole kilobytes are shown: 2047 bytes print as 1.
    CountFile count;
    in.SaveState(count);
    in.EraseLine(36);
    in << MessageText("%s KBytes in model (save file size)", Decimal(count.Count() / 1024)) << "\n";
  } else if (listing == MemoryListing::kSystem) {
    in << "Scanning system memory... please wait";
    in.flush();
    uint64_t used = ModelMemoryInUse();
    uint64_t reserved = ModelMemorySize();
    in.EraseLine(36);
    in << Decimal(used / 1024) << " KBytes being actively used by " << name << "\n";
    in << Decimal(reserved / 1024) << " KBytes reserved from system for use by " << name << "\n";
  } else {
    in << "Approximately " << Decimal(ModelMemoryInUse() / 1024) << " KBytes being actively used by " << name << "\n";
  }
  return CommandType::kOk;
}

int PrintInformationItem(CommandType& in) {
  in.ListSettings();
  return CommandType::kOk;
}

int PrintVersionItem(CommandType& in) {
  String text = VersionString();
  int k = 0;
  // A leading part such as "dev" is enough. Without the word the index does not move and the short
  // version is printed; k is not used because the list has one keyword.
  if (in.MatchKeyword("develop", k) == CommandType::kOk) {
    const ProgramIdentity& id = Identity();
    text += " :: -Rel" + IntToString(id.releaseNumber) + "-Beta" + IntToString(id.betaNumber) + "-Alpha" +
            IntToString(id.programVersion) + "-Lib" + IntToString(id.formatVersion);
  }
  in << MessageText("%s version %s", Identity().upperName, text) << "\n";
  return CommandType::kOk;
}

int PrintDirectoryItem(CommandType& in) {
  in << System::CurrentDirectory() << "\n";
  return CommandType::kOk;
}

// The general PRINT items.
CommandTable<ItemHandler> g_printItems("general print", {{"macro", &PrintMacroItem},
                                                         {"memory", &PrintMemoryItem},
                                                         {"information", &PrintInformationItem},
                                                         {"version", &PrintVersionItem},
                                                         {"directory", &PrintDirectoryItem}});
}  // namespace

// Null until it is assigned, so it has to be tested before a call, as SetOutputItem does.
String (*HardCopyExtension)() = nullptr;

// Supplies the handler of an item that g_setItems lists without one, such as "plot" or "movie".
// Until then SetGeneral refuses the item.
void InstallGuiSetHandler(const char* item, GuiSetHandler handler) { g_setItems.Install(item, handler); }

int CommandType::SetGeneral() {
  int word = 0;
  // A word that is missing or matches no item is answered as a code, not thrown, so the caller
  // decides what to do with it.
  if (int code = MatchKeyword(g_setItems.Keywords(), word)) return code;
  const ItemHandler handler = g_setItems.HandlerOf(word);
  if (!handler) throw QJExcept(MessageText("SET %s is not available in this version", g_setItems.UpperName(word)));
  return handler(*this);
}

// SET MEMORY lock on/off, add n, size n (n in units of 1,024,000 bytes).
int CommandType::SetMemory() {
  const MemoryWord word = GetKeyword(kMemoryWords);
  switch (word) {
    case kLock:
      SetModelMemoryLock(GetBool());
      return kOk;
    case kAdd:
    case kSize: {
      int32_t n = 0;
      if (int code = CheckNonNegInt(&n)) ThrowParamError(code);
      // The product needs 64 bits: n = 5000 gives 5,120,000,000 bytes. The largest n,
      // 2,147,483,647, gives about 2.2e15 and cannot overflow.
      uint64_t bytes = static_cast<uint64_t>(n) * kMemoryUnit;
      // A chunk is taken whole when it is added or first needed.
      CheckMemoryRequest(static_cast<double>(bytes));
      // Reached only when CheckMemoryRequest has returned, so a request it rejects by throwing
      // changes neither the chunks nor the chunk size.
      if (word == kAdd)
        AddModelChunk(bytes);
      else
        SetModelChunkSize(bytes);
      return kOk;
    }
    default:
      return kConvert;
  }
}

int CommandType::PrintGeneral() {
  int word = 0;
  if (int code = MatchKeyword(g_printItems.Keywords(), word)) return code;
  // Needs no test for a null handler because each entry of g_printItems has one; an entry added
  // without a handler would need the test made in SetGeneral.
  return g_printItems.HandlerOf(word)(*this);
}

// Requires a macro table. The entries come out sorted because MacroTable::Define inserts them in
// order.
void CommandType::ListMacros() {
  PageGuard guard(*this);
  const String header("Name                 Contents\n-------------------- ------------------\n");
  *this << MessageText("List of All Macros ...") << "\n" << header;
  SetPageHeader(header);
  for (const auto& e : Macros()->Entries()) {
    std::string name = e.first.str();
    // Short names are filled up to 20 characters so that the contents line up under the header; a
    // longer name is printed whole and pushes its contents to the right.
    if (name.size() < 20) name.resize(20, ' ');
    *this << name << " '" << e.second << "'"
          << "\n";
  }
}

// Works without a macro table too: Safe Mode then shows as off. The PageGuard lives until the
// function ends and so spans the whole list.
int CommandType::ListSettings() {
  PageGuard guard(*this);
  *this << "        Job Title : " << JobTitle() << "\n";
  *this << "Global Pagination : " << OnOffText(Pagination()) << "\n";
  *this << "      Page Length : " << PageLength() << "\n";
  *this << "Case Sensitivity  : " << OnOffText(IsCaseSensitive()) << "\n";
  *this << "Log File          : " << OnOffText(LogOpen()) << "\n";
  *this << "Log File Name     : " << LogName() << "\n";
  *this << "             Echo : " << OnOffText(Echo()) << "\n";
  *this << "        Safe Mode : " << OnOffText(Macros() && Macros()->HashOnly()) << "\n";
  return 0;
}
