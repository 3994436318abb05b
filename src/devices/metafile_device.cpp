/*
 * Plot output is drawn through a raster context into a picture in memory. For a file, a recorder
 * attached to that context writes the metafile records to a descriptor; for the clipboard, the
 * finished picture itself is handed to the window system. BeginOutput opens the surface, drawing
 * follows, and EndOutput closes the surface before it completes the file or sends the picture. The
 * size must be settled before BeginOutput, which allocates the picture from it.
 */
#include "devices/metafile_device.h"

#include <algorithm>

#include "base/app.h"
#include "base/command.h"
#include "base/file.h"
#include "base/stream.h"
#include "devices/image_files.h"
#include "platform/files.h"
#include "platform/window_system.h"

MetafileDevice::MetafileDevice() = default;

// An exception must not leave a destructor, so a failed finish goes unreported here; callers who
// need the error call EndOutput themselves.
MetafileDevice::~MetafileDevice() {
  try {
    MetafileDevice::EndOutput();
  } catch (const KWRExcept&) {
  }
}

void MetafileDevice::OpenSurface(RasterRecorder* recorder) {
  CloseSurface();
  if (CreateImage(picture_, width_, height_) != kImageSuccess)
    throw DeviceExcept("Could not create Enhanced Metafile context");
  surface_ = std::make_unique<RasterContext>(&picture_);
  surface_->SetRecorder(recorder);
  // The fonts are gathered again for the new context when one is next asked for.
  fonts_.Clear();
  SetContext(surface_.get());
}

// The order matters: the context is detached before it is destroyed, and it points into the
// picture, which is therefore released last.
void MetafileDevice::CloseSurface() {
  if (!surface_) return;
  Device::EndOutput();
  SetContext(nullptr);
  surface_.reset();
  picture_ = Raster();
}

void MetafileDevice::BeginOutput(CommandType& interp) {
  if (surface_) return;
  // A surface the program cannot hold is refused before any file is touched.
  if (uint64_t(width_) * uint64_t(height_) * 3 > kImageMaxBytes || width_ > kImageMaxSide || height_ > kImageMaxSide)
    throw DeviceExcept("Could not create Enhanced Metafile context");
  File file(PlotOutputName().IsEmpty() ? Identity().lowerName + ".EMF" : PlotOutputName(), File::kOut | File::kBinary);
  int word = 0;
  if (interp.MatchKeyword("file", word) == CommandType::kOk) {
    // The mode may stand before or after the file name; a zero mode means the name comes first,
    // and the mode is then tried again.
    uint32_t mode = interp.GetFileMode();
    if (mode == 0) {
      file.SetName(interp.GetFileName("EMF"));
      mode = interp.GetFileMode();
    }
    if (mode) file.SetMode(mode | File::kOut | File::kBinary);
  }
  interp.ConfirmOverwrite(file, false);
  file.Open();
  file.Close();
  // The records go to a file of their own beside it, which takes the name
  // when the metafile is complete (a device or pipe is written in place).
  path_ = file.Name().str();
  replacement_ = std::make_unique<FileReplacement>(file.Name());
  try {
    RawOpenMode mode;
    mode.write = mode.truncate = true;
    fd_ = RawOpen(replacement_->Begin().c_str(), mode);
  } catch (const File::FileExcept&) {
    // A failed Begin is turned into a bad descriptor, so both failures share the cleanup below.
    fd_ = -1;
  }
  if (fd_ < 0) {
    replacement_.reset();
    RemoveUnwrittenFile(file.Name());
    throw File::OpenExcept(file.Name());
  }
  recorder_ = std::make_unique<EmfRecorder>(PixelSize{width_, height_}, "Terrax View", fd_);
  OpenSurface(recorder_.get());
  interp << "--- Creating Windows Enhanced Metafile " << file.Name() << "\n";
}

void MetafileDevice::EndOutput() {
  // The recorder marks an open metafile, so a second call, such as the destructor's, does nothing.
  if (!recorder_) return;
  CloseSurface();
  bool written = recorder_->Finish();
  recorder_.reset();
  // RawClose stands first so that the descriptor is closed even when Finish failed.
  written = RawClose(fd_) && written;
  fd_ = -1;
  // Moved to a local, the replacement is gone from the device even when this function throws.
  std::unique_ptr<FileReplacement> replacement = std::move(replacement_);
  if (written) {
    try {
      replacement->Commit();
    } catch (const File::FileExcept&) {
      written = false;
    }
  }
  if (!written) {
    replacement.reset();
    RemoveUnwrittenFile(String(path_));
    throw DeviceExcept(FormatText("Error writing file %1", path_.c_str()));
  }
}

const char* MetafileDevice::Keywords() { return "size"; }

void MetafileDevice::ParseKeywords(CommandType& interp, int) {
  int word = 0;
  if (interp.MatchKeyword("size", word) == CommandType::kOk) {
    // Both numbers are read before either is stored. "size 800 300" gives 800 by 480, as the
    // minimums below apply.
    const int32_t width = interp.GetInt();
    const int32_t height = interp.GetInt();
    width_ = width;
    height_ = height;
  }
  width_ = std::max(width_, 640);
  height_ = std::max(height_, 480);
}

String MetafileDevice::Name() { return "Windows Metafile"; }

void MetafileDevice::List(TextOStream& out) {
  out << "        Name: Win32 Enhanced MetaFile Driver\n";
  out << "Virtual Size: (" << width_ << "," << height_ << ")\n";
}

String MetafileDevice::FileFilter() { return "Enhanced Metafile,*.emf"; }
FontInfo MetafileDevice::SelectFont(const FontDesc& font) { return RealizeFont(fonts_, font); }
bool MetafileDevice::SetDrawMode(int) { return false; }
PixelSize MetafileDevice::GetSize() { return {width_, height_}; }
bool MetafileDevice::QueryCapability1() { return false; }
bool MetafileDevice::IsColor() { return true; }
bool MetafileDevice::IsScreen() { return false; }
bool MetafileDevice::QueryCapability2() { return false; }
void MetafileDevice::SetWindow(WindowHandle) {}

void MetafileDevice::Clear() {
  if (RasterContext* c = Context()) c->FillRect({0, 0, width_, height_}, c->BackColor());
}

// ---------------------------------------------------------------------------
// The clipboard

ClipboardDevice::~ClipboardDevice() { CloseSurface(); }

void ClipboardDevice::BeginOutput(CommandType& interp) {
  if (SurfaceOpen()) return;
  OpenSurface(nullptr);
  interp << "--- Sending Enhanced Metafile to Windows Clipboard\n";
}

void ClipboardDevice::EndOutput() {
  if (!SurfaceOpen()) return;
  // The picture is copied first because CloseSurface empties it; closing before the send leaves
  // the device ready for another BeginOutput even if the clipboard refuses.
  const Raster picture = Surface();
  CloseSurface();
  WindowSystem* system = WindowSystemOnDemand();
  if (!system || !system->SetClipboardImage(picture)) throw DeviceExcept("Unable to open clipboard");
}

String ClipboardDevice::Name() { return "Windows Clipboard"; }
