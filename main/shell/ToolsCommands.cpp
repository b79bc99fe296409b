/*
 * Connects three tool commands to their dialogs. The two information commands gather their data,
 * show a dialog and change nothing. Environment Options fills its form from the current settings,
 * lets the host run it inside the units change, and on OK applies language, unit names, user level
 * and tool bar before storing the remaining choices and redrawing the graph.
 */
#include "ToolsCommands.h"

#include <QAction>
#include <QCheckBox>

#include "Druminfo.h"
#include "EnvOptions.h"
#include "OptionsCommands.h"
#include "Paths.h"
#include "Resource.h"
#include "Solmet32.h"
#include "SystemInfo.h"
#include "UserPrompt.h"
#include "command/CommandTable.h"
#include "graph/model/GphData.h"

namespace talmik7::shell {

// The position in the result is not the dyno number, because files that do not yield a record are
// skipped: with only the first and third valid, index 1 holds the third dyno's record.
std::vector<ConfigRecordBytes> ReadDrumRecords() {
  std::vector<ConfigRecordBytes> kept;
  for (int dyno = 1; dyno <= 4; ++dyno) {
    ConfigRecordBytes record{};
    if (ReadConfigRecord(platform::FindDataFile(DiveConfigFileName(dyno)), record)) kept.push_back(record);
  }
  return kept;
}

TToolsCommands::TToolsCommands(TToolsHost& host, TOptionsCommands& options, TCommandTable& commands, QObject* owner)
    : QObject(owner), host_(host), options_(options) {
  using enum TCommand;
  const struct {
    TCommand id;
    void (TToolsCommands::*handler)();
  } rows[] = {
      {EnvironmentOptions, &TToolsCommands::EnvironmentOptions},
      {DrumInfoAction, &TToolsCommands::DrumInformation},
      {systemInfo, &TToolsCommands::SystemInformation},
  };
  // The handler is copied into the lambda because the table is gone once the constructor returns.
  // The lambda also holds this object, which must outlive any use of the binding.
  for (const auto& row : rows) commands.Bind(row.id, [this, h = row.handler] { (this->*h)(); });
}

void TToolsCommands::DrumInformation() {
  const std::vector<ConfigRecordBytes> records = ReadDrumRecords();
  TDrumInfoForm form(&host_.Window());
  form.SetDrumCount(static_cast<int>(records.size()));
  for (std::size_t i = 0; i < records.size(); ++i) form.SetDrum(static_cast<int>(i), records[i]);
  form.exec();
}

void TToolsCommands::SystemInformation() {
  TSysInfoForm form(&host_.Window());
  form.exec();
}

// Prepares the dialog, shows it and applies what the operator chose.
void TToolsCommands::EnvironmentOptions() {
  // Kept as it was before the dialog, since StoreOptionChoices is given both the old and the new
  // value.
  const bool fullList = ReadFullChannelList();
  TProgramSettings& settings = options_.Settings();

  TGphData& data = host_.GraphData();
  TEnvOptionsForm form(&host_.Window(), &data, [this] { host_.SaveSettings(); });
  form.SaveOnExitCheck->setChecked(settings.SaveOnExit);
  form.CheckBoxFullChannelList->setChecked(fullList);
  form.CheckBoxCleanRPMData->setChecked(settings.CleanRpmData);
  form.UserLevelRadio->SetItems(options_.UserLevelNames());
  form.UserLevelRadio->SetItemIndex(settings.UserLevel);
  form.ToolbarRadio->SetItems({"Small", "Large"});
  form.ToolbarRadio->SetItemIndex(options_.ToolBarSize() == kSmallToolBar ? 0 : 1);

  const QList<QAction*> items = options_.LanguageItems();
  // Items 7 and 8 are the Japanese and Chinese entries; a hidden one counts as not available.
  form.JapaneseAvailable = items.size() > 7 && items[7]->isVisible();
  form.ChineseAvailable = items.size() > 8 && items[8]->isVisible();
  // Without Japanese the dialog's list closes up, so Chinese, item 8 of the menu, is index 7
  // there. The index is turned back after OK.
  for (int i = 0; i < items.size() && i < 9; ++i) {
    if (items[i]->data().toInt() != settings.Language) continue;
    form.LanguageIndex = (i == 8 && !form.JapaneseAvailable) ? 7 : i;
  }

  // OK stores the units the dialog shows.
  int result = QDialog::Rejected;
  // The dialog runs inside ChangeUnits, and its result comes out through the captured variable,
  // which stays Rejected if the callback is not run.
  const bool unitsChanged = options_.ChangeUnits(data.Units, [&] { result = host_.ExecEnvOptions(form); });
  if (result != QDialog::Accepted) return;

  // Language.
  int item = form.LanguageIndex;
  if (item > 6 && !form.JapaneseAvailable) item = 8;
  // Index 0 follows the system's language. When that needs a font that is not installed, the
  // operator is told and item 1, English, is taken.
  if (item == 0) {
    const int offset = GetOffset(SystemLanguageId());
    if (offset == LangOffset::Chinese && !form.ChineseAvailable) {
      platform::MessageBox(StrId(885, "Required Chinese font not installed.\r\nReverting to English"), "Error",
                           platform::MB_OK);
      item = 1;
    } else if (offset == LangOffset::Japanese && !form.JapaneseAvailable) {
      platform::MessageBox(StrId(886, "Required Japanese font not installed.\r\nReverting to English"), "Error",
                           platform::MB_OK);
      item = 1;
    }
  }
  // An index outside the menu leaves the language as it is.
  if (item >= 0 && item < items.size()) options_.ChangeLanguage(items[item]);

  // Units: the dialog already saved them; names in the current language.
  LoadUnitsStrings(&data);

  const int level = form.UserLevelRadio->ItemIndex();
  // A level of -1 means that none is chosen; an unchanged level is not applied again.
  if (level >= 0 && level != settings.UserLevel) options_.ApplyUserLevel(level);

  const int bar = form.ToolbarRadio->ItemIndex();
  if (bar == 0 && options_.ToolBarSize() != kSmallToolBar) options_.SetToolBarSize(kSmallToolBar);
  if (bar == 1 && options_.ToolBarSize() != kLargeToolBar) options_.SetToolBarSize(kLargeToolBar);

  // Called before the two assignments below, so the settings it receives do not yet hold the new
  // choices.
  StoreOptionChoices(settings, fullList, form.SaveOnExitCheck->isChecked(), form.CheckBoxFullChannelList->isChecked(),
                     form.CheckBoxCleanRPMData->isChecked());
  settings.SaveOnExit = form.SaveOnExitCheck->isChecked();
  settings.CleanRpmData = form.CheckBoxCleanRPMData->isChecked();
  // Runs after each OK, even with nothing changed; the flag decides whether the axes are scaled
  // anew.
  host_.RecalculateGraph(unitsChanged);
}

}  // namespace talmik7::shell
