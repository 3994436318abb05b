// Start-up: every subsystem registers its commands on the interpreter levels
// once per process and attaches its sections and participants to each model.
#pragma once

#include <vector>

class Model;

// Every subsystem's once-per-process work: the command words of the
// interpreter levels, the prototypes and the scripting intrinsics. Only the
// first call does anything.
void RegisterSubsystems();
// Every subsystem's part of one model: its save sections, step participants,
// grid listeners and model parts. Once per model.
void AttachSubsystems(Model& model);
// Both, and the empty sections of the subsystems not built yet.
void InstallSubsystems(Model& model);
// The same without the empty sections.
void InstallBuiltSubsystems(Model& model);
// The empty save-file sections of the subsystems not built yet, on every
// such section that no subsystem has installed (a test may install its own).
void InstallAbsentSections(Model& model);
// The sections that only have their empty form so far.
std::vector<const char*> AbsentSectionNames();
