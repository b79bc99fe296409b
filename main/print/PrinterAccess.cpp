#include "print/PrinterAccess.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "print/PrintLayout.h"

namespace talmik7::print {

namespace {

class TSystemPrinter final : public TPrinterAccess {
 public:
  TSystemPrinter() : printer_(QPrinter::HighResolution) {
    // Without a printer the preview shows a letter page; a PDF printout is then that page,
    // not the paper size the print system happens to prefer.
    if (!Installed()) printer_.setPageLayout(NoPrinterPageLayout());
  }
  bool Installed() const override { return !QPrinterInfo::defaultPrinter().isNull(); }
  QPrinter& Printer() override { return printer_; }
  bool PrintDialog(QWidget* owner) override {
    QPrintDialog dialog(&printer_, owner);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    return dialog.exec() == QDialog::Accepted;
  }
  bool SetupDialog(QWidget* owner) override {
    QPageSetupDialog dialog(&printer_, owner);
    return dialog.exec() == QDialog::Accepted;
  }

 private:
  QPrinter printer_;
};

}  // namespace

std::unique_ptr<TPrinterAccess> MakeSystemPrinter() { return std::make_unique<TSystemPrinter>(); }

}  // namespace talmik7::print
