#include "devices/printer_device.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/app.h"
#include "base/command.h"
#include "base/file.h"
#include "base/message.h"
#include "base/plane.h"
#include "base/stream.h"
#include "devices/image_files.h"
#include "platform/console_device.h"
#include "platform/files.h"

PrinterDevice::PrinterDevice() = default;

PrinterDevice::~PrinterDevice() {
  try {
    EndOutput();
  } catch (const KWRExcept&) {
  }
  Release();
}

void PrinterDevice::Release() {
  if (surface_) {
    Device::EndOutput();
    SetContext(nullptr);
    surface_.reset();
  }
  picture_ = Raster();
  job_.reset();
  file_ = String();
}

void PrinterDevice::BeginOutput(CommandType& interp) {
  if (job_) return;
  String file;
  int word = 0;
  if (interp.MatchKeyword("file", word) == CommandType::kOk) {
    file = interp.GetFileName("prn");
    interp.GetFileMode();
  }
  std::unique_ptr<PrintJob> job;
  if (!file.IsEmpty()) {
    // The document is made in memory and written at the end as every plot
    // file is; a file that cannot be made is refused before the plot is drawn.
    try {
      FileReplacement(file).Begin();
    } catch (const File::FileExcept&) {
      throw DeviceExcept("StartDoc failed");
    }
    job = PdfPrintJob();
    if (!job) throw DeviceExcept("Unable to select default printer");
  } else if (interp.IsInteractive() && interp.Device() && interp.Device()->IsTerminal() && PrintDialogAvailable()) {
    // Someone types the commands and can answer the dialog.
    bool cancelled = false;
    job = PrintDialogJob(cancelled);
    if (cancelled) throw ESCInterrupt();
    if (!job) throw DeviceExcept("Failed to find selected printer");
  } else {
    job = DefaultPrinterJob();
    if (!job) throw DeviceExcept("Unable to select default printer");
  }
  if (!job->Start(Identity().upperName.str())) throw DeviceExcept("StartDoc failed");
  job_ = std::move(job);
  file_ = file;
  SetupPage();
  if (CreateImage(picture_, extent_.width, extent_.height) != kImageSuccess) {
    job_->Finish();
    Release();
    throw DeviceExcept("StartPage failed");
  }
  surface_ = std::make_unique<RasterContext>(&picture_);
  const PrintPage page = job_->Page();
  surface_->SetResolution(page.dpiX, page.dpiY);
  // The fonts are gathered again for the new context when one is next asked for.
  fonts_.Clear();
  SetContext(surface_.get());
}

namespace {
// Inches at a resolution as device pixels. A place or size far beyond any
// sheet stays far beyond it: the conversion saturates rather than overflow.
int32_t PagePixels(double dpi, double inches) {
  constexpr double kFar = 1 << 30;
  return static_cast<int32_t>(std::clamp(dpi * inches, -kFar, kFar));
}
}  // namespace

// The plot's extent and its origin on the sheet from the page and the layout.
void PrinterDevice::SetupPage() {
  const PrintPage page = job_->Page();
  color_ = page.color;
  const double dpiX = std::max(1, page.dpiX), dpiY = std::max(1, page.dpiY);
  ResetLayout(page.physical.width / dpiX, page.physical.height / dpiY);
  extent_ = {PagePixels(dpiX, size_[0]), PagePixels(dpiY, size_[1])};
  origin_ = {PagePixels(dpiX, position_[0]), page.physical.height - extent_.height - PagePixels(dpiY, position_[1])};
}

void PrinterDevice::ResetLayout(double pageWidth, double pageHeight) {
  pageWidth_ = pageWidth;
  pageHeight_ = pageHeight;
  if (positionAutomatic_) position_[0] = position_[1] = 0.5;
  if (sizeAutomatic_) {
    size_[1] = pageHeight_ - 1.25;
    size_[0] = size_[1] / 0.725;
    if (size_[0] > pageWidth_ - 1.0) {
      size_[0] = pageWidth_ - 1.0;
      size_[1] = size_[0] * 0.725;
    }
  }
}

void PrinterDevice::EndOutput() {
  if (!job_) return;
  job_->Draw(picture_, origin_);
  const bool printed = job_->Finish();
  const std::string document = job_->Document();
  const String file = file_;
  Release();
  if (!printed) throw DeviceExcept("EndPage failed - " + IntToString(int32_t(LastSystemError())));
  if (file.IsEmpty()) return;
  try {
    WriteReplacing(file, File::kBinary, [&document](File& out) { out.Write(document.data(), document.size()); });
  } catch (const File::FileExcept&) {
    throw DeviceExcept(FormatText("Error writing file %1", file.c_str()));
  }
}

namespace {
enum class PagePart { kSize, kPosition };
const KeywordTable<PagePart> kPageParts{{"size", PagePart::kSize}, {"position", PagePart::kPosition}};
}  // namespace

const char* PrinterDevice::Keywords() { return kPageParts.Keywords(); }

void PrinterDevice::ParseKeywords(CommandType& interp, int) {
  PagePart part = PagePart::kSize;
  while (interp.MatchKeyword(kPageParts, part) == CommandType::kOk) {
    const bool size = part == PagePart::kSize;
    double* pair = size ? size_ : position_;
    bool& automatic = size ? sizeAutomatic_ : positionAutomatic_;
    int a = 0;
    if (interp.MatchKeyword("automatic", a) == CommandType::kOk) {
      automatic = true;
      continue;
    }
    const int first = interp.TokenIndex();
    double v[2];
    interp.GetVector2(v);
    // A size must be positive; a size or position must be a finite number.
    for (int i = 0; i < 2; ++i)
      if ((size && !(v[i] > 0.0)) || !std::isfinite(v[i]))
        throw CommandType::ConvertExcept(first + i, interp.Token(first + i));
    pair[0] = v[0], pair[1] = v[1];
    automatic = false;
  }
  // Words the printer does not know are passed over.
  interp.TokenIndex() = interp.TokenCount();
}

String PrinterDevice::Name() { return "Windows Printer"; }

void PrinterDevice::List(TextOStream& out) {
  out << "        Name: Win32 Printer Drivers\n        Size: ";
  if (sizeAutomatic_)
    out << "Automatic";
  else
    PrintPair(out, size_);
  out << "\n    Position: ";
  if (positionAutomatic_)
    out << "Automatic";
  else
    PrintPair(out, position_);
  out << "\n";
}

String PrinterDevice::FileFilter() { return "Printer driver file,*.prn"; }
FontInfo PrinterDevice::SelectFont(const FontDesc& font) { return RealizeFont(fonts_, font); }
bool PrinterDevice::SetDrawMode(int) { return false; }
PixelSize PrinterDevice::GetSize() { return extent_; }
bool PrinterDevice::QueryCapability1() { return false; }
bool PrinterDevice::IsColor() { return color_; }
bool PrinterDevice::IsScreen() { return false; }
bool PrinterDevice::QueryCapability2() { return false; }
void PrinterDevice::SetWindow(WindowHandle) {}

void PrinterDevice::Clear() {
  if (RasterContext* c = Context()) c->FillRect({0, 0, extent_.width, extent_.height}, c->BackColor());
}
