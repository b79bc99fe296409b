#include "print/PrinterAccess.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace talmik7::print {

namespace {

class TSystemPrinter final : public TPrinterAccess {
 public:
  TSystemPrinter() : printer_(QPrinter::HighResolution) {}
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
