// The dialog in which the operator chooses what the printout's run
// information shows: maximum values, titles, notes. Each click takes effect
// at once; OK only closes.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace talmik7::print {

class TFormSelectRunInfo : public QDialog {
  Q_OBJECT
 public:
  explicit TFormSelectRunInfo(QWidget* owner);
  QCheckBox *CheckBoxShowMax, *CheckBoxShowTitles, *CheckBoxShowNotes;
  QPushButton* ButtonOK;

 signals:
  // A check box was clicked.
  void SelectionChange(TFormSelectRunInfo* sender);
};

}  // namespace talmik7::print
