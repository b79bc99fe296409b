// The graph drawn onto other devices: an SVG picture of the control's size
// and any painter at any size, each matching what the screen shows.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "MainTestSupport.h"
#include "graph/FileOpenPreview.h"
#include "graph/GphData.h"
#include "graph/PanelButton.h"
#include "graph/RVGraph.h"

namespace talmik7::shell {
namespace {

// Pixels whose colour differs from the reference by more than a few levels, in parts of the whole.
double Differing(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  if (x.size() != y.size()) return 1.0;
  constexpr int kLevels = 48;
  long long off = 0;
  for (int r = 0; r < x.height(); ++r)
    for (int c = 0; c < x.width(); ++c) {
      const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
      if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > kLevels)
        ++off;
    }
  return static_cast<double>(off) / (static_cast<double>(x.width()) * x.height());
}

// Of the dark pixels of `page` (lines, text), the part with no dark pixel of
// the screen within one pixel: what a page drawn out of register shows.
double Misplaced(const QImage& page, const QImage& screen) {
  const auto dark = [](const QImage& img, int c, int r) {
    return c >= 0 && r >= 0 && c < img.width() && r < img.height() && qGray(img.pixel(c, r)) < 100;
  };
  long long darkCount = 0, alone = 0;
  for (int r = 0; r < page.height(); ++r)
    for (int c = 0; c < page.width(); ++c) {
      if (!dark(page, c, r)) continue;
      ++darkCount;
      bool near = false;
      for (int dr = -1; dr <= 1 && !near; ++dr)
        for (int dc = -1; dc <= 1 && !near; ++dc) near = dark(screen, c + dc, r + dr);
      if (!near) ++alone;
    }
  return darkCount == 0 ? 1.0 : static_cast<double>(alone) / static_cast<double>(darkCount);
}

class GraphPictureTest : public MainRunsTest {
 protected:
  // A 600 x 400 graph of a pull recorded on the simulated dyno.
  void SetUp() override {
    MainRunsTest::SetUp();
    const std::string run = dir_.Path() + "/pull.drf";
    ASSERT_TRUE(QFile::copy(TALMIK7_BIN_DIR "/Samples/Sample_Pull_3rd.drf", QString::fromStdString(run)));
    form_ = std::make_unique<TFOpenPreviewForm>(nullptr);
    form_->resize(600, 400);
    form_->show();
    QApplication::processEvents();
    form_->PreviewFile(run);
    QApplication::processEvents();
    ASSERT_EQ(form_->RVGraph1->GetData()->NumRuns(), 1);
  }
  void TearDown() override {
    form_.reset();
    MainRunsTest::TearDown();
  }
  TRVGraph& Graph() { return *form_->RVGraph1; }
  std::unique_ptr<TFOpenPreviewForm> form_;
};

TEST_F(GraphPictureTest, SvgPictureHasTheControlsSizeAndLooksLikeTheScreen) {
  const QImage screen = Graph().grab().toImage();
  const QByteArray svg = Graph().Metafile();
  QSvgRenderer renderer(svg);
  ASSERT_TRUE(renderer.isValid());
  EXPECT_EQ(renderer.defaultSize(), QSize(600, 400));
  QImage drawn(600, 400, QImage::Format_RGB32);
  drawn.fill(Qt::white);
  QPainter p(&drawn);
  renderer.render(&p);
  p.end();
  EXPECT_LT(Differing(drawn, screen), 0.01);
  // The axis buttons are in the picture where they stand (their captions are text).
  EXPECT_TRUE(svg.contains("Speed"));
  EXPECT_TRUE(svg.contains("Power"));
}

TEST_F(GraphPictureTest, DrawnOntoPagesOfEveryResolutionInRegister) {
  const QImage screen = Graph().grab().toImage();
  for (const int dpi : {96, 300, 600}) {
    SCOPED_TRACE(dpi);
    const double s = dpi / 96.0;
    QImage page(static_cast<int>(600 * s), static_cast<int>(400 * s), QImage::Format_RGB32);
    page.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
    page.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
    page.fill(Qt::white);
    QPainter p(&page);
    ASSERT_TRUE(Graph().DrawGraphTo(p, page.rect()));
    p.end();
    const QImage back = page.scaled(600, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (dpi == 96) {
      EXPECT_LT(Differing(back, screen), 0.01);
    }
    EXPECT_LT(Misplaced(back.convertToFormat(QImage::Format_RGB32), screen.convertToFormat(QImage::Format_RGB32)),
              0.02);
  }
  // Into a part of a page: nothing outside it is touched.
  QImage page(800, 800, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter p(&page);
  ASSERT_TRUE(Graph().DrawGraphTo(p, QRect(100, 200, 300, 200)));
  p.end();
  for (const QPoint outside : {QPoint(99, 250), QPoint(250, 199), QPoint(400, 250), QPoint(250, 400)})
    EXPECT_EQ(page.pixel(outside), qRgb(255, 255, 255)) << outside.x() << "," << outside.y();
}

TEST_F(GraphPictureTest, AGraphNeverDrawnGivesNothing) {
  TRVGraph never(nullptr);
  QImage page(100, 100, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter p(&page);
  EXPECT_FALSE(never.DrawGraphTo(p, page.rect()));
  p.end();
  EXPECT_EQ(page.pixel(50, 50), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace talmik7::shell
