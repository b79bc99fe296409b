/*
 * Builds the fixed-height strip of status widgets, once, in the constructor. Three groups stand
 * side by side: the set-point bar and the lamp-and-timer column keep fixed widths, and the message
 * bar takes the width that is left. Qt layouts place the bars themselves, while the controls
 * inside the set-point and lamp bars are placed by hand in pixels, so a changed size constant has
 * to be followed through to those coordinates. Nothing here fills the bars or switches the lamps;
 * that is done through the public pointers.
 */
#include "makerun/MakeRunStatusPanel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gauges/QKLED.h"
#include "vcl/Fonts.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::makerun {

namespace {
constexpr int kSetPointWidth = 145;
constexpr int kRightColumnWidth = 125;
// The lights and timer heights add up to the panel's kHeight (29 + 31 = 60), so a change to one
// needs the opposite change to the other.
constexpr int kLightsHeight = 29;
constexpr int kTimerHeight = 31;
constexpr int kLampSize = 20;
// Left edges 31 pixels apart leave 11 between the 20-pixel lamps; the last ends at 100, inside the
// 125-pixel column.
constexpr int kLampLeft[] = {18, 49, 80};
}  // namespace

TMakeRunStatusPanel::TMakeRunStatusPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MakeRunStatusPanel"));
  setFixedHeight(kHeight);

  SetPointQKStatusBar = new shell::TQKStatusBar(this);
  SetPointQKStatusBar->setObjectName(QStringLiteral("SetPointQKStatusBar"));
  SetPointQKStatusBar->SetSizeGrip(false);
  SetPointQKStatusBar->setFixedSize(kSetPointWidth, kHeight);
  SetPointEdit = new QLineEdit(SetPointQKStatusBar);
  SetPointEdit->setObjectName(QStringLiteral("SetPointEdit"));
  // The box ends where the arrows begin (2 + 120 = 122), and both leave 3 pixels free above and
  // below.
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
  auto lamp = [this](TColor plastic) {
    auto* l = new TQKLED(LightsQKStatusBar);
    l->SetLedPlasticColor(plastic);
    l->setFixedSize(kLampSize, kLampSize);
    return l;
  };
  SamplingLED = lamp(clLime);
  LoadControlLED = lamp(clYellow);
  BrakeLED = lamp(clRed);
  SamplingLED->setObjectName(QStringLiteral("SamplingLED"));
  LoadControlLED->setObjectName(QStringLiteral("LoadControlLED"));
  BrakeLED->setObjectName(QStringLiteral("BrakeLED"));
  TQKLED* lamps[] = {SamplingLED, LoadControlLED, BrakeLED};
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
  // Setting the layout makes rightBox the parent of both bars, which were created as children of
  // the panel.
  rightBox->setLayout(right);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(SetPointQKStatusBar);
  row->addWidget(MessageQKStatusBar, 1);
  row->addWidget(rightBox);
}

}  // namespace talmik7::makerun
