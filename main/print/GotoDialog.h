// "Goto Page Number": a page number between 1 and the last page; what is
// typed is kept inside that range as it is typed.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace talmik7::print {

class TGotoDialog : public QDialog {
  Q_OBJECT
 public:
  TGotoDialog(int pageNumber, int maxPage, QWidget* owner);
  int PageNumber;
  int MaxPage;
  QLineEdit* Edit1;
  QSpinBox* UpDown1;
  QPushButton *OKBtn, *CancelBtn;
  // The typed text as a page: below 1 gives 1, above the last the last, no
  // number the spin box's position.
  void EditKeyUp();
};

}  // namespace talmik7::print
