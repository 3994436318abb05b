// The text tables of SEL PRINT over the structural elements: one family of
// tables per kind of element (and two for every kind), each a header and a
// row block per element, chosen by a 1-based item code (the enums of
// sel_keywords.h). A code outside a family's range prints nothing. The
// rows write numbers in scientific notation with three decimals and leave
// the stream so; the listings put the format back when they end.
#pragma once

#include <ostream>

#include "base/matrix.h"

class BeamSEL;
class CableSEL;
class GeogridSEL;
class LinerSEL;
class PileSEL;
class SEL;
class ShellSEL;

// Every element type: ids, group, connectivity, surface area, density,
// local axes, type, thexp and position.
void PrintSELHeader(std::ostream& os, int code);
void PrintSELRow(const SEL& s, std::ostream& os, int code);
// Every element type: length, volume, nodal forces (translational or
// rotational, in global or element axes) and the finite element's type.
void PrintSELMeasureHeader(std::ostream& os, int code, bool translational, bool global);
void PrintSELMeasureRow(const SEL& s, std::ostream& os, int code, bool translational, bool global);

// Beams and, for these items, piles.
void PrintBeamHeader(std::ostream& os, int code);
void PrintBeamRow(const BeamSEL& s, std::ostream& os, int code);
void PrintPileHeader(std::ostream& os, int code);
void PrintPileRow(const PileSEL& s, std::ostream& os, int code);
void PrintCableHeader(std::ostream& os, int code);
void PrintCableRow(const CableSEL& s, std::ostream& os, int code);

// Shells and, for these items, liners and geogrids: material, thickness,
// pressure, edge tractions and the recovered values. `component` names the
// resultant (1-8: Mx My Mxy Nx Ny Nxy Qx Qy) or the stress component (1-6:
// xx yy zz xy zy zx) of the recovery tables.
void PrintShellHeader(std::ostream& os, int code, int component = 0);
void PrintShellRow(const ShellSEL& s, std::ostream& os, int code, int component = 0);
// The coupling springs of geogrids and liners, node by node, and their
// properties.
void PrintGeogridHeader(std::ostream& os, int code);
void PrintGeogridRow(const GeogridSEL& s, std::ostream& os, int code);
void PrintLinerHeader(std::ostream& os, int code);
void PrintLinerRow(const LinerSEL& s, std::ostream& os, int code);

// The pieces every row is made of.
namespace sel_table {
// Scientific notation, three decimals.
void SetFormat(std::ostream& os);
// The cid in 9 columns and a blank.
void Cid(std::ostream& os, const SEL& s);
// What stands in for the cid on the later lines of an element.
constexpr const char* kIndent = "          ";
// The end of every line: a line end and a flush, so that the console counts
// the line and sees ESC.
void EndLine(std::ostream& os);
// The cid, the value in 11 columns, the end of the line.
void Scalar(std::ostream& os, const SEL& s, double value);
// "(x,y,z)" with each component in 12 columns.
void Vector(std::ostream& os, const Vec3& v);
}  // namespace sel_table
