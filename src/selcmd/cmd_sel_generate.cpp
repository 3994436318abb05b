// Line generation: SEL CABLE, BEAM and PILE lay a chain of elements between
// two points. The marks make the elements of one command share their
// nodes: every mark is cleared first, and what the command makes or joins
// is marked.
#include "selcmd/cmd_sel_generate.h"

#include <vector>

#include "base/command.h"
#include "base/except.h"
#include "sel/sel_settings.h"
#include "selcmd/cmd_sel_node.h"
#include "selcmd/sel_change_report.h"
#include "selcmd/sel_keywords.h"

namespace {

Vec3 ReadPoint(CommandType& interp) {
  double v[3];
  interp.GetVector(v);
  return {v[0], v[1], v[2]};
}

// What one command has made so far, taken back should it fail part way.
struct Made {
  SELSettings& sels;
  std::vector<SEL*> elements;
  std::vector<SELNd*> nodes;

  void TakeBack() {
    for (SEL* s : elements) sels.elements.Delete(s);
    sels.nodes.Delete(nodes);
  }
};

}  // namespace

void GenerateLineSELs(CommandType& interp, SELSettings& sels, int32_t type, int32_t id) {
  interp << "SEL 2D element generation. Please wait..."
         << "\n";
  int word = 0;
  if (interp.MatchKeyword("begin", word) != CommandType::kOk) throw KWRExcept("Must specify [begin].");
  const Vec3 begin = ReadPoint(interp);
  if (interp.MatchKeyword("end", word) != CommandType::kOk) throw KWRExcept("Must specify [end].");
  const Vec3 end = ReadPoint(interp);
  int32_t segments = 1;
  if (interp.MatchKeyword("nseg", word) == CommandType::kOk)
    segments = interp.GetInt();
  else
    interp << "\n*** Bad keyword: Using default number of segments = 1\n";

  const String typeWord = SELTypeWord(type);
  Made made{sels, {}, {}};
  try {
    sels.nodes.ClearMarks();
    sels.elements.ClearMarks();
    double length = sels.nodes.MaxExtent();
    if (length == 0.0) length = (end - begin).Length();

    // The two end nodes: found (marked, or of this structure) or new.
    SELNd* ends[2] = {nullptr, nullptr};
    for (int e = 0; e < 2; ++e) {
      bool created = false;
      SELNd* node = sels.nodes.FindOrCreate(e == 0 ? begin : end, length, type, id, &created);
      if (created) made.nodes.push_back(node);
      String how = "new node created";
      if (!created) {
        const bool internal = id != 0 && sels.elements.CountUsing(type, node, id) > 1;
        how = String(internal ? "internally" : "externally") + " joined to existing " + typeWord + " at node " +
              IntToString(node->Id());
      }
      node->SetMark(true);
      ends[e] = node;
      PrintSELNote(interp, typeWord + " end[" + IntToString(e) + "]: " + how);
    }

    {
      SELChangeReport elements(interp, String(), "new " + typeWord + "SELs created");
      SELChangeReport internalNodes(interp, String(), "new internal nodes created");
      try {
        const Vec3 d = end - begin;
        const double chord = d.Length();
        const Vec3 u = chord > 0.0 ? DVect3Divide(d, chord) : Vec3{};
        auto link = [&](SELNd* a, SELNd* b) {
          const int32_t nodeIds[2] = {a->Id(), b->Id()};
          SEL* s = sels.elements.CreateSEL(0, type, nodeIds, 0);
          if (!s) throw SELExcept(typeWord + "SELs cannot be made in this version");
          made.elements.push_back(s);
          s->SetMark(true);
          ++elements.count;
        };
        SELNd* previous = ends[0];
        for (int32_t i = 1; i < segments; ++i) {
          SELNd* node = sels.nodes.CreateNode(0, begin + u * (i * chord / segments));
          made.nodes.push_back(node);
          node->SetMark(true);
          ++internalNodes.count;
          link(previous, node);
          previous = node;
        }
        link(previous, ends[1]);
      } catch (...) {
        elements.count = 0;
        internalNodes.count = 0;
        throw;
      }
    }

    CreateZoneLinksOfType(interp, sels, type);
    for (SEL* s : sels.elements.Marked()) s->TakeDefaultProps(sels.elements);
    sels.elements.AssignId(type, id);
  } catch (...) {
    made.TakeBack();
    throw;
  }
}
