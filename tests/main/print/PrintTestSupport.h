// Printing from the real main window in tests: a PDF file in place of the
// printer, the printed pages read back as pictures, and the colours on them.
#pragma once

#include <QColor>
#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QRect>
#include <QString>
#include <QToolButton>
#include <string>
#include <vector>

#include "MainTestSupport.h"
#include "print/PrinterAccess.h"

class QPdfDocument;

namespace talmik7 {
class TRVGraph;
}

namespace talmik7::print {
class TPreviewForm;
}

namespace talmik7::shell {

// A printer that writes a PDF file of a letter page at `dpi`; its dialogs
// answer as the test says.
class TPdfPrinter final : public print::TPrinterAccess {
 public:
  TPdfPrinter(const QString& file, int dpi);
  bool Installed() const override { return true; }
  QPrinter& Printer() override { return printer_; }
  bool PrintDialog(QWidget*) override {
    ++printDialogs;
    return true;
  }
  bool SetupDialog(QWidget*) override;
  int printDialogs = 0;
  bool setupAnswer = true;
  QPageLayout::Orientation setupTo = QPageLayout::Portrait, seen = QPageLayout::Portrait;

 private:
  QPrinter printer_;
};

// Parts of a page image in a colour (within a few levels).
double Share(const QImage& img, const QRect& area, QColor colour);

// The preview's tool bar button of `action`, as the operator clicks it.
QToolButton* ToolButtonOf(print::TPreviewForm* form, QAction* action);

// A page of the PDF on white paper, `size` pixels.
QImage PageImage(QPdfDocument& doc, int page, QSize size = QSize(850, 1100));

// The main window with a PDF file for its printer.
class PrintWindowTest : public MainRunsTest {
 protected:
  TRVGraph& Graph();
  // A copy of a shipped sample run, named `as` in the test's folder, on the graph.
  void AddSample(const std::string& sample, const std::string& as);
  TPdfPrinter& UsePdf(const std::string& file, int dpi = 300);
  // Each run's line colour on the graph, in run order.
  std::vector<QColor> RunColours();
};

}  // namespace talmik7::shell
