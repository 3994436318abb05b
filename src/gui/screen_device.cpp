/*
 * Draws into a raster in memory and records in one flag that it changed. The context points at the
 * raster, and the base class draws through the context, so the three are attached, rebuilt and
 * detached in a fixed order. Each drawing override sets the flag and leaves the work to Device.
 */
#include "gui/screen_device.h"

#include "base/stream.h"

ScreenDevice::ScreenDevice() : context_(&image_) { SetContext(&context_); }

// The context is a member and is gone before the base destructor runs, so it is detached first.
ScreenDevice::~ScreenDevice() { SetContext(nullptr); }

void ScreenDevice::Resize(int width, int height) {
  if (width == image_.Width() && height == image_.Height()) return;
  // Detached while raster and context are rebuilt, so that the base class never holds a context
  // for the old size.
  SetContext(nullptr);
  image_.Resize(width, height);
  context_ = RasterContext(&image_);
  // The fonts are gathered again for the new context when one is next asked for.
  fonts_.Clear();
  SetContext(&context_);
  dirty_ = true;
}

bool ScreenDevice::SetBackBuffer(uint8_t) { return true; }

// Drawing already goes straight into the raster, so there is nothing to copy; the rectangle is
// ignored.
bool ScreenDevice::CopyBackBuffer(const PixelRect*) {
  dirty_ = true;
  return true;
}

void ScreenDevice::List(TextOStream& out) { out << " Name: Windows 3.11 video driver\n"; }

void ScreenDevice::Clear() {
  dirty_ = true;
  if (RasterContext* c = Context()) c->FillRect({0, 0, image_.Width(), image_.Height()}, c->BackColor());
}

// A drawing method added to Device needs an override like these, or its output would not mark the
// raster as changed.
void ScreenDevice::LineTo(PixelPoint p) {
  dirty_ = true;
  Device::LineTo(p);
}
void ScreenDevice::DrawRect(const PixelRect& rect) {
  dirty_ = true;
  Device::DrawRect(rect);
}
void ScreenDevice::DrawPolyline(const PixelPoint* points, int count, bool closed) {
  dirty_ = true;
  Device::DrawPolyline(points, count, closed);
}
void ScreenDevice::DrawCircle(PixelPoint centre, int radius) {
  dirty_ = true;
  Device::DrawCircle(centre, radius);
}
void ScreenDevice::DrawArc(PixelPoint centre, int radius, int startAngle, int endAngle) {
  dirty_ = true;
  Device::DrawArc(centre, radius, startAngle, endAngle);
}
void ScreenDevice::FillRect(const PixelRect& rect) {
  dirty_ = true;
  Device::FillRect(rect);
}
void ScreenDevice::FillPolygon(const PixelPoint* points, int count) {
  dirty_ = true;
  Device::FillPolygon(points, count);
}
void ScreenDevice::FillCircle(PixelPoint centre, int radius) {
  dirty_ = true;
  Device::FillCircle(centre, radius);
}
void ScreenDevice::DrawText(PixelPoint p, const String& text) {
  dirty_ = true;
  Device::DrawText(p, text);
}
void ScreenDevice::DrawChar(PixelPoint p, char c) {
  dirty_ = true;
  Device::DrawChar(p, c);
}
