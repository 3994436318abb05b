// The generators of whole structures. SEL CABLE, BEAM and PILE without a
// word of change: a straight chain of elements laid from a begin point to an
// end point. SEL SHELL, GEOGRID and LINER without one: triangles over the
// exposed faces of the zone grid.
#pragma once

#include <cstdint>
#include <vector>

#include "base/matrix.h"

class CommandType;
class Range;
class SEL;
class SELNd;
class SELSettings;
class Zone;

// SEL type [id n] begin x y z end x y z [nseg n]: the chain's end nodes are
// nodes made by this command or nodes of the same structure (id) at those
// points, else new ones; the interior nodes are always new. The new
// elements take the properties of the element of their type with the
// lowest cid and the id (0: one past the highest). A failure part way
// takes back what the command made.
void GenerateLineSELs(CommandType& interp, SELSettings& sels, int32_t type, int32_t id);

// SEL type [id n] [crossdiag] [group name] [elemtype word] [range ...]:
// every face of a non-null zone (of the group) that borders empty space, a
// null zone (or a zone outside the group) and whose centroid lies in the
// range is covered with two triangles (four around a centre node with
// crossdiag; one on a three-cornered face). Nodes at the face corners are
// shared with this command's own and with those of the structure (id). A
// failure part way takes back what the command made.
void GenerateShellTypeSELs(CommandType& interp, SELSettings& sels, const Range& range, int32_t type, int32_t id);

// The mean of the four corners of a zone face.
Vec3 ZoneFaceCentroid(const Zone& zone, int face);
// The triangles of a face on corner nodes a, b, c, d (d null on a
// three-cornered face) and an optional centre node e: (a, c, b) and (c, a,
// d); around a centre (a, e, b), (d, e, a), (c, e, d), (b, e, c). Each new
// element (next free cid, id 0, the shell finite element `shellType`) is
// appended to `made` and marked. Returns how many were made.
int CreateShellSELsOnQuad(SELSettings& sels, SELNd* a, SELNd* b, SELNd* c, SELNd* d, SELNd* e, int32_t type,
                          int32_t shellType, std::vector<SEL*>& made);
