// The make-run screen's status area: the set-point box at the left, the
// message bar in the middle and, at the right, the three lamps above the
// run timer. The message and timer bars are owner-drawn by the run loop.
#pragma once

#include <QWidget>

class QLineEdit;
class QSpinBox;

namespace talmik7 {
class TQKLED;
}

namespace talmik7::shell {
class TQKStatusBar;
}

namespace talmik7::makerun {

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
  // Lamps switched through LedOn, never through their value bands.
  TQKLED* SamplingLED;
  TQKLED* LoadControlLED;
  TQKLED* BrakeLED;
  shell::TQKStatusBar* TimerQKStatusBar;
};

}  // namespace talmik7::makerun
