// Display units: the catalogue, the default set, and the stored selection in
// the registry and in a file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>

#include "ByteIO.h"
#include "Registry.h"
#include "Resource.h"
#include "TempDir.h"
#include "WriteFaults.h"

namespace talmik7 {
namespace {

using platform::Hive;
using platform::Registry;

// Valid for lists that keep the unit with id n at place n, as the default and known lists do. An
// id outside the list makes at throw.
const TUnit& ById(const TUnitList& units, int id) { return *units.at(static_cast<std::size_t>(id)); }

// A registry key holding "Num Units" and "Unit Data" as given.
void StoreRaw(std::int32_t count, const std::vector<std::uint8_t>& data) {
  // Count and bytes are stored without comparing them, so that tests can make them disagree. A
  // failing ASSERT leaves only this helper; the calling test goes on.
  Registry reg(Hive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey(kUnitsKey, true));
  reg.WriteInteger("Num Units", count);
  reg.WriteBinaryData("Unit Data", data.data(), data.size());
}

// One stored unit takes 4 + 4 + 8 + 8 + 32 = 56 bytes, with the name at offset 24. A name of 32
// characters fills its field and leaves no room for a terminating zero.
std::vector<std::uint8_t> Record(std::int32_t type, std::int32_t id, double scale, double offset,
                                 const std::string& name) {
  ByteWriter w;
  w.I32(type);
  w.I32(id);
  w.F64(scale);
  w.F64(offset);
  w.Text(name, 32);
  return w.Take();
}

// The remainder keeps each type within 0 to 12 however large n is, so lists of 257 or 300 records
// can be refused for their count but not for a type.
std::vector<std::uint8_t> Records(int n) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < n; ++i) {
    auto r = Record(i % 13, i, 1.0, 0.0, "Unit " + std::to_string(i));
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

TEST(UnitsTest, DefaultsAreOneUnitPerTypeWithIdEqualToType) {
  TUnitList units;
  LoadKnownUnits(units);  // a list that already holds units is replaced
  LoadDefaultUnits(units);
  ASSERT_EQ(units.size(), 13u);
  const char* names[] = {"NONE",
                         "Time in secs",
                         "Speed in MPH",
                         "Length in ft",
                         "Length in mi",
                         "RPM",
                         "Air/Fuel",
                         "Gear Ratio in RPM/MPH",
                         "Force in lbs",
                         "Power in HP",
                         "Torque in ft-lbs",
                         "Temp in F",
                         "Pressure in In.Hg."};
  for (int i = 0; i < 13; ++i) {
    ASSERT_NE(units[i], nullptr);
    EXPECT_EQ(units[i]->type, i);
    EXPECT_EQ(units[i]->id, i);
    EXPECT_EQ(units[i]->name, names[i]);
    // Building a list leaves the display texts empty; LoadUnitsStrings fills them in a separate
    // step.
    EXPECT_TRUE(units[i]->longName.empty());
    EXPECT_TRUE(units[i]->shortName.empty());
  }
}

TEST(UnitsTest, KnownUnitsConvertFromTheInternalUnits) {
  TUnitList units;
  LoadKnownUnits(units);
  ASSERT_EQ(units.size(), 32u);
  // ById relies on this match of place and id in the cases below.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(units[i]->id, i);

  struct Case {
    int id;
    int type;
    double internal;
    double shown;
  };
  // The shown value is the internal one times the scale plus the offset: 100 degrees Celsius gives
  // 100 * 1.8 + 32 = 212. Speeds are held in feet per second, so 88 becomes about 60 mph, and
  // engine speed in thousands of RPM, so 6.0 is 6000 / 60 = 100 turns per second.
  const Case cases[] = {
      {11, 11, 100.0, 212.0},  // degrees Celsius to Fahrenheit
      {28, 11, 0.0, 273.15},   // to kelvin
      {27, 11, 21.5, 21.5},
      {21, 5, 6.5, 6500.0},  // thousands of RPM to RPM
      {19, 5, 6.5, 65.0},
      {22, 5, 6.0, 100.0},  // to revolutions per second
      {5, 5, 6.5, 6.5},
      {4, 4, 5280.0, 1.0},        // feet to miles
      {18, 4, 5280.0, 1.609344},  // a mile of feet in kilometres
      {13, 1, 5400.0, 1.5},       // seconds to hours
      {1, 1, 12.25, 12.25},
      {2, 2, 88.0, 88.0 * 0.68181818},  // 60 mph
      {15, 2, 100.0, 109.728},
      {16, 2, 10.0, 3.048},
      {17, 3, 10.0, 3.048},
      {25, 9, 100.0, 74.57},
      {30, 9, 100.0, 101.387005},
      {26, 10, 100.0, 135.582},
      {31, 10, 100.0, 13.8255},
      {24, 8, 10.0, 44.4822},
      {29, 12, 29.92, 29.92 * 33.8638833},
      {23, 7, 10.0, 9.1134},
  };
  for (const Case& c : cases) {
    const TUnit& u = ById(units, c.id);
    EXPECT_EQ(u.type, c.type) << u.name;
    // The tolerance is relative for values above 1 and absolute below: 6500 may be off by 6.5e-6,
    // while a shown value of 1 may be off by 1e-9.
    EXPECT_NEAR(u.ToDisplay(c.internal), c.shown, 1e-9 * std::max(1.0, std::fabs(c.shown))) << u.name;
  }
  EXPECT_EQ(ById(units, 30).name, "Pferdestarke (PS)");
  EXPECT_EQ(ById(units, 22).name, "Revolutions per Second");
}

TEST(UnitsTest, RegistryRoundTripKeepsEveryStoredField) {
  TUnitList saved;
  LoadDefaultUnits(saved);
  saved[2]->shortName = "mph";  // text names are not stored
  saved[4]->scale = 5280.0;     // a stored scale is used as stored
  ASSERT_TRUE(SaveUnitsToReg(nullptr, saved));

  // The raw values are read before LoadUnitsFromReg is tried, so a layout change made alike in
  // saving and loading still fails here.
  Registry reg(Hive::CurrentUser);
  ASSERT_TRUE(reg.OpenKeyReadOnly(kUnitsKey));
  EXPECT_EQ(reg.ReadInteger("Num Units"), 13);
  const std::vector<std::uint8_t> data = reg.ReadBinary("Unit Data");
  ASSERT_EQ(data.size(), 13 * kUnitRecordSize);
  ByteReader r(data);
  // Record 11 starts at byte 11 * 56 = 616. Within a record the type is at 0, the id at 4, the
  // scale at 8, the offset at 16 and the name at 24.
  EXPECT_EQ(r.I32At(11 * 56 + 0), 11);
  EXPECT_EQ(r.I32At(11 * 56 + 4), 11);
  EXPECT_EQ(r.F64At(11 * 56 + 8), 1.8);
  EXPECT_EQ(r.F64At(11 * 56 + 16), 32.0);
  EXPECT_EQ(r.TextAt(11 * 56 + 24, 32), "Temp in F");
  // "Temp in F" has nine characters, so its terminating zero is at 24 + 9; the last byte of the
  // name field must be zero as well.
  EXPECT_EQ(r.U8At(11 * 56 + 24 + 9), 0);
  EXPECT_EQ(r.U8At(11 * 56 + 55), 0);

  TUnitList loaded;
  ASSERT_TRUE(LoadUnitsFromReg(nullptr, loaded));
  ASSERT_EQ(loaded.size(), 13u);
  for (std::size_t i = 0; i < 13; ++i) {
    EXPECT_EQ(loaded[i]->type, saved[i]->type);
    EXPECT_EQ(loaded[i]->id, saved[i]->id);
    EXPECT_EQ(loaded[i]->scale, saved[i]->scale);
    EXPECT_EQ(loaded[i]->offset, saved[i]->offset);
    EXPECT_EQ(loaded[i]->name, saved[i]->name);
    // The "mph" given to saved[2] does not come back, so a caller has to load the unit texts again
    // after reading a stored selection.
    EXPECT_TRUE(loaded[i]->shortName.empty());
  }
  EXPECT_EQ(loaded[4]->scale, 5280.0);
}

TEST(UnitsTest, OtherKeysAndAnEmptyKeyName) {
  TUnitList known;
  LoadKnownUnits(known);
  // Saving under another key must leave the default key without a selection, which the first load
  // below checks. That load therefore has to come before the save with an empty key name.
  ASSERT_TRUE(SaveUnitsToReg("\\Software\\Quendal Research Inc.\\Other\\Units", known));
  TUnitList loaded;
  EXPECT_FALSE(LoadUnitsFromReg("", loaded));  // the default key holds nothing yet
  ASSERT_TRUE(LoadUnitsFromReg("\\Software\\Quendal Research Inc.\\Other\\Units", loaded));
  EXPECT_EQ(loaded.size(), 32u);
  ASSERT_TRUE(SaveUnitsToReg("", known));
  // A null name finds what the empty name stored, so both stand for the same default key.
  EXPECT_TRUE(LoadUnitsFromReg(nullptr, loaded));
}

TEST(UnitsTest, MissingKeyOrValueGivesFalseAndAnEmptyList) {
  TUnitList units;
  LoadDefaultUnits(units);
  // When nothing is stored the list is emptied. Stored data that is invalid leaves the list alone,
  // so false by itself does not tell a caller what the list holds.
  EXPECT_FALSE(LoadUnitsFromReg(nullptr, units));
  EXPECT_TRUE(units.empty());

  LoadDefaultUnits(units);
  Registry reg(Hive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey(kUnitsKey, true));
  // Now the key exists, with a count of 0 and no "Unit Data" value; the outcome is the same as for
  // a missing key.
  reg.WriteInteger("Num Units", 0);
  EXPECT_FALSE(LoadUnitsFromReg(nullptr, units));
  EXPECT_TRUE(units.empty());
}

TEST(UnitsTest, StoredDataThatIsNoValidListLeavesTheListAsItWas) {
  struct Case {
    const char* what;
    std::int32_t count;
    std::vector<std::uint8_t> data;
  };
  // Two good records come before the one of type 13. They must not reach the caller's list, so the
  // records have to be checked before the list is replaced.
  std::vector<std::uint8_t> badType = Records(2);
  auto type13 = Record(13, 2, 1.0, 0.0, "x");
  badType.insert(badType.end(), type13.begin(), type13.end());
  auto negative = Record(-1, 0, 1.0, 0.0, "x");
  auto partial = Records(1);
  // 30 of the 56 bytes end the record inside its name, six bytes after the name field begins.
  partial.resize(30);
  const Case cases[] = {
      {"fewer bytes than the count needs", 3, Records(2)},
      {"more bytes than the count needs", 2, Records(3)},
      {"a part of a record", 1, partial},
      {"more than 256 records", 257, Records(257)},
      {"a negative count", -1, Records(1)},
      {"a unit type above 12", 3, badType},
      {"a negative unit type", 1, negative},
  };
  for (const Case& c : cases) {
    StoreRaw(c.count, c.data);
    TUnitList units;
    LoadDefaultUnits(units);
    // Comparing the address of the first unit as well as the size shows that the list still has
    // its own objects, not newly made equal ones.
    const TUnit* first = units[0].get();
    EXPECT_FALSE(LoadUnitsFromReg(nullptr, units)) << c.what;
    ASSERT_EQ(units.size(), 13u) << c.what;
    EXPECT_EQ(units[0].get(), first) << c.what;
  }

  // A value of the wrong kind is no valid list either.
  Registry reg(Hive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey(kUnitsKey, true));
  reg.WriteString("Num Units", "13");
  TUnitList units;
  LoadDefaultUnits(units);
  EXPECT_FALSE(LoadUnitsFromReg(nullptr, units));
  EXPECT_EQ(units.size(), 13u);
}

TEST(UnitsTest, NamesKeepAtMost31CharactersAndAreAlwaysTerminated) {
  TUnitList units;
  LoadDefaultUnits(units);
  units[0]->name = std::string(40, 'n');
  ASSERT_TRUE(SaveUnitsToReg(nullptr, units));
  Registry reg(Hive::CurrentUser);
  ASSERT_TRUE(reg.OpenKeyReadOnly(kUnitsKey));
  // Byte 24 + 31 is the last one of the first record's name field. A zero there means that no more
  // than 31 of the 40 characters were stored.
  EXPECT_EQ(reg.ReadBinary("Unit Data")[24 + 31], 0);

  // A stored name without a terminating zero.
  StoreRaw(1, Record(3, 17, 0.3048, 0.0, std::string(32, 'A')));
  TUnitList loaded;
  ASSERT_TRUE(LoadUnitsFromReg(nullptr, loaded));
  // The name field holds 32 letters and no zero, so loading has to stop by length and keeps 31 of
  // them.
  EXPECT_EQ(loaded[0]->name, std::string(31, 'A'));
  EXPECT_EQ(loaded[0]->id, 17);
}

// Gives each test a TempDir as its current folder, because a null file name means
// SelectedUnits.cfg in the current folder. TearDown goes back to the old folder before dir_ is
// destroyed.
class UnitsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
  }
  void TearDown() override { std::filesystem::current_path(old_); }

  test::TempDir dir_;
  std::filesystem::path old_;
};

TEST_F(UnitsFileTest, RoundTripThroughTheDefaultFileInTheCurrentFolder) {
  TUnitList known;
  LoadKnownUnits(known);
  ASSERT_TRUE(SaveUnitsToFile(nullptr, known));
  const std::vector<std::uint8_t> bytes = test::ReadFile(dir_.File("SelectedUnits.cfg"));
  // The file is a four-byte count followed by records of the same layout as in the registry: 4 +
  // 32 * 56 = 1796 bytes.
  ASSERT_EQ(bytes.size(), 4 + 32 * kUnitRecordSize);
  ByteReader r(bytes);
  EXPECT_EQ(r.U32At(0), 32u);
  // Record 28 starts at 4 + 28 * 56 = 1572. It is a temperature unit whose offset is 273.15, so a
  // record shifted by the count field would show here.
  EXPECT_EQ(r.I32At(4 + 28 * 56), 11);
  EXPECT_EQ(r.F64At(4 + 28 * 56 + 16), 273.15);
  EXPECT_EQ(r.TextAt(4 + 28 * 56 + 24, 32), "Temp in K");

  TUnitList loaded;
  ASSERT_TRUE(LoadUnitsFromFile(nullptr, loaded));
  ASSERT_EQ(loaded.size(), 32u);
  for (std::size_t i = 0; i < 32; ++i) {
    EXPECT_EQ(loaded[i]->type, known[i]->type);
    EXPECT_EQ(loaded[i]->scale, known[i]->scale);
    EXPECT_EQ(loaded[i]->name, known[i]->name);
  }
}

TEST_F(UnitsFileTest, AnIncompleteOrInvalidFileChangesNothing) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // Puts any count before any records, so the two can disagree.
  auto withCount = [](std::uint32_t count, const std::vector<std::uint8_t>& records) {
    ByteWriter w;
    w.U32(count);
    w.Bytes(records);
    return w.Take();
  };
  const Case cases[] = {
      {"count 3 with two records", withCount(3, Records(2))},
      {"a cut count", {3, 0}},
      {"an empty file", {}},
      {"more than 256 records", withCount(300, Records(300))},
      {"a unit type above 12", withCount(1, Record(13, 0, 1.0, 0.0, "x"))},
  };
  for (const Case& c : cases) {
    test::WriteFile(dir_.File("units.cfg"), c.bytes);
    TUnitList units;
    LoadDefaultUnits(units);
    EXPECT_FALSE(LoadUnitsFromFile(dir_.File("units.cfg").c_str(), units)) << c.what;
    ASSERT_EQ(units.size(), 13u) << c.what;
    // The size alone would also fit a list whose units had been moved out and left null.
    for (const auto& u : units) EXPECT_NE(u, nullptr) << c.what;
  }

  TUnitList units;
  LoadDefaultUnits(units);
  // A missing file keeps the list as it was, whereas a missing registry key empties it.
  EXPECT_FALSE(LoadUnitsFromFile(dir_.File("missing.cfg").c_str(), units));
  EXPECT_EQ(units.size(), 13u);

  // Trailing bytes after the counted records are not read.
  test::WriteFile(dir_.File("units.cfg"), withCount(2, Records(3)));
  // The registry loader refuses surplus bytes; the file loader goes by the count and accepts them.
  EXPECT_TRUE(LoadUnitsFromFile(dir_.File("units.cfg").c_str(), units));
  EXPECT_EQ(units.size(), 2u);
}

TEST_F(UnitsFileTest, AFileThatCannotBeCreatedGivesFalse) {
  TUnitList units;
  LoadDefaultUnits(units);
  EXPECT_FALSE(SaveUnitsToFile(dir_.Path().c_str(), units));  // a folder
  EXPECT_FALSE(SaveUnitsToFile(dir_.File("no/such/folder.cfg").c_str(), units));
  // Writes to this device fail for lack of space although opening it works, so the failed write
  // itself has to be reported. The check skips systems that lack the device or deny writing to it.
  if (::access("/dev/full", W_OK) == 0) {
    EXPECT_FALSE(SaveUnitsToFile("/dev/full", units));  // a full device: short write
  }
}

// Runs body in a child process whose files cannot grow past maxBytes (as on
// a full disk); its result, or -1 when the child failed.
int InChildWithFileLimit(const std::function<bool()>& body, rlim_t maxBytes) {
  // The limit applies to a whole process, so it is set in a child and the test process keeps its
  // own.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit returns an error; by default the signal would
    // end the child before the save could return false.
    const rlimit limit{maxBytes, maxBytes};
    // _exit leaves out the exit handlers and buffered output copied from the parent. Status 2
    // keeps a failed setup apart from the results 0 and 1.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    ::_exit(body() ? 1 : 0);
  }
  int status = 0;
  // A child ended by a signal has no exit status. It gives -1, which cannot be taken for the 0 of
  // a save that returned false.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(UnitsFileTest, ASaveThatRunsOutOfSpaceKeepsTheOldFileWhole) {
  TUnitList few, many;
  LoadDefaultUnits(few);
  // Two units make a file of 4 + 2 * 56 = 116 bytes, within the limit of 300 used below, while the
  // 32 known units need 1796.
  few.resize(2);
  LoadKnownUnits(many);
  const std::string path = dir_.File("units.cfg");
  ASSERT_TRUE(SaveUnitsToFile(path.c_str(), few));
  const std::vector<std::uint8_t> before = test::ReadFile(path);
  // The expected 0 means that the save ran in the child and returned false; the old file is then
  // compared byte for byte.
  EXPECT_EQ(InChildWithFileLimit([&] { return SaveUnitsToFile(path.c_str(), many); }, 300), 0);
  EXPECT_EQ(test::ReadFile(path), before);
  TUnitList loaded;
  ASSERT_TRUE(LoadUnitsFromFile(path.c_str(), loaded));
  EXPECT_EQ(loaded.size(), 2u);
}

TEST_F(UnitsFileTest, EveryFaultOfAFileSaveLeavesTheOldFileOrTheNewOne) {
  TUnitList oldUnits, newUnits;
  LoadDefaultUnits(oldUnits);
  LoadKnownUnits(newUnits);
  test::WriteFaultWalk walk;
  walk.target = dir_.File("units.cfg");
  walk.setUp = [&] { ASSERT_TRUE(SaveUnitsToFile(walk.target.c_str(), oldUnits)); };
  walk.operation = [&] { return SaveUnitsToFile(walk.target.c_str(), newUnits); };
  // Either outcome of a fault is accepted as long as the file loads and has 13 units or 32, the
  // sizes of the old and the new list.
  walk.afterwards = [&](bool isNew) {
    TUnitList loaded;
    ASSERT_TRUE(LoadUnitsFromFile(walk.target.c_str(), loaded));
    EXPECT_EQ(loaded.size(), isNew ? newUnits.size() : oldUnits.size());
  };
  EXPECT_GT(walk.Run(), 8);
}

TEST(UnitsTest, EveryFaultOfASaveLeavesTheOldSelectionOrTheNewOne) {
  // Count and records are stored together: a fault between them must not
  // leave a count that disagrees with the records.
  TUnitList oldUnits, newUnits;
  LoadDefaultUnits(oldUnits);
  LoadKnownUnits(newUnits);
  test::WriteFaultWalk walk;
  walk.target = Registry::HiveFile(Hive::CurrentUser);
  walk.allowedExtras = {"CurrentUser.reg.lock"};
  walk.setUp = [&] {
    // Removing the hive file first leaves the old units as the only stored selection before the
    // operation runs.
    std::filesystem::remove(walk.target);
    ASSERT_TRUE(SaveUnitsToReg(nullptr, oldUnits));
  };
  walk.operation = [&] { return SaveUnitsToReg(nullptr, newUnits); };
  walk.afterwards = [&](bool isNew) {
    TUnitList loaded;
    // Loading refuses a count that does not fit the size of the records, so a mixture such as
    // count 32 with 13 records fails here.
    ASSERT_TRUE(LoadUnitsFromReg(nullptr, loaded));
    EXPECT_EQ(loaded.size(), isNew ? newUnits.size() : oldUnits.size());
  };
  EXPECT_GT(walk.Run(), 8);
}

}  // namespace
}  // namespace talmik7
