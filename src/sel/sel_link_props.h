// The springs of links take their values from the elements that use the
// links' nodes: each node averages the values of the elements of one type
// that use it and writes the means into the springs of its link (area,
// stiffness, cohesion and friction of the coupling springs, the tables of
// piles, sliding). Runs when the model is prepared for cycling.
#pragma once

#include <cstdint>

class SELSettings;

// The whole sequence of one element type (3 pile, 4 cable, 5 liner, 6
// geogrid); the other types change nothing.
void AssembleTypeLinks(SELSettings& sels, int32_t type);
// Large strain: which nodes of sliding liners need a link to the zone they
// are in (SELNd::needsLinerLink) and the tolerance of its search
// (SELNd::zoneTolerance).
void MarkLinerSlideNodes(SELSettings& sels);
