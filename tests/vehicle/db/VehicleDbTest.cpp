// The vehicle database through the library's exports: the vehicle lists under
// a search, the parameters of the chosen vehicle, trouble-code texts, a wrong
// key, and the database the program builds from its SQL source.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ProgramFolder.h"
#include "VehicleFixture.h"
#include "WriteFaults.h"
#include "vehicle/ArvilApi.h"
#include "vehicle/ConfigFiles.h"
#include "vehicle/VehicleDb.h"

using namespace arvil;
using talmik7::test::FixtureDb;
using talmik7::test::VehicleWorld;
using Texts = std::vector<std::string>;

namespace {

const char* kVehicle = "device dev1 1 1\nvehicle CAN11\necu E8 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n";

// The fixture's generic row (1) and five vehicles.
struct Fleet : VehicleWorld {
  Fleet() : VehicleWorld(kVehicle) {
    FixtureDb db(DbPath());
    db.Vehicle(2, "2005", "Ford", "F150", "Truck", "NULL");
    db.Vehicle(3, "2005", "Ford", "Mustang", "Car", "GT");
    db.Vehicle(4, "2007", "GMC", "Sierra", "Truck", "4WD");
    db.Vehicle(5, "2006", "O'Brien", "Special", "Car", "");
    db.Vehicle(6, "2005", "GMC", "Yukon", "SUV", "NULL");
    db.Parameter({201, 2, "MUSTANG_ONLY", "Mustang boost", 0x1234, 2, 2, 0, 0xFFFF, 1, 1, 0, 1, 3});
    db.Parameter({202, 2, std::string(25, 'A'), std::string(250, 'D'), 0x1235, 2, 2, 0, 0xFFFF, 1, 1, 0, 1, 3});
  }
};

Texts List(int (*fn)(char**, int*), int capacity = 20) {
  std::vector<char*> out(static_cast<std::size_t>(capacity) + 1);
  int count = capacity;
  EXPECT_EQ(fn(out.data(), &count), kOk);
  return Texts(out.begin(), out.begin() + count);
}

TEST(VehicleDbTest, TheSearchNarrowsTheListsAndEmptyFieldsMatchAnyChoice) {
  Fleet f;
  ASSERT_EQ(f.Open(), kOk) << f.LastError();
  EXPECT_EQ(List(GetMakes), (Texts{"", "Ford", "GMC", "O'Brien"})) << "no search: every make";
  int years[8], count = 8;
  ASSERT_EQ(GetYears(years, &count), kOk);
  EXPECT_EQ(std::vector<int>(years, years + count), (std::vector<int>{0, 2005, 2006, 2007}));

  struct Case {
    const char* year;
    const char* make;
    const char* subtype;
    Texts models;
  } cases[] = {
      {"2005", "Ford", "", {"", "F150", "Mustang"}},
      {"", "O'Brien", "", {"", "Special"}},          // a quote is only a letter of the make
      {"", "", "GT", {"F150", "Mustang", "Yukon"}},  // the list takes a null subtype for any
      {"1999", "", "", {""}},
      {"2005' OR '1'='1", "", "", {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.year) + "/" + c.make + "/" + c.subtype);
    ASSERT_EQ(SetVehicleSearch(c.year, c.make, "", "", c.subtype), kOk);
    EXPECT_EQ(List(GetModels), c.models);
  }
  std::vector<std::string> binds;
  EXPECT_EQ(VehicleDb::VehicleWhere({"2005", "Ford", "", "", ""}, binds),
            "WHERE (((Vehicles.Year)=? Or (Vehicles.Year)='') AND ((Vehicles.Make)=? Or (Vehicles.Make)='')) ");
  EXPECT_EQ(binds, (Texts{"2005", "Ford"}));
  EXPECT_EQ(VehicleDb::VehicleWhere({"", "", "", "", ""}, binds), "");
}

TEST(VehicleDbTest, ACapacityOfZeroReadsNoRow) {
  Fleet f;
  ASSERT_EQ(f.Open(), kOk);
  EXPECT_TRUE(List(GetMakes, 0).empty());
  int count = 0;
  EXPECT_EQ(GetYears(nullptr, &count), kOk);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(List(GetTypes, 2), (Texts{"", "Car"}));
}

TEST(VehicleDbTest, TheChosenVehicleGetsItsOwnAndTheGenericParametersWithCutTexts) {
  Fleet f;
  ASSERT_EQ(f.Open(), kOk);
  auto params = [&] {
    EXPECT_EQ(Connect(OBD_GENERIC), kOk) << f.LastError();
    ParameterInfo list[10];
    int count = 10;
    EXPECT_EQ(GetParameters(list, &count), kOk);
    return std::vector<ParameterInfo>(list, list + count);
  };
  ASSERT_EQ(SetVehicle("2005", "Ford", "", "", ""), kOk);
  EXPECT_EQ(params().size(), 4u) << "no model chosen: no model's own parameters";
  ASSERT_EQ(SetVehicle("2005", "Ford", "Mustang", "Car", "GT"), kOk);
  auto all = params();
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[4].Acronym, std::string(19, 'A'));
  EXPECT_EQ(all[4].Description, std::string(199, 'D'));
  EXPECT_EQ(all[4].Enhanced, 1);
  EXPECT_STREQ(all[5].Description, "Mustang boost");
}

TEST(VehicleDbTest, TroubleCodeTextsAreLookedUpByTheirValue) {
  Fleet f;
  ASSERT_EQ(f.Open(), kOk);
  char text[64] = "";
  ASSERT_EQ(CodeDesc(0x0301, text, sizeof text), kOk);
  EXPECT_STREQ(text, "Cylinder 1 misfire detected");
  ASSERT_EQ(CodeDesc(0x10301, text, sizeof text), kOk) << "the low 16 bits count";
  EXPECT_STREQ(text, "Cylinder 1 misfire detected");
  ASSERT_EQ(CodeDesc(0x0999, text, sizeof text), kOk);
  EXPECT_STREQ(text, "Unknown");
  ASSERT_EQ(CodeDesc(0x0999, text, 4), kOk);
  EXPECT_STREQ(text, "Unk");
  std::strcpy(text, "untouched");
  EXPECT_EQ(CodeDesc(0x0301, text, 0), kBufferTooSmall);
  EXPECT_STREQ(text, "untouched");
}

TEST(VehicleDbTest, AWrongKeyIsADatabaseErrorAndLaterCallsFailCleanly) {
  Fleet f;
  ::setenv("TALMIK7_VEHICLE_DB_KEY", "not-the-key", 1);
  EXPECT_EQ(f.Open(), kDatabase);
  EXPECT_EQ(f.LastError(), "Database Error: 'file is encrypted or is not a database'");
  ::setenv("TALMIK7_VEHICLE_DB_KEY", talmik7::test::kTestDbKey, 1);
  EXPECT_EQ(f.Open(), kOk) << "and the right one opens it";
  EXPECT_EQ(SetVehicleSearch("2005\"; DROP TABLE Vehicles; --", "", "", "", ""), kOk);
  EXPECT_EQ(List(GetMakes), Texts{""});
  ASSERT_EQ(SetVehicleSearch("", "", "", "", ""), kOk);
  EXPECT_EQ(List(GetMakes).size(), 4u) << "the table is still there";
}

TEST(VehicleDbTest, AFailedQueryClosesTheDatabaseAndLaterCallsSayIt) {
  Fleet f;
  ASSERT_EQ(f.Open(), kOk);
  {
    FixtureDb db(f.DbPath());
    db.Exec("DROP TABLE TroubleCodes;");
  }
  char text[32];
  EXPECT_EQ(CodeDesc(0x0301, text, sizeof text), kDatabase);
  EXPECT_EQ(f.LastError(), "Database Error: 'no such table: TroubleCodes'");
  int count = 4, years[4];
  EXPECT_EQ(GetYears(years, &count), kDatabase);
  EXPECT_EQ(f.LastError(), "Database Error: 'The vehicle database is not open'");
}

TEST(VehicleDbTest, TheProgramBuildsItsDatabaseFromTheSqlSourceOnFirstUse) {
  VehicleWorld w(kVehicle);
  ::unsetenv("TALMIK7_VEHICLE_DB_KEY");
  ::setenv("XDG_DATA_HOME", w.dir.File("data").c_str(), 1);
  talmik7::platform::SetProgramPathOverride(TALMIK7_BIN_DIR "/Talmik7");  // the SQL source
  char path[512];
  ASSERT_EQ(PrepareVehicleDatabase(path, sizeof path), kOk) << w.LastError();
  EXPECT_EQ(std::string(path), w.dir.File("data") + "/talmik7/arvildb.db");
  struct stat st {};
  ASSERT_EQ(::stat(VehicleDbKeyFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the key is the user's alone";
  EXPECT_EQ(PrepareVehicleDatabase(path, 10), kBufferTooSmall);

  talmik7::platform::SetProgramPathOverride(talmik7::test::SimDriver::Folder("full") + "/Talmik7");
  ASSERT_EQ(Initialize(0, path), kOk) << w.LastError();
  ASSERT_EQ(SetVehicle("2012", "Honda", "Civic", "Car", ""), kOk);
  ASSERT_EQ(Connect(OBD_GENERIC), kOk) << w.LastError();
  ParameterInfo list[64];
  int count = 64;
  ASSERT_EQ(GetParameters(list, &count), kOk);
  EXPECT_EQ(count, 40) << "the generic mode $01 parameters fit any vehicle";
  char text[64];
  ASSERT_EQ(CodeDesc(0x0420, text, sizeof text), kOk);
  EXPECT_STREQ(text, "Catalyst system efficiency below threshold (bank 1)");
  // Generic codes a car reports are described (the simulated car's among them).
  const struct {
    unsigned code;
    const char* text;
  } generic[] = {{0x0143, "O2 sensor circuit low voltage (bank 1 sensor 3)"},
                 {0x0196, "Engine oil temperature sensor range/performance problem"},
                 {0x0234, "Engine overboost condition"}};
  for (const auto& g : generic) {
    ASSERT_EQ(CodeDesc(g.code, text, sizeof text), kOk);
    EXPECT_STREQ(text, g.text);
  }
  ::unsetenv("XDG_DATA_HOME");
}

// The key file lost (a new profile, a restored configuration without it): a
// new key is made and the database, newer than its source, is built again
// with it; without the source the error says what to restore.
TEST(VehicleDbTest, ALostKeyRebuildsTheDatabaseFromItsSource) {
  VehicleWorld w(kVehicle);
  ::unsetenv("TALMIK7_VEHICLE_DB_KEY");
  ::setenv("XDG_DATA_HOME", w.dir.File("data").c_str(), 1);
  talmik7::platform::SetProgramPathOverride(TALMIK7_BIN_DIR "/Talmik7");
  char path[512];
  ASSERT_EQ(PrepareVehicleDatabase(path, sizeof path), kOk) << w.LastError();
  std::filesystem::remove(VehicleDbKeyFile());
  ASSERT_EQ(PrepareVehicleDatabase(path, sizeof path), kOk) << w.LastError();
  VehicleDb db;
  EXPECT_EQ(db.Open(path), 0) << w.LastError();
  db.Close();

  // The source gone as well: nothing to build from, and the message says so.
  std::filesystem::remove(VehicleDbKeyFile());
  talmik7::platform::SetProgramPathOverride(w.dir.File("nowhere") + "/Talmik7");
  EXPECT_EQ(PrepareVehicleDatabase(path, sizeof path), kDatabase);
  EXPECT_EQ(w.LastError(), "Database Error: '" + std::string(path) + " cannot be read with the key in " +
                               VehicleDbKeyFile() + "; restore that key file, or " + w.dir.File("nowhere") +
                               "/arvildb.sql so the database can be built again'");
  ::unsetenv("XDG_DATA_HOME");
}

// The database follows the source shipped beside the program: an update
// whose source carries an older file time than the database (a package keeps
// its files' own times), and a database built before the program marked its
// source, are both built again; the same source is not.
TEST(VehicleDbTest, ADatabaseNotBuiltFromTheShippedSourceIsBuiltAgain) {
  VehicleWorld w(kVehicle);
  ::unsetenv("TALMIK7_VEHICLE_DB_KEY");
  ::setenv("XDG_DATA_HOME", w.dir.File("data").c_str(), 1);
  const std::string program = w.dir.File("prog");
  std::filesystem::create_directories(program);
  talmik7::platform::SetProgramPathOverride(program + "/Talmik7");
  const std::string source = program + "/arvildb.sql";
  std::string sql = talmik7::test::ReadText(TALMIK7_BIN_DIR "/arvildb.sql");
  talmik7::test::WriteFile(source, sql);
  const auto codeText = [](const std::string& path) {
    VehicleDb db;
    std::string text;
    EXPECT_EQ(db.Open(path), 0);
    EXPECT_EQ(db.CodeDescription(0x0420, text), 0);
    return text;
  };
  char path[512];
  ASSERT_EQ(PrepareVehicleDatabase(path, sizeof path), kOk) << w.LastError();
  EXPECT_EQ(codeText(path), "Catalyst system efficiency below threshold (bank 1)");
  const auto built = std::filesystem::last_write_time(path);

  // The same source again: the database is kept as it is.
  ASSERT_EQ(PrepareVehicleDatabase(path, sizeof path), kOk) << w.LastError();
  EXPECT_EQ(std::filesystem::last_write_time(path), built);

  // A new source, a day older than the database by its file time.
  const std::string was = "'Catalyst system efficiency below threshold (bank 1)'";
  const std::size_t at = sql.find(was);
  ASSERT_NE(at, std::string::npos);
  sql.replace(at, was.size(), "'Catalyst efficiency below threshold, bank 1'");
  talmik7::test::WriteFile(source, sql);
  std::filesystem::last_write_time(source, built - std::chrono::hours(24));
  ASSERT_EQ(PrepareVehicleDatabase(path, sizeof path), kOk) << w.LastError();
  EXPECT_EQ(codeText(path), "Catalyst efficiency below threshold, bank 1");

  // A database with no mark of its source, as earlier versions built it.
  {
    std::string key, problem;
    ASSERT_TRUE(VehicleDbKey(key, problem)) << problem;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path, &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_key(db, key.data(), static_cast<int>(key.size())), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "DROP TABLE BuiltFromSource; UPDATE TroubleCodes SET Description = 'old' "
                           "WHERE TroubleCode = 1056;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  std::filesystem::last_write_time(path, built + std::chrono::hours(48));
  ASSERT_EQ(PrepareVehicleDatabase(path, sizeof path), kOk) << w.LastError();
  EXPECT_EQ(codeText(path), "Catalyst efficiency below threshold, bank 1");
  ::unsetenv("XDG_DATA_HOME");
}

TEST(VehicleDbTest, AFailedWriteOfTheNewKeyLeavesNoKeyFile) {
  talmik7::test::TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
  ::unsetenv("TALMIK7_VEHICLE_DB_KEY");
  using talmik7::platform::FileOp;
  int faults = 0;
  for (FileOp op : {FileOp::Open, FileOp::Write, FileOp::Fsync, FileOp::Close, FileOp::Rename, FileOp::Fchmod}) {
    std::filesystem::remove_all(ConfigFolder());
    std::string key, problem;
    bool made = false;
    bool fired = false;
    {
      talmik7::test::WriteFaultShim shim(op, 1, talmik7::test::Fault::NoSpace);
      made = VehicleDbKey(key, problem);
      fired = shim.Fired();
    }
    if (!fired) continue;
    ++faults;
    EXPECT_FALSE(made) << static_cast<int>(op);
    EXPECT_NE(problem.find(VehicleDbKeyFile()), std::string::npos) << problem;
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(VehicleDbKeyFile()));
    EXPECT_TRUE(std::filesystem::is_empty(ConfigFolder(), ec)) << "no temporary left";
  }
  EXPECT_GE(faults, 5);
  std::string key, again, problem;
  ASSERT_TRUE(VehicleDbKey(key, problem)) << problem;
  EXPECT_EQ(key.size(), 64u);
  ASSERT_TRUE(VehicleDbKey(again, problem));
  EXPECT_EQ(again, key) << "made once, then read";
}

TEST(VehicleDbTest, ADatabaseThatCannotBeBuiltLeavesNoHalfFile) {
  VehicleWorld w(kVehicle);
  const std::string data = w.dir.File("data");
  std::filesystem::create_directories(data);
  talmik7::test::WriteFile(data + "/talmik7", std::string("a file where the folder should be"));
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  talmik7::platform::SetProgramPathOverride(TALMIK7_BIN_DIR "/Talmik7");
  char path[512];
  EXPECT_EQ(PrepareVehicleDatabase(path, sizeof path), kDatabase);
  EXPECT_EQ(w.LastError().rfind("Database Error: '", 0), 0u) << w.LastError();
  std::filesystem::remove(data + "/talmik7");
  std::filesystem::create_directories(data + "/talmik7");
  EXPECT_EQ(BuildVehicleDb("CREATE TABLE x (a); INSERT INTO nowhere VALUES (1);", data + "/talmik7/bad.db"), kDatabase);
  EXPECT_EQ(w.LastError(), "Database Error: 'no such table: nowhere'");
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(data + "/talmik7", ec)) << "no half database, no temporary";
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
