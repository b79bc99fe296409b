// TDrumInfoForm, "Drum Information": one group per dyno configuration
// record with its model, serial number, drum mass, drum circumference and
// number of tabs.
#pragma once

#include <QDialog>
#include <vector>

#include "CryptData.h"

class QVBoxLayout;

namespace talmik7::shell {

class TDrumInfoForm : public QDialog {
  Q_OBJECT

 public:
  explicit TDrumInfoForm(QWidget* owner = nullptr);

  void SetDrumCount(int n);
  void SetDrum(int i, const ConfigRecordBytes& record);
  int DrumCount() const { return static_cast<int>(drums_.size()); }

 private:
  void Rebuild();

  std::vector<ConfigRecordBytes> drums_;
  QVBoxLayout* groups_;
};

}  // namespace talmik7::shell
