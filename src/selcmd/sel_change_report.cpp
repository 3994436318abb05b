#include "selcmd/sel_change_report.h"

#include "base/command.h"

SELChangeReport::~SELChangeReport() {
  if (count <= 0) return;
  const String line = "+++ " + verb_ + " " + IntToString(count) + " " + noun_ + ".";
  // A report never fails: an ESC at the page prompt while the line is
  // written must not escape a destructor.
  try {
    if (logOnly_) {
      out_.WriteLog(("\n" + line + "\n").c_str());
    } else {
      out_ << line << "\n";
      out_.flush();
    }
  } catch (...) {
  }
}

void PrintSELNote(CommandType& out, const String& text) {
  out << "+++ " << text << "."
      << "\n";
}
