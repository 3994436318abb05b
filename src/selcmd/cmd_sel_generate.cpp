// Generation: SEL CABLE, BEAM and PILE lay a chain of elements between two
// points; SEL SHELL, GEOGRID and LINER cover the exposed faces of the grid.
// The marks make the elements of one command share their nodes: every mark
// is cleared first, and what the command makes or joins is marked.
#include "selcmd/cmd_sel_generate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/command.h"
#include "base/except.h"
#include "base/memory.h"
#include "base/range.h"
#include "model/grid_point.h"
#include "model/group.h"
#include "model/zone.h"
#include "sel/line_fem.h"
#include "sel/pile_sel.h"
#include "sel/sel_settings.h"
#include "selcmd/cmd_sel_node.h"
#include "selcmd/sel_change_report.h"
#include "selcmd/sel_keywords.h"

namespace {

Vec3 PositionOf(const GridPoint& gp) { return {gp.position[0], gp.position[1], gp.position[2]}; }

Vec3 ReadPoint(CommandType& interp) {
  double v[3];
  interp.GetFiniteVector(v);
  return {v[0], v[1], v[2]};
}

// What one command has made so far, taken back should it fail part way,
// with the id counters as they were.
struct Made {
  SELSettings& sels;
  std::vector<SEL*> elements;
  std::vector<SELNd*> nodes;
  int32_t nodeId = sels.nodes.HighestId();
  int32_t cid = sels.elements.HighestCid();
  int32_t elementId = sels.elements.HighestId();

  void TakeBack() {
    for (SEL* s : elements) sels.elements.Delete(s);
    sels.nodes.Delete(nodes);
    sels.nodes.TakeBackId(nodeId);
    sels.elements.TakeBackIds(cid, elementId);
  }
};

// Refuses, before anything is made, a chain one of whose elements would have
// no length or one too long to compute (ends that fall on one node, or
// interior nodes that fall on their neighbours): the elements would refuse
// their shape only after nodes had been made and reported.
void CheckLineChain(SELNdList& nodes, const Vec3& begin, const Vec3& end, double length, int32_t type, int32_t id,
                    int32_t segments) {
  // The begin node is marked before the end is looked up, so the end may
  // fall on it.
  SELNd* first = nodes.Find(begin, length, type, id);
  SELNd* last = nullptr;
  if (first) {
    first->SetMark(true);
    last = nodes.Find(end, length, type, id);
    first->SetMark(false);
  } else {
    last = nodes.Find(end, length, type, id);
    if (!last && (end - begin).Length() <= 1e-14 * length)
      throw FEMExcept("LineFEM::SetVtx(): degenerate shape (zero length)");
  }
  if (first && first == last) throw FEMExcept("LineFEM::SetVtx(): degenerate shape (zero length)");
  // Elements take the reference positions of their nodes.
  const Vec3 from = first ? first->RefPos() : begin;
  const Vec3 to = last ? last->RefPos() : end;
  const Vec3 d = end - begin;
  const double chord = d.Length();
  const Vec3 u = chord > 0.0 ? DVect3Divide(d, chord) : Vec3{};
  Vec3 previous = from;
  const int32_t count = std::max(segments, 1);
  for (int32_t i = 1; i <= count; ++i) {
    const Vec3 next = i < segments ? begin + u * (i * chord / segments) : to;
    const double span = (next - previous).Length();
    if (!(span > 0.0)) throw FEMExcept("LineFEM::SetVtx(): degenerate shape (zero length)");
    if (!std::isfinite(span)) throw KWRExcept("Element length is not a finite number");
    previous = next;
  }
}

// A chain that could never fit in memory (a mistyped nseg would take all of
// it, and the system would end the run) is refused before anything is made:
// each segment makes a node and an element with its finite element, each
// with its allocation header, its id-map entry and its place in the look-ups.
void CheckLineFits(int32_t segments) {
  const double segment = sizeof(SELNd) + sizeof(PileSEL) + sizeof(CableFEM) + 4 * 64.0;
  CheckModelMemoryRequest(std::max(segments, 1) * segment);
}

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
    if (id == 0) sels.elements.NextId();  // an id must be left for the chain
    CheckLineFits(segments);
    CheckLineChain(sels.nodes, begin, end, length, type, id, segments);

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

Vec3 ZoneFaceCentroid(const Zone& zone, int face) {
  Vec3 sum;
  for (int corner = 0; corner < 4; ++corner) sum += PositionOf(*zone.GetFaceGp(face, corner));
  return sum * 0.25;
}

int CreateShellSELsOnQuad(SELSettings& sels, SELNd* a, SELNd* b, SELNd* c, SELNd* d, SELNd* e, int32_t type,
                          int32_t shellType, std::vector<SEL*>& made) {
  int count = 0;
  auto triangle = [&](SELNd* n1, SELNd* n2, SELNd* n3) {
    const int32_t ids[3] = {n1->Id(), n2->Id(), n3->Id()};
    SEL* s = sels.elements.CreateSEL(0, type, ids, 0, shellType);
    if (!s) throw SELExcept(SELTypeWord(type) + "SELs cannot be made in this version");
    made.push_back(s);
    s->SetMark(true);
    ++count;
  };
  if (e) {
    triangle(a, e, b);
    triangle(d, e, a);
    triangle(c, e, d);
    triangle(b, e, c);
  } else {
    triangle(a, c, b);
    if (d) triangle(c, a, d);
  }
  return count;
}

void GenerateShellTypeSELs(CommandType& interp, SELSettings& sels, const Range& range, int32_t type, int32_t id) {
  interp << "Shell type SEL generation. Please wait..."
         << "\n";
  enum { kCrossdiag, kGroup, kElemtype };
  static const SELWordTable words{{"crossdiag", kCrossdiag}, {"group", kGroup}, {"elemtype", kElemtype}};
  int32_t shellType = type == kGeogridSEL ? 4 : 1;
  bool crossdiag = false;
  const Group* group = nullptr;
  while (interp.HasToken()) {
    int word = 0;
    if (!words.Match(interp, &word)) interp.ThrowParamError(CommandType::kUnrecognized);
    switch (word) {
      case kCrossdiag:
        crossdiag = true;
        break;
      case kGroup: {
        const String name = interp.GetString();
        group = FindGroup(name);
        if (!group) throw KWRExcept("Group " + name + " not found");
        break;
      }
      default:
        shellType = ParseShellElemType(interp);
        break;
    }
  }

  if (id == 0) sels.elements.NextId();  // an id must be left for the new elements
  const String typeWord = SELTypeWord(type);
  SELChangeReport newNodes(interp, String(), "new nodes created");
  SELChangeReport newElements(interp, String(), "new " + typeWord + "SELs created");
  SELChangeReport joined(interp, typeWord + " joined to", "existing nodes");
  Made made{sels, {}, {}};
  try {
    sels.nodes.ClearMarks();
    sels.elements.ClearMarks();
    // A face is exposed when nothing of the grid (of the group) lies behind it.
    auto outside = [&](const Zone* z) { return !z || z->IsNull() || (group && z->GetGroup() != group); };
    ForEachZoneFetchingAhead(false, [&](Zone& zone) {
      if (outside(&zone)) return;
      for (int face = 0; face < kZoneFaces; ++face) {
        if (!outside(zone.Neighbour(face))) continue;
        const int corners = zone.FaceGpCount(face);
        if (corners != 3 && corners != 4) continue;
        const ZoneFace subject(&zone, face);
        if (!range.IsIn(&subject)) continue;
        const double length = (PositionOf(*zone.GetFaceGp(face, 1)) - PositionOf(*zone.GetFaceGp(face, 0))).Length();
        SELNd* nodes[4] = {nullptr, nullptr, nullptr, nullptr};
        for (int corner = 0; corner < corners; ++corner) {
          bool created = false;
          SELNd* node = sels.nodes.FindOrCreate(PositionOf(*zone.GetFaceGp(face, corner)), length, type, id, &created);
          if (created) {
            made.nodes.push_back(node);
            ++newNodes.count;
          } else if (!node->IsMarked()) {
            ++joined.count;
          }
          node->SetMark(true);
          nodes[corner] = node;
        }
        SELNd* centre = nullptr;
        if (crossdiag && corners == 4) {
          centre = sels.nodes.CreateNode(0, ZoneFaceCentroid(zone, face));
          made.nodes.push_back(centre);
          centre->SetMark(true);
          ++newNodes.count;
        }
        newElements.count +=
            CreateShellSELsOnQuad(sels, nodes[0], nodes[1], nodes[2], nodes[3], centre, type, shellType, made.elements);
      }
    });
    CreateZoneLinksOfType(interp, sels, type);
    for (SEL* s : sels.elements.Marked()) s->TakeDefaultProps(sels.elements);
    sels.elements.AssignId(type, id);
  } catch (...) {
    // Nothing the command made is left, so none of it is reported.
    newNodes.count = newElements.count = joined.count = 0;
    made.TakeBack();
    throw;
  }
}
