// The tables that every kind of structural element has: the common family
// (ids, group, connectivity, surface area, density, axes, type, thexp,
// position) and the measures (length, volume, nodal forces, finite-element
// type), with the pieces the rows of every family are made of.
#include "selcmd/sel_tables.h"

#include <iomanip>

#include "model/group.h"
#include "sel/fem_sel.h"
#include "sel/sel_node.h"
#include "selcmd/sel_keywords.h"

namespace sel_table {

// Writes the tables common to all element types and supplies the small formatting pieces that the
// row functions are built from. A row starts by setting scientific notation with three decimals,
// which stays on the stream, so 0.25 appears as 2.500e-01; widths last for one insertion and are
// set before each value. Then comes the cid, then the values, and each finished line is ended and
// flushed. Headers and rows are chosen by the same item code, and codes outside a family's range
// print nothing. The measures need the finite-element class, so they are read through a cast that
// may fail.
void SetFormat(std::ostream& os) { os << std::scientific << std::setprecision(3); }

// Takes 10 columns in all, which the continuation lines of multi-line rows have to leave blank.
void Cid(std::ostream& os, const SEL& s) { os << std::setw(9) << s.Cid() << " "; }

void EndLine(std::ostream& os) {
  os << "\n";
  os.flush();
}

// Width 11 matches the rulers: a negative value such as -1.234e+03 takes 10 characters, so one
// blank remains.
void Scalar(std::ostream& os, const SEL& s, double value) {
  Cid(os, s);
  os << std::setw(11) << value;
  EndLine(os);
}

void Vector(std::ostream& os, const Vec3& v) {
  // A width lasts only until the next formatted insertion, so nothing may be written between this
  // line and the vector.
  os << std::setw(12);
  WriteVector3(os, v);
}

}  // namespace sel_table

using namespace sel_table;

namespace {

const char* const kIdColumns =
    "   (sel-cid  is the component id of the SEL;\n"
    "    sel-type is the type of the SEL;\n"
    "    sel-id   is the id number of the larger entity (e.g., cable, beam)\n"
    "             of which this SEL is a part)\n"
    " sel-cid   sel-type  sel-id \n"
    "--------- ---------- ------ \n";

// Indexed by item code. The null slots belong to the id and type tables, whose titles
// PrintSELHeader writes itself.
const char* const kCommonHeaders[] = {
    nullptr,
    nullptr,  // id: the columns above
    "Group membership...\n sel-cid    group    \n--------- -------------------- \n",
    "Nodal connectivity...\n sel-cid  num_nodes  conn \n--------- --------- ------\n",
    "Surface area [L^2]...\n sel-cid   surf_area  \n--------- ----------- \n",
    "Density [M/L^3]...\n sel-cid   density   \n--------- ----------- \n",
    "SEL coordinate system... \n sel-cid  axis     x-comp       y-comp       z-comp   \n"
    "--------- ----   -----------  -----------  -----------\n",
    nullptr,  // type: the columns above
    "Thermal expansion coefficient...\n sel-cid     thexp    \n--------- ----------- \n",
    "SEL position (centroid location)... \n"
    "   (If in large-strain mode, based upon current positions of\n"
    "    nodes used by this SEL; otherwise, based upon reference\n"
    "    positions of nodes used by this SEL.)\n"
    " sel-cid      x-comp       y-comp       z-comp   \n"
    "---------   -----------  -----------  -----------\n",
};

// Also indexed by item code; the null slot is handled before the lookup in PrintSELMeasureHeader.
const char* const kMeasureHeaders[] = {
    nullptr,
    "Length...\n sel-cid    length    \n--------- ----------- \n",
    "Volume [L^3]...\n sel-cid    volume    \n--------- ----------- \n",
    nullptr,  // nodal forces: made from the flags
    "Finite-element type...\n sel-cid    fem name  \n--------- ----------- \n",
};

}  // namespace

void PrintSELHeader(std::ostream& os, int code) {
  switch (code) {
    case kCommonId:
      os << "ID numbers...\n" << kIdColumns;
      break;
    case kCommonType:
      os << "Type of SEL...          \n" << kIdColumns;
      break;
    default:
      // There is no null test here: the two codes with empty slots have been taken by the cases
      // above, and the range excludes slot 0.
      if (code >= kCommonId && code <= kCommonPosition) os << kCommonHeaders[code];
      break;
  }
}

void PrintSELRow(const SEL& s, std::ostream& os, int code) {
  if (code < kCommonId || code > kCommonPosition) return;
  SetFormat(os);
  switch (code) {
    case kCommonId:
    case kCommonType:
      Cid(os, s);
      os << std::setw(10) << s.TypeKeyword() << std::setw(7) << s.Id();
      EndLine(os);
      break;
    case kCommonGroup:
      Cid(os, s);
      // c_str() gives both branches the same pointer type. An element outside any group prints
      // NONE.
      os << std::setw(20) << (s.GetGroup() ? s.GetGroup()->Name().c_str() : "NONE");
      EndLine(os);
      break;
    case kCommonConnect:
      Cid(os, s);
      os << std::setw(9) << s.NodeCount() << " ";
      for (int k = 0; k < s.NodeCount(); ++k) {
        // Twenty blanks replace the cid (10) and the node count with its blank (9 + 1), so the ids
        // form one column.
        if (k > 0) os << "                    ";
        // An unset node prints as 0.
        os << std::setw(6) << (s.Node(k) ? s.Node(k)->Id() : 0);
        EndLine(os);
      }
      break;
    case kCommonSurfArea:
      Scalar(os, s, s.ExposedMeasure());
      break;
    case kCommonDensity:
      Scalar(os, s, s.Density());
      break;
    case kCommonLocal: {
      // The first label follows the cid and is 5 characters long; the others carry 10 more blanks
      // in its place, so all three vectors start in column 16.
      static const char* const kLabels[] = {" x': ", "           y': ", "           z': "};
      Cid(os, s);
      for (int axis = 1; axis <= 3; ++axis) {
        os << kLabels[axis - 1];
        Vector(os, s.LocalAxis(axis));
        EndLine(os);
      }
      break;
    }
    case kCommonThexp:
      Scalar(os, s, s.Thexp());
      break;
    // The range check at the top leaves only the position for this branch.
    default: {
      double c[3];
      s.GetPosition(c);
      Cid(os, s);
      Vector(os, Vec3{c[0], c[1], c[2]});
      EndLine(os);
      break;
    }
  }
}

void PrintSELMeasureHeader(std::ostream& os, int code, bool translational, bool global) {
  // Only nodal forces depend on the two flags; the other measures ignore them.
  if (code != kMeasureNForce) {
    if (code >= kMeasureLength && code <= kMeasureElemType) os << kMeasureHeaders[code];
    return;
  }
  os << "Nodal forces " << (translational ? "(translational)" : "(rotational)") << " acting on SEL...\n"
     << "   (expressed in " << (global ? "global" : "SEL local") << " coordinate system)\n"
     << " sel-cid  node-id      x-comp       y-comp       z-comp   \n"
     << "--------- --------   -----------  -----------  -----------\n";
}

void PrintSELMeasureRow(const SEL& s, std::ostream& os, int code, bool translational, bool global) {
  if (code < kMeasureLength || code > kMeasureElemType) return;
  // The pointer form of the cast yields null for an element that is not a FemSEL. Its length and
  // volume then print as zero and its type name as blanks.
  const auto* fem = dynamic_cast<const FemSEL*>(&s);
  SetFormat(os);
  Cid(os, s);
  switch (code) {
    case kMeasureLength:
      // Shells are tested first, so they get the message even when the cast succeeded.
      if (IsShellType(s.Type()))
        os << "Length is not defined for shell-type SELs.";
      else
        os << std::setw(11) << (fem ? fem->Length() : 0.0);
      EndLine(os);
      break;
    case kMeasureVolume:
      os << std::setw(11) << (fem ? fem->Volume() : 0.0);
      EndLine(os);
      break;
    case kMeasureNForce: {
      // Components 1 to 3 are forces and 4 to 6 moments, so the rotational table reads 4, 5 and 6.
      const int first = translational ? 1 : 4;
      for (int k = 1; k <= s.NodeCount(); ++k) {
        if (k > 1) os << kIndent;
        os << std::setw(8) << (s.Node(k - 1) ? s.Node(k - 1)->Id() : 0) << " ";
        // NodalForce counts nodes from 1 while Node() counts from 0. Its last argument asks for
        // local axes, hence the negated flag.
        Vector(os, Vec3{s.NodalForce(first, k, !global), s.NodalForce(first + 1, k, !global),
                        s.NodalForce(first + 2, k, !global)});
        EndLine(os);
      }
      break;
    }
    default:
      // Both the cast and the finite element itself can be null; either way an empty name is
      // padded to 11 blanks.
      os << std::setw(11) << (fem && fem->Fem() ? fem->Fem()->TypeName() : "");
      EndLine(os);
      break;
  }
}
