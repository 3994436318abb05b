/*
 * Reads command lines, splits them into words, expands macros among them and hands the result on
 * for execution. Run is the outer loop: it calls Process, which works through the input sources,
 * while ProcessSource gets and executes one line after another. Words are matched at a shared
 * index that moves on when a word is accepted. Failures come back as codes or exceptions, which
 * Run reports or turns into help before it reads on. Counters kept per line record which lines may
 * have changed the preparation.
 */
#include "base/command.h"

#include <new>

#include "base/message.h"
#include "base/numeric.h"
#include "base/range.h"
#include "base/savestream.h"

// ---------------------------------------------------------------------------
// MacroTable

void MacroTable::Define(const String& name, const String& contents) {
  if (name.IsEmpty()) return;
  for (auto& e : entries_) {
    if (e.first == name) {
      e.second = contents;
      return;
    }
  }
  auto it = entries_.begin();
  while (it != entries_.end() && it->first.CompareString(name) < 0) ++it;
  // Inserting before the first entry that is not smaller keeps the list sorted by name; a
  // redefinition above changes the contents in place.
  entries_.insert(it, {name, contents});
}

void MacroTable::Remove(const String& name) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == name) {
      entries_.erase(it);
      return;
    }
  }
}

// The pointer leads into the table and may be invalid once the table changes; FindMacro copies the
// contents out before they are expanded.
const String* MacroTable::Find(const String& name) const {
  for (const auto& e : entries_)
    if (e.first == name) return &e.second;
  return nullptr;
}

void MacroTable::Save(SaveStream& stream) const {
  stream.WriteI32(Count());
  for (const auto& e : entries_) {
    SaveString(stream, e.first);
    SaveString(stream, e.second);
  }
}

void MacroTable::Restore(SaveStream& stream) {
  Clear();
  int32_t n = stream.ReadI32();
  if (n < 0) stream.ReadFailure();
  // The count comes from the stream, so 8 bytes per macro are asked for before the loop starts.
  // The product is 64-bit and cannot overflow.
  stream.CheckAvailable(static_cast<uint64_t>(n) * 8);
  for (int32_t i = 0; i < n; ++i) {
    String name, contents;
    RestoreString(stream, name);
    RestoreString(stream, contents);
    // Going through Define restores the sorted order; a name that occurs twice keeps the last
    // contents.
    Define(name, contents);
  }
}

// ---------------------------------------------------------------------------
// Command exceptions

CommandType::ConvertExcept::ConvertExcept(int index, const String& token)
    : CommandExcept(MessageText("Bad conversion parameter %s (%s)", IntToString(index), token), index) {}

CommandType::MissingExcept::MissingExcept(int index)
    : CommandExcept(MessageText("Missing parameter %s", IntToString(index)), index) {}

CommandType::UnrecognizedExcept::UnrecognizedExcept(int index, const String& token)
    : CommandExcept(MessageText("Unrecognized parameter %s (%s)", IntToString(index), token), index) {}

CommandType::RecursionExcept::RecursionExcept() : CommandExcept(String("Macro recursion error"), -1) {}

CommandType::BadCommandExcept::BadCommandExcept(const String& token)
    : CommandExcept(MessageText("Bad command (%s)", token), 0) {}

// ---------------------------------------------------------------------------
// The interpreter

CommandType::CommandType(int level, MacroTable* macros, bool virtualBase, ConsoleDevice* device)
    : LogStream(device), level_(level), virtualBase_(virtualBase), macros_(macros) {}

CommandType::~CommandType() = default;

// Returns when Process does. After a command error or a failed allocation the message or the help
// is shown, the sources are reset, and reading goes on.
bool CommandType::Run(const String& prompt) {
  for (;;) {
    try {
      return Process(prompt);
    } catch (const KWRExcept&) {
      clear();  // the stream may have been left failed by the interruption
      try {
        // Thrown again so that the inner handlers can sort it by type after the common clear().
        // The KWRExcept handler has to be last, or it would catch the special types too.
        throw;
      } catch (const BadCommandExcept& e) {
        if (IsHelp(Token(0)))
          ShowHelp();
        else
          ReportError(e);
      } catch (const ConvertExcept& e) {
        if (IsHelp(Token(e.Index()))) {
          ShowHelp();
        } else {
          ReportError(e);
          ExplainDecimalComma();
        }
      } catch (const UnrecognizedExcept& e) {
        // A question is found through its failure: the "?" matches no keyword, and the index in
        // the exception leads back to it, so the help is shown instead of an error.
        if (IsHelp(Token(e.Index()))) {
          ShowHelp();
        } else {
          ReportError(e);
          ExplainDecimalComma();
        }
      } catch (const ESCInterrupt& e) {
        if (e.Report()) ReportError(e);
      } catch (const KWRExcept& e) {
        ReportError(e);
        ExplainDecimalComma();
      }
    } catch (const std::bad_alloc&) {
      // The standard library's allocations fail as the program's own do.
      clear();
      ReportError(MemExcept());
    }
    // Emptied also when no help was shown, so that keywords collected by a failed line do not
    // appear in the help of a later one.
    helpLines_.clear();
    helpKeywords_.clear();
    ClearMathErrors();
    ResetSources();
  }
}

// After an error in a line with a comma between digits: "," parts values,
// so "1,5" was two values, not one and a half.
void CommandType::ExplainDecimalComma() {
  // -1 means that no such comma was noted. For "1,5" the index is that of "1", and the word after
  // it must exist to be quoted.
  if (decimalComma_ < 0 || decimalComma_ + 1 >= TokenCount()) return;
  const String& before = tokens_[static_cast<size_t>(decimalComma_)];
  const String& after = tokens_[static_cast<size_t>(decimalComma_) + 1];
  *this << "    \",\" separates values and \".\" is the decimal point: " << before << "," << after << " was read as "
        << before << " and " << after << "\n";
}

// Returns true for a restart and false when a source that reports its end has run out. Other
// sources are popped without a word to the caller, and reading goes on.
bool CommandType::Process(const String& prompt) {
  int r = ProcessSource(prompt);
  while (r != kRestart) {
    if (r == kEndSource) {
      // Asked before PopSource, because afterwards another source is the current one.
      bool reports = CurrentReportsEnd();
      PopSource();
      if (reports) return false;
    }
    r = ProcessSource(prompt);
  }
  return true;
}

namespace {
uint64_t g_commandLines = 0;
// The lines that kept the preparation, and the last line a command spoke for.
uint64_t g_keepingLines = 0;
uint64_t g_saidOfLine = 0;
// Means something only while g_saidOfLine equals g_commandLines; otherwise it still belongs to an
// earlier line.
bool g_lineKeeps = false;
uint64_t g_preparingValues = 0;
// The lines that, as each ended, had not kept the preparation. A function
// that runs later takes back the keeping of the line before it (see
// LineMayChangePreparation); this count stays as the line left it.
uint64_t g_changingLines = 0;

// A line for which nothing was said counts as changing.
void NoteLineEnded() {
  if (!(g_saidOfLine == g_commandLines && g_lineKeeps)) ++g_changingLines;
}
}  // namespace

uint64_t CommandLinesRun() { return g_commandLines; }

uint64_t PreparingLinesRun() { return g_commandLines - g_keepingLines; }

// Once LineMayChangePreparation has spoken for a line, this call does nothing for it.
void LineKeepsPreparation() {
  if (g_saidOfLine == g_commandLines) return;
  g_saidOfLine = g_commandLines;
  g_lineKeeps = true;
  ++g_keepingLines;
}

void LineMayChangePreparation() {
  if (g_saidOfLine == g_commandLines) {
    if (g_lineKeeps) --g_keepingLines;
  } else {
    g_saidOfLine = g_commandLines;
  }
  g_lineKeeps = false;
}

void ValueMayChangePreparation() { ++g_preparingValues; }

// Neither part ever goes down, so two equal readings mean that no change was noted between them.
uint64_t PreparingChangesMade() { return g_changingLines + g_preparingValues; }

int CommandType::ProcessSource(const String& prompt) {
  while (!EscPressed()) {
    if (GetLine(prompt)) return kEndSource;
    // Counted before Execute, so that what a command says about its line is stored under this
    // line's number.
    ++g_commandLines;
    int r;
    try {
      r = Execute();
    } catch (...) {
      // A line that fails is noted as ended too, before the exception travels on.
      NoteLineEnded();
      throw;
    }
    NoteLineEnded();
    clear();
    ClearMathErrors();
    if (r == kRestart || r == kEndSource) return r;
    if (r == kNotHandled) throw BadCommandExcept(Token(index_));
    if (r != kDone) ThrowParamError(r);
  }
  throw ESCInterrupt(true);
}

// Lifts the token limit as well, so a limit set for one line does not hide words of the next.
void CommandType::ClearTokens() {
  tokens_.clear();
  index_ = 0;
  tokenLimit_ = kNoTokenLimit;
}

CommandType::LineState CommandType::SaveLine() const {
  // The values must stand in the order of LineState's members, and RestoreLine has to put each one
  // back.
  return LineState{tokens_, index_, tokenLimit_, decimalComma_, commentSeen_, helpLines_, helpKeywords_};
}

void CommandType::RestoreLine(LineState&& line) {
  tokens_ = std::move(line.tokens);
  index_ = line.index;
  tokenLimit_ = line.tokenLimit;
  decimalComma_ = line.decimalComma;
  commentSeen_ = line.commentSeen;
  helpLines_ = std::move(line.helpLines);
  helpKeywords_ = std::move(line.helpKeywords);
}

// Answers true when the source has ended and false when the tokens of a line are ready.
bool CommandType::GetLine(const String& prompt) {
  for (;;) {
    ClearTokens();
    commentSeen_ = false;
    helpLines_.clear();
    helpKeywords_.clear();
    // The prefix words come first, so a line given in a sub-mode is read as if its command stood
    // in front of it.
    if (!prefix_.IsEmpty()) Expand(prefix_);
    if (subModeLeft_) {
      // A command file ended in a sub-mode: the tokens hold its word alone.
      subModeLeft_ = false;
      if (!prefix_.IsEmpty()) {
        LeaveSubModeAtFileEnd();
        continue;
      }
    }
    const size_t first = tokens_.size();
    const String& shown = prefix_.IsEmpty() ? prompt : prefixPrompt_;
    bool ended = false;
    commentSeen_ = false;
    decimalComma_ = -1;
    String line = ReadLine(shown, ended);
    if (ended) return true;
    // The end of a command file was met in a sub-mode; starting over leaves the prefix alone in
    // the tokens, as the branch above needs.
    if (subModeLeft_) continue;
    // Expand answers true for a line with "&", and the next line is then added to the same tokens.
    while (Expand(line)) {
      commentSeen_ = false;
      line = ReadLine(shown, ended, true);
      if (ended) return true;
    }
    // "help step" asks what "step ?" asks: the command's own words.
    if (tokens_.size() > first + 1 && IsHelp(tokens_[first])) {
      tokens_.erase(tokens_.begin() + static_cast<std::ptrdiff_t>(first));
      tokens_.push_back(String("?"));
      // The erased word stood before the noted one, so the noted index drops by one.
      if (decimalComma_ >= 0) --decimalComma_;
    }
    return false;
  }
}

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether more parentheses open than close before the position.
bool InsideParentheses(const std::string& text, size_t pos) {
  int depth = 0;
  for (size_t i = 0; i < pos; ++i) depth += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
  return depth > 0;
}

// The word after MACRO is a macro's name: it is never expanded, so that a
// macro can be redefined or removed.
bool NamesMacro(const std::vector<String>& tokens) {
  return tokens.size() == 1 && tokens[0].Length() >= 2 && String("macro").ComparePrefix(tokens[0].c_str()) == 0;
}
}  // namespace

bool CommandType::Expand(String line) {
  // The line itself is level 1, so macros can nest nine deep; a macro that contains itself ends
  // here. The depth is cleared by hand because this throw lies outside the try block.
  if (++depth_ > 10) {
    depth_ = 0;
    throw RecursionExcept();
  }
  // Counted over the whole line: the depth limit alone does not bound the work, since nine levels
  // of macros with ten calls each would make 10^9 words.
  if (depth_ == 1) macroWork_ = 0;
  bool continuation = false;
  try {
    // The line is read from a moving position: copying what is left of it
    // after every word would make a long line cost the square of its length.
    const std::string& text = line.str();
    size_t pos = 0;
    while (pos < text.size()) {
      String word = SplitWordAt(text, pos);
      if (word.IsEmpty()) break;
      String contents;
      if (macros_ && !NamesMacro(tokens_) && FindMacro(word, contents)) {
        if (++macroWork_ > kMaxMacroWork) throw KWRExcept(String("Macro expansion too long"));
        if (Expand(contents)) continuation = true;
        // A comment inside a macro ends the calling line too.
        if (commentSeen_) break;
      } else if (word.str() == "&") {
        // Just a bare & counts; a quoted one keeps its quotes and becomes a token. Words after it
        // on the line are still read.
        continuation = true;
      } else {
        if (depth_ > 1 && ++macroWork_ > kMaxMacroWork) throw KWRExcept(String("Macro expansion too long"));
        tokens_.push_back(word);
        // A comma between digits ("1,5") outside a vector's parentheses is
        // most likely a decimal comma: noted, so that an error the line runs
        // into can say how it was read.
        if (pos + 1 < text.size() && text[pos] == ',' && IsDigit(text[pos + 1]) && word.Length() > 0 &&
            IsDigit(word.GetAt(word.Length() - 1)) && decimalComma_ < 0 && !InsideParentheses(text, pos))
          decimalComma_ = static_cast<int>(tokens_.size()) - 1;
      }
    }
  } catch (...) {
    // The depth is already 0 after a RecursionExcept and must not become negative.
    if (depth_ > 0) --depth_;
    throw;
  }
  --depth_;
  return continuation;
}

String CommandType::SplitWord(String& line) {
  size_t pos = 0;
  String word = SplitWordAt(line.str(), pos);
  line = pos < line.str().size() ? String(line.str().substr(pos)) : String();
  return word;
}

// Reads the next word from pos on and moves pos behind it. An empty answer means that the text has
// ended or a comment begins; an empty quoted text still has its two quotes.
String CommandType::SplitWordAt(const std::string& s, size_t& pos) {
  const char* seps = separators_.c_str();
  auto isSep = [seps](char c) { return c != 0 && std::string_view(seps).find(c) != std::string_view::npos; };
  size_t i = pos;
  while (i < s.size() && isSep(s[i])) ++i;
  if (i >= s.size()) {
    pos = s.size();
    return String();
  }
  if (s[i] == comment_) {
    pos = s.size();
    commentSeen_ = true;
    return String();
  }
  std::string word;
  size_t j = i;
  char q = s[i];
  // The quotes stay part of the word; inside them separators and the comment character are plain
  // text.
  if (q == '\'' || q == '"') {
    word += q;
    ++j;
    bool closed = false;
    while (j < s.size()) {
      char c = s[j++];
      if (c == '\\') {
        if (j >= s.size()) {
          word += '\\';
          break;
        }
        char e = s[j++];
        switch (e) {
          case 'n':
            word += '\n';
            break;
          case 'r':
            word += '\r';
            break;
          case 't':
            word += '\t';
            break;
          default:
            word += e;
            break;
        }
        continue;
      }
      word += c;
      if (c == q) {
        closed = true;
        break;
      }
    }
    // A missing closing quote is supplied: 'abc becomes 'abc'.
    if (!closed) word += q;
  } else {
    while (j < s.size() && !isSep(s[j]) && s[j] != comment_) word += s[j++];
  }
  // pos stays on the separator, not behind it: Expand looks there for the comma of "1,5".
  pos = j;
  return String(std::move(word));
}

bool CommandType::FindMacro(const String& word, String& contents) {
  if (word.IsEmpty() || !macros_) return false;
  bool hash = word.GetAt(0) == '#';
  if (macros_->HashOnly() && !hash) return false;
  String name = hash ? word.Mid(1, 256) : word;
  if (const String* found = macros_->Find(name)) {
    contents = *found;
    return true;
  }
  // "#" asks for a macro outright, so an unknown name is an error; a plain word that names no
  // macro stays an ordinary word.
  if (hash) throw KWRExcept(MessageText("Macro %s not found", name));
  return false;
}

// The reverse of the quoted branch of SplitWordAt, which reads the result back as the same text in
// quotes: it's becomes 'it\'s'.
String QuotedWord(const String& text) {
  std::string word("'");
  for (char c : text.str()) {
    switch (c) {
      case '\\':
      case '\'':
        word += '\\';
        word += c;
        break;
      case '\n':
        word += "\\n";
        break;
      case '\r':
        word += "\\r";
        break;
      case '\t':
        word += "\\t";
        break;
      default:
        word += c;
    }
  }
  word += '\'';
  return String(std::move(word));
}

String CommandType::Token(int index) const {
  if (index < 0 || index >= TokenCount()) return String();
  return tokens_[static_cast<size_t>(index)];
}

bool CommandType::HasToken(int* index) const {
  int i = index ? *index : index_;
  // The token limit can end the readable part of the line before its last token.
  return i >= 0 && i < TokenCount() && i < tokenLimit_;
}

// Searches from the first token, whatever the index and the limit. The word may be shortened, "si"
// for "size"; the length test keeps longer words out.
int CommandType::FindToken(const char* keyword) const {
  String kw(keyword);
  for (int i = 0; i < TokenCount(); ++i) {
    const String& t = tokens_[static_cast<size_t>(i)];
    if (t.Length() <= kw.Length() && kw.ComparePrefix(t.c_str()) == 0) return i;
  }
  return -1;
}

bool CommandType::IsHelp(const String& word) {
  if (word.str() == "?") return true;
  String lower = word;
  lower.ToLower();
  return lower.str() == "help";
}

void CommandType::SetDefinitionReading(bool on) {
  definitionReading_ = on;
  // Reset on turning off as well, so the mark must be read before that.
  definitionCut_ = false;
}

// A definition being read takes precedence: the cut is noted and the sub-mode is left alone.
// Otherwise the flag makes GetLine leave the sub-mode.
bool CommandType::FileEndedInSubMode() {
  if (definitionReading_) {
    definitionCut_ = true;
    return true;
  }
  if (prefix_.IsEmpty()) return false;
  subModeLeft_ = true;
  return true;
}

void CommandType::LeaveSubModeAtFileEnd() {
  String mode = prefix_;
  mode.ToUpper();
  *this << MessageText(" *** Warning: command file ended in the %s sub-mode; back at the top level", mode) << "\n";
  try {
    ++g_commandLines;
    Execute();
  } catch (const KWRExcept& e) {
    // Reported here and not passed on, so the sub-mode is still left below.
    ReportError(e);
  }
  NoteLineEnded();
  ClearTokens();
  // If the command did not clear the prefix itself, it is cleared here; otherwise it would stand
  // before the next line too.
  if (!prefix_.IsEmpty()) SetCommandPrefix(String(), String());
}

void CommandType::SetCommandPrefix(const String& prefix, const String& prompt) {
  prefix_ = prefix;
  prefixPrompt_ = prompt;
}

namespace {
// Whether `word` is a leading part of the keyword: no longer than it and equal
// to its first characters (case folded unless the switch is on). An empty
// word is a leading part of every keyword.
bool IsLeadingPart(std::string_view keyword, const String& word) {
  size_t n = static_cast<size_t>(word.Length());
  if (n > keyword.size()) return false;
  return String(std::string(keyword.substr(0, n))).Compare(word.c_str()) == 0;
}
}  // namespace

// The list holds keywords parted by blanks, and result is the number, from 1, of the first one
// that starts with the word. Order matters: with "log logfile", "log" gives 1 and "logf" gives 2.
int CommandType::MatchKeyword(const char* list, int& result, int* index) {
  result = 0;
  if (!list) return kConvert;
  int& idx = index ? *index : index_;
  if (idx < 0 || idx >= TokenCount() || idx >= tokenLimit_) return kMissing;
  const String& w = tokens_[static_cast<size_t>(idx)];
  std::string_view all(list);
  // Collects the keywords and fails without moving the index, so that the index still points at
  // the question. Several lists tried on one word add up.
  if (IsHelp(w)) {
    size_t p = 0;
    while (p < all.size()) {
      size_t e = all.find(' ', p);
      if (e == std::string_view::npos) e = all.size();
      if (e > p) helpKeywords_.push_back(String(std::string(all.substr(p, e - p))));
      p = e + 1;
    }
    return kUnrecognized;
  }
  int number = 0;
  size_t p = 0;
  while (p < all.size()) {
    size_t e = all.find(' ', p);
    if (e == std::string_view::npos) e = all.size();
    if (e > p) {
      ++number;
      if (IsLeadingPart(all.substr(p, e - p), w)) {
        // Moved only on a match, so after a failure another list can be tried on the same word.
        ++idx;
        result = number;
        return kOk;
      }
    }
    p = e + 1;
  }
  return kUnrecognized;
}

void CommandType::ShowHelp() {
  // Later duplicates are blanked, not erased, which keeps the order; the loops below skip the
  // blanks.
  auto dedupe = [](std::vector<String>& v) {
    for (size_t i = 0; i < v.size(); ++i)
      for (size_t j = i + 1; j < v.size(); ++j)
        if (!v[i].IsEmpty() && v[j] == v[i]) v[j] = String();
  };
  dedupe(helpLines_);
  dedupe(helpKeywords_);
  for (const String& h : helpLines_)
    if (!h.IsEmpty()) *this << h << "\n";
  bool any = false;
  for (const String& k : helpKeywords_) any = any || !k.IsEmpty();
  if (any) {
    *this << "Checked against keywords..."
          << "\n";
    std::string line;
    for (const String& k : helpKeywords_) {
      if (k.IsEmpty()) continue;
      // Breaks before the line would pass 78 characters, the blank included; a longer keyword gets
      // a line of its own.
      if (!line.empty() && line.size() + 1 + k.str().size() > 78) {
        *this << line << "\n";
        line.clear();
      }
      if (!line.empty()) line += ' ';
      line += k.str();
    }
    if (!line.empty()) *this << line << "\n";
  }
  helpLines_.clear();
  helpKeywords_.clear();
}

void CommandType::ClearMacros() {
  if (script_)
    script_->Clear(*this);
  else if (macros_)
    macros_->Clear();
}

// With a script layer the line goes to its Dispatch; ExecuteGeneral is called here only when there
// is none.
int CommandType::Execute() { return script_ ? script_->Dispatch(*this) : ExecuteGeneral(); }
RangeContext& CommandType::RangeModel() { return CurrentRangeContext(); }

int CommandType::Print() { return script_ ? script_->Print(*this) : PrintGeneral(); }
int CommandType::Set() { return script_ ? script_->Set(*this) : SetGeneral(); }

void CommandType::ResetSources() {
  // Unlike in Execute, the script layer does not replace the base class's part here: LogStream's
  // reset runs in both cases.
  if (script_) script_->ResetSources(*this);
  LogStream::ResetSources();
}
