// What the menus share: queuing the command line a choice stands for, a
// warning on the command window, the hard-copy file dialog and printing a
// view on the current hard-copy device.
#pragma once

#include "base/string.h"

struct FileDialogDesc;
class ViewPort;

// The line runs as if typed at the command window.
void QueueMenuLine(const String& line);
// " *** Warning: " and the text, on the command window.
void MenuWarning(const String& text);
// A file name as one word of a command line: between double quotes (a
// double quote or a backslash in it escaped) when it holds a character that
// ends a word or begins a comment, or begins with a quote.
String FileWord(const String& file);
// "plot " for the current view, else "plot current " and the view (its
// name between quotes, else its number): PLOT SET and PLOT MODIFY act on
// the current view.
String PlotLineFor(const ViewPort& view);
// The hard-copy output dialog, shared by the menus; its filter is the
// current device's before each use.
FileDialogDesc& HardcopyFileDialog();
// Queues "plot hard" with the reference: on the printer at once, else to
// the file chosen in the hard-copy dialog ("Print view ... to ..."); with
// `captionLine`, the view's caption says where the output went.
void PrintView(ViewPort& view, const String& reference, bool captionLine);
