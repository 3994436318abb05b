// The message pumps: the calculation loops, the key polls and the waits for
// input call them so that windows stay painted and answer while a command
// runs on the program's single thread. Without windows they only count; the
// window layer installs what they do when windows exist.
#pragma once

// Called very often from the calculation loops; acts on every 1001st call
// or when forced. Answers whether it acted.
bool YieldWhileCycling(bool force = false);
// Lets pending paint requests through.
void PaintPump();

// What the pumps do when windows exist.
struct PumpHooks {
  // The yield pump's work: window events other than keys; button presses dropped.
  void (*yield)() = nullptr;
  void (*paint)() = nullptr;
  // Whether the key waits in the window queue (0: any key), after letting
  // other window events through; for the key polls of a terminal run.
  bool (*keyPressed)(int key) = nullptr;
  // Keeps the windows alive for up to `ms` milliseconds while the terminal
  // waits for input.
  void (*wait)(int ms) = nullptr;
};
// Installs the hooks (none: back to counting only); the caller keeps them.
void SetPumpHooks(const PumpHooks* hooks);
const PumpHooks* CurrentPumpHooks();
