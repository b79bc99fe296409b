// The print preview's geometry, the bounded bitmap reader and the texts of
// the run printout, each over a table of cases.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QGuiApplication>
#include <QPrinter>
#include <QtEndian>
#include <memory>

#include "Graphinfo.h"
#include "Resource.h"
#include "UnitRecords.h"
#include "print/PrintBitmaps.h"
#include "print/PrintLayout.h"
#include "print/RunPrint.h"
#include "vcl/LanguageText.h"

namespace talmik7::print {
namespace {

TEST(PrintLayout, RoundingFittingAndAspect) {
  EXPECT_EQ(RoundToInt(2.5), 3);
  EXPECT_EQ(RoundToInt(-2.5), -3);
  EXPECT_EQ(RoundToInt(2.49), 2);
  // A square picture in a landscape area: as high as the area, centred across.
  EXPECT_EQ(FitToPrintableArea(QSize(50, 50), QRect(0, 0, 800, 600)), QRect(100, 0, 600, 600));
  // In a portrait area: as wide as the area, centred down.
  EXPECT_EQ(FitToPrintableArea(QSize(50, 50), QRect(0, 0, 600, 800)), QRect(0, 100, 600, 600));
  // A picture without a size keeps the area.
  EXPECT_EQ(FitToPrintableArea(QSize(0, 0), QRect(10, 20, 600, 800)), QRect(10, 20, 600, 800));
  EXPECT_EQ(KeepAspect(QSize(50, 50), QSize(101, 100)), QSize(101, 100));  // within 2 %
  EXPECT_EQ(KeepAspect(QSize(50, 50), QSize(200, 100)), QSize(100, 100));
  EXPECT_EQ(KeepAspect(QSize(50, 50), QSize(100, 200)), QSize(100, 100));
  EXPECT_EQ(KeepAspect(QSize(0, 50), QSize(100, 200)), QSize(100, 200));
  EXPECT_EQ(CenterHorizontally(600, 201), 200);
}

TEST(PrintLayout, StoredRectanglesStayInsideThePrintableArea) {
  const QRect P(QPoint(10, 20), QPoint(589, 779));  // 580 x 760
  struct Case {
    QRect stored;
    QRect expected;
  } cases[] = {
      {QRect(0, 30, 900, 100), QRect(10, 30, 580, 100)},      // wider than P: P's width at its left
      {QRect(100, 30, 5, 5), QRect(100, 30, 10, 10)},         // at least 10 pixels
      {QRect(-20, 30, 100, 100), QRect(10, 30, 100, 100)},    // left of P: at P's left
      {QRect(550, 30, 100, 100), QRect(489, 30, 100, 100)},   // beyond: right edge one pixel inside
      {QRect(200, 40, 100, 1000), QRect(200, 40, 100, 760)},  // taller than P: P's height
  };
  for (const Case& c : cases)
    EXPECT_EQ(ApplyFrameRect(c.stored, P), c.expected) << c.stored.x() << "," << c.stored.width();
  // Kept from a page of another size: at the same shares of this page; as
  // stored where that page's size was not kept.
  EXPECT_EQ(ScaleToPage(QRect(40, 90, 400, 270), QSize(1000, 1300), QSize(500, 650)), QRect(20, 45, 200, 135));
  EXPECT_EQ(ScaleToPage(QRect(40, 90, 400, 270), QSize(), QSize(500, 650)), QRect(40, 90, 400, 270));
}

TEST(PrintLayout, OrganizeStacksTheShownFrames) {
  const QRect P(QPoint(10, 20), QPoint(589, 779));
  const TStack s = OrganizeTops(P, 40, 40, 300, true, true, true, true, true);
  EXPECT_EQ(s.logo1, 21);
  EXPECT_EQ(s.logo2, 61);
  EXPECT_EQ(s.graph, 109);  // 61 + 40 + the gap of a hundredth of 760, 8
  EXPECT_EQ(s.runInfo, 109 + 300 + 8);
  const TStack alone = OrganizeTops(P, 40, 40, 300, false, false, false, true, true);
  EXPECT_EQ(alone.logo1, -1);
  EXPECT_EQ(alone.graph, 29);
  EXPECT_EQ(alone.runInfo, 20);  // on page 2: at the top of its page
}

TEST(PrintLayout, ZoomStepsPagesAndPaper) {
  double z = 1.0;
  for (const double expected : {1.5, 2.25, 3.375, 5.0, 5.0}) {
    z = ZoomInStep(z);
    EXPECT_DOUBLE_EQ(z, expected);
  }
  EXPECT_DOUBLE_EQ(ZoomOutStep(1.5), 1.0);
  EXPECT_DOUBLE_EQ(ZoomOutStep(1.2), 1.0);
  // A letter page in a view of 1000 x 660: as high as the view, centred.
  const TPrinterMetrics letter = NoPrinterMetrics();
  EXPECT_EQ(letter.PrintableRect(), QRect(150, 100, 4800, 6400));
  const TPagePlace one = PlacePages(QSize(1000, 660), letter, 1.0, false);
  EXPECT_EQ(one.first, QRect(245, 0, 510, 660));
  const TPagePlace zoomed = PlacePages(QSize(1000, 660), letter, 1.5, false);
  EXPECT_EQ(zoomed.extent, QSize(1000, 990));
  EXPECT_EQ(zoomed.first.size(), QSize(765, 990));
  // Two pages in the paper's proportions, 10 px apart and centred: narrowed
  // to fit the view's width, or as high as the view where it is wide enough.
  const TPagePlace two = PlacePages(QSize(1000, 660), letter, 1.0, true);
  EXPECT_EQ(two.first, QRect(0, 10, 495, 640));
  EXPECT_EQ(two.second, QRect(505, 10, 495, 640));
  const TPagePlace wide = PlacePages(QSize(1400, 660), letter, 1.0, true);
  EXPECT_EQ(wide.first, QRect(185, 0, 510, 660));
  EXPECT_EQ(wide.second, QRect(705, 0, 510, 660));
  // The printable area of a 510 x 660 preview page of the letter page.
  EXPECT_EQ(PreviewPrintableRect(letter, QSize(510, 660)), QRect(QPoint(15, 10), QPoint(494, 649)));
  // A frame 300 wide on a printable width of 600 prints 2400 of 4800.
  const QRect onPaper = FrameOnPaper(QRect(50, 40, 300, 150), QRect(20, 10, 600, 400), QRect(0, 0, 4800, 3200));
  EXPECT_EQ(onPaper, QRect(240, 240, 2400, 1200));
  // Drawn back through the preview's mapping, that rectangle fills the frame.
  const QTransform toFrame = PaperToFrame(QRect(50, 40, 300, 150), QRect(20, 10, 600, 400), QRect(0, 0, 4800, 3200));
  EXPECT_EQ(toFrame.mapRect(QRectF(onPaper)), QRectF(0, 0, 300, 150));
}

// Without a printer the preview shows a letter page; printing to a PDF file
// then prints that page, not the print system's preferred paper (which made
// the preview change shape after the first printout).
TEST(PrintLayout, APdfPrintoutWithoutAPrinterIsThePreviewsPage) {
  static int argc = 1;
  static char name[] = "print_tests";
  static char* argv[] = {name, nullptr};
  if (!qApp) new QGuiApplication(argc, argv);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QDir::temp().filePath("talmik7-layout.pdf"));
  printer.setPageLayout(NoPrinterPageLayout());
  const TPrinterMetrics letter = NoPrinterMetrics();
  const double scale = static_cast<double>(printer.resolution()) / letter.DpiX;
  const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
  const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
  EXPECT_EQ(paper.size(), QSize(RoundToInt(letter.PhysicalWidth * scale), RoundToInt(letter.PhysicalHeight * scale)));
  EXPECT_EQ(page.left() - paper.left(), RoundToInt(letter.MarginLeft * scale));
  EXPECT_EQ(page.top() - paper.top(), RoundToInt(letter.MarginTop * scale));
  EXPECT_EQ(page.width(), RoundToInt((letter.PhysicalWidth - letter.MarginLeft - letter.MarginRight) * scale));
}

TEST(PrintLayout, MaximisedFramesStopBeforeTheirNeighbours) {
  const QRect P(QPoint(10, 10), QPoint(509, 709));
  const QRect frame(200, 100, 100, 50);
  // Alone: from one pixel inside the left edge to one inside the right.
  const QRect alone = MaxFrameBand(frame, {}, P, true);
  EXPECT_EQ(alone.left(), 11);
  EXPECT_EQ(alone.right() + 1, 509);
  // Between two frames on its band (and one above it that does not count).
  const QRect between =
      MaxFrameBand(frame, {QRect(50, 110, 60, 20), QRect(400, 90, 50, 30), QRect(0, 0, 500, 50)}, P, true);
  EXPECT_EQ(between.left(), 115);
  EXPECT_EQ(between.right() + 1, 395);
  EXPECT_EQ(between.top(), 100);
  const QRect tall = MaxFrameBand(frame, {QRect(210, 20, 50, 30)}, P, false);
  EXPECT_EQ(tall.top(), 55);
  EXPECT_EQ(tall.bottom() + 1, 709);
}

// A BMP file image: file header, a header of `headerSize` bytes and pixels.
QByteArray Bmp(std::uint32_t headerSize, std::int32_t width, std::int32_t height, int bits, std::uint32_t imageSize,
               int pixelBytes, const char* magic = "BM") {
  QByteArray b(14 + static_cast<int>(headerSize) + pixelBytes, '\0');
  auto* d = reinterpret_cast<uchar*>(b.data());
  d[0] = static_cast<uchar>(magic[0]);
  d[1] = static_cast<uchar>(magic[1]);
  qToLittleEndian<std::uint32_t>(static_cast<std::uint32_t>(b.size()), d + 2);
  qToLittleEndian<std::uint32_t>(14 + headerSize, d + 10);
  qToLittleEndian<std::uint32_t>(headerSize, d + 14);
  if (headerSize == 12) {
    qToLittleEndian<std::uint16_t>(static_cast<std::uint16_t>(width), d + 18);
    qToLittleEndian<std::uint16_t>(static_cast<std::uint16_t>(height), d + 20);
    qToLittleEndian<std::uint16_t>(static_cast<std::uint16_t>(bits), d + 24);
  } else if (headerSize >= 40) {
    qToLittleEndian<std::int32_t>(width, d + 18);
    qToLittleEndian<std::int32_t>(height, d + 22);
    qToLittleEndian<std::uint16_t>(static_cast<std::uint16_t>(bits), d + 28);
    qToLittleEndian<std::uint32_t>(imageSize, d + 34);
  }
  return b;
}

TEST(PrintBitmaps, ReadsOnlyWhatTheBytesHold) {
  struct Case {
    const char* what;
    QByteArray file;
    bool ok;
    int width, height, pixels;
  } cases[] = {
      {"info header, size given", Bmp(40, 4, 4, 24, 48, 48), true, 4, 4, 48},
      {"negative height (rows top down)", Bmp(40, 4, -4, 24, 48, 48), true, 4, 4, 48},
      {"size 0 computed from width, height and bits", Bmp(40, 4, 4, 24, 0, 48), true, 4, 4, 48},
      {"core header", Bmp(12, 4, 4, 24, 0, 48), true, 4, 4, 48},
      {"1 x 1 at 24 bits: 4 pixel bytes", Bmp(40, 1, 1, 24, 0, 4), false, 0, 0, 0},
      {"pixels cut short", Bmp(40, 4, 4, 24, 48, 40), false, 0, 0, 0},
      {"header size says more than the file", Bmp(40, 4, 4, 24, 1 << 30, 48), false, 0, 0, 0},
      {"unknown header", Bmp(52, 4, 4, 24, 48, 48), false, 0, 0, 0},
      {"not BM", Bmp(40, 4, 4, 24, 48, 48, "MB"), false, 0, 0, 0},
      {"zero width", Bmp(40, 0, 4, 24, 48, 48), false, 0, 0, 0},
      {"huge sizes computed", Bmp(40, 0x7FFFFFFF, 0x7FFFFFFF, 0xFFFF, 0, 48), false, 0, 0, 0},
      {"file header only", QByteArray("BM\0\0\0\0\0\0\0\0\x0e\0\0\0", 14), false, 0, 0, 0},
      {"nothing", QByteArray(), false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<TDib> dib = ReadDibFromStream(c.file);
    ASSERT_EQ(dib.has_value(), c.ok);
    if (!dib) continue;
    EXPECT_EQ(dib->Width, c.width);
    EXPECT_EQ(dib->Height, c.height);
    EXPECT_EQ(dib->Pixels.size(), c.pixels);
  }
  // A picture saved and taken apart again.
  QImage img(10, 6, QImage::Format_RGB32);
  img.fill(Qt::red);
  const std::optional<TDib> dib = BitmapToDib(img);
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib->Width, 10);
  EXPECT_EQ(dib->Height, 6);
}

class RunTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    data_.Units.resize(13);
    for (auto [type, name] : {std::pair{11, "deg"}, std::pair{12, "inHg"}}) {
      data_.Units[static_cast<std::size_t>(type)] = std::make_unique<TUnit>();
      data_.Units[static_cast<std::size_t>(type)]->shortName = name;
    }
    run_.AirTempDisplay = 25.0f;
    run_.BarometerDisplay = 29.92f;
    run_.HumidityDisplay = 45.3f;
    run_.CF = 1.02f;
  }
  TDllData data_;
  TRunData run_;
};

TEST_F(RunTexts, HeadingsTakeWhatTheRunHas) {
  constexpr double kWritten = 46369.3333333;  // 13 December 2026, 8:00
  const QString conditions = "Run Conditions: 25.00 deg, 29.92 inHg,  Humidity:  45%, SAE: 1.02";
  struct Case {
    const char* file;
    const char* date;
    const char* code;
    const char* factor;
    QString expected;
  } cases[] = {
      {"run_001.drf", "12/13/2026 08:00:00", "RO", "SAE",
       "run_001.drf - " + LanguageDateTimeText(kWritten) + "  Run Type: RO  " + conditions},
      {"", "", "RO", "SAE", " Run Type: RO  " + conditions},
      {"", "", "", "SAE", conditions},
      {"run_001.drf", "", "", "SAE", "run_001.drf -  " + conditions},
      {"", "", "", "", "Run Conditions: 25.00 deg, 29.92 inHg,  Humidity:  45%, : 1.02"},
  };
  run_.WriteTime = kWritten;
  for (const Case& c : cases) {
    run_.FileName = c.file;
    run_.DateText = c.date;
    run_.Code = c.code;
    EXPECT_EQ(RunHeading(run_, data_, c.factor), c.expected);
  }
  // The date is written as the language in use writes dates.
  run_.FileName = "run_001.drf";
  run_.DateText = "12/13/2026 08:00:00";
  SetLangOffsetLangId(1031);
  EXPECT_TRUE(RunHeading(run_, data_, "SAE").startsWith("run_001.drf - 13.12.26 08:00:00"))
      << RunHeading(run_, data_, "SAE").toStdString();
  SetLangOffsetLangId(1033);
  // A weather value the file does not hold is printed as absent, never as a number.
  run_.Flags |= TRunData::kFlagNoBarometer;
  EXPECT_NE(RunHeading(run_, data_, "SAE").indexOf("25.00 deg, -- inHg,  Humidity:  45%"), -1)
      << RunHeading(run_, data_, "SAE").toStdString();
  // A factor that lacks one of its inputs is printed as not computed, with the input named.
  run_.CFLacks = TRunData::kFlagNoBarometer;
  EXPECT_TRUE(RunHeading(run_, data_, "SAE").endsWith("SAE: -- (no Pressure)"))
      << RunHeading(run_, data_, "SAE").toStdString();
  run_.CFLacks = 0;
  run_.Flags &= ~TRunData::kFlagNoBarometer;
}

TEST_F(RunTexts, MaximumValuesLeaveOutAirFuelAndGear) {
  TChannel power, afr, gear, torque;
  power.Id = ChannelId(2);
  power.Name = "Power";
  power.Max = 340.5f;
  afr.Id = ChannelId(4);
  afr.Name = "Air/Fuel";
  gear.Id = ChannelId(5);
  gear.Name = "Gear";
  torque.Id = ChannelId(3);
  torque.Name = "Torque";
  torque.Max = 410.0f;
  run_.Selected[0] = &power;
  run_.Selected[1] = &afr;
  run_.Selected[2] = &torque;
  run_.Selected[3] = &gear;
  EXPECT_EQ(RunMaxValues(run_, data_, 1), "Max Power = 340.50  ");
  EXPECT_EQ(RunMaxValues(run_, data_, 2), "Max Power = 340.50  Max Torque = 410.00  ");

  // The names are those of the axes beside them: the set's, in the language in use.
  SetLangOffsetLangId(1031);
  data_.DistinctIds = {ChannelType::None, ChannelType::Speed, ChannelType::RPM, ChannelType::Make(ChannelType::RPM, 1)};
  data_.ChannelNames = {"", "Leistung", "Drehmoment", "Drehmoment"};
  TChannel torque2;
  torque2.Id = ChannelId(0x10003);
  torque2.Name = "Torque";
  torque2.Max = 12.0f;
  run_.Selected[3] = &torque2;
  const std::string max = LoadStringFromDllId(1915);
  EXPECT_EQ(RunMaxValues(run_, data_, 2).toStdString(),
            max + " Leistung = 340.50  " + max + " Drehmoment = 410.00  " + max + " Drehmoment - 2 = 12.00  ");
  SetLangOffsetLangId(1033);
}

}  // namespace
}  // namespace talmik7::print
