// Printing on Qt Print Support. Jobs need the toolkit's application object:
// the one of the windows when they are up, else one on the offscreen
// platform, which prints into files without a display.
#include <QApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cstring>

#include "platform/printing.h"
#include "platform/window_system.h"

namespace {

void QuietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

bool HaveApplication() {
  if (QCoreApplication::instance()) return true;
  // A run on a display starts its windows, so that they and the printer share the toolkit.
  if (DisplayAvailable() && WindowSystemOnDemand() && QCoreApplication::instance()) return true;
  qInstallMessageHandler(QuietMessages);
  static int argc = 3;
  static char name[] = "terrax", option[] = "-platform", platform[] = "offscreen";
  static char* argv[] = {name, option, platform, nullptr};
  new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return true;
}

class QtPrintJob : public PrintJob {
 public:
  explicit QtPrintJob(std::unique_ptr<QPrinter> printer) : printer_(std::move(printer)) {
    // The sheet's own coordinates: the picture is placed on the physical page.
    printer_->setFullPage(true);
  }

  PrintPage Page() override {
    PrintPage page;
    const int dpi = printer_->resolution();
    const QPageLayout layout = printer_->pageLayout();
    const QRect full = layout.fullRectPixels(dpi);
    const QRect paint = layout.paintRectPixels(dpi);
    page.physical = {full.width(), full.height()};
    page.dpiX = page.dpiY = dpi;
    page.printable = {paint.x(), paint.y()};
    page.color = printer_->colorMode() == QPrinter::Color;
    return page;
  }

  bool Start(const std::string& title) override {
    printer_->setDocName(QString::fromStdString(title));
    if (!painter_.begin(printer_.get())) return false;
    // Thin lines stay sharp: the picture is not coded as a JPEG.
    painter_.setRenderHint(QPainter::LosslessImageRendering);
    return true;
  }

  void Draw(const Raster& picture, PixelPoint at) override {
    if (!painter_.isActive() || picture.Width() <= 0 || picture.Height() <= 0) return;
    const QImage image(picture.Row(0), picture.Width(), picture.Height(), qsizetype(picture.Stride()),
                       QImage::Format_RGB888);
    painter_.drawImage(QPoint(at.x, at.y), image);
  }

  bool Finish() override {
    if (!painter_.isActive()) return false;
    return painter_.end() && printer_->printerState() != QPrinter::Error;
  }

 private:
  std::unique_ptr<QPrinter> printer_;
  QPainter painter_;
};

std::unique_ptr<QPrinter> MakePrinter() {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  // The program draws the picture at 300 pixels an inch whatever the printer does.
  printer->setResolution(300);
  return printer;
}

}  // namespace

std::unique_ptr<PrintJob> DefaultPrinterJob() {
  if (!HaveApplication()) return nullptr;
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) return nullptr;
  auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  printer->setResolution(300);
  if (!printer->isValid()) return nullptr;
  return std::make_unique<QtPrintJob>(std::move(printer));
}

std::unique_ptr<PrintJob> FilePrintJob(const std::string& path) {
  if (!HaveApplication()) return nullptr;
  std::unique_ptr<QPrinter> printer = MakePrinter();
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(path));
  printer->setColorMode(QPrinter::Color);
  printer->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF()));
  return std::make_unique<QtPrintJob>(std::move(printer));
}

bool PrintDialogAvailable() {
  const WindowSystem* system = TheWindowSystem();
  return system && std::strcmp(system->Name(), "qt") == 0 && qobject_cast<QApplication*>(QCoreApplication::instance());
}

std::unique_ptr<PrintJob> PrintDialogJob(bool& cancelled) {
  cancelled = false;
  if (!PrintDialogAvailable()) return nullptr;
  // The printer last chosen stays chosen for the next dialog.
  static QPrinter* chosen = MakePrinter().release();
  QPrintDialog dialog(chosen);
  if (dialog.exec() != QDialog::Accepted) {
    cancelled = true;
    return nullptr;
  }
  auto printer = std::make_unique<QPrinter>(QPrinterInfo(*chosen), QPrinter::HighResolution);
  printer->setResolution(300);
  printer->setPageLayout(chosen->pageLayout());
  printer->setCopyCount(chosen->copyCount());
  printer->setColorMode(chosen->colorMode());
  if (chosen->outputFormat() == QPrinter::PdfFormat) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(chosen->outputFileName());
  }
  if (!printer->isValid()) return nullptr;
  return std::make_unique<QtPrintJob>(std::move(printer));
}
