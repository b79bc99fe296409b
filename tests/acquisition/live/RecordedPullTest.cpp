// A run recorded end to end on the simulated dyno through the exports:
// connect, prepare, live updates every 250 ms, begin, a pull of known physics
// (constant acceleration, then constant power), end, save; the run-data
// library then loads the file and its speed, force and power follow the
// simulated physics at every point.
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>
#include <thread>

#include "Clock.h"
#include "Resource.h"
#include "SimTorqueConverter.h"
#include "Solmet32.h"
#include "WaitUntil.h"
#include "dive/DiveFixture.h"
#include "dyno/LiveUpdate.h"
#include "rundata/SolmetOptions.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

// Constant acceleration from v0, then constant power from where the
// acceleration is the same (no jump in force).
struct Pull {
  double v0 = 60.0, a = 3.0, t1 = 2.0, end = 6.0;
  double V1() const { return v0 + a * t1; }
  double PowerPerInertia() const { return V1() * a; }  // v · dv/dt in the second part
  double V(double t) const {
    if (t <= t1) return v0 + a * t;
    return std::sqrt(V1() * V1() + 2.0 * PowerPerInertia() * (t - t1));
  }
  double A(double t) const { return t <= t1 ? a : PowerPerInertia() / V(t); }
};

constexpr double kStep = 0.001;  // simulated time per physics step
constexpr double kRpmPerFps = 100.0;
constexpr double kMph = 3600.0 / 5280.0;  // the speed channel's default unit

class RecordedPull : public DiveTest {
 protected:
  void SetUp() override {
    DiveTest::SetUp();
    SolmetOptions() = TSolmetOptions{};
    InitSolmet32();
    LoadDefaultUnits(set.Units);
    LoadCFs(set.CFs);
    set.SelectedCF = 1;  // SAE
  }
  void TearDown() override {
    platform::SetClock(nullptr);
    set.ClearRuns();
    FreeSolmet32();
    SolmetOptions() = TSolmetOptions{};
    DiveTest::TearDown();
  }

  void Dyno(bool torqueCell) {
    using Sim = sim::SimCpuBox;
    StandardDyno();
    if (torqueCell) box.AddModule(4, kTrq, 1);
    DiveConfigRecord cfg = SampleDiveConfig();
    cfg.tabs = 32;
    cfg.drumDoubles = {0.002, 0.1, 2.0};
    WriteConfig(1, cfg);
    // The weather as the run configuration's polynomials read it.
    box.SetScale(Sim::kHumidity, {0.0, 100.0});
    box.SetScale(Sim::kAirTemperature, {-25.803, 97.172});
    box.SetScale(Sim::kPressure, {19.36, 13.055});
    box.SetQuantity(Sim::kHumidity, 40.0);
    box.SetQuantity(Sim::kAirTemperature, 25.0);
    box.SetQuantity(Sim::kPressure, 29.5);
    box.SetScale(Sim::kTorque, {0.0, 500.0});  // the default calibration: 0 + 500 x
    for (std::uint8_t ch = 0; ch < 16; ++ch) box.SetTickLength(ch, 1);
    box.SetDrum(0, {pull.v0, 10.0, 32});
    box.SetEngine(kRpmPerFps * pull.v0, 360);
  }

  // Moves the simulated dyno on by `seconds` from pull time `t`, with the
  // speeds of the middle of each step.
  void Drive(double& t, double seconds) {
    for (double until = t + seconds - kStep / 2; t < until; t += kStep) {
      const double v = pull.V(std::max(0.0, t + kStep / 2));
      box.SetDrumSpeed(0, v);
      box.SetEngine(kRpmPerFps * v, 360);
      box.Advance(kStep);
    }
    // The library's clock (time stamps of logged readings) keeps pace.
    clock.Advance(static_cast<std::uint32_t>(std::lround(seconds * 1000)));
  }

  // Connect, prepare, settle, record the pull with an update every 250 ms,
  // end and save. Returns the saved path. Without the manual clock the
  // library's time runs on (for sources that wait in real time).
  std::string Record(std::uint16_t flags, std::int32_t setPointId = 0, double setPoint = 0.0, bool manualClock = true) {
    if (manualClock) platform::SetClock(&clock);
    EXPECT_EQ(CardCheck(&run), 0);
    run.flags = flags;
    run.SetRunPath(dir.File("Pull.drf"));
    EXPECT_EQ(ResetRun(&run), 0);
    for (int i = 0; i < 6; ++i) {
      box.Advance(0.25);
      EXPECT_EQ(UpdateGauges(&run), 0);
    }
    run.setPointChannelId = ChannelId(setPointId);
    if (setPointId)
      run.channelIndex[static_cast<std::size_t>(run.FindChannel(ChannelId(setPointId)))]->setPoint = setPoint;
    BeginRun(&run);
    // The box starts sampling when it has read the request: the pull starts there.
    EXPECT_TRUE(talmik7::test::WaitUntil([&] { return box.Sampling(); }));
    double t = 0.0;
    while (t < pull.end - 1e-9) {
      Drive(t, 0.25);
      if (beforeUpdate) beforeUpdate();
      EXPECT_EQ(UpdateGauges(&run), 0);
      // The live speed follows the drum.
      const double live = run.channelIndex[static_cast<std::size_t>(run.FindChannel(ChannelId(2)))]->value;
      EXPECT_NEAR(live, pull.V(t), 0.02 * pull.V(t)) << "live speed at " << t;
    }
    EXPECT_GT(EndRun(&run), 100u);
    EXPECT_EQ(SaveData(&run), 1);
    platform::SetClock(nullptr);
    return run.RunPath();
  }

  TRunData& Load(const std::string& path) {
    auto loaded = std::make_unique<TRunData>();
    EXPECT_EQ(LoadFileData(path.c_str(), loaded.get(), &set.Units), 0);
    EXPECT_EQ(loaded->Flags & TRunData::kFlagCrcMismatch, 0u);
    set.Runs.push_back(std::move(loaded));
    set.XChannelId = ChannelType::Time;
    CalculateData(&set);
    return *set.Runs.back();
  }
  std::vector<float> Channel(TRunData& r, ChannelId id) {
    TChannel ch;
    ch.Id = id;
    const TChannelTypeInfo* info = FindChannelType(ChannelType::Of(ch.Id));
    ch.UnitType = info ? info->unitType : 0;
    EXPECT_EQ(::CalcChannel(&set, &r, &ch), 0) << id.Value();
    return ch.Values;
  }
  // Every finite point within 1 % of the physics; most points finite.
  static void ExpectPhysics(const std::vector<float>& got, const std::function<double(double)>& expected,
                            double timeStep, double seconds, const char* what) {
    std::size_t finite = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const double t = static_cast<double>(i) * timeStep;
      if (!std::isfinite(got[i]) || t > seconds) continue;
      ++finite;
      const double e = expected(t);
      ASSERT_NEAR(got[i], e, std::fabs(e) * 0.01) << what << " at " << t << " s";
    }
    EXPECT_GE(static_cast<double>(finite), 0.9 * seconds / timeStep) << what;
  }
  // The SAE factor of the run's weather.
  static double SaeFactor(const TRunData& r) {
    const double p = r.Barometer - r.VaporPressure;
    return 29.235 / p * 1.18 * std::sqrt((r.AirTemp + 273.0) / 298.0) - 0.18;
  }

  void ExpectPullPhysics(TRunData& r, double brakeTorque) {
    // The weather came through the inputs the run configuration names.
    EXPECT_NEAR(r.AirTemp, 25.0, 0.2);
    EXPECT_NEAR(r.Humidity, 40.0, 0.2);
    EXPECT_NEAR(r.Barometer, 29.5, 0.05);
    ASSERT_EQ(r.DrumCount(), 1u);
    const auto& drum = *r.Drums[0];
    const double inertia = drum.Inertia1 + drum.Inertia2;
    ASSERT_GT(inertia, 0.0);
    const double cf = SaeFactor(r);
    const double reach = brakeTorque * (inertia / drum.Inertia1) * cf * 2.0 * std::numbers::pi / drum.Circumference;
    auto loss = [&](double v) { return drum.LossCoefs[0] * v * v + drum.LossCoefs[1] * v + drum.LossCoefs[2]; };
    auto force = [&](double t) {
      const double inertial = inertia * pull.A(t);
      return brakeTorque > 0 ? inertial * cf + loss(pull.V(t)) + reach : (inertial + loss(pull.V(t))) * cf;
    };
    const double ts = r.TimeStep;
    ExpectPhysics(
        Channel(r, ChannelType::Speed), [&](double t) { return pull.V(t) * kMph; }, ts, pull.end, "Speed");
    ExpectPhysics(Channel(r, ChannelType::Force), force, ts, pull.end, "Force");
    ExpectPhysics(
        Channel(r, ChannelType::Power), [&](double t) { return force(t) * pull.V(t) / 550.0; }, ts, pull.end, "Power");
  }

  Pull pull;
  // Runs before every update of the pull.
  std::function<void()> beforeUpdate;
  TDllData set;
  platform::ManualClock clock{100000};
};

TEST_F(RecordedPull, PlainRunFollowsThePhysics) {
  Dyno(false);
  const std::string path = Record(0);
  EXPECT_EQ(path, dir.File("Pull.drf"));
  const Bytes file = ReadFile(path);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 5), "MH703");
  TRunData& r = Load(path);
  EXPECT_EQ(r.LoadKind, 0);
  ExpectPullPhysics(r, 0.0);
}

// Under load control with a torque cell: the loop loads the drum during the
// run, so the run is saved as a load run; the brake torque adds to the force.
TEST_F(RecordedPull, LoadRunWithATorqueCellAndALoadTest) {
  Dyno(true);
  box.SetQuantity(sim::SimCpuBox::kTorque, 120.0);
  for (bool loadTest : {false, true}) {
    SCOPED_TRACE(loadTest ? "load test" : "load applied");
    if (loadTest) {
      run.loadTestTargets = {30, 40, 50};
      run.loadTestDurations = {2, 2, 0};
    }
    const std::string path = Record(TMakeRun::kFlagLoadControlOn | (loadTest ? TMakeRun::kFlagLoadTest : 0), 9, 40.0);
    EXPECT_EQ(path, dir.File(loadTest ? "Pull.dsf" : "Pull.dlf"));
    const Bytes file = ReadFile(path);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 5), "MH704");
    TRunData& r = Load(path);
    EXPECT_NE(r.LoadKind, 0);
    EXPECT_EQ(r.StepTargets.size(), loadTest ? 3u : 0u);
    EXPECT_EQ(r.StepChannelId, ChannelId(9));
    // The torque cell's readings are in the run as the simulated cell gave them.
    ASSERT_EQ(r.Sensors.size(), 1u);
    EXPECT_EQ(r.Sensors[0]->SensorId, 261u);
    EXPECT_GE(r.Sensors[0]->Count, 50u);  // 10 a second
    for (double v : r.Sensors[0]->Values) EXPECT_NEAR(v, 120.0, 0.5);
    ExpectPullPhysics(r, 120.0);
    set.ClearRuns();
    pull = Pull{};
  }
}

// The torque converter on its own port beside the box: what it sends while
// the run records is saved as the float block and loads as a float channel.
TEST_F(RecordedPull, TorqueConverterReadingsLoadAsAFloatChannel) {
  sim::SimTorqueConverter conv;
  const std::string convPort = conv.RegisterAsComPort(7);
  ASSERT_EQ(convPort, "com7");
  SetOption("FTorque Port", 7);
  SetOption("Checked4", true);
  Dyno(false);

  // Readings 1000 + 28 k, one every 28 ms: the 10 ms point i reads 1000 + 10 i.
  constexpr std::size_t kReadings = 120;
  std::string stream;
  for (std::size_t k = 0; k < kReadings; ++k)
    stream += sim::SimTorqueConverter::Reading(static_cast<std::uint16_t>(1000 + 28 * k));
  // Chunks that cut readings in two, so a reading's characters arrive across updates.
  constexpr std::size_t kChunk = 26;
  std::size_t sent = 0;
  beforeUpdate = [&] {
    if (sent >= stream.size()) return;
    const std::string chunk = stream.substr(sent, kChunk);
    sent += chunk.size();
    conv.SendRaw(chunk);
    ASSERT_TRUE(conv.WaitSent());
    // The part of a reading the last update took waits in the system.
    ASSERT_TRUE(conv.WaitForUnread(chunk.size(), 5000));
  };

  const std::string path = Record(0);
  ASSERT_EQ(sent, stream.size()) << "the pull ended before the converter sent everything";
  TRunData& r = Load(path);
  ASSERT_EQ(r.FloatCount(), 1u);
  const TFloatData& f = *r.Floats[0];
  EXPECT_EQ(f.Name, "*FTADC 28.0");
  ASSERT_EQ(f.Values.size(), kReadings * 28 / 10);
  // Points up to the last reading (at 3332 ms) interpolate; the two after it have no value.
  for (std::size_t i = 0; i < f.Values.size(); ++i) {
    if (i * 10 <= (kReadings - 1) * 28)
      ASSERT_NEAR(f.Values[i], 1000.0 + 10.0 * static_cast<double>(i), 1e-3) << "point " << i;
    else
      EXPECT_EQ(f.Values[i], -std::numeric_limits<float>::infinity()) << "point " << i;
  }
  EXPECT_DOUBLE_EQ(f.Times[1], 0.01);
  bool listed = false;
  for (const auto& c : r.Channels) listed = listed || c->Name == "*FTADC 28.0";
  EXPECT_TRUE(listed);
  // The block sits among the box's blocks without disturbing them.
  ExpectPullPhysics(r, 0.0);
}

// The OBD-II source beside the box: the vehicle library on the simulated
// interface and vehicle, four parameters enabled in the user file; each is
// saved as a float channel holding the vehicle's values.
TEST_F(RecordedPull, FourVehicleParametersLoadAsFloatChannels) {
  namespace fs = std::filesystem;
  const std::string bin = TALMIK7_BIN_DIR;
  const std::string driver = bin + "/../sim/obd2obrix/full/libobd2obrix.so";
  fs::create_symlink(bin + "/libArvil.so", dir.File("libArvil.so"));
  fs::create_symlink(driver, dir.File("libobd2obrix.so"));
  fs::create_symlink(bin + "/arvildb.sql", dir.File("arvildb.sql"));
  ::setenv("TALMIK7_VEHICLE_DB_KEY", "arvil-test-key", 1);
  ::setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
  void* sim = ::dlopen(driver.c_str(), RTLD_NOW);
  ASSERT_NE(sim, nullptr);
  auto configure = reinterpret_cast<int (*)(const char*)>(::dlsym(sim, "SimJ2534_Configure"));
  ASSERT_EQ(configure("device dev1 1 1\nvehicle CAN11\necu E8 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n"
                      "answer 01 0C = 41 0C 1A 0B\nanswer 01 0D = 41 0D 50\nanswer 01 05 = 41 05 64\n"
                      "answer 01 11 = 41 11 80\n"),
            0);
  fs::create_directories(dir.File("data/talmik7"));
  WriteFile(dir.File("data/talmik7/Obrix-OBDII.xml"),
            std::string("<Header Type=\"QK\" Version=\"1.0\"><User Name=\"User\"><Chan ParamID=\"1012\"/>"
                        "<Chan ParamID=\"1013\"/><Chan ParamID=\"1005\"/><Chan ParamID=\"1017\"/></User></Header>"));
  SetOption("Checked10", true);
  Dyno(false);
  // The vehicle library waits in real time for the vehicle's answers, and
  // its samples come in real time: the pull takes about two seconds.
  beforeUpdate = [] { std::this_thread::sleep_for(std::chrono::milliseconds(80)); };
  const std::string path = Record(0, 0, 0.0, false);
  TRunData& r = Load(path);
  // RPM in thousands, km/h as feet a second, degrees Celsius, percent; each
  // within the parameter's scaling step. Each name says its source.
  const struct {
    const char* name;
    double value, step;
  } expected[] = {{"*OBD-RPM", 0x1A0B / 4.0 / 1000.0, 0.25 / 1000.0},
                  {"*OBD-VSS", 80 * 0.911344415, 0.911344415},
                  {"*OBD-ECT", 60.0, 1.0},
                  {"*OBD-TP", 128 * 100.0 / 255.0, 100.0 / 255.0}};
  ASSERT_EQ(r.FloatCount(), 4u);
  for (const auto& e : expected) {
    const TFloatData* f = nullptr;
    for (const auto& candidate : r.Floats)
      if (candidate->Name == e.name) f = candidate.get();
    ASSERT_NE(f, nullptr) << e.name;
    std::size_t finite = 0;
    for (float v : f->Values)
      if (std::isfinite(v)) {
        ++finite;
        ASSERT_NEAR(v, e.value, e.step) << e.name;
      }
    EXPECT_GE(finite, 5u) << e.name;
  }
  ::dlclose(sim);
  ::unsetenv("TALMIK7_VEHICLE_DB_KEY");
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
