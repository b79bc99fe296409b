/*
 * Lets tests print from the main window into a PDF file and judge the result by its pixels. UsePdf
 * hands the window a printer that writes the file, and PageImage later turns a page of it into a
 * picture. Share then measures how much of an area has a given colour, such as one from
 * RunColours.
 */
#include "PrintTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QToolBar>
#include <cstdlib>

#include "graph/screen/GraphScreen.h"
#include "graph/view/RVGraph.h"
#include "print/PreviewForm.h"
#include "print/PrintCommands.h"

namespace talmik7::shell {

TPdfPrinter::TPdfPrinter(const QString& file, int dpi) : printer_(QPrinter::HighResolution) {
  printer_.setOutputFormat(QPrinter::PdfFormat);
  printer_.setOutputFileName(file);
  printer_.setResolution(dpi);
  printer_.setPageSize(QPageSize(QPageSize::Letter));
}

bool TPdfPrinter::SetupDialog(QWidget*) {
  // Noted before any change, so a test sees the orientation the dialog was opened with.
  seen = printer_.pageLayout().orientation();
  if (setupAnswer) printer_.setPageOrientation(setupTo);
  return setupAnswer;
}

QToolButton* ToolButtonOf(print::TPreviewForm* form, QAction* action) {
  return qobject_cast<QToolButton*>(form->ToolBar->widgetForAction(action));
}

double Share(const QImage& img, const QRect& area, QColor colour) {
  long long n = 0, total = 0;
  // Clipped to the picture, so the share is of the part inside it; an area wholly outside gives 0.
  const QRect r = area.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      ++total;
      const QColor c = img.pixelColor(x, y);
      // The three channel differences are added: 20, 20 and 19 make 59 and match, three times 20
      // does not.
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) <
          60)
        ++n;
    }
  return total ? static_cast<double>(n) / static_cast<double>(total) : 0.0;
}

QImage PageImage(QPdfDocument& doc, int page, QSize size) {
  QImage paper(size, QImage::Format_RGB32);
  paper.fill(Qt::white);
  QPainter p(&paper);
  // Drawn over white because parts of the page with nothing printed may come back transparent.
  p.drawImage(0, 0, doc.render(page, paper.size()));
  return paper;
}

TRVGraph& PrintWindowTest::Graph() { return *Main().GraphView().Screen().Graph; }

void PrintWindowTest::AddSample(const std::string& sample, const std::string& as) {
  const std::string path = dir_.Path() + "/" + as;
  // QFile::copy does not overwrite, so a name already used in the folder fails here and no run is
  // added.
  ASSERT_TRUE(QFile::copy(QString::fromStdString(std::string(TALMIK7_BIN_DIR "/Samples/") + sample),
                          QString::fromStdString(path)));
  Main().GraphView().AddRunToGraph(path);
}

TPdfPrinter& PrintWindowTest::UsePdf(const std::string& file, int dpi) {
  auto pdf = std::make_unique<TPdfPrinter>(QString::fromStdString(file), dpi);
  // Taken before the move gives the printer away; use it only while the window keeps this printer.
  TPdfPrinter& ref = *pdf;
  Main().Print().SetPrinter(std::move(pdf));
  return ref;
}

std::vector<QColor> PrintWindowTest::RunColours() {
  std::vector<QColor> colours;
  for (const auto& run : Graph().GetData()->Runs)
    colours.push_back(ToQColor(Graph().GetLineColor(static_cast<int>(run->Pens[0].Color), 0)));
  return colours;
}

}  // namespace talmik7::shell
