// The node tables of SEL PRINT NODE: a header per item and one row (or, for
// the axes, three lines) per node.
#include <iomanip>
#include <ostream>

#include "sel/sel_link.h"
#include "sel/sel_node.h"

namespace {

// Heads each item that prints one vector a row. PrintRow fills the rows below it with Vector.
const char* const kVectorColumns =
    " node-id      x-comp       y-comp       z-comp   \n---------   -----------  -----------  -----------\n";
// Like kVectorColumns, with an extra column for the axis label, since each node takes three lines
// here.
const char* const kAxesColumns =
    " node-id  axis     x-comp       y-comp       z-comp   \n---------"
    " ----   -----------  -----------  -----------\n";
const char* const kNodeLocalNote = "   (expressed in terms of node-local coordinate system)\n";

// The flag is the same `first` that PrintRow hands to Part(), so the title and the numbers under
// it speak of the same half.
const char* Half(bool translational) { return translational ? "(translational)" : "(rotational)"; }

// "   (expressed in terms of global/node-local coordinate system)".
void FrameNote(std::ostream& os, bool local) {
  os << "   (expressed in terms of " << (local ? "node-local" : "global") << " coordinate system)\n";
}

// The width holds for one output only and so is set for each component. In PrintRow's format a
// value such as -1.234e+05 takes 10 characters, which leaves two spaces between columns.
void Vector(std::ostream& os, const Vec3& v) {
  os << std::setw(12) << v.x << std::setw(12) << v.y << std::setw(12) << v.z;
}

// The first label continues the line on which PrintRow wrote the id; the other two carry blanks in
// its place. Id, space and " x': " make 9 + 1 + 5 = 15 characters, as many as the 11 blanks and
// "y': " of the next line, so the numbers line up. Every axis ends its own line.
void Axes(std::ostream& os, const Vec3 (&axes)[3]) {
  static const char* const kLabel[3] = {" x': ", "           y': ", "           z': "};
  for (int i = 0; i < 3; ++i) {
    os << kLabel[i];
    Vector(os, axes[i]);
    os << "\n";
  }
}

}  // namespace

// The item numbers must stay in step with the switch in PrintRow. `first` picks one of two
// variants (translational or rotational, current or reference, force or moment), and `local`
// matters for items 4, 5 and 7 only.
void SELNd::PrintHeader(std::ostream& os, int item, bool first, bool local) {
  switch (item) {
    case 1:
      os << "Local-damping factor at NODE...\n node-id    factor \n--------- ----------\n";
      break;
    case 2:
      // The frame is fixed for masses, as for stiffnesses below: `local` has no say, and PrintRow
      // prints the stored vector without conversion.
      os << "Mass " << Half(first) << " at NODE...\n" << kNodeLocalNote << kVectorColumns;
      break;
    case 3:
      os << "Position " << (first ? "(current)" : "(reference)") << " of NODE...\n"
         << "   (expressed in terms of global coordinate system)\n"
         << kVectorColumns;
      break;
    case 4:
      os << "Displacement " << Half(first) << " accumulated at NODE...\n";
      FrameNote(os, local);
      os << kVectorColumns;
      break;
    case 5:
      os << "Velocity " << Half(first) << " of NODE...\n";
      FrameNote(os, local);
      os << kVectorColumns;
      break;
    case 6:
      // Loads may be given in either frame node by node, so the frame is a column of the row
      // instead of a note in the header.
      os << "Point load " << (first ? "(force)" : "(moment)") << " acting on NODE...\n"
         << "   (in terms of global or node-local system)\n"
         << " node-id      x-comp       y-comp       z-comp       system   \n"
         << "---------   -----------  -----------  -----------  -----------\n";
      break;
    case 7:
      os << "Out-of-balance force " << Half(first) << " acting on NODE...\n";
      FrameNote(os, local);
      os << kVectorColumns;
      break;
    case 8:
      os << "Fixity state of node-local coordinate system...\n"
         << "   ( free: will be set by SELs that use the node,\n"
         << "    fixed: will not be modified automatically)\n\n"
         << " node-id  state \n--------- ------\n";
      break;
    case 9:
      os << "Node-local coordinate system... \n" << kAxesColumns;
      break;
    case 10:
      os << "Velocity fixity conditions at node ...\n"
         << "   (in terms of node-local system directions)\n"
         << "     (Slaved conditions arise from rigid attachment conditions.\n"
         << "      DOFs that are slaved cannot be FIXed.)\n"
         << " node-id  x  y  z  xr yr zr \n--------- -- -- -- -- -- -- \n";
      break;
    case 11:
      os << "Stiffness " << Half(first) << " at NODE...\n" << kNodeLocalNote << kVectorColumns;
      break;
    case 12:
      os << "Link associated with NODE...\n   (Each node can have only one link.)\n"
         << " node-id    link-id  \n---------  ---------\n";
      break;
    case 13:
      os << "Surface coordinate system used during stress recovery...\n" << kAxesColumns;
      break;
    default:
      break;
  }
  os.flush();
}

// An item outside 1-13 leaves before the id is written, matching the header, which prints nothing
// for it.
void SELNd::PrintRow(std::ostream& os, int item, bool first, bool local) const {
  if (item < 1 || item > 13) return;
  // Unlike a width, these two settings stay on the stream after the row is done.
  os << std::scientific << std::setprecision(3);
  os << std::setw(9) << id_ << " ";
  switch (item) {
    case 1:
      os << std::setw(10) << localDamping_;
      break;
    case 2:
      Vector(os, mass_.Part(first));
      break;
    case 3:
      Vector(os, first ? current_ : reference_);
      break;
    case 4:
      Vector(os, GetDisp(local).Part(first));
      break;
    case 5:
      Vector(os, GetVel(local).Part(first));
      break;
    case 6:
      // Force and moment are tested separately, so a node that has only one of them gets the text,
      // not zeros, in the other table.
      if (HasApplied(first)) {
        Vector(os, applied_.Part(first));
        os << std::setw(13) << (ApplyGlobal() ? "global" : "node-local");
      } else {
        os << " no applied " << (first ? "(force)" : "(moment)") << " condition";
      }
      break;
    case 7:
      Vector(os, GetFob(local).Part(first));
      break;
    case 8:
      os << (LocalFix() ? "fixed" : "free");
      break;
    case 9:
      // Axes has already ended the last line; going on to the common end would add a blank one.
      Axes(os, {GetLsysAxis(1), GetLsysAxis(2), GetLsysAxis(3)});
      os.flush();
      return;
    case 10:
      // Slaved is asked first, so a DOF that is both slaved and fixed shows "*". The six marks,
      // three characters each, follow the columns x y z xr yr zr.
      for (int d = 1; d <= 6; ++d) os << (IsSlaved(d) ? "*  " : IsFixed(d) ? "+  " : "-  ");
      break;
    case 11:
      Vector(os, stiffness_.Part(first));
      break;
    case 12:
      if (link_)
        os << std::setw(10) << link_->Id();
      else
        os << std::setw(10) << "no link";
      break;
    case 13:
      // Tested before any surface axis is asked for. The id already stands on the line, so the
      // message follows it and ends the row.
      if (!SurfaceValid()) {
        os << "Surface system not valid, to set: SEL RECOVER SURFACE...\n";
        os.flush();
        return;
      }
      Axes(os, {GetSsysAxis(1), GetSsysAxis(2), GetSsysAxis(3)});
      os.flush();
      return;
    default:
      break;
  }
  os << "\n";
  os.flush();
}
