// The graph control: colour slots over adding, deleting and clearing runs,
// the run list rows and selection, registry values, palette, texts and the
// appearance setters (the picture it paints: RVGraphPaintTest.cpp).
#include <gtest/gtest.h>

#include <QFile>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "RVGraphFixture.h"
#include "Registry.h"
#include "TempDir.h"
#include "graph/view/MagBox.h"
#include "graph/view/MultiLabel.h"
#include "graph/view/RVGraph.h"
#include "graph/view/RunListView.h"
#include "vcl/LanguageText.h"
#include "vcl/PenStyles.h"

namespace talmik7 {
namespace {

using test::KeySink;
using test::kKey;
using test::MakeRun;
using test::RVGraphTest;

TEST_F(RVGraphTest, ConstructorDefaults) {
  TGphData model;
  TRVGraph g(nullptr, model);
  EXPECT_EQ(g.size(), QSize(320, 320));
  EXPECT_EQ(g.View().MainTitle, "QUENDAL RESEARCH");
  EXPECT_TRUE(g.Scale().ForceScale && g.Scale().ShowNegative && g.Scale().AutoScaling && g.Scale().SnapToScale &&
              g.View().ShowTickarks);
  EXPECT_FALSE(g.View().ShowBanner || g.View().ShowGraphBmp || g.View().DisplayCursor || g.View().ReadOnly ||
               g.View().QuickMove);
  EXPECT_EQ(g.View().ColorBackground, 0xFFFFFF);
  EXPECT_EQ(g.View().ColorFade, clBtnFace);
  EXPECT_EQ(g.View().ColorShadow, clBtnShadow);
  EXPECT_EQ(g.Scale().NumGraphs, 1);
  EXPECT_EQ(g.View().Radius, 10);
  // This is the lowest finite float, far below any start a real curve would give.
  EXPECT_EQ(g.AreaUnderCurve().Start, -3.4028235e38f);
  EXPECT_EQ(g.ZoomHistory().Level(), -1);
  EXPECT_EQ(g.GetAFRBaseline(), 13.0f);
  for (int a = 0; a < TRVGraph::kAxes; ++a) {
    const auto i = static_cast<std::size_t>(a);
    EXPECT_EQ(g.Scale().ScaleIndex[i], 12);
    EXPECT_EQ(g.Scale().PlotMax[i], 100);
    EXPECT_EQ(g.Scale().ScaleMin[i], 0);
    ASSERT_NE(g.AxisButtonAt(i), nullptr);
    EXPECT_EQ(g.AxisButtonAt(i)->Style, pbsDropDown);
    // Axis 0 lies flat, odd axes get 900 and the other even axes 2700, so the buttons on the two
    // sides are turned opposite ways.
    EXPECT_EQ(g.AxisButtonAt(i)->Orientation(), a == 0 ? 0 : a % 2 ? 900 : 2700);
    EXPECT_TRUE(g.AxisButtonAt(i)->Transparent());
  }
  ASSERT_EQ(g.LabelBoxes().size(), 8u);
  // Each entry is the stacked graph that the label box of the same index starts on: boxes 0 to 2
  // and 5 to 7 go through graphs 0, 1 and 2, while boxes 3 and 4 start on graph 0.
  const int graphs[] = {0, 1, 2, 0, 0, 0, 1, 2};
  for (std::size_t n = 0; n < 8; ++n) EXPECT_EQ(g.LabelBoxes()[n]->FGraphIndex, graphs[n]) << n;
  EXPECT_EQ(g.View().AxisLabelFont.Font.family(), "DejaVu Sans");
  EXPECT_TRUE(g.View().AxisLabelFont.Font.bold());
  EXPECT_FALSE(g.IDMenuVisible());
  // On a graph that has been neither loaded nor shown, asking for the menu does not make it
  // visible.
  g.SetIDMenuVisible(true);
  EXPECT_FALSE(g.IDMenuVisible());
}

TEST_F(RVGraphTest, DefaultColoursAndTheirLighterRightSide) {
  TGphData model;
  TRVGraph g(nullptr, model);
  // TColor keeps blue in the high byte and red in the low one, so 0xFF0000 is blue and 0x0000FF is
  // red.
  const TColor left[] = {0xFF0000, 0x0000FF, 0x008000, 0x800000, 0x000080, 0x008080,
                         0xFF00FF, 0x800080, 0x00FF00, 0x808000, 0x0080FF, 0xFFFF00};
  for (int s = 0; s < 12; ++s) {
    const auto c = static_cast<std::uint32_t>(left[s]);
    // Each colour byte is averaged with 255 in integer arithmetic, so 0 becomes 127 and 255 stays.
    // Red, 0x0000FF, therefore gives 0x7F7FFF, which is checked as a literal below so that the
    // formula does not only confirm itself.
    const std::uint32_t mix =
        (((c & 0xFF) + 255) / 2) | ((((c >> 8) & 0xFF) + 255) / 2) << 8 | ((((c >> 16) & 0xFF) + 255) / 2) << 16;
    EXPECT_EQ(g.GetDefaultColor(s, 0), left[s]) << s;
    EXPECT_EQ(static_cast<std::uint32_t>(g.GetDefaultColor(s, 1)), mix) << s;
    EXPECT_EQ(g.GetLineColor(s, 1), g.GetDefaultColor(s, 1)) << s;
  }
  EXPECT_EQ(g.GetDefaultColor(1, 1), 0x7F7FFF);
  // Slots run from 0 to 11 and sides from 0 to 1; an index past either range reads as 0 instead of
  // reaching outside the table.
  EXPECT_EQ(g.GetLineColor(12, 0), 0);
  EXPECT_EQ(g.GetLineColor(0, 2), 0);
  // Black and white stays in force over a reset: the reset goes back to that mode's black, not to
  // the colours. The two sides are combined with OR, so the result is 0 only if both are black.
  g.setBWColors();
  g.ResetColors();
  for (int s = 0; s < 12; ++s) EXPECT_EQ(g.GetLineColor(s, 0) | g.GetLineColor(s, 1), 0) << s;
}

TEST_F(RVGraphTest, RunsTakeTheLowestFreeColourSlot) {
  TGphData model;
  TRVGraph g(nullptr, model);
  // The styles are set before any run is added, because a run's pens take their style together
  // with the slot. Slot 1 gets a different style per side so that the sides can be told apart.
  g.GetData()->LineStyles[1] = {std::uint8_t{psDash}, std::uint8_t{psDot}};
  Add(g, "r1.drf");
  Add(g, "r2.drf");
  Add(g, "r3.drf");
  // A pen's Color holds the slot number, not a colour value; the colour itself is looked up
  // through GetLineColor.
  EXPECT_EQ(SlotOf(g, 0), 0u);
  EXPECT_EQ(SlotOf(g, 1), 1u);
  EXPECT_EQ(SlotOf(g, 2), 2u);
  // The style of the slot's side: pens on left axes 0, 2, 4; right 1, 3, 5.
  for (int p = 0; p < 6; ++p)
    EXPECT_EQ(g.GetData()->Runs[1]->Pens[static_cast<std::size_t>(p)].Style, p % 2 ? psDot : psDash);
  EXPECT_FALSE(g.ColorAvailable(1));

  // Deleting through the model must reach the graph, which frees the slot and lowers its count of
  // shown runs.
  model.DeleteRun(1);
  EXPECT_TRUE(g.ColorAvailable(1));
  EXPECT_EQ(g.Scale().RunsShown, 2);
  Add(g, "r4.drf");
  EXPECT_EQ(SlotOf(g, 0), 0u);  // r1 and r3 keep their colours
  EXPECT_EQ(SlotOf(g, 1), 2u);
  EXPECT_EQ(SlotOf(g, 2), 1u);  // r4 takes the freed slot

  // Twelve runs, cleared, any number of times: always slots 0..11.
  for (int round = 0; round < 3; ++round) {
    g.GetData()->ClearRuns();
    EXPECT_EQ(g.Scale().RunsShown, 0);
    for (int n = 0; n < 12; ++n) Add(g, "run" + std::to_string(n) + ".drf");
    for (int n = 0; n < 12; ++n) EXPECT_EQ(SlotOf(g, n), static_cast<std::uint32_t>(n));
    // With all twelve slots taken a further run is refused and AppendRun returns false. Repeating
    // the round shows that clearing gives back every slot, since a single lost one would make the
    // twelfth run fail.
    EXPECT_FALSE(g.GetData()->AppendRun(MakeRun("13th.drf"), &g));
  }
  // Deleting the last run also clears the graph's state.
  g.GetData()->ClearRuns();
  Add(g, "only.drf");
  // A tag is set by hand so that the return to 0 and to the initial caption shows the state really
  // was cleared, not merely untouched.
  g.AxisButtonAt(3)->SetTag(5);
  model.DeleteRun(0);
  EXPECT_EQ(g.AxisButtonAt(3)->Tag(), 0);
  EXPECT_EQ(g.AxisButtonAt(3)->Caption(), " AXIS BUTTON ");
  for (int s = 0; s < 12; ++s) EXPECT_TRUE(g.ColorAvailable(s));
}

TEST_F(RVGraphTest, ResetColorsLeavesNoSlotShared) {
  TGphData model;
  TRVGraph g(nullptr, model);
  Add(g, "r1.drf");
  Add(g, "r2.drf");
  Add(g, "r3.drf");
  model.DeleteRun(0);  // r2 keeps slot 1, r3 slot 2
  // The reset has to update the record of free slots as well as the pens. If slot 0 still counted
  // as free, the next run would take it and share the first run's colour.
  g.ResetColors();     // shown runs take slots 0 and 1
  EXPECT_EQ(SlotOf(g, 0), 0u);
  EXPECT_EQ(SlotOf(g, 1), 1u);
  Add(g, "r4.drf");
  Add(g, "r5.drf");
  std::set<std::uint32_t> used;
  // insert() reports false in second when the value is already in the set, so any two runs on one
  // slot fail here.
  for (int r = 0; r < 4; ++r) EXPECT_TRUE(used.insert(SlotOf(g, r)).second) << r;
  EXPECT_EQ(SlotOf(g, 2), 2u);
  EXPECT_EQ(SlotOf(g, 3), 3u);
}

TEST_F(RVGraphTest, NewRunFillsAListRowWithTheGearRatio) {
  // The list and the model come before the graph, so both outlive it.
  TRunListView list;
  TGphData model;
  TRVGraph g(nullptr, model);
  g.SetListView(&list);
  g.Loaded();
  struct Case {
    std::string name;
    std::optional<float> ratio;
    const char* text;
  };
  // The ratio is shown with two decimals, so 3.456 reads 3.46. A ratio of exactly 1, one that is
  // not finite and a run with no gears at all read N/A.
  const Case cases[] = {
      {"a.drf", 3.456f, "3.46"},
      {"b.drf", 1.0f, "N/A"},
      {"c.drf", std::numeric_limits<float>::quiet_NaN(), "N/A"},
      {"d.drf", std::numeric_limits<float>::infinity(), "N/A"},
      {"e.drf", std::nullopt, "N/A"},
  };
  // Both callbacks must fire once for each run added; five runs give five calls of each.
  int requests = 0, permissions = 0;
  g.SetOnRequestData([&](QObject*) { ++requests; });
  g.SetOnRequestPermissions([&](QObject*, TGphData* d) {
    EXPECT_EQ(d, g.GetData());
    ++permissions;
  });
  for (const Case& c : cases) Add(g, c.name, c.ratio);
  ASSERT_EQ(list.RowCount(), 5);
  EXPECT_EQ(requests, 5);
  EXPECT_EQ(permissions, 5);
  for (int r = 0; r < 5; ++r) {
    const QTreeWidgetItem* row = list.Row(r);
    const Case& c = cases[r];
    EXPECT_EQ(row->text(0).toStdString(), c.name);
    EXPECT_EQ(row->text(1).toStdString(), "Title of " + c.name);
    // The fraction 10/24 of a day is ten o'clock. The expected text is formatted from the number,
    // so the check holds in whatever way the language writes dates.
    EXPECT_EQ(row->text(2), LanguageDateTimeText(46368.0 + 10.0 / 24));  // as the language writes dates
    EXPECT_EQ(row->text(3), "RO");
    EXPECT_EQ(row->text(4).toStdString(), "/runs/" + c.name);
    EXPECT_EQ(row->text(5), c.text) << c.name;
  }
  // Row icons: the slot's left colour, then its right colour, framed black.
  ASSERT_EQ(g.RunIcons().size(), 5u);
  // The runs were added in order, so icon 1 belongs to slot 1. Column 4 lies in its left half,
  // column 12 in its right half and the corner on the frame.
  const QImage& icon = g.RunIcons()[1];
  EXPECT_EQ(icon.pixel(4, 8) & 0xFFFFFF, ToQColor(g.GetLineColor(1, 0)).rgb() & 0xFFFFFF);
  EXPECT_EQ(icon.pixel(12, 8) & 0xFFFFFF, ToQColor(g.GetLineColor(1, 1)).rgb() & 0xFFFFFF);
  EXPECT_EQ(icon.pixel(0, 0) & 0xFFFFFF, 0u);
  EXPECT_FALSE(list.Row(1)->icon(0).isNull());

  // Removing the row in the middle moves the later ones up, so d.drf goes from row 3 to row 2, and
  // the icon list shrinks along with the rows.
  model.DeleteRun(2);
  ASSERT_EQ(list.RowCount(), 4);
  EXPECT_EQ(list.Row(2)->text(0), "d.drf");
  EXPECT_EQ(g.RunIcons().size(), 4u);
}

TEST_F(RVGraphTest, SelectingRowsWidensUsedPensAndABurstRedrawsOnce) {
  TGphData model;
  QWidget page;
  auto* list = new TRunListView(&page);
  auto* g = new TRVGraph(&page, model);
  QHBoxLayout lay(&page);
  lay.addWidget(list);
  lay.addWidget(g);
  int chained = 0;
  // The handler is installed before the graph takes the list, so its count shows that the graph
  // passes selections on to the handler it found there.
  list->OnSelectItem = [&](QObject*, QTreeWidgetItem*, bool) { ++chained; };
  g->SetListView(list);
  g->Loaded();
  page.resize(700, 400);
  page.show();
  for (const char* n : {"a.drf", "b.drf", "c.drf"}) Add(*g, n);
  // Run 0 has channels on Y axes 1 and 4.
  TRunData& run = *g->GetData()->Runs[0];
  run.Channels[run.AddChannel(ChannelType::Power, 0, "Power")]->LineIndex = 1;
  run.Channels[run.AddChannel(ChannelType::Torque, 0, "Torque")]->LineIndex = 4;
  run.Channels[run.AddChannel(ChannelType::Time, 0, "Time")]->LineIndex = 0;
  // Adding runs may leave a redraw waiting; letting events run first keeps it out of the count
  // taken next.
  test::Pump(50);

  // From here to the next pump no events are processed, so the selections change pen widths at
  // once while the count of drawings has to stay as it is.
  const int before = g->DrawCount();
  auto* sel = list->selectionModel();
  const auto rowIndex = [&](int r) { return list->indexFromItem(list->Row(r)); };
  const auto flags = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
  sel->select(rowIndex(0), flags);
  for (int w = 0; w < 6; ++w) EXPECT_EQ(run.Pens[static_cast<std::size_t>(w)].Width, (w == 0 || w == 3) ? 2 : 1) << w;
  sel->select(rowIndex(1), flags);
  // Selecting another row must also narrow the pens of the run that was left.
  for (const TPen& p : run.Pens) EXPECT_EQ(p.Width, 1);
  sel->select(rowIndex(2), flags);
  sel->select(rowIndex(0), flags);
  sel->select(rowIndex(1), flags | QItemSelectionModel::Select);
  EXPECT_EQ(g->DrawCount(), before);
  // Five selections bring more than five calls, because moving the selection reports the row left
  // as well as the row entered.
  EXPECT_GT(chained, 5);
  test::Pump(400);
  EXPECT_EQ(g->DrawCount(), before + 1);
  // A second wait makes sure that the burst left no further redraw behind the first.
  test::Pump(250);
  EXPECT_EQ(g->DrawCount(), before + 1);
}

TEST_F(RVGraphTest, RegistryColoursStylesAndLabelPositions) {
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    // The names count sides from one, so DColor3-2 is slot 3, side 1 in the code. The entries
    // cover a colour name, a hexadecimal number and a decimal number, and one text that is no
    // colour and must leave the default.
    reg.WriteString("DColor3-2", "clRed");
    reg.WriteString("DColor0-1", "$0000FF00");
    reg.WriteString("DColor4-1", "32768");
    reg.WriteString("DColor5-1", "not a colour");
    reg.WriteInteger("DStyle5-2", psDashDot);
    reg.WriteFloat("Box2X", 42.5);
    reg.WriteInteger("Box6Graph", 2);
    reg.WriteFloat("MagBoxLeft", 0.25);
    reg.WriteFloat("MagBoxTop", 0.1);
    reg.WriteInteger("FollowData", 0);
  }
  {
    // The sink must outlive the graph, whose destructor stores the box places through it.
    KeySink sink;
    TGphData model;
    TRVGraph g(nullptr, model);
    g.UseSettings(TRVGraphSettings::Read(kKey), sink);
    // The size is set before Loaded(), which places the boxes. Both shares are taken of the width:
    // 0.25 and 0.1 of 1000 give 250 and 100, where a share of the height would give a top of 40.
    g.resize(1000, 400);
    g.Loaded();
    // The boxes' places are shares of the graph's width, the top too.
    EXPECT_EQ(g.Magnifier().Box()->pos(), QPoint(250, 100));
    EXPECT_FALSE(g.Magnifier().Box()->followData);
    // Moved by hand, so that the destructor has a new place to store: 100 and 50 over the width of
    // 1000 become the 0.1 and 0.05 read back below.
    g.QuickMoveBox()->move(100, 50);
    EXPECT_EQ(g.GetLineColor(3, 1), clRed);
    EXPECT_EQ(g.GetLineColor(3, 0), g.GetDefaultColor(3, 0));
    EXPECT_EQ(g.GetLineColor(0, 0), 0x00FF00);
    EXPECT_EQ(g.GetLineColor(4, 0), 32768);
    EXPECT_EQ(g.GetLineColor(5, 0), g.GetDefaultColor(5, 0));
    EXPECT_EQ(g.GetData()->LineStyles[5][1], psDashDot);
    EXPECT_EQ(g.GetData()->LineStyles[5][0], psSolid);
    EXPECT_FLOAT_EQ(g.LabelBoxes()[2]->FXPercent, 42.5f);
    // Only the X of this box was stored, so its Y stays at the default.
    EXPECT_FLOAT_EQ(g.LabelBoxes()[2]->FYPercent, 5.0f);
    EXPECT_EQ(g.LabelBoxes()[6]->FGraphIndex, 2);
    // Resetting writes the defaults only over the values that exist.
    g.ResetColors();
    g.ResetStyles();
    EXPECT_EQ(g.GetLineColor(3, 1), g.GetDefaultColor(3, 1));
    g.LabelBoxes()[7]->FYPercent = 61.25f;
  }
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  // Slot 3 is 0x800000 on the left: (128 + 255) / 2 = 191 is BF and (0 + 255) / 2 = 127 is 7F.
  EXPECT_EQ(reg.ReadString("DColor3-2"), "$00BF7F7F");  // navy mixed with white
  EXPECT_EQ(reg.ReadString("DColor0-1"), "clBlue");
  // This side never had a stored value, so the reset must not create one; the same goes for the
  // style below.
  EXPECT_FALSE(reg.ValueExists("DColor3-1"));
  EXPECT_FALSE(reg.ValueExists("DStyle0-1"));
  EXPECT_EQ(reg.ReadInteger("DStyle5-2"), 0);
  // The destructor wrote every label box.
  EXPECT_DOUBLE_EQ(reg.ReadFloat("Box7Y"), 61.25);
  EXPECT_DOUBLE_EQ(reg.ReadFloat("Box2X"), 42.5);
  EXPECT_EQ(reg.ReadInteger("Box1Graph"), 1);
  EXPECT_DOUBLE_EQ(reg.ReadFloat("QMBoxLeft"), 0.1);
  EXPECT_DOUBLE_EQ(reg.ReadFloat("QMBoxTop"), 0.05);
  EXPECT_EQ(reg.ReadInteger("FollowData"), 0);
}

// Write then Read gives back the same record; Write stores only the fields
// that hold a value, and Read leaves a field empty when its stored value has
// another type or lies out of range, so the graph keeps its own default.
TEST_F(RVGraphTest, StoredLookReadsBackAndLeavesOutWhatItCannotUse) {
  TRVGraphSettings s;
  s.Boxes[1] = {12.5f, 99.0f, 2};
  s.Colors[4][1] = clRed;
  s.Styles[11][0] = std::uint8_t{psDot};
  s.MagBoxLeft = 0.5;
  // Zero and false are values like any other: the fields tell empty from set, so these two must be
  // written and read back.
  s.QMBoxTop = 0.0;
  s.FollowData = false;
  ASSERT_TRUE(s.Write(kKey));
  EXPECT_EQ(TRVGraphSettings::Read(kKey), s);
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  for (const char* absent : {"Box0X", "Box1Graph0", "DColor4-1", "DStyle11-2", "MagBoxTop", "QMBoxLeft"})
    EXPECT_FALSE(reg.ValueExists(absent)) << absent;

  // Each entry replaces a value that was just stored: a percentage above 100, a text in place of a
  // number, a graph beyond 2, an unreadable colour, a style too large for a byte and two shares
  // outside 0 to 1.
  const struct {
    const char* name;
    std::function<void(platform::Registry&, const char*)> write;
  } unusable[] = {
      {"Box1X", [](platform::Registry& r, const char* n) { r.WriteFloat(n, 100.5); }},
      {"Box1Y", [](platform::Registry& r, const char* n) { r.WriteString(n, "top"); }},
      {"Box1Graph", [](platform::Registry& r, const char* n) { r.WriteInteger(n, 3); }},
      {"DColor4-2", [](platform::Registry& r, const char* n) { r.WriteString(n, "not a colour"); }},
      {"DStyle11-1", [](platform::Registry& r, const char* n) { r.WriteInteger(n, 256); }},
      {"MagBoxLeft", [](platform::Registry& r, const char* n) { r.WriteFloat(n, 1.5); }},
      {"QMBoxTop", [](platform::Registry& r, const char* n) { r.WriteFloat(n, -0.1); }},
  };
  for (const auto& u : unusable) u.write(reg, u.name);
  reg.CloseKey();
  // FollowData is the one stored value not replaced above, so it alone survives the reading; a bad
  // neighbour must not spoil it.
  TRVGraphSettings kept;
  kept.FollowData = false;
  EXPECT_EQ(TRVGraphSettings::Read(kKey), kept);
  // Nothing stored: nothing to write, and the settings stay as they are.
  EXPECT_TRUE(TRVGraphSettings{}.Write("\\Software\\Quendal Research Inc.\\Talmik7\\Nothing"));
  // Writing an empty record reports success but must not leave an empty key behind.
  EXPECT_FALSE(reg.KeyExists("\\Software\\Quendal Research Inc.\\Talmik7\\Nothing"));
}

// An owner going before its graph takes the places once; the graph then
// stores nothing more, not even as it goes.
TEST_F(RVGraphTest, AReleasedSinkHearsNothingMore) {
  KeySink sink;
  TGphData model;
  auto g = std::make_unique<TRVGraph>(nullptr, model);
  g->UseSettings(TRVGraphSettings{}, sink);
  g->Loaded();
  g->LabelBoxes()[4]->FXPercent = 33.0f;
  // Releasing stores once, which saves the box just moved, and then drops the sink. The reset, the
  // style store and the destructor that follow would each be a chance to call it again.
  g->ReleaseSettingsSink();
  EXPECT_EQ(sink.stores, 1);
  EXPECT_EQ(TRVGraphSettings::Read(kKey).Boxes[4].X, 33.0f);
  g->ResetColors();
  g->StoreLineStyles();
  g.reset();
  EXPECT_EQ(sink.stores, 1);
}

TEST_F(RVGraphTest, WithoutStoredSettingsItReadsAndWritesNothing) {
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\", true));
    reg.WriteString("DColor3-2", "clRed");  // in the root: must not be read
  }
  // The whole hive file is compared byte by byte, so a write anywhere in it is noticed, not just
  // one under the graph key.
  const std::string hive = platform::Registry::HiveFile(platform::Hive::CurrentUser);
  QFile before(QString::fromStdString(hive));
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  const QByteArray bytes = before.readAll();
  {
    // The inner block ends the graph's life before the file is read again, so anything the
    // destructor might store is covered as well.
    TGphData model;
    TRVGraph g(nullptr, model);
    g.Loaded();
    EXPECT_EQ(g.GetLineColor(3, 1), g.GetDefaultColor(3, 1));
    g.ResetColors();
  }
  QFile after(QString::fromStdString(hive));
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), bytes);
}

std::vector<std::uint8_t> PaletteFile(std::uint16_t version, std::uint16_t count, int entries) {
  // Twenty bytes of header with its sizes left at zero, then version and count with the low byte
  // first, so 0x0300 is written as 00 03.
  std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'P', 'A', 'L', ' ', 'd', 'a', 't', 'a', 0, 0, 0, 0};
  b.push_back(static_cast<std::uint8_t>(version));
  b.push_back(static_cast<std::uint8_t>(version >> 8));
  b.push_back(static_cast<std::uint8_t>(count));
  b.push_back(static_cast<std::uint8_t>(count >> 8));
  // The count in the header and the entries written are separate arguments, so a file can promise
  // four and hold two. Entry i is the low bytes of i, 2i, 3i and 0, so entry 1 is 1, 2, 3, 0.
  for (int i = 0; i < entries; ++i)
    for (int k : {i, 2 * i, 3 * i, 0}) b.push_back(static_cast<std::uint8_t>(k));
  return b;
}

TEST_F(RVGraphTest, PaletteFileOrTheBuiltInPalette) {
  const TLogPalette def = DefaultGraphPalette();
  ASSERT_EQ(def.palPalEntry.size(), 256u);
  EXPECT_EQ(def.palPalEntry[0xFF], (TPaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(def.palPalEntry[0x24], (TPaletteEntry{36, 36, 0, 0}));

  test::TempDir dir;
  // The file object is local, so it is closed and its content written out before the caller opens
  // the returned path.
  const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& b) {
    QFile f(QString::fromStdString(dir.File(name)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<qint64>(b.size()));
    return dir.File(name);
  };
  const TLogPalette two = ReadPaletteFile(write("two.pal", PaletteFile(0x0300, 2, 2)));
  ASSERT_EQ(two.palPalEntry.size(), 2u);
  EXPECT_EQ(two.palPalEntry[1], (TPaletteEntry{1, 2, 3, 0}));
  // Rejected: 300 entries, another version, no entries, cut short, missing.
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::vector<std::uint8_t>>>{
           {"many.pal", PaletteFile(0x0300, 300, 300)},
           {"version.pal", PaletteFile(0x0200, 2, 2)},
           {"none.pal", PaletteFile(0x0300, 0, 0)},
           {"short.pal", PaletteFile(0x0300, 4, 2)},
       })
    EXPECT_EQ(ReadPaletteFile(write(name, bytes)).palPalEntry, def.palPalEntry) << name;
  EXPECT_EQ(ReadPaletteFile(dir.File("missing.pal")).palPalEntry.size(), 256u);

  // The owner reads it from the user's data folder and hands it to the
  // control, which starts with the built-in one.
  std::filesystem::create_directories(dir.Path() + "/data/talmik7");
  write("data/talmik7/talmik95.pal", PaletteFile(0x0300, 2, 2));
  ::setenv("XDG_DATA_HOME", (dir.Path() + "/data").c_str(), 1);
  TGphData model;
  TRVGraph g(nullptr, model);
  // The palette file already exists at this point, yet the control still has the built-in palette:
  // it does not look for the file itself.
  EXPECT_EQ(g.GetPalette().palPalEntry, def.palPalEntry);
  g.SetPalette(ReadGraphPalette());
  EXPECT_EQ(g.GetPalette().palPalEntry.size(), 2u);
  ::unsetenv("XDG_DATA_HOME");
}

// The units the conditions line names: temperature (11) and pressure (12).
void WeatherUnits(TGphData& d) {
  // Thirteen entries make index 12 valid, and each gets an object so that no entry is left null.
  d.Units.resize(13);
  for (auto& u : d.Units) u = std::make_unique<TUnit>();
  d.Units[11]->shortName = "°F";
  d.Units[12]->shortName = "in-Hg";
}

TEST_F(RVGraphTest, ConditionsLineAndGraphStrings) {
  TGphData model;
  TRVGraph g(nullptr, model);
  g.Loaded();
  TGphData& d = *g.GetData();
  WeatherUnits(d);
  auto run = MakeRun("a.drf");
  run->AirTempDisplay = 68;
  run->BarometerDisplay = 29.92;
  run->HumidityDisplay = 45.4;
  run->CF = 1.0213;
  d.AppendRun(std::move(run), &g);
  // Temperature, pressure and factor are shown with two decimals and humidity with none, so 45.4
  // reads 45 and 1.0213 reads 1.02.
  EXPECT_EQ(g.GetConditionsString(0), "a.drf: 68.00 °F, 29.92 in-Hg, Humidity: 45%, NONE: 1.02");
  EXPECT_EQ(g.GetConditionsString(1), "");
  EXPECT_EQ(g.GetConditionsString(-1), "");
  // Valid indexes are 0 to 27; one past either end gives an empty text.
  EXPECT_EQ(g.GetGraphString(28), "");
  EXPECT_EQ(g.GetGraphString(-1), "");
  EXPECT_EQ(g.GetGraphString(14), "AXIS BUTTON");
  EXPECT_EQ(g.GetGraphString(27), "OK");
  EXPECT_EQ(g.QuickMoveBox()->Title(), "QuickMove");
  EXPECT_EQ(g.Magnifier().Box()->Title(), "Magnifyer");

  // A loader that adds nothing: every text empty, the numbers stay.
  int calls = 0;
  g.SetOnLoadStrings([&](QStringList* list, int count) {
    EXPECT_TRUE(list->isEmpty());
    EXPECT_EQ(count, 28);
    ++calls;
  });
  g.LoadStrings();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(g.GetGraphString(1), "");
  EXPECT_EQ(g.QuickMoveBox()->Title(), "");
  EXPECT_EQ(g.Magnifier().Box()->Title(), "");
  // The words come from the loaded texts and vanish with them, while the separators, the numbers
  // and the units stay.
  EXPECT_EQ(g.GetConditionsString(0), "a.drf: 68.00 °F, 29.92 in-Hg, : 45%, : 1.02");
  // A loader's texts are used as given.
  g.SetOnLoadStrings([](QStringList* list, int) {
    *list << "KEINE"
          << "X";
  });
  g.LoadStrings();
  EXPECT_EQ(g.GetGraphString(0), "KEINE");
  // The loader gave two texts, so index 2 is empty and does not fall back to a built-in one.
  EXPECT_EQ(g.GetGraphString(2), "");
}

// A weather value the run's file does not hold reads "--" on the
// conditions line, never a number.
TEST_F(RVGraphTest, AWeatherValueTheRunLacksReadsAsAbsent) {
  TGphData model;
  TRVGraph g(nullptr, model);
  g.Loaded();
  TGphData& d = *g.GetData();
  WeatherUnits(d);
  struct Case {
    std::uint32_t flags, cfLacks;
    const char* line;
  };
  const Case cases[] = {
      {TRunData::kFlagNoBarometer, 0, "a.drf: 68.00 °F, -- in-Hg, Humidity: 45%, NONE: 1.02"},
      {TRunData::kFlagNoAirTemp | TRunData::kFlagNoHumidity, 0, "a.drf: -- °F, 29.92 in-Hg, Humidity: --, NONE: 1.02"},
      // A factor not computed names the inputs it lacks, never a number.
      {TRunData::kFlagNoAirTemp | TRunData::kFlagNoHumidity, TRunData::kFlagNoAirTemp | TRunData::kFlagNoHumidity,
       "a.drf: -- °F, 29.92 in-Hg, Humidity: --, NONE: -- (no Air Temperature, Humidity)"},
      {0, TRunData::kCFNoFactor, "a.drf: 68.00 °F, 29.92 in-Hg, Humidity: 45%, NONE: --"},
  };
  // The runs pile up in the model, so the index moves along with the loop to read the run just
  // appended.
  int n = 0;
  for (const auto& [flags, cfLacks, line] : cases) {
    auto run = MakeRun("a.drf");
    run->AirTempDisplay = 68;
    run->BarometerDisplay = 29.92;
    run->HumidityDisplay = 45.4;
    // An uncomputed factor still holds the plausible value 1.0, so the line has to go by CFLacks
    // and not by the number.
    run->CF = cfLacks ? 1.0 : 1.0213;
    run->CFLacks = cfLacks;
    run->Flags = flags;
    d.AppendRun(std::move(run), &g);
    EXPECT_EQ(g.GetConditionsString(n++), line);
  }
}

TEST_F(RVGraphTest, SettersStoreOrRedrawAsTheirKindAsks) {
  TGphData model;
  QWidget page;
  auto* g = new TRVGraph(&page, model);
  g->Loaded();
  page.show();
  // A first drawing puts the control in a settled state before the count is taken as the base.
  g->DrawGraph();
  int n = g->DrawCount();
  // Each changed value redraws once; the same value again draws nothing.
  const std::vector<std::pair<const char*, std::function<void()>>> setters = {
      {"title", [g] { g->SetTitle("Dyno Day"); }},
      {"sub-title", [g] { g->SetSubTitle("Sub"); }},
      {"identification", [g] { g->SetIDLabel(2, "third"); }},
      {"banner", [g] { g->SetShowBanner(true); }},
      {"colour", [g] { g->SetClrGrid(clRed); }},
      {"shadow", [g] { g->SetShowShadow(false); }},
      {"cursor", [g] { g->SetDisplayCursor(true); }},
      {"cursor titles", [g] { g->SetCrsrTitles(true); }},
      {"coordinates", [g] { g->SetDisplayCoordinates(true); }},
      {"corner radius", [g] { g->SetRadius(16); }},
  };
  // The counter is raised only before the first check, so the second call with the same value must
  // leave the count alone. Each value in the table therefore has to differ from the one the graph
  // holds.
  for (const auto& [name, set] : setters) {
    set();
    EXPECT_EQ(g->DrawCount(), ++n) << name;
    set();
    EXPECT_EQ(g->DrawCount(), n) << name << " again";
  }
  EXPECT_EQ(g->View().MainTitle, "Dyno Day");
  EXPECT_EQ(g->GetIDLabel(2), "third");
  // What only the mouse reads draws nothing.
  g->SetZoomMode(zmPan);
  g->SetMinZoomMult(3);
  EXPECT_EQ(g->DrawCount(), n);
  EXPECT_EQ(g->View().ZoomMode, zmPan);
  // While the form loads nothing draws; the values are kept.
  g->SetLoading(true);
  g->SetShowTickMarks(false);
  g->SetClrFrames(clGreen);
  EXPECT_EQ(g->DrawCount(), n);
  EXPECT_FALSE(g->View().ShowTickarks);
  // Ending the load draws nothing by itself: the count expected after SetView below is only one
  // higher than before loading began.
  g->SetLoading(false);
  // A whole record: one redraw for many changes, none for no change.
  TGraphViewState view = g->View();
  view.SubTitle = "Bay 2";
  view.ShowShadow = true;
  view.crsrTypes = true;
  view.ColorFade = clSilver;
  view.LabelType = 9;  // out of range: none
  g->SetView(view);
  EXPECT_EQ(g->DrawCount(), ++n);
  EXPECT_EQ(g->View().SubTitle, "Bay 2");
  EXPECT_TRUE(g->View().crsrTypes);
  EXPECT_EQ(g->View().LabelType, 0);
  // Passing back the graph's own record also shows that the corrected label type does not count as
  // a change.
  g->SetView(g->View());
  EXPECT_EQ(g->DrawCount(), n);
  // The tick-label colour goes to the tick-label font; the axis-label colour to the buttons.
  g->SetClrAxisScale(clNavy);
  EXPECT_EQ(g->View().AxisLabelFont.Color, clNavy);
  EXPECT_EQ(g->View().AxisBtnFont.Color, clBlack);
  EXPECT_EQ(g->AxisButtonAt(1)->FontColor(), clBlack);
  g->SetClrAxisLabel(clMaroon);
  EXPECT_EQ(g->View().AxisBtnFont.Color, clMaroon);
  EXPECT_EQ(g->AxisButtonAt(1)->FontColor(), clMaroon);
  EXPECT_EQ(g->View().AxisLabelFont.Color, clNavy);
  g->SetClrBottomTitle(clRed);
  EXPECT_EQ(g->View().BottomTitleFont.Color, clRed);
}

}  // namespace
}  // namespace talmik7
