// Printing one page through the system's print service (Qt Print Support on
// CUPS): on the default printer, on a printer chosen in the print dialog, or
// into a PDF file. The program draws the page's picture itself; a job puts
// that picture on the page.
#pragma once

#include <memory>
#include <string>

#include "platform/raster.h"

// The page of a job, in printer pixels.
struct PrintPage {
  PixelSize physical;  // the whole sheet
  int dpiX = 0;
  int dpiY = 0;
  PixelPoint printable;  // the printable area's corner on the sheet
  bool color = true;
};

class PrintJob {
 public:
  virtual ~PrintJob() = default;
  virtual PrintPage Page() = 0;
  // Starts the document, named `title`, and its page; false when refused.
  virtual bool Start(const std::string& title) = 0;
  // Puts the picture with its top left corner at the point of the sheet.
  virtual void Draw(const Raster& picture, PixelPoint at) = 0;
  // Ends the page and the document; false when the output failed.
  virtual bool Finish() = 0;
  // The document of a job printed into memory, once finished; empty for a
  // printer.
  virtual std::string Document() const { return {}; }
};

// The system's default printer; none when there is none.
std::unique_ptr<PrintJob> DefaultPrinterJob();
// Prints a PDF document on a letter sheet, landscape, into memory (Document).
std::unique_ptr<PrintJob> PdfPrintJob();
// Whether the print dialog can be shown (the windows are on a display).
bool PrintDialogAvailable();
// The print dialog: the printer the user chose, or none; `cancelled` tells
// a cancelled dialog from one that gave no printer.
std::unique_ptr<PrintJob> PrintDialogJob(bool& cancelled);
