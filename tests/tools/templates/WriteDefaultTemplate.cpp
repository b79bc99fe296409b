// Lays out the panel a dyno operator expects at first start with the gauge
// panel itself and saves it as a template: drum speed and engine speed
// dials, readouts of the power and torque at the drums (what a pull makes,
// inertia, losses and brake together, as the saved run computes them), an
// air/fuel bar, the brake's share (what the load tests drive and a sweep
// test asks for), the weather readouts, a trend of power and torque, each
// with its title label.
#include <QApplication>
#include <QLabel>
#include <cstdio>
#include <string>

#include "Graphinfo.h"
#include "gaugeedit/GaugeInfo.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/QKBar.h"
#include "gauges/QKTrend.h"

namespace {

using namespace talmik7;
using namespace talmik7::gaugeedit;
using namespace talmik7::gaugepanel;

// The weather readouts' width, px.
constexpr int kWeatherWidth = 165;

int Add(TMakeRunPanel& p, std::int32_t kind, int left, int top, int w, int h, ChannelId id) {
  GAUGE_INFO g = DrawnGaugeInfo(kind, left, top, w, h);
  g.ChannelId = id;
  return p.addGauge(g);
}

// A title label over a readout of the same channel. The label's own caption
// stands where the dyno has no such live channel to name it.
// A title of two lines (a long channel name with its unit) takes room from the readout.
void Readout(TMakeRunPanel& p, int left, int top, int w, ChannelId id, const char* caption, int labelHeight = 28) {
  const int label = Add(p, gkLabel, left, top, w, labelHeight, id);
  static_cast<QLabel*>(p.Control(label))->setText(caption);
  Add(p, gkDigital, left, top + labelHeight + 2, w, 88 - labelHeight, id);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_default_template FILE.tem\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TNoPanelEvents events;
  TMakeRunPanel panel(events);
  panel.resize(1000, 600);
  Add(panel, gkRound, 20, 70, 300, 300, ChannelType::Speed);
  Add(panel, gkRound, 340, 70, 300, 300, ChannelType::RPM);
  // "(ft-lbs) Summed Torque" takes two lines at this width.
  Readout(panel, 660, 70, 155, ChannelType::SummedPower, "Power", 44);
  Readout(panel, 825, 70, 155, ChannelType::SummedTorque, "Torque", 44);
  const int af = Add(panel, gkHBar, 660, 175, 320, 100, ChannelType::AirFuel);
  static_cast<TQKBar*>(panel.Control(af))->SetTitle1("Air/Fuel Ratio");
  const int braking = Add(panel, gkHBar, 660, 282, 320, 95, ChannelType::Braking);
  auto* brakingBar = static_cast<TQKBar*>(panel.Control(braking));
  brakingBar->SetTitle1("% Braking");
  // The whole of the brake: a sweep's level is set on it.
  brakingBar->SetMinValue(0.0);
  brakingBar->SetMaxValue(100.0);
  const int trend = Add(panel, gkTrend, 20, 385, 430, 200, ChannelType::None);
  GAUGE_INFO& t = panel.Gauge(trend);
  t.LineIds[0] = ChannelType::SummedPower;
  t.LineIds[1] = ChannelType::SummedTorque;
  auto* tc = static_cast<TQKTrend*>(panel.Control(trend));
  tc->SetNumLines(2);
  tc->SetTitle1("Power and Torque");
  tc->SetTitle2({"Power", "Torque"});
  // A car's engine power and torque (hp, ft-lb) fit on the scale.
  tc->SetMinValue(0.0);
  tc->SetMaxValue(500.0);
  // Wide enough for the longest title the dyno gives them on one line,
  // "(°F) Air Temperature" in a 12 point face (about 145 px).
  Readout(panel, 465, 385, kWeatherWidth, ChannelType::AirTemperature, "Air Temperature");
  Readout(panel, 640, 385, kWeatherWidth, ChannelType::AirPressure, "Pressure");
  Readout(panel, 815, 385, kWeatherWidth, ChannelType::Humidity, "Humidity");
  std::string error;
  if (!panel.saveTemplate(argv[1], error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
