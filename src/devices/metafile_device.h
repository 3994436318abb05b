// The enhanced-metafile devices. The metafile device writes a plot as an
// enhanced metafile file (SET PLOT METAFILE); the clipboard device draws a
// view for the clipboard (PLOT CLIPBOARD), which receives the picture when
// the plot ends. Both draw on a virtual surface of a given size, one
// metafile unit per unit, at least 640 x 480.
#pragma once

#include <memory>

#include "base/file.h"
#include "devices/device.h"
#include "devices/emf_recorder.h"
#include "devices/font_list.h"

class MetafileDevice : public Device {
 public:
  MetafileDevice();
  // Ends an open plot (its file is completed).
  ~MetafileDevice() override;

  // The file is SET OUTPUT's plot file, else the program's name with ".EMF";
  // an optional "file" phrase names it (and a mode word may follow).
  void BeginOutput(CommandType& interp) override;
  // Completes the file; DeviceExcept when it could not be written (no part
  // of it is left).
  void EndOutput() override;
  // "size" and two integers; the size is then raised to at least 640 x 480.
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
  // The virtual size, asked for in "Clipboard/Metafile output settings";
  // the answer is the SET PLOT METAFILE line of the size chosen.
  bool SettingsDialog(String& command) override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The picture being drawn, or none.
  const Raster* Picture() const { return surface_ ? &picture_ : nullptr; }

 protected:
  // The drawing surface of the virtual size, recorded by `recorder` when given.
  void OpenSurface(RasterRecorder* recorder);
  void CloseSurface();
  bool SurfaceOpen() const { return surface_ != nullptr; }
  const Raster& Surface() const { return picture_; }

 private:
  int width_ = 1024;
  int height_ = 768;
  Raster picture_;
  std::unique_ptr<RasterContext> surface_;
  FontList fonts_;
  // The metafile being written: its recorder, the descriptor it writes to,
  // the file's name and the file that takes its place when complete.
  std::unique_ptr<EmfRecorder> recorder_;
  int fd_ = -1;
  std::string path_;
  std::unique_ptr<FileReplacement> replacement_;
};

class ClipboardDevice : public MetafileDevice {
 public:
  // Ends an open plot without touching the clipboard.
  ~ClipboardDevice() override;
  void BeginOutput(CommandType& interp) override;
  // Puts the picture on the clipboard; DeviceExcept "Unable to open
  // clipboard" where there is none (no display).
  void EndOutput() override;
  String Name() override;
};
