// Measures against the simulated dyno: frequencies of turning drums and a
// running engine, analog polynomials and sensor tables.
#include <cmath>

#include "DynoFixture.h"
#include "dyno/measures/MeasureFactory.h"
#include "dyno/measures/Measures.h"
#include "dyno/modules/ModuleProfiles.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

Bytes FreqParameters(std::uint8_t flags, std::uint16_t mask) {
  Bytes b = ParameterHeader(0x10003, flags);
  Append(b, U16Bytes(mask));
  return b;
}

Bytes IntADCParameters(std::uint32_t id, std::uint8_t flags, std::uint16_t mask, std::uint16_t divider,
                       const std::vector<double>& coefs, std::vector<double> parameters = {}) {
  Bytes b = ParameterHeader(id, flags, std::move(parameters));
  ByteWriter w;
  w.U16(mask);
  w.U16(divider);
  w.U16(static_cast<std::uint16_t>(coefs.size()));
  for (double c : coefs) w.F64(c);
  Append(b, w.Take());
  return b;
}

}  // namespace

using Measures = DynoTest;

TEST_F(Measures, AStoppedDrumReadsZeroAfterEightEqualPeriods) {
  box.AddModule(1, kDrum, 2);
  box.SetDrum(0, {20.0, 10.0, 4});
  Connect();
  Configure(FreqParameters(kLive | kSaved, 0x0001));
  Freq freq(Slot(1));
  EXPECT_EQ(box.TimerMask(), 0);  // reaches the box with the next reset
  cpu->Reset();
  ASSERT_TRUE(cpu->Ping());  // the box has taken the masks
  EXPECT_EQ(box.TimerMask(), 0x0001);
  freq.ResetRun();
  // One pulse since the reset is not enough for a period.
  Run(0.15);
  EXPECT_EQ(freq.Compute(), 0.0);
  // The drum speeds up a little between live updates.
  double last = 0.0;
  for (int i = 0; i < 10; ++i) {
    box.SetDrumSpeed(0, 20.0 + i);
    Run(0.5);
    last = freq.Compute();
    EXPECT_NEAR(last, (20.0 + i) / 10.0 * 4, 0.01) << i;
  }
  // It stops: the box keeps showing the last period, and the eighth equal
  // one in a row (the last while turning and seven since) means standstill.
  box.SetDrumSpeed(0, 0.0);
  for (int i = 0; i < 6; ++i) {
    Run(0.25);
    EXPECT_DOUBLE_EQ(freq.Compute(), last) << i;
  }
  Run(0.25);
  EXPECT_EQ(freq.Compute(), 0.0);
}

TEST_F(Measures, EngineSpeedFromThePickup) {
  box.AddModule(1, kRpm, 1);
  Connect();
  for (std::uint16_t degrees : {90, 180, 360, 720}) {
    // The engine fires every `degrees` of crank; the measure knows it.
    box.SetEngine(3000.0, degrees);
    Bytes b = FreqParameters(kLive, 0x0001);
    Append(b, U16Bytes(degrees));
    b.resize(b.size() + 24, 0);
    Configure(b);
    Tach tach(Slot(1));
    tach.ResetRun();
    for (int i = 0; i < 3; ++i) {
      box.SetEngine(3000.0 + 10 * i, degrees);
      Run(0.2);
      tach.Compute();
    }
    EXPECT_NEAR(tach.GetValue(), 3020.0, 3.0) << degrees;
    // 720 degrees: 120 times the pulse frequency.
    const double f = 1.0 / (cpu->ReadPeriod(1, 0) * 1e-6);
    EXPECT_NEAR(tach.GetValue() / f, 60.0 * degrees / 360.0, 0.001) << degrees;
  }
}

TEST_F(Measures, DrumSurfaceSpeed) {
  box.AddModule(1, kDrum, 2);
  box.SetDrum(1, {30.0, 9.5, 16});
  Connect();
  Bytes b = FreqParameters(kLive, 0x0002);
  runfile::DrumRecord record;
  record.pulsesPerRev = 16;
  record.circumference = 9.5;
  ByteWriter w;
  record.Write(w);
  Append(b, w.Take());
  Configure(b);
  Inert inert(Slot(1));
  EXPECT_EQ(inert.channel(), 1);
  inert.ResetRun();
  for (int i = 0; i < 3; ++i) {
    box.SetDrumSpeed(1, 30.0 + i);
    Run(0.3);
    inert.Compute();
  }
  EXPECT_NEAR(inert.GetValue(), 32.0, 0.01);
}

TEST_F(Measures, PolynomialOfTheReading) {
  box.AddModule(1, kAuxiliary, 1);
  box.SetQuantity(sim::SimCpuBox::kAux0, 1.0);  // full scale, 1023
  box.SetQuantity(sim::SimCpuBox::kAux1, 0.5);
  Connect();
  struct Case {
    std::uint8_t flags;
    std::uint16_t mask;
    std::vector<double> coefs;
    double value;
  };
  const std::vector<Case> cases = {
      {kLive, 0x0001, {0.0, 100.0}, 100.0},
      {kLive, 0x0001, {5.0, 0.0, 2.0}, 7.0},
      {kLive, 0x0002, {0.0, 1023.0}, 512.0},
      {0, 0x0001, {0.0, 100.0}, 0.0},      // not live
      {kLive, 0x0001, {}, 0.0},            // no coefficients
      {kLive, 0x0000, {1.0, 100.0}, 0.0},  // no channel: full scale 0
  };
  for (const auto& c : cases) {
    Configure(IntADCParameters(0x100, c.flags, c.mask, 61, c.coefs));
    IntADC adc(Slot(1));
    EXPECT_NEAR(adc.GetValue(), c.value, 1e-9) << c.coefs.size() << " mask " << c.mask;
  }
}

TEST_F(Measures, SensorTableOfAFloatChannel) {
  box.AddModule(1, kAuxiliary, 1);
  Connect();
  auto parameters = [](std::int32_t points, const std::vector<float>& volts, const std::vector<float>& values) {
    Bytes b = ParameterHeader(0x10, kLive | kSaved);
    runfile::FloatHeader head;
    head.samplesPerSecond = 20.0;
    head.name = "Oil";
    ByteWriter w;
    head.Write(w);
    w.U8(1);  // enabled
    w.U16(0x0001);
    w.I32(points);
    for (float v : volts) w.F32(v);
    for (float v : values) w.F32(v);
    Append(b, w.Take());
    return b;
  };
  // No table: volts as they are; a reading of 0 is 0.235 V.
  box.SetQuantity(sim::SimCpuBox::kAux0, 0.0);
  Configure(parameters(0, {}, {}));
  FloatData plain(Slot(1));
  EXPECT_EQ(plain.period(), 50u);
  EXPECT_NEAR(plain.GetValue(), 0.235, 1e-6);
  // A table of two points: 0.235 V .. 4.765 V read as 0 .. 150.
  Configure(parameters(2, {0.235f, 4.765f}, {0.0f, 150.0f}));
  FloatData oil(Slot(1));
  box.SetQuantity(sim::SimCpuBox::kAux0, 1.0);
  EXPECT_NEAR(oil.GetValue(), 150.0, 1e-3);
  // Logged on its 50 ms grid while running.
  oil.ResetRun();
  oil.BeginRun();
  oil.Compute();
  for (int i = 0; i < 4; ++i) {
    clock.Advance(100);
    oil.Compute();
  }
  EXPECT_EQ(oil.count(), 9);
  oil.EndRun();
  clock.Advance(100);
  oil.Compute();
  EXPECT_EQ(oil.count(), 9);
}

TEST_F(Measures, FactoryByKind) {
  box.AddModule(1, kDrum, 2);
  Connect();
  Configure(FreqParameters(kLive, 1));
  EXPECT_NE(dynamic_cast<Freq*>(CreateMeasure(kFreqMeasure, Slot(1)).get()), nullptr);
  EXPECT_EQ(CreateMeasure(5, Slot(1)), nullptr);
}
