// Settings of the library and the analog tables stored with a type their
// reader cannot use: each reads as its default, nothing throws.
#include <functional>
#include <string>
#include <variant>

#include "AnalogChannel.h"
#include "DiveFixture.h"
#include "obd/ArvilInterface.h"
#include "obd/ChannelFilter.h"
#include "tuner/DPAcqSysType.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

using Stored = std::variant<std::int32_t, double, std::string>;

// One row of the table. The key and the read are callables, so the reader runs only after Store
// has put the wrongly typed value in place.
struct WrongTypeCase {
  const char* what;
  std::function<std::string()> key;
  const char* name;
  // The alternative held here picks the registry type: a literal 7 is stored as an integer, 1.0 as
  // a float, a string as text.
  Stored value;
  // What the reader makes of the settings, as text.
  std::function<std::string()> read;
  // Compared as text, so numbers must be spelled as std::to_string spells them: 29.4f becomes
  // "29.400000", not "29.4".
  std::string expected;
};

std::string Text(bool b) { return b ? "true" : "false"; }

BrakeOptions Brake() {
  BrakeOptions o;
  ReadBrakeOptions(o);
  return o;
}

std::string AnalogKey() { return "\\Software\\Quendal Research Inc.\\Talmik7\\Analog"; }

// Joins the load result and the point count, so "false 0" demands both a refused load and an empty
// table.
std::string AnalogTable() {
  AnalogChannel c;
  const bool read = c.LoadFromRegistry(AnalogKey(), "A0");
  return Text(read) + " " + std::to_string(c.GetCount());
}

class WrongTypedSettingsTest : public DiveTest {
 protected:
  // A failed ASSERT leaves only this function; the calling test goes on with its row.
  static void Store(const std::string& key, const std::string& name, const Stored& value) {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    if (const auto* i = std::get_if<std::int32_t>(&value))
      reg.WriteInteger(name, *i);
    else if (const auto* d = std::get_if<double>(&value))
      reg.WriteFloat(name, *d);
    else
      reg.WriteString(name, std::get<std::string>(value));
    reg.CloseKey();
  }
  // Bit 0x20 of the result is tolerated and every other bit fails: 0x20 passes, 0x21 leaves 1.
  void Connect() {
    WriteConfig();
    ASSERT_EQ(CardCheck(&run) & ~0x20, 0);
  }
};

TEST_F(WrongTypedSettingsTest, AValueOfAnotherTypeReadsAsItsDefault) {
  // This local shares its name with the namespace. A name before :: is looked up among namespaces
  // and types only, so obd::ChannelPageSettings below still resolves.
  const std::string obd = obd::kOptionsKey;
  // Several values would show up if they were converted instead of refused: "Advanced Braking"
  // holds 1.0 but must read false, "UseDefaultPath" holds 0.0 but must read true.
  const WrongTypeCase cases[] = {
      {"brake: integral count as text", GetLibraryRegKey, "Integral Count", std::string("four"),
       [] { return std::to_string(Brake().integralCount); }, "4"},
      {"brake: advanced braking as a float", GetLibraryRegKey, "Advanced Braking", 1.0,
       [] { return Text(Brake().advancedBraking); }, "false"},
      {"brake: threshold as a float", GetLibraryRegKey, "BrakingThresholdI", 31.5,
       [] { return std::to_string(Brake().brakingThreshold); }, std::to_string(29.4f)},
      {"brake: IB limit as text", GetLibraryRegKey, "IB Limit", std::string("25"),
       [] { return std::to_string(Brake().ibLimit); }, "25"},
      {"channel page: filter name as an integer", [obd] { return obd; }, "FilterName", 7,
       [] { return obd::ChannelPageSettings::Load().filter.name; }, ""},
      {"channel page: autosave as text", [obd] { return obd; }, "Autosave", std::string("no"),
       [] { return Text(obd::ChannelPageSettings::Load().autosave); }, "true"},
      {"channel page: default path as a float", [obd] { return obd; }, "UseDefaultPath", 0.0,
       [] { return Text(obd::ChannelPageSettings::Load().useDefaultPath); }, "true"},
      {"analog table: header as text", AnalogKey, "A0Header", std::string("header"), AnalogTable, "false 0"},
      {"analog table: header as an integer", AnalogKey, "A0Header", 3, AnalogTable, "false 0"},
      {"tuner: port as text", [] { return DPAcqSysType(nullptr).GetRegistryKey(); }, DPAcqSysType::kPortValue,
       std::string("com3"), [] { return std::to_string(DPAcqSysType(nullptr).Port()); }, "0"},
  };
  for (const WrongTypeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Store(c.key(), c.name, c.value);
    // Declared outside the macro so that it outlives the guarded statement; after a throw it stays
    // empty.
    std::string got;
    EXPECT_NO_THROW(got = c.read());
    EXPECT_EQ(got, c.expected);
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(c.key(), false));
    // Rows share keys, and two even share "A0Header", so a value left behind would reach the reads
    // of later rows.
    reg.DeleteValue(c.name);
    reg.CloseKey();
  }
}

// One wrong type discards its valid neighbours too: the stored 10.0 for "Stoic" and 35 for the
// differential are both dropped for defaults.
TEST_F(WrongTypedSettingsTest, AWrongTypeInTheRunOptionsLeavesTheAirFuelDefaultsAndRepairsTheDifferential) {
  StandardDyno();
  Connect();
  SetOption("Stoic", 10.0);
  SetOption("MinAirFuel", std::string("lean"));
  SetOption("Speed Differential", 35);
  ASSERT_EQ(ResetRun(&run), 0);
  EXPECT_DOUBLE_EQ(State().options.stoic, 14.7);
  EXPECT_DOUBLE_EQ(State().options.minAirFuel, 10.0);
  // The fallback in memory is 29.4, while the registry gets the whole number 29.
  EXPECT_FLOAT_EQ(State().options.speedDifferential, 29.4f);
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(GetLibraryRegKey(), false));
  EXPECT_EQ(reg.ReadInteger("Speed Differential"), 29);
  EXPECT_EQ(reg.ReadString("MinAirFuel"), "lean");  // only the differential is put back

  // The key never stored: the stored defaults are read and written.
  reg.CloseKey();
  ASSERT_TRUE(reg.DeleteKey(GetLibraryRegKey()));
  reg.Flush();
  ASSERT_EQ(ResetRun(&run), 0);
  // With the key absent the differential comes out as 29.0, the integer default, not the 29.4 that
  // a wrong type leaves.
  EXPECT_FLOAT_EQ(State().options.speedDifferential, 29.0f);
  EXPECT_DOUBLE_EQ(State().options.stoic, 14.7);
  ASSERT_TRUE(reg.OpenKey(GetLibraryRegKey(), false));
  EXPECT_DOUBLE_EQ(reg.ReadFloat("Stoic"), 14.7);
}

}  // namespace
