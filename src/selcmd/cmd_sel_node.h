// SEL NODE: creating nodes one by one, and the settings of the nodes in a
// range (applied loads, fixity, initial values, local damping, node-local
// axes) in both forms of the command.
#pragma once

#include <cstdint>

class CommandType;
class ModelInterpreter;
class Range;
class SELNd;
class SELSettings;

// SEL NODE [id n | cid n] x y z.
void SELCreateNode(CommandType& interp, SELSettings& sels);

// The settings; each reads the rest of the command (the range phrase is
// already taken off it).
void SELNodeLocal(CommandType& interp, SELSettings& sels, const Range& range);
void SELNodeLdamp(CommandType& interp, SELSettings& sels, const Range& range);
void SELNodeApply(CommandType& interp, SELSettings& sels, const Range& range);
void SELNodeApplyV2(CommandType& interp, SELSettings& sels, const Range& range);
void SELNodeFix(CommandType& interp, SELSettings& sels, const Range& range, bool fix);
void SELNodeFixV2(CommandType& interp, SELSettings& sels, const Range& range, bool fix);
void SELNodeInit(CommandType& interp, SELSettings& sels, const Range& range);
void SELNodeInitV2(CommandType& interp, SELSettings& sels, const Range& range);

// The node-local DOF (1-6) whose axis lies within half a degree of the
// global direction of the DOF, with whether it points the opposite way;
// 0 when no axis does.
int MapGlobalDofToLocal(int dof, const SELNd& node, bool* reversed);

// Every element of the type links its marked nodes to the zones that hold
// them; the marks of their nodes are cleared.
void CreateZoneLinksOfType(CommandType& interp, SELSettings& sels, int32_t type);
