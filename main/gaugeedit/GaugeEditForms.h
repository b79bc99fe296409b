// The property dialogs of the round gauge ("Gauge Property Editor"), the bar
// gauge and the multi-bar gauge ("Bar Graph Property Editor"). Each change
// shows on the live gauge at once; Execute restores what the form changed
// unless the operator chose OK.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "gaugeedit/GaugeEditBase.h"

class QCheckBox;
class QPlainTextEdit;

#include "gauges/Gauge.h"
#include "gauges/QKBar.h"
#include "gauges/QKLED.h"
#include "gauges/QKLiquidIndicator.h"
#include "gauges/QKMultiBar.h"
#include "gauges/QKTrend.h"

class QLabel;

namespace talmik7::gaugeedit {

class TGaugeEditForm : public TSingleChannelEditForm {
  Q_OBJECT

 public:
  TGaugeEditForm(RGauge& gauge, const TGaugeEditArgs& args, QWidget* owner = nullptr);

  QLineEdit *Min, *Max;
  QPushButton *SetUpper, *SetLower, *SetLblFont;
  QComboBox* AverageBox;
  QCheckBox *ShowCaution, *ShowDanger, *ShowDigital;
  QSlider* DigitalSize;
  QLabel* DisplaySizeLabel;
  // Says where the dial ends when that is past Max (the danger band's room).
  QLabel* DialEndNote;

 private:
  void Restore() override;
  std::string GaugeTitle(bool upper) const override;
  void SetGaugeTitle(bool upper, const std::string& text) override;
  void ShowDialEnd();

  RGauge& gauge_;
  struct Saved {
    std::string upper, lower;
    double min = 0, max = 0, digitalHeight = 0;
    bool showDigital = false, caution = false, danger = false;
    int averaging = 1;
    TSavedProperties<RGauge> fonts;
    ChannelId channel;
  } saved_;
};

class TQKBarEditForm : public TSingleChannelEditForm {
  Q_OBJECT

 public:
  TQKBarEditForm(TQKBar& bar, const TGaugeEditArgs& args, QWidget* owner = nullptr);

  QLineEdit *Min, *Max;
  std::array<QLineEdit*, 3> Range{};
  std::array<QPushButton*, 4> Color{};
  QPushButton *SetTtlFont, *SetLblFont;
  QComboBox* AverageBox;
  QCheckBox* ShowDigital;
  QSlider* DigitalSize;
  QLabel* DisplaySizeLabel;

 private:
  void Restore() override;
  std::string GaugeTitle(bool first) const override;
  void SetGaugeTitle(bool first, const std::string& text) override;

  TQKBar& bar_;
  struct Saved {
    std::string title1, title2;
    double min = 0, max = 0, digitalHeight = 0;
    TSavedBands bands;
    bool showDigital = false;
    TSavedProperties<TQKBar> fonts;
    ChannelId channel;
    int averaging = 1;
  } saved_;
};

class TQKMultiBarEditForm : public TLineChannelsEditForm {
  Q_OBJECT

 public:
  static constexpr int kBars = kLines;

  TQKMultiBarEditForm(TQKMultiBar& bar, const TGaugeEditArgs& args, QWidget* owner = nullptr);

  QLineEdit *Title1, *Min, *Max;
  std::array<QLineEdit*, 3> Range{};
  std::array<QPushButton*, 4> Color{};
  QPushButton *SetTtlFont, *SetLblFont;
  QComboBox *AverageBox, *BarsBox;
  QCheckBox* ShowDigital;
  QSlider* DigitalSize;
  QLabel* DisplaySizeLabel;

 private:
  void Restore() override;
  const std::vector<std::string>& SecondaryTitles() const override;
  void SetSecondaryTitles(const std::vector<std::string>& lines) override;

  TQKMultiBar& bar_;
  struct Saved {
    std::string primary;
    std::vector<std::string> secondary;
    double min = 0, max = 0, digitalHeight = 0;
    TSavedBands bands;
    int numBars = 1, averaging = 1;
    bool showDigital = false;
    TSavedProperties<TQKMultiBar> fonts;
    std::array<ChannelId, GAUGE_INFO::kLines> lines{};
  } saved_;
};

// "Trend Graph Property Editor": limits, bands, averaging, the time window
// and its padding, the dashed grid, the readouts and their size, fonts,
// titles, the number of lines and the data channel of each line.
class TQKTrendEditForm : public TLineChannelsEditForm {
  Q_OBJECT

 public:
  TQKTrendEditForm(TQKTrend& trend, const TGaugeEditArgs& args, QWidget* owner = nullptr);

  QLineEdit *Min, *Max, *Seconds, *Padding, *Title1;
  std::array<QLineEdit*, 3> Range{};
  std::array<QPushButton*, 4> Color{};
  QPushButton *SetTtlFont, *SetLblFont;
  QComboBox *AverageBox, *LinesBox;
  QCheckBox *Grid, *ShowDigital;
  QSlider* DigitalSize;
  QLabel* DisplaySizeLabel;

 private:
  void Restore() override;
  const std::vector<std::string>& SecondaryTitles() const override;
  void SetSecondaryTitles(const std::vector<std::string>& lines) override;
  void ChooseTrendFont(bool title);
  // A field of whole seconds of at least `least` (the chart's window, or its
  // padding): on leaving it the chart keeps the value and the field shows
  // what the chart kept.
  void BindWholeSeconds(QLineEdit* edit, int least, bool padding);

  TQKTrend& trend_;
  struct Saved {
    std::string primary;
    std::vector<std::string> secondary;
    double min = 0, max = 0, digitalHeight = 0, seconds = 0, padding = 0;
    TSavedBands bands;
    int numLines = 1, averaging = 1;
    bool showDigital = false, grid = false;
    TQKTrend::FontRecord titleFont, labelFont;
    std::array<ChannelId, GAUGE_INFO::kLines> lines{};
  } saved_;
};

// "LED Property Editor": the lamp's shape, its channel and averaging, the
// minimum, and per band its colour, whether it lights and the edge above it.
class TQKLEDEditForm : public TGaugeEditFormBase {
  Q_OBJECT

 public:
  TQKLEDEditForm(TQKLED& led, const TGaugeEditArgs& args, QWidget* owner = nullptr);

  QComboBox *LEDStyle, *ChannelComboBox, *AverageBox;
  QLineEdit* Min;
  std::array<QLineEdit*, 3> Range{};
  std::array<QPushButton*, 4> Color{};
  std::array<QCheckBox*, 4> ShowHalo{};
  QSlider* HaloSize;
  QLabel* HaloSizeLabel;

 private:
  void Restore() override;

  TQKLED& led_;
  struct Saved {
    double min = 0;
    TSavedBands bands;
    std::array<bool, 4> lit{};
    TLedClass shape = ialcRound;
    int haloSize = 0, averaging = 1;
    ChannelId channel;
  } saved_;
};

// "7-Segment Display Property Editor": the readout's decimals, its channel
// and averaging, the minimum, and the band colours and edges.
class TQKLiquidIndicatorEditForm : public TGaugeEditFormBase {
  Q_OBJECT

 public:
  TQKLiquidIndicatorEditForm(TQKLiquidIndicator& indicator, const TGaugeEditArgs& args, QWidget* owner = nullptr);

  QLineEdit *NumDigits, *Min;
  QComboBox *ChannelComboBox, *AverageBox;
  std::array<QLineEdit*, 3> Range{};
  std::array<QPushButton*, 4> Color{};

 private:
  void Restore() override;

  TQKLiquidIndicator& indicator_;
  struct Saved {
    int cells = 0, precision = 0, averaging = 1;
    double min = 0;
    TSavedBands bands;
    ChannelId channel;
  } saved_;
};

// "Label Property Editor": a label's caption, font and channel. With a
// channel the caption can follow the channel's name and unit.
class TLabelEditForm : public TGaugeEditFormBase {
  Q_OBJECT

 public:
  TLabelEditForm(QLabel& label, const TGaugeEditArgs& args, QWidget* owner = nullptr);

  QLineEdit* Title;
  QPushButton* SetLblFont;
  QComboBox* ChannelComboBox;
  QLabel* NoteLabel;

 private:
  void Restore() override;
  void TitleExit();
  void ChannelComboBoxChange(int row);
  void ShowCaption(bool readOnly);

  QLabel& label_;
  struct Saved {
    QString caption;
    QFont font;
    QVariant fontName;
    ChannelId channel;
  } saved_;
};

}  // namespace talmik7::gaugeedit
