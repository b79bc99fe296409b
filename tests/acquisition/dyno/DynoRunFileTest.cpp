// A run recorded on the simulated dyno: every measure's block and the
// control records written into a run file, then loaded by the run-data
// library with the values the dyno had.
#include <cmath>
#include <numeric>

#include "DynoFixture.h"
#include "Solmet32.h"
#include "dyno/controls/ControlFactory.h"
#include "dyno/controls/Controls.h"
#include "dyno/measures/MeasureFactory.h"
#include "dyno/measures/Measures.h"
#include "dyno/modules/ModuleProfiles.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

double Mean(const std::vector<double>& v, std::size_t from = 0) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = from; i < v.size(); ++i)
    if (std::isfinite(v[i]) && v[i] > -1e300) {
      sum += v[i];
      ++n;
    }
  return n ? sum / static_cast<double>(n) : 0.0;
}

class DynoRun : public DynoTest {
 protected:
  void SetUp() override {
    DynoTest::SetUp();
    InitSolmet32();
  }
  void TearDown() override {
    FreeSolmet32();
    DynoTest::TearDown();
  }
};

}  // namespace

TEST_F(DynoRun, BlocksOfEveryMeasureLoadBackWithTheDynosValues) {
  using Sim = sim::SimCpuBox;
  box.AddModule(1, kDrum, 2);
  box.AddModule(2, kRpm, 1);
  box.AddModule(3, kAtmo, 1);
  box.AddModule(4, kAfr, 1);
  box.AddModule(5, kTrq, 1);
  box.AddModule(6, kAuxiliary, 1);
  box.SetDrum(0, {30.0, 10.0, 4});
  box.SetEngine(3000.0, 360);
  box.SetScale(Sim::kAirTemperature, {-40.0, 140.0});
  box.SetQuantity(Sim::kAirTemperature, 25.0);
  box.SetScale(Sim::kAirFuel, {0.0, 20.0});
  box.SetQuantity(Sim::kAirFuel, 14.7);
  box.SetScale(Sim::kTorque, {0.0, 400.0});
  box.SetQuantity(Sim::kTorque, 150.0);
  box.SetQuantity(Sim::kAux0, 0.5);
  Connect();

  // The run configuration's measure and control parameters, in reading order.
  const std::uint8_t saved = kLive | kSaved | kCounted;
  Bytes cfg;
  // Drum speed on drum 0.
  Append(cfg, ParameterHeader(0x00010003, saved, {0, 0, 0, 0, 140.0}));
  Append(cfg, U16Bytes(0x0001));
  runfile::DrumRecord drum;
  drum.model = "D-250";
  drum.serial = 4711;
  drum.pulsesPerRev = 4;
  drum.circumference = 10.0;
  drum.inertia1 = 2.5;
  drum.powerLimit = 550.0 * 300;
  drum.torqueLimit = 100.0;
  ByteWriter record;
  drum.Write(record);
  Append(cfg, record.Buffer());
  // Engine speed, a plug fire per turn.
  Append(cfg, ParameterHeader(0x00010002, saved, {0, 0, 0, 5700.0, 6000.0}));
  Append(cfg, U16Bytes(0x0001));
  Bytes pickup(26, 0);
  pickup[0] = 0x68;  // 360
  pickup[1] = 0x01;
  Append(cfg, pickup);
  // Air temperature, air/fuel and torque cell: polynomials of the readings.
  auto sensor = [&](std::uint32_t id, std::vector<double> coefs, std::uint16_t inputs = 0x0001) {
    Append(cfg, ParameterHeader(id, saved));
    ByteWriter w;
    w.U16(inputs);
    w.U16(61);
    w.U16(static_cast<std::uint16_t>(coefs.size()));
    for (double c : coefs) w.F64(c);
    Append(cfg, w.Take());
  };
  sensor(0x00010100, {-40.0, 140.0}, 0x0004);  // the weather module's input 2
  sensor(0x00010104, {0.0, 20.0});
  sensor(0x00010105, {0.0, 400.0});
  // An auxiliary input through a sensor table, 10 samples a second.
  Append(cfg, ParameterHeader(0x00000010, saved));
  runfile::FloatHeader floatHead;
  floatHead.header.SetFlags(saved);
  floatHead.unitType = 3;
  floatHead.samplesPerSecond = 10.0;
  floatHead.name = "OilTemp";
  ByteWriter fw;
  floatHead.Write(fw);
  fw.U8(1);
  fw.U16(0x0001);
  fw.I32(2);
  for (float v : {0.235f, 4.765f, 0.0f, 200.0f}) fw.F32(v);
  Append(cfg, fw.Take());
  // The brake control on the drum speed (saved) and an indicator (not saved).
  Append(cfg, {0, 0, 0, 0, 1, 0});
  ByteWriter threshold;
  threshold.F64(140.0);
  Append(cfg, threshold.Take());
  Append(cfg, {0, 0, 0, 0, 0, 0});
  Configure(cfg);

  const std::vector<std::pair<int, MeasureKind>> plan = {{1, kInertMeasure},  {2, kTachMeasure},
                                                         {3, kIntADCMeasure}, {4, kIntADCMeasure},
                                                         {5, kIntADCMeasure}, {6, kFloatDataMeasure}};
  std::vector<std::unique_ptr<pMeasure>> measures;
  for (auto [slot, kind] : plan) measures.push_back(CreateMeasure(kind, Slot(slot)));
  std::vector<pModule*> brake{Slot(1)};
  std::vector<pMeasure*> speed{measures[0].get()};
  std::vector<pModule*> led{Slot(2)};
  std::vector<std::unique_ptr<Control>> controls;
  controls.push_back(ControlFactory(kDynControl, brake, speed));
  controls.push_back(ControlFactory(kLedControl, led, {}));
  cpu->RunFile().CloseConfig();

  // Reset, begin, a few seconds of live updates, end.
  cpu->Reset();
  ASSERT_TRUE(cpu->Ping());             // the box has taken the masks
  EXPECT_EQ(box.TimerMask(), 0b10001);  // drum 0 and the engine pickup (box timer 4)
  for (auto& m : measures) m->ResetRun();
  for (auto& s : slots) s->ResetRun();
  cpu->Begin();
  for (auto& m : measures) m->BeginRun();
  for (std::size_t s = 1; s < slots.size(); ++s) slots[s]->BeginRun();
  for (int i = 0; i < 30; ++i) {
    box.SetEngine(3000.0 + 10 * i, 360);  // the engine pulls up through the run
    Run(0.1);
    for (auto& m : measures) m->Compute();
    for (auto& c : controls) c->Update();
  }
  cpu->End();
  for (auto& m : measures) m->EndRun();
  for (std::size_t s = 1; s < slots.size(); ++s) slots[s]->EndRun();
  EXPECT_NEAR(measures[0]->GetValue(), 30.0, 0.01);
  EXPECT_NEAR(measures[1]->GetValue(), 3290.0, 1.0);
  EXPECT_EQ(box.RegisterWrites(1, 2), (Bytes{0, 3}));  // 30 of 0..140: level 3, sent once

  // Save as the dyno object does.
  const std::string path = dir.File("run.drf");
  cpu->BeginRunFile(path);
  ByteWriter counts;
  runfile::BlockCounts{6, 6, 1}.Write(counts);
  EXPECT_TRUE(cpu->RunFile().Write(counts.Buffer().data(), counts.Size()));
  for (auto& m : measures) EXPECT_TRUE(m->WriteBlock());
  for (std::size_t s = 1; s < slots.size(); ++s) EXPECT_TRUE(slots[s]->WriteIdentity());
  for (auto& c : controls) EXPECT_TRUE(c->WriteBlock());
  ASSERT_EQ(cpu->RunFile().Store(RunFileWriter::Existing::Replace), 0);

  TRunData run;
  ASSERT_EQ(LoadFileData(path.c_str(), &run, nullptr), 0);
  // Drum: 30 ft/s, the record's figures.
  ASSERT_EQ(run.DrumCount(), 1u);
  const TDrumData& d = *run.Drums[0];
  EXPECT_GE(d.Count, 30u);  // 12 pulses a second for 3 s
  EXPECT_NEAR(Mean(d.Speed, 5), 30.0, 0.01);
  EXPECT_EQ(d.PulsesPerRev, 4u);
  EXPECT_FLOAT_EQ(d.Circumference, 10.0f);
  EXPECT_EQ(d.SerialText, "4711");
  EXPECT_NEAR(d.PulseTimes[0], 1.0 / 12, 1e-5);  // the first pulse, timed from "B"
  // Engine: from 3000 rpm up 100 rpm a second.
  ASSERT_EQ(run.RPMCount(), 1u);
  const TRPMData& rpm = *run.RPMs[0];
  for (std::uint32_t i = 1; i + 4 < rpm.Count; ++i)
    EXPECT_NEAR(rpm.RPM[i], 3000.0 + 100.0 * (rpm.Times[i] - 0.05), 12.0) << i;
  // Weather from the burst, air/fuel and torque cell from the logged readings.
  EXPECT_NEAR(run.AirTemp, 25.0, 0.1);
  ASSERT_EQ(run.Sensors.size(), 2u);
  EXPECT_EQ(run.Sensors[0]->SensorId, 260u);
  EXPECT_EQ(run.Sensors[1]->SensorId, 261u);
  EXPECT_NEAR(Mean(run.Sensors[0]->Values), 14.7, 0.02);
  EXPECT_NEAR(Mean(run.Sensors[1]->Values), 150.0, 0.4);
  EXPECT_GE(run.Sensors[0]->Count, 29u);  // 10 a second for 3 s
  // The auxiliary input through its table.
  ASSERT_EQ(run.FloatCount(), 1u);
  EXPECT_EQ(run.Floats[0]->Name, "*OilTemp");
  EXPECT_GE(run.Floats[0]->Count, 29u);
  EXPECT_NEAR(run.Floats[0]->Values[3], 100.0, 0.2);
}
