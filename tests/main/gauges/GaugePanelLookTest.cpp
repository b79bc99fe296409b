// A gauge panel as the operator sees it: frames holding readouts on a
// resizer panel, grabbed at two sizes. The readouts follow their frames.
#include <gtest/gtest.h>

#include <QPainter>
#include <memory>
#include <vector>

#include "GaugeTestSupport.h"
#include "gauges/FrameDraw.h"
#include "gauges/G7SegDisp.h"
#include "gauges/ResizerPanel.h"

namespace talmik7 {
namespace {

// The raw frame pointer is not owned here: the frame is created with the panel as its Qt parent.
// The readout is owned, and it stays at the same heap address when the struct moves into the
// vector, so the raw pointers captured by the callbacks below stay valid.
struct ReadoutFrame {
  TFrameDraw* frame = nullptr;
  std::unique_ptr<TG7SegDisp> readout;
};

TEST(GaugePanelLookTest, FramesWithReadoutsScaleWithThePanel) {
  test::EnsureApplication();
  TResizerPanel panel;
  panel.setAutoFillBackground(true);
  QPalette pal = panel.palette();
  pal.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
  panel.setPalette(pal);
  panel.resize(600, 400);

  struct Case {
    QRect r;
    double lo, hi, value;
    const char* format;
    TColor bg, digit;
    bool grips;
  };
  const Case cases[] = {
      {QRect(20, 20, 260, 120), 0, 99.9, 88.8, "#0.0", clNavy, clAqua, false},
      {QRect(320, 20, 260, 120), -50, 100, -12.5, "#0.0", 0x000000, 0x00FF00, true},
      {QRect(20, 180, 560, 200), 0, 9999, 6543, "0", 0x202020, 0x0080FF, true},
  };
  std::vector<ReadoutFrame> frames;
  for (const Case& s : cases) {
    ReadoutFrame rf;
    rf.frame = new TFrameDraw(&panel);
    rf.frame->setGeometry(s.r);
    rf.frame->SetFullBorder(true);
    rf.frame->SetCaptionColor(0xC08000);
    rf.frame->SetShowGrips(s.grips);
    rf.readout = std::make_unique<TG7SegDisp>();
    TG7SegDisp* r = rf.readout.get();
    TFrameDraw* f = rf.frame;
    // Installed before the setters below, so each change they report redraws the digits first and
    // then asks the frame to repaint with them.
    r->OnChange = [f](TG7SegDisp* d) {
      d->Draw7Seg();
      f->update();
    };
    r->SetFormatStr(s.format);
    r->SetMaxVal(s.hi);
    r->SetMinVal(s.lo);
    r->SetBkgndClr(s.bg);
    r->SetDigitClr(s.digit);
    r->SetFFracHeight(0.6);
    r->SetDispVal(s.value);
    // The readout takes the frame's height less both borders, and its centre is in the frame's own
    // coordinates.
    auto fit = [r](QObject* sender) {
      auto* fr = static_cast<TFrameDraw*>(sender);
      r->SetSize(fr->height() - 2 * fr->BorderWidth());
      r->SetFCenterX(fr->width() / 2);
      r->SetFCenterY(fr->height() / 2);
    };
    // Called once by hand because the frame got its geometry before OnResize was assigned.
    fit(f);
    f->OnResize = fit;
    f->OnPaint = [r](QObject* sender) { r->CopyBmp(*static_cast<TFrameDraw*>(sender)->Canvas()); };
    frames.push_back(std::move(rf));
  }
  // Runs once the frames are placed: 600 x 400 is the size the expected positions below are scaled
  // from.
  panel.Initialize();
  panel.show();

  const QImage small = panel.grab().toImage();
  test::SavePng(small, "panel_600x400");
  panel.resize(900, 300);
  const QImage wide = panel.grab().toImage();
  test::SavePng(wide, "panel_900x300");

  // Width grows by 900/600 and height shrinks by 300/400, so (20, 180, 560, 200) becomes (30, 135,
  // 840, 150).
  EXPECT_EQ(frames[2].frame->geometry(), QRect(30, 135, 840, 150));
  // The 10 is twice the border width: 140 * 0.6 + 0.5 truncates to 84.
  EXPECT_EQ(frames[2].readout->PixelHeight(), static_cast<int>((150 - 10) * 0.6 + 0.5));
  EXPECT_EQ(frames[0].frame->geometry(), QRect(30, 15, 390, 90));
  // Each readout sits centred in its frame, in its own background colour.
  for (const ReadoutFrame& rf : frames) {
    const QPoint centre = rf.frame->geometry().center();
    const TG7SegDisp& r = *rf.readout;
    // One line width in from the readout's top left corner, moved from frame to panel coordinates
    // to match the grabbed picture.
    const QPoint boxCorner = rf.frame->geometry().topLeft() + QPoint(r.CenterX() - r.PixelWidth() / 2 + r.LineWidth(),
                                                                     r.CenterY() - r.PixelHeight() / 2 + r.LineWidth());
    EXPECT_EQ(wide.pixel(boxCorner), ToQColor(r.ColorBkgnd()).rgb()) << centre.x();
  }
}

}  // namespace
}  // namespace talmik7
