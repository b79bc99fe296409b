#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Registry.h"
#include "SettingsWrite.h"
#include "vcl/FontRecord.h"

using talmik7::kGaugeFontValues;
using talmik7::kGraphFontValues;
using talmik7::TFontRecord;
using talmik7::platform::Registry;

namespace {

const std::string kKey = "\\Software\\Quendal Research Inc.\\Talmik7\\FontRecordTest";

void Store(const std::function<void(Registry&)>& write) {
  Registry reg;
  reg.DeleteKey(kKey);
  reg.OpenKey(kKey, true);
  write(reg);
}

TFontRecord Read(const talmik7::TFontValues& values, const TFontRecord& unusable, TFontRecord font) {
  Registry::TakeUnusableSettings();
  talmik7::platform::ReadSettings(
      kKey, [&](const Registry& reg) { talmik7::ReadFontRecord(reg, "F", values, unusable, font); });
  return font;
}

}  // namespace

// What was not stored stays, what was stored comes back, and what cannot be
// used takes the unusable record's attribute and is named once.
TEST(FontRecord, StoredMissingAndUnusableValues) {
  const TFontRecord held{"Verdana", -10, 0x123456, 1, 0, true, false, true, false};
  const TFontRecord unusable{"Arial", 12, 0xFFFFFF};

  Store([](Registry&) {});
  EXPECT_EQ(Read(kGraphFontValues, unusable, held), held);

  const TFontRecord written{"Courier New", 14, 0x0000FF, 2, 0x80, false, true, false, true};
  Store([&](Registry& reg) { talmik7::WriteFontRecord(reg, "F", kGaugeFontValues, written); });
  EXPECT_EQ(Read(kGaugeFontValues, unusable, held), written);

  Store([](Registry& reg) {
    reg.WriteString("FName", std::string(32, 'x'));  // longer than a face name can be
    reg.WriteInteger("FHeight", 201);                // larger than a graph lays out
    reg.WriteString("FBold", "yes");                 // another type
    reg.WriteInteger("FPitch", 3);
  });
  TFontRecord expected = held;
  expected.Name = "Arial";
  expected.Size = 12;
  expected.Bold = false;
  expected.Pitch = 0;
  EXPECT_EQ(Read(kGraphFontValues, unusable, held), expected);
  const std::vector<std::string> named = Registry::TakeUnusableSettings();
  EXPECT_EQ(named.size(), 4u);
}
