// The graph's small dialogs: the gear choice for runs with several gears.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "GraphTestSupport.h"
#include "graph/GearCheck.h"
#include "graph/GphData.h"

namespace talmik7 {
namespace {

// A run with one X channel per drum, each with the given gear ratios.
std::unique_ptr<TRunData> GearRun(const std::string& name, int drums, const std::vector<float>& ratios) {
  auto run = std::make_unique<TRunData>();
  run->FileName = name;
  run->Title = "Pull " + name;
  for (int d = 0; d < drums; ++d) {
    TChannel* x = run->Channels[run->AddChannel(ChannelType::RPM, 0, "RPM")].get();
    x->ResetGears(static_cast<std::uint32_t>(ratios.size()));
    for (std::size_t k = 0; k < ratios.size(); ++k) x->Gears->Ratio[k] = ratios[k];
    x->Gears->SelectedGear = static_cast<std::uint32_t>(ratios.size() - 1);
    run->XChannels.push_back(x);
  }
  return run;
}

TEST(GearSelectorTest, SixDrumsStandInOneColumnSevenInTwo) {
  test::EnsureApp();
  for (const int total : {6, 7}) {
    SCOPED_TRACE(total);
    std::vector<std::unique_ptr<TRunData>> runs;
    std::vector<TRunData*> raw;
    // One run of two drums, the rest of one.
    runs.push_back(GearRun("a.drf", 2, {1.0f, 3.5f}));
    for (int i = 2; i < total; ++i) runs.push_back(GearRun("r" + std::to_string(i) + ".drf", 1, {2.0f, 1.5f}));
    for (const auto& r : runs) raw.push_back(r.get());
    TGearSelector form;
    form.SetRuns(raw);
    form.FormShow();
    EXPECT_EQ(form.FTotal, total);
    EXPECT_EQ(form.width(), total == 6 ? 210 : 400);
    EXPECT_EQ(form.FPerColumn, total == 6 ? 6 : 3);
    int first = 0, second = 0;
    for (std::size_t r = 0; r < raw.size(); ++r)
      for (std::size_t d = 0; d < raw[r]->XChannels.size(); ++d) {
        const QGroupBox* g = form.Group(static_cast<int>(r), static_cast<int>(d));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->height(), 64);
        (g->x() == 10 ? first : second) += 1;
      }
    EXPECT_EQ(first, total == 6 ? 6 : 3);
    EXPECT_EQ(second, total == 6 ? 0 : 4);
    // Texts: two drums name their drum; a ratio of 1.0 reads N/A.
    EXPECT_EQ(form.Group(0, 1)->title(), "a.drf - Drum 2: Pull a.drf");
    EXPECT_EQ(form.Group(2, 0)->title(), "r3.drf: Pull r3.drf");
    const auto items = form.Group(0, 0)->findChildren<QRadioButton*>();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "Gear 1: Gear Ratio = N/A");
    EXPECT_TRUE(items[1]->text().startsWith("Gear 2: Gear Ratio = 3")) << items[1]->text().toStdString();
    EXPECT_TRUE(items[1]->text().endsWith("50"));
    EXPECT_EQ(form.ItemIndex(0, 0), 1) << "the selected gear is ticked";
    EXPECT_GT(form.height(), 3 * 72);
  }
}

TEST(GearSelectorTest, OnlyOKTakesTheChoice) {
  test::EnsureApp();
  TGphData data;
  data.Runs.push_back(GearRun("a.drf", 1, {3.0f, 2.0f, 1.5f}));
  for (const bool ok : {false, true}) {
    TGearCheck check(nullptr, &data);
    check.SetTexts({"Choose", "G", "R", "D", "Fine"});
    QTimer::singleShot(0, [ok] {
      auto* form = qobject_cast<TGearSelector*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->windowTitle(), "Choose");
      EXPECT_EQ(form->OKBtn->text(), "Fine");
      form->findChildren<QRadioButton*>()[0]->setChecked(true);
      if (ok) form->OKBtn->click();
      else form->reject();
    });
    EXPECT_EQ(check.Execute(), ok);
    // The run's gear 3 was ticked when the form opened; gear 1 was chosen.
    if (ok) {
      EXPECT_EQ(check.Chosen(0, 0), 0);
    }
  }
}

}  // namespace
}  // namespace talmik7
