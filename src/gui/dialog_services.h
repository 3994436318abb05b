// What the menus ask the user before they act: a file name, a value, a
// colour, a choice. A question answered false was cancelled, and the menu
// then queues nothing and changes nothing. With a screen the dialogs ask;
// without one the integer question is asked at the command window (as
// AskInteger asks it), and every other question says that it cannot be
// asked without a screen and is cancelled. Tests install their own answers.
#pragma once

#include <cstdint>

#include "base/string.h"
#include "devices/standard_dialogs.h"

class Color;
class Model;
class Plane;
class Range;
class ViewIdentityDialog;
class ViewPort;

class DialogServices {
 public:
  virtual ~DialogServices() = default;

  // The chosen file goes into the description's file.
  virtual bool RunFileDialog(FileDialogDesc& desc, const String& title);
  // Yes answers true.
  virtual bool Confirm(const String& question);
  // A value between the bounds (both inside), starting at the value given.
  virtual bool AskInteger(const String& title, int32_t& value, int32_t minimum, int32_t maximum);
  virtual bool AskString(const String& title, String& text);
  virtual bool AskVector3(const String& title, double vector[3]);
  virtual bool AskPlane(const String& title, Plane& plane);
  virtual bool PickColor(Color& colour);
  // The view's camera: the dialog's settings queued as a PLOT SET line.
  virtual bool EditCamera(ViewPort& view);
  virtual bool EditRange(Range& range);
  // A property name of the constitutive models ("Properties Available").
  virtual bool ChooseProperty(Model& model, String& name);
  // The "Create a new ViewPort" and "Copy a ViewPort to:" dialogs.
  virtual bool RunIdentityDialog(ViewIdentityDialog& dialog);

 protected:
  // Says on the command window that the dialog cannot be asked; false.
  static bool Unavailable(const String& title);
};

// The dialogs in use; SetDialogServices(null) gives back the ones above.
DialogServices& Dialogs();
void SetDialogServices(DialogServices* services);
