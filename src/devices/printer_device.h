// The printer device, the hardcopy device at start: a plot printed on one
// page of a printer, or into a file through the printer's driver (a PDF
// document). The plot is placed on the physical page by a position and a
// size in inches, each automatic or given; the layout is one for the whole
// run.
#pragma once

#include <memory>

#include "devices/device.h"
#include "platform/printing.h"

class PrinterDevice : public Device {
 public:
  PrinterDevice();
  // Ends a page still open (it is printed).
  ~PrinterDevice() override;

  // Reads an optional "file" phrase (a name and a mode word), chooses the
  // printer (the print dialog when the commands are typed and it can be
  // shown, else the default printer; the file's driver with a file phrase),
  // starts the document and its page and lays the plot out on the page.
  void BeginOutput(CommandType& interp) override;
  // Ends the page and the document.
  void EndOutput() override;
  // "size" and "position", each two numbers (inches) or "automatic"; the
  // first other word ends the settings and the rest of the line is ignored.
  void ParseKeywords(CommandType& interp, int position) override;
  const char* Keywords() override;
  String Name() override;
  void List(TextOStream& out) override;
  String FileFilter() override;
  FontInfo SelectFont(const FontDesc& font) override;
  bool SetDrawMode(int mode) override;
  PixelSize GetSize() override;
  bool QueryCapability1() override;
  bool IsColor() override;
  bool IsScreen() override;
  bool QueryCapability2() override;
  void Clear() override;
  void SetWindow(WindowHandle window) override;

  // The layout on a page of the size in inches: the automatic position and
  // size are computed for it, given ones kept.
  void ResetLayout(double pageWidth, double pageHeight);

  bool SizeAutomatic() const { return sizeAutomatic_; }
  bool PositionAutomatic() const { return positionAutomatic_; }
  double SizeX() const { return size_[0]; }
  double SizeY() const { return size_[1]; }
  double PositionX() const { return position_[0]; }
  double PositionY() const { return position_[1]; }
  // The plot on the page of the last set-up, in printer pixels.
  PixelSize Extent() const { return extent_; }
  PixelPoint Origin() const { return origin_; }

 private:
  void SetupPage();
  void Release();

  double pageWidth_ = 11.0;
  double pageHeight_ = 8.5;
  double position_[2] = {0.5, 0.5};
  double size_[2] = {10.0, 7.25};
  bool positionAutomatic_ = true;
  bool sizeAutomatic_ = true;
  PixelSize extent_;
  PixelPoint origin_;
  bool color_ = true;
  std::unique_ptr<PrintJob> job_;
  // The file a document printed into memory goes to (empty for a printer).
  String file_;
  Raster picture_;
  std::unique_ptr<RasterContext> surface_;
  FontList fonts_;
};
