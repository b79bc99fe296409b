// The fuel of the page "Run Information": the list of the fuel editor, the
// editor itself behind "..", and the chosen fuel's values for the library.
#include <QComboBox>

#include "Graphinfo.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "config/ConfigForm.h"
#include "config/FuelEditor.h"
#include "config/FuelTypes.h"
#include "runfiles/ConfigKeys.h"

namespace talmik7 {

namespace {}  // namespace

// Box items count from 0 and fuels from 1, so the third item is fuel 3. With an empty fuel list
// the index stays -1 and the number comes out as 0.
void TConfigForm::PopulateFuelCombobox(const std::string& name) {
  const TFuelList& fuels = TheFuelList();
  // Clearing and refilling the box would otherwise send index changes for choices the operator
  // never made.
  const QSignalBlocker block(AFTypeComboBox);
  AFTypeComboBox->clear();
  for (int n = 1; n <= fuels.GetAFTypeCount(); ++n) {
    AFTypeComboBox->addItem(QString::fromStdString(fuels.DisplayName(n).value_or(std::string())));
  }
  const int found = AFTypeComboBox->findText(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
  AFTypeComboBox->setCurrentIndex(found >= 0 ? found : 0);
  // Without a run and its channels only the list is filled; nothing is stored.
  if (Run == nullptr || Run->channelIndex.empty()) return;
  const int number = AFTypeComboBox->currentIndex() + 1;
  for (THWChannel* ch : Run->channelIndex) {
    if (ChannelType::Of(ch->id) == ChannelType::AirFuel) ch->airFuelType = number;
  }
  StoreFuelSelection(number);
}

void TConfigForm::ButtonFuelConfig1Click() {
  TFuelList& fuels = TheFuelList();
  const std::vector<FuelType> copy = fuels.Fuels();
  TFormFuelEditor editor(fuels, this);
  editor.ClearFields();
  // The editor is given the live list, so any result but Accepted puts the copy back.
  if (editor.exec() != QDialog::Accepted) fuels.SetFuels(copy);
  // Runs after a cancel too. The name is copied out before the box is cleared.
  PopulateFuelCombobox(AFTypeComboBox->currentText().toStdString());
}

void TConfigForm::StoreFuelSelection(int number) {
  const TFuelList& fuels = TheFuelList();
  const FuelType* fuel = fuels.Fuel(number);
  // A number without a fuel leaves the stored values as they were.
  if (fuel == nullptr) return;
  settings_.StoreFuel(number, fuel->min, fuel->max, fuel->stoic);
}

}  // namespace talmik7
