/*
 * Writes and reads a save file as a fixed sequence of named sections, each handled by operations
 * that its owner installs. Owners install first; SaveAll or RestoreAll then walks the table in
 * order, and RemapAll follows a restore to settle pointers. A check value after each section shows
 * at once when reading has lost its place.
 */
#include "model/save_sections.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "base/except.h"
#include "base/savestream.h"
#include "model/restore_fields.h"

void ReadCheckValue(SaveStream& s) {
  // Files older than 312 hold no check value, so nothing may be read from the stream.
  if (FileVersion() < 312) return;
  if (s.ReadU32() != kSaveCheckValue) throw QJExcept("Error reading save file (checkbit mismatch).");
}

namespace {
SaveSection Section(const char* name, int32_t since = 0, int32_t checkSince = 312) {
  SaveSection section{};
  section.name = name;
  section.since = since;
  section.checkSince = checkSince;
  return section;
}
}  // namespace

// The order of the file. Structural elements came with program version 16;
// the particles' check value and the zone-face section with 316.
SaveSections::SaveSections(Model& model)
    : model_(model), sections_{Section("tables"),          Section("generate"),
                               Section("groups"),          Section("grid-points"),
                               Section("zones"),           Section("structures", 16),
                               Section("apply"),           Section("histories"),
                               Section("views"),           Section("interfaces"),
                               Section("attach"),          Section("water"),
                               Section("ranges"),          Section("particles", 0, 316),
                               Section("zone faces", 316), Section("settings"),
                               Section("modules")} {}

void SaveSections::InstallOps(const char* name, SectionOp<SaveStream> save, SectionOp<SaveStream> restore,
                              SectionOp<> remap, SectionOp<> clear) {
  for (SaveSection& section : sections_) {
    if (std::strcmp(section.name, name) != 0) continue;
    // Installing the same four operations again is harmless; a different set for an owned section
    // is an error.
    const bool same =
        section.save == save && section.restore == restore && section.remap == remap && section.clear == clear;
    if (same) return;  // the same owner again
    // Only save or restore marks a section as owned. One with just remap or clear can still be
    // replaced.
    if (section.save || section.restore)
      throw std::logic_error(std::string("save-file section installed twice: ") + name);
    section.save = save;
    section.restore = restore;
    section.remap = remap;
    section.clear = clear;
    return;
  }
  throw std::logic_error(std::string("no save-file section named ") + name);
}

void SaveSections::InstallUnownedOps(const char* name, SectionOp<SaveStream> save, SectionOp<SaveStream> restore,
                                     SectionOp<> remap, SectionOp<> clear) {
  const SaveSection& section = Owned(name);
  // A fallback that gives way to an existing owner. Owners must come first: one installing
  // different operations after the fallback meets the "installed twice" error.
  if (!section.save && !section.restore) InstallOps(name, save, restore, remap, clear);
}

const SaveSection* SaveSections::Find(const char* name) const {
  // Names must match exactly, as in "zone faces" with a space but "grid-points" with a hyphen.
  for (const SaveSection& section : sections_)
    if (std::strcmp(section.name, name) == 0) return &section;
  return nullptr;
}

const SaveSection& SaveSections::Owned(const char* name) const {
  const SaveSection* section = Find(name);
  if (!section) throw std::logic_error(std::string("no save-file section named ") + name);
  return *section;
}

void SaveSections::SaveAll(SaveStream& s) const {
  for (const SaveSection& section : sections_) {
    if (!section.save) throw std::logic_error(std::string("save-file section without owner: ") + section.name);
    section.save(model_, s);
    s.WriteU32(kSaveCheckValue);
  }
}

void SaveSections::RestoreAll(SaveStream& s, int32_t fileVersion) const {
  for (const SaveSection& section : sections_) {
    // A section newer than the file was never written, so it is skipped without touching the
    // stream.
    if (fileVersion < section.since) continue;
    if (!section.restore) throw std::logic_error(std::string("save-file section without owner: ") + section.name);
    section.restore(model_, s);
    // A file of version 314 has a check value after "zones" but none after "particles", which
    // needs 316. ReadCheckValue also tests FileVersion(), so fileVersion must be that same
    // version.
    if (fileVersion >= section.checkSince) ReadCheckValue(s);
  }
}

void SaveSections::RemapAll() const {
  for (const SaveSection& section : sections_)
    if (section.remap) section.remap(model_);
}

void SaveSections::Clear(const char* name) const {
  // An unknown name throws, while a section without a clear operation is left alone.
  if (const SectionOp<>& clear = Owned(name).clear) clear(model_);
}
