// PRINT INTERFACE: the list of interfaces, one interface's summary and its
// node and element tables; and the integrity check of the elements' links.
#include <cmath>
#include <iomanip>
#include <ios>

#include "base/message.h"
#include "base/range.h"
#include "base/range_named.h"
#include "base/stream.h"
#include "mechanics/interface/cmd_interface.h"
#include "mechanics/interface/interface.h"
#include "model/model_interpreter.h"

namespace {

// Word order is part of the logic: Interface::Print takes the 1-based match, sends 1 and 2 to
// PrintElements and passes the rest to PrintNodes less 2. So "position" (3) becomes table 1 and
// "small" (16) becomes table 14. A new table word goes at the end, with a matching enumerator and
// header.
const char* const kTableWords =
    "elements join position area target stress model states property displacement shear host ctolerance velocity "
    "prestress small";
// Values start at 1 and follow the table words from "position" on; PrintNodes uses value - 1 as
// the index into kNodeHeaders, so the three lists must change together.
enum NodeTable {
  kPosition = 1,
  kArea,
  kTarget,
  kStress,
  kModel,
  kStates,
  kProperty,
  kDisplacement,
  kShear,
  kHost,
  kCTolerance,
  kVelocity,
  kPreStress,
  kSmall
};

// One entry per NodeTable value, in the same order. The column widths are matched by hand to the
// setw values in NodeRow.
const char* const kNodeHeaders[] = {
    "  ID         X           Y           Z\n------  ----------- ----------- -----------\n",
    "  ID            Normal              Area\n------  ------- ------- -------  -----------\n",
    "  ID    Zone--Face Penetration         Weighting Factors        Update\n"
    "------  ---------- ------------ ------- ------- ------- ------- ------\n",
    "  ID   Norm. Stress Shear Stress  Shear Stress Direction\n------ ------------ ------------  ------- ------- "
    "-------\n",
    "  ID   Model Name\n------ -------------------\n",
    "  ID   States\n------ --------------------\n",
    "  ID   Property             Value\n------ -------------------- -----------\n",
    "  ID      X-Disp.     Y-Disp.     Z-Disp.\n------  ----------- ----------- -----------\n",
    "  ID            Shear Displacement\n------  ----------- ----------- -----------\n",
    "  ID    Zone--Face        Weighting Factors\n------  -------- - ------- ------- ------- -------\n",
    "  ID    Contact Tolerance\n------  ------------\n",
    "  ID        X-Vel        Y-Vel.       Z-Vel\n------  ------------ ------------ ------------\n",
    "  ID    Pre-Stress\n------  ------------\n",
    "  ID      X-Disp.     Y-Disp.     Z-Disp.\n------  ----------- ----------- -----------\n",
};

// Prints the titles once now, then hands the same text to the interpreter as its page header.
// Callers hold a PageGuard while they use it.
void Header(ModelInterpreter& interp, const char* header) {
  interp << header;
  interp.flush();
  interp.SetPageHeader(String(header));
}

// The mask clears a fixed setting before scientific is set. Format and precision stay on the
// stream until changed, so each branch that prints reals sets its own.
void Scientific(std::ostream& os, int precision) {
  os.setf(std::ios::scientific, std::ios::floatfield);
  os.precision(precision);
}

void Fixed(std::ostream& os, int precision) {
  os.setf(std::ios::fixed, std::ios::floatfield);
  os.precision(precision);
}

// The width is repeated for each component because setw holds for one output only; the number
// format is whatever the caller set last.
void Vector(std::ostream& os, const double v[3], int width) {
  os << "(" << std::setw(width) << v[0] << "," << std::setw(width) << v[1] << "," << std::setw(width) << v[2] << ")";
}

// Four columns of 7 and three blanks, 31 characters in all. It leaves the stream in fixed format
// with 4 digits, so a scientific value printed afterwards needs Scientific again.
void Weights(std::ostream& os, const FaceWeights& w) {
  Fixed(os, 4);
  for (int k = 0; k < 4; ++k) os << (k ? " " : "") << std::setw(7) << w.weight[k];
}

void EndRow(ModelInterpreter& interp) {
  interp << "\n";
  interp.flush();
}

// One row of a node table, after the id.
void NodeRow(ModelInterpreter& interp, InterfaceNode& n, int table) {
  // Writes a single line without its end. kProperty is absent because it needs several lines per
  // node; PrintNodes deals with it before calling here, and the default would print nothing.
  switch (table) {
    case kPosition:
      Scientific(interp, 3);
      Vector(interp, n.position, 11);
      break;
    case kArea:
      Fixed(interp, 3);
      Vector(interp, n.normal, 7);
      Scientific(interp, 3);
      interp << " " << n.area;
      break;
    case kTarget:
      if (n.HasTarget()) {
        interp << std::setw(8) << n.target.GetZone()->Id() << " " << n.target.Face() << " ";
        Scientific(interp, 4);
        // The column is titled Penetration but shows the signed distance as returned, counted
        // positive in front of the target face, so a node that has gone through the face shows a
        // negative number.
        interp << std::setw(12) << n.DistanceToTarget() << " ";
        Weights(interp, n.targetWeights);
      } else {
        // Blanks as wide as the target columns, so that the Update column stays in line: 8 for the
        // zone, 1, 1 for the face, 1, 12 for the distance, 1 and 31 for the weights make 55.
        interp << String(' ', 55);
      }
      // Printed with or without a target, since the bit belongs to the node: "No" means the target
      // is kept and not searched for again.
      interp << " " << ((n.flags & InterfaceNode::kKeepTarget) ? "No" : "Yes");
      break;
    case kStress: {
      const double* t = n.shearStress;
      const double magnitude = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
      double direction[3] = {0, 0, 0};
      // A node without shear stress keeps the direction (0,0,0) instead of dividing by zero. A
      // stress of (3,0,4) gives magnitude 5 and direction (0.6,0,0.8).
      if (magnitude > 0.0)
        for (int i = 0; i < 3; ++i) direction[i] = t[i] / magnitude;
      Scientific(interp, 4);
      interp << std::setw(12) << n.normalStress << " " << std::setw(12) << magnitude << " ";
      Fixed(interp, 4);
      Vector(interp, direction, 7);
      break;
    }
    case kModel:
      if (n.Model()) interp << n.Model()->Name();
      break;
    case kStates:
      if (n.Model()) interp << n.Model()->StateText();
      break;
    case kDisplacement:
      Scientific(interp, 3);
      Vector(interp, n.displacement, 11);
      break;
    case kShear:
      Scientific(interp, 3);
      Vector(interp, n.shearDisplacement, 10);
      break;
    case kHost:
      if (n.HasHost()) {
        interp << std::setw(8) << n.host.GetZone()->Id() << " " << n.host.Face() << " ";
        Weights(interp, n.hostWeights);
      }
      break;
    case kCTolerance:
      Scientific(interp, 4);
      interp << " " << n.contactTolerance;
      break;
    case kVelocity:
      Scientific(interp, 4);
      Vector(interp, n.velocity, 12);
      break;
    case kPreStress:
      Scientific(interp, 4);
      interp << std::setw(12) << n.stressAddition;
      break;
    case kSmall:
      Scientific(interp, 3);
      Vector(interp, n.smallDisplacement, 11);
      break;
    default:
      break;
  }
}

}  // namespace

// The table must lie in 1 to 14, as nothing here checks it. Listing is not read-only: nodes with a
// host face get their position and displacements refreshed, even those the range then leaves out.
void Interface::PrintNodes(ModelInterpreter& interp, int table) {
  Header(interp, kNodeHeaders[table - 1]);
  const Range& range = PrintRange(interp);
  for (InterfaceNode* n = nodes_.Head(); n; n = InterfaceNodeList::Next(n)) {
    // Every table, and the range, takes the node where its host face is now
    // (a command that moved the grid has not carried the nodes along).
    n->UpdatePosition();
    if (!range.IsIn(n)) continue;
    if (table == kProperty) {
      const InterfaceModelBase* model = n->Model();
      // One row per property, each repeating the node's id; a node without a model yields no row.
      for (int i = 0; model && i < model->NumberOfProperties(); ++i) {
        // Left alignment persists, unlike the width, so it is switched back to right before the
        // value; otherwise the next row's id would be aligned left.
        interp << std::setw(6) << n->id << " " << std::left << std::setw(20) << model->PropertyText(i).str()
               << std::right << " " << model->GetPropertyText(i);
        EndRow(interp);
      }
      continue;
    }
    interp << std::setw(6) << n->id << " ";
    NodeRow(interp, *n, table);
    EndRow(interp);
  }
}

// Lists every element: no range is read and no node is moved here, unlike in PrintNodes.
void Interface::PrintElements(ModelInterpreter& interp, bool join) {
  if (join) {
    Header(interp, "  ID    Join-1 Join-2 Join-3\n------  ------ ------ ------\n");
    for (const InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e)) {
      interp << std::setw(6) << e->Id() << " ";
      for (int k = 0; k < 3; ++k) {
        interp << " ";
        // An edge without a neighbour gives a null pointer; six blanks keep the later columns in
        // place.
        if (e->Neighbour(k))
          interp << std::setw(6) << e->Neighbour(k)->Id();
        else
          interp << "      ";
      }
      EndRow(interp);
    }
    return;
  }
  Header(interp,
         "  ID    Node-1 Node-2 Node-3     Area              Normal\n"
         "------  ------ ------ ------  -----------  ------- ------- -------\n");
  for (const InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e)) {
    double normal[3];
    e->Normal(normal);
    // All three corners are dereferenced unchecked, so an element must have its nodes set before
    // it is listed.
    interp << std::setw(6) << e->Id() << "  " << std::setw(6) << e->Node(0)->id << " " << std::setw(6) << e->Node(1)->id
           << " " << std::setw(6) << e->Node(2)->id << " ";
    Scientific(interp, 3);
    interp << std::setw(11) << e->Area() << " ";
    Fixed(interp, 4);
    Vector(interp, normal, 7);
    EndRow(interp);
  }
}

void Interface::Print(ModelInterpreter& interp) {
  PageGuard guard(interp);
  FormatKeeper keeper(interp);
  int word = 0;
  if (interp.MatchKeyword(kTableWords, word) == CommandType::kOk) {
    // For example "target" is word 5, which gives table 3 and the header at index 2.
    if (word <= 2)
      PrintElements(interp, word == 2);
    else
      PrintNodes(interp, word - 2);
    return;
  }
  // Without a table word the summary; a word of another listing is left for PRINT.
  Header(interp,
         "  ID     Nodes  Elements  Effective  Permeability \n"
         "------  ------- --------  ---------  ------------ \n");
  interp << std::setw(6) << id_ << " " << std::setw(7) << nodes_.Count() << " " << std::setw(8) << elements_.Count()
         << " " << std::setw(10) << YesNoText(effective) << " " << std::setw(10) << YesNoText(permeability);
  EndRow(interp);
}

// Tries "cellspace", then an interface id, and lists all interfaces when neither matches. The id
// branch makes no guards of its own because Interface::Print does.
void PrintInterfaceCommand(ModelInterpreter& interp) {
  int word = 0;
  if (interp.MatchKeyword("cellspace", word) == CommandType::kOk) {
    PageGuard guard(interp);
    interp.TheModel().Part<InterfaceList>().Cells().Print(interp);
    return;
  }
  int32_t id = 0;
  if (interp.CheckInt(&id) == CommandType::kOk) {
    // The sign is tested before the cast: -1 would otherwise turn into 4294967295 and be looked up
    // as an id. A negative id ends in the same "not found" error as an unknown one.
    Interface* iface = id >= 0 ? interp.TheModel().Part<InterfaceList>().Find(static_cast<uint32_t>(id)) : nullptr;
    if (!iface) throw InterfaceExcept(MessageText("Interface %s not found", IntToString(id)));
    iface->Print(interp);
    return;
  }
  PageGuard guard(interp);
  FormatKeeper keeper(interp);
  Header(interp, "  ID     Nodes  Elements\n------  ------- --------\n");
  for (const Interface* i = interp.TheModel().Part<InterfaceList>().Head(); i; i = InterfaceList::Next(i)) {
    interp << std::setw(6) << i->Id() << " " << std::setw(7) << i->Nodes().Count() << " " << std::setw(8)
           << i->Elements().Count();
    EndRow(interp);
  }
}

// Checks every interface and goes on after a corrupted one, so one run names them all; an
// interface that passes gets no line from this loop.
void InterfaceIntegrityCommand(ModelInterpreter& interp) {
  interp << "\n";
  for (const Interface* i = interp.TheModel().Part<InterfaceList>().Head(); i; i = InterfaceList::Next(i))
    if (!i->CheckElements(interp))
      interp << "Interface " << i->Id() << " is corrupted "
             << "\n";
}
