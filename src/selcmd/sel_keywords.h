// The shared word readers of the SEL command: keyword lists with the value
// each word stands for, the item selectors of SEL PRINT and the option
// readers of its tables.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "base/string.h"

class CommandType;

// "shell", "beam", "pile", "cable", "liner" or "geogrid" for the type codes
// 1 to 6; empty for any other code.
String SELTypeWord(int type);

// One word of a keyword list and the value it stands for.
struct SELWord {
  const char* word;
  int value;
};

// A keyword list as data: a typed word selects the first word in the list
// of which it is a leading part.
class SELWordTable {
 public:
  SELWordTable(std::initializer_list<SELWord> words);

  const char* Keywords() const { return keywords_.c_str(); }
  // Required form: the value of the word at the cursor (a missing or
  // unrecognised word raises the interpreter's error).
  int Get(CommandType& interp) const;
  // Optional form: true with the value when the word at the cursor is one
  // of the list (the cursor moves on); otherwise nothing is consumed.
  bool Match(CommandType& interp, int* value) const;

 private:
  std::vector<SELWord> words_;
  std::string keywords_;
};

// Items of the node tables (SEL PRINT NODE).
enum SELNodeItem {
  kNodeLdamp = 1,
  kNodeMass,
  kNodePos,
  kNodeDisp,
  kNodeVelocity,
  kNodeApply,
  kNodeFob,
  kNodeLocalFix,
  kNodeLocal,
  kNodeFixity,
  kNodeStiff,
  kNodeLink,
  kNodeSurface
};
int ParseNodePrintItem(CommandType& interp);

// Option readers of the tables: each reads the words left in the command.
// "rotation translation": translational, default true.
void ParseRotTransOption(CommandType& interp, bool* translational);
// ... and "global local": local, default false.
void ParseRotTransFrameOptions(CommandType& interp, bool* translational, bool* local);
// "force moment": force, default true.
void ParseForceMomentOption(CommandType& interp, bool* force);
// "current reference": current, default false.
void ParseCurrentReferenceOption(CommandType& interp, bool* current);
