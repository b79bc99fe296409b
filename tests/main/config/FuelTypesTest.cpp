// The fuel list: its file read and written byte for byte, the getters, the
// air/fuel editor's checks and changes driven through its widgets, and the
// run configuration dialog's fuel box and ".." button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "Registry.h"
#include "Resource.h"
#include "Solmet32.h"
#include "TempDir.h"
#include "TestApplication.h"
#include "UserPrompt.h"
#include "WriteFaults.h"
#include "config/ConfigForm.h"
#include "config/FuelEditor.h"
#include "config/FuelTypes.h"
#include "runfiles/ConfigKeys.h"

namespace talmik7 {
namespace {

// One 57-byte record as the file holds it.
std::string Record(const char* name, double stoic, double min, double max) {
  // The field starts as all NULs and the name is copied over its front, so short names come out
  // padded. The three doubles follow as they lie in memory: 33 + 3 × 8 = 57 bytes. The name is
  // copied without a length check, so it must not be longer than the field.
  std::string r(FuelType::kNameSize, '\0');
  std::memcpy(r.data(), name, std::strlen(name));
  for (double v : {stoic, min, max}) r.append(reinterpret_cast<const char*>(&v), sizeof v);
  return r;
}

// The ratios are typed out here instead of being taken from DefaultFuels(), so a changed default
// makes the byte comparisons fail. The order counts too, because fuels are addressed by their
// position in the list.
std::string BuiltInRecords() {
  return Record("Gasoline", 14.7, 10.3, 18.4) + Record("Alcohol", 6.4, 4.5, 8.0) + Record("Diesel", 14.5, 10.2, 18.1) +
         Record("LPG", 15.5, 10.9, 19.4);
}

// Keeps the list's order and leaves out the ratios, so a comparison of two results says nothing
// about stoic, min or max.
std::vector<std::string> Names(const TFuelList& list) {
  std::vector<std::string> n;
  for (const FuelType& f : list.Fuels()) n.push_back(f.Name());
  return n;
}

// Positions here start at 0 while fuel numbers start at 1: "Diesel" is element 2 and fuel 3.
const std::vector<std::string> kBuiltIn = {"Gasoline", "Alcohol", "Diesel", "LPG"};

// Several tests work on the list behind TheFuelList(), which outlives a single test. SetUp and
// TearDown therefore both bring it back to the built-in fuels, and the user's data folder lies
// inside the test's own temporary folder.
class FuelTypesTest : public ::testing::Test {
 protected:
  // Runs once, before the first test. Qt widgets cannot be built until an application object
  // exists.
  static void SetUpTestSuite() {
    test::EnsureApplication();
    InitSolmet32();
  }
  // The data folder has to be redirected before a test asks for TFuelList::UserFile(), or saved
  // fuels would land outside the temporary folder.
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    TheFuelList().LoadDefaultFuels();
  }
  // Loading a name that does not exist gives NoFile and the built-in fuels with Changed() false,
  // so neither fuels nor a pending change reach the next test.
  void TearDown() override {
    TheFuelList().SetFuels(DefaultFuels());
    TheFuelList().Load(dir_.File("none"));
  }
  // The messages in the order they were shown, counted from the last prompt_.Clear().
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& p : prompt_.Prompts()) t.push_back(p.text);
    return t;
  }

  test::TempDir dir_;
  // Takes the messages the code under test shows, so a test can compare them and no message box
  // waits for an answer.
  platform::ScriptedPrompt prompt_;
};

TEST_F(FuelTypesTest, TheFileLoadsWholeRecordsAndFallsBackToTheBuiltInFuels) {
  const std::string own = Record("E85", 9.8, 6.86, 12.25);
  struct Case {
    const char* what;
    std::string bytes;
    TFuelList::LoadResult result;
    std::vector<std::string> names;
  } cases[] = {
      {"four records", BuiltInRecords(), TFuelList::LoadResult::Loaded, kBuiltIn},
      {"five records",
       BuiltInRecords() + own,
       TFuelList::LoadResult::Loaded,
       {"Gasoline", "Alcohol", "Diesel", "LPG", "E85"}},
      {"three records", BuiltInRecords().substr(0, 3 * kFuelRecordSize), TFuelList::LoadResult::Loaded, kBuiltIn},
      {"empty", "", TFuelList::LoadResult::Loaded, kBuiltIn},
      {"5 x 57 + 20", BuiltInRecords() + own + own.substr(0, 20), TFuelList::LoadResult::ReadError, kBuiltIn},
  };
  // The result and the fallback are separate matters. Three records (171 bytes) and an empty file
  // both count as Loaded, yet give the four built-in fuels. In the last case 5 × 57 + 20 = 305
  // bytes leave a rest of 20, which is a ReadError, and the fifth fuel is dropped although its own
  // record was whole.
  for (const Case& c : cases) {
    test::WriteFile(dir_.File("fuels.afr"), c.bytes);
    // A new list per case, so names left from the case before cannot pass for a fallback.
    TFuelList list;
    EXPECT_EQ(list.Load(dir_.File("fuels.afr")), c.result) << c.what;
    EXPECT_EQ(Names(list), c.names) << c.what;
    // Falling back does not count as a change, not even after a read error.
    EXPECT_FALSE(list.Changed()) << c.what;
  }
  TFuelList list;
  // A file that is missing is told apart from one that is empty: both give the built-in fuels, but
  // the empty one reports Loaded.
  EXPECT_EQ(list.Load(dir_.File("missing.afr")), TFuelList::LoadResult::NoFile);
  EXPECT_EQ(Names(list), kBuiltIn);
  // A name fills its 33 bytes up to the first NUL; what follows the NUL is dropped.
  std::string odd = Record("Meth", 6.4, 4.5, 8.0);
  // "Meth" takes bytes 0 to 3 and its NUL is byte 4, so byte 6 lies behind the end of the name but
  // still inside the field.
  odd[6] = 'x';
  test::WriteFile(dir_.File("fuels.afr"), BuiltInRecords() + odd);
  // The same list is loaded a second time, so the new contents have to replace what the missing
  // file left there.
  list.Load(dir_.File("fuels.afr"));
  EXPECT_EQ(list.Fuels().back().Name(), "Meth");
}

TEST_F(FuelTypesTest, StartupTellsOfACutFileWithBothMessagesAndSavingWritesTheSameBytes) {
  std::filesystem::create_directories(std::filesystem::path(TFuelList::UserFile()).parent_path());
  test::WriteFile(TFuelList::UserFile(), BuiltInRecords() + Record("E85", 9.8, 6.86, 12.25).substr(0, 40));
  LoadFuelTypesAtStartup();
  // ASSERT instead of EXPECT, because the next lines index both messages.
  ASSERT_EQ(Texts().size(), 2u);
  EXPECT_EQ(Texts()[0], "Error reading from file\n" + TFuelList::UserFile());
  EXPECT_EQ(Texts()[1], "Error: Could not load fuel file, restoring default fuels");
  EXPECT_EQ(Names(TheFuelList()), kBuiltIn);
  // The damaged file is left as it is until the operator changes the list.
  EXPECT_FALSE(TheFuelList().Changed());

  // A saved list reads back byte for byte, names NUL-padded.
  TheFuelList().Fuels().push_back(FuelType::Make("E85", 9.8, 6.86, 12.25));
  // The fuel was pushed through the reference that Fuels() returns, with no extra call to mark the
  // list, and Changed() still has to report it.
  EXPECT_TRUE(TheFuelList().Changed());
  ASSERT_TRUE(SaveFuelTypes(TheFuelList()));
  // Five records, 285 bytes. The cut record from before is gone, as the whole file is written anew
  // and not appended to.
  EXPECT_EQ(test::ReadText(TFuelList::UserFile()), BuiltInRecords() + Record("E85", 9.8, 6.86, 12.25));
  // Without this the two messages of the first start would still be counted below.
  prompt_.Clear();
  LoadFuelTypesAtStartup();
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(TheFuelList().Fuels().size(), 5u);
}

TEST_F(FuelTypesTest, AWriteFaultWhileSavingLeavesTheOldFileWhole) {
  // The list to be saved differs from the file already there by a fifth fuel, so old and new
  // contents can be told apart.
  TFuelList list;
  list.Fuels().push_back(FuelType::Make("E85", 9.8, 6.86, 12.25));
  test::WriteFaultWalk walk;
  walk.target = dir_.File("fuels.afr");
  // Puts the four-record file in place as the old contents that a failed save must not harm.
  walk.setUp = [&] { test::WriteFile(walk.target, BuiltInRecords()); };
  // Save() returns 0 on success, while the walk expects true for it.
  walk.operation = [&] { return list.Save(walk.target) == 0; };
  EXPECT_GT(walk.Run(), 3);
}

// A number above the count falls back to fuel 1, so with four fuels both 5 and 9 give "Gasoline".
// Zero and negative numbers give no value at all, which callers have to handle separately.
TEST_F(FuelTypesTest, GettersCountFromOneAndReadFuelOneAboveTheCount) {
  const TFuelList& list = TheFuelList();
  EXPECT_EQ(list.GetAFTypeCount(), 4);
  EXPECT_EQ(list.GetAFRName(3), "Diesel");
  // Exact comparison is right here: the ratio is stored and returned without arithmetic.
  EXPECT_EQ(list.GetStoic(2), 6.4);
  EXPECT_EQ(list.GetAFRMin(4), 10.9);
  EXPECT_EQ(list.GetAFRMax(4), 19.4);
  EXPECT_EQ(list.GetAFRName(5), "Gasoline");
  EXPECT_EQ(list.GetAFRName(9), "Gasoline");
  EXPECT_EQ(list.GetAFRName(0), std::nullopt);
  EXPECT_EQ(list.GetStoic(-1), std::nullopt);
  // A long name keeps 31 characters.
  EXPECT_EQ(FuelType::Make(std::string(40, 'x'), 1, 1, 1).Name(), std::string(31, 'x'));
}

TEST_F(FuelTypesTest, TheEntryChecksGiveOneLinePerProblem) {
  // "Gas" is the beginning of "Gasoline", which shows that names are compared whole. It stands at
  // row 4, the row selected in two of the cases.
  const std::vector<std::string> items = {"Gasoline", "Alcohol", "Diesel", "LPG", "Gas"};
  const std::string present = "Fuel type: gasoline - This fuel is already in the list!";
  struct Case {
    std::string name, stoic;
    int selected;
    std::string message;
    double s;
  } cases[] = {
      {"gasoline", "12", -1, present + " Select to edit.\n", 12},
      {"gasoline", "12", 4, present + "\n", 12},
      {"Gas", "12", 4, "", 12},
      {"E85", "14.7abc", -1, "", 14.7},
      {"E85", " 9.8", -1, "", 9.8},
      {"E85", "abc", -1, "Invalid stoic value.\n", 0},
      {"E85", "0", -1, "Invalid stoic value.\n", 0},
      {"E85", "-3", -1, "Invalid stoic value.\n", -3},
      {"E85", "inf", -1, "Invalid stoic value.\n", 0},
      {"", "x", -1, "Missing fuel name.\nInvalid stoic value.\n", 0},
  };
  // Names are compared without regard to case, and the selected row does not clash with itself:
  // "Gas" passes with row 4 selected, while "gasoline" clashes with row 0. The hint to select the
  // fuel appears when nothing is selected (-1). Problems add up, one line each, with the name
  // first.
  for (const Case& c : cases) {
    const TFuelEntryCheck r = CheckFuelEntry(c.name, c.stoic, items, c.selected);
    EXPECT_EQ(r.message, c.message) << c.name << " " << c.stoic;
    // The number is read from the front of the text, so "14.7abc" gives 14.7. A refused entry may
    // still return what was read, as -3 does, so the message decides whether the value may be
    // used.
    EXPECT_DOUBLE_EQ(r.stoic, c.s) << c.stoic;
  }
}

TEST_F(FuelTypesTest, TheEditorAddsChangesAndRemovesOnlyTheOperatorsFuels) {
  // A list of its own, handed to the editor by reference. The editor's changes show up in it at
  // once, without OK.
  TFuelList list;
  TFormFuelEditor editor(list);
  editor.show();
  editor.ClearFields();
  EXPECT_EQ(editor.windowTitle(), "Air Fuel Editor");
  ASSERT_EQ(editor.ListBoxFuels1->count(), 4);

  // A new fuel: 9.8 gives the range 6.86 to 12.25.
  editor.EditFuel1->setText("Gas");
  editor.EditStoic1->setText("9.8");
  editor.ButtonAdd1->click();
  // ASSERT, because element 4 is read next.
  ASSERT_EQ(list.Fuels().size(), 5u);
  EXPECT_EQ(list.Fuels()[4].Name(), "Gas");
  // The list keeps the full product, while the fields show it with two decimals. The upper end is
  // 9.8 × 1.25 = 12.25.
  EXPECT_DOUBLE_EQ(list.Fuels()[4].min, 9.8 * 0.7);
  EXPECT_EQ(editor.EditMin1->text(), "6.86");
  EXPECT_EQ(editor.EditMax1->text(), "12.25");
  // The new fuel ends up selected, behind the four built-in ones.
  EXPECT_EQ(editor.ListBoxFuels1->currentRow(), 4);

  // Changing "Gas" (a prefix of Gasoline) changes it alone.
  editor.ListBoxFuels1->setCurrentRow(4);
  editor.EditFuel1->setText("Gas2");
  editor.EditStoic1->setText("10");
  // With an own fuel selected, the same button changes that fuel instead of adding another one.
  editor.ButtonAdd1->click();
  EXPECT_EQ(list.Fuels()[0].Name(), "Gasoline");
  EXPECT_EQ(list.Fuels()[0].stoic, 14.7);
  EXPECT_EQ(list.Fuels()[4].Name(), "Gas2");
  // 10 × 1.25 = 12.5 can be held exactly, so no tolerance is needed.
  EXPECT_EQ(list.Fuels()[4].max, 12.5);
  EXPECT_EQ(editor.ListBoxFuels1->item(4)->text(), "Gas2");

  // A refused entry leaves everything as it was and marks the fields.
  editor.ClearFields();
  editor.EditStoic1->setText("zero");
  editor.ButtonAdd1->click();
  // Both problems arrive in a single message.
  ASSERT_EQ(prompt_.Prompts().size(), 1u);
  EXPECT_EQ(prompt_.Prompts()[0].text, "Missing fuel name.\nInvalid stoic value.\n");
  EXPECT_FALSE(editor.EditFuel1->styleSheet().isEmpty());
  EXPECT_EQ(list.Fuels().size(), 5u);

  // A built-in fuel is shown but cannot be changed or removed.
  const auto key = [&](Qt::Key k) {
    // sendEvent() delivers at once and leaves ownership with the caller, so an event on the stack
    // will do, and the list box needs no focus.
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(editor.ListBoxFuels1, &press);
  };
  editor.ListBoxFuels1->setCurrentRow(2);
  EXPECT_EQ(editor.EditFuel1->text(), "Diesel");
  EXPECT_EQ(editor.EditStoic1->text(), "14.5");
  EXPECT_FALSE(editor.EditFuel1->isEnabled());
  EXPECT_FALSE(editor.ButtonAdd1->isEnabled());
  // Delete reaches the list box while a built-in fuel is selected and has to be ignored.
  key(Qt::Key_Delete);
  EXPECT_EQ(list.Fuels().size(), 5u);
  editor.ListBoxFuels1->setCurrentRow(4);
  EXPECT_TRUE(editor.EditFuel1->isEnabled());
  // The same key on row 4, an own fuel, removes it from both the list and the box.
  key(Qt::Key_Delete);
  EXPECT_EQ(Names(list), kBuiltIn);
  EXPECT_EQ(editor.ListBoxFuels1->count(), 4);
  // Insert starts a new entry; typing the stoichiometric value makes ">>" the default.
  key(Qt::Key_Insert);
  EXPECT_TRUE(editor.EditFuel1->text().isEmpty());
  EXPECT_TRUE(editor.EditFuel1->isEnabled());
  editor.EditStoic1->setFocus();
  // The change handler is called directly, after the focus has moved to the field, so no text has
  // to be typed.
  editor.EditStoic1Change();
  EXPECT_TRUE(editor.ButtonAdd1->isDefault());
}

// Runs `act` on the first modal dialog that shows.
void WhenModal(const std::function<void(QWidget*)>& act) {
  // Call this before the click that opens the dialog, since that click returns only when the
  // dialog is closed. The timer lives on the heap because it has to outlast this function; it
  // looks every 10 ms from within the dialog's own event loop.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      // Stopped before `act` runs, so that an event loop inside `act` cannot start it a second
      // time. deleteLater() is needed because the timer is still busy emitting the signal.
      timer->stop();
      timer->deleteLater();
      act(w);
    }
  });
  timer->start(10);
}

// The least a dialog needs from its owner: no weather values, and tree changes are ignored.
struct Host final : TConfigFormHost {
  bool GetWeatherValues(double&, double&, double&) override { return false; }
  void TreeNodeChanged(TTreeNode*) override {}
};

TEST_F(FuelTypesTest, TheRunConfigurationChoosesAFuelAndItsEditorChangesStayOnlyWithOk) {
  // A fifth fuel, at index 4 of the combo box, that the editor is allowed to remove.
  TheFuelList().Fuels().push_back(FuelType::Make("E85", 9.8, 6.86, 12.25));
  TMakeRun run;
  auto group = std::make_unique<THardware>();
  THWChannel af;
  af.id = ChannelType::AirFuel;
  af.airFuelType = 1;
  group->AddChannel(&af);
  run.hardwareList.push_back(std::move(group));
  // The index is built from hardwareList, so this comes after the group has been added. The
  // air/fuel channel is then channelIndex[0].
  run.BuildChannelIndex();
  Host host;
  TRunConfigSettings settings = TRunConfigSettings::Load();
  TConfigForm form(host, settings);
  form.Run = &run;
  form.show();
  QApplication::processEvents();
  ASSERT_EQ(form.AFTypeComboBox->count(), 5);
  EXPECT_EQ(form.AFTypeComboBox->itemText(4), "E85");
  EXPECT_TRUE(form.ButtonFuelConfig1->isEnabled());

  // Choosing the third fuel stores its number and ratios at once.
  form.AFTypeComboBox->setCurrentIndex(2);
  // Qt emits activated for a choice made by the user, not for setCurrentIndex(), so the test emits
  // it itself.
  emit form.AFTypeComboBox->activated(2);
  // Index 2 in the box is fuel 3, because fuel numbers start at 1.
  EXPECT_EQ(run.channelIndex[0]->airFuelType, 3.0);
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(configkeys::kKavrin, false));
    EXPECT_EQ(reg.ReadInteger("AirFuelType"), 3);
    EXPECT_EQ(reg.ReadFloat("Stoic"), 14.5);
    EXPECT_EQ(reg.ReadFloat("MinAirFuel"), 10.2);
    EXPECT_EQ(reg.ReadFloat("MaxAirFuel"), 18.1);
  }

  // Removing a fuel in the editor and closing it with the close box drops the change.
  form.AFTypeComboBox->setCurrentIndex(4);
  // Selects the very fuel that the editor is about to remove.
  emit form.AFTypeComboBox->activated(4);
  WhenModal([](QWidget* w) {
    auto* editor = qobject_cast<TFormFuelEditor*>(w);
    ASSERT_NE(editor, nullptr);
    editor->ListBoxFuels1->setCurrentRow(4);
    editor->Remove1Click();
    editor->close();
  });
  form.ButtonFuelConfig1->click();
  // The removal in the editor must not have reached the shared list, since the dialog was left
  // without OK.
  EXPECT_EQ(TheFuelList().Fuels().size(), 5u);
  EXPECT_EQ(form.AFTypeComboBox->currentText(), "E85");
  EXPECT_FALSE(std::filesystem::exists(TFuelList::UserFile()));

  // The same with OK: the chosen fuel is gone, the first one is chosen, the file is stored.
  WhenModal([](QWidget* w) {
    auto* editor = qobject_cast<TFormFuelEditor*>(w);
    ASSERT_NE(editor, nullptr);
    editor->ListBoxFuels1->setCurrentRow(4);
    editor->Remove1Click();
    editor->EditFuel1->setText("M1");
    editor->EditStoic1->setText("6.5");
    editor->ButtonAdd1->click();
    editor->ButtonOK->click();
  });
  form.ButtonFuelConfig1->click();
  // Five again, but with other fuels: E85 went and M1 came. A count alone would not show the
  // change, hence the checks of the selection and the file.
  EXPECT_EQ(TheFuelList().Fuels().size(), 5u);
  EXPECT_EQ(form.AFTypeComboBox->currentIndex(), 0);
  EXPECT_EQ(run.channelIndex[0]->airFuelType, 1.0);
  // The limits are written as the same products the editor forms, 4.55 and 8.125, because the
  // comparison is byte for byte.
  EXPECT_EQ(test::ReadText(TFuelList::UserFile()), BuiltInRecords() + Record("M1", 6.5, 6.5 * 0.7, 6.5 * 1.25));
  form.reject();
}

// The built-in fuels read in the language in use, in the run configuration
// and in the editor, as the gauge names them; an own fuel keeps the name typed.
TEST_F(FuelTypesTest, BuiltInFuelsAreNamedInTheLanguageInUse) {
  TheFuelList().Fuels().push_back(FuelType::Make("E85", 9.8, 6.86, 12.25));
  // 1031 is German. It is set before the dialog is built, so the names are already translated when
  // the box is first filled.
  SetLangOffsetLangId(1031);
  // A run without any hardware is enough, as the fuel box is filled from the fuel list.
  TMakeRun run;
  Host host;
  TRunConfigSettings settings = TRunConfigSettings::Load();
  TConfigForm form(host, settings);
  form.Run = &run;
  form.show();
  QApplication::processEvents();
  std::vector<std::string> shown;
  for (int i = 0; i < form.AFTypeComboBox->count(); ++i)
    shown.push_back(form.AFTypeComboBox->itemText(i).toStdString());
  EXPECT_EQ(shown, (std::vector<std::string>{"Benzin", "Alkohol", "Diesel", "Autogas (LPG)", "E85"}));
  WhenModal([](QWidget* w) {
    auto* editor = qobject_cast<TFormFuelEditor*>(w);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->ListBoxFuels1->item(0)->text(), "Benzin");
    EXPECT_EQ(editor->ListBoxFuels1->item(4)->text(), "E85");
    editor->close();
  });
  // Opening the editor and closing it again must leave the box with the translated names.
  form.ButtonFuelConfig1->click();
  EXPECT_EQ(form.AFTypeComboBox->itemText(0), "Benzin");
  // The file keeps the names it always had.
  EXPECT_EQ(TheFuelList().GetAFRName(1), "Gasoline");
  form.reject();
  // The language is shared by the whole program, so it goes back to English (1033) for the tests
  // that follow.
  SetLangOffsetLangId(1033);
}

}  // namespace
}  // namespace talmik7
