// Stress recovery of shells, geogrids and liners: a surface system at each
// node (the mean normal of the elements around it, x following a direction
// the user gives), the stress resultants averaged at the nodes in those
// systems with the transverse shears from the moment gradients, and the
// stresses at a depth through the thickness at the centroid and the nodes.
// Each stage works on the marked shell-type elements and the marked nodes.
#pragma once

#include "base/matrix.h"
#include "base/range.h"
#include "base/string.h"

class SELSettings;

// Each returns false with a short message, or raises SELExcept with the long
// one when `throwOnFail` is set.
bool RecoverSurfaceSystem(SELSettings& sels, const Vec3& surfx, bool throwOnFail, String* message);
bool RecoverSRes(SELSettings& sels, bool throwOnFail, String* message);
// `depthFactor`: the depth as a fraction of half the thickness, + toward z'.
bool RecoverStress(SELSettings& sels, double depthFactor, bool throwOnFail, String* message);

// Clears every mark, then marks the shell-type elements in the range and
// their nodes.
void MarkShellTypeInRange(SELSettings& sels, const Range& range);
