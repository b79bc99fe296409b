// The print preview's settings record: what it stores reads back the same,
// and values of another type read as missing.
#include <gtest/gtest.h>

#include "Registry.h"
#include "print/PreviewSettings.h"

namespace talmik7::print {
namespace {

constexpr const char* kKey = "\\Software\\Quendal Research Inc.\\Talmik7\\Print Preview";

TEST(PreviewSettings, WhatIsWrittenReadsBackAndAWrongTypeReadsAsMissing) {
  EXPECT_FALSE(TPreviewSettings::Read(kKey).has_value());  // never stored

  TPreviewSettings s;
  s.place = {1, 2, 3};
  s.runInfoFont = QFont("Arial", 11);
  s.lockAspectRatio = true;
  s.showLogo1 = false;
  s.showNotes = 2;
  s.showRunInfoTitles = false;
  s.logo1Name = "/logos/shop.png";
  s.rects["LGraphRect"] = QRect(10, 20, 300, 200);
  ASSERT_TRUE(s.Write(kKey));

  const std::optional<TPreviewSettings> back = TPreviewSettings::Read(kKey);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->place, s.place);
  ASSERT_TRUE(back->runInfoFont.has_value());
  EXPECT_EQ(back->runInfoFont->family(), "Arial");
  EXPECT_EQ(back->lockAspectRatio, true);
  EXPECT_EQ(back->showLogo1, false);
  EXPECT_FALSE(back->showGraph.has_value());  // not written: the widget keeps its own
  EXPECT_EQ(back->showNotes, 2);
  EXPECT_FALSE(back->showRunInfoTitles);
  EXPECT_EQ(back->logo1Name, "/logos/shop.png");
  EXPECT_EQ(back->rects, s.rects);

  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("LockAspectRatio", "yes");
    reg.WriteInteger("LGraphRect", 5);
    reg.WriteInteger("Logo1Name", 3);
    reg.WriteString("NotesFontHeight", "big");
    reg.CloseKey();
  }
  const std::optional<TPreviewSettings> wrong = TPreviewSettings::Read(kKey);
  ASSERT_TRUE(wrong.has_value());
  EXPECT_FALSE(wrong->lockAspectRatio.has_value());
  EXPECT_TRUE(wrong->rects.empty());
  EXPECT_TRUE(wrong->logo1Name.isEmpty());
  EXPECT_EQ(wrong->showLogo1, false);  // the others stand
}

}  // namespace
}  // namespace talmik7::print
