/*
 * Reads the options of one create command in any order, checks them and adds a single element on
 * nodes that are already there. The loop runs until no tokens are left, and a repeated option
 * overrides the earlier one. The element is made only once nodes were given and the cid was found
 * free, and it then takes its default properties. The report's count is set as the last step, so a
 * throw anywhere before leaves it as it was.
 */
#include "selcmd/cmd_sel_create.h"

#include "base/command.h"
#include "base/except.h"
#include "sel/sel_settings.h"
#include "selcmd/sel_change_report.h"
#include "selcmd/sel_keywords.h"

namespace {

// An identifying number the user gave: 0 leaves it to the list.
int32_t ReadNumber(CommandType& interp, const char* what) {
  const int32_t n = interp.GetInt();
  if (n < 0) throw SELExcept(String("SEL ") + what + " " + IntToString(n) + " is not valid.");
  return n;
}

// All the ids are read before the first is checked.
void ReadNodeIds(CommandType& interp, const SELNdList& nodes, int count, int32_t* ids) {
  for (int k = 0; k < count; ++k) ids[k] = interp.GetInt();
  for (int k = 0; k < count; ++k)
    if (!nodes.FindById(ids[k])) throw SELExcept("Sel-node " + IntToString(ids[k]) + " does not exist");
}

}  // namespace

void SELCreateFromNodes(CommandType& interp, SELSettings& sels, int32_t type) {
  const String word = SELTypeWord(type);
  SELChangeReport report(interp, String(), "new " + word + "SEL created using specified nodes");
  enum { kCid, kId, kNodes, kElemtype };
  static const SELWordTable lineWords{{"cid", kCid}, {"id", kId}, {"nodes", kNodes}};
  static const SELWordTable shellWords{{"cid", kCid}, {"id", kId}, {"nodes", kNodes}, {"elemtype", kElemtype}};
  // This also decides which words are accepted: lineWords lacks "elemtype", so a beam given that
  // word is refused as unrecognized and the default case below is reached for shell types alone.
  const bool shell = IsShellType(type);
  const SELWordTable& words = shell ? shellWords : lineWords;
  const int count = shell ? 3 : 2;
  // The shell types' finite element: the triangle with bending for shells
  // and liners, the membrane alone for geogrids; none for the line types.
  int32_t shellType = !shell ? 0 : type == kGeogridSEL ? 4 : 1;
  int32_t cid = 0, id = 0;
  // ReadNodeIds fills `count` entries, so for a line type the third stays 0.
  int32_t ids[SEL::kMaxNodes] = {0, 0, 0};
  bool haveNodes = false;
  while (interp.HasToken()) {
    int w = 0;
    if (!words.Match(interp, &w)) interp.ThrowParamError(CommandType::kUnrecognized);
    switch (w) {
      case kCid:
        cid = ReadNumber(interp, "cid");
        break;
      case kId:
        id = ReadNumber(interp, "id");
        break;
      case kNodes:
        ReadNodeIds(interp, sels.nodes, count, ids);
        haveNodes = true;
        break;
      default:
        shellType = ParseShellElemType(interp);
        break;
    }
  }
  if (!haveNodes) interp.ThrowParamError(CommandType::kMissing);
  if (sels.elements.CidExists(cid)) throw SELExcept(word + "SEL with cid of " + IntToString(cid) + " already exists");
  SEL* s = sels.elements.CreateSEL(cid, type, ids, id, shellType);
  if (!s) throw SELExcept(word + "SELs cannot be made in this version");
  try {
    s->TakeDefaultProps(sels.elements);
  } catch (...) {
    // By now the element is in the list. It is deleted before the error goes on, or a failed
    // command would leave it behind without its properties.
    sels.elements.Delete(s);
    throw;
  }
  report.count = 1;
}
