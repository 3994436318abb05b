// SET PLOT and SET MOVIE: which device hardcopies and movie frames go to, and
// that device's own settings.
#include "base/command.h"
#include "devices/output_devices.h"

namespace {

enum PlotWord { kPostScript, kWindows, kMetafile, kBitmap, kBmp, kJpg, kPcx, kDcx, kAvi };
const KeywordTable<PlotWord> kPlotWords{{"postscript", kPostScript},
                                        {"windows", kWindows},
                                        {"metafile", kMetafile},
                                        {"bitmap", kBitmap},
                                        {"bmp", kBmp},
                                        {"jpg", kJpg},
                                        {"pcx", kPcx},
                                        {"dcx", kDcx},
                                        {"avi", kAvi}};

enum MovieWord { kMovieDcx, kMovieAvi };
const KeywordTable<MovieWord> kMovieWords{{"dcx", kMovieDcx}, {"avi", kMovieAvi}};

int SetPlotHandler(CommandType& interp) {
  TheOutputDevices().SetPlot(interp);
  return CommandType::kOk;
}

int SetMovieHandler(CommandType& interp) {
  TheOutputDevices().SetMovie(interp);
  return CommandType::kOk;
}

String DefaultExtension() { return TheOutputDevices().Extension(); }

}  // namespace

void OutputDevices::SetPlot(CommandType& interp) {
  PlotWord word = kPostScript;
  const int at = interp.TokenIndex();
  const int code = interp.MatchKeyword(kPlotWords, word);
  if (code == CommandType::kUnrecognized) {
    // A word that names no device must be one of the current device's: a
    // misspelt device ("jpeg") would otherwise pass for success. "?" lists
    // the device words and the current device's.
    int own = 0, probe = at;
    const char* keywords = hardcopy_->Device() ? hardcopy_->Device()->Keywords() : "";
    if (interp.MatchKeyword(keywords, own, &probe) != CommandType::kOk)
      throw CommandType::UnrecognizedExcept(at, interp.Token(at));
  }
  if (code == CommandType::kOk) {
    switch (word) {
      case kPostScript:
        hardcopy_ = &postscriptCanvas_;
        break;
      case kWindows:
        hardcopy_ = &printerCanvas_;
        break;
      case kMetafile:
        hardcopy_ = &metafileCanvas_;
        break;
      case kBitmap:
      case kBmp:
        hardcopy_ = &bitmapCanvases_[BitmapDevice::kBmp];
        break;
      case kJpg:
        hardcopy_ = &bitmapCanvases_[BitmapDevice::kJpeg];
        break;
      case kPcx:
        hardcopy_ = &bitmapCanvases_[BitmapDevice::kPcx];
        break;
      case kDcx:
        hardcopy_ = &bitmapCanvases_[BitmapDevice::kDcx];
        break;
      case kAvi:
        hardcopy_ = &aviCanvas_;
        break;
      default:
        break;
    }
  }
  hardcopy_->ParseKeywords(interp, interp.TokenIndex());
}

void OutputDevices::SetMovie(CommandType& interp) {
  MovieWord word = kMovieDcx;
  const int code = interp.MatchKeyword(kMovieWords, word);
  if (code != CommandType::kOk) {
    movieType_ = kNoMovie;
    throw KWRExcept("set movie dcx or avi must be specified!");
  }
  // A failed SET MOVIE changes nothing: not the movie type, not the
  // hardcopy device, not the DCX device's settings.
  const int type = movieType_;
  Canvas* const hardcopy = hardcopy_;
  BitmapDevice& dcx = bitmaps_[BitmapDevice::kDcx];
  const BitmapDevice::Layout layout = dcx.GetLayout();
  movieType_ = word == kMovieAvi ? kAviMovie : kDcxMovie;
  hardcopy_ = word == kMovieAvi ? &aviCanvas_ : &bitmapCanvases_[BitmapDevice::kDcx];
  try {
    hardcopy_->ParseKeywords(interp, interp.TokenIndex());
  } catch (...) {
    movieType_ = type;
    hardcopy_ = hardcopy;
    dcx.SetLayout(layout);
    throw;
  }
}

void InstallOutputDevices() {
  InstallGuiSetHandler("plot", &SetPlotHandler);
  InstallGuiSetHandler("movie", &SetMovieHandler);
  HardCopyExtension = &DefaultExtension;
}
