// The library's exports: the error store, the exports that need the device,
// the capacity rules, the choice of ECU type from the make, and the export
// table of the library file itself.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "VehicleFixture.h"
#include "vehicle/ArvilApi.h"
#include "vehicle/ArvilState.h"
#include "vehicle/ErrorStore.h"

using namespace arvil;
using talmik7::test::VehicleWorld;

namespace {

// A vehicle on 11-bit CAN whose engine controller supports PIDs 05, 0C, 0D, 11.
const char* kCanVehicle =
    "device dev1 10.0.0.1 1\n"
    "vehicle CAN11\n"
    "ecu E8 latency 2\n"
    "answer 01 00 = 41 00 18 00 80 00\n"
    "answer 09 02 = 49 02 01 31 46 54 46 57 31 45 54 35 44 46 41 31 32 33 34 35\n"
    "signal 05 100 20 10000 1\n"
    "signal 0C 8000 4000 10000 2\n"
    "signal 0D 60 40 10000 1\n"
    "signal 11 120 60 10000 1\n";

// Reads the store through the export. The buffer is larger than the 499 characters a stored text
// is cut to, so this helper cuts nothing itself. Reading leaves the text in place, so it can be
// called again in a failure message.
std::string Err() {
  char text[512];
  GetArvilErr(text, sizeof text);
  return text;
}

TEST(ArvilApiTest, EverySuccessfulExportNamesItselfInTheErrorStore) {
  VehicleWorld w(kCanVehicle);
  ASSERT_EQ(w.Open(), kOk);
  EXPECT_EQ(Err(), "No error in Initialize()");
  char text[100];
  int size = sizeof text, count = 10;
  int years[10];
  char* makes[10];
  ParameterInfo params[10];
  std::uint32_t ts = 0;
  char vin[18];
  // The order of the entries matters, because each call runs on the state the earlier ones left:
  // the search is set before GetYear reads it back, the vehicle is set before Connect,
  // GetParameters and ReadVIN run while connected, and Disconnect and Destroy come last. The
  // lambdas capture by reference, so the buffers can be checked after the loop.
  const std::vector<std::pair<std::string, std::function<int()>>> calls = {
      {"SetVehicleSearch", [&] { return SetVehicleSearch("2005", nullptr, nullptr, nullptr, nullptr); }},
      {"GetYear", [&] { return GetYear(text, &size); }},
      {"GetYears",
       [&] {
         // The count goes in as the capacity and comes back as the number of entries, so it is set
         // again before each list call. Otherwise a short list would shrink the capacity of the
         // next one.
         count = 10;
         return GetYears(years, &count);
       }},
      {"GetMakes",
       [&] {
         count = 10;
         return GetMakes(makes, &count);
       }},
      {"SetVehicle", [&] { return SetVehicle("", "", "", "", ""); }},
      {"Connect", [&] { return Connect(0); }},
      {"GetParameters",
       [&] {
         count = 10;
         return GetParameters(params, &count);
       }},
      {"ReadVIN", [&] { return ReadVIN(vin); }},
      {"GetTimestamp", [&] { return GetTimestamp(&ts); }},
      {"Disconnect", [&] { return Disconnect(); }},
      {"Destroy", [&] { return Destroy(); }},
  };
  for (const auto& [name, call] : calls) {
    // A foreign text is stored first, so the check below passes only if the call itself wrote its
    // success text and not if an earlier one was left over.
    SetErrorText("%s", "something else");
    EXPECT_EQ(call(), kOk) << name << ": " << Err();
    EXPECT_EQ(Err(), "No error in " + name + "()");
  }
  // The 17 characters are the ASCII bytes that follow 49 02 01 in the vehicle's answer to 09 02.
  // With the terminating null they fill the 18 bytes of the buffer exactly.
  EXPECT_STREQ(vin, "1FTFW1ET5DFA12345");
  EXPECT_STREQ(text, "2005");
}

TEST(ArvilApiTest, TheErrorStoreIsCopiedAsDataAndCut) {
  // The text is passed as an argument to "%s", so its own percent signs are not read as a format
  // on the way in. The check below covers the way out.
  SetErrorText("%s", "Disk 100%s full %n %d");
  char text[64];
  ASSERT_EQ(GetArvilErr(text, sizeof text), kOk);
  EXPECT_STREQ(text, "Disk 100%s full %n %d") << "a stored '%' is text, never a format";
  // The size counts the terminating null: a size of 1 leaves room for an empty string only, and a
  // size of 5 for the four letters of "Disk".
  ASSERT_EQ(GetArvilErr(text, 1), kOk);
  EXPECT_STREQ(text, "");
  ASSERT_EQ(GetArvilErr(text, 5), kOk);
  EXPECT_STREQ(text, "Disk");
  EXPECT_EQ(GetArvilErr(text, 0), kOk) << "a size of 0 writes nothing";

  // An outside text with format letters reaches the store as it stands, cut to 499.
  const std::string path = "/nonexistent/%s%n%x/" + std::string(600, 'p');
  // No simulated vehicle exists in this test: the database file is checked before a device is
  // needed. The whole message would be 28 + 620 + 1 = 649 characters, so the cut falls inside the
  // run of 'p'.
  EXPECT_EQ(Initialize(0, path.c_str()), kDatabase);
  std::string stored = Err();
  EXPECT_EQ(stored.size(), 499u);
  EXPECT_EQ(stored, ("No read access for dbFile: '" + path + "'").substr(0, 499));
  EXPECT_EQ(Initialize(0, nullptr), kNullArgument);
  EXPECT_EQ(Err(), "Parameter dbFile was NULL");
}

TEST(ArvilApiTest, ALostDeviceAnswersSevenFromEveryExportThatNeedsIt) {
  VehicleWorld w(kCanVehicle);
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(SetVehicle("", "", "", "", ""), kOk);
  ASSERT_EQ(Connect(0), kOk);
  w.sim.SetLost(true);
  std::uint32_t ts = 0;
  // This call is the first to meet the loss. The calls in the table below therefore run on a
  // device already reported lost, and they include Connect and a second GetTimestamp.
  EXPECT_EQ(GetTimestamp(&ts), kDeviceLost);
  EXPECT_EQ(Err(), "The Linqor is now disconnected");

  char text[100];
  int size = 100, count = 10, years[10], chan = 0;
  char* list[10];
  ParameterInfo params[10];
  ChannelSample samples[4];
  unsigned n = 4;
  std::uint16_t codes[4];
  std::uint8_t ncodes = 4;
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"Connect", [&] { return Connect(0); }},
      {"GetYear", [&] { return GetYear(text, &size); }},
      {"GetSubtype", [&] { return GetSubtype(text, &size); }},
      {"SetVehicleSearch", [&] { return SetVehicleSearch("", "", "", "", ""); }},
      {"SetVehicle", [&] { return SetVehicle("", "", "", "", ""); }},
      {"GetYears", [&] { return GetYears(years, &count); }},
      {"GetModels", [&] { return GetModels(list, &count); }},
      {"GetParameters", [&] { return GetParameters(params, &count); }},
      {"CreateChannel", [&] { return CreateChannel(&chan, 102, 0, 16); }},
      {"StartAcq", [&] { return StartAcq(); }},
      {"ReadScalar", [&] { return ReadScalar(102, samples); }},
      {"ReadVector", [&] { return ReadVector(102, samples, &n); }},
      {"GetTimestamp", [&] { return GetTimestamp(&ts); }},
      {"ReadCodes", [&] { return ReadCodes(codes, &ncodes); }},
      {"ClearCodes", [&] { return ClearCodes(); }},
      {"CodeDesc", [&] { return CodeDesc(769, text, 100); }},
      {"ReadVIN", [&] { return ReadVIN(text); }},
  };
  for (const auto& [name, call] : calls) {
    // The result must be the same whatever else the call lacks: no channel was created for
    // ReadScalar and ReadVector, yet they report the lost device and not a bad channel.
    EXPECT_EQ(call(), kDeviceLost) << name;
    EXPECT_EQ(Err(), kLostText) << name;
  }
  // The calls that end a session still succeed after the loss, even though no acquisition was
  // started, so a host can run its normal shutdown.
  EXPECT_EQ(StopAcq(), kOk);
  EXPECT_EQ(Disconnect(), kOk);
  EXPECT_EQ(Destroy(), kOk);
}

TEST(ArvilApiTest, ListsThatDoNotFitReportTheCapacity) {
  VehicleWorld w(kCanVehicle);
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(SetVehicle("", "", "", "", ""), kOk);
  ASSERT_EQ(Connect(0), kOk);
  ParameterInfo params[4];
  // The capacity equals the number of supported parameters, so an exact fit must succeed. One
  // less, as tried below, must fail.
  int count = 4;
  ASSERT_EQ(GetParameters(params, &count), kOk);
  EXPECT_EQ(count, 4);
  EXPECT_STREQ(params[0].Description, "Absolute throttle position") << "in description order";
  EXPECT_EQ(params[1].ParameterID, 101);
  EXPECT_EQ(params[1].Enhanced, 0);
  EXPECT_STREQ(params[1].Acronym, "ECT");
  count = 3;
  EXPECT_EQ(GetParameters(params, &count), kBufferTooSmall);
  // On failure the count keeps the caller's capacity. It does not tell how many entries would be
  // needed.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Err(), "Size was 3. There are more parameters.");
}

TEST(ArvilApiTest, ChannelsAreCreatedForSupportedParametersOnly) {
  VehicleWorld w(kCanVehicle);
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(SetVehicle("", "", "", "", ""), kOk);
  // Without a connection the call fails with another text than for an unknown channel once
  // connected, further below. Both return kInternal, so only the text tells them apart.
  EXPECT_EQ(DestroyChannel(102), kInternal);
  EXPECT_EQ(Err(), "Parameter ChannelID is invalid");
  ASSERT_EQ(Connect(0), kOk);
  int chan = 0;
  ASSERT_EQ(CreateChannel(&chan, 102, 0, 16), kOk) << Err();
  // The channel's ID is the parameter's ID, which is why the reads below pass 102 directly.
  EXPECT_EQ(chan, 102);
  EXPECT_EQ(CreateChannel(&chan, 999, 0, 16), kNotSupported);
  EXPECT_EQ(Err(), "ParamID 999 is not supported on this vehicle");
  ChannelSample s[2];
  unsigned n = 2;
  // Parameter 103 is supported but has no channel. A read reports that as kBadChannel, while
  // DestroyChannel answers kInternal for the same ID.
  EXPECT_EQ(ReadVector(103, s, &n), kBadChannel);
  EXPECT_EQ(Err(), "Invalid ChannelID: 103");
  // The channel exists but no acquisition was started, so its ring is empty. The count is set to
  // 0, so a caller that loops over it touches no stale sample.
  EXPECT_EQ(ReadVector(102, s, &n), kNoData);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(DestroyChannel(103), kInternal);
  EXPECT_EQ(Err(), "There was no channel with an ID: 103");
  EXPECT_EQ(DestroyChannel(102), kOk);
}

TEST(ArvilApiTest, TheLibraryFileExportsItsFunctionsByName) {
  // RTLD_NOW resolves the library's undefined functions while loading, so a missing one fails here
  // and not at a later call. RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded
  // afterwards.
  void* lib = ::dlopen(TALMIK7_BIN_DIR "/libArvil.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  // The lookup uses plain names, so an export that lost its C linkage would have a mangled name
  // and be reported as missing.
  for (const char* name :
       {"Initialize",    "Destroy",         "GetInterfaces", "Connect",    "Disconnect",       "GetYear",
        "GetMake",       "GetModel",        "GetType",       "GetSubtype", "SetVehicleSearch", "SetVehicle",
        "GetYears",      "GetMakes",        "GetModels",     "GetTypes",   "GetSubtypes",      "GetParameters",
        "CreateChannel", "DestroyChannel",  "StartAcq",      "StopAcq",    "ReadScalar",       "ReadVector",
        "GetTimestamp",  "ReadCodes",       "ClearCodes",    "CodeDesc",   "ReadVIN",          "UploadFirmware",
        "GetArvilErr",   "SetDeviceChooser"})
    EXPECT_NE(::dlsym(lib, name), nullptr) << name;
  EXPECT_EQ(::dlsym(lib, "SetErrorText"), nullptr) << "nothing else of the library shows";
  ::dlclose(lib);
}

}  // namespace
