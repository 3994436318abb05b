#include "devices/printer_device.h"

#include <cmath>

#include "base/command.h"
#include "base/plane.h"
#include "base/stream.h"

void PrinterDevice::BeginOutput(CommandType& interp) {
  int word = 0;
  if (interp.MatchKeyword("file", word) == CommandType::kOk) {
    interp.GetFileName("prn");
    interp.GetFileMode();
  }
  throw DeviceExcept("Unable to select default printer");
}

namespace {
enum class PagePart { kSize, kPosition };
const KeywordTable<PagePart> kPageParts{{"size", PagePart::kSize}, {"position", PagePart::kPosition}};
}  // namespace

const char* PrinterDevice::Keywords() { return "size position"; }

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
    for (int i = 0; i < 2 && size; ++i)
      if (!(v[i] > 0.0) || !std::isfinite(v[i])) throw CommandType::ConvertExcept(first + i, interp.Token(first + i));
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
PixelSize PrinterDevice::GetSize() { return {0, 0}; }
bool PrinterDevice::QueryCapability1() { return false; }
bool PrinterDevice::IsColor() { return false; }
bool PrinterDevice::IsScreen() { return false; }
bool PrinterDevice::QueryCapability2() { return false; }
void PrinterDevice::Clear() {}
void PrinterDevice::SetWindow(WindowHandle) {}
