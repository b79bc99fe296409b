// Printing from the real main window: File > Print, Print Preview and Print
// Setup, with a PDF file in place of a printer, the pages read back and
// looked at.
#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include "EventWaits.h"
#include "FileOps.h"
#include "MainTestSupport.h"
#include "PrintTestSupport.h"
#include "Registry.h"
#include "Resource.h"
#include "TempDir.h"
#include "WriteFaults.h"
#include "gauges/FrameDraw.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/RVGraph.h"
#include "print/GotoDialog.h"
#include "print/PreviewForm.h"
#include "print/PrintCommands.h"
#include "print/PrinterAccess.h"
#include "print/RunPrint.h"
#include "print/SelectRunInfo.h"
#include "vcl/AbortDialog.h"

namespace talmik7::shell {
namespace {

// A PDF without what changes from one writing to the next: the time in
// its creation date.
std::string WithoutCreationDate(const std::string& pdf) {
  std::string out = pdf;
  const std::string key = "/CreationDate (";
  const std::size_t from = out.find(key);
  const std::size_t to = from == std::string::npos ? from : out.find(')', from + key.size());
  if (to != std::string::npos) out.replace(from + key.size(), to - from - key.size(), "-");
  return out;
}

class MainPrintTest : public PrintWindowTest {
 protected:
  // Three pulls of the simulated dyno on the graph.
  void LoadSamples() {
    for (const char* name : {"Sample_Pull_3rd.drf", "Sample_Pull_4th.drf", "Sample_AWD_TwoDrums.drf"})
      AddSample(name, name);
    // A wide graph: the run information fits under it on page 1.
    Main().resize(1600, 760);
    Main().show();
    QApplication::processEvents();
    ASSERT_EQ(Graph().GetData()->NumRuns(), 3);
  }
  // An arrangement kept from an earlier preview (portrait): logo at the top,
  // a graph under it and the run information below on page 1.
  void StoreArrangement() {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kPrintPreviewKey, true));
    const auto rect = [&](const char* name, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
      const std::int32_t v[4] = {l, t, r, b};
      reg.WriteBinaryData(name, v, sizeof v);
    };
    rect("PLogo0Rect", 40, 20, 440, 80);
    rect("PLogo1Rect", 40, 20, 440, 80);
    rect("PGraphRect", 40, 90, 440, 360);
    rect("PNotesRect", 20, 370, 480, 630);
    reg.WriteInteger("Show Notes", 1);
    reg.CloseKey();
  }
};

TEST_F(MainPrintTest, WithoutAPrinterPrintAndSetupSaySoWhilePreviewStillOpens) {
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a default printer";
  LoadSamples();
  for (TCommand c : {TCommand::Print, TCommand::PrintSetup}) {
    QAction* item = FileMenuItem(Main(), c);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    ASSERT_FALSE(PromptTexts().empty());
    EXPECT_EQ(PromptTexts().back(), "No printer installed");
  }
  const std::size_t prompts = PromptTexts().size();
  bool shown = false;
  WhenModalIs<print::TPreviewForm>([&](print::TPreviewForm* form) {
    shown = true;
    QApplication::processEvents();
    EXPECT_EQ(form->Metrics, print::NoPrinterMetrics());
    EXPECT_TRUE(form->GraphFrame->isVisible());
    EXPECT_TRUE(form->Logo1Frame->isVisible());
    EXPECT_FALSE(form->RunInfoFrame->isHidden());
    EXPECT_TRUE(form->grab().save(ShotFile("print-preview")));
    form->CloseForm->trigger();
  });
  FileMenuItem(Main(), TCommand::PrintPreview)->trigger();
  EXPECT_TRUE(shown);
  EXPECT_EQ(PromptTexts().size(), prompts) << "the preview opens without a message";
}

TEST_F(MainPrintTest, PrintWritesOnePageWithTheGraphLogoAndRunInformation) {
  LoadSamples();
  StoreArrangement();
  const int labelType = Graph().View().LabelType;
  const std::string file = dir_.File("printout.pdf");
  TPdfPrinter& pdf = UsePdf(file);
  FileMenuItem(Main(), TCommand::Print)->trigger();
  EXPECT_EQ(pdf.printDialogs, 1) << "one print dialog, in the main window";
  EXPECT_EQ(Graph().View().LabelType, labelType);
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(file + ".partial"));
  QPdfDocument doc;
  ASSERT_EQ(doc.load(QString::fromStdString(file)), QPdfDocument::Error::None);
  ASSERT_EQ(doc.pageCount(), 1);
  const QImage page = PageImage(doc, 0);
  page.save(ShotFile("printout-page1"));
  // The built-in logo's dark blue band at the top; every run's colour in the
  // graph below it and in its run information lower down.
  EXPECT_GT(Share(page, QRect(0, 0, 850, 150), QColor(0x1d, 0x3f, 0x6e)) +
                Share(page, QRect(0, 0, 850, 150), QColor(0x0b, 0x1d, 0x38)),
            0.05);
  for (const QColor& c : RunColours()) {
    EXPECT_GT(Share(page, QRect(0, 160, 850, 470), c), 0.0001) << c.name().toStdString();
    EXPECT_GT(Share(page, QRect(0, 650, 850, 450), c), 0.00001) << c.name().toStdString();
  }
}

// Printing and the preview draw from the runs and what they took of the
// graph's view: the graph on screen draws nothing more and stays as it was,
// and a hidden graph prints the same page.
TEST_F(MainPrintTest, PrintingLeavesTheGraphOnScreenAsItWasAndNeedsItNotShown) {
  LoadSamples();
  StoreArrangement();
  TRVGraph& graph = Graph();
  graph.SetLabelType(1);
  QApplication::processEvents();
  const int draws = graph.DrawCount();
  const QImage picture = graph.Picture().copy();
  const TGraphScale scale = graph.Scale();
  const auto ratios = graph.Scale().Shares;
  const auto print = [&](const std::string& name) {
    const std::string file = dir_.File(name + ".pdf");
    UsePdf(file, 150);
    FileMenuItem(Main(), TCommand::Print)->trigger();
    QPdfDocument doc;
    EXPECT_EQ(doc.load(QString::fromStdString(file)), QPdfDocument::Error::None);
    const QImage page = doc.pageCount() > 0 ? PageImage(doc, 0) : QImage();
    page.save(ShotFile(QString::fromStdString(name)));
    return page;
  };
  const QImage shown = print("printout-shown");
  bool previewed = false;
  WhenModalIs<print::TPreviewForm>([&](print::TPreviewForm* form) {
    previewed = true;
    QApplication::processEvents();
    EXPECT_TRUE(form->grab().save(ShotFile("print-preview-of-shown-graph")));
    form->CloseForm->trigger();
  });
  FileMenuItem(Main(), TCommand::PrintPreview)->trigger();
  EXPECT_TRUE(previewed);
  QApplication::processEvents();
  EXPECT_EQ(graph.DrawCount(), draws) << "printing drew the screen's graph again";
  EXPECT_EQ(graph.Picture(), picture);
  EXPECT_EQ(graph.View().LabelType, 1);
  EXPECT_EQ(graph.Scale().PlotMin, scale.PlotMin);
  EXPECT_EQ(graph.Scale().PlotMax, scale.PlotMax);
  EXPECT_EQ(graph.Scale().PixelsPerUnit, scale.PixelsPerUnit);
  EXPECT_EQ(graph.Scale().GraphRects, scale.GraphRects);
  EXPECT_EQ(graph.Scale().Shares, ratios);
  EXPECT_EQ(graph.TickMarkLength(), 5);

  // The graph hidden: the same printout, and still nothing drawn on it.
  graph.hide();
  const QImage hidden = print("printout-hidden");
  EXPECT_EQ(graph.DrawCount(), draws);
  ASSERT_FALSE(shown.isNull());
  ASSERT_EQ(hidden.size(), shown.size());
  EXPECT_EQ(hidden, shown);
  for (const QColor& c : RunColours())
    EXPECT_GT(Share(hidden, QRect(0, 160, 850, 470), c), 0.0001) << c.name().toStdString();
  graph.show();
}

// A graph never shown (the window itself never shown, so the graph was never
// given room) prints its page: the graph with every run, titled with the
// correction factor the operator chose, as the graph on screen names it; the
// texts come from the runs' set, not from a drawing of the graph.
TEST_F(MainPrintTest, AGraphNeverShownPrintsTheChosenCorrectionFactor) {
  for (const char* name : {"Sample_Pull_3rd.drf", "Sample_Pull_4th.drf"}) {
    const std::string path = dir_.Path() + "/" + name;
    ASSERT_TRUE(QFile::copy(QString(TALMIK7_BIN_DIR "/Samples/") + name, QString::fromStdString(path)));
    Main().GraphView().AddRunToGraph(path);
  }
  TGphData& data = *Graph().GetData();
  ASSERT_GE(data.CFCount(), 3u);
  ASSERT_EQ(Graph().DrawCount(), 0);
  // Every factor in turn through the Display menu's list, the graph never shown.
  QMenu* factors = Main().GraphView().Screen().CorrectionFactor1;
  ASSERT_NE(factors, nullptr);
  const QList<QAction*> items = factors->actions();
  ASSERT_EQ(items.size(), static_cast<int>(data.CFCount()));
  for (int pick : {2, 0}) {
    items[pick]->trigger();
    ASSERT_EQ(data.SelectedCF, pick);
    const QString name = QString::fromUtf8(GetCFString(data.CFs[static_cast<std::size_t>(pick)]->id, 1));
    const std::string file = dir_.File("never-shown-cf" + std::to_string(pick) + ".pdf");
    UsePdf(file, 150);
    FileMenuItem(Main(), TCommand::Print)->trigger();
    QPdfDocument doc;
    ASSERT_EQ(doc.load(QString::fromStdString(file)), QPdfDocument::Error::None);
    ASSERT_GE(doc.pageCount(), 1);
    const QString text = doc.getAllText(0).text();
    EXPECT_TRUE(text.contains(name)) << "factor " << pick << " " << name.toStdString() << " in: " << text.toStdString();
    // The graph is on the page: every run's colour under the logo.
    const QImage page = PageImage(doc, 0);
    for (const QColor& c : RunColours())
      EXPECT_GT(Share(page, QRect(0, 150, 850, 550), c), 0.0001) << c.name().toStdString();
    if (pick == 0) page.save(ShotFile("printout-never-shown"));
  }
  EXPECT_EQ(Graph().DrawCount(), 0);
}

TEST_F(MainPrintTest, RunInformationOnPageTwoPrintsFromThePreviewAndTheArrangementIsKept) {
  LoadSamples();
  StoreArrangement();
  const std::string file = dir_.File("two-pages.pdf");
  UsePdf(file, 150);
  QRect graphPlace;
  WhenModalIs<print::TPreviewForm>([&](print::TPreviewForm* form) {
    QApplication::processEvents();
    EXPECT_FALSE(form->Next->isEnabled()) << "one page while the run information is on page 1";
    form->ShowNotesPage2->trigger();
    EXPECT_TRUE(form->Next->isEnabled());
    // Go To keeps what is typed between 1 and the last page.
    ASSERT_TRUE(form->GotoPage->isEnabled());
    WhenModalIs<print::TGotoDialog>([](print::TGotoDialog* go) {
      for (auto [typed, kept] : {std::pair{"0", "1"}, std::pair{"9", "2"}, std::pair{"x", "2"}}) {
        go->Edit1->setText(typed);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_0, Qt::NoModifier);
        QApplication::sendEvent(go->Edit1, &up);
        EXPECT_EQ(go->Edit1->text(), kept) << typed;
      }
      go->OKBtn->click();
    });
    form->GotoPage->click();
    EXPECT_EQ(form->CurrentPage, 1);
    EXPECT_TRUE(form->RunInfoFrame->isVisible());
    EXPECT_TRUE(form->grab().save(ShotFile("print-preview-page2")));
    form->Next->trigger();  // nothing after the last page
    EXPECT_EQ(form->CurrentPage, 1);
    form->Prev->trigger();
    EXPECT_EQ(form->CurrentPage, 0);
    // The graph moved by the operator stays where it was put.
    form->GraphFrame->move(form->GraphFrame->x(), form->GraphFrame->y() + 20);
    graphPlace = form->GraphFrame->geometry();
    form->ZoomIn->trigger();
    EXPECT_TRUE(form->StatusZoom->text().contains("150%"));
    form->ZoomOut->trigger();
    form->PrintNow->trigger();
    form->CloseForm->trigger();
  });
  FileMenuItem(Main(), TCommand::PrintPreview)->trigger();
  QPdfDocument doc;
  ASSERT_EQ(doc.load(QString::fromStdString(file)), QPdfDocument::Error::None);
  ASSERT_EQ(doc.pageCount(), 2);
  const QImage second = PageImage(doc, 1);
  second.save(ShotFile("printout-page2"));
  for (const QColor& c : RunColours()) EXPECT_GT(Share(second, second.rect(), c), 0.00001);
  // Kept for the next preview, under the portrait letter.
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kPrintPreviewKey));
  EXPECT_TRUE(reg.ValueExists("PGraphRect"));
  EXPECT_EQ(reg.ReadInteger("Show Notes"), 2);
  reg.CloseKey();
  WhenModalIs<print::TPreviewForm>([&](print::TPreviewForm* form) {
    QApplication::processEvents();
    EXPECT_EQ(form->GraphFrame->geometry(), graphPlace);
    EXPECT_TRUE(form->RunInfoOnPage2());
    form->CloseForm->trigger();
  });
  FileMenuItem(Main(), TCommand::PrintPreview)->trigger();
}

// A rectangle as the preview stores it (left, top, right, bottom).
QRect StoredRect(const char* name) {
  platform::Registry reg;
  if (!reg.OpenKeyReadOnly(kPrintPreviewKey)) return {};
  const std::vector<std::uint8_t> b = reg.ReadBinary(name, {});
  if (b.size() != 16) return {};
  std::int32_t v[4];
  std::memcpy(v, b.data(), sizeof v);
  return QRect(QPoint(v[0], v[1]), QPoint(v[2] - 1, v[3] - 1));
}

// Two pages side by side, once the run information has a page of its own:
// each of the paper's shape, 10 pixels apart round the middle, nothing to
// zoom or go to; printed as from one page; kept for the next preview with the
// frames where one page shows them.
TEST_F(MainPrintTest, TwoPagesSideBySidePrintAsOneAndComeBackNextTime) {
  LoadSamples();
  StoreArrangement();
  const std::string file = dir_.File("side-by-side.pdf");
  UsePdf(file, 150);
  QRect graphPlace;
  WhenModalIs<print::TPreviewForm>([&](print::TPreviewForm* form) {
    QApplication::processEvents();
    EXPECT_FALSE(form->DoublePage->isVisible()) << "the run information on page 1: one page only";
    form->ShowNotesPage2->trigger();
    ASSERT_TRUE(form->DoublePage->isVisible());
    ASSERT_TRUE(form->SinglePage->isChecked());
    const QRect one = form->Pages[0]->geometry();
    graphPlace = form->GraphFrame->geometry();
    const QRect paper = form->Metrics.PrintableRect();
    const QRect graphOnPaper = print::FrameOnPaper(graphPlace, form->PreviewPrintable, paper);

    ASSERT_NE(ToolButtonOf(form, form->DoublePage), nullptr);
    ToolButtonOf(form, form->DoublePage)->click();
    QApplication::processEvents();
    ASSERT_TRUE(form->TwoPagesShown());
    const QRect first = form->Pages[0]->geometry(), second = form->Pages[1]->geometry();
    const int extent = form->ScrollBox->widget()->width();
    EXPECT_TRUE(form->Pages[0]->isVisible());
    EXPECT_TRUE(form->Pages[1]->isVisible());
    EXPECT_EQ(first.size(), second.size());
    EXPECT_LE(first.height(), one.height());
    EXPECT_NEAR(static_cast<double>(first.width()) / first.height(), static_cast<double>(one.width()) / one.height(),
                2.0 / first.height())
        << "the paper's shape";
    EXPECT_EQ(second.left() - first.right() - 1, 10);
    EXPECT_NEAR(first.left(), extent - second.right() - 1, 1);
    EXPECT_EQ(form->RunInfoFrame->parentWidget(), form->Pages[1]);
    EXPECT_EQ(form->Zoom, 1.0);
    for (QAction* a : {form->Prev, form->Next, form->ZoomIn, form->ZoomOut}) EXPECT_FALSE(a->isEnabled());
    for (QToolButton* b : {form->FirstPage, form->LastPage, form->GotoPage}) EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(form->grab().save(ShotFile("print-preview-two-pages")));
    // The graph stands on the paper where it stood with one page shown.
    const QRect now = print::FrameOnPaper(form->GraphFrame->geometry(), form->PreviewPrintable, paper);
    const int near = paper.width() / 100;
    EXPECT_NEAR(now.left(), graphOnPaper.left(), near);
    EXPECT_NEAR(now.right(), graphOnPaper.right(), near);
    EXPECT_NEAR(now.top(), graphOnPaper.top(), near);
    EXPECT_NEAR(now.bottom(), graphOnPaper.bottom(), near);
    form->PrintNow->trigger();
    form->CloseForm->trigger();
  });
  FileMenuItem(Main(), TCommand::PrintPreview)->trigger();
  QPdfDocument doc;
  ASSERT_EQ(doc.load(QString::fromStdString(file)), QPdfDocument::Error::None);
  ASSERT_EQ(doc.pageCount(), 2);
  const QImage second = PageImage(doc, 1);
  for (const QColor& c : RunColours()) EXPECT_GT(Share(second, second.rect(), c), 0.00001);
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kPrintPreviewKey));
    EXPECT_TRUE(reg.ReadBool("Show2Pages"));
    EXPECT_EQ(reg.ReadInteger("Show Notes"), 2);
  }
  EXPECT_EQ(StoredRect("PGraphRect"), graphPlace) << "kept as one page shows it";

  WhenModalIs<print::TPreviewForm>([&](print::TPreviewForm* form) {
    QApplication::processEvents();
    EXPECT_TRUE(form->TwoPagesShown());
    EXPECT_TRUE(form->Pages[1]->isVisible());
    ToolButtonOf(form, form->SinglePage)->click();
    EXPECT_EQ(form->GraphFrame->geometry(), graphPlace);
    EXPECT_FALSE(form->Pages[1]->isVisible());
    EXPECT_TRUE(form->Next->isEnabled());
    EXPECT_TRUE(form->GotoPage->isEnabled());
    EXPECT_TRUE(form->ZoomIn->isEnabled());
    form->CloseForm->trigger();
  });
  FileMenuItem(Main(), TCommand::PrintPreview)->trigger();
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kPrintPreviewKey));
  EXPECT_FALSE(reg.ReadBool("Show2Pages"));
}

// The arrangement kept from a preview on a large screen comes back where it
// stood on the page when the preview opens smaller (another screen, the
// window's place not taken): on the page and on paper alike, the graph not
// pushed off the page.
TEST_F(MainPrintTest, TheArrangementComesBackOnAPageOfAnotherSize) {
  LoadSamples();
  StoreArrangement();
  UsePdf(dir_.File("sizes.pdf"), 150);
  std::map<std::string, QRect> large;
  int largeHeight = 0;
  const auto onPaper = [](print::TPreviewForm* form) {
    std::map<std::string, QRect> places;
    for (const TFrameDraw2* f : {form->GraphFrame, form->Logo1Frame, form->RunInfoFrame})
      places[f->objectName().toStdString()] =
          print::FrameOnPaper(f->geometry(), form->PreviewPrintable, form->Metrics.PaperArea());
    return places;
  };
  WhenModalIs<print::TPreviewForm>([&](print::TPreviewForm* form) {
    const QSize size(2000, 1400);
    form->resize(size);
    EXPECT_TRUE(test::RunEventsUntil([&] { return form->size() == size; }));
    largeHeight = form->Pages[0]->height();
    large = onPaper(form);
    form->CloseForm->trigger();
  });
  FileMenuItem(Main(), TCommand::PrintPreview)->trigger();
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kPrintPreviewKey, true));
    reg.DeleteValue("WP");
  }
  WhenModalIs<print::TPreviewForm>([&](print::TPreviewForm* form) {
    QApplication::processEvents();
    EXPECT_LT(form->Pages[0]->height(), largeHeight * 3 / 4);
    EXPECT_TRUE(form->grab().save(ShotFile("print-preview-smaller")));
    const QRect paper = form->Metrics.PaperArea();
    const int near = paper.width() / 100;
    for (const auto& [name, now] : onPaper(form)) {
      const QRect& was = large.at(name);
      EXPECT_NEAR(now.left(), was.left(), near) << name;
      EXPECT_NEAR(now.top(), was.top(), near) << name;
      EXPECT_NEAR(now.right(), was.right(), near) << name;
      EXPECT_NEAR(now.bottom(), was.bottom(), near) << name;
    }
    form->CloseForm->trigger();
  });
  FileMenuItem(Main(), TCommand::PrintPreview)->trigger();
}

// "Show2Pages" counts only where the operator put the run information on
// page 2 ("Show Notes" 2).
TEST_F(MainPrintTest, TwoPagesComeBackOnlyWithTheRunInformationPutOnPageTwo) {
  LoadSamples();
  StoreArrangement();
  UsePdf(dir_.File("stored.pdf"));
  const struct {
    int showNotes;
    bool show2Pages;
    bool twoShown;
  } cases[] = {{2, true, true}, {2, false, false}, {1, true, false}};
  for (const auto& c : cases) {
    {
      platform::Registry reg;
      ASSERT_TRUE(reg.OpenKey(kPrintPreviewKey, true));
      reg.WriteInteger("Show Notes", c.showNotes);
      reg.WriteBool("Show2Pages", c.show2Pages);
    }
    bool shown = false;
    WhenModalIs<print::TPreviewForm>([&](print::TPreviewForm* form) {
      QApplication::processEvents();
      shown = true;
      EXPECT_EQ(form->TwoPagesShown(), c.twoShown) << c.showNotes << " " << c.show2Pages;
      EXPECT_EQ(form->Pages[1]->isVisible(), c.twoShown) << c.showNotes << " " << c.show2Pages;
      EXPECT_EQ(form->DoublePage->isVisible(), c.showNotes == 2);
      form->CloseForm->trigger();
    });
    FileMenuItem(Main(), TCommand::PrintPreview)->trigger();
    EXPECT_TRUE(shown);
  }
}

// Rows of a picture with anything but white in them.
int InkedRows(const QImage& img) {
  int rows = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) != QColor(Qt::white)) {
        ++rows;
        break;
      }
  return rows;
}

// Select Run Information from the preview's Options menu: each box takes
// effect on the run information at once, and the choice is kept.
TEST_F(MainPrintTest, SelectRunInformationFromTheOptionsMenuShowsLessAndIsKept) {
  LoadSamples();
  StoreArrangement();
  UsePdf(dir_.File("select.pdf"));
  bool asked = false;
  WhenModalIs<print::TPreviewForm>([&](print::TPreviewForm* form) {
    QApplication::processEvents();
    const QRect inside = form->RunInfoFrame->rect().adjusted(4, 4, -4, -4);
    const int before = InkedRows(form->RunInfoFrame->grab().toImage().copy(inside));
    QMenu* menu = form->Options->menu();
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QAction* item = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == "Select Run Information") item = a;
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isVisible() && item->isEnabled());
    WhenModalIs<print::TFormSelectRunInfo>([&](print::TFormSelectRunInfo* dialog) {
      asked = true;
      EXPECT_TRUE(dialog->CheckBoxShowMax->isChecked());
      EXPECT_TRUE(dialog->CheckBoxShowTitles->isChecked());
      EXPECT_TRUE(dialog->CheckBoxShowNotes->isChecked());
      EXPECT_TRUE(dialog->grab().save(ShotFile("print-preview-select-run-info")));
      dialog->CheckBoxShowMax->click();
      dialog->CheckBoxShowNotes->click();
      EXPECT_FALSE(form->ShowRunInfoMaxValues) << "at once, before OK";
      EXPECT_FALSE(form->ShowRunInfoNotes);
      EXPECT_TRUE(form->ShowRunInfoTitles);
      dialog->ButtonOK->click();
    });
    item->trigger();
    emit menu->aboutToHide();
    QApplication::processEvents();
    const int after = InkedRows(form->RunInfoFrame->grab().toImage().copy(inside));
    EXPECT_LT(after, before) << "no maximum values and no notes";
    form->CloseForm->trigger();
  });
  FileMenuItem(Main(), TCommand::PrintPreview)->trigger();
  EXPECT_TRUE(asked);
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kPrintPreviewKey));
  EXPECT_FALSE(reg.ReadBool("ShowRunInfoMaxValues", true));
  EXPECT_FALSE(reg.ReadBool("ShowRunInfoNotes", true));
  EXPECT_TRUE(reg.ReadBool("ShowRunInfoTitles", false));
  reg.CloseKey();
  WhenModalIs<print::TPreviewForm>([&](print::TPreviewForm* form) {
    QApplication::processEvents();
    EXPECT_FALSE(form->ShowRunInfoMaxValues);
    EXPECT_FALSE(form->ShowRunInfoNotes);
    EXPECT_TRUE(form->ShowRunInfoTitles);
    form->CloseForm->trigger();
  });
  FileMenuItem(Main(), TCommand::PrintPreview)->trigger();
}

// A hand-edited arrangement with frames at the ends of the 32-bit range:
// Print Preview opens with every frame on the page.
TEST_F(MainPrintTest, FramesStoredFarOffThePageOpenInTheirDefaultPlaces) {
  LoadSamples();
  UsePdf(dir_.File("far.pdf"));
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kPrintPreviewKey, true));
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    for (const char* name : {"PLogo0Rect", "PLogo1Rect", "PGraphRect", "PNotesRect"}) {
      const std::int32_t v[4] = {kMin, kMin, kMax, kMax};
      reg.WriteBinaryData(name, v, sizeof v);
    }
    reg.CloseKey();
  }
  bool shown = false;
  WhenModalIs<print::TPreviewForm>([&](print::TPreviewForm* form) {
    shown = true;
    QApplication::processEvents();
    const QRect page = form->PreviewPrintable;
    for (QWidget* frame : {static_cast<QWidget*>(form->GraphFrame), static_cast<QWidget*>(form->Logo1Frame),
                           static_cast<QWidget*>(form->RunInfoFrame)})
      EXPECT_TRUE(page.adjusted(-1, -1, 1, 1).contains(frame->geometry())) << frame->objectName().toStdString();
    form->CloseForm->trigger();
  });
  FileMenuItem(Main(), TCommand::PrintPreview)->trigger();
  EXPECT_TRUE(shown);
}

TEST_F(MainPrintTest, ALogoThatCannotBeUsedFallsBackToTheBuiltInOneWithAMessage) {
  LoadSamples();
  StoreArrangement();
  const std::string emf = dir_.File("old-logo.emf");
  {
    std::ofstream(emf) << "not a picture";
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kPrintPreviewKey, true));
    reg.WriteString("Logo1Name", emf);
    reg.WriteBool("Show Logo 2", true);
    reg.WriteString("Logo2Name", dir_.File("gone.bmp"));
    reg.CloseKey();
  }
  WhenModalIs<print::TPreviewForm>([&](print::TPreviewForm* form) {
    QApplication::processEvents();
    EXPECT_TRUE(form->Logo1FileName.isEmpty());
    EXPECT_EQ(form->Logo1Picture.Size(), QSize(800, 124)) << "the built-in logo";
    EXPECT_EQ(form->Logo2Picture.Size(), QSize(800, 124));
    form->CloseForm->trigger();
  });
  FileMenuItem(Main(), TCommand::PrintPreview)->trigger();
  ASSERT_FALSE(PromptTexts().empty());
  EXPECT_NE(PromptTexts().back().find("the built-in logo is used"), std::string::npos);
}

// Printing over an earlier printout on a medium with 0 or 8 KiB left, or
// room for three quarters of the printout (a file size limit stands in for
// the full medium): the earlier file stays byte for byte, nothing is left
// beside it and the operator is told.
TEST_F(MainPrintTest, AFullMediumKeepsTheEarlierPrintoutAndSaysSo) {
  LoadSamples();
  const std::string file = dir_.File("earlier.pdf");
  UsePdf(file);
  FileMenuItem(Main(), TCommand::Print)->trigger();
  std::string earlier;
  ASSERT_EQ(platform::ReadWholeFile(file, earlier), 0);
  ASSERT_GT(earlier.size(), 16384u) << "the printout must not fit in the space left";
  const rlim_t most = earlier.size() * 3 / 4;
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  for (rlim_t left : {rlim_t{0}, rlim_t{8192}, most}) {
    SCOPED_TRACE(left);
    const std::size_t prompts = PromptTexts().size();
    rlimit limit = before;
    limit.rlim_cur = left;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    FileMenuItem(Main(), TCommand::Print)->trigger();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    std::string now;
    ASSERT_EQ(platform::ReadWholeFile(file, now), 0);
    EXPECT_TRUE(now == earlier) << "the earlier printout was changed";
    ASSERT_EQ(PromptTexts().size(), prompts + 1);
    EXPECT_EQ(PromptTexts().back().rfind("The printout could not be written:\n" + file, 0), 0u) << PromptTexts().back();
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
      if (e.path().filename().string().starts_with("earlier.pdf")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"earlier.pdf"});
  }
  ::sigaction(SIGXFSZ, &old, nullptr);
}

// Every failing call while File > Print replaces an earlier printout: the
// earlier file stays whole or the new printout is complete, and a failure
// is shown naming the file.
TEST_F(MainPrintTest, AnyWriteFaultKeepsTheEarlierPrintoutOrPutsTheWholeNewOne) {
  LoadSamples();
  std::filesystem::create_directories(dir_.File("printouts"));
  test::WriteFaultWalk walk;
  walk.target = dir_.File("printouts/printout.pdf");
  UsePdf(walk.target, 100);
  walk.setUp = [&] { test::WriteFile(walk.target, std::string("%PDF-1.4\n% an earlier printout\n%%EOF\n")); };
  walk.comparable = WithoutCreationDate;
  walk.operation = [&] {
    const std::size_t prompts = PromptTexts().size();
    FileMenuItem(Main(), TCommand::Print)->trigger();
    if (PromptTexts().size() == prompts) return true;
    EXPECT_EQ(PromptTexts().back().rfind("The printout could not be written:\n" + walk.target, 0), 0u)
        << PromptTexts().back();
    return false;
  };
  EXPECT_GT(walk.Run(), 0);
}

TEST_F(MainPrintTest, CancelDuringPrintingLeavesNoFileAndSaysSo) {
  LoadSamples();
  const std::string file = dir_.File("cancelled.pdf");
  UsePdf(file);
  QTimer canceller;
  canceller.setInterval(0);
  QObject::connect(&canceller, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TAbortDialog*>(w); d && d->isVisible()) d->CancelButton->click();
  });
  canceller.start();
  FileMenuItem(Main(), TCommand::Print)->trigger();
  canceller.stop();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(file + ".partial"));
  ASSERT_FALSE(PromptTexts().empty());
  EXPECT_EQ(PromptTexts().back(), "User abort or other error!");
}

TEST_F(MainPrintTest, PrintSetupKeepsTheOrientation) {
  LoadSamples();
  TPdfPrinter& pdf = UsePdf(dir_.File("setup.pdf"));
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kPrintPreviewKey, true));
    reg.WriteBool("Orientation", true);
    reg.CloseKey();
  }
  QAction* setup = FileMenuItem(Main(), TCommand::PrintSetup);
  ASSERT_NE(setup, nullptr);
  pdf.setupTo = QPageLayout::Portrait;
  setup->trigger();
  EXPECT_EQ(pdf.seen, QPageLayout::Landscape) << "the stored orientation is what the dialog starts from";
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kPrintPreviewKey));
  EXPECT_FALSE(reg.ReadBool("Orientation"));
  reg.CloseKey();
  // Cancelled: the stored value stays.
  pdf.setupAnswer = false;
  pdf.setupTo = QPageLayout::Landscape;
  setup->trigger();
  platform::Registry again;
  ASSERT_TRUE(again.OpenKeyReadOnly(kPrintPreviewKey));
  EXPECT_FALSE(again.ReadBool("Orientation"));
}

}  // namespace
}  // namespace talmik7::shell
