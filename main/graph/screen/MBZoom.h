// "MagBox Zoom": the magnifier's X and Y magnification.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace talmik7 {

class TMBZoom : public QDialog {
  Q_OBJECT

 public:
  // Edits the two factors in place; each edit starts with its factor to two
  // decimals.
  TMBZoom(float* x, float* y, QWidget* owner = nullptr);

  void LocalizeCaptions();
  void zoomOKClick();
  void zoomCancelClick();
  void HelpBtnClick();

  QLabel *Label1, *Label2;
  QLineEdit *zoomXText, *zoomYText;
  QPushButton *zoomOK, *zoomCancel, *HelpBtn;

 private:
  float* x_;
  float* y_;
};

}  // namespace talmik7
