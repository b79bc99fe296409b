// What the operator changes on the make-run panel stays with the template:
// a scale edited in a gauge's dialog is asked about before another template
// loads and comes back with the template, though the gauge's channel brings
// a range of its own; a readout dragged in edit mode takes its title along;
// Yes to saving it as the program closes saves it from either screen; the
// largest template loads whole, each dial drawn once; a template of readouts
// taller than their gauges, or of gauges larger together than a panel shows,
// loads in a moment, the operator told.
#include <unistd.h>

#include <QFileDialog>
#include <QLabel>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "ByteIO.h"
#include "FileDialogName.h"
#include "GaugeDialogFixture.h"
#include "TemplateFileParts.h"
#include "TimeBudget.h"
#include "gaugepanel/GaugeTemplate.h"
#include "gauges/FrameDraw.h"
#include "gauges/G7SegDisp.h"
#include "gauges/GaugeLimits.h"
#include "gauges/QKLiquidIndicator.h"
#include "gauges/QKTrend.h"
#include "vcl/ComponentStream.h"
#include "vcl/Fonts.h"

namespace talmik7::shell {
namespace {

// Answers the template file dialogs that come one after another (save, then
// load) with the same file.
void TemplateEditsAnswerFileDialogs(const std::string& path, int count) {
  WhenModalIs<QFileDialog>([path, count](QFileDialog* d) {
    test::NameInFileDialog(d, path);
    QMetaObject::invokeMethod(d, "accept");
    if (count > 1) TemplateEditsAnswerFileDialogs(path, count - 1);
  });
}

// The limits and band edges of the gauges these tests edit.
std::vector<double> TemplateEditsScale(QWidget* c) {
  if (auto* g = qobject_cast<RGauge*>(c)) return {g->MinimumValue(), g->MaximumValue()};
  if (auto* b = qobject_cast<TQKBar*>(c))
    return {b->MinimumValue(), b->MaximumValue(), b->Range1(), b->Range2(), b->Range3()};
  if (auto* d = qobject_cast<TQKLiquidIndicator*>(c)) return {d->MinimumValue(), d->Range1(), d->Range2(), d->Range3()};
  return {};
}

void TemplateEditsMouse(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
  const QPointF local = w->mapFromGlobal(QPointF(global));
  QMouseEvent e(type, local, local, QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void TemplateEditsDrag(QWidget* w, QPoint from, QPoint to) {
  TemplateEditsMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
  for (int i = 1; i <= 3; ++i) TemplateEditsMouse(w, QEvent::MouseMove, from + (to - from) * i / 3, Qt::LeftButton);
  TemplateEditsMouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Every kind whose scale the engine speed's range would set, edited in its
// dialog; an engine-speed dial left alone still follows the channel.
TEST_F(GaugePropertiesTest, AnEditedScaleIsAskedAboutAndComesBackWithTheTemplate) {
  const int round = Add(gaugeedit::gkRound, 200, 200, kRpm);
  const int bar = Add(gaugeedit::gkHBar, 300, 120, kRpm);
  const int readout = Add(gaugeedit::gkDigital, 150, 60, kRpm);
  const int humidity = Add(gaugeedit::gkRound, 200, 200, kHumidity);
  const int untouched = Add(gaugeedit::gkRound, 200, 200, kRpm);
  Main().Action(TCommand::EditMode)->trigger();
  Panel()->FModified = false;
  Select(Panel()->Control(round));
  ASSERT_TRUE(RunDialog<gaugeedit::TGaugeEditForm>([](gaugeedit::TGaugeEditForm& f) {
    Leave(f.Min, "1");
    Leave(f.Max, "7");
    f.OKBtn->click();
  }));
  EXPECT_TRUE(Panel()->FModified);
  Select(Panel()->Control(bar));
  ASSERT_TRUE(RunDialog<gaugeedit::TQKBarEditForm>([](gaugeedit::TQKBarEditForm& f) {
    Leave(f.Max, "12");
    Leave(f.Range[2], "11");
    f.OKBtn->click();
  }));
  Select(Panel()->Control(readout));
  ASSERT_TRUE(RunDialog<gaugeedit::TQKLiquidIndicatorEditForm>([](gaugeedit::TQKLiquidIndicatorEditForm& f) {
    Leave(f.Range[2], "6.5");
    f.OKBtn->click();
  }));
  Select(Panel()->Control(humidity));
  ASSERT_TRUE(RunDialog<gaugeedit::TGaugeEditForm>([](gaugeedit::TGaugeEditForm& f) {
    Leave(f.Max, "77");
    f.OKBtn->click();
  }));
  // A dialog cancelled leaves the gauge following its channel.
  Select(Panel()->Control(untouched));
  ASSERT_TRUE(RunDialog<gaugeedit::TGaugeEditForm>([](gaugeedit::TGaugeEditForm& f) {
    Leave(f.Max, "3");
    f.CancelBtn->click();
  }));
  std::vector<std::vector<double>> edited;
  for (int i = 0; i < Panel()->GaugeCount(); ++i) edited.push_back(TemplateEditsScale(Panel()->Control(i)));

  // Loading asks first; Yes saves the template, then the same file loads.
  const std::string path = dir_.Path() + "/edited.tem";
  prompt_->Clear();
  prompt_->Answer(platform::IDYES);
  TemplateEditsAnswerFileDialogs(path, 2);
  Main().Action(TCommand::LoadTemplate)->trigger();
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_EQ(prompt_->Prompts()[0].text, "Save changes to current template?");
  ASSERT_EQ(Panel()->GaugeCount(), 5);
  EXPECT_FALSE(Panel()->FModified);
  for (int i : {round, bar, readout, humidity})
    EXPECT_EQ(TemplateEditsScale(Panel()->Control(i)), edited[static_cast<std::size_t>(i)]) << "gauge " << i;
  const double redline = Main().MakeRun().RunLoopGlue()->Run().redline * 0.001;
  EXPECT_EQ(qobject_cast<RGauge*>(Panel()->Control(untouched))->MaximumValue(), redline);
  EXPECT_EQ(qobject_cast<RGauge*>(Panel()->Control(round))->MaximumValue(), 7.0);

  // Another channel chosen: the dial takes that channel's range.
  Select(Panel()->Control(humidity));
  ASSERT_TRUE(RunDialog<gaugeedit::TGaugeEditForm>([](gaugeedit::TGaugeEditForm& f) {
    emit f.ChannelComboBox->activated(1);
    f.OKBtn->click();
  }));
  ASSERT_EQ(Panel()->Gauge(humidity).ChannelId, kRpm);
  EXPECT_TRUE(Panel()->FModified);
  prompt_->Clear();
  prompt_->Answer(platform::IDYES);
  TemplateEditsAnswerFileDialogs(dir_.Path() + "/channel-again.tem", 2);
  Main().Action(TCommand::LoadTemplate)->trigger();
  EXPECT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_EQ(qobject_cast<RGauge*>(Panel()->Control(humidity))->MaximumValue(), redline);
  EXPECT_EQ(qobject_cast<RGauge*>(Panel()->Control(round))->MaximumValue(), 7.0);
}

// The shipped layout's readouts carry their titles as labels just above them.
TEST_F(GaugePropertiesTest, ADraggedReadoutTakesItsTitleAlong) {
  Main().Action(TCommand::EditMode)->trigger();
  gaugepanel::TMakeRunPanel* panel = Panel();
  Main().Action(TCommand::LabelToolButton)->trigger();
  TemplateEditsDrag(panel, panel->mapToGlobal(QPoint(300, 100)), panel->mapToGlobal(QPoint(460, 128)));
  Main().Action(TCommand::DigiToolButton)->trigger();
  TemplateEditsDrag(panel, panel->mapToGlobal(QPoint(300, 130)), panel->mapToGlobal(QPoint(460, 190)));
  // A label beside it names something else and stays.
  Main().Action(TCommand::LabelToolButton)->trigger();
  TemplateEditsDrag(panel, panel->mapToGlobal(QPoint(480, 100)), panel->mapToGlobal(QPoint(640, 128)));
  Main().Action(TCommand::ArrowToolButton)->trigger();
  ASSERT_EQ(panel->GaugeCount(), 3);
  const int title = 0, readout = 1, other = 2;
  qobject_cast<QLabel*>(panel->Control(title))->setText("Power");
  qobject_cast<QLabel*>(panel->Control(other))->setText("Torque");
  TFrameDraw* frame = panel->FrameOf(panel->Control(readout));
  TFrameDraw* titleFrame = panel->FrameOf(panel->Control(title));
  const QRect titleAt = titleFrame->geometry();
  const QRect otherAt = panel->FrameOf(panel->Control(other))->geometry();

  // Selected, its frame dragged by the border: the title follows.
  Select(panel->Control(readout));
  ASSERT_TRUE(frame->ShowGrips());
  frame->grab();
  const QPoint border = frame->mapToGlobal(QPoint(frame->width() / 2, 2));
  const QPoint by(-250, 260);
  TemplateEditsDrag(frame, border, border + by);
  EXPECT_EQ(frame->pos(), QPoint(300, 130) + by);
  EXPECT_EQ(titleFrame->geometry(), titleAt.translated(by));
  EXPECT_EQ(panel->Gauge(title).Left, titleAt.left() + by.x());
  EXPECT_EQ(panel->Gauge(title).Top, titleAt.top() + by.y());
  EXPECT_EQ(panel->FrameOf(panel->Control(other))->geometry(), otherAt);
  QApplication::processEvents();
  EXPECT_TRUE(Main().grab().save(ShotFile("gauges-readout-moved-with-title")));

  // Saved and loaded, the title is at its new place.
  const std::string path = dir_.Path() + "/moved.tem";
  TemplateEditsAnswerFileDialogs(path, 1);
  Main().Action(TCommand::SaveTemplate)->trigger();
  prompt_->Clear();
  TemplateEditsAnswerFileDialogs(path, 1);
  Main().Action(TCommand::LoadTemplate)->trigger();
  EXPECT_TRUE(prompt_->Prompts().empty());
  ASSERT_EQ(panel->GaugeCount(), 3);
  EXPECT_EQ(panel->FrameOf(panel->Control(title))->geometry(), titleAt.translated(by));
  EXPECT_EQ(panel->FrameOf(panel->Control(readout))->pos(), QPoint(300, 130) + by);

  // Sized by its right edge, the readout leaves the title where it is.
  Select(panel->Control(readout));
  frame = panel->FrameOf(panel->Control(readout));
  frame->grab();
  const QPoint grip = frame->mapToGlobal(frame->GripRects()[TFrameDrawBase::gBottomRight].center());
  TemplateEditsDrag(frame, grip, grip + QPoint(40, 20));
  EXPECT_EQ(panel->FrameOf(panel->Control(title))->geometry(), titleAt.translated(by));
}

// Yes to saving the template as the program closes saves it, also on the
// graph screen after its File menu (which hides Save Template there) opened.
TEST_F(GaugePropertiesTest, YesSavesTheTemplateAsTheProgramClosesFromTheGraphScreen) {
  const std::string file = dir_.Path() + "/closing.tem";
  TMain& main = Main();
  main.ChangeTabSheet(kGraphScreen);
  main.MenuItems(TMain::TMenuBarMenu::File);
  ASSERT_FALSE(main.Action(TCommand::SaveTemplate)->isVisible());
  main.MakeRun().SetTemplateChanged(true);
  prompt_->Answer(platform::IDYES);
  bool asked = false;
  WhenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    asked = dialog != nullptr && dialog->objectName() == "SaveTemplateDialog";
    if (!asked) {
      modal->close();
      return;
    }
    test::NameInFileDialog(dialog, file);
    QMetaObject::invokeMethod(dialog, "accept");  // its Save button
  });
  EXPECT_TRUE(main.close());
  EXPECT_TRUE(asked);
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

// The most gauges a template holds, loaded by Load Template: every gauge
// comes back with its record and its dial's properties, and each dial is
// drawn once (its value, range, font and titles set before it draws).
TEST_F(GaugePropertiesTest, TheLargestTemplateLoadsWholeAndDrawsEachDialOnce) {
  using namespace gaugeedit;
  using namespace gaugepanel;
  const std::int32_t kinds[] = {gkRound, gkHalf, gkHBar, gkVBar, gkDigital, gkLabel, gkLED, gkPanel};
  const QSize size = Panel()->size();
  const std::string path = dir_.Path() + "/largest.tem";
  std::vector<GAUGE_INFO> records;
  std::vector<std::vector<TPropValue>> dials;
  {
    TNoPanelEvents events;
    TMakeRunPanel source(events);
    source.resize(size);
    for (int i = 0; i < kTemplateMaxGauges; ++i) {
      const std::int32_t kind = kinds[i % static_cast<int>(std::size(kinds))];
      GAUGE_INFO r = DrawnGaugeInfo(kind, (i * 37) % (size.width() - 150), (i * 23) % (size.height() - 150), 150, 150);
      r.ChannelId = kHumidity;
      const int k = source.addGauge(r);
      ASSERT_EQ(k, i);
      if (auto* g = qobject_cast<RGauge*>(source.Control(k))) {
        g->SetUpperTitle("Dial " + std::to_string(i % 5));
        g->SetMaxValue(10 + i % 3);
        dials.push_back(Snapshot(*g));
      }
      records.push_back(source.Gauge(k));
    }
    std::string error;
    ASSERT_TRUE(source.saveTemplate(path, error)) << error;
  }
  Panel()->FModified = false;
  TemplateEditsAnswerFileDialogs(path, 1);
  QElapsedTimer held;
  held.start();
  Main().Action(TCommand::LoadTemplate)->trigger();
  Panel()->repaint();
  // The file dialog's own time included: what the operator waits, for the record.
  RecordProperty("load_and_paint_ms", static_cast<int>(held.elapsed()));

  ASSERT_EQ(Panel()->GaugeCount(), kTemplateMaxGauges);
  std::size_t dial = 0;
  for (int i = 0; i < Panel()->GaugeCount(); ++i) {
    const GAUGE_INFO& r = Panel()->Gauge(i);
    EXPECT_EQ(r.Kind, records[static_cast<std::size_t>(i)].Kind) << "gauge " << i;
    EXPECT_EQ(QRect(r.Left, r.Top, r.Width, r.Height),
              QRect(records[static_cast<std::size_t>(i)].Left, records[static_cast<std::size_t>(i)].Top,
                    records[static_cast<std::size_t>(i)].Width, records[static_cast<std::size_t>(i)].Height))
        << "gauge " << i;
    EXPECT_EQ(r.ChannelId, kHumidity);
    if (auto* g = qobject_cast<RGauge*>(Panel()->Control(i))) {
      ASSERT_LT(dial, dials.size());
      ExpectSameProperties(*g, dials[dial++]);
      EXPECT_EQ(g->FullRedraws(), 1) << "gauge " << i;
      EXPECT_TRUE(g->LayersValid());
      EXPECT_FALSE(g->DrawingHeld());
      EXPECT_TRUE(g->isVisible());
    }
  }
  EXPECT_EQ(dial, dials.size());
  EXPECT_FALSE(Panel()->GaugeDrawingHeld());
  EXPECT_TRUE(Panel()->updatesEnabled());
  EXPECT_FALSE(Panel()->FModified);
}

// Pages of the process's memory in use now.
long ResidentPages() {
  long size = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> size >> resident;
  return resident;
}

// What File > Load Template cost: how long it held the window (the file
// dialog's answer and the panel's paint included) and the resident memory
// it added.
struct TLoadCost {
  qint64 ms = 0;
  long long grownBytes = 0;
};

// Loads `path` by File > Load Template on the make-run screen as the
// operator does, nothing asked before and the template unchanged, then
// paints the panel; records the cost under `name`.
void LoadThroughTheMenu(TMain& main, platform::ScriptedPrompt& prompt, const std::string& path, const std::string& name,
                        TLoadCost& cost) {
  gaugepanel::TMakeRunPanel* panel = main.MakeRun().GaugeCommands()->Panel();
  prompt.Clear();
  panel->FModified = false;
  QAction* load = FileMenuItem(main, TCommand::LoadTemplate);
  ASSERT_NE(load, nullptr) << "File > Load Template on the make-run screen";
  TemplateEditsAnswerFileDialogs(path, 1);
  const long before = ResidentPages();
  QElapsedTimer held;
  held.start();
  load->trigger();
  panel->repaint();
  cost.ms = held.elapsed();
  cost.grownBytes = (ResidentPages() - before) * sysconf(_SC_PAGESIZE);
  ::testing::Test::RecordProperty("load_and_paint_ms" + name, static_cast<int>(cost.ms));
  ::testing::Test::RecordProperty("resident_growth_mb" + name, static_cast<int>(cost.grownBytes >> 20));
}

// The readout of a gauge that has one.
const TG7SegDisp* ReadoutOf(QWidget* c) {
  if (auto* g = qobject_cast<RGauge*>(c)) return &g->DigitalDisplay();
  if (auto* g = qobject_cast<TBarGauge*>(c)) return &g->DigitalDisplay();
  if (auto* g = qobject_cast<TQKTrend*>(c)) return &g->DigitalDisplay();
  return nullptr;
}

// Templates are files shops hand to each other: one whose readouts are 20
// or 100 times as tall as their gauges (0.1 as saved) made the window draw
// digit images of gigabytes, for seconds to minutes, until the system ended
// the program. Loaded by File > Load Template it takes a moment, every
// readout half as tall as its gauge at most, and the operator is told the
// file and each gauge; at the next start the make-run screen loads it again
// alike.
TEST_F(GaugePropertiesTest, ATemplateOfReadoutsTallerThanTheirGaugesLoadsInAMomentAndIsTold) {
  using namespace gaugeedit;
  std::vector<std::uint8_t> bytes;
  {
    gaugepanel::TNoPanelEvents events;
    gaugepanel::TMakeRunPanel source(events);
    source.resize(Panel()->size());
    source.addGauge(DrawnGaugeInfo(gkTrend, 10, 10, 400, 250));
    source.addGauge(DrawnGaugeInfo(gkRound, 420, 10, 250, 250));
    source.addGauge(DrawnGaugeInfo(gkHBar, 10, 280, 300, 100));
    source.addGauge(DrawnGaugeInfo(gkVMultiBar, 420, 280, 200, 250));
    bytes = source.TemplateBytes();
  }
  const std::string name = "DigitalDisplay.Height";
  std::vector<std::size_t> heights;  // where each readout's height is stored
  for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), name.begin(), name.end())) != bytes.end();
       at += static_cast<std::ptrdiff_t>(name.size())) {
    const auto value = static_cast<std::size_t>(at - bytes.begin()) + name.size();
    ASSERT_EQ(bytes[value], vaExtended);
    heights.push_back(value + 1);
  }
  ASSERT_EQ(heights.size(), 4u) << "a readout height in each gauge's stream";

  const auto expectTold = [&](const std::string& path, double height) {
    std::vector<platform::ScriptedPrompt::Asked> about;
    for (const platform::ScriptedPrompt::Asked& p : prompt_->Prompts())
      if (p.text.find(path) != std::string::npos) about.push_back(p);
    ASSERT_EQ(about.size(), 1u) << "told once";
    const platform::ScriptedPrompt::Asked& told = about[0];
    EXPECT_EQ(told.flags & platform::MB_ICONWARNING, platform::MB_ICONWARNING);
    const std::string h = std::to_string(static_cast<int>(height));
    for (const std::string gauge :
         {"gauge 1 (TQKTrend)", "gauge 2 (RGauge)", "gauge 3 (TQKBar)", "gauge 4 (TQKMultiBar)"})
      EXPECT_NE(told.text.find(gauge + ": DigitalDisplay.Height " + h + " taken as 0.5 "), std::string::npos)
          << told.text;
  };
  const auto expectReadoutsInside = [&] {
    ASSERT_EQ(Panel()->GaugeCount(), 4);
    for (int i = 0; i < Panel()->GaugeCount(); ++i) {
      QWidget* c = Panel()->Control(i);
      const TG7SegDisp* r = ReadoutOf(c);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->Height(), 0.5) << "gauge " << i << ": in its gauge's lower half";
      // As tall as its gauge's reference size at most (a bar's length, a dial's face).
      EXPECT_LE(r->Bitmap().height(), std::max(c->width(), c->height())) << "gauge " << i;
    }
  };

  for (const double height : {20.0, 100.0}) {
    SCOPED_TRACE(height);
    for (std::size_t at : heights) PutExtended(&bytes[at], height);
    const std::string path = dir_.Path() + "/readouts-" + std::to_string(static_cast<int>(height)) + ".tem";
    test::WriteFile(path, bytes);
    TLoadCost cost;
    ASSERT_NO_FATAL_FAILURE(
        LoadThroughTheMenu(Main(), *prompt_, path, "_" + std::to_string(static_cast<int>(height)), cost));
    // Two to forty-five seconds and gigabytes before; the file dialog's own time included.
    EXPECT_LT(cost.ms, talmik7::test::BudgetMs(5000));
    EXPECT_LT(cost.grownBytes, 1024L << 20);
    expectReadoutsInside();
    expectTold(path, height);
    EXPECT_TRUE(Main().grab().save(ShotFile("gauges-readouts-taller-than-their-gauges")));
  }

  // The next start of the program loads the template last used as the
  // make-run screen is first shown.
  const std::string last = dir_.Path() + "/readouts-100.tem";
  ASSERT_EQ(Main().MakeRun().TemplatePath(), last);
  main_.reset();
  prompt_->Clear();
  QElapsedTimer held;
  held.start();
  Main().ChangeTabSheet(kMakeRunScreen);
  EXPECT_LT(held.elapsed(), talmik7::test::BudgetMs(5000));
  EXPECT_EQ(Main().MakeRun().TemplatePath(), last);
  expectReadoutsInside();
  expectTold(last, 100);
}

// A template of 64 or 256 gauges of the largest size (each inside its own
// bound) held the window 20 s and 71 s and took 1.6 and 5.3 GB. Loaded by
// File > Load Template, its gauges are made smaller alike to the panel's
// bound of area in a moment, the operator told the file and the area; one
// at the bound's edge loads whole and untold; at the next start the
// make-run screen loads the last one again alike.
TEST_F(GaugePropertiesTest, ATemplateOfGaugesLargerTogetherThanAPanelShowsLoadsInAMomentAndIsTold) {
  using namespace gaugeedit;
  // Every kind in turn, the dials and bars first: they keep the most layers.
  const std::int32_t kinds[] = {gkRound,     gkVBar,    gkHMultiBar, gkTrend, gkHalf, gkHBar,
                                gkVMultiBar, gkDigital, gkLED,       gkLabel, gkPanel};
  struct Case {
    const char* name;
    int count, side;
    long long area;  // the gauges' area as stored, told when beyond the bound
  };
  const Case cases[] = {
      {"largest-64", 64, kMaxGaugePixels, 64LL * kMaxGaugePixels * kMaxGaugePixels},
      {"largest-256", 256, kMaxGaugePixels, 256LL * kMaxGaugePixels * kMaxGaugePixels},
      // 8 x 1024 x 1024, one of each kind with a readout: inside the area
      // and what a panel draws.
      {"inside-the-bounds", 8, 1024, 0},
  };
  // A template of small gauges as a panel saves it (each with its stream),
  // its records then given the case's size: no gauge of that size is drawn
  // to make it.
  const auto bytesOf = [&](const Case& c) {
    gaugepanel::TNoPanelEvents events;
    gaugepanel::TMakeRunPanel source(events);
    source.resize(Panel()->size());
    for (int i = 0; i < c.count; ++i)
      source.addGauge(DrawnGaugeInfo(kinds[i % static_cast<int>(std::size(kinds))], i % 16 * 20, i / 16 * 20, 60, 60));
    std::vector<std::uint8_t> bytes = source.TemplateBytes();
    // Saved on a panel of the size it is loaded on: nothing rescaled.
    ByteWriter size;
    size.I32(Panel()->width());
    size.I32(Panel()->height());
    constexpr std::ptrdiff_t kPanelSizeAt = gaugepanel::kTemplateSignatureSize + 8;  // after the logo and the count
    std::copy(size.Buffer().begin(), size.Buffer().end(), bytes.begin() + kPanelSizeAt);
    for (int i = 0; i < c.count; ++i) {
      const std::size_t at = gaugepanel::kTemplateHeaderSize + static_cast<std::size_t>(i) * GAUGE_INFO::kSize;
      GAUGE_INFO r = UnpackGaugeInfo(std::span(bytes).subspan(at, GAUGE_INFO::kSize));
      r.Width = r.Height = c.side;
      const auto packed = PackGaugeInfo(r);
      std::copy(packed.begin(), packed.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return bytes;
  };
  const auto toldAbout = [&](const std::string& path) {
    std::vector<platform::ScriptedPrompt::Asked> about;
    for (const platform::ScriptedPrompt::Asked& p : prompt_->Prompts())
      if (p.text.find(path) != std::string::npos) about.push_back(p);
    return about;
  };
  const auto expectLoaded = [&](const Case& c, const std::string& path, bool sameSize) {
    ASSERT_EQ(Panel()->GaugeCount(), c.count);
    long long area = 0;
    for (int i = 0; i < c.count; ++i) {
      const GAUGE_INFO& r = Panel()->Gauge(i);
      EXPECT_EQ(r.Kind, kinds[i % static_cast<int>(std::size(kinds))]);
      area += static_cast<long long>(r.Width) * r.Height;
    }
    EXPECT_LE(area, kMaxPanelGaugeArea);
    const auto told = toldAbout(path);
    if (c.area == 0) {
      EXPECT_EQ(Panel()->Gauge(0).Width, c.side) << "inside the bounds: as stored";
      for (const auto& p : told) ADD_FAILURE() << p.text;
      return;
    }
    ASSERT_EQ(told.size(), 1u) << "told once";
    EXPECT_EQ(told[0].flags & platform::MB_ICONWARNING, platform::MB_ICONWARNING);
    // The area as stored when the panel is the size it was saved on (a
    // panel of another size rescales it first).
    const std::string stored = sameSize ? std::to_string(c.area) + " " : "";
    EXPECT_NE(told[0].text.find("all " + std::to_string(c.count) + " gauges: area " + stored), std::string::npos)
        << told[0].text;
    EXPECT_NE(told[0].text.find(" on this panel taken as " + std::to_string(area) + " square pixels"),
              std::string::npos)
        << told[0].text;
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Path() + "/" + c.name + ".tem";
    test::WriteFile(path, bytesOf(c));
    TLoadCost cost;
    ASSERT_NO_FATAL_FAILURE(LoadThroughTheMenu(Main(), *prompt_, path, std::string("_") + c.name, cost));
    // 1.6 and 5.3 GB before, 20 s and 71 s; a hang bound on a busy machine,
    // the file dialog's own time included.
    ASSERT_LT(cost.grownBytes, 1024LL << 20);
    EXPECT_LT(cost.ms, 30000);
    expectLoaded(c, path, true);
    EXPECT_TRUE(Main().grab().save(ShotFile(QStringLiteral("gauges-larger-together-") + QString::fromLatin1(c.name))));
  }

  // The next start of the program loads the template last used as the
  // make-run screen is first shown: alike, and told again.
  const Case& last = cases[std::size(cases) - 1];
  const std::string lastPath = dir_.Path() + "/" + last.name + ".tem";
  ASSERT_EQ(Main().MakeRun().TemplatePath(), lastPath);
  test::WriteFile(lastPath, bytesOf(cases[1]));  // the shop's file changed since: 256 of the largest
  main_.reset();
  prompt_->Clear();
  const long before = ResidentPages();
  QElapsedTimer held;
  held.start();
  Main().ChangeTabSheet(kMakeRunScreen);
  EXPECT_LT((ResidentPages() - before) * sysconf(_SC_PAGESIZE), 1024LL << 20);
  EXPECT_LT(held.elapsed(), 30000);
  expectLoaded(cases[1], lastPath, false);
}

// Templates inside each gauge's bounds and the gauges' area that draw the
// most: 256 trends of 362 pixels with readouts half their size held the
// window 15 s and took 1.3 GB, two dials of the largest size 2.9 s, and
// nothing was told. Loaded by File > Load Template, the gauges are made
// smaller alike to what a panel draws and keeps, in a moment, and the
// operator is told the file and what they draw.
TEST_F(GaugePropertiesTest, TemplatesThatDrawTheMostLoadInAMomentAndAreTold) {
  using namespace gaugeedit;
  struct Case {
    const char* name;
    std::int32_t kind;
    int count, side;
    double readout;  // of the gauge's size; negative: as a new gauge has it
  };
  const Case cases[] = {
      {"trends-half-readouts", gkTrend, 256, 362, 0.5},
      {"largest-dials", gkRound, 2, kMaxGaugePixels, -1},
  };
#if defined(__SANITIZE_ADDRESS__)
  constexpr long long kMostGrown = (300LL + 256) << 20;  // the checker's quarantine of freed memory too
#else
  constexpr long long kMostGrown = 300LL << 20;
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Path() + "/" + c.name + ".tem";
    test::WriteFile(path,
                    gaugepanel::templatefiles::TemplateOfSide(c.kind, c.count, c.side, Panel()->size(), c.readout));
    TLoadCost cost;
    ASSERT_NO_FATAL_FAILURE(LoadThroughTheMenu(Main(), *prompt_, path, std::string("_") + c.name, cost));
    EXPECT_LT(cost.grownBytes, kMostGrown);
    EXPECT_LT(cost.ms, talmik7::test::BudgetMs(20000)) << "a bound against a hang";
    ASSERT_EQ(Panel()->GaugeCount(), c.count);
    std::vector<platform::ScriptedPrompt::Asked> told;
    for (const platform::ScriptedPrompt::Asked& p : prompt_->Prompts())
      if (p.text.find(path) != std::string::npos) told.push_back(p);
    ASSERT_EQ(told.size(), 1u) << "told once";
    EXPECT_EQ(told[0].flags & platform::MB_ICONWARNING, platform::MB_ICONWARNING);
    EXPECT_NE(told[0].text.find("all " + std::to_string(c.count) + " gauges: drawing "), std::string::npos)
        << told[0].text;
    const GAUGE_INFO& first = Panel()->Gauge(0);
    EXPECT_LT(first.Width, c.side) << "made smaller";
    for (int i = 1; i < c.count; ++i) EXPECT_EQ(Panel()->Gauge(i).Width, first.Width) << "alike";
    EXPECT_TRUE(Main().grab().save(ShotFile(QStringLiteral("drawing-the-most-") + QString::fromLatin1(c.name))));
  }
}

// The shipped template with its logo's Left stored as 2^31 - 1, a place far
// off any panel: loaded by File > Load Template it takes a moment, the logo
// brought onto the panel and the operator told the file and the place as
// read; at the next start the make-run screen loads it again alike.
TEST_F(GaugePropertiesTest, ATemplateWithItsLogoFarOffThePanelLoadsInAMomentAndIsTold) {
  std::ifstream in(std::string(TALMIK7_BIN_DIR) + "/Templates/Default.tem", std::ios::binary);
  const std::vector<std::uint8_t> bytes = gaugepanel::templatefiles::WithLogoLeft(
      {std::istreambuf_iterator<char>(in), {}}, std::numeric_limits<std::int32_t>::max());
  ASSERT_FALSE(bytes.empty()) << "the shipped template holds the logo's Left";
  const std::string path = dir_.Path() + "/logo-far-off.tem";
  test::WriteFile(path, bytes);
  const auto expectLoaded = [&] {
    EXPECT_TRUE(Panel()->rect().contains(Panel()->LogoFrame()->geometry())) << "the logo is brought onto the panel";
    std::vector<platform::ScriptedPrompt::Asked> told;
    for (const platform::ScriptedPrompt::Asked& p : prompt_->Prompts())
      if (p.text.find(path) != std::string::npos) told.push_back(p);
    ASSERT_EQ(told.size(), 1u) << "told once";
    EXPECT_NE(told[0].text.find("the logo: Left 2147483647 taken as 32767 pixels"), std::string::npos) << told[0].text;
  };
  TLoadCost cost;
  ASSERT_NO_FATAL_FAILURE(LoadThroughTheMenu(Main(), *prompt_, path, "", cost));
  EXPECT_LT(cost.ms, talmik7::test::BudgetMs(20000)) << "a bound against a hang";
  expectLoaded();

  // The next start of the program loads it again as the make-run screen
  // is first shown.
  ASSERT_EQ(Main().MakeRun().TemplatePath(), path);
  main_.reset();
  prompt_->Clear();
  QElapsedTimer held;
  held.start();
  Main().ChangeTabSheet(kMakeRunScreen);
  RecordProperty("enter_make_run_ms", static_cast<int>(held.elapsed()));
  EXPECT_LT(held.elapsed(), talmik7::test::BudgetMs(20000)) << "a bound against a hang";
  EXPECT_EQ(Main().MakeRun().TemplatePath(), path);
  expectLoaded();
}

// A template whose label was stored without a height, loaded from the File
// menu, saved and loaded again: the label's font is the same both times,
// held to the floor on either load (it was 1 pt on the first, 4 on the
// second).
TEST_F(GaugePropertiesTest, ALabelStoredWithoutAHeightLoadsWithTheSameFontTwice) {
  const std::string source =
      std::string(TALMIK7_SOURCE_DIR) + "/tests/fuzz/template-corpus/label-stored-without-height.tem";
  const std::string saved = dir_.Path() + "/again.tem";
  const auto labelPixels = [&] {
    for (int i = 0; i < Panel()->GaugeCount(); ++i)
      if (auto* l = qobject_cast<QLabel*>(Panel()->Control(i))) return l->font().pixelSize();
    return -1;
  };
  TemplateEditsAnswerFileDialogs(source, 1);
  Main().Action(TCommand::LoadTemplate)->trigger();
  const int first = labelPixels();
  EXPECT_GE(first, PointsToPixels(4));
  TemplateEditsAnswerFileDialogs(saved, 1);
  Main().Action(TCommand::SaveTemplate)->trigger();
  TemplateEditsAnswerFileDialogs(saved, 1);
  Main().Action(TCommand::LoadTemplate)->trigger();
  EXPECT_EQ(labelPixels(), first);
  EXPECT_TRUE(Main().grab().save(ShotFile("template-label-stored-without-height")));
}

}  // namespace
}  // namespace talmik7::shell
