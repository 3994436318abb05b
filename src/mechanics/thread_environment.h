// The threads' settings the OpenMP runtime reads from the environment once,
// when it loads, before the program's own code runs. Waiting threads sleep
// unless the user asks otherwise, and an OMP_NUM_THREADS that is not a number
// from 1 to 4096 gives one thread. A hook the loader runs before the runtime
// loads replaces a bad count by 1, and an OMP_WAIT_POLICY that is neither
// active nor passive by passive, where the runtime will read them; the
// waiting where the user set none is settled first thing in main.
#pragma once

// The thread count a text of OMP_NUM_THREADS gives: its first number where
// it is a number from 1 to 4096 or a list of them ("4", "4,2"), else 0.
int ThreadCountOf(const char* text);

// Where OMP_WAIT_POLICY is not set (the runtime's threads would spin while
// they wait), or the hook did not run and OMP_NUM_THREADS or OMP_WAIT_POLICY
// is bad, sets OMP_WAIT_POLICY=passive and OMP_NUM_THREADS=1 as needed
// and starts the program afresh (/proc/self/exe, the same arguments), so
// that the runtime reads them. Returns when nothing needs a new start, in
// the new start, or where it cannot be made; a bad thread count then gives
// one thread regardless.
void SettleThreadEnvironment(char** argv);

// The warnings for a bad OMP_NUM_THREADS or OMP_WAIT_POLICY, one a line,
// for the start of the run, else null.
const char* ThreadCountNotice();
