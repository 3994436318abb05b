// The tables of shells, geogrids and liners: the shell material, thickness
// and loads that all three share, and the coupling springs of geogrids and
// liners on their nodes' links.
#include <iomanip>

#include "sel/sel_link.h"
#include "sel/sel_node.h"
#include "sel/shell_sel.h"
#include "selcmd/sel_keywords.h"
#include "selcmd/sel_tables.h"

using namespace sel_table;

namespace {

// Prints tables as plain text, one item code at a time: a header function writes the titles and
// rulers, and the matching row function writes one element's lines to go under them. Both take the
// same code, so a code's slot in a header array, its row format and its column widths have to
// agree. The row functions first set the number format on the stream, then write either a single
// line for the element or one line for each node, edge or recovery point. Recovered resultants and
// stresses appear only when the element reports them valid; otherwise a message takes their place.
// Elements are only read, through const references.
const char* const kShellHeaders[] = {
    nullptr,
    "Isotropic material properties - Young's modulus and Poisson's ratio...\n"
    " sel-cid       E           Nu    \n"
    "--------- ----------- -----------\n",
    "Thickness...\n sel-cid   thickness    \n--------- ----------- \n",
    "Applied uniform pressure [F/L^2] acting in SEL z'-direction...\n sel-cid   pressure  \n--------- -----------\n",
    "Orthotropic material properties ...\n"
    " sel-cid    bar_e11     bar_e12     bar_e22     bar_e33   \n"
    "--------- ----------- ----------- ----------- ----------- \n",
    nullptr,  // resultants and stresses: their headers name the component
    nullptr,
    "Principal stresses at specified depth at nodes of each shell-type SEL...\n"
    "   Compressive stresses are negative, sigma1 < sigma2 < sigma3\n"
    " sel-cid node   depth_fac    sigma1      sigma2      sigma3   \n"
    "-------- ----  ----------- ----------- ----------- -----------\n",
    "Depth factor used during stress recovery...\n"
    "  Depth, z = d_fac * t/2, -1.0 <= d_fac <= +1.0, t is shell thickness,\n"
    " sel-cid   depth_fac  \n"
    "--------- ----------- \n",
    "Applied uniform traction [F/L] acting along SEL edge...\n"
    " sel-cid   edge          qn            qs   \n"
    "--------- -------      ------        ------ \n",
};

// The item code is the index, so the order is fixed by the codes. Slots 1 to 5 head tables with
// one value per element, slots 6 to 9 tables with one line per node, which is the same split as in
// PrintGeogridRow. Slot 0 is a filler that lets codes start at 1.
const char* const kGeogridHeaders[] = {
    nullptr,
    "Coupling spring stiffness per unit area [F/L^3]...\n sel-cid     cs_sk   \n--------- -----------\n",
    "Coupling spring cohesion (force per unit area) [F / L^2]... \n sel-cid    cs_scoh  \n--------- -----------\n",
    "Coupling spring friction angle [degrees]...\n sel-cid   cs_sfric  \n--------- -----------\n",
    "Large-strain sliding flag [on/off]...\n sel-cid    sliding  \n--------- -----------\n",
    "Large-strain sliding tolerance...\n sel-cid   slide_tol \n--------- -----------\n",
    "Stress in coupling springs [F/L^2]...\n"
    "   (always positive: acting on geogrid in tangent plane of geogrid surface;\n"
    "    direction given as unit vector in global system)\n"
    " sel-cid   node     sstress       x-comp       y-comp       z-comp   \n"
    "--------- ------  -----------   -----------  -----------  -----------\n",
    "Displacement in coupling springs [L]...\n"
    "   (spring oriented in tangent plane of geogrid surface;\n"
    "    always positive; direction of shear force (acting on geogrid)\n"
    "    given as unit vector in global system)\n"
    " sel-cid   node      sdisp        x-comp       y-comp       z-comp   \n"
    "--------- ------  -----------   -----------  -----------  -----------\n",
    "Yield state of coupling springs...\n"
    "   (no: never yielded, now: yielding, past: yielded in past)\n"
    " sel-cid   node   state \n"
    "--------- ------ -------\n",
    "Effective confining stress at coupling springs [F/L^2]...\n"
    "   (stress acting perpendicular to geogrid surface;\n"
    "    negative value is compression)\n"
    " sel-cid   node    conf_str \n"
    "--------- ------ -----------\n",
};

// Laid out like the geogrid array: slots 1 to 8 are per element, 9 to 13 per node. A title
// inserted in the middle shifts the later ones against their codes, and the lookup checks only the
// range, not the match.
const char* const kLinerHeaders[] = {
    nullptr,
    "Normal coupling spring stiffness per unit area [F/L^3]...\n sel-cid     cs_nk   \n--------- -----------\n",
    "Normal coupling spring tensile strength (stress units) [F/L^2]...\n sel-cid    cs_ncut  \n--------- -----------\n",
    "Shear coupling spring stiffness per unit area [F/L^3]...\n sel-cid     cs_sk   \n--------- -----------\n",
    "Shear coupling spring cohesion (stress units) [F / L^2]... \n sel-cid    cs_scoh  \n--------- -----------\n",
    "Shear coupling spring residual-cohesion (stress units) [F / L^2]... \n"
    "   (cohesion gets set to this value when tensile-breakage occurs)\n"
    " sel-cid  cs_scohres \n"
    "--------- -----------\n",
    "Shear coupling spring friction angle [degrees]...\n sel-cid   cs_sfric  \n--------- -----------\n",
    "Large-strain sliding flag [on/off]...\n sel-cid    sliding  \n--------- -----------\n",
    "Large-strain sliding tolerance...\n sel-cid   slide_tol \n--------- -----------\n",
    "Stress in normal coupling springs [F/L^2]...\n"
    "   (acting on liner in direction normal to liner surface;\n"
    "    positive/negative: separation/overlap;\n"
    "    direction given as unit vector in global system)\n"
    " sel-cid   node     nstress       x-comp       y-comp       z-comp   \n"
    "--------- ------  -----------   -----------  -----------  -----------\n",
    "Stress in shear coupling springs [F/L^2]...\n"
    "   (always positive: acting on liner in tangent plane of liner surface;\n"
    "    direction given as unit vector in global system)\n"
    " sel-cid   node     sstress       x-comp       y-comp       z-comp   \n"
    "--------- ------  -----------   -----------  -----------  -----------\n",
    "Displacement in normal coupling springs [L]...\n"
    "   (spring oriented in direction normal to liner surface;\n"
    "    positive/negative: separation/overlap;\n"
    "    direction given as unit vector in global system)\n"
    " sel-cid   node      ndisp        x-comp       y-comp       z-comp   \n"
    "--------- ------  -----------   -----------  -----------  -----------\n",
    "Displacement magnitude in shear coupling springs [L]...\n"
    "   (spring oriented in tangent plane of liner surface;\n"
    "    always positive; direction of shear force (acting on liner)\n"
    "    given as unit vector in global system)\n"
    " sel-cid   node      sdisp        x-comp       y-comp       z-comp   \n"
    "--------- ------  -----------   -----------  -----------  -----------\n",
    "Yield state of shear coupling springs...\n"
    "   (no: never yielded, now: yielding, past: yielded in past)\n"
    " sel-cid   node   state \n"
    "--------- ------ -------\n",
};

// N is deduced from the array, so the upper bound follows the table when a title is added: ten
// slots accept codes 1 to 9. A code outside the range, or one whose slot is null, prints nothing.
// The null test matters because streaming a null char pointer is undefined.
template <size_t N>
void Header(std::ostream& os, const char* const (&headers)[N], int code) {
  if (code >= 1 && code < static_cast<int>(N) && headers[code]) os << headers[code];
}

// The start of node k's line: the cid on the first, blanks on the others,
// then the node's id.
void NodeColumn(std::ostream& os, const SEL& s, int k) {
  // The index k counts from 0. The cid is written once per element, so the lines that follow read
  // as a continuation of the first.
  if (k == 0)
    Cid(os, s);
  else
    os << kIndent;
  const SELNd* node = s.Node(k);
  // An empty node slot prints id 0 and keeps its line, so the columns after it stay in place.
  os << std::setw(6) << (node ? node->Id() : 0) << " ";
}

// A coupling-spring value and its direction.
void ValueAndDirection(std::ostream& os, double value, const Vec3& direction) {
  // Cid and node take 17 columns (9 + 1 + 6 + 1), so a width of 12 ends the value in column 29,
  // the end of the header's third ruler.
  os << std::setw(12) << value << " ";
  Vector(os, direction);
}

// Whether node k carries the springs of a liner: a link configured for one.
bool HasLinerSprings(const SEL& s, int k) {
  // Both the node and its link may be null, and either case counts as no springs. A link used by
  // another element type is refused as well, so PrintLinerRow asks for spring values only at nodes
  // that pass here.
  const SELNd* node = s.Node(k);
  const SELLink* link = node ? node->Link() : nullptr;
  return link && link->UsedByType() == kLinerSEL;
}

// Looked up with component - 1. Two-letter names are padded to three characters so that the header
// columns after the name do not move.
const char* const kResultantNames[] = {"Mx ", "My ", "Mxy", "Nx ", "Ny ", "Nxy", "Qx ", "Qy "};
// The order is that of the components within each block of six in Stresses(). Note that ZY comes
// before ZX; swapping them would put the wrong title above the numbers.
const char* const kStressNames[] = {"sigmaXX", "sigmaYY", "sigmaZZ", "sigmaXY", "sigmaZY", "sigmaZX"};
constexpr const char* kSResInvalid = "Stress resultants not valid, to recover: SEL RECOVER SRES...";
constexpr const char* kStressInvalid = "Stresses not valid, to recover: SEL RECOVER STRESS.";
constexpr const char* kSurfaceInvalid = "Surface system not valid, to set: SEL RECOVER SURFACE...";

// The recovery tables' cid: 8 columns and a blank.
void RecoverCid(std::ostream& os, const SEL& s) { os << std::setw(8) << s.Cid() << " "; }

// A resultant at the centroid, then at each node with the node's surface axes.
void ResultantRows(const ShellSEL& s, std::ostream& os, int component) {
  // The cid is one column narrower here than in the other tables, to fit the eight-dash ruler of
  // the recovery headers.
  RecoverCid(os, s);
  // Invalid resultants end the row after a single line: the cid is already out, so the message
  // shows which element it concerns.
  if (!s.ResultantsValid()) {
    os << kSResInvalid;
    EndLine(os);
    return;
  }
  // Point 0 is the centroid. The line fills 27 columns: 9 for the cid, 4 for the label, 1 blank,
  // 12 for the value and 1 blank.
  os << "ctrd"
     << " " << std::setw(12) << s.GetSRes(0, component) << " ";
  EndLine(os);
  // Points 1 to 3 are the nodes, while Node() counts from 0, hence k - 1.
  for (int k = 1; k <= 3; ++k) {
    const SELNd* node = s.Node(k - 1);
    // No cid is repeated, so the id is right-aligned over 13 columns, ending where "ctrd" ends.
    // With 2 + 11 + 1 more the line again reaches column 27, and the values stand under the
    // centroid's.
    os << std::setw(13) << node->Id() << "  " << std::setw(11) << s.GetSRes(k, component) << " ";
    // A missing surface system affects only this node's axes. Its resultant has already been
    // printed, and the loop goes on to the next node.
    if (!node->SurfaceValid()) {
      os << kSurfaceInvalid;
      EndLine(os);
      continue;
    }
    os << " x': ";
    Vector(os, node->GetSsysAxis(1));
    EndLine(os);
    // The x' label ended in column 32 (27 + 5). Padding the y' and z' labels to 32 puts their
    // vectors under the first one.
    os << std::setw(32) << " y': ";
    Vector(os, node->GetSsysAxis(2));
    EndLine(os);
    os << std::setw(32) << " z': ";
    Vector(os, node->GetSsysAxis(3));
    EndLine(os);
  }
}

// The recovered stresses at the centroid and the nodes: one component, or
// (component 0) the three principal values.
void StressRows(const ShellSEL& s, std::ostream& os, int component) {
  RecoverCid(os, s);
  if (!s.StressesValid()) {
    os << kStressInvalid;
    EndLine(os);
    return;
  }
  // Point 0 is the centroid and 1 to 3 are the nodes, as for the resultants. The same depth factor
  // is repeated on each line, since it belongs to the element and not to the point.
  for (int p = 0; p <= 3; ++p) {
    if (p == 0)
      os << "ctrd"
         << " " << std::setw(12) << s.DepthFactor() << " ";
    else
      os << std::setw(13) << s.Node(p - 1)->Id() << "  " << std::setw(11) << s.DepthFactor() << " ";
    if (component > 0) {
      // Stresses are stored as six components per point, counted from 1. Component 4 (sigmaXY) at
      // point 2 is entry 6 * 2 + 4 = 16; the last entry, component 6 at point 3, is 24.
      os << std::setw(11) << s.Stresses()(6 * p + component) << " ";
    } else {
      // GetStress fills the three values for this point, and they are printed in the order it
      // leaves them, which has to be the ascending order the header promises.
      double principal[3];
      s.GetStress(p, principal);
      for (double v : principal) os << std::setw(11) << v << " ";
    }
    EndLine(os);
  }
}

}  // namespace

// Resultant and stress titles are built here because they contain the component's name; the other
// codes take a fixed title and ignore the component.
void PrintShellHeader(std::ostream& os, int code, int component) {
  if (code == kShellSRes) {
    // An out-of-range component prints nothing and also keeps the name lookup inside its array.
    // PrintShellRow applies the same limits, so title and rows are dropped together.
    if (component < 1 || component > 8) return;
    const char* n = kResultantNames[component - 1];
    os << "Stress resultant (" << n << ") at centroid & nodes of each shell-type SEL...\n"
       << "   (expressed in the surface coord system, x'y'z', at each node)\n"
       << " sel-cid node      " << n << "     axis     x-comp       y-comp       z-comp   \n"
       << "-------- ----  ----------- ----   -----------  -----------  -----------\n";
    return;
  }
  if (code == kShellStress) {
    if (component < 1 || component > 6) return;
    const char* n = kStressNames[component - 1];
    os << "Stress (" << n << ") at specified depth at centroid & nodes of each shell-type SEL...\n"
       << "   (expressed in global coordinate system)\n"
       << " sel-cid node   depth_fac    " << n << "\n"
       << "-------- ----  ----------- -----------\n";
    return;
  }
  Header(os, kShellHeaders, code);
}

// An unknown code leaves the stream without output, though its number format has been set by then.
void PrintShellRow(const ShellSEL& s, std::ostream& os, int code, int component) {
  SetFormat(os);
  switch (code) {
    case kShellSRes:
      if (component >= 1 && component <= 8) ResultantRows(s, os, component);
      break;
    case kShellStress:
      if (component >= 1 && component <= 6) StressRows(s, os, component);
      break;
    case kShellPStress:
      // Component 0 selects the principal values. It cannot arrive through the stress case above,
      // which admits only 1 to 6.
      StressRows(s, os, 0);
      break;
    case kShellDepthFactor:
      Cid(os, s);
      // The depth factor describes the last recovery, so it is shown only while the stresses are
      // valid.
      if (s.StressesValid())
        os << std::setw(11) << s.DepthFactor();
      else
        os << kStressInvalid;
      EndLine(os);
      break;
    case kShellIsotropic:
      Cid(os, s);
      // An element with the other kind of material still gets its line, with a note in place of
      // numbers. The orthotropic table does the reverse.
      if (s.IsIsotropic())
        os << std::setw(11) << s.GetIsoE() << " " << std::setw(11) << s.GetIsoNu();
      else
        os << "** orthotropic constitutive values";
      EndLine(os);
      break;
    case kShellThickness:
      Scalar(os, s, s.Shell().Thickness());
      break;
    case kShellPressure:
      Scalar(os, s, s.Pressure());
      break;
    case kShellOrthotropic:
      Cid(os, s);
      if (s.IsIsotropic()) {
        os << "** isotropic constitutive values";
      } else {
        // Properties 0 to 3 must come in the header's order: e11, e12, e22, e33.
        for (int i = 0; i < 4; ++i) os << (i ? " " : "") << std::setw(11) << s.GetOrthoProp(i);
      }
      EndLine(os);
      break;
    case kShellEdgeTraction:
      Cid(os, s);
      // Edges count from 1 and there are as many as nodes. The first edge number follows the
      // 10-column cid with width 4; later ones use 1 + 13, so each ends in column 14.
      for (int edge = 1; edge <= s.NodeCount(); ++edge) {
        if (edge == 1)
          os << std::setw(4) << edge;
        else
          os << " " << std::setw(13) << edge;
        // The flag false fetches the qn column and true the qs column.
        os << std::setw(19) << s.EdgeLoad(edge, false) << std::setw(13) << s.EdgeLoad(edge, true);
        EndLine(os);
      }
      break;
    default:
      break;
  }
}

void PrintGeogridHeader(std::ostream& os, int code) { Header(os, kGeogridHeaders, code); }

// Works in two stages: properties of the whole element print one line and return, and the codes
// left over go on to the node loop.
void PrintGeogridRow(const GeogridSEL& s, std::ostream& os, int code) {
  SetFormat(os);
  switch (code) {
    case kGeogridSk:
      Scalar(os, s, s.ShearStiffness());
      return;
    case kGeogridScoh:
      Scalar(os, s, s.ShearCohesion());
      return;
    case kGeogridSfric:
      Scalar(os, s, s.ShearFriction());
      return;
    case kGeogridSlide:
      Cid(os, s);
      os << std::setw(11) << OnOffText(s.Slide());
      EndLine(os);
      return;
    case kGeogridSlideTol:
      Scalar(os, s, s.SlideTolerance());
      return;
    default:
      break;
  }
  // Relies on the per-node codes being consecutive, with kGeogridItems as the inclusive upper
  // limit.
  if (code < kGeogridStress || code > kGeogridItems) return;
  for (int k = 0; k < s.NodeCount(); ++k) {
    NodeColumn(os, s, k);
    switch (code) {
      case kGeogridStress:
        ValueAndDirection(os, s.CSStress(k), s.CSStressDir(k));
        break;
      case kGeogridDisp:
        // The displacement is a magnitude, and its direction is that of the shear force, so the
        // stress direction is used here too.
        ValueAndDirection(os, s.CSDisp(k), s.CSStressDir(k));
        break;
      case kGeogridYield:
        os << std::setw(7) << YieldStateName(s.CSYield(k));
        break;
      // The range check leaves only the confining stress for this branch. A new per-node code
      // without its own case would print as confinement.
      default:
        os << std::setw(7) << s.CSConfinement(k);
        break;
    }
    EndLine(os);
  }
}

void PrintLinerHeader(std::ostream& os, int code) { Header(os, kLinerHeaders, code); }

// Follows the same two stages as the geogrid rows, with a check for springs at each node.
void PrintLinerRow(const LinerSEL& s, std::ostream& os, int code) {
  SetFormat(os);
  switch (code) {
    case kLinerNk:
      Scalar(os, s, s.NormalStiffness());
      return;
    case kLinerNcut:
      Scalar(os, s, s.NormalCutoff());
      return;
    case kLinerSk:
      Scalar(os, s, s.ShearStiffness());
      return;
    case kLinerScoh:
      Scalar(os, s, s.ShearCohesion());
      return;
    case kLinerScohres:
      Scalar(os, s, s.ShearResidualCohesion());
      return;
    case kLinerSfric:
      Scalar(os, s, s.ShearFriction());
      return;
    case kLinerSlide:
      Cid(os, s);
      os << std::setw(11) << OnOffText(s.Slide());
      EndLine(os);
      return;
    case kLinerSlideTol:
      Scalar(os, s, s.SlideTolerance());
      return;
    default:
      break;
  }
  if (code < kLinerStressNormal || code > kLinerItems) return;
  for (int k = 0; k < s.NodeCount(); ++k) {
    NodeColumn(os, s, k);
    // A node without liner springs still gets its line with id and message, so the number of lines
    // equals the node count.
    if (!HasLinerSprings(s, k)) {
      os << "Liner coupling springs not present at this node.";
    } else {
      switch (code) {
        case kLinerStressNormal:
        case kLinerStressShear: {
          // One flag chooses between the normal and shear springs for both value and direction, so
          // the two cannot come from different springs.
          const bool normal = code == kLinerStressNormal;
          ValueAndDirection(os, s.CSStress(normal, k), s.CSStressDir(normal, k));
          break;
        }
        case kLinerDispNormal:
        case kLinerDispShear: {
          const bool normal = code == kLinerDispNormal;
          ValueAndDirection(os, s.CSDisp(normal, k), s.CSStressDir(normal, k));
          break;
        }
        // Only the yield state remains here. It takes no normal/shear flag, as the table covers
        // the shear springs alone.
        default:
          os << std::setw(7) << YieldStateName(s.CSYield(k));
          break;
      }
    }
    EndLine(os);
  }
}
