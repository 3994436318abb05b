// The choice of a material property for the items that show one: a list of
// the property names of every constitutive model in use, and of the fluid
// and thermal models in use when those modes are configured, each name
// once. The dialog holds its controls as records and answers their events;
// the window layer shows it through the runner it installs, and without one
// the choice is cancelled.
#pragma once

#include <cstdint>
#include <vector>

#include "base/string.h"

class Model;

class PropertyDialog {
 public:
  // A control of the dialog: kind (2 push button, 8 list box), id,
  // position and size in dialog units, text, style word.
  struct Control {
    int32_t kind;
    int32_t id;
    int32_t x, y, width, height;
    const char* text;
    uint32_t style;
  };
  static constexpr int32_t kListId = 11;
  static constexpr int32_t kOkId = 1;
  static constexpr int32_t kCancelId = 2;
  // Messages and notifications of the dialog's events.
  static constexpr int32_t kInitialise = 35;
  static constexpr int32_t kCommand = 28;
  static constexpr int32_t kDoubleClick = 3;
  static const char* const kTitle;
  static const Control kControls[3];

  // Shows the dialog; true when it ends with OK.
  using Runner = bool (*)(PropertyDialog& dialog);
  static void SetRunner(Runner runner);

  // The names of the model's models; the chosen name goes to `name` when
  // the dialog ends with OK.
  PropertyDialog(Model& model, String& name) : model_(&model), name_(&name) {}

  // Runs the dialog modally; true and the chosen name when confirmed,
  // false (the name unchanged) otherwise.
  bool Run();

  // An event: on initialisation the list is filled (and OK disabled when it
  // has names); a command of the list box selects `selected`, enables OK
  // and, for a double click, asks for OK. 1 when the event was handled.
  int OnEvent(int32_t message, int32_t control, int32_t notification, const String& selected = String());
  // The names of the models in use, each once, in the order met.
  static std::vector<String> AvailableNames(Model& model);

  const std::vector<String>& Items() const { return items_; }
  bool OkEnabled() const { return okEnabled_; }
  // A double click asked for the OK button.
  bool OkPosted() const { return okPosted_; }
  const String& Chosen() const { return chosen_; }

 private:
  Model* model_;
  String* name_;
  std::vector<String> items_;
  String chosen_;
  bool okEnabled_ = true;
  bool okPosted_ = false;
};
