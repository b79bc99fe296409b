// The "Torque Cell Calibration" wizard: zeroes every torque cell, takes the
// calibration mass stamped on the arm, and spans one chosen cell with the arm
// and mass installed. The acquisition library measures and stores; the wizard
// only sequences its calibration operations and shows the chosen cell's live
// torque on a round gauge.
#pragma once

#include <QDialog>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace talmik7 {

class RGauge;

// What the wizard needs of the program.
class TTorqueCalibHost {
 public:
  virtual ~TTorqueCalibHost() = default;
  // The library's calibration operation on a cell (0-based).
  virtual double Calibrate(std::uint32_t operation, double value, std::int32_t cell) = 0;
  // The cell's live torque into `torque`; left as it is when there is none.
  virtual void ReadTorqueCell(double* torque, std::uint8_t cell) = 0;
  // Makes the library reload what was stored.
  virtual void ResetRunState() = 0;
};

class TTorqueCalibForm : public QDialog {
  Q_OBJECT

 public:
  enum Step : std::uint32_t { kZeroPage, kZeroing, kMassPage, kSpanPage, kComplete };
  // The library's operations.
  enum Operation : std::uint32_t {
    kStartZero = 0,
    kStatus = 1,
    kStopZero = 3,
    kSpan = 4,
    kStoreZero = 5,
    kReadMass = 6,
    kWriteMass = 7
  };
  // Zeroing of a cell: at most this many status queries, this far apart.
  static constexpr int kStatusPolls = 50;
  static constexpr int kPollMs = 100;
  static constexpr int kGaugeTickMs = 100;
  // The calibration arm's stamped number: accepted range, and what is shown
  // when none is stored.
  static constexpr double kMinMass = 220.0, kMaxMass = 9999.0;
  static constexpr const char* kDefaultMass = "500";
  static constexpr double kGaugeFloor = 500.0;  // ft-lb, the gauge's least full scale

  TTorqueCalibForm(QWidget* owner, TTorqueCalibHost& host, std::uint8_t cellCount);

  void FormShow();
  void ShowStep();
  void ButtonPreviousClick();
  void ButtonNextClick();
  void Edit1Change();
  void TorqueComboBoxChange(int index);
  void TorqueTimerTimer();

  std::uint32_t CurrentStep() const { return step_; }
  std::uint8_t Cell() const { return cell_; }

  QGroupBox *GroupBox0, *GroupBox1, *GroupBox2, *GroupBox3, *GroupBox4;
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label8, *Label10, *Label12;
  QLineEdit* Edit1;
  QComboBox* TorqueComboBox;
  QPushButton *ButtonPrevious, *ButtonNext, *ButtonCancelFinish;
  RGauge* TorqueGauge;
  QTimer* TorqueTimer;

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void ShowPage(QGroupBox* page);
  // Buttons of a step: whether Previous/Next/the cancel-finish button are
  // enabled, its text is Finish, it cancels (Escape), it is the default, and
  // the result it closes with.
  void SetButtons(bool previous, bool next, bool finishEnabled, bool finish, bool cancelRole, bool defaultRole,
                  int result);
  void ShowZeroPage();
  void RunZeroing();
  void ShowMassPage();
  void ShowSpanPage();
  void RunSpan();

  TTorqueCalibHost& host_;
  std::uint32_t step_ = kZeroPage;
  std::uint8_t failed_ = 0;
  std::uint8_t cell_ = 0;
  double torque_ = 0.0;
  std::uint8_t massEdited_ = 0;
  std::uint8_t cellCount_ = 0;
  bool cancelRole_ = true;
  int closeResult_ = QDialog::Rejected;
};

}  // namespace talmik7
