// The "PID Coefficients" dialog: the proportional, integral and differential
// gains of the brake controller for each channel the brake can hold. The
// gains live in the run set-up's channels; OK also hands them to the store
// the caller gives (the settings, where the make-run screen loads them at
// the next connection).
// Cancel puts every channel's gains back as they were.
#pragma once

#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "SettingsKeys.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QWidget;

namespace talmik7 {

class THWChannel;
class TMakeRun;

inline constexpr const char* kPidKey = settingskeys::kMakeRunKey;
// The registry name of a channel's gain ('P', 'I' or 'D'): "9EddyP",
// "NewLoad9PropP" on new-method hardware with a proportional air brake.
std::string PidValueName(const TMakeRun& run, const THWChannel& channel, char letter);
// Fills the gains of the record's load-controllable channels from the
// registry; a value missing or of another type takes the installed brake's default.
void LoadPidGains(TMakeRun& run);
// Writes them; false (nothing half-written, the operator told why) when the settings could not be stored.
bool SavePidGains(const TMakeRun& run);

// Where the dialog's gains come from as it opens and go to when OK closes it.
class TPidGainStore {
 public:
  virtual ~TPidGainStore() = default;
  // Fills the gains of the record's load-controllable channels.
  virtual void Load(TMakeRun& run) = 0;
  // False when they were not stored (the operator was told why).
  virtual bool Store(const TMakeRun& run) = 0;
};

// The gains in the program's settings (LoadPidGains, SavePidGains).
class TPidGainSettings final : public TPidGainStore {
 public:
  void Load(TMakeRun& run) override { LoadPidGains(run); }
  bool Store(const TMakeRun& run) override { return SavePidGains(run); }
};

class TChangePIDForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kButtonTop = 7;
  static constexpr int kButtonStep = 24;

  // The dialog edits the record's gains, as `gains` gives them when it opens.
  TChangePIDForm(TMakeRun* record, TPidGainStore& gains, QWidget* owner = nullptr);

  QGroupBox *ChannelGroup, *CoefGroup;
  QScrollArea* ChannelScrollBox;
  QWidget* ChannelHost;
  QLabel *CurrentChannelLabel, *PropLabel, *IntLabel, *DiffLabel;
  QLineEdit *CoefAEdit, *CoefBEdit, *CoefCEdit;
  QPushButton *RestoreButton, *OKBtn, *CancelBtn;
  std::vector<QRadioButton*> Buttons;

  void FormShow();
  void ChannelButtonClick(QRadioButton* button);
  void CoefEditExit(int gain);  // 0 P, 1 I, 2 D
  void RestoreButtonClick();
  void OKBtnClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  THWChannel* CheckedChannel() const;
  void ShowGains(const THWChannel* channel);

  TMakeRun* record_;
  TPidGainStore& gains_;
  bool shown_ = false;
  // Every channel's gains as they were when the dialog opened.
  std::vector<std::pair<THWChannel*, std::array<double, 3>>> before_;
};

}  // namespace talmik7
