// TDrumInfoForm, "Drum Information": one group per dyno configuration
// record with its model, serial number, drum mass, drum circumference and
// number of tabs, in two columns; "Data7.cfg not found" without a record.
#pragma once

#include <QDialog>
#include <array>
#include <vector>

#include "CryptData.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace talmik7::shell {

class TDrumInfoForm : public QDialog {
  Q_OBJECT

 public:
  explicit TDrumInfoForm(QWidget* owner = nullptr);

  void SetDrumCount(int n);
  void SetDrum(int i, const ConfigRecordBytes& record);
  int DrumCount() const { return static_cast<int>(drums_.size()); }

  // Lays the groups out (showing does it too).
  void FormShow();
  void FormClose();

  QPushButton* OKButton;
  QLabel* NotFoundLabel;
  std::vector<QGroupBox*> Groups;
  std::vector<std::array<QLabel*, 4>> Labels;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  std::vector<ConfigRecordBytes> drums_;
};

}  // namespace talmik7::shell
