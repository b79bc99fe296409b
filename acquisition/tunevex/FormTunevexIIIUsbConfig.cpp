/*
 * Builds a fixed notice dialog entirely in its constructor: a raised panel that takes the spare
 * height, a right-aligned button row below it, then the window's position. The widgets are
 * children of the dialog, so Qt deletes them with it. Close is the one button that acts, and it
 * ends the dialog as Accepted.
 */
#include "tunevex/FormTunevexIIIUsbConfig.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace talmik7 {

FormTunevexIIIUsbConfig::FormTunevexIIIUsbConfig(QWidget* parent) : QDialog(parent) {
  setObjectName("FormTunevexIIIUsbConfig");
  // Its texts are the module maker's fixed English ones.
  setWindowTitle("FormTunevexIIIUsbConfig");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setMinimumSize(kWidth, kHeight);
  resize(kWidth, kHeight);

  XiPanel1 = new QLabel("In Development", this);
  XiPanel1->setObjectName("XiPanel1");
  XiPanel1->setAlignment(Qt::AlignCenter);
  XiPanel1->setFrameShape(QFrame::Panel);
  XiPanel1->setFrameShadow(QFrame::Raised);
  XiButton6 = new QPushButton("Save As Default", this);
  XiButton6->setObjectName("XiButton6");
  XiButton6->setEnabled(false);
  XiButton7 = new QPushButton("&Close", this);
  XiButton7->setObjectName("XiButton7");
  XiButton7->setDefault(true);
  connect(XiButton7, &QPushButton::clicked, this, &FormTunevexIIIUsbConfig::XiButton7Click);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(XiButton6);
  buttons->addWidget(XiButton7);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(XiPanel1, 1);
  layout->addLayout(buttons);

  // Over a window at left 100 and 1000 wide, the dialog's left edge is 100 + (1000 - 640) / 2 =
  // 280. With neither a parent nor a screen the area is invalid and the window is not moved.
  const QWidget* over = parent ? parent->window() : nullptr;
  QRect area =
      over ? over->frameGeometry()
           : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect());
  if (area.isValid()) move(area.left() + (area.width() - kWidth) / 2, area.top() + (area.height() - kHeight) / 2);
}

// Escape closes it as well: the Close button is the cancel button too.
void FormTunevexIIIUsbConfig::XiButton7Click() { done(QDialog::Accepted); }

}  // namespace talmik7
