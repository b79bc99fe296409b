// TSplashScreenForm: the borderless picture the program shows while the main
// window is built, with the running program's version at its bottom right.
// It stays on top of other windows, so it gives way to the first box or
// dialog shown while it is up: the start may need the operator's answer.
#pragma once

#include <QWidget>

class QLabel;

namespace talmik7::shell {

class TSplashScreenForm : public QWidget {
  Q_OBJECT

 public:
  explicit TSplashScreenForm(QWidget* owner = nullptr);

  static constexpr int kWidth = 592;
  static constexpr int kHeight = 387;

  QLabel* VersionLabel;

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
};

}  // namespace talmik7::shell
