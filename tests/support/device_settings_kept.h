// The output devices are made once a run, and NEW keeps their settings: a
// test that sets them would hand its sizes, files and movie steps to the
// tests after it in the same process.
#pragma once

#include "devices/bitmap_device.h"
#include "devices/output_devices.h"

// The bitmap devices' settings and the movie type as the test found them;
// they come back when it goes.
class DeviceSettingsKept {
 public:
  DeviceSettingsKept() {
    for (int kind = 0; kind < 4; ++kind) layouts_[kind] = Bitmap(kind).GetLayout();
  }
  ~DeviceSettingsKept() {
    for (int kind = 0; kind < 4; ++kind) Bitmap(kind).SetLayout(layouts_[kind]);
    TheOutputDevices().SetMovieType(movie_);
  }
  DeviceSettingsKept(const DeviceSettingsKept&) = delete;
  DeviceSettingsKept& operator=(const DeviceSettingsKept&) = delete;

 private:
  static BitmapDevice& Bitmap(int kind) { return TheOutputDevices().Bitmap(BitmapDevice::Kind(kind)); }

  BitmapDevice::Layout layouts_[4];
  int movie_ = TheOutputDevices().Movie();
};
