// The handheld tuner's settings dialog: the serial port (from the machine's
// serial devices), a check of the port, the scan of the PIDs the vehicle
// supports, the list of PID definitions to pick from (all, supported or
// selected ones) and the saving of the list as the default.
//
// The port check and the scan talk to the tuner on a worker thread (an
// unanswered command takes seconds); the dialog's controls wait meanwhile
// and the dialog cannot be closed until the work is done.
#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QTimer;

namespace talmik7 {

class DiabloPredator;
class TPIDControl;

class TFormDPConfig : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 614, kHeight = 469, kMinWidth = 500, kMinHeight = 468;
  static constexpr int kStatusMs = 3000;
  // The serial ports offered: "com1" up to this many, those that resolve to
  // a device of the machine.
  static constexpr int kMaxPorts = 32;
  // The dialog's result when closed with its Close button.
  static constexpr int kClosed = 1;

  // `port`: the port chosen so far (0: none).
  TFormDPConfig(DiabloPredator& device, int port, QWidget* parent = nullptr);
  ~TFormDPConfig() override;

  // The port of the selected item; the one handed in when none is selected.
  int ChosenPort() const;
  bool Busy() const { return busy_; }

  QLabel* Image1 = nullptr;
  QListWidget* CheckListBox1 = nullptr;
  QProgressBar* Progress1 = nullptr;
  QComboBox* ComboComPort = nullptr;
  QPushButton* ButtonComPort = nullptr;
  QPushButton* ButtonPIDSupport = nullptr;
  QPushButton* XiButton3 = nullptr;  // Show All
  QPushButton* XiButton4 = nullptr;  // Show Supported
  QPushButton* XiButton5 = nullptr;  // Show Selected
  QPushButton* XiButton6 = nullptr;  // Save As Default
  QPushButton* XiButton7 = nullptr;  // Close
  QLabel* LabelStatus = nullptr;
  QTimer* TimerStatus = nullptr;

  void FormShow();
  void ButtonComPortClick();
  void ButtonPIDSupportClick();
  void ButtonAllClick();
  void ButtonSupportedClick();
  void ButtonSelectedClick();
  void CheckListBox1ClickCheck(QListWidgetItem* item);
  void ButtonDefaultsClick();
  void ButtonClose2Click();
  void TimerStatusTimer();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void FillPorts(int port);
  void ShowList(const std::function<bool(const TPIDControl&)>& shown);
  // A report that clears itself after kStatusMs.
  void Status(const std::string& text);
  // A failure: it stays until the next report replaces it.
  void Failure(const std::string& text);
  // Runs `job` on the worker thread with the controls waiting; `done` runs
  // on the GUI thread afterwards.
  void RunOnWorker(std::function<void()> job, std::function<void()> done);
  void SetWaiting(bool waiting);
  // Posts `call` to the GUI thread.
  void Post(std::function<void()> call);

  DiabloPredator& device_;
  int port_;
  bool busy_ = false;
  std::atomic<bool> cancel_{false};
  std::thread worker_;
};

}  // namespace talmik7
