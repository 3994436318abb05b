// The sections of the whole-model save file that follow the interpreter
// state, in the order of the file. Each section is written, read, turned
// back into pointers and cleared (NEW) by the subsystem that owns its data;
// the model owns the grid's sections and the subsystems above it install
// theirs at start-up. A subsystem that is not built yet has its empty form
// installed in its place, so every file written today restores tomorrow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Model;
class SaveStream;

// The check value that follows every section of the save file.
constexpr uint32_t kSaveCheckValue = 0x4995CDD1;
// Reads the check value of a file that has them (program version 312 on):
// "Error reading save file (checkbit mismatch)." when it differs.
void ReadCheckValue(SaveStream& stream);

// One operation of a section's owner. It is given the model whose file is
// written or read; an owner that keeps its state where the current model
// finds it may leave the model out.
template <class... Args>
class SectionOp {
 public:
  using OfModel = void (*)(Model&, Args&...);
  using OfCurrent = void (*)(Args&...);
  SectionOp() = default;
  SectionOp(std::nullptr_t) {}
  SectionOp(OfModel op) : ofModel_(op) {}
  SectionOp(OfCurrent op) : ofCurrent_(op) {}
  explicit operator bool() const { return ofModel_ || ofCurrent_; }
  bool operator==(const SectionOp&) const = default;
  bool operator==(std::nullptr_t) const { return !*this; }
  void operator()(Model& model, Args&... args) const {
    if (ofModel_)
      ofModel_(model, args...);
    else if (ofCurrent_)
      ofCurrent_(args...);
  }

 private:
  OfModel ofModel_ = nullptr;
  OfCurrent ofCurrent_ = nullptr;
};

struct SaveSection {
  const char* name;
  int32_t since = 0;         // the first file version that has the section
  int32_t checkSince = 312;  // the first file version with a check value after it
  SectionOp<SaveStream> save;
  SectionOp<SaveStream> restore;
  // Once every section is read: saved indices back into pointers.
  SectionOp<> remap;
  // NEW: the section's objects deleted and its settings at their defaults.
  SectionOp<> clear;
};

class SaveSections {
 public:
  // The sections in the order of the file, without owners, of the model
  // that the owners' operations are given.
  explicit SaveSections(Model& model);

  // The owner's operations of a section. A name that is not in the table,
  // or a section that has another owner already, is a programming error and
  // fails at start-up; installing the same owner again changes nothing.
  void Install(const char* name, void (*save)(Model&, SaveStream&), void (*restore)(Model&, SaveStream&),
               void (*remap)(Model&) = nullptr, void (*clear)(Model&) = nullptr) {
    InstallOps(name, save, restore, remap, clear);
  }
  void Install(const char* name, void (*save)(SaveStream&), void (*restore)(SaveStream&), void (*remap)() = nullptr,
               void (*clear)() = nullptr) {
    InstallOps(name, save, restore, remap, clear);
  }
  // The same, except that a section the model was given another owner for
  // (a test's stand-in) keeps that owner.
  void InstallUnowned(const char* name, void (*save)(Model&, SaveStream&), void (*restore)(Model&, SaveStream&),
                      void (*remap)(Model&) = nullptr, void (*clear)(Model&) = nullptr) {
    InstallUnownedOps(name, save, restore, remap, clear);
  }
  void InstallUnowned(const char* name, void (*save)(SaveStream&), void (*restore)(SaveStream&),
                      void (*remap)() = nullptr, void (*clear)() = nullptr) {
    InstallUnownedOps(name, save, restore, remap, clear);
  }
  const std::vector<SaveSection>& List() const { return sections_; }
  const SaveSection* Find(const char* name) const;

  // Every section followed by the check value.
  void SaveAll(SaveStream& stream) const;
  // Every section that a file of that program version has, with the check
  // values the version has.
  void RestoreAll(SaveStream& stream, int32_t fileVersion) const;
  // Every owner's remapping, in the order of the file.
  void RemapAll() const;
  // NEW of one section (nothing when its owner keeps nothing to clear).
  void Clear(const char* name) const;

 private:
  void InstallOps(const char* name, SectionOp<SaveStream> save, SectionOp<SaveStream> restore, SectionOp<> remap,
                  SectionOp<> clear);
  void InstallUnownedOps(const char* name, SectionOp<SaveStream> save, SectionOp<SaveStream> restore, SectionOp<> remap,
                         SectionOp<> clear);
  const SaveSection& Owned(const char* name) const;
  Model& model_;
  std::vector<SaveSection> sections_;
};

// The grid model's own sections: groups, grid-points, zones, ranges, zone
// faces, settings and modules.
void InstallGridSections(SaveSections& sections);
