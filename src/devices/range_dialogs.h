// The range dialogs: "Get Range", which edits a copy of a range (its
// elements, the current element's own controls, its name), and "Get Range
// Element", which picks the kind of a new element. Installed as the range's
// editor, so that whatever holds a range can offer it for editing.
#pragma once

#include <memory>

class Range;
class RangeContext;
class RangeElement;

// The "Get Range" dialog on a copy of the range, offering the model's data:
// true and the range replaced by the edited copy after OK; false after
// Cancel or without a screen.
bool EditRangeInDialog(Range& range, RangeContext& model);
// The "Get Range Element" picker: a new element of the kind chosen (an
// axis interval along the axis chosen), or null on Cancel.
std::unique_ptr<RangeElement> RangeElementDialog();
// Makes EditRangeInDialog the editor behind Range::EditDialog.
void InstallRangeDialogs();
