// The property dumps of the element classes: each class writes its base's
// part first, then a banner of its own and its lines, one property a line,
// in the stream's current number format.
#include <ostream>

#include "base/except.h"
#include "model/group.h"
#include "sel/beam_sel.h"
#include "sel/cable_sel.h"
#include "sel/pile_sel.h"
#include "sel/sel_node.h"
#include "sel/shell_sel.h"

namespace {

// Every line is flushed as it ends.
void EndLine(std::ostream& os) { os << std::endl; }

// The label brings its own padding and sign (": " or " = "); the value goes out through its own
// operator<< with no format set here.
template <class T>
void PropLine(std::ostream& os, const char* label, const T& value) {
  os << label << value;
  EndLine(os);
}

// Puts the node id between label and vector, as in "  force  at node 12 : " followed by the
// components.
void VectorLine(std::ostream& os, const char* label, int32_t nodeId, const Vec3& v) {
  os << label << nodeId << " : ";
  WriteVector3(os, v);
  EndLine(os);
}

}  // namespace

// The root of the chain: a derived class calls its direct base before writing anything itself. A
// pile thus prints the SEL, FemSEL, BeamSEL and PileSEL banners in that order.
void SEL::PrintProps(std::ostream& os) const {
  os << "$$$$$$$$ SEL class properties. . .";
  EndLine(os);
  os << "Properties for a " << TypeKeyword() << " follow:";
  EndLine(os);
  PropLine(os, "               id: ", Id());
  PropLine(os, "              cid: ", Cid());
  // c_str() gives both branches one type, so an element without a group can print "NONE" through
  // the same line.
  PropLine(os, "    part of group: ", GetGroup() ? GetGroup()->Name().c_str() : "NONE");
  os << "     node numbers: (";
  for (int k = 0; k < NodeCount(); ++k) {
    if (k > 0) os << ", ";
    // A missing node prints as 0 and keeps its place, for example (12, 0, 15), so the position in
    // the list still tells the local node number.
    os << (Node(k) ? Node(k)->Id() : 0);
  }
  os << ")";
  EndLine(os);
  PropLine(os, "     surface area: ", ExposedMeasure());
  PropLine(os, "          density: ", Density());
  PropLine(os, "            thexp: ", Thexp());
}

// Adds what the finite elements share: lumped masses, nodal forces and volume, then the dump of
// the attached Fem() object if there is one.
void FemSEL::PrintProps(std::ostream& os) const {
  SEL::PrintProps(os);
  os << "$$$$$$$$ FemSEL class properties. . .";
  EndLine(os);
  PropLine(os, " translational mass at each node: ", NodalMass());
  PropLine(os, "    rotational mass at each node: ", NodalInertia());
  // Six values a node: the force at 6k and the moment at 6k + 3. For the second node (k = 1) these
  // are entries 6-8 and 9-11.
  const double* f = forces_.Values();
  for (int k = 0; k < NodeCount(); ++k) {
    const int32_t id = Node(k) ? Node(k)->Id() : 0;
    VectorLine(os, "  force  at node ", id, Triple(f, 6 * k));
    VectorLine(os, "  moment at node ", id, Triple(f, 6 * k + 3));
  }
  PropLine(os, "    volume: ", Volume());
  if (Fem()) Fem()->PrintProps(os);
}

// Follows the base's part with the pressure and six edge loads, one line each.
void ShellSEL::PrintProps(std::ostream& os) const {
  FemSEL::PrintProps(os);
  os << "$$$$$$$$ ShellSEL class properties. . .";
  EndLine(os);
  PropLine(os, " applied pressure: ", Pressure());
  os << " applied traction: ";
  EndLine(os);
  // The first index is the `along` flag given to EdgeLoad, the second the edge less one; the table
  // must keep that layout or values appear under the wrong label.
  static const char* const kNames[2][3] = {
      {"                   qn1 ", "                   qn2 ", "                   qn3 "},
      {"                   qs1 ", "                   qs2 ", "                   qs3 "}};
  // Edges count from 1 in EdgeLoad but from 0 in the table. The order is qn1, qn2, qn3, then qs1,
  // qs2, qs3.
  for (int along = 0; along <= 1; ++along)
    for (int edge = 1; edge <= 3; ++edge) PropLine(os, kNames[along][edge - 1], EdgeLoad(edge, along != 0));
}

// Prints the whole shell part first, then the three properties of the shear coupling.
void GeogridSEL::PrintProps(std::ostream& os) const {
  ShellSEL::PrintProps(os);
  os << "$$$$$$$$ GeogridSEL class properties. . .";
  EndLine(os);
  PropLine(os, "      stiffness [F / L^3] = ", ShearStiffness());
  PropLine(os, "       cohesion [F / L^2] = ", ShearCohesion());
  PropLine(os, " friction angle [degrees] = ", ShearFriction());
}

void LinerSEL::PrintProps(std::ostream&) const { throw SELExcept("LinerSEL::PrintProps() not implemented."); }

// Pile elements print this part too, through PileSEL::PrintProps, so a line added here also
// appears in their dump.
void BeamSEL::PrintProps(std::ostream& os) const {
  FemSEL::PrintProps(os);
  os << "$$$$$$$$ BeamSEL class properties. . .";
  EndLine(os);
  PropLine(os, " applied y'-directed distributed load: ", LoadY());
  PropLine(os, " applied z'-directed distributed load: ", LoadZ());
  PropLine(os, "                plastic moment = ", Pmoment());
}

// Constants and tables are printed side by side; the table lines show which table is named, not
// the values it yields.
void PileSEL::PrintProps(std::ostream& os) const {
  BeamSEL::PrintProps(os);
  os << "$$$$$$$$ PileSEL class properties. . .";
  EndLine(os);
  PropLine(os, "             exposed perimeter = ", Perimeter());
  PropLine(os, " shear:  stiffness/unit length = ", ShearStiffness());
  PropLine(os, " shear:        coh/unit length = ", ShearCohesion());
  PropLine(os, " shear:         friction angle = ", ShearFriction());
  PropLine(os, " normal:               use_gap = ", OnOffText(NormalGap()));
  PropLine(os, " normal: stiffness/unit length = ", NormalStiffness());
  PropLine(os, " normal:       coh/unit length = ", NormalCohesion());
  PropLine(os, " normal:        friction angle = ", NormalFriction());
  PropLine(os, " shear:  coh/unit length table = ", ShearCohesionTable());
  PropLine(os, " shear:   friction angle table = ", ShearFrictionTable());
  // Written as 1 or 0 so that the stream's boolalpha setting cannot change the text; the rockbolt
  // flag below is treated alike.
  PropLine(os, " shear:     increm. conf. flag = ", ConfiningIncremental() ? 1 : 0);
  PropLine(os, " shear:     conf. stress table = ", ConfiningTable());
  PropLine(os, "                yield strength = ", TensileYield());
  PropLine(os, "        tensile failure strain = ", TensileFailureStrain());
  PropLine(os, "                 rockbolt flag = ", Rockbolt() ? 1 : 0);
}

// Builds directly on FemSEL, so no beam loads or plastic moment appear; the grout lines describe
// the coupling along the cable.
void CableSEL::PrintProps(std::ostream& os) const {
  FemSEL::PrintProps(os);
  os << "$$$$$$$$ CableSEL class properties. . .";
  EndLine(os);
  PropLine(os, "            YTens = ", TensileYield());
  PropLine(os, "            YComp = ", CompressiveYield());
  PropLine(os, "grout: stiff/unit length = ", GroutStiffness());
  PropLine(os, "grout: coh/unit length   = ", GroutCohesion());
  PropLine(os, "grout:    friction angle = ", GroutFriction());
  PropLine(os, "grout: exposed perimeter = ", GroutPerimeter());
}
