// Unit and channel names of a run data set.
#include <gtest/gtest.h>

#include "Graphinfo.h"
#include "Resource.h"

namespace talmik7 {
namespace {

// Each test starts from the default units with their language 1033 texts loaded, then adds the
// runs and distinct channels it needs. DistinctUnits holds plain pointers to objects owned
// elsewhere, so a unit named by Distinct must stay in data_.Units until the strings have been
// loaded.
class DataSetStringsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLangOffset(1033);
    LoadDefaultUnits(data_.Units);
    ASSERT_TRUE(LoadUnitsStrings(&data_));
  }

  // A run with float blocks of the given ids and names.
  void AddRun(std::vector<std::pair<std::uint32_t, std::string>> floats) {
    // The value returned by AddFloatData serves as the index of the new block in this run's
    // Floats.
    auto run = std::make_unique<TRunData>();
    for (auto& [id, name] : floats) {
      std::uint32_t k = run->AddFloatData(0);
      run->Floats[k]->Id = ChannelId(id);
      run->Floats[k]->Name = name;
    }
    data_.Runs.push_back(std::move(run));
  }

  // Both arrays grow together because entry i of one belongs to entry i of the other. A unit type
  // works as an index here since the default list keeps type n at place n.
  void Distinct(std::uint32_t id, int unitType) {
    data_.DistinctIds.push_back(ChannelId(id));
    data_.DistinctUnits.push_back(data_.Units[unitType].get());
  }

  TDllData data_;
};

TEST_F(DataSetStringsTest, UnitNamesFollowTheUnitIdInTheCurrentLanguage) {
  EXPECT_EQ(data_.Units[2]->longName, "Speed");
  EXPECT_EQ(data_.Units[2]->shortName, "mph");
  EXPECT_EQ(data_.Units[11]->shortName, "\u00b0F");
  EXPECT_EQ(data_.Units[0]->shortName, " ");

  // A unit of type 2 with id 15 takes the texts of id 15.
  LoadKnownUnits(data_.Units);
  // Ids 0 to 15 remain. The last one has type 2, so a lookup by type would give "mph" where id 15
  // has to give "km/hr".
  data_.Units.erase(data_.Units.begin() + 16, data_.Units.end());
  ASSERT_TRUE(LoadUnitsStrings(&data_));
  EXPECT_EQ(data_.Units[15]->type, 2);
  EXPECT_EQ(data_.Units[15]->longName, "Speed");
  EXPECT_EQ(data_.Units[15]->shortName, "km/hr");

  data_.Units.clear();
  EXPECT_FALSE(LoadUnitsStrings(&data_));
  EXPECT_FALSE(LoadUnitsStrings(nullptr));
}

TEST_F(DataSetStringsTest, ChannelNamesWithAndWithoutUnits) {
  // Id 0x8001 is found in the second run alone, so the search must go on past the first. Id 0x8000
  // is in both runs under different names.
  AddRun({{0x8000, "*Lambda"}});
  AddRun({{0x8001, "*Boost"}, {0x8000, "*Other Lambda"}});
  Distinct(0, 0);
  Distinct(1, 1);
  Distinct(2, 2);
  // This id differs from 2 only above the low 16 bits and has to give the same three texts.
  Distinct(0x10002, 2);
  Distinct(3, 5);
  Distinct(4, 6);
  Distinct(13, 9);
  Distinct(0x8001, 0);
  Distinct(0x8000, 0);
  Distinct(0x8005, 0);  // no float block carries it
  ASSERT_TRUE(LoadChannelStrings(&data_));

  struct Row {
    const char* name;
    const char* withUnit;
    const char* label;
  };
  // The text with a unit is not always the plain name plus a bracket: "Air/Fuel" becomes "Air/Fuel
  // Ratio (Air/Fuel)". An id that no block carries still takes its place, with empty texts, so the
  // arrays stay parallel to DistinctIds.
  const Row rows[] = {
      {"None", "None", " "},
      {"Time", "Time (s)", "s"},
      {"Speed", "Speed (mph)", "mph"},
      {"Speed", "Speed (mph)", "mph"},
      {"Engine Speed", "Engine Speed (RPM x1000)", "RPM x1000"},
      {"Air/Fuel", "Air/Fuel Ratio (Air/Fuel)", "Air/Fuel"},
      {"Power", "Power (hp)", "hp"},
      {"*Boost", "*Boost", "*Boost"},
      {"*Lambda", "*Lambda", "*Lambda"},  // the first run's block wins
      {"", "", ""},
  };
  ASSERT_EQ(data_.ChannelNames.size(), std::size(rows));
  ASSERT_EQ(data_.ChannelUnitNames.size(), std::size(rows));
  ASSERT_EQ(data_.ChannelShortNames.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(data_.ChannelNames[i], rows[i].name) << i;
    EXPECT_EQ(data_.ChannelUnitNames[i], rows[i].withUnit) << i;
    EXPECT_EQ(data_.ChannelShortNames[i], rows[i].label) << i;
  }
}

TEST_F(DataSetStringsTest, TheNoneUnitObjectNeverAddsAUnit) {
  // The default short name is a blank; a visible one makes a wrongly added unit show up in the
  // result.
  data_.Units[0]->shortName = "none";
  Distinct(21, 0);  // torque shown in the NONE unit
  auto other = std::make_unique<TUnit>(*data_.Units[0]);
  data_.DistinctIds.push_back(ChannelId(21));
  data_.DistinctUnits.push_back(other.get());  // equal contents, another object
  ASSERT_TRUE(LoadChannelStrings(&data_));
  // The NONE unit is recognised by its address in Units[0], so the equal copy is treated as an
  // ordinary unit and its short name goes in brackets.
  EXPECT_EQ(data_.ChannelUnitNames[0], "Torque");
  EXPECT_EQ(data_.ChannelUnitNames[1], "Torque (none)");
}

TEST_F(DataSetStringsTest, AnEmptyTableGivesFalseAndEmptyArrays) {
  // Old entries are put in first to show that the arrays are emptied even though the call returns
  // false.
  data_.ChannelNames = {"old"};
  data_.ChannelUnitNames = {"old"};
  data_.ChannelShortNames = {"old"};
  EXPECT_FALSE(LoadChannelStrings(&data_));
  EXPECT_TRUE(data_.ChannelNames.empty());
  EXPECT_TRUE(data_.ChannelUnitNames.empty());
  EXPECT_TRUE(data_.ChannelShortNames.empty());
  EXPECT_FALSE(LoadChannelStrings(nullptr));
}

}  // namespace
}  // namespace talmik7
