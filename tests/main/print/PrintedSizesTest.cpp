// What the printout holds at the paper's resolution, through the real main
// window: the built-in logo as its outlines (no picture of the paper's
// pixels in the file), and the graph's text as tall after Tools > Restore
// Default Settings as before it.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "EventWaits.h"
#include "FileDialogName.h"
#include "PrintTestSupport.h"
#include "UserPrompt.h"
#include "gauges/FrameDraw.h"
#include "graph/view/RVGraph.h"
#include "print/PreviewForm.h"

namespace talmik7::shell {
namespace {

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The widest picture the PDF file holds, in its own pixels (0: none).
int WidestPicture(const std::string& pdf) {
  static const QRegularExpression image(R"(/Subtype\s*/Image[^>]*?/Width\s+(\d+))");
  int widest = 0;
  for (auto it = image.globalMatch(QString::fromLatin1(pdf.data(), static_cast<qsizetype>(pdf.size()))); it.hasNext();)
    widest = std::max(widest, it.next().captured(1).toInt());
  return widest;
}

// The heights, in points, of the lines of text on a page of the PDF file.
std::vector<double> TextHeights(const std::string& file, int page) {
  QPdfDocument doc;
  if (doc.load(QString::fromStdString(file)) != QPdfDocument::Error::None || doc.pageCount() <= page) return {};
  const QPdfSelection all = doc.getAllText(page);
  std::vector<double> heights;
  for (int i = 0; i < static_cast<int>(all.text().size()); ++i) {
    const QChar c = all.text().at(i);
    if (!c.isDigit()) continue;
    const QPdfSelection one = doc.getSelectionAtIndex(page, i, 1);
    if (!one.bounds().isEmpty()) heights.push_back(one.boundingRectangle().height());
  }
  std::sort(heights.begin(), heights.end());
  return heights;
}

class PrintedSizesTest : public PrintWindowTest {
 protected:
  void LoadSamples() {
    for (const char* name : {"Sample_Pull_3rd.drf", "Sample_Pull_4th.drf", "Sample_AWD_TwoDrums.drf"})
      AddSample(name, name);
    Main().resize(1600, 900);
    Main().show();
    QApplication::processEvents();
  }
  // Page 1 of the preview's printout with the run information on page 2:
  // the graph and the logo alone; `logo` chosen first for logo 1 (Options >
  // Set Logo 1) when given.
  std::string PrintGraphPage(const std::string& name, int dpi, const std::string& logo = {}) {
    const std::string file = dir_.File(name + ".pdf");
    UsePdf(file, dpi);
    WhenModalIs<print::TPreviewForm>([&](print::TPreviewForm* form) {
      const auto choose = [form](QAction* item) {
        QMenu* menu = form->Options->menu();
        emit menu->aboutToShow();
        ASSERT_TRUE(menu->actions().contains(item) && item->isEnabled());
        item->trigger();
        emit menu->aboutToHide();
      };
      if (!logo.empty()) {
        WhenModalIs<QFileDialog>([&](QFileDialog* dialog) {
          test::NameInFileDialog(dialog, logo);
          static_cast<QDialog*>(dialog)->accept();
        });
        choose(form->SetLogo1);
        EXPECT_EQ(form->Logo1FileName, QString::fromStdString(logo));
      }
      choose(form->ShowNotesPage2);
      EXPECT_TRUE(form->RunInfoOnPage2());
      ToolButtonOf(form, form->PrintNow)->click();
      form->CloseForm->trigger();
    });
    FileMenuItem(Main(), TCommand::PrintPreview)->trigger();
    EXPECT_TRUE(std::filesystem::exists(file));
    return file;
  }
};

// At 1,200 dpi the logo goes to the paper as its outlines: the file holds no
// picture of the paper's pixels (the logo drawn into one was 9,824 pixels
// wide), and the logo's colours still stand at the top of the page. A
// bitmap chosen for a logo goes as its own pixels, scaled by the printer.
TEST_F(PrintedSizesTest, TheBuiltInLogoPrintsAsItsOutlinesAndABitmapAsItsPixels) {
  LoadSamples();
  const std::string file = PrintGraphPage("logo", 1200);
  const std::string pdf = ReadAll(file);
  // The runs' small pictures of the run list are the largest pictures left.
  EXPECT_LT(WidestPicture(pdf), 100);
  QPdfDocument doc;
  ASSERT_EQ(doc.load(QString::fromStdString(file)), QPdfDocument::Error::None);
  const QImage page = PageImage(doc, 0);
  EXPECT_TRUE(page.save(ShotFile("printout-logo-outlines")));
  EXPECT_GT(Share(page, QRect(0, 0, 850, 150), QColor(0x1d, 0x3f, 0x6e)) +
                Share(page, QRect(0, 0, 850, 150), QColor(0x0b, 0x1d, 0x38)),
            0.05);

  // Stripes of the logo's two blues, as a picture file holds them.
  QImage bitmap(200, 31, QImage::Format_RGB32);
  for (int x = 0; x < bitmap.width(); ++x)
    for (int y = 0; y < bitmap.height(); ++y)
      bitmap.setPixelColor(x, y, (x / 10) % 2 ? QColor(0x1d, 0x3f, 0x6e) : QColor(0x0b, 0x1d, 0x38));
  const std::string png = dir_.File("logo.png");
  ASSERT_TRUE(bitmap.save(QString::fromStdString(png)));
  EXPECT_EQ(WidestPicture(ReadAll(PrintGraphPage("bitmap-logo", 1200, png))), 200);
}

// Restore Default Settings hides the folder tree (the Novice level), so the
// graph on screen grows wider while its place on paper stays: its text
// printed as tall as before, not shrunk with the wider screen (it was 0.6 of
// its height), the fonts' own change (11 to 10 pixels) aside.
TEST_F(PrintedSizesTest, TheGraphsTextKeepsItsHeightAfterRestoreDefaultSettings) {
  LoadSamples();
  const int widthBefore = Graph().width();
  const std::vector<double> before = TextHeights(PrintGraphPage("before", 1200), 0);
  ASSERT_GT(before.size(), 10u);
  prompt_->Answer(platform::IDYES);
  QMenu* tools = Main().findChild<QMenu*>("ToolsMenu");
  ASSERT_NE(tools, nullptr);
  ASSERT_TRUE(tools->actions().contains(Main().Action(TCommand::RestoreAllDefaults)));
  ChooseFromMenu(Main(), "ToolsMenu", TCommand::RestoreAllDefaults);
  ASSERT_TRUE(test::RunEventsUntil([&] { return Graph().width() > widthBefore; }))
      << "the graph on screen did not grow";
  const std::vector<double> after = TextHeights(PrintGraphPage("after", 1200), 0);
  ASSERT_GT(after.size(), 10u);
  const double medianBefore = before[before.size() / 2], medianAfter = after[after.size() / 2];
  EXPECT_GT(medianAfter, 0.85 * medianBefore) << medianAfter << " pt against " << medianBefore << " pt";
  EXPECT_LT(medianAfter, 1.05 * medianBefore) << medianAfter << " pt against " << medianBefore << " pt";
}

}  // namespace
}  // namespace talmik7::shell
