// The zone stress pass of a mechanical step: grid-point velocities become
// strain increments of the overlay tetrahedra, each zone's constitutive model
// turns them into stresses, and the stresses go back to the zone's
// grid-points as forces.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cmodels/model_support.h"

class Model;

// Runs over every zone in list order. Raises "Illegal geometry in zone <id>"
// for a tetrahedron without volume and a model's error text as it is; zones
// done before keep their new stresses and forces. The zones' forces are
// added to the grid-points' sums; with `startSums` the sums of the last step
// are replaced instead (every grid-point's sums are the pass's alone, zero
// where no zone reaches it), which saves zeroing them beforehand.
void ZoneStressPass(Model& model, bool startSums = false, bool sumsWait = false, bool keepVelocities = false);
// With `sumsWait` the pass leaves the sums in the step's packed slots for the
// law of motion, which hands them to the grid-points as it moves them (and
// with `keepVelocities` leaves the new velocities there for the next pass):
// the caller promises that nothing reads or adds grid-point forces in
// between (nor writes velocities before the next pass). Hands sums that still
// wait to the grid-points (all of them, or the slots [begin, end)).
void HandBackStepSums(Model& model);
void HandBackStepSums(Model& model, size_t begin, size_t end);

// How many zone passes have run on several threads in this process.
uint64_t ThreadedZonePasses();

// The instruction-set level of the step's kernels, the same as the models'
// (the baseline x86-64 code, AVX2 or AVX-512, all giving the same bits); the
// highest the processor has by default.
using KernelLevel = cmodels::VectorLevel;
// Chooses the level; false, and the level kept, where the processor lacks it.
bool SetKernelLevel(KernelLevel level);
KernelLevel CurrentKernelLevel();
