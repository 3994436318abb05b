/*
 * Keeps the pointer to the run's current window system and the function that can start one, and
 * holds the few parts of the window layer that do not depend on an implementation. Events reach
 * the queue through Post; urgent ones go to a handler first when one is set. Whether a display can
 * be reached is judged from environment variables and, for X, by a trial connection.
 */
#include "platform/window_system.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

WindowSystem* g_windowSystem = nullptr;
WindowSystem* (*g_starter)() = nullptr;

// Gives an empty string for an unset variable, so callers need not tell unset from empty.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// Asks the X server of DISPLAY for a connection through the X client library
// that the toolkit's own X platform uses (loaded at run time, so that a run
// without windows never needs it). Its absence counts as no display.
bool XServerAnswers(const std::string& display) {
  void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (!library) return false;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  auto connect = reinterpret_cast<Connect>(dlsym(library, "xcb_connect"));
  auto hasError = reinterpret_cast<HasError>(dlsym(library, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<Disconnect>(dlsym(library, "xcb_disconnect"));
  bool answers = false;
  if (connect && hasError && disconnect) {
    int screen = 0;
    void* connection = connect(display.c_str(), &screen);
    if (connection) {
      // xcb_connect reports failure through the connection's error state rather than by null, and
      // even a failed connection must be disconnected.
      answers = hasError(connection) == 0;
      disconnect(connection);
    }
  }
  dlclose(library);
  return answers;
}

}  // namespace

void WindowSystem::DropEvents(WindowHandle window) {
  // The remaining events keep their order, as remove_if is stable for the elements it keeps.
  queue_.erase(
      std::remove_if(queue_.begin(), queue_.end(), [window](const NativeEvent& e) { return e.window == window; }),
      queue_.end());
}

void WindowSystem::Urgent(const NativeEvent& e) {
  if (urgent_)
    urgent_(e);
  else
    Post(e);
}

bool native::ControlSuits(ControlType type, int32_t code) {
  switch (code) {
    case kUserClick:
      return type == ControlType::kPushButton || type == ControlType::kRadioButton || type == ControlType::kCheckBox ||
             type == ControlType::kSwatch;
    case kUserType:
      return type == ControlType::kEdit;
    case kUserSelect:
      return type == ControlType::kListBox || type == ControlType::kComboBox;
    case kUserScroll:
      return type == ControlType::kVScrollBar || type == ControlType::kHScrollBar;
    case kUserKey:
      return type == ControlType::kEdit || type == ControlType::kComboBox;
    default:
      return false;
  }
}

WindowSystem* TheWindowSystem() { return g_windowSystem; }
void SetWindowSystem(WindowSystem* system) { g_windowSystem = system; }
void SetWindowSystemStarter(WindowSystem* (*starter)()) { g_starter = starter; }

WindowSystem* WindowSystemOnDemand() {
  // The starter's result is returned but not stored here; later calls find that system only once
  // SetWindowSystem has been given it.
  if (!g_windowSystem && g_starter) return g_starter();
  return g_windowSystem;
}

bool DisplayAvailable() {
  const std::string platform = Variable("QT_QPA_PLATFORM");
  // rfind at position 0 is a prefix test, so "wayland-egl" counts as wayland, while "offscreen"
  // answers true without any probe.
  if (!platform.empty() && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0) return true;
  if (platform.rfind("wayland", 0) == 0) return !Variable("WAYLAND_DISPLAY").empty();
  const std::string display = Variable("DISPLAY");
  return !display.empty() && XServerAnswers(display);
}
