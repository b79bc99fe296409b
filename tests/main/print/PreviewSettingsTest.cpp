// The print preview's settings record: what it stores reads back the same,
// and values of another type read as missing.
#include <gtest/gtest.h>

#include <limits>

#include "Registry.h"
#include "print/PreviewSettings.h"

namespace talmik7::print {
namespace {

// Both tests work on this one key, and the first opens by expecting nothing there, so nothing may
// be stored under it before that test runs.
constexpr const char* kKey = "\\Software\\Quendal Research Inc.\\Talmik7\\Print Preview";

TEST(PreviewSettings, WhatIsWrittenReadsBackAndAWrongTypeReadsAsMissing) {
  EXPECT_FALSE(TPreviewSettings::Read(kKey).has_value());  // never stored

  TPreviewSettings s;
  s.place = {1, 2, 3};
  s.runInfoFont = QFont("Arial", 11);
  s.lockAspectRatio = true;
  s.showLogo1 = false;
  s.showNotes = 2;
  s.show2Pages = true;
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
  EXPECT_EQ(back->show2Pages, true);
  EXPECT_FALSE(back->showRunInfoTitles);
  EXPECT_EQ(back->logo1Name, "/logos/shop.png");
  EXPECT_EQ(back->rects, s.rects);

  {
    // Overwrites values under the key that Write has just filled, so the rest of the record stays
    // as stored. The scope ends the Registry object before Read opens the key again.
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("LockAspectRatio", "yes");
    reg.WriteString("Show2Pages", "yes");
    reg.WriteInteger("LGraphRect", 5);
    reg.WriteInteger("Logo1Name", 3);
    reg.WriteString("NotesFontHeight", "big");
    reg.CloseKey();
  }
  const std::optional<TPreviewSettings> wrong = TPreviewSettings::Read(kKey);
  // Values of the wrong type must not cost the whole record: Read still returns one, with only
  // those members missing.
  ASSERT_TRUE(wrong.has_value());
  EXPECT_FALSE(wrong->lockAspectRatio.has_value());
  EXPECT_FALSE(wrong->show2Pages.has_value());
  EXPECT_TRUE(wrong->rects.empty());
  EXPECT_TRUE(wrong->logo1Name.isEmpty());
  EXPECT_EQ(wrong->showLogo1, false);  // the others stand
}

// Hand-edited frames far off the page or inside out read as missing, so the
// frame takes its default place; the edges of real ones read back.
TEST(PreviewSettings, FramesBeyondAnyPageReadAsMissing) {
  // The extremes catch a width taken in 32 bits: with l at kMin and r at 10, r - l is 2147483658,
  // more than an int32 holds.
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min(),
                         kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* what;
    std::int32_t l, t, r, b;
    bool kept;
  };
  // 100000 either way is the last edge kept and 100001 the first refused. Right and bottom lie
  // just outside the frame, so equal left and right mean no width.
  const Case cases[] = {
      {"an ordinary frame", 40, 90, 440, 360, true}, {"the farthest edges", -100000, -100000, 100000, 100000, true},
      {"the lowest left", kMin, 0, 10, 10, false},   {"the highest right", 0, 0, kMax, 10, false},
      {"the highest bottom", 0, 0, 10, kMax, false}, {"past the farthest", 0, 0, 100001, 10, false},
      {"inside out", 50, 50, 10, 10, false},         {"no width", 10, 10, 10, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      platform::Registry reg;
      ASSERT_TRUE(reg.OpenKey(kKey, true));
      // The stored form is four 32-bit integers in the order left, top, right, bottom. Each case
      // replaces the value of the one before, as the name stays the same.
      const std::int32_t v[4] = {c.l, c.t, c.r, c.b};
      reg.WriteBinaryData("PGraphRect", v, sizeof v);
      reg.CloseKey();
    }
    const std::optional<TPreviewSettings> s = TPreviewSettings::Read(kKey);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->rects.count("PGraphRect"), c.kept ? 1u : 0u);
    if (c.kept) {
      // QRect's two-point constructor takes the last pixel inside, hence the - 1: edges 40 and 440
      // give right() 439 and a width of 400.
      EXPECT_EQ(s->rects.at("PGraphRect"), QRect(QPoint(c.l, c.t), QPoint(c.r - 1, c.b - 1)));
    }
  }
}

}  // namespace
}  // namespace talmik7::print
