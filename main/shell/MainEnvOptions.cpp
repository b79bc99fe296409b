// The Tools menu's environment options: prepare the dialog, show it and apply what the operator chose.
#include <QAction>
#include <QCheckBox>
#include <QMenu>

#include "EnvOptions.h"
#include "Main.h"
#include "Registry.h"
#include "SettingsWrite.h"
#include "SettingsWrite.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "graph/GphData.h"
#include "graph/GraphScreen.h"
#include "graph/RVGraph.h"

namespace talmik7::shell {

// Fills the environment options dialog from the current settings, runs it, and applies the result
// only if it was accepted. Language comes first, so that the unit names loaded next are in the
// chosen one; user level and tool bar size follow. Changed check boxes are then written to the
// settings, and last the graph data is marked for recalculation and the graph reinitialised.
void TMain::EnvironmentOptions1Click() {
  bool fullList = false;
  // Read from the settings each time; the value is kept to detect a change after the dialog
  // closes.
  platform::ReadSettings(kSolmetKey,
                         [&fullList](const platform::Registry& reg) { fullList = reg.ReadBool("Show Complete List", false); });

  TGphData& data = GraphData();
  TEnvOptionsForm form(this, &data, [this] { SaveSettings(); });
  form.SaveOnExitCheck->setChecked(SaveOnExit);
  form.CheckBoxFullChannelList->setChecked(fullList);
  form.CheckBoxCleanRPMData->setChecked(CleanRPMData);
  QStringList levels;
  for (int i = 0; UserLevelSet && i < UserLevelSet->Count(); ++i)
    levels << QString::fromStdString(UserLevelSet->Level(i)->Name);
  form.UserLevelRadio->SetItems(levels);
  form.UserLevelRadio->SetItemIndex(UserLevel);
  form.ToolbarRadio->SetItems({"Small", "Large"});
  // Any size other than 16 counts as "Large".
  form.ToolbarRadio->SetItemIndex(GetToolBarSize() == 16 ? 0 : 1);

  const QList<QAction*> items = ChangeStrings->actions();
  // Language entries are found by position: 7 is Japanese and 8 is Chinese.
  form.JapaneseAvailable = items.size() > 7 && items[7]->isVisible();
  form.ChineseAvailable = items.size() > 8 && items[8]->isVisible();
  for (int i = 0; i < items.size() && i < 9; ++i) {
    if (items[i]->data().toInt() != Language) continue;
    // Without Japanese the dialog's index for Chinese moves up one place, from 8 to 7.
    form.LanguageIndex = (i == 8 && !form.JapaneseAvailable) ? 7 : i;
  }

  const int result = Dialogs->ExecEnvOptions(form);
  if (result != QDialog::Accepted) return;

  // Language.
  int item = form.LanguageIndex;
  // Reverses that shift: 7 from the dialog becomes menu position 8 again.
  if (item > 6 && !form.JapaneseAvailable) item = 8;
  if (item == 0) {
    // Entry 0 follows the system language, so its font has to be checked here; if it is missing,
    // entry 1, English, is used instead.
    const int offset = GetOffset(SystemLanguageId());
    if (offset == 17500 && !form.ChineseAvailable) {
      platform::MessageBox(StrId(885, "Required Chinese font not installed.\r\nReverting to English"), "Error",
                           platform::MB_OK);
      item = 1;
    } else if (offset == 2500 && !form.JapaneseAvailable) {
      platform::MessageBox(StrId(886, "Required Japanese font not installed.\r\nReverting to English"), "Error",
                           platform::MB_OK);
      item = 1;
    }
  }
  if (item >= 0 && item < items.size()) ChangeStringsActionExecute(items[item]);

  // Units: the dialog already saved them; names in the current language.
  LoadUnitsStrings(&data);

  const int level = form.UserLevelRadio->ItemIndex();
  if (level >= 0 && level != UserLevel) ApplyUserLevel(level);

  const int bar = form.ToolbarRadio->ItemIndex();
  if (bar == 0 && GetToolBarSize() != 16) SetToolBarSize(16);
  if (bar == 1 && GetToolBarSize() != 24) SetToolBarSize(24);

  // Compares against the old member values, so SaveOnExit and CleanRPMData may only be updated
  // afterwards.
  platform::WriteSettings([&](platform::Registry& reg) {
    if (form.SaveOnExitCheck->isChecked() != SaveOnExit && reg.OpenKey(kProgramKey, true))
      reg.WriteBool("SaveOnExit", form.SaveOnExitCheck->isChecked());
    if (reg.OpenKey(kSolmetKey, true)) {
      if (form.CheckBoxFullChannelList->isChecked() != fullList)
        reg.WriteBool("Show Complete List", form.CheckBoxFullChannelList->isChecked());
      if (form.CheckBoxCleanRPMData->isChecked() != CleanRPMData)
        reg.WriteBool("Clean RPM Data", form.CheckBoxCleanRPMData->isChecked());
    }
  });
  SaveOnExit = form.SaveOnExitCheck->isChecked();
  CleanRPMData = form.CheckBoxCleanRPMData->isChecked();

  // The flag must be set before the data is requested, so that the request finds it.
  data.RecalcAll = 1;
  GraphRequestData();
  GraphScreen->Graph->ReInit();
}

}  // namespace talmik7::shell
