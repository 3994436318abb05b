// Program entry: builds the application and its interpreter on the terminal,
// installs the subsystems' commands and runs it with the command-line
// arguments. With --gui the program runs in its own windows: the frame with
// the command window; without, it is the terminal program, and a view is
// shown in a window of its own when a display can be reached.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/command.h"
#include "gui/install_subsystems.h"
#include "gui/window_start.h"
#include "mechanics/step_chunks.h"
#include "mechanics/thread_environment.h"
#include "model/model_app.h"
#include "model/model_interpreter.h"
#include "platform/os_services.h"
#include "platform/terminal_device.h"
#include "zolt/zolt_interpreter.h"

int main(int argc, char** argv) {
  // A closed standard stream would give its number to the next file opened.
  KeepStandardStreamsOpen();
  // Before anything else: may start the program afresh.
  SettleThreadEnvironment(argv);
  // Where the user chose no thread count, the step chooses between all and
  // one as the machine's other jobs let it.
  AdaptStepThreads(std::getenv("OMP_NUM_THREADS") == nullptr);

  // --gui may stand anywhere among the arguments; the rest are the run's.
  std::vector<const char*> args;
  bool windowed = false;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--gui") == 0)
      windowed = true;
    else
      args.push_back(argv[i]);
  }

  // Objects that live for the whole run; the runtime's exit destroys them in reverse order.
  static TerminalDevice terminal;
  static MacroTable macros;
  static ModelInterpreter interpreter(&macros, &terminal);
  static ZoltInterpreter zolt;
  static ModelApp app(&interpreter);
  interpreter.SetScriptLevel(&zolt);
  InstallSubsystems(interpreter.TheModel());
  zolt.Install(interpreter, interpreter.TheModel());
  InstallInterruptHandler();
  if (const char* notice = ThreadCountNotice()) interpreter << notice << "\n";

  // --help and --version answer without windows.
  for (const char* arg : args)
    if (arg && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0)) windowed = false;
  if (windowed) {
    if (!StartWindowedRun(interpreter)) return 2;
  } else {
    if (!EnableViewWindowsOnDemand()) return 2;
  }
  return ProgramEntry(int(args.size()), args.data());
}
