// Parameters streamed from simulated vehicles into channel rings through the
// library's two threads: merged requests, several ECUs, negative answers, a
// lost device, and every sample's value against the vehicle's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "TimeBudget.h"
#include "VehicleFixture.h"
#include "WaitUntil.h"
#include "vehicle/ArvilApi.h"

using namespace arvil;
using talmik7::test::FixtureDb;
using talmik7::test::VehicleWorld;

namespace {

std::vector<ChannelSample> Drain(int channel) {
  std::vector<ChannelSample> all;
  for (;;) {
    ChannelSample batch[64];
    unsigned n = 64;
    int rc = ReadVector(channel, batch, &n);
    if (rc == kNoData) return all;
    EXPECT_EQ(rc, kOk);
    if (rc != kOk) return all;
    all.insert(all.end(), batch, batch + n);
  }
}

// Acquires until the vehicle has been sent `requests` requests (a busy
// machine sends them later, never fewer) and returns how long it really took
// from start to stop.
std::chrono::milliseconds AcquireUntil(VehicleWorld& w, std::size_t requests) {
  const std::size_t before = w.sim.Captured("write").size();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(StartAcq(), kOk);
  EXPECT_TRUE(talmik7::test::WaitUntil([&] { return w.sim.Captured("write").size() >= before + requests; }));
  EXPECT_EQ(StopAcq(), kOk);
  char text[64];
  GetArvilErr(text, sizeof text);
  EXPECT_STREQ(text, "No error in StopAcq()");
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// What a stalled machine may add to the requests of an acquisition: the
// support check at the start is asked again when its answer came too late
// (up to three times in all), and a request whose answer has not come within
// the acquisition's wait for a request group is sent again.
constexpr std::size_t kSupportCheckTries = 3;
constexpr std::chrono::milliseconds kAnswerWait{500};
// The fixture ECU's latency: no answer comes sooner.
constexpr std::chrono::milliseconds kLatency{3};

// A second parameter on PID 0C (the fixture's RPM is 102): raw counts.
void AddRawRpm(VehicleWorld& w) {
  FixtureDb db(w.DbPath());
  db.Parameter({110, 0, "RPM_RAW", "Engine speed counts", 0x0C, 1, 2, 0, 0xFFFF, 1, 1, 0, 1, 1});
}

TEST(AcquisitionTest, ParametersOfOnePidShareOneRequestAndEachGetsEveryAnswer) {
  VehicleWorld w(
      "device dev1 1 1\nvehicle CAN11\necu E8 latency 3\nanswer 01 00 = 41 00 BE 3F B8 13\n"
      "answer 01 0C = 41 0C 1A 0B\n");
  AddRawRpm(w);
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  int a = 0, b = 0;
  ASSERT_EQ(CreateChannel(&a, 102, 0, 1024), kOk) << w.LastError();
  ASSERT_EQ(CreateChannel(&b, 110, 0, 1024), kOk) << w.LastError();
  w.sim.ClearCapture();
  const auto took = AcquireUntil(w, 8);
  auto rpm = Drain(102), raw = Drain(110);
  auto writes = w.sim.Captured("write");
  EXPECT_TRUE(std::all_of(writes.begin(), writes.end(),
                          [](const std::string& l) { return l == "write 6 0x40 : 00 00 07 DF 01 0C"; }));
  ASSERT_GE(rpm.size(), 4u);
  EXPECT_EQ(rpm.size(), raw.size());
  // StartAcq's support check asks once (up to three times when its answer
  // came late); then one request per answer (the next waits for the ECU),
  // the last one possibly unanswered at the stop and the one before it
  // answered as the stop came (its answer dropped). A poller that did not
  // wait would send several times as many, one that asked per parameter
  // twice as many. One answer read by both parameters' matchers once also
  // counted for the next request, which then went out before its own answer
  // came: on a busy processor hundreds more requests than the ECU's latency
  // allows, each still answered.
  EXPECT_GE(writes.size(), rpm.size() + 1);
  EXPECT_LE(writes.size(), rpm.size() + kSupportCheckTries + 2 + static_cast<std::size_t>(took / kAnswerWait))
      << took.count() << " ms";
  EXPECT_LE(writes.size(), static_cast<std::size_t>(took / kLatency) + kSupportCheckTries + 2)
      << "requests " << writes.size() << " in " << took.count() << " ms, one answer takes " << kLatency.count()
      << " ms";
  EXPECT_DOUBLE_EQ(rpm[0].Value, 1666.75);
  EXPECT_DOUBLE_EQ(raw[0].Value, 0x1A0B);
  EXPECT_EQ(rpm[0].Timestamp, raw[0].Timestamp);
}

TEST(AcquisitionTest, ARequestAnsweredByTwoEcusWaitsForBoth) {
  VehicleWorld w(
      "device dev1 1 1\nvehicle CAN11\n"
      "ecu E8 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\nanswer 01 0C = 41 0C 10 00\n"
      "ecu E9 latency 40\nanswer 01 0C = 41 0C 20 00\n");
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  int a = 0;
  ASSERT_EQ(CreateChannel(&a, 102, 0, 1024), kOk);
  w.sim.ClearCapture();
  const auto took = AcquireUntil(w, 5);
  auto samples = Drain(102);
  const auto requests = w.sim.Captured("write").size();
  EXPECT_GE(requests, 5u);
  // Each request waits at least 40 ms for the slow ECU: no more begin in
  // the time than that allows, after StartAcq's support check.
  EXPECT_LE(requests, static_cast<std::size_t>(took / std::chrono::milliseconds(40)) + 2)
      << requests << " requests in " << took.count() << " ms, each waiting at least 40 ms for the slow ECU";
  auto slow = std::count_if(samples.begin(), samples.end(), [](const ChannelSample& s) { return s.Value == 2048; });
  auto fast = std::count_if(samples.begin(), samples.end(), [](const ChannelSample& s) { return s.Value == 1024; });
  EXPECT_NEAR(static_cast<double>(fast), static_cast<double>(requests - 1), 1.0) << "after StartAcq's support check";
  EXPECT_NEAR(static_cast<double>(slow), static_cast<double>(fast), 1.0);
}

TEST(AcquisitionTest, NegativeAnswersGiveNoSampleAndUnansweredParametersAreNotPolled) {
  VehicleWorld w(
      "device dev1 1 1\nvehicle CAN11\necu E8 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n"
      "answer 01 0D = 7F 01 12 | 41 0D 50\nanswer 01 05 = 41 05 64\n");
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  int c = 0;
  ASSERT_EQ(CreateChannel(&c, 103, 0, 1024), kOk);
  ASSERT_EQ(CreateChannel(&c, 101, 0, 1024), kOk);
  EXPECT_EQ(CreateChannel(&c, 104, 0, 1024), kNotSupported);
  EXPECT_EQ(w.LastError(), "No ECUs responded to this parameter");
  AcquireUntil(w, 4);
  auto speed = Drain(103), ect = Drain(101);
  ASSERT_FALSE(speed.empty());
  EXPECT_TRUE(std::all_of(speed.begin(), speed.end(), [](const ChannelSample& s) { return s.Value == 0x50; }));
  EXPECT_TRUE(std::all_of(ect.begin(), ect.end(), [](const ChannelSample& s) { return s.Value == 60; }));
  ChannelSample newest{};
  EXPECT_EQ(ReadScalar(101, &newest), kNoData);
}

TEST(AcquisitionTest, ALostDeviceEndsReadingAndStopAcqStillReturns) {
  VehicleWorld w(
      "device dev1 1 1\nvehicle CAN11\necu E8 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n"
      "answer 01 0C = 41 0C 1A 0B\n");
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(Connect(0), kOk);
  int c = 0;
  ASSERT_EQ(CreateChannel(&c, 102, 0, 64), kOk);
  ASSERT_EQ(StartAcq(), kOk);
  ChannelSample s{};
  int rc = kNoData;
  talmik7::test::WaitUntil([&] { return (rc = ReadScalar(102, &s)) != kNoData; });
  EXPECT_EQ(rc, kOk);
  EXPECT_DOUBLE_EQ(s.Value, 1666.75);
  EXPECT_EQ(DestroyChannel(102), kInternal) << "not while its samples are being written";
  w.sim.SetLost(true);
  // The samples read before the loss are taken first.
  int read = kOk;
  talmik7::test::WaitUntil([&] {
    unsigned n = 4;
    ChannelSample batch[4];
    read = ReadVector(102, batch, &n);
    return read != kOk && read != kNoData;
  });
  EXPECT_EQ(read, kDeviceLost);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(StopAcq(), kOk);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, talmik7::test::Budget(std::chrono::seconds(1)));
  EXPECT_EQ(DestroyChannel(102), kOk);
}

// Ten generic parameters, each a signal of the simulated vehicle.
const char* kTenSignals =
    "device dev1 1 1\nvehicle CAN11\necu E8 latency 4\nanswer 01 00 = 41 00 BE 3F B8 13\n"
    "signal 04 120 100 2300 1\nsignal 05 110 20 9000 1\nsignal 0B 60 40 1700 1\nsignal 0C 12000 10000 4000 2\n"
    "signal 0D 100 90 7000 1\nsignal 0E 128 60 1300 1\nsignal 0F 60 20 11000 1\nsignal 10 5000 4000 2900 2\n"
    "signal 11 120 110 1900 1\nsignal 2F 150 60 13000 1\n";

TEST(AcquisitionTest, TenParametersStreamForTenSecondsWithTheVehiclesValues) {
  VehicleWorld w(kTenSignals);
  {
    FixtureDb db(w.DbPath());
    db.Parameter({105, 50, "LOAD_PCT", "Calculated engine load", 0x04, 1, 1, 0, 0xFF, 100, 255, 0, 1, 1});
    db.Parameter({106, 39, "MAP", "Intake manifold absolute pressure", 0x0B, 1, 1, 0, 0xFF, 1, 1, 0, 1, 1});
    db.Parameter({107, 55, "SPARKADV", "Timing advance", 0x0E, 1, 1, 0, 0xFF, 1, 2, -64, 1, 1});
    db.Parameter({108, 31, "IAT", "Intake air temperature", 0x0F, 1, 1, 0, 0xFF, 1, 1, -40, 1, 1});
    db.Parameter({109, 52, "MAF", "Air flow rate", 0x10, 1, 2, 0, 0xFFFF, 1, 100, 0, 1, 1});
    db.Parameter({111, 50, "FLI", "Fuel tank level input", 0x2F, 1, 1, 0, 0xFF, 100, 255, 0, 1, 1});
  }
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  ParameterInfo params[16];
  int count = 16;
  ASSERT_EQ(GetParameters(params, &count), kOk);
  ASSERT_EQ(count, 10);
  for (int i = 0; i < count; ++i) {
    int c = 0;
    ASSERT_EQ(CreateChannel(&c, params[i].ParameterID, 0, 1024), kOk) << w.LastError();
  }
  struct Scaling {
    std::uint8_t pid;
    double mnum, mden, bnum;
  };
  const std::map<int, Scaling> scaling = {
      {101, {0x05, 1, 1, -40}},   {102, {0x0C, 1, 4, 0}},    {103, {0x0D, 1, 1, 0}},   {104, {0x11, 100, 255, 0}},
      {105, {0x04, 100, 255, 0}}, {106, {0x0B, 1, 1, 0}},    {107, {0x0E, 1, 2, -64}}, {108, {0x0F, 1, 1, -40}},
      {109, {0x10, 1, 100, 0}},   {111, {0x2F, 100, 255, 0}}};
  ASSERT_EQ(StartAcq(), kOk);
  std::map<int, std::vector<ChannelSample>> got;
  for (int tick = 0; tick < 100; ++tick) {  // the host reads every 100 ms, as the acquisition library does
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const auto& [id, s] : scaling) {
      auto batch = Drain(id);
      got[id].insert(got[id].end(), batch.begin(), batch.end());
    }
  }
  ASSERT_EQ(StopAcq(), kOk);
  for (const auto& [id, s] : scaling) {
    SCOPED_TRACE(id);
    const auto& samples = got[id];
    EXPECT_GE(samples.size(), 5u) << "every parameter answered through the run";
    const double step = s.mnum / s.mden;
    for (const auto& sample : samples) {
      const double expected = w.sim.SignalRaw(s.pid, sample.Timestamp) * step + s.bnum;
      ASSERT_NEAR(sample.Value, expected, step / 2 + 1e-9) << "at " << sample.Timestamp;
    }
    for (std::size_t i = 1; i < samples.size(); ++i)
      ASSERT_LT(samples[i].Timestamp - samples[i - 1].Timestamp, 1000000u) << "in order";
  }
}

TEST(AcquisitionTest, ASupportCheckTheDriverFailsMakesStartAcqFailInsteadOfDroppingTheParameter) {
  VehicleWorld w(
      "device dev1 1 1\nvehicle CAN11\necu E8 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n"
      "answer 01 0C = 41 0C 1A 0B\n");
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  int a = 0;
  ASSERT_EQ(CreateChannel(&a, 102, 0, 1024), kOk) << w.LastError();
  w.sim.ClearCapture();
  w.sim.SetLost(true);
  EXPECT_NE(StartAcq(), kOk);
  EXPECT_NE(w.LastError().find("PassThru error"), std::string::npos) << w.LastError();
  w.sim.SetLost(false);
}

// Requests a second of one parameter on each kind of bus: as fast as the
// ECU answers on CAN and J1850, the K-line's 55 ms pause after each answer.
TEST(AcquisitionTest, RequestsFollowTheBusPaceNotTheDriverReads) {
  const struct {
    const char* vehicle;
    double atLeast, atMost;  // requests a second
  } cases[] = {
      {"vehicle CAN11\necu E8 latency 5\n", 100, 1000},
      {"vehicle J1850VPW\necu 10 latency 5\n", 100, 1000},
      {"vehicle ISO9141\necu 10 latency 5\n", 10, 1000.0 / (55 + 5) + 1},
      {"vehicle ISO14230\necu 10 latency 5\n", 10, 1000.0 / (55 + 5) + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vehicle);
    VehicleWorld w(std::string("device dev1 1 1\n") + c.vehicle +
                   "answer 01 00 = 41 00 BE 3F B8 13\nanswer 01 0C = 41 0C 1A 0B\n");
    ASSERT_EQ(w.Open(), kOk);
    ASSERT_EQ(Connect(0), kOk) << w.LastError();
    int a = 0;
    ASSERT_EQ(CreateChannel(&a, 102, 0, 1024), kOk) << w.LastError();
    ASSERT_EQ(StartAcq(), kOk);
    w.sim.ClearCapture();
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto requests = w.sim.Captured("write").size();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    ASSERT_EQ(StopAcq(), kOk);
    const double rate = static_cast<double>(requests) / seconds;
    // A starved poller sends fewer, never more: on shared cores a fifth of
    // the pace still tells CAN's and J1850's from one request a driver read
    // (ten a second).
    EXPECT_GE(rate, talmik7::test::CoresShared() ? c.atLeast / 5 : c.atLeast);
    EXPECT_LE(rate, c.atMost);
  }
}

}  // namespace
