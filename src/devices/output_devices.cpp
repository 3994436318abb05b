/*
 * Keeps the program's one set of output devices and answers questions about the current choice:
 * the hardcopy canvas gives the plot file extension, the movie type gives the movie canvas.
 */
#include "devices/output_devices.h"

OutputDevices::OutputDevices() = default;

String OutputDevices::Extension() const {
  // The filter is "description,*.ext;*.other": the first pattern after the comma.
  const std::string filter = HardcopyDevice().FileFilter().str();
  const size_t comma = filter.find(',');
  if (comma == std::string::npos) return String();
  // For "PostScript,*.ps;*.psc" this takes "*.ps", and the last step leaves "ps". Without a
  // semicolon the length is huge and substr stops at the end of the text.
  std::string pattern = filter.substr(comma + 1, filter.find(';', comma) - comma - 1);
  const size_t dot = pattern.rfind('.');
  return String(dot == std::string::npos ? pattern : pattern.substr(dot + 1));
}

Canvas* OutputDevices::MovieCanvas() {
  if (movieType_ == kDcxMovie) return &bitmapCanvases_[BitmapDevice::kDcx];
  if (movieType_ == kAviMovie) return &aviCanvas_;
  return nullptr;
}

bool OutputDevices::MovieRecording() {
  if (movieType_ == kDcxMovie) return bitmaps_[BitmapDevice::kDcx].Recording();
  return movieType_ == kAviMovie && avi_.Recording();
}

const char* OutputDevices::HardcopyMovieFormat() const {
  if (hardcopy_ == &bitmapCanvases_[BitmapDevice::kDcx]) return "DCX";
  if (hardcopy_ == &aviCanvas_) return "AVI";
  return nullptr;
}

OutputDevices& TheOutputDevices() {
  static OutputDevices devices;
  return devices;
}
