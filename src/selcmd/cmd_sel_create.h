// SEL shellSEL, geogridSEL, linerSEL, beamSEL, pileSEL, cableSEL: one
// structural element of the type on nodes that exist.
#pragma once

#include <cstdint>

class CommandType;
class SELSettings;

// SEL typeSEL [cid n] [id n] nodes i j (three ids for the shell types,
// which also take [elemtype word]): creates the element, lets it take
// the properties of the element of its type with the lowest cid, and
// reports it. Nothing is created when a check fails.
void SELCreateFromNodes(CommandType& interp, SELSettings& sels, int32_t type);
