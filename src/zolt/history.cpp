/*
 * Measures the values of a list of histories at given steps, keeps them as binary records in a
 * temporary file and reads them back as rows. Sample appends one record per call to the store;
 * FirstSample and NextSample walk the records through ReadRecord, which leaves the values in the
 * histories, and copy them into the selection that DumpTable and WriteTable print. The entries of
 * a record carry no history number: entry i belongs to list position i, so the order of the list
 * must hold as long as the store does. The read position is shared by the whole module, so only
 * one walk can run at a time, and it must begin with FirstSample. Save and Restore carry both the
 * list and the raw records.
 */
#include "zolt/history.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <ostream>

#include "base/command.h"
#include "base/message.h"
#include "base/savestream.h"
#include "base/stream.h"

// Sample copies step, count and values with memcpy and Save streams those bytes unchanged, while
// Restore reads the record heads back with ReadU32.
static_assert(std::endian::native == std::endian::little, "the sample store is written in memory order");

HistoryNotFound::HistoryNotFound(int64_t number)
    : QJExcept(MessageText("History %s does not exist", IntToString(static_cast<int32_t>(number)))) {}

// ---------------------------------------------------------------------------
// History

void History::Save(SaveStream& s) const {
  // Restore reads the same fields in the same order and widths; a change here needs its match
  // there, and older save files must still be readable.
  s.WriteU8(active);
  SaveString(s, name);
  s.WriteU32(id);
  s.WriteU32(number);
  s.WriteU32(minStep);
  s.WriteU32(maxStep);
  s.WriteU32(static_cast<uint32_t>(firstRecord));
  s.WriteF64(minValue);
  s.WriteF64(maxValue);
}

void History::Restore(SaveStream& s) {
  active = s.ReadFlag();
  RestoreString(s, name);
  id = s.ReadU32();
  number = s.ReadU32();
  minStep = s.ReadU32();
  maxStep = s.ReadU32();
  firstRecord = s.ReadU32();
  minValue = s.ReadF64();
  maxValue = s.ReadF64();
}

// ---------------------------------------------------------------------------
// SampleStore

void SampleStore::Open() {
  // Opening again drops the old samples: Close gives back the old descriptor before fd_ is
  // overwritten.
  Close();
  // An unset and an empty TMPDIR both lead to /tmp. mkstemp then replaces the six X in place, so
  // path must be a writable string.
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/KWRXXXXXX";
  fd_ = mkstemp(path.data());
  if (fd_ < 0) throw KWRExcept(MessageText("Unable to open file %s", path.c_str()));
  // The name goes at once, but the file lives on until its descriptor is closed. It therefore
  // disappears even when the program ends without calling Close.
  unlink(path.c_str());
  end_ = flushed_ = 0;
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  readBuffer_.clear();
  readStart_ = 0;
}

void SampleStore::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  end_ = flushed_ = 0;
  buffer_.clear();
  // With an empty read buffer no offset falls inside its window, so readStart_ may keep its old
  // value here.
  readBuffer_.clear();
}

// Writes the buffered bytes at flushed_, the file length so far. pwrite may take only part of
// them, so the loop goes on from done. flushed_ moves only after the last byte is out: when a
// write throws, the buffer and its file offset still belong together.
void SampleStore::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = pwrite(fd_, buffer_.data() + done, buffer_.size() - done, static_cast<off_t>(flushed_ + done));
    if (n <= 0) throw KWRExcept("Error writing file History");
    done += static_cast<size_t>(n);
  }
  flushed_ += buffer_.size();
  buffer_.clear();
}

// Copies a range that may lie partly in the file and partly in the write buffer. With flushed_
// 100, end_ 130 and an empty read buffer, 20 bytes from offset 90 take bytes 90 to 99 through the
// read buffer, and a further pass takes the other 10 from the start of buffer_.
void SampleStore::Read(uint64_t offset, void* data, size_t count) {
  auto* out = static_cast<unsigned char*>(data);
  if (offset + count > end_) throw KWRExcept("Error reading file History");
  while (count > 0) {
    if (offset >= flushed_) {  // still in the write buffer
      std::memcpy(out, buffer_.data() + (offset - flushed_), count);
      return;
    }
    // The read buffer is a window of the file starting at readStart_. A miss moves the window to
    // begin at the wanted offset, which suits reading forward through the records. Its size is
    // bounded by flushed_, since later bytes are not in the file yet.
    if (offset < readStart_ || offset >= readStart_ + readBuffer_.size()) {
      readBuffer_.resize(static_cast<size_t>(std::min<uint64_t>(kBufferSize, flushed_ - offset)));
      size_t done = 0;
      while (done < readBuffer_.size()) {
        const ssize_t n =
            pread(fd_, readBuffer_.data() + done, readBuffer_.size() - done, static_cast<off_t>(offset + done));
        if (n <= 0) throw KWRExcept("Error reading file History");
        done += static_cast<size_t>(n);
      }
      readStart_ = offset;
    }
    const size_t at = static_cast<size_t>(offset - readStart_);
    const size_t n = std::min(count, readBuffer_.size() - at);
    std::memcpy(out, readBuffer_.data() + at, n);
    out += n;
    offset += n;
    count -= n;
  }
}

// ---------------------------------------------------------------------------
// HistoryModule: the list and sampling

History& HistoryModule::Add(std::unique_ptr<History> history) {
  // A number set in the history itself goes before presetId. The preset serves one call only: it
  // is cleared when the number is refused as well as when the history is added.
  uint32_t number = history->id ? history->id : presetId;
  if (number != 0) {
    if (FindById(number)) {
      presetId = 0;
      throw QJExcept(MessageText("History %s already exists", UIntToString(number)));
    }
  } else {
    // The smallest number no history has, one of 1 .. count + 1, found in
    // one pass: asking the list number by number made thousands of
    // histories take minutes.
    std::vector<bool> taken(list_.size() + 2);
    // Numbers too large for the table are passed over, as they cannot fill a place in 1 .. count +
    // 1. For the numbers 1, 2 and 4 the table has five places, 0 to 4, and the search stops at 3.
    for (const auto& h : list_)
      if (h->id < taken.size()) taken[h->id] = true;
    // The search cannot run off the table: count histories can take at most count of the count + 1
    // places looked at.
    for (number = 1; taken[number]; ++number) {
    }
  }
  history->id = number;
  list_.push_back(std::move(history));
  // The position in the list, counted from 1 and taken after the push. It is what FindByNumber
  // looks up, and differs from the id once ids are chosen freely.
  list_.back()->number = Count();
  presetId = 0;
  return *list_.back();
}

History* HistoryModule::FindById(uint32_t id) const {
  for (const auto& h : list_)
    if (h->id == id) return h.get();
  return nullptr;
}

History* HistoryModule::FindByNumber(int32_t number) const {
  // Positions start at 1. The test for less than 1 comes first, so that the cast never sees a
  // negative number.
  if (number < 1 || static_cast<uint32_t>(number) > Count()) return nullptr;
  return list_[static_cast<size_t>(number - 1)].get();
}

// A history may run a script function whose commands make, list, purge or
// delete histories. The values are measured first into a record of their
// own: a history made meanwhile has none in this record, a purge leaves
// this record the first of a new store, and after a delete there is no
// record to write.
void HistoryModule::Sample(uint32_t step) {
  // Fixed before measuring: histories that a script adds meanwhile lie past this count and get no
  // entry, and the record size stays right.
  const uint32_t count = Count();
  const uint64_t clears = clears_;
  // The buffer is borrowed, so that a sampling run inside this one (a
  // script's STEP) cannot write into it.
  std::vector<unsigned char> record;
  record.swap(sample_);
  // A record is the step and the count, 4 bytes each, then 9 bytes per history: a flag and a
  // double. Three histories make 8 + 27 = 35 bytes.
  record.resize(8 + size_t{9} * count);
  unsigned char* p = record.data();
  std::memcpy(p, &step, 4);
  std::memcpy(p + 4, &count, 4);
  p += 8;
  for (uint32_t i = 0; i < count; ++i) {
    History& h = *list_[i];
    // An inactive history still takes its entry, with flag 0, so that later entries keep their
    // positions. The flag is read after Measure: a history switched off by its own measuring is
    // stored as having no value.
    const double v = h.active ? h.Measure() : 0.0;
    // After a Clear the reference h and the list positions are gone, so this test must come before
    // anything else touches them.
    if (clears_ != clears) return;
    *p = h.active;
    std::memcpy(p + 1, &v, 8);
    p += 9;
  }
  // Opened only now, because a Purge during measuring closes the store. The offset is likewise
  // taken after measuring, as a nested run may have appended its own record.
  if (!store_.IsOpen()) store_.Open();
  const uint64_t offset = store_.End();
  p = record.data() + 8;
  for (uint32_t i = 0; i < count; ++i, p += 9) {
    History& h = *list_[i];
    if (*p) {
      double v;
      std::memcpy(&v, p + 1, 8);
      h.minStep = std::min(h.minStep, step);
      h.maxStep = std::max(h.maxStep, step);
      // The limits start at 1e20 and -1e20; the first value that is a
      // number sets both, so that one past 1e20 counts as the smallest.
      const bool none = h.minValue > h.maxValue && !std::isnan(v);
      if (v <= h.minValue || none) h.minValue = v;
      if (v >= h.maxValue) h.maxValue = v;
    }
    // Kept as offset + 1, so that 0 can mean that no record holds this history yet. The record at
    // byte 0 gives 1.
    if (h.firstRecord == 0) h.firstRecord = offset + 1;
  }
  store_.Append(record.data(), record.size());
  record.swap(sample_);
}

// Only switches histories off, never on. They stay in the list, since taking one out would shift
// the entries of all records already stored.
void HistoryModule::UpdateActive() {
  for (const auto& h : list_)
    if (!h->IsValid()) h->active = 0;
}

void HistoryModule::ObjectDeleted(const void* object) {
  // Every history drops its reference first; UpdateActive then asks IsValid about the new state.
  for (const auto& h : list_) h->Forget(object);
  UpdateActive();
}

// The callbacks run once the list is empty, so that what holds histories
// (the history graphs) finds none of them left.
void HistoryModule::Clear() {
  // Tells a Sample that is still measuring that its histories no longer exist.
  ++clears_;
  list_.clear();
  store_.Close();
  readPos_ = 0;
  presetId = 0;
  for (auto* cb : callbacks_)
    if (cb) cb();
}

// Drops the samples but keeps the histories. The next Sample opens a new store. clears_ is left
// alone, because the list positions that a running Sample uses are still good.
void HistoryModule::Purge() {
  store_.Close();
  readPos_ = 0;
  for (const auto& h : list_) h->ResetLimits();
}

// Fills every slot that is still empty, not just one, and leaves callbacks already set. Clear then
// calls this one once for each slot it filled.
void HistoryModule::SetDefaultCallback(void (*callback)()) {
  for (auto*& cb : callbacks_)
    if (!cb) cb = callback;
}

// ---------------------------------------------------------------------------
// Reading the samples back

void HistoryModule::ReadRecord() {
  // readPos_ must stand at the head of a record; nothing in the data marks where one begins.
  uint32_t head[2];
  store_.Read(readPos_, head, 8);
  readPos_ += 8;
  recordStep_ = head[0];
  const uint32_t count = head[1];
  // A record made before some histories were added has fewer entries than the list. Those
  // histories get no value below, rather than the one left from the record before.
  const uint32_t known = std::min(count, Count());
  if (known > 0) {
    record_.resize(size_t{9} * known);
    store_.Read(readPos_, record_.data(), record_.size());
  }
  for (uint32_t i = 0; i < Count(); ++i) {
    History& h = *list_[i];
    if (i < known) {
      h.hasValue = record_[size_t{9} * i];
      std::memcpy(&h.value, &record_[size_t{9} * i + 1], 8);
    } else {
      h.hasValue = 0;
      h.value = 0.0;
    }
  }
  // Moves on by the count in the record, not by the entries used, so that the next head is found
  // even when some entries were left unread.
  readPos_ += uint64_t{9} * count;
}

bool HistoryModule::FirstSample(HistorySelection& sel) {
  if (!store_.IsOpen()) return false;
  // From the earliest first record of the histories shown; none, nothing.
  // A fixed start of byte 1,000,000,000 began a larger store's reading in
  // the middle of a record.
  readPos_ = store_.End();
  // A history without a record has 0 as its first record, and 0 - 1 wraps to the largest unsigned
  // value, which the minimum passes over. If no history has one, the position stays at the end and
  // NextSample returns false.
  for (const auto& e : sel.entries)
    if (e.history) readPos_ = std::min(readPos_, e.history->firstRecord - 1);
  acceptedCount_ = 0;
  return NextSample(sel);
}

bool HistoryModule::NextSample(HistorySelection& sel) {
  for (;;) {
    if (readPos_ >= store_.End()) return false;
    ReadRecord();
    // Both ends of the step range belong to it.
    if (recordStep_ < sel.begin || recordStep_ > sel.end) continue;
    // A row without an x value is dropped before it is counted, so it does not use up a place in
    // the skip count.
    if (sel.versus && sel.versus->hasValue != 1) continue;
    ++acceptedCount_;
    // Takes the first accepted record and then each skip-th one: a skip of 3 gives records 1, 4
    // and 7. A skip of 0 or 1 takes them all, and the test for it also keeps the remainder from
    // dividing by 0.
    if (sel.skip <= 1 || acceptedCount_ == 1 || (acceptedCount_ - 1) % sel.skip == 0) break;
  }
  if (sel.versus) {
    sel.x = sel.versus->value;
    sel.xHasValue = sel.versus->hasValue;
  } else {
    sel.x = static_cast<double>(recordStep_);
    sel.xHasValue = 1;
  }
  if (sel.versusReversed) sel.x = -sel.x;
  for (auto& e : sel.entries) {
    e.hasValue = e.history->hasValue;
    e.value = e.reversed ? -e.history->value : e.history->value;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The selection phrase

namespace {
enum class SelectionWord { kVs, kXMinimum, kXMaximum, kYMaximum, kYMinimum, kBegin, kEnd, kSkip, kNew };
const KeywordTable<SelectionWord> kSelectionWords{{"vs", SelectionWord::kVs},
                                                  {"xminimum", SelectionWord::kXMinimum},
                                                  {"xmaximum", SelectionWord::kXMaximum},
                                                  {"ymaximum", SelectionWord::kYMaximum},
                                                  {"yminimum", SelectionWord::kYMinimum},
                                                  {"begin", SelectionWord::kBegin},
                                                  {"end", SelectionWord::kEnd},
                                                  {"skip", SelectionWord::kSkip},
                                                  {"new", SelectionWord::kNew}};
}  // namespace

// Reads one clause: a history number, or a keyword with its value. Numbers add entries in the
// order given, while a repeated keyword replaces the earlier setting. Returns 0 when a clause was
// used, else the code of the failed match.
int HistorySelection::ParseClause(CommandType& interp, HistoryModule& module) {
  int32_t n = 0;
  if (interp.CheckInteger(&n) == CommandType::kOk) {
    // A minus sign asks for the history with its values negated: -5 is history 5 reversed. The
    // absolute value is taken in 64 bits because that of -2147483648 does not fit in 32.
    History* h = module.FindById(static_cast<uint32_t>(std::abs(static_cast<int64_t>(n))));
    if (!h) throw HistoryNotFound(std::abs(static_cast<int64_t>(n)));
    entries.push_back({static_cast<uint8_t>(n < 0), 0, h, 0.0, 0});
    return 0;
  }
  SelectionWord word = SelectionWord::kVs;
  const int at = interp.TokenIndex();
  const int r = interp.MatchKeyword(kSelectionWords, word);
  if (r != CommandType::kOk) {
    // The word is given back unread, so that the caller can try it as one of its own or report it.
    interp.TokenIndex() = at;
    return r;
  }
  // A step or a count of records: a negative one would wrap.
  auto steps = [&interp] {
    int32_t n = 0;
    if (const int code = interp.CheckNonNegInt(&n)) interp.ThrowParamError(code);
    return static_cast<uint32_t>(n);
  };
  auto limit = [&](double automatic) {
    int w = 0;
    if (interp.MatchKeyword("automatic slave", w) == CommandType::kOk) return automatic;
    return interp.GetReal();
  };
  switch (word) {
    case SelectionWord::kVs: {
      int w = 0;
      if (interp.MatchKeyword("step cycle ", w) == CommandType::kOk) {
        // Without a versus history NextSample puts the step on the x axis. The reversal is cleared
        // too, or an earlier reversed history would leave the steps negated.
        versus = nullptr;
        versusReversed = 0;
        break;
      }
      const int32_t v = interp.GetInt();
      History* h = module.FindById(static_cast<uint32_t>(std::abs(static_cast<int64_t>(v))));
      if (!h) throw HistoryNotFound(std::abs(static_cast<int64_t>(v)));
      versus = h;
      versusReversed = v < 0;
      break;
    }
    case SelectionWord::kXMinimum:
      xminimum = limit(-1e20);
      break;
    case SelectionWord::kXMaximum:
      xmaximum = limit(1e20);
      break;
    case SelectionWord::kYMaximum:
      ymaximum = limit(1e20);
      break;
    case SelectionWord::kYMinimum:
      yminimum = limit(-1e20);
      break;
    case SelectionWord::kBegin:
      begin = steps();
      break;
    case SelectionWord::kEnd:
      end = steps();
      break;
    case SelectionWord::kSkip:
      skip = steps();
      break;
    case SelectionWord::kNew:
      // Acts at its place in the phrase: clauses before it are subject to the reset, those after
      // it build on the result.
      Reset();
      break;
  }
  return 0;
}

int HistorySelection::Parse(CommandType& interp, HistoryModule& module) {
  for (;;) {
    const int r = ParseClause(interp, module);
    // Running out of words is the normal end of the phrase. Any other code means a word that is no
    // clause, and goes to the caller, who may know it; ParseToEnd makes it an error.
    if (r == CommandType::kMissing) return 0;
    if (r != 0) return r;
  }
}

void HistorySelection::ParseToEnd(CommandType& interp, HistoryModule& module) {
  const int r = Parse(interp, module);
  if (r != 0) interp.ThrowParamError(r);
}

String HistorySelection::XLabel() const {
  if (!versus) return String("Step");
  String s = UIntToString(versus->id).str() + " " + versus->name.str();
  return versusReversed ? String("Rev " + s.str()) : s;
}

String HistorySelection::EntryLabel(size_t i) const {
  const Entry& e = entries[i];
  std::string s = UIntToString(e.history->id).str() + " " + e.history->name.str();
  return e.reversed ? String("Rev " + s) : String(s);
}

// ---------------------------------------------------------------------------
// Output

namespace {

// Cuts or pads to exactly 12, the width of the dashes and of the numbers, so that the columns line
// up.
std::string Fit12(const String& s) {
  std::string t = s.str().substr(0, 12);
  t.resize(12, ' ');
  return t;
}

}  // namespace

void HistoryModule::DumpTable(CommandType& interp, HistorySelection& sel) {
  PageGuard guard(interp);
  FormatKeeper keep(interp);
  std::string header = Fit12(sel.XLabel()) + " ";
  for (size_t i = 0; i < sel.entries.size(); ++i) header += Fit12(sel.EntryLabel(i)) + " ";
  header += "\n------------ ";
  for (size_t i = 0; i < sel.entries.size(); ++i) header += "------------ ";
  header += "\n";
  interp << header;
  interp.SetPageHeader(String(header));
  interp << std::scientific << std::setprecision(4) << std::right;
  // The row is finished before the escape key is looked at, so a stopped listing ends on a whole
  // line.
  for (bool more = FirstSample(sel); more; more = NextSample(sel)) {
    if (!sel.xHasValue) continue;
    interp << std::setw(12) << sel.x << " ";
    for (const auto& e : sel.entries) {
      if (e.hasValue)
        interp << std::setw(12) << e.value << " ";
      else
        interp << "             ";
    }
    interp << "\n";
    if (interp.EscPressed()) break;
  }
  interp.flush();
}

void HistoryModule::WriteTable(std::ostream& os, HistorySelection& sel) {
  auto label = [](const String& s) { return s.str().substr(0, 12); };
  os << std::right << std::setw(12) << label(sel.XLabel()) << " ";
  for (size_t i = 0; i < sel.entries.size(); ++i) os << std::setw(12) << label(sel.EntryLabel(i)) << " ";
  os << "\n------------ ";
  for (size_t i = 0; i < sel.entries.size(); ++i) os << "------------ ";
  os << "\n";
  // Numbers as %12.4g; formatted into one buffer that goes out in large writes.
  std::string text;
  // Rows gather in 64 KiB of text. It is written out once it passes 65,536 - 4,096 = 61,440 bytes,
  // which leaves room for another row of ordinary width; a wider row just makes the string grow.
  text.reserve(size_t{1} << 16);
  auto number = [&text](double v) {
    char digits[32];
    // Four digits always fit the column: even -1.235e-100 takes only 11 of the 12 places.
    const auto r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::general, 4);
    const size_t n = static_cast<size_t>(r.ptr - digits);
    if (n < 12) text.append(12 - n, ' ');
    text.append(digits, n);
    text += ' ';
  };
  // The steps are whole numbers and written whole: with 4 digits the steps
  // from 10,000 on ran together (10,001 to 10,004 were all "1e+04").
  auto step = [&text](double v) {
    char digits[32];
    const auto r = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(v));
    const size_t n = static_cast<size_t>(r.ptr - digits);
    if (n < 12) text.append(12 - n, ' ');
    text.append(digits, n);
    text += ' ';
  };
  for (bool more = FirstSample(sel); more; more = NextSample(sel)) {
    if (!sel.xHasValue) continue;
    // Only the values of a history go through the 4-digit format; sel.x is a step when there is no
    // versus history.
    if (sel.versus)
      number(sel.x);
    else
      step(sel.x);
    for (const auto& e : sel.entries) {
      if (e.hasValue)
        number(e.value);
      else
        text += "             ";
    }
    text += '\n';
    if (text.size() > (size_t{1} << 16) - 4096) {
      os.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  // Writes what is left below the limit, which for a short table is all of its rows.
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void HistoryModule::PrintList(CommandType& interp) {
  PageGuard guard(interp);
  FormatKeeper keep(interp);
  const char* header =
      " ID  Name                             Position\n"
      "---- -------------------------------  ------------ ------------ ------------\n";
  interp << header;
  interp.SetPageHeader(String(header));
  interp << std::scientific << std::setprecision(4);
  for (const auto& h : list_) {
    interp << std::right << std::setw(4) << h->id << " " << std::left << std::setw(30) << h->name.str().substr(0, 30)
           << " " << std::right;
    double p[3];
    if (h->GetPosition(p))
      interp << "            (" << p[0] << "," << p[1] << "," << p[2] << ")";
    else if (h->Gone())
      interp << "            (deleted: no longer sampled)";
    interp << "\n";
    if (interp.EscPressed()) break;
  }
  interp.flush();
}

void HistoryModule::PrintLimits(CommandType& interp) {
  PageGuard guard(interp);
  FormatKeeper keep(interp);
  const char* header =
      " ID  Name                           MinStep MaxStep  Min. Value   Max. Value\n"
      "---- ------------------------------ ------- ------- ------------ ------------\n";
  interp << header;
  interp.SetPageHeader(String(header));
  interp << std::scientific;
  // A history that has taken no value yet shows its starting limits, with the minimum above the
  // maximum.
  for (const auto& h : list_) {
    interp << std::right << std::setw(4) << h->id << " " << std::left << std::setw(30) << h->name.str().substr(0, 30)
           << " " << std::right << std::setw(7) << h->minStep << " " << std::setw(7) << h->maxStep << " "
           << std::setprecision(4) << std::setw(12) << h->minValue << " " << std::setw(12) << h->maxValue << "\n";
    if (interp.EscPressed()) break;
  }
  interp.flush();
}

// ---------------------------------------------------------------------------
// Save and restore

void HistoryModule::Save(SaveStream& s) const {
  s.WriteU32(Count());
  for (const auto& h : list_) {
    s.WriteU32(h->TypeCode());
    h->Save(s);
  }
  const uint64_t total = store_.IsOpen() ? store_.End() : 0;
  s.WriteU32(static_cast<uint32_t>(total));
  // Restore reads the total as well, and with 0 looks for no records.
  if (total == 0) return;
  std::vector<unsigned char> chunk;
  for (uint64_t at = 0; at < total;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(uint64_t{1} << 16, total - at));
    chunk.resize(n);
    // Reading moves the store's read buffer, hence the cast. Read also serves bytes still in the
    // write buffer, so nothing has to be flushed first.
    const_cast<SampleStore&>(store_).Read(at, chunk.data(), n);
    s.Write(chunk.data(), n);
    at += n;
  }
}

void HistoryModule::Restore(SaveStream& s, int32_t fileVersion) {
  Clear();
  const uint32_t count = s.ReadU32();
  // Each history takes at least the 4 bytes of its type code, so a count too large for the data is
  // caught before the loop.
  s.CheckAvailable(uint64_t{4} * count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t code = s.ReadU32();
    std::unique_ptr<History> h = Create(code);
    // An unknown type code cannot be skipped, because the length of its data is unknown. The next
    // line counts on ReadFailure not returning.
    if (!h) s.ReadFailure();
    h->Restore(s);
    h->saveIndex = i + 1;
    // Added directly and not through Add, which would give out positions anew and refuse or choose
    // ids; both come from the file.
    list_.push_back(std::move(h));
  }
  store_.Open();
  const uint32_t total = s.ReadU32();
  // Up to version 18 the total counts 12 bytes per entry, though 9 are read in either case. A
  // record of two histories counts as 8 + 24 = 32 there and as 8 + 18 = 26 later.
  const uint64_t perEntry = fileVersion <= 18 ? 12 : 9;
  uint64_t consumed = 0;
  std::vector<unsigned char> entries;
  while (consumed < total) {
    uint32_t head[2];
    head[0] = s.ReadU32();
    head[1] = s.ReadU32();
    s.CheckAvailable(uint64_t{9} * head[1]);
    store_.Append(head, 8);
    entries.resize(size_t{9} * head[1]);
    if (!entries.empty()) s.Read(entries.data(), entries.size());
    for (uint32_t i = 0; i < head[1]; ++i)
      if (entries[size_t{9} * i] > 1) s.ReadFailure();
    store_.Append(entries.data(), entries.size());
    consumed += 8 + perEntry * head[1];
  }
  // The loop also ends when the last record runs past the total, which shows that the counts and
  // the total do not agree.
  if (consumed != total) s.ReadFailure();
}

void HistoryModule::RemapPointers() {
  for (const auto& h : list_) h->RemapPointers();
}

// Index 0 stands for no history, here and in IndexOf, which is the reverse of this lookup.
History* HistoryModule::GetByIndex(uint32_t index) const {
  if (index == 0 || index > Count()) return nullptr;
  return list_[index - 1].get();
}

uint32_t HistoryModule::IndexOf(const History* history) const {
  for (size_t i = 0; i < list_.size(); ++i)
    if (list_[i].get() == history) return static_cast<uint32_t>(i + 1);
  return 0;
}
