// The III USB module's settings window: a fixed English notice that the
// module's settings are not made here yet, and a Close button.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace talmik7 {

class FormTunevexIIIUsbConfig : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 640, kHeight = 480;

  // Centred over the parent's window when there is one, else on the screen.
  explicit FormTunevexIIIUsbConfig(QWidget* parent = nullptr);

  QLabel* XiPanel1 = nullptr;
  QPushButton* XiButton6 = nullptr;  // "Save As Default": there is nothing to save, so it stays disabled
  QPushButton* XiButton7 = nullptr;  // "&Close"

 private:
  void XiButton7Click();
};

}  // namespace talmik7
