// The save-file sections of the subsystems that are not built yet, as each
// of them writes its section with nothing in it, so that a file written now
// restores when the subsystem exists. Reading accepts only such an empty
// section; anything else in it is the file's read error. When a subsystem
// arrives, its empty form leaves this file for the subsystem's own section.
#include "gui/install_subsystems.h"

#include <array>
#include <vector>

#include "model/model.h"

namespace {

struct AbsentSection {
  const char* name;
  void (*save)(SaveStream&);
  void (*restore)(SaveStream&);
};

// Every subsystem writes its own section now; a subsystem to come puts its
// empty form here until it does.
const std::array<AbsentSection, 0> kAbsent{};

}  // namespace

void InstallAbsentSections(Model& model) {
  SaveSections& sections = model.Sections();
  for (const AbsentSection& a : kAbsent) {
    const SaveSection* section = sections.Find(a.name);
    if (!section || !section->save) sections.Install(a.name, a.save, a.restore);
  }
}

std::vector<const char*> AbsentSectionNames() {
  std::vector<const char*> names;
  for (const AbsentSection& a : kAbsent) names.push_back(a.name);
  return names;
}
