#include "devices/avi_device.h"

#include "base/app.h"
#include "base/command.h"
#include "base/file.h"
#include "base/stream.h"
#include "devices/image_files.h"

namespace {
const char* const kKeywords = "size frameperiod file step";
enum Keyword { kSize = 1, kFramePeriod, kFile, kStep };
}  // namespace

AviDevice::AviDevice() = default;

AviDevice::~AviDevice() {
  SetContext(nullptr);
  surface_.reset();
  writer_.reset();
}

void AviDevice::Fail(const std::string& what, const std::string& reason) {
  EndMovieFrame();
  if (writer_) writer_->Abandon();
  writer_.reset();
  // The file emptied at the start holds nothing of the movie.
  RemoveUnwrittenFile(movieName_);
  throw DeviceExcept(what + " " + movieName_.str() + " (" + reason + "); the movie has been stopped");
}

void AviDevice::BeginOutput(CommandType& interp) {
  if (fileName_.IsEmpty()) {
    std::string name = Identity().upperName.str();
    for (size_t i = 1; i < name.size(); ++i) name[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
    fileName_ = name + ".avi";
  }
  // A movie being recorded into this file keeps it and the frames it has:
  // a hardcopy on this device, or a second MOVIE START, would otherwise end
  // it and empty the file again. A hardcopy is ended before the next
  // command, so the writer found here is a movie's. A movie still open on
  // another file is completed before the next one starts.
  if (writer_ && movieName_.str() == fileName_.str()) {
    unclaimed_ = false;
    return;
  }
  if (writer_) EndMovie();
  // An existing file is replaced only as SAVE replaces one: asked at a
  // terminal, told otherwise.
  File file(fileName_, File::kOut | File::kBinary);
  interp.ConfirmOverwrite(file, false);
  file.Open();
  file.Close();
  movieName_ = fileName_;
  std::string reason;
  writer_ = AviWriter::Open(movieName_.str(), period_, {width_, height_}, reason);
  if (!writer_) Fail("Could not start AVI movie", reason);
  unclaimed_ = true;
}

void AviDevice::EndOutput() {
  if (!unclaimed_) return;
  unclaimed_ = false;
  if (writer_) writer_->Abandon();
  writer_.reset();
}

void AviDevice::BeginMovieFrame() {
  unclaimed_ = false;
  EndMovieFrame();
  // The frames of a movie keep the size it started with.
  const PixelSize size = writer_ ? writer_->FrameSize() : PixelSize{width_, height_};
  if (CreateImage(frame_, size.width, size.height) != kImageSuccess) throw DeviceExcept("Could not create AVI bitmap");
  surface_ = std::make_unique<RasterContext>(&frame_);
  fonts_.Clear();
  SetContext(surface_.get());
}

void AviDevice::SaveMovieFrame() {
  if (writer_ && surface_) {
    std::string reason;
    if (!writer_->AddFrame(frame_, reason)) Fail("Could not write a frame to AVI file", reason);
  }
  EndMovieFrame();
}

void AviDevice::EndMovieFrame() {
  if (surface_) {
    SetContext(nullptr);
    surface_.reset();
  }
  frame_ = Raster();
}

void AviDevice::EndMovie() {
  unclaimed_ = false;
  EndMovieFrame();
  if (!writer_) return;
  std::unique_ptr<AviWriter> writer = std::move(writer_);
  std::string reason;
  if (!writer->Close(reason)) {
    RemoveUnwrittenFile(movieName_);
    throw DeviceExcept("Could not complete AVI file " + movieName_.str() + " (" + reason + ")");
  }
}

int AviDevice::GetStep() { return step_; }

const char* AviDevice::Keywords() { return kKeywords; }

void AviDevice::ParseKeywords(CommandType& interp, int) {
  for (;;) {
    int word = 0;
    const int code = interp.MatchKeyword(kKeywords, word);
    if (code == CommandType::kMissing) return;
    if (code != CommandType::kOk) interp.ThrowParamError(code);
    switch (word) {
      case kSize:
        width_ = interp.GetInt();
        height_ = interp.GetInt();
        break;
      case kFramePeriod: {
        // A frame lasts at least a millisecond: the stream's rate is 1000 / period.
        const int at = interp.TokenIndex();
        const int period = interp.GetInt();
        if (period <= 0) throw CommandType::ConvertExcept(at, interp.Token(at));
        period_ = period;
        break;
      }
      case kFile:
        fileName_ = interp.GetFileName("AVI");
        break;
      case kStep: {
        int32_t step = 0;
        if (int c = interp.CheckNonNegInt(&step)) interp.ThrowParamError(c);
        step_ = step;
        break;
      }
      default:
        break;
    }
  }
}

String AviDevice::Name() { return "AVI file"; }

void AviDevice::List(TextOStream& out) {
  out << "        Name: AVI file output\n";
  out << "Virtual Size: (" << width_ << "," << height_ << ")\n";
}

String AviDevice::FileFilter() { return "AVI,*.avi"; }
FontInfo AviDevice::SelectFont(const FontDesc& font) { return RealizeFont(fonts_, font); }
bool AviDevice::SetDrawMode(int) { return false; }
PixelSize AviDevice::GetSize() {
  return surface_ ? PixelSize{frame_.Width(), frame_.Height()} : PixelSize{width_, height_};
}
bool AviDevice::QueryCapability1() { return false; }
bool AviDevice::IsColor() { return true; }
bool AviDevice::IsScreen() { return false; }
bool AviDevice::QueryCapability2() { return false; }
void AviDevice::SetWindow(WindowHandle) {}

void AviDevice::Clear() {
  if (RasterContext* c = Context()) c->FillRect({0, 0, frame_.Width(), frame_.Height()}, c->BackColor());
}
