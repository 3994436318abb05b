// The window systems the window tests run on: "headless" (our own) or "qt"
// (Qt on its offscreen platform).
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/window_system.h"

inline std::unique_ptr<WindowSystem> MakeSystem(const std::string& kind) {
  if (kind == "headless") return MakeHeadlessWindowSystem({800, 600});
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return MakeQtWindowSystem();
}
