// The settings dialog of the motorcycle engine module: the operator chooses
// the logged parameters, saves the choice as the default, watches the link
// to the module and the engine computer, and reads the trouble codes.
#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;

namespace talmik7 {

namespace harley {
class HarleyScanner;
}

class TFormHarleyConfig : public QDialog {
  Q_OBJECT

 public:
  // Modal results besides Close's: the module was found while the dialog
  // showed it missing (first time, and after it had been connected).
  static constexpr int kClosed = 1;
  static constexpr int kFoundAgain = 255;
  static constexpr int kFoundAfterLoss = 254;
  static constexpr int kStatusMs = 250;
  static constexpr int kMinWidth = 500, kMinHeight = 468;
  // Probes per second; the next tick weighs the engine computer's answers.
  static constexpr int kProbesPerSecond = 1000 / kStatusMs - 1;

  TFormHarleyConfig(harley::HarleyScanner& scanner, QWidget* parent = nullptr);

  QProgressBar* Progress1 = nullptr;
  QLabel* LabelStatus = nullptr;
  QLabel* LabelConnect = nullptr;
  QListWidget* CheckListBox1 = nullptr;  // each item's user data: the parameter id
  QPushButton* XiButton3 = nullptr;      // "Select All"
  QPushButton* XiButton4 = nullptr;      // "Unselect All"
  QPushButton* XiButton6 = nullptr;      // "Save As Default"
  QPushButton* btnDiagCodes = nullptr;   // "Diagnostic Codes"
  QPushButton* XiButton7 = nullptr;      // "&Close"
  QTimer TimerStatus;

  // One status update (the timer's work).
  void StatusUpdate();
  void SetStatus(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void CheckListBox1ClickCheck(QListWidgetItem* item);
  void SetAllChecks(bool checked);
  void ButtonDefaultsClick();
  void btnDiagCodesClick();

  harley::HarleyScanner& scanner_;
  int connectionState_ = 0;  // 0 never connected, 1 connected, 2 missing first, 3 missing after connected
  int probeCount_ = 0;
  std::uint32_t rememberedGood_ = 0;
  bool communicating_ = false;
  bool filling_ = false;
};

}  // namespace talmik7
