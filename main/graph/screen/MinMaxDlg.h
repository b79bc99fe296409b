// Editing a pair of whole numbers, a minimum and a maximum, in the modal
// "Min/Max Values" form. A general part of the graph's toolbox.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace talmik7 {

class TMinMaxDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TMinMaxDialog(QWidget* owner = nullptr);
  void LocalizeCaptions();
  void FormShow();
  void MinBoxChange();
  void MaxBoxChange();

  QLabel *Label1, *Label2;
  QLineEdit *MinBox, *MaxBox;
  QPushButton *OKBtn, *CancelBtn;
  int FMin = 0, FMax = 0;

 protected:
  void showEvent(QShowEvent* e) override;
};

class TMinMaxDlg {
 public:
  // True, with both values taken, only for OK.
  bool Execute(QWidget* owner = nullptr);
  int FMin = 0, FMax = 0;
};

}  // namespace talmik7
