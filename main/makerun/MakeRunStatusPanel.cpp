#include "makerun/MakeRunStatusPanel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

#include "shell/QKStatusBar.h"
#include "vcl/Fonts.h"

namespace talmik7::makerun {

namespace {
constexpr int kSetPointWidth = 145;
constexpr int kRightColumnWidth = 125;
constexpr int kLightsHeight = 29;
constexpr int kTimerHeight = 31;
constexpr int kLampSize = 20;
constexpr int kLampLeft[] = {18, 49, 80};
}  // namespace

TStatusLamp::TStatusLamp(QColor onColor, QWidget* parent) : QWidget(parent), onColor_(onColor) {
  setFixedSize(kLampSize, kLampSize);
}

void TStatusLamp::SetLedOn(bool on) {
  if (on_ == on) return;
  on_ = on;
  update();
}

void TStatusLamp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 60), 1.5));
  p.setBrush(on_ ? onColor_ : onColor_.darker(320));
  p.drawEllipse(QRectF(1.5, 1.5, width() - 3, height() - 3));
}

TMakeRunStatusPanel::TMakeRunStatusPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MakeRunStatusPanel"));
  setFixedHeight(kHeight);

  SetPointQKStatusBar = new shell::TQKStatusBar(this);
  SetPointQKStatusBar->setObjectName(QStringLiteral("SetPointQKStatusBar"));
  SetPointQKStatusBar->SetSizeGrip(false);
  SetPointQKStatusBar->setFixedSize(kSetPointWidth, kHeight);
  SetPointEdit = new QLineEdit(SetPointQKStatusBar);
  SetPointEdit->setObjectName(QStringLiteral("SetPointEdit"));
  SetPointEdit->setGeometry(2, 3, 120, 54);
  SetPointEdit->setFont(MakeFontPx(QStringLiteral("Arial"), 37));
  SetPointEdit->setStyleSheet(QStringLiteral("background: white"));
  SetPointEdit->setEnabled(false);
  SetPointUpDown = new QSpinBox(SetPointQKStatusBar);
  SetPointUpDown->setObjectName(QStringLiteral("SetPointUpDown"));
  SetPointUpDown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  SetPointUpDown->setGeometry(122, 3, 20, 54);
  SetPointUpDown->setEnabled(false);

  MessageQKStatusBar = new shell::TQKStatusBar(this);
  MessageQKStatusBar->setObjectName(QStringLiteral("MessageQKStatusBar"));
  MessageQKStatusBar->SetSizeGrip(false);
  MessageQKStatusBar->setFixedHeight(kHeight);
  MessageQKStatusBar->AddPanel(100, true).Alignment = Qt::AlignHCenter;
  MessageQKStatusBar->SetRightAlignIndex(0);

  LightsQKStatusBar = new shell::TQKStatusBar(this);
  LightsQKStatusBar->setObjectName(QStringLiteral("LightsQKStatusBar"));
  LightsQKStatusBar->SetSizeGrip(false);
  LightsQKStatusBar->setFixedHeight(kLightsHeight);
  SamplingLED = new TStatusLamp(QColor(0, 255, 0), LightsQKStatusBar);
  LoadControlLED = new TStatusLamp(QColor(255, 255, 0), LightsQKStatusBar);
  BrakeLED = new TStatusLamp(QColor(255, 0, 0), LightsQKStatusBar);
  SamplingLED->setObjectName(QStringLiteral("SamplingLED"));
  LoadControlLED->setObjectName(QStringLiteral("LoadControlLED"));
  BrakeLED->setObjectName(QStringLiteral("BrakeLED"));
  TStatusLamp* lamps[] = {SamplingLED, LoadControlLED, BrakeLED};
  for (int i = 0; i < 3; ++i) lamps[i]->move(kLampLeft[i], (kLightsHeight - kLampSize) / 2);

  TimerQKStatusBar = new shell::TQKStatusBar(this);
  TimerQKStatusBar->setObjectName(QStringLiteral("TimerQKStatusBar"));
  TimerQKStatusBar->setFixedHeight(kTimerHeight);
  TimerQKStatusBar->AddPanel(kRightColumnWidth, true).Alignment = Qt::AlignHCenter;
  TimerQKStatusBar->SetRightAlignIndex(0);

  auto* right = new QVBoxLayout;
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  right->addWidget(LightsQKStatusBar);
  right->addWidget(TimerQKStatusBar);
  auto* rightBox = new QWidget(this);
  rightBox->setFixedWidth(kRightColumnWidth);
  rightBox->setLayout(right);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(SetPointQKStatusBar);
  row->addWidget(MessageQKStatusBar, 1);
  row->addWidget(rightBox);
}

}  // namespace talmik7::makerun
