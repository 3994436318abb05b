// MOVIE start, snap and finish on the movie device that SET MOVIE chose.
#include "base/command.h"
#include "devices/output_devices.h"
#include "view/view_manager.h"

namespace {
enum class MovieWord { kStart, kFinish, kSnap };
const KeywordTable<MovieWord> kMovieWords{
    {"start", MovieWord::kStart}, {"finish", MovieWord::kFinish}, {"snap", MovieWord::kSnap}};
}  // namespace

// Words on one line run from left to right until none is left, so "start" followed by "finish"
// does both. With no current view the call returns without reading any of them.
void ViewPortManager::MovieCommand(CommandType& interp) {
  if (TheOutputDevices().Movie() == OutputDevices::kNoMovie)
    throw ViewExcept("Movie type must be specified with set movie command first.");
  if (!current_) return;
  for (;;) {
    MovieWord word = MovieWord::kStart;
    const int code = interp.MatchKeyword(kMovieWords, word);
    if (code == CommandType::kMissing) return;
    if (code != CommandType::kOk) {
      // An unknown word ends the current view's movie before the error goes out. The words ahead
      // of it have already taken effect.
      current_->MovieEnd();
      throw ViewExcept("Unrecognized movie command.");
    }
    switch (word) {
      case MovieWord::kStart:
        current_->MovieBegin(interp);
        break;
      case MovieWord::kFinish:
        current_->MovieEnd();
        break;
      case MovieWord::kSnap: {
        // The braces end the temporary view's life before the next word is matched.
        TempHardcopyView temp(*this);
        temp.View().MovieSnap();
        break;
      }
    }
  }
}
