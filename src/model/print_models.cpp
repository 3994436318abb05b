/*
 * Lists the constitutive models by index, followed by the material models of the two lists the
 * caller passes in. One optional word selects property names, state names or the bare list.
 * PrintModels writes the title, keeps it as the page header and sends each model's name table to
 * WriteModelNames; the two lists go through WriteMaterialModels, which hands their keyword strings
 * to WriteKeywords. Both wrapping functions collect a line and write it once the next name no
 * longer fits.
 */
#include "model/print_models.h"

#include <iomanip>

#include "base/stream.h"
#include "cmodels/constitutive_model.h"

namespace {
enum Choice { kProperties, kStates, kList };
const KeywordTable<Choice> kModelListWords{{"properties", kProperties}, {"states", kStates}, {"list", kList}};

// The names of a mechanical model on lines of under 78 characters: the first
// line starts with 21 blanks, each further one with 22 before its first name.
void WriteModelNames(CommandType& interp, const char* const* names) {
  // The table ends at a null pointer. A null or empty table still writes this one line of blanks.
  String line(' ', 21);
  for (int i = 0; names && names[i]; ++i) {
    String name(names[i]);
    // The blank in between is not counted: a line of 70 characters takes a name of 7 and grows to
    // 78, while a name of 8 starts a new line.
    if (line.Length() + name.Length() < 78) {
      line += " ";
      line += name;
    } else {
      interp << line << "\n";
      line = String(' ', 22) + name;
    }
  }
  interp << line << "\n";
}

// The property keywords of a fluid or thermal model, wrapped the same way
// from lines that start with one blank (two after a break).
void WriteKeywords(CommandType& interp, String keywords) {
  String line(' ', 1);
  for (;;) {
    String word = keywords.NextToken(" ");
    if (word.IsEmpty()) break;
    if (line.Length() + word.Length() < 78) {
      line += " ";
      line += word;
    } else {
      interp << line << "\n";
      line = String(' ', 2) + word;
    }
  }
  // A model without keywords writes nothing, since the line then holds only its starting blank.
  if (line.Length() > 1) interp << line << "\n";
}

void WriteMaterialModels(CommandType& interp, const MaterialModelList* list, bool properties) {
  if (!list) return;
  for (int type = 0; type < list->Count(); ++type) {
    interp << std::right << std::setw(25) << list->Name(type).c_str() << ":\n";
    if (properties) WriteKeywords(interp, list->Keywords(type));
  }
}
}  // namespace

int PrintModels(CommandType& interp, const MaterialModelList* fluid, const MaterialModelList* thermal) {
  PageGuard guard(interp);
  Choice choice = kList;
  interp.MatchKeyword(kModelListWords, choice);
  const char* title = choice == kProperties ? "Constitutive Model Properties\n-----------------------------\n"
                      : choice == kStates   ? "Mechanical Constitutive Model States\n"
                                              "------------------------------------\n"
                                            : "Constitutive Models Available\n-----------------------------\n";
  interp << title;
  interp.SetPageHeader(String(title));
  for (int i = 0; i < ConstitutiveModel::NumberAvailable(); ++i) {
    const ConstitutiveModel* model = ConstitutiveModel::FindByIndex(i);
    if (!model) continue;
    interp << std::right << std::setw(25) << model->Title() << ":  Type = " << std::setw(3) << model->Type()
           << "   Version = " << std::setw(3) << model->Version() << "\n";
    if (choice == kProperties) WriteModelNames(interp, model->Properties());
    if (choice == kStates) WriteModelNames(interp, model->States());
  }
  // A MaterialModelList offers names and keywords but no states, so the states listing ends with
  // the mechanical models.
  if (choice != kStates) {
    WriteMaterialModels(interp, fluid, choice == kProperties);
    WriteMaterialModels(interp, thermal, choice == kProperties);
  }
  return CommandType::kDone;
}
