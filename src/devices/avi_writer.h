// An AVI movie file written frame by frame through FFmpeg: one video stream
// of Motion-JPEG key frames at the best quality, one frame every `period`
// milliseconds (the stream's scale over a rate of 1000). The movie is written
// under a temporary name beside the file and takes the file's name when it
// is complete, so that a movie that failed never passes for a whole one.
#pragma once

#include <memory>
#include <string>

#include "base/file.h"
#include "platform/raster.h"

class AviWriter {
 public:
  ~AviWriter();
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // A movie of frames of `size` into `path`; none, with the reason in
  // `error`, when its temporary file cannot be made or the size cannot be coded.
  static std::unique_ptr<AviWriter> Open(const std::string& path, int periodMs, PixelSize size, std::string& error);

  // Appends the picture, of the movie's frame size, as the next key frame.
  // False, with the reason, when the frame could not be coded or written;
  // the movie cannot go on then.
  bool AddFrame(const Raster& frame, std::string& error);
  // Completes the file and gives it its name; false, with the reason, when
  // that failed (the temporary file is removed).
  bool Close(std::string& error);
  // Removes what was written.
  void Abandon();

  PixelSize FrameSize() const { return size_; }
  int Frames() const { return frames_; }
  const std::string& Path() const { return path_; }

 private:
  struct Coder;
  AviWriter() = default;
  bool StartStream(int width, int height, std::string& error);

  std::string path_;
  // The file that takes the movie's place when it is complete.
  std::unique_ptr<FileReplacement> replacement_;
  int period_ = 100;
  int frames_ = 0;
  PixelSize size_;
  std::unique_ptr<Coder> coder_;
};
