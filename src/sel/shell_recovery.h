// Stress recovery of shells, geogrids and liners: a surface system at each
// node (the mean normal of the elements around it, x following a direction
// the user gives), the stress resultants averaged at the nodes in those
// systems with the transverse shears from the moment gradients, and the
// stresses at a depth through the thickness at the centroid and the nodes.
// Each stage works on the marked shell-type elements and the marked nodes.
#pragma once

#include <vector>

#include "base/matrix.h"
#include "base/range.h"
#include "base/string.h"
#include "sel/sel_node.h"

class SELSettings;
class ShellSEL;

// Each returns false with a short message, or raises SELExcept with the long
// one when `throwOnFail` is set.
bool RecoverSurfaceSystem(SELSettings& sels, const Vec3& surfx, bool throwOnFail, String* message);
bool RecoverSRes(SELSettings& sels, bool throwOnFail, String* message);
// `depthFactor`: the depth as a fraction of half the thickness, + toward z'.
bool RecoverStress(SELSettings& sels, double depthFactor, bool throwOnFail, String* message);

// Clears every mark, then marks the shell-type elements in the range and
// their nodes.
void MarkShellTypeInRange(SELSettings& sels, const Range& range);

// A recovery of one element for a look at its values (a history sample)
// changes what the user's last SEL RECOVER left and the marks the user set.
// The keeper takes the marks of every element and node, the element's
// recovered values and its nodes' surface systems and resultants, and puts
// them back when it goes.
class RecoveryKeeper {
 public:
  RecoveryKeeper(SELSettings& sels, ShellSEL& shell);
  ~RecoveryKeeper();
  RecoveryKeeper(const RecoveryKeeper&) = delete;
  RecoveryKeeper& operator=(const RecoveryKeeper&) = delete;

 private:
  struct NodeState {
    SELNd* node = nullptr;
    bool surfaceValid = false;
    Vec3 axes[3];
    DofVector resultants;
  };
  SELSettings& sels_;
  ShellSEL& shell_;
  std::vector<bool> elementMarks_;
  std::vector<bool> nodeMarks_;
  std::vector<NodeState> nodes_;
  uint8_t resultantsValid_ = 0;
  uint8_t stressesValid_ = 0;
  double qx_ = 0.0;
  double qy_ = 0.0;
  Vec stresses_;
  double depthFactor_ = 0.0;
};
