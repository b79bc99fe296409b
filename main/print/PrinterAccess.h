// The printer as the program reaches it: whether one is installed, the one
// printer object the preview and the commands share, and its two dialogs.
// The system's form asks the print system for its default printer; tests
// put a PDF file in its place.
#pragma once

#include <memory>

class QPrinter;
class QWidget;

namespace talmik7::print {

class TPrinterAccess {
 public:
  virtual ~TPrinterAccess() = default;
  // A default printer exists (asked without showing anything).
  virtual bool Installed() const = 0;
  virtual QPrinter& Printer() = 0;
  // The print dialog (printing to a file allowed); true when confirmed.
  virtual bool PrintDialog(QWidget* owner) = 0;
  // The printer set-up dialog (paper and orientation); true when confirmed.
  virtual bool SetupDialog(QWidget* owner) = 0;
};

std::unique_ptr<TPrinterAccess> MakeSystemPrinter();

}  // namespace talmik7::print
