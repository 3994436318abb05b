#include "selcmd/sel_keywords.h"

#include "base/command.h"

String SELTypeWord(int type) {
  static const char* const kWords[] = {"shell", "beam", "pile", "cable", "liner", "geogrid"};
  return type >= 1 && type <= 6 ? String(kWords[type - 1]) : String();
}

SELWordTable::SELWordTable(std::initializer_list<SELWord> words) : words_(words) {
  for (const SELWord& w : words_) {
    if (!keywords_.empty()) keywords_ += ' ';
    keywords_ += w.word;
  }
}

int SELWordTable::Get(CommandType& interp) const {
  return words_[static_cast<size_t>(interp.GetKeyword(Keywords()) - 1)].value;
}

bool SELWordTable::Match(CommandType& interp, int* value) const {
  int number = 0;
  if (interp.MatchKeyword(Keywords(), number) != CommandType::kOk) return false;
  *value = words_[static_cast<size_t>(number - 1)].value;
  return true;
}

namespace {

const SELWordTable kNodeItems{{"apply", kNodeApply}, {"disp", kNodeDisp},          {"fixity", kNodeFixity},
                              {"fob", kNodeFob},     {"ldamp", kNodeLdamp},        {"link", kNodeLink},
                              {"local", kNodeLocal}, {"local_fix", kNodeLocalFix}, {"mass", kNodeMass},
                              {"pos", kNodePos},     {"stiff", kNodeStiff},        {"velocity", kNodeVelocity}};

enum Option { kRotation, kTranslation, kGlobal, kLocal, kForce, kMoment, kCurrent, kReference };

// Reads every word left, each one of the table; another word is the
// interpreter's unrecognised-keyword error.
template <class Take>
void ReadOptions(CommandType& interp, const SELWordTable& words, Take&& take) {
  while (interp.HasToken()) {
    int option = 0;
    if (!words.Match(interp, &option)) interp.ThrowParamError(CommandType::kUnrecognized);
    take(option);
  }
}

}  // namespace

int ParseNodePrintItem(CommandType& interp) { return kNodeItems.Get(interp); }

void ParseRotTransOption(CommandType& interp, bool* translational) {
  static const SELWordTable words{{"rotation", kRotation}, {"translation", kTranslation}};
  *translational = true;
  ReadOptions(interp, words, [&](int o) { *translational = o == kTranslation; });
}

void ParseRotTransFrameOptions(CommandType& interp, bool* translational, bool* local) {
  static const SELWordTable words{
      {"rotation", kRotation}, {"translation", kTranslation}, {"global", kGlobal}, {"local", kLocal}};
  *translational = true;
  *local = false;
  ReadOptions(interp, words, [&](int o) {
    if (o == kRotation || o == kTranslation)
      *translational = o == kTranslation;
    else
      *local = o == kLocal;
  });
}

void ParseForceMomentOption(CommandType& interp, bool* force) {
  static const SELWordTable words{{"force", kForce}, {"moment", kMoment}};
  *force = true;
  ReadOptions(interp, words, [&](int o) { *force = o == kForce; });
}

void ParseCurrentReferenceOption(CommandType& interp, bool* current) {
  static const SELWordTable words{{"current", kCurrent}, {"reference", kReference}};
  *current = false;
  ReadOptions(interp, words, [&](int o) { *current = o == kCurrent; });
}
