// A view drawn once onto an output surface: a hardcopy page, the clipboard,
// a movie frame.
#include "base/command.h"
#include "devices/output_devices.h"
#include "view/view_port.h"

void ViewPort::OutputTo(Canvas* surface, CommandType& interp, const char* interrupted) {
  interruptStream_ = &interp;
  surface_ = surface;
  try {
    surface->BeginOutput(interp);
  } catch (...) {
    surface_ = nullptr;
    interruptStream_ = nullptr;
    throw;
  }
  bool stopped = false;
  try {
    Arrange();
    stopped = Regenerate(kAll, String());
  } catch (...) {
    // The file is ended with what was drawn, and the view lets go of it.
    try {
      Close();
    } catch (...) {
    }
    throw;
  }
  if (stopped) interp << interrupted << "\n";
  Close();
}

void ViewPort::Hardcopy(CommandType& interp) {
  // The movie devices make a frame's bitmap only for MOVIE: a page drawn on
  // them had nowhere to go, failed at its first text and emptied the movie
  // file on the way. Refused before the file is touched.
  if (const char* movie = TheOutputDevices().HardcopyMovieFormat())
    throw ViewExcept(
        FormatText("%1 is a movie format: record it with MOVIE, or choose a plot device with SET PLOT", movie));
  OutputTo(&TheOutputDevices().Hardcopy(), interp, "+++ Hardcopy output interrupted.");
}

void ViewPort::Clipboard(CommandType& interp) {
  OutputTo(&TheOutputDevices().ClipboardCanvas(), interp, "+++ Clipboard output interrupted.");
}

namespace {

// The surface of the movie type chosen by SET MOVIE, or none.
Canvas* MovieSurface() { return TheOutputDevices().MovieCanvas(); }

}  // namespace

void ViewPort::MovieBegin(CommandType& interp) {
  if (Canvas* movie = MovieSurface()) movie->BeginOutput(interp);
}

void ViewPort::MovieEnd() {
  if (Canvas* movie = MovieSurface()) movie->EndMovie();
}

uint32_t ViewPort::MovieQuery() {
  Canvas* movie = MovieSurface();
  return movie && movie->Device() ? uint32_t(movie->Device()->GetStep()) : 0;
}

void ViewPort::MovieSnap() {
  Canvas* movie = MovieSurface();
  if (!movie) return;
  surface_ = movie;
  movie->BeginMovieFrame();
  Arrange();
  Regenerate(kAll, String());
  movie->SaveMovieFrame();
}
