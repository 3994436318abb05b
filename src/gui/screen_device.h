// The screen: the device of a window on the display. Each shown window has
// one, drawing into the window's raster with the renderer every device
// shares, so that a window shows what a bitmap file of its size would hold;
// the window layer hands the raster to the display when it changed.
#pragma once

#include <cstdint>

#include "devices/device.h"
#include "devices/font_list.h"

class ScreenDevice : public Device {
 public:
  ScreenDevice();
  ~ScreenDevice() override;

  // A white raster of the window's client size; the drawing settings carry over.
  void Resize(int width, int height);
  const Raster& Image() const { return image_; }
  // Whether anything was drawn since the raster was last handed on.
  bool Dirty() const { return dirty_; }
  void ClearDirty() { dirty_ = false; }

  void BeginOutput(CommandType&) override {}
  void EndOutput() override {}
  bool SetBackBuffer(uint8_t flag) override;
  // The window shows the raster at the next pump.
  bool CopyBackBuffer(const PixelRect* rect) override;
  String Name() override { return "Windows"; }
  void List(TextOStream& out) override;
  FontInfo SelectFont(const FontDesc& font) override { return RealizeFont(fonts_, font); }
  PixelSize GetSize() override { return {image_.Width(), image_.Height()}; }
  bool QueryCapability1() override { return true; }
  bool IsColor() override { return true; }
  bool IsScreen() override { return true; }
  bool QueryCapability2() override { return true; }
  void SetWindow(WindowHandle) override {}

  void Clear() override;
  void LineTo(PixelPoint p) override;
  void DrawRect(const PixelRect& rect) override;
  void DrawPolyline(const PixelPoint* points, int count, bool closed) override;
  void DrawCircle(PixelPoint centre, int radius) override;
  void DrawArc(PixelPoint centre, int radius, int startAngle, int endAngle) override;
  void FillRect(const PixelRect& rect) override;
  void FillPolygon(const PixelPoint* points, int count) override;
  void FillCircle(PixelPoint centre, int radius) override;
  void DrawText(PixelPoint p, const String& text) override;
  void DrawChar(PixelPoint p, char c) override;

 private:
  Raster image_;
  RasterContext context_;
  FontList fonts_;
  bool dirty_ = false;
};
