// The tables of beams, piles and cables: their properties, loads, end
// forces, yield states and axial force and stress, and the coupling springs
// of piles and the grout of cables on their nodes' links.
#include <iomanip>

#include "base/stream.h"
#include "sel/beam_sel.h"
#include "sel/cable_sel.h"
#include "sel/pile_sel.h"
#include "sel/sel_node.h"
#include "selcmd/sel_keywords.h"
#include "selcmd/sel_tables.h"

using namespace sel_table;

namespace {

// PrintBeamHeader indexes this list with the BeamItem code itself, and those codes start at 1, so
// slot 0 is a null placeholder. The strings must keep the order of the enum: kBeamPmoment is 8 and
// has to find the plastic moment heading in slot 8. A new item needs its string at the matching
// place and kBeamItems moved to the new last code, because that bound is the only check made
// before the lookup.
const char* const kBeamHeaders[] = {
    nullptr,
    "Young's modulus...\n sel-cid     emod    \n--------- -----------\n",
    "Poisson's ratio...\n sel-cid      nu     \n--------- -----------\n",
    "Cross-sectional area...\n sel-cid    xcarea   \n--------- -----------\n",
    "Polar moment of inertia...\n sel-cid      xcj    \n--------- -----------\n",
    "Second moment w.r.t. SEL y-axis...\n sel-cid     xciy    \n--------- -----------\n",
    "Second moment w.r.t. SEL z-axis...\n sel-cid     xciz    \n--------- -----------\n",
    "Y-direction of SEL system...\n"
    "   (expressed as unit vector in global system)\n"
    " sel-cid      x-comp       y-comp       z-comp   \n"
    "---------   -----------  -----------  -----------\n",
    "Plastic moment capacity...\n sel-cid    pmoment  \n--------- -----------\n",
    "Applied uniform distributed load [F/L]...\n"
    "   (acting in y and z directions of SEL system)\n"
    " sel-cid      y-dir        z-dir    \n"
    "---------  -----------  ----------- \n",
    "Force vector acting at ends of each SEL. . .\n"
    "   (expressed in SEL local system)\n"
    " sel-cid   node        Fx           Fy           Fz     \n"
    "--------- ------   -----------  -----------  -----------\n",
    "Moment vector acting at ends of each SEL. . .\n"
    "   (expressed in SEL local system)\n"
    " sel-cid   node        Mx           My           Mz     \n"
    "--------- ------   -----------  -----------  -----------\n",
};

// Same indexing as the beam list, by PileItem from 1 to kPileItems (24). Most entries are several
// literals that the compiler joins, so the comma after each entry matters: without it two headings
// merge and every later code prints the heading of the item after it.
const char* const kPileHeaders[] = {
    nullptr,
    "Shear coupling spring cohesion (force per unit length) [F/L]...\n sel-cid    cs_scoh  \n--------- -----------\n",
    "Shear coupling spring friction angle [degrees]...\n sel-cid   cs_sfric  \n--------- -----------\n",
    "Shear coupling spring stiffness per unit length [F/L^2]...\n sel-cid     cs_sk   \n--------- -----------\n",
    "Normal coupling spring cohesion (force per unit length) [F/L]...\n sel-cid    cs_ncoh  \n--------- -----------\n",
    "Normal coupling spring friction angle [degrees]...\n sel-cid   cs_nfric  \n--------- -----------\n",
    "Normal coupling spring stiffness per unit length [F/L^2]...\n sel-cid     cs_nk   \n--------- -----------\n",
    "Normal coupling spring gap-use flag [on/off]...\n sel-cid    cs_ngap  \n--------- -----------\n",
    "Exposed perimeter [L]...\n sel-cid      per    \n--------- -----------\n",
    "Shear direction cohesive strength table number...\n sel-cid      value  \n--------- -----------\n",
    "Shear direction friction angle table number...\n sel-cid      value  \n--------- -----------\n",
    "Shear direction incremental confining stress flag...\n sel-cid     value   \n--------- -----------\n",
    "Shear direction confining stress factor table number...\n sel-cid     value   \n--------- -----------\n",
    "Axial yield strength (force units)...\n sel-cid     value   \n--------- -----------\n",
    "Tensile failure strain (non-dimensional)...\n"
    "   (Also     'pl-ax': plastic axial strain,\n"
    "         'pl-rot2N1': plastic bending rotation, dir. 2 node 1,\n"
    "         'pl-rot3N1': plastic bending rotation, dir. 3 node 1,\n"
    "         'pl-rot2N2': plastic bending rotation, dir. 2 node 2,\n"
    "         'pl-rot3N2': plastic bending rotation, dir. 3 node 2,\n"
    "            'failed': rockbolt element failed in tension)\n"
    " sel-cid   tfstrain  \n--------- -----------\n",
    "Rockbolt flag (activates rockbolt logic) [on/off]...\n sel-cid     value   \n--------- -----------\n",
    "Large-strain sliding flag [on/off]...\n sel-cid    sliding  \n--------- -----------\n",
    "Large-strain sliding tolerance...\n sel-cid   slide_tol \n--------- -----------\n",
    "Stress in normal coupling springs [F/L^2]...\n"
    "   (acting on pile in direction normal to pile surface;\n"
    "    positive/negative: separation/overlap;\n"
    "    direction given as unit vector in global system)\n"
    " sel-cid   node     nstress       x-comp       y-comp       z-comp   \n"
    "--------- ------  -----------   -----------  -----------  -----------\n",
    "Stress in shear coupling springs [F/L^2]...\n"
    "   (positive: acting at node in positive avg. axial-dir,\n"
    "    negative: acting at node in negative avg. axial-dir;\n"
    "    direc. of spring force acting on pile given as unit vector in global system)\n"
    " sel-cid   node     sstress       x-comp       y-comp       z-comp   \n"
    "--------- ------  -----------   -----------  -----------  -----------\n",
    "Displacement in normal coupling springs [L]...\n"
    "   (spring oriented in direction normal to pile surface;\n"
    "    positive/negative: separation/overlap;\n"
    "    direc. of spring force acting on pile given as unit vector in global system)\n"
    " sel-cid   node      ndisp        x-comp       y-comp       z-comp   \n"
    "--------- ------  -----------   -----------  -----------  -----------\n",
    "Displacement in shear coupling springs [L]...\n"
    "   (spring oriented parallel with pile axis;\n"
    "    positive/negative wrt avg. axial-dir of pile;\n"
    "    direc. of spring force acting on pile given as unit vector in global system)\n"
    " sel-cid   node      ndisp        x-comp       y-comp       z-comp   \n"
    "--------- ------  -----------   -----------  -----------  -----------\n",
    "Yield state and gap of normal coupling springs...\n"
    "   (no: never yielded, now: yielding, past: yielded in past;\n"
    "    gap (rectanglular shape) in pile cross-sectional y'z'-plane;\n"
    "    gap is always being tracked but only used if gap-use flag is On.\n"
    "                  yield  gap-use                          gap                        \n"
    " sel-cid   node   state   flag      (+)y'-dir    (-)y'-dir    (+)z'-dir    (-)z'-dir \n"
    "--------- ------ ------- -------   -----------  -----------  -----------  -----------\n",
    "Yield state of shear coupling springs...\n"
    "   (no: never yielded, now: yielding, past: yielded in past)\n"
    " sel-cid   node   state \n--------- ------ -------\n",
    "Effective confining stress acting at coupling springs... [F/L^2]...\n"
    "   (stress acting in plane perpendicular to pile axis;\n"
    "    principal values in this plane are sig1 and sig2;\n"
    "    effective confining stress is 0.5*(sig1 + sig2);\n"
    "    negative value is compressing the pile)\n"
    " sel-cid   node       sig1        sig2   \n"
    "--------- ------  ----------- -----------\n",
};

// Indexed by CableItem from 1 to kCableItems (18). The rulers of dashes also fix the column widths
// that PrintCableRow has to keep: 11 for a single value after the cid, 6 for a node id. Change a
// heading and its row together.
const char* const kCableHeaders[] = {
    nullptr,
    "Tensile yield strength [F]...\n sel-cid   ytension  \n--------- -----------\n",
    "Compressive yield strength [F]...\n sel-cid     ycomp   \n--------- -----------\n",
    "Grout stiffness per unit length [F/L^2]...\n sel-cid     gr_k    \n--------- -----------\n",
    "Grout cohesive strength (force) per unit length [F/L]...\n sel-cid    gr_coh \n--------- -----------\n",
    "Grout friction angle [degrees]...\n sel-cid    gr_fric  \n--------- -----------\n",
    "Grout exposed perimeter [L]...\n sel-cid    gr_per   \n--------- -----------\n",
    "Young's modulus [F/L^2]...\n sel-cid     emod    \n--------- -----------\n",
    "Cross-sectional area [L^2]...\n sel-cid    xcarea   \n--------- -----------\n",
    "Large-strain sliding flag [on/off]...\n sel-cid    sliding  \n--------- -----------\n",
    "Large-strain sliding tolerance...\n sel-cid   slide_tol \n--------- -----------\n",
    "Yield state in tension...\n"
    "   (no: never yielded, now: yielding, past: yielded in past)\n"
    " sel-cid     state   \n--------- -----------\n",
    "Yield state in compression...\n"
    "   (no: never yielded, now: yielding, past: yielded in past)\n"
    " sel-cid     state   \n--------- -----------\n",
    "Axial force (average of two end forces) in cableSELs...\n"
    "   (positive: tension, negative: compression)\n"
    " sel-cid     force   \n--------- -----------\n",
    "Axial stress (average of two end stresses) in cableSELs [F/L^2]...\n"
    "   (positive: tension, negative: compression)\n"
    " sel-cid    stress   \n--------- -----------\n",
    "Stress in grout (shear coupling springs) [F/L^2]...\n"
    "   (positive: acting at node in positive avg. axial-dir,\n"
    "   (negative: acting at node in negative avg. axial-dir)\n"
    "    direc. of spring force acting on cable given as unit vector in global system)\n"
    " sel-cid   node      stress       x-comp       y-comp       z-comp   \n"
    "--------- ------  -----------   -----------  -----------  -----------\n",
    "Displacement in grout (shear coupling springs) [L]...\n"
    "   (spring oriented parallel with cable axis;\n"
    "    positive/negative wrt avg. axial-dir of cable;\n"
    "    direc. of spring force acting on cable given as unit vector in global system)\n"
    " sel-cid   node      disp         x-comp       y-comp       z-comp   \n"
    "--------- ------  -----------   -----------  -----------  -----------\n",
    "Yield state of grout...\n"
    "   (no: never yielded, now: yielding, past: yielded in past)\n"
    " sel-cid   node   state \n--------- ------ -------\n",
    "Effective confining stress acting on grout [F/L^2]...\n"
    "   (stress acting in plane perpendicular to cable axis;\n"
    "    principal values in this plane are sig1 and sig2;\n"
    "    effective confining stress is 0.5*(sig1 + sig2);\n"
    "    negative value is compression)\n"
    " sel-cid   node     conf_str \n"
    "--------- ------  -----------\n",
};

// "On" or "Off" in 11 columns after the cid.
void Flag(std::ostream& os, const SEL& s, bool on) {
  Cid(os, s);
  os << std::setw(11) << OnOffText(on);
  EndLine(os);
}

// A whole number (a table number, a 0/1 flag) in 11 columns after the cid.
void Whole(std::ostream& os, const SEL& s, int32_t value) {
  Cid(os, s);
  // The width holds for this one insertion only, as always with setw. A table number of 0 is
  // printed as 0, not left blank.
  os << std::setw(11) << value;
  EndLine(os);
}

// k counts from 0, unlike the end numbers 1 and 2 used by the row writers. An end without a node
// gives 0, so the row is still written and its columns stay in place.
int NodeId(const SEL& s, int k) { return s.Node(k) ? s.Node(k)->Id() : 0; }

// One line per end node: the cid on the first, the node id, then what the
// writer adds for end node 1 or 2.
template <class Write>
void PerNode(std::ostream& os, const SEL& s, Write&& write) {
  // The loop counts ends from 1 because the writers pass that number straight on to the spring
  // queries, while NodeId counts from 0. End 1 therefore asks for NodeId(s, 0) and end 2 for
  // NodeId(s, 1).
  for (int end = 1; end <= 2; ++end) {
    if (end == 1)
      Cid(os, s);
    else
      os << kIndent;
    os << std::setw(6) << NodeId(s, end - 1) << " ";
    // The writer adds only its own columns. It must not end the line, since EndLine follows here
    // for both ends.
    write(end);
    EndLine(os);
  }
}

// A spring value and its direction.
void ValueAndDirection(std::ostream& os, double value, const Vec3& direction) {
  // The value carries the sign explained in the heading, and the direction is a separate vector
  // supplied by the caller. Both must be asked for the same node.
  os << std::setw(12) << value << " ";
  Vector(os, direction);
}

}  // namespace

// A code outside 1 to kBeamItems prints nothing. PrintBeamRow applies the same bounds, so a bad
// code gives neither a heading nor rows.
void PrintBeamHeader(std::ostream& os, int code) {
  if (code >= 1 && code <= kBeamItems) os << kBeamHeaders[code];
}

// Writes the row block of one element for the item whose heading PrintBeamHeader wrote. That is
// one line for a property, and two lines, one per end node, for forces and moments. The section
// and elastic values come from the finite element, the plastic moment, loads and end actions from
// the structural element.
void PrintBeamRow(const BeamSEL& s, std::ostream& os, int code) {
  if (code < 1 || code > kBeamItems) return;
  const BeamFEM& fem = s.Beam();
  SetFormat(os);
  switch (code) {
    case kBeamEmod:
      Scalar(os, s, fem.E());
      break;
    case kBeamNu:
      Scalar(os, s, fem.Nu());
      break;
    case kBeamXcArea:
      Scalar(os, s, fem.XcArea());
      break;
    case kBeamXcJ:
      Scalar(os, s, fem.J());
      break;
    case kBeamXcIy:
      Scalar(os, s, fem.Iy());
      break;
    case kBeamXcIz:
      Scalar(os, s, fem.Iz());
      break;
    case kBeamYDirection:
      Cid(os, s);
      // Axis 2 is the y-axis of the element system, so axes are counted from 1 here.
      Vector(os, fem.GetLsysAxis(2));
      EndLine(os);
      break;
    case kBeamPmoment:
      Scalar(os, s, s.Pmoment());
      break;
    case kBeamApply:
      Cid(os, s);
      os << std::setw(12) << s.LoadY() << " " << std::setw(12) << s.LoadZ();
      EndLine(os);
      break;
    // After the range check and the cases above, only kBeamForce and kBeamMoment can arrive here.
    // A new item without a case of its own would also land here and be printed as moments.
    default: {
      // The member's end actions in its own axes: end 1 negated, end 2 as held.
      const int first = code == kBeamForce ? 1 : 4;
      // The layout is that of PerNode, but with two blanks after the node id instead of one. The
      // beam headings leave three blanks between the node and the first value: two written here
      // and one from an 11-column value set in 12. PerNode would put the numbers one column too
      // far left.
      for (int end = 1; end <= 2; ++end) {
        if (end == 1)
          Cid(os, s);
        else
          os << kIndent;
        os << std::setw(6) << NodeId(s, end - 1) << "  ";
        // End actions are numbered 1 to 3 for the forces and 4 to 6 for the moments. With
        // kBeamForce first is 1 and d runs 1, 2, 3 under Fx, Fy, Fz; with kBeamMoment it runs 4,
        // 5, 6 under Mx, My, Mz.
        for (int d = first; d < first + 3; ++d) {
          if (d > first) os << " ";
          os << std::setw(12) << s.EndForce(d, end);
        }
        EndLine(os);
      }
      break;
    }
  }
}

void PrintPileHeader(std::ostream& os, int code) {
  if (code >= 1 && code <= kPileItems) os << kPileHeaders[code];
}

// Handles only the pile's own items. The beam items of a pile are not known here; their codes
// overlap with these (1 is kBeamEmod there and kPileScoh here), so a code must go to the row
// writer that belongs to the selector that produced it.
void PrintPileRow(const PileSEL& s, std::ostream& os, int code) {
  if (code < 1 || code > kPileItems) return;
  SetFormat(os);
  switch (code) {
    case kPileScoh:
      Scalar(os, s, s.ShearCohesion());
      break;
    case kPileSfric:
      Scalar(os, s, s.ShearFriction());
      break;
    case kPileSk:
      Scalar(os, s, s.ShearStiffness());
      break;
    case kPileNcoh:
      Scalar(os, s, s.NormalCohesion());
      break;
    case kPileNfric:
      Scalar(os, s, s.NormalFriction());
      break;
    case kPileNk:
      Scalar(os, s, s.NormalStiffness());
      break;
    case kPileNgap:
      Flag(os, s, s.NormalGap());
      break;
    case kPilePerimeter:
      Scalar(os, s, s.Perimeter());
      break;
    case kPileSctable:
      Whole(os, s, s.ShearCohesionTable());
      break;
    case kPileSftable:
      Whole(os, s, s.ShearFrictionTable());
      break;
    case kPileCfIncremental:
      // Printed as 1 or 0, whereas the gap, rockbolt and sliding flags go through Flag and read as
      // words.
      Whole(os, s, s.ConfiningIncremental() ? 1 : 0);
      break;
    case kPileCftable:
      Whole(os, s, s.ConfiningTable());
      break;
    case kPileTyield:
      Scalar(os, s, s.TensileYield());
      break;
    case kPileTfstrain:
      // Only the failure strain has a width; the rest follow their labels.
      Cid(os, s);
      // This line holds the axial value and the two rotations of node 1. The labels count
      // directions by number, so the y rotation goes under rot2 and the z rotation under rot3.
      // Values after the first take their natural width, so these columns do not line up between
      // elements.
      os << std::setw(11) << s.TensileFailureStrain() << " pl-ax " << s.RockboltValue(PileSEL::kPlasticElongation)
         << " pl-rot2N1 " << s.RockboltValue(PileSEL::kRotationY1) << " pl-rot3N1 "
         << s.RockboltValue(PileSEL::kRotationZ1);
      EndLine(os);
      // The blanks stand in for the cid and strain columns, so the node 2 rotations start below
      // the labels of the first line. One element thus takes two lines, and the failed flag is a
      // plain 1 or 0.
      os << "                     "
         << " pl-rot2N2 " << s.RockboltValue(PileSEL::kRotationY2) << " pl-rot3N2 "
         << s.RockboltValue(PileSEL::kRotationZ2) << " failed " << (s.Failed() ? "1" : "0");
      EndLine(os);
      break;
    case kPileRockbolt:
      Flag(os, s, s.Rockbolt());
      break;
    case kPileSlide:
      Flag(os, s, s.Slide());
      break;
    case kPileSlideTol:
      Scalar(os, s, s.SlideTolerance());
      break;
    case kPileStressNormal:
    case kPileStressShear:
    case kPileDispNormal:
    case kPileDispShear: {
      // Two flags split the four codes: normal picks the spring, stress picks the quantity.
      // kPileDispShear gives false and false and so reads CSDisp(false, node). A fifth table sent
      // to this branch would need both tests extended.
      const bool normal = code == kPileStressNormal || code == kPileDispNormal;
      const bool stress = code == kPileStressNormal || code == kPileStressShear;
      // The direction is the one of the spring stress for the displacement tables too, because
      // their headings promise the direction of the spring force acting on the pile. PerNode calls
      // this writer before it returns, so capturing locals by reference is sound.
      PerNode(os, s, [&](int node) {
        ValueAndDirection(os, stress ? s.CSStress(normal, node) : s.CSDisp(normal, node), s.CSStressDir(normal, node));
      });
      break;
    }
    case kPileYieldNormal:
      // The gaps under their headings: (+)y', (-)y', (+)z', (-)z'.
      PerNode(os, s, [&](int node) {
        // The first argument true asks for the normal spring; kPileYieldShear passes false for the
        // shear one. The gap-use flag is read per node, not once for the element.
        os << std::setw(7) << YieldStateName(s.CSYield(true, node)) << " " << std::setw(7)
           << OnOffText(s.CSGapFlag(node));
        // CSGap numbers the negative side of each axis before the positive one, while the heading
        // puts the positive side first. Gap 2 therefore goes to the first column, 1 to the second,
        // 4 to the third and 3 to the fourth; sorting this list would swap the signs.
        for (int which : {2, 1, 4, 3}) os << " " << std::setw(12) << s.CSGap(node, which);
      });
      break;
    case kPileYieldShear:
      PerNode(os, s, [&](int node) { os << std::setw(7) << YieldStateName(s.CSYield(false, node)); });
      break;
    // Only kPileConfinement is left at this point.
    default:
      PerNode(os, s, [&](int node) {
        // The first argument counts the principal stresses from 0, the second the end nodes from
        // 1. Only sig1 and sig2 are printed; the effective stress has to be worked out as the
        // heading says, so -10 and -20 mean -15.
        os << std::setw(12) << s.CSConfinement(0, node) << " " << std::setw(12) << s.CSConfinement(1, node);
      });
      break;
  }
}

void PrintCableHeader(std::ostream& os, int code) {
  if (code >= 1 && code <= kCableItems) os << kCableHeaders[code];
}

// The modulus and the area come from the finite element, every other value from the cable element
// itself. Codes outside the CableItem range write nothing, as in PrintCableHeader.
void PrintCableRow(const CableSEL& s, std::ostream& os, int code) {
  if (code < 1 || code > kCableItems) return;
  const CableFEM& fem = s.Cable();
  SetFormat(os);
  switch (code) {
    case kCableYTension:
      Scalar(os, s, s.TensileYield());
      break;
    case kCableYCompression:
      Scalar(os, s, s.CompressiveYield());
      break;
    case kCableGrK:
      Scalar(os, s, s.GroutStiffness());
      break;
    case kCableGrCoh:
      Scalar(os, s, s.GroutCohesion());
      break;
    case kCableGrFric:
      Scalar(os, s, s.GroutFriction());
      break;
    case kCableGrPer:
      Scalar(os, s, s.GroutPerimeter());
      break;
    case kCableEmod:
      Scalar(os, s, fem.E());
      break;
    case kCableXcArea:
      Scalar(os, s, fem.XcArea());
      break;
    case kCableSlide:
      Flag(os, s, s.Slide());
      break;
    case kCableSlideTol:
      Scalar(os, s, s.SlideTolerance());
      break;
    case kCableYield:
    case kCableYieldCompression:
      Cid(os, s);
      // YieldState takes true for tension and false for compression, so the comparison sends
      // kCableYield to tension and kCableYieldCompression to compression.
      os << std::setw(11) << YieldStateName(s.YieldState(code == kCableYield));
      EndLine(os);
      break;
    case kCableForce:
      Scalar(os, s, s.AxialForce());
      break;
    case kCableStress:
      Scalar(os, s, s.AxialStress());
      break;
    case kCableGroutStress:
    case kCableGroutDisp:
      // As for the pile springs, stress and displacement share one direction, that of the grout
      // stress, since both headings describe the direction of the force on the cable.
      PerNode(os, s, [&](int node) {
        ValueAndDirection(os, code == kCableGroutStress ? s.GroutStress(node) : s.GroutDisp(node),
                          s.GroutStressDir(node));
      });
      break;
    case kCableGroutSlip:
      PerNode(os, s, [&](int node) { os << std::setw(7) << YieldStateName(s.GroutYield(node)); });
      break;
    default:
      // One value per node, unlike the pile table with its two principal stresses. This default
      // branch serves kCableGroutConfinement, the only code without a case.
      PerNode(os, s, [&](int node) { os << std::setw(12) << s.GroutConfinement(node); });
      break;
  }
}
