// The bitmap file devices: a plot drawn into an off-screen raster and written
// as an image file. Four exist, one per kind: Windows BMP, JPEG and PCX still
// images, and DCX, a multi-page PCX file that collects the frames of a movie.
#pragma once

#include <cstdint>
#include <memory>

#include "devices/device.h"
#include "devices/font_list.h"

class BitmapDevice : public Device {
 public:
  enum Kind : int { kBmp = 0, kJpeg = 1, kPcx = 2, kDcx = 3 };

  explicit BitmapDevice(Kind kind);
  // Ends an image still open (it is written).
  ~BitmapDevice() override;

  // Still images: makes the bitmap and names the file (SET OUTPUT's name,
  // else the program's name with the kind's extension; an optional "file"
  // phrase of the command). DCX: unless a movie is being recorded into the
  // movie file (MovieFile), begins one there, which empties the file; an
  // existing file is replaced under the overwrite rule of SAVE (asked at a
  // terminal, told otherwise), so a finished movie is never emptied unawares.
  void BeginOutput(CommandType& interp) override;
  // Still images: writes the file and frees the bitmap. DCX: the end of a
  // hardcopy, which leaves no recording behind (MOVIE START is followed by
  // frames or MOVIE FINISH, never by EndOutput).
  void EndOutput() override;
  // size quality file step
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
  // A DCX frame: its own bitmap, drawn and then saved as the next page.
  void BeginMovieFrame() override;
  void SaveMovieFrame() override;
  void EndMovieFrame() override;
  void EndMovie() override;
  int GetStep() override;
  void SetWindow(WindowHandle window) override;
  // "Bitmap Output Settings" (JPG, PCX, DCX by kind): size, and the quality
  // of JPEG images; on OK the SET PLOT line of the choices.
  bool SettingsDialog(String& command) override;

  // What the keywords set, taken whole and put back whole (a failed SET
  // MOVIE changes nothing).
  struct Layout {
    int width, height, quality;
    String fileName, outputAtFile;
    int32_t step;
  };
  Layout GetLayout() const { return {width_, height_, quality_, fileName_, outputAtFile_, step_}; }
  void SetLayout(const Layout& layout) {
    width_ = layout.width;
    height_ = layout.height;
    quality_ = layout.quality;
    fileName_ = layout.fileName;
    outputAtFile_ = layout.outputAtFile;
    step_ = layout.step;
  }

  Kind ImageKind() const { return kind_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Quality() const { return quality_; }
  int Step() const { return step_; }
  // The DCX movie file named by the "file" keyword (empty until one is).
  const String& FileName() const { return fileName_; }
  // The file a DCX movie goes to: the one the "file" keyword or SET OUTPUT
  // named, whichever came later, else the program's name with ".DCX";
  // while a movie is recorded, the file it began in.
  String MovieFile() const;
  // The image being drawn, or none.
  const Raster* Image() const { return surface_ ? &image_ : nullptr; }
  // A DCX movie is being recorded.
  bool Recording() const { return recording_; }
  // The file the open still image goes to.
  const String& OutputName() const { return outputName_; }

 private:
  // The bitmap and its drawing context: the library's answer.
  int MakeBitmap();
  void FreeBitmap();
  const char* Extension() const;
  // The file the next DCX movie begins in (MovieFile outside a recording).
  String NamedMovieFile() const;

  int width_;
  int height_;
  uint8_t bitsPerPixel_ = 24;
  Kind kind_;
  int quality_ = 50;
  String fileName_;
  String outputAtFile_;  // SET OUTPUT's name when the "file" keyword was read
  int32_t step_ = 0;
  bool recording_ = false;
  // The recording was begun by BeginOutput and no movie frame or second
  // BeginOutput has shown it to be a movie's: EndOutput ends it.
  bool unclaimed_ = false;
  String movieName_;  // the file of the movie being recorded
  String outputName_;
  Raster image_;
  std::unique_ptr<RasterContext> surface_;
  FontList fonts_;
};
