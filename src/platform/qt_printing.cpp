// Printing on Qt Print Support. Jobs need the toolkit's application object:
// the one of the windows when they are up, else one on the offscreen
// platform, which prints into files without a display.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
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

// What every job does with its painter: the page's picture drawn once.
class PainterJob : public PrintJob {
 public:
  void Draw(const Raster& picture, PixelPoint at) override {
    if (!painter_.isActive() || picture.Width() <= 0 || picture.Height() <= 0) return;
    const QImage image(picture.Row(0), picture.Width(), picture.Height(), qsizetype(picture.Stride()),
                       QImage::Format_RGB888);
    painter_.drawImage(QPoint(at.x, at.y), image);
  }

 protected:
  static PrintPage PageOf(const QPageLayout& layout, int dpi, bool color) {
    PrintPage page;
    const QRect full = layout.fullRectPixels(dpi);
    const QRect paint = layout.paintRectPixels(dpi);
    page.physical = {full.width(), full.height()};
    page.dpiX = page.dpiY = dpi;
    page.printable = {paint.x(), paint.y()};
    page.color = color;
    return page;
  }

  bool Begin(QPaintDevice* device) {
    if (!painter_.begin(device)) return false;
    // Thin lines stay sharp: the picture is not coded as a JPEG.
    painter_.setRenderHint(QPainter::LosslessImageRendering);
    return true;
  }

  QPainter painter_;
};

class QtPrintJob : public PainterJob {
 public:
  explicit QtPrintJob(std::unique_ptr<QPrinter> printer) : printer_(std::move(printer)) {
    // The sheet's own coordinates: the picture is placed on the physical page.
    printer_->setFullPage(true);
  }
  ~QtPrintJob() override {
    if (painter_.isActive()) painter_.end();
  }

  PrintPage Page() override {
    return PageOf(printer_->pageLayout(), printer_->resolution(), printer_->colorMode() == QPrinter::Color);
  }

  bool Start(const std::string& title) override {
    printer_->setDocName(QString::fromStdString(title));
    return Begin(printer_.get());
  }

  bool Finish() override {
    if (!painter_.isActive()) return false;
    return painter_.end() && printer_->printerState() != QPrinter::Error;
  }

 private:
  std::unique_ptr<QPrinter> printer_;
};

// A PDF document made in memory, which the caller writes to its file: the
// toolkit would let a failed write (a full disk) pass unnoticed.
class PdfPrintJobImpl : public PainterJob {
 public:
  PdfPrintJobImpl() : buffer_(&bytes_) {
    buffer_.open(QIODevice::WriteOnly);
    writer_ = std::make_unique<QPdfWriter>(&buffer_);
    // The program draws the picture at 300 pixels an inch.
    writer_->setResolution(300);
    writer_->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF()));
  }
  ~PdfPrintJobImpl() override {
    if (painter_.isActive()) painter_.end();
  }

  PrintPage Page() override { return PageOf(writer_->pageLayout(), writer_->resolution(), true); }

  bool Start(const std::string& title) override {
    writer_->setTitle(QString::fromStdString(title));
    return Begin(writer_.get());
  }

  bool Finish() override { return painter_.isActive() && painter_.end(); }

  std::string Document() const override { return std::string(bytes_.constData(), size_t(bytes_.size())); }

 private:
  QByteArray bytes_;
  QBuffer buffer_;
  std::unique_ptr<QPdfWriter> writer_;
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

std::unique_ptr<PrintJob> PdfPrintJob() {
  if (!HaveApplication()) return nullptr;
  return std::make_unique<PdfPrintJobImpl>();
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
