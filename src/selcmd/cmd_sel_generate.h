// SEL CABLE, BEAM and PILE without a word of change: a straight chain of
// elements laid from a begin point to an end point.
#pragma once

#include <cstdint>

class CommandType;
class SELSettings;

// SEL type [id n] begin x y z end x y z [nseg n]: the chain's end nodes are
// nodes made by this command or nodes of the same structure (id) at those
// points, else new ones; the interior nodes are always new. The new
// elements take the properties of the element of their type with the
// lowest cid and the id (0: one past the highest). A failure part way
// takes back what the command made.
void GenerateLineSELs(CommandType& interp, SELSettings& sels, int32_t type, int32_t id);
