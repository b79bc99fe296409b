// The main window over settings of every wrong form: it comes up at once
// with the defaults and names each setting it could not use.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Registry.h"
#include "ShellTestSupport.h"
#include "TimeBudget.h"
#include "makerun/MakeRunCommands.h"
#include "shell/Main.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {
namespace {

using platform::Registry;

enum class Form { Text, HugeText, Zero, Largest, Negative, NaN, EmptyBinary };

struct Setting {
  const char* key;
  const char* name;
  // Integer forms the setting takes as they are (a flag takes any number).
  bool zeroUsable, largestUsable, negativeUsable;
  bool textUsable = false;  // a short text (a font's name)
};

const Setting kSettings[] = {
    {kProgramKey, "SaveOnExit", true, true, true},
    {kProgramKey, "ToolBarSize", false, false, false},
    {kProgramKey, "TreeView Width", false, false, false},
    {kProgramKey, "ListView Height", false, false, false},
    {kProgramKey, "UserLevel", true, false, false},
    {kProgramKey, "Language", true, false, false},
    {kProgramKey, "WP", false, false, false},
    {kMakeRunKey, "ComPort", false, false, false},
    {kTreeKey, "Maps", true, false, false},
    {kGraphKey, "MainTitleFontHeight", true, false, true},
    {kGraphKey, "MainTitleFontName", false, false, false, true},
    {kGraphKey, "Smoothing", true, false, false},
    {kGraphKey, "NumGraphs", false, false, false},
    {kGraphKey, "Graph0Ratio", false, false, false},
};

void Write(Registry& reg, const char* name, Form form) {
  switch (form) {
    case Form::Text:
      reg.WriteString(name, "twelve");
      break;
    case Form::HugeText:
      reg.WriteString(name, std::string(std::size_t{1} << 16, '9'));
      break;
    case Form::Zero:
      reg.WriteInteger(name, 0);
      break;
    case Form::Largest:
      reg.WriteInteger(name, 0x7fffffff);
      break;
    case Form::Negative:
      reg.WriteInteger(name, -5);
      break;
    case Form::NaN:
      reg.WriteFloat(name, std::numeric_limits<double>::quiet_NaN());
      break;
    case Form::EmptyBinary:
      reg.WriteBinaryData(name, nullptr, 0);
      break;
  }
}

bool Usable(const Setting& s, Form form) {
  switch (form) {
    case Form::Zero:
      return s.zeroUsable;
    case Form::Largest:
      return s.largestUsable;
    case Form::Negative:
      return s.negativeUsable;
    case Form::Text:
      return s.textUsable;
    default:
      return false;
  }
}

class SettingsFormsTest : public test::ShellTest {};

TEST_F(SettingsFormsTest, EveryWrongFormTakesTheDefaultAndIsNamedOnce) {
  // 0.5 s on an idle machine; on a loaded or instrumented one, six times
  // what the same window takes over sound settings (under the address
  // sanitizer a huge text value alone costs about four times that). A bad value that made
  // the program loop over it (a count of 2^31) would be far past either.
  constexpr qint64 kStartBudgetMs = 500;
  TMain(std::vector<std::string>{}).show();  // one-time costs (fonts, icons, tables)
  QElapsedTimer sound;
  sound.start();
  TMain(std::vector<std::string>{}).show();
  const qint64 budget = std::max<qint64>(talmik7::test::BudgetMs(kStartBudgetMs), 6 * sound.elapsed());
  for (Form form :
       {Form::Text, Form::HugeText, Form::Zero, Form::Largest, Form::Negative, Form::NaN, Form::EmptyBinary}) {
    SCOPED_TRACE(static_cast<int>(form));
    // A start the machine slowed down is timed once more, over the same
    // settings; a value the program looped over would be as slow again.
    std::unique_ptr<TMain> main;
    qint64 took = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (main) {
        main->ProgramSettings().SaveOnExit = false;
        main.reset();
      }
      Registry::TakeUnusableSettings();
      {
        Registry reg;
        for (const Setting& s : kSettings) {
          ASSERT_TRUE(reg.OpenKey(s.key, true));
          Write(reg, s.name, form);
          reg.CloseKey();
        }
      }
      QElapsedTimer started;
      started.start();
      main = std::make_unique<TMain>();
      main->show();
      QApplication::processEvents();
      took = started.elapsed();
      if (took < budget) break;
    }
    EXPECT_LT(took, budget);
    EXPECT_TRUE(main->isVisible());

    const QString notice = main->SettingsNotice;
    EXPECT_TRUE(main->StatusBar().Panels()[0].Text.contains(notice));
    for (const Setting& s : kSettings) {
      EXPECT_EQ(notice.contains(s.name), !Usable(s, form)) << s.name << ": " << notice.toStdString();
    }
    // The defaults stand where the stored values could not be used.
    EXPECT_GE(main->ProgramSettings().UserLevel, 0);
    EXPECT_LE(main->ProgramSettings().UserLevel, 1);
    EXPECT_GE(main->MakeRun().ComPort(), 1);
    EXPECT_LE(main->MakeRun().ComPort(), 8);
    main->ProgramSettings().SaveOnExit = false;
    main.reset();
    Registry reg;
    for (const char* key : {kProgramKey, kMakeRunKey, kTreeKey, kGraphKey}) reg.DeleteKey(key);
  }
}

}  // namespace
}  // namespace talmik7::shell
