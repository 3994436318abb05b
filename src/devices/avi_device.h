// The AVI movie device: MOVIE START opens the movie file, each snapshot is
// drawn into a fresh frame bitmap and appended as a frame, MOVIE FINISH
// completes the file. SET MOVIE AVI chooses it.
#pragma once

#include <memory>

#include "devices/avi_writer.h"
#include "devices/device.h"
#include "devices/font_list.h"

class AviDevice : public Device {
 public:
  AviDevice();
  // Completes a movie still being written.
  ~AviDevice() override;

  // Opens the movie file (an open movie is completed first). The file that
  // cannot be written raises its open error; a movie that cannot start
  // raises DeviceExcept and leaves no file.
  void BeginOutput(CommandType& interp) override;
  // The file stays open between frames. The end of a hardcopy (MOVIE START
  // is followed by frames or MOVIE FINISH, never by EndOutput): a movie that
  // its BeginOutput opened and no frame has taken up is dropped, leaving the
  // emptied file, so that later frames do not go into the hardcopy's file.
  void EndOutput() override;
  // size w h, frameperiod n, file name, step n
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
  // A frame: its own bitmap, drawn and then appended to the movie. A frame
  // that cannot be written stops the movie (its file is removed) and raises
  // DeviceExcept.
  void BeginMovieFrame() override;
  void SaveMovieFrame() override;
  void EndMovieFrame() override;
  // Completes the file; DeviceExcept when it could not be completed.
  void EndMovie() override;
  int GetStep() override;
  void SetWindow(WindowHandle window) override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int FramePeriod() const { return period_; }
  const String& FileName() const { return fileName_; }
  // A movie file is open.
  bool Recording() const { return writer_ != nullptr; }
  // The frame being drawn, or none.
  const Raster* Frame() const { return surface_ ? &frame_ : nullptr; }

 private:
  // Ends the movie after a failure: its file is removed.
  [[noreturn]] void Fail(const std::string& what, const std::string& reason);

  std::unique_ptr<AviWriter> writer_;
  // The writer was opened by BeginOutput and no frame has shown it to be a
  // movie's: EndOutput drops it.
  bool unclaimed_ = false;
  int width_ = 640;
  int height_ = 480;
  int period_ = 100;
  int step_ = 0;
  String fileName_;
  String movieName_;  // the file of the open movie
  Raster frame_;
  std::unique_ptr<RasterContext> surface_;
  FontList fonts_;
};
