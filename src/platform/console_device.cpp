/*
 * Builds the console's shared behaviour on the virtual Write and GetKey, so each device supplies
 * only those.
 */
#include "platform/console_device.h"

#include <string>

bool ConsoleDevice::PagePrompt() {
  Write(" --- Press Any Key to Continue (ESC to Exit) ---\r");
  int key = GetKey();
  // The prompt is 48 columns wide before its carriage return, so 48 blanks cover it.
  EraseLine(48);
  return key == 27;
}

void ConsoleDevice::EraseLine(int width) {
  Write(("\r" + std::string(static_cast<size_t>(width > 0 ? width : 0), ' ') + "\r").c_str());
}

void ConsoleDevice::ReportError(const char* text) {
  Write("*** ");
  Write(text ? text : "");
  Write("\n");
}

void ConsoleDevice::GetPlacement(double rect[4]) const {
  for (int i = 0; i < 4; ++i) rect[i] = placement_[i];
}

void ConsoleDevice::SetPlacement(const double rect[4]) {
  for (int i = 0; i < 4; ++i) placement_[i] = rect[i];
}
