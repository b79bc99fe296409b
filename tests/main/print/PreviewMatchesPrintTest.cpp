// The print preview against the printed page. Five runs overlaid with the run
// information on a page of its own, in English, German and Greek, the windows
// 1,600 and 1,024 pixels wide: each page the preview shows in each view (two
// pages side by side, one page, one page zoomed) is grabbed and compared with
// the page printed to a PDF file from that view, both at the preview page's
// size.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "EventWaits.h"
#include "PrintTestSupport.h"
#include "Registry.h"
#include "RunFileBuilder.h"
#include "gauges/FrameDraw.h"
#include "graph/view/RVGraph.h"
#include "print/PreviewForm.h"
#include "vcl/LanguageText.h"

namespace talmik7::shell {
namespace {

// A pixel of a run's colour on white paper, covering at least half of it:
// a run's curve or its text, smoothed at its edges.
bool Near(QRgb px, QColor c) {
  const int ink = 765 - c.red() - c.green() - c.blue();
  if (ink <= 0) return false;
  const double cover = (765.0 - qRed(px) - qGreen(px) - qBlue(px)) / ink;
  if (cover < 0.5) return false;
  const auto off = [cover](int got, int full) { return std::abs(got - (255 - cover * (255 - full))); };
  return off(qRed(px), c.red()) + off(qGreen(px), c.green()) + off(qBlue(px), c.blue()) < 60;
}

bool Skipped(int x, int y, const std::vector<QRect>& skip) {
  for (const QRect& r : skip)
    if (r.contains(x, y)) return true;
  return false;
}

// Where a colour shows in an area of a page: the first and last row holding
// at least two pixels of it, and how many rows do.
struct TBand {
  int first = -1, last = -1, rows = 0;
};

TBand BandOf(const QImage& img, QColor colour, const QRect& area, const std::vector<QRect>& skip) {
  TBand band;
  const QRect r = area.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    int n = 0;
    for (int x = r.left(); x <= r.right() && n < 2; ++x)
      if (Near(line[x], colour) && !Skipped(x, y, skip)) ++n;
    if (n < 2) continue;
    if (band.first < 0) band.first = y;
    band.last = y;
    ++band.rows;
  }
  return band;
}

// Blocks of this many pixels square are compared by their mean brightness:
// the same text drawn at the same place differs in single pixels.
constexpr int kBlock = 4;

// The mean difference in brightness (0 to 1) of the blocks of two pictures
// of one size that touch nothing skipped.
double Difference(const QImage& a, const QImage& b, const std::vector<QRect>& skip) {
  double sum = 0;
  long long blocks = 0;
  for (int by = 0; by + kBlock <= a.height(); by += kBlock)
    for (int bx = 0; bx + kBlock <= a.width(); bx += kBlock) {
      const QRect block(bx, by, kBlock, kBlock);
      bool touches = false;
      for (const QRect& r : skip) touches = touches || r.intersects(block);
      if (touches) continue;
      int ga = 0, gb = 0;
      for (int y = by; y < by + kBlock; ++y)
        for (int x = bx; x < bx + kBlock; ++x) {
          ga += qGray(a.pixel(x, y));
          gb += qGray(b.pixel(x, y));
        }
      sum += std::abs(ga - gb) / (255.0 * kBlock * kBlock);
      ++blocks;
    }
  return blocks ? sum / static_cast<double>(blocks) : 1.0;
}

// What only the screen draws on a preview page: the bands of the frames'
// borders and the printable area's dashed outline.
std::vector<QRect> ScreenOnly(const print::TPreviewForm& form, int page) {
  const QWidget* shown = form.Pages[static_cast<std::size_t>(page)];
  std::vector<QRect> skip;
  const auto edges = [&skip](const QRect& r, int band) {
    skip.emplace_back(r.left() - band, r.top() - band, r.width() + 2 * band, 2 * band + 1);
    skip.emplace_back(r.left() - band, r.bottom() - band, r.width() + 2 * band, 2 * band + 1);
    skip.emplace_back(r.left() - band, r.top() - band, 2 * band + 1, r.height() + 2 * band);
    skip.emplace_back(r.right() - band, r.top() - band, 2 * band + 1, r.height() + 2 * band);
  };
  edges(form.Pages[static_cast<std::size_t>(page)]->PrintableRect, 1);
  // The runs' pictures of the run list stand left of their text, a line high
  // and each in more colours than its run's.
  const QRect& P = form.Pages[static_cast<std::size_t>(page)]->PrintableRect;
  // A line is some 1.2 of the font's size.
  const print::TPrinterMetrics& m = form.Metrics;
  const double line = 1.2 * form.RunInfoFont.pointSizeF() / 72 * m.DpiY * P.height() /
                      (m.PhysicalHeight - m.MarginTop - m.MarginBottom);
  if (form.RunInfoFrame->parentWidget() == shown) {
    const QRect r = form.RunInfoFrame->geometry();
    skip.emplace_back(r.left(), r.top(), static_cast<int>(std::ceil(1.25 * line)) + 1, r.height());
  }
  for (const TFrameDraw2* f : {form.GraphFrame, form.Logo1Frame, form.Logo2Frame, form.RunInfoFrame})
    if (f->parentWidget() == shown && f->isVisibleTo(shown)) {
      const QRect r = f->geometry();
      // The border lies inside the frame; the page's rounding may put the
      // printed edge a pixel outside.
      edges(r.adjusted(f->BorderWidth() / 2, f->BorderWidth() / 2, -f->BorderWidth() / 2, -f->BorderWidth() / 2),
            f->BorderWidth() / 2 + 2);
    }
  return skip;
}

// Chooses an item of the preview's Options menu as the operator does.
void ChooseOption(print::TPreviewForm* form, QAction* item) {
  QMenu* menu = form->Options->menu();
  ASSERT_NE(menu, nullptr);
  emit menu->aboutToShow();
  ASSERT_TRUE(menu->actions().contains(item));
  ASSERT_TRUE(item->isVisible() && item->isEnabled());
  item->trigger();
  emit menu->aboutToHide();
}

class PreviewMatchesPrintTest : public PrintWindowTest {
 protected:
  void TearDown() override {
    LeaveInEnglishOffTheDyno();
    PrintWindowTest::TearDown();
  }
  // The three sample pulls and two more of other lengths, each with a title
  // and notes of its own, overlaid.
  void LoadFiveRuns() {
    for (const char* name : {"Sample_Pull_3rd.drf", "Sample_Pull_4th.drf", "Sample_AWD_TwoDrums.drf"})
      AddSample(name, name);
    for (int i : {1, 2}) {
      fixtures::RunFileBuilder run = fixtures::TypicalRun(4.0 + 3.0 * i, i);
      run.title = "Byte-built pull " + std::to_string(i) + ", " + std::to_string(i) + " drum(s)";
      run.notes = "Built for the printout.\r\nIts second line of notes.";
      Main().GraphView().AddRunToGraph(run.WriteTo(dir_.File("Built_" + std::to_string(i) + ".drf")));
    }
    ASSERT_EQ(Graph().GetData()->NumRuns(), 5);
  }
  // Prints the pages as the view shows them with the Print button, and keeps
  // the file as `name`.pdf.
  std::string PrintFrom(print::TPreviewForm* form, const std::string& name) {
    std::filesystem::remove(printout_);
    ToolButtonOf(form, form->PrintNow)->click();
    const std::string kept = dir_.File(name + ".pdf");
    std::error_code error;
    std::filesystem::copy_file(printout_, kept, std::filesystem::copy_options::overwrite_existing, error);
    EXPECT_FALSE(error) << "nothing printed from " << name;
    return kept;
  }
  // The page the preview shows against the same page of the printout.
  void ExpectPageAsPrinted(print::TPreviewForm* form, int page, const std::string& printout, const std::string& what) {
    SCOPED_TRACE(what);
    QWidget* shown = form->Pages[static_cast<std::size_t>(page)];
    ASSERT_TRUE(shown->isVisible());
    const QImage preview = shown->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QPdfDocument doc;
    ASSERT_EQ(doc.load(QString::fromStdString(printout)), QPdfDocument::Error::None);
    ASSERT_GT(doc.pageCount(), page);
    const QImage printed = PageImage(doc, page, preview.size());
    EXPECT_TRUE(preview.save(ShotFile(QString::fromStdString(what + "-preview"))));
    EXPECT_TRUE(printed.save(ShotFile(QString::fromStdString(what + "-printed"))));
    const std::vector<QRect> skip = ScreenOnly(*form, page);
    // Each run shows where the paper has it: its curve and its line of the
    // legend on page 1, its run information on page 2, the latter from its
    // first row to its last. The logos hold colours of runs too.
    std::vector<QRect> runsOnly = skip;
    for (const TFrameDraw2* logo : {form->Logo1Frame, form->Logo2Frame})
      if (logo->parentWidget() == shown && logo->isVisibleTo(shown)) runsOnly.push_back(logo->geometry());
    const QRect info = form->RunInfoFrame->parentWidget() == shown ? form->RunInfoFrame->geometry() : QRect();
    const int near = preview.height() / 100 + 2;
    const std::vector<QColor> colours = RunColours();
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const TBand onScreen = BandOf(preview, colours[i], preview.rect(), runsOnly);
      const TBand onPaper = BandOf(printed, colours[i], printed.rect(), runsOnly);
      EXPECT_GT(onPaper.rows, 0) << "run " << i + 1 << " printed";
      EXPECT_EQ(onScreen.rows > 0, onPaper.rows > 0) << "run " << i + 1;
      if (info.isNull()) continue;
      const TBand textOnScreen = BandOf(preview, colours[i], info, runsOnly);
      const TBand textOnPaper = BandOf(printed, colours[i], info, runsOnly);
      EXPECT_GT(textOnPaper.rows, 0) << "run " << i + 1 << " printed";
      EXPECT_NEAR(textOnScreen.first, textOnPaper.first, near) << "run " << i + 1;
      EXPECT_NEAR(textOnScreen.last, textOnPaper.last, near) << "run " << i + 1;
    }
    EXPECT_LT(Difference(preview, printed, skip), kLikePrinted);
  }
  // The run information put on page 2; both pages side by side, then one
  // page, then one zoomed, each printed from its view and compared.
  void CheckEveryView(print::TPreviewForm* form, QSize size, const std::string& what) {
    form->resize(size);
    ASSERT_TRUE(test::RunEventsUntil([&] { return form->size() == size; }));
    ChooseOption(form, form->ShowNotesPage2);
    ASSERT_TRUE(form->RunInfoOnPage2());

    ToolButtonOf(form, form->DoublePage)->click();
    ASSERT_TRUE(form->TwoPagesShown());
    QApplication::processEvents();
    EXPECT_TRUE(form->grab().save(ShotFile(QString::fromStdString("preview-double-" + what))));
    const std::string twoPages = PrintFrom(form, what + "-double");
    for (int page : {0, 1}) ExpectPageAsPrinted(form, page, twoPages, what + "-double-page" + std::to_string(page + 1));

    ToolButtonOf(form, form->SinglePage)->click();
    ASSERT_FALSE(form->TwoPagesShown());
    const std::string onePage = PrintFrom(form, what + "-single");
    ExpectPageAsPrinted(form, 0, onePage, what + "-single-page1");
    ToolButtonOf(form, form->Next)->click();
    ExpectPageAsPrinted(form, 1, onePage, what + "-single-page2");

    ToolButtonOf(form, form->ZoomIn)->click();
    ASSERT_GT(form->Zoom, 1.0);
    const std::string zoomed = PrintFrom(form, what + "-zoomed");
    ExpectPageAsPrinted(form, 1, zoomed, what + "-zoomed-page2");
  }
  // The mean difference in brightness of a page that shows what prints: the
  // page's lines are a pixel wide where the paper's are thinner, and the
  // text is smoothed at another scale (a page laid out otherwise differs by
  // 0.07).
  static constexpr double kLikePrinted = 0.025;
  std::string printout_;
};

TEST_F(PreviewMatchesPrintTest, EveryViewShowsThePagesAsTheyPrintInEveryLanguageAndWidth) {
  ::setenv("LC_ALL", "el_GR.UTF-8", 1);  // Greek: System Default on a Greek system
  LoadFiveRuns();
  const struct {
    const char* language;
    int langId;
    QSize window;
    int dpi;
    bool landscape;
  } cases[] = {
      {"english", 1033, {1600, 900}, 150, false}, {"english", 1033, {1024, 700}, 300, false},
      {"german", 1031, {1600, 900}, 300, false},  {"german", 1031, {1024, 700}, 150, false},
      {"greek", -1, {1600, 900}, 150, false},     {"greek", -1, {1024, 700}, 300, false},
      {"greek", -1, {1024, 700}, 150, true},
  };
  for (const auto& c : cases) {
    const std::string what =
        std::string(c.language) + "-" + std::to_string(c.window.width()) + (c.landscape ? "-landscape" : "");
    SCOPED_TRACE(what);
    Main().resize(c.window);
    Main().show();
    for (QAction* item : Main().findChild<QMenu*>("ChangeStrings")->actions())
      if (item->data().toInt() == c.langId) item->trigger();
    QApplication::processEvents();
    // Each case starts from the default arrangement.
    platform::Registry().DeleteKey(kPrintPreviewKey);
    printout_ = dir_.File("printout.pdf");
    TPdfPrinter& pdf = UsePdf(printout_, c.dpi);
    if (c.landscape) {
      pdf.setupTo = QPageLayout::Landscape;
      FileMenuItem(Main(), TCommand::PrintSetup)->trigger();
    }
    bool shown = false;
    WhenModalIs<print::TPreviewForm>([&](print::TPreviewForm* form) {
      shown = true;
      // The preview takes most of a screen of that width.
      CheckEveryView(form, c.window * 0.9, what);
      form->CloseForm->trigger();
    });
    FileMenuItem(Main(), TCommand::PrintPreview)->trigger();
    EXPECT_TRUE(shown);
  }
}

}  // namespace
}  // namespace talmik7::shell

namespace talmik7::shell {
namespace {

// A larger font for the run information, chosen from the frame's menu (right
// button) while it stands on a page of its own: the frame grows with its
// text, and every run prints as the preview shows it.
TEST_F(PreviewMatchesPrintTest, ALargerRunInformationFontPrintsEveryRunOnItsPage) {
  LoadFiveRuns();
  Main().resize(1600, 900);
  Main().show();
  printout_ = dir_.File("printout.pdf");
  UsePdf(printout_, 300);
  bool chosen = false;
  WhenModalIs<print::TPreviewForm>([&](print::TPreviewForm* form) {
    [&] {
      const QSize size(1440, 810);
      form->resize(size);
      ASSERT_TRUE(test::RunEventsUntil([&] { return form->size() == size; }));
      ChooseOption(form, form->ShowNotesPage2);
      ToolButtonOf(form, form->Next)->click();
      ASSERT_TRUE(form->RunInfoFrame->isVisible());
      const int before = form->RunInfoFrame->height();
      const QPointF at = QRectF(form->RunInfoFrame->rect()).center();
      QMouseEvent up(QEvent::MouseButtonRelease, at, form->RunInfoFrame->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                     Qt::NoModifier);
      QApplication::sendEvent(form->RunInfoFrame, &up);
      ASSERT_TRUE(test::RunEventsUntil([&] { return form->PopupMenuFrame->isVisible(); }));
      ASSERT_TRUE(form->ActionRunInfoFont->isVisible());
      WhenModalIs<QFontDialog>([&](QFontDialog* dialog) {
        chosen = true;
        QFont font = dialog->currentFont();
        font.setPointSize(16);
        dialog->setCurrentFont(font);
        dialog->accept();
      });
      form->ActionRunInfoFont->trigger();
      form->PopupMenuFrame->hide();
      ASSERT_TRUE(chosen);
      EXPECT_GT(form->RunInfoFrame->height(), before * 3 / 2);
      EXPECT_TRUE(form->grab().save(ShotFile("preview-larger-run-information")));
      ExpectPageAsPrinted(form, 1, PrintFrom(form, "larger-font"), "larger-font-page2");
    }();
    form->CloseForm->trigger();
  });
  FileMenuItem(Main(), TCommand::PrintPreview)->trigger();
  EXPECT_TRUE(chosen);
}

}  // namespace
}  // namespace talmik7::shell
