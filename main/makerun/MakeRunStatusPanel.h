// The make-run screen's status area: the set-point box at the left, the
// message bar in the middle and, at the right, the three lamps above the
// run timer. The message and timer bars are owner-drawn by the run loop.
#pragma once

#include <QWidget>

class QLineEdit;
class QSpinBox;

namespace talmik7::shell {
class TQKStatusBar;
}

namespace talmik7::makerun {

// A round lamp of the status area.
class TStatusLamp : public QWidget {
  Q_OBJECT

 public:
  TStatusLamp(QColor onColor, QWidget* parent);
  bool LedOn() const { return on_; }
  void SetLedOn(bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor onColor_;
  bool on_ = false;
};

class TMakeRunStatusPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 60;

  explicit TMakeRunStatusPanel(QWidget* parent);

  shell::TQKStatusBar* SetPointQKStatusBar;
  QLineEdit* SetPointEdit;
  QSpinBox* SetPointUpDown;
  shell::TQKStatusBar* MessageQKStatusBar;
  shell::TQKStatusBar* LightsQKStatusBar;
  TStatusLamp* SamplingLED;
  TStatusLamp* LoadControlLED;
  TStatusLamp* BrakeLED;
  shell::TQKStatusBar* TimerQKStatusBar;
};

}  // namespace talmik7::makerun
