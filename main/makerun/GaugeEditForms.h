// The property dialogs of the round gauge ("Gauge Property Editor"), the bar
// gauge and the multi-bar gauge ("Bar Graph Property Editor"). Each change
// shows on the live gauge at once; Execute restores what the form changed
// unless the operator chose OK.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "makerun/GaugeEditBase.h"

class QCheckBox;
class QPlainTextEdit;

#include "gauges/QKBar.h"
#include "gauges/QKMultiBar.h"

#include "gauges/Gauge.h"
namespace talmik7::makerun {

// The form refers to the caller's gauge and does not copy it, so the gauge must outlive the
// dialog; saved_ is the copy that a cancel goes back to.
class TGaugeEditForm : public TGaugeEditFormBase {
  Q_OBJECT

 public:
  TGaugeEditForm(RGauge& gauge, const TGaugeEditArgs& args, QWidget* owner = nullptr);

  // These pointers have no initialisers, so none may be read before the constructor has set it.
  QLineEdit *Title1, *Title2, *Min, *Max, *SetPointEdit, *StepSizeEdit;
  QPushButton *SetUpper, *SetLower, *SetLblFont;
  QComboBox *AverageBox, *ChannelComboBox;
  QCheckBox *ShowCaution, *ShowDanger, *ShowDigital;
  QSlider* DigitalSize;
  QLabel *SetPointLabel, *StepSizeLabel, *DisplaySizeLabel;

 private:
  // Private because it is reached through the base class's virtual call, not by users of the form.
  void Restore() override;
  void TitleExit(bool upper);
  // One handler serves both edits: true stands for Min, false for Max.
  void LimitExit(bool minimum);
  void ChannelComboBoxChange(int row);
  void EnableSetPoint();

  RGauge& gauge_;
  // A setting the form can change needs a field here and a line in Restore, or a cancel would
  // leave the changed value on the gauge.
  struct Saved {
    std::string upper, lower;
    double min = 0, max = 0, digitalHeight = 0;
    bool showDigital = false, caution = false, danger = false;
    int averaging = 1;
    TSavedProperties<RGauge> fonts;
    std::uint32_t channel = 0;
  } saved_;
};

class TQKBarEditForm : public TGaugeEditFormBase {
  Q_OBJECT

 public:
  TQKBarEditForm(TQKBar& bar, const TGaugeEditArgs& args, QWidget* owner = nullptr);

  QLineEdit *Title1, *Title2, *Min, *Max, *SetPointEdit, *StepSizeEdit;
  std::array<QLineEdit*, 3> Range{};
  std::array<QPushButton*, 4> Color{};
  QPushButton *SetTtlFont, *SetLblFont;
  QComboBox *AverageBox, *ChannelComboBox;
  QCheckBox* ShowDigital;
  QSlider* DigitalSize;
  QLabel *SetPointLabel, *StepSizeLabel, *DisplaySizeLabel;

 private:
  void Restore() override;
  void TitleExit(bool first);
  void ChannelComboBoxChange(int row);
  void EnableSetPoint();

  TQKBar& bar_;
  struct Saved {
    std::string title1, title2;
    double min = 0, max = 0, digitalHeight = 0;
    // Same length as Range, so one index can pair an edit with its saved value; change both sizes
    // together.
    std::array<double, 3> ranges{};
    std::array<TColor, 4> colors{};
    bool showDigital = false;
    TSavedProperties<TQKBar> fonts;
    std::uint32_t channel = 0;
    int averaging = 1;
  } saved_;
};

class TQKMultiBarEditForm : public TGaugeEditFormBase {
  Q_OBJECT

 public:
  // Sizes the Channel boxes; the saved lines are sized by GAUGE_INFO::kLines instead, so check a
  // change of either count against the other.
  static constexpr int kBars = 20;

  TQKMultiBarEditForm(TQKMultiBar& bar, const TGaugeEditArgs& args, QWidget* owner = nullptr);

  QLineEdit *Title1, *Min, *Max;
  // A memo, since this gauge takes a list of secondary titles. QPlainTextEdit has no
  // editingFinished signal as QLineEdit has.
  QPlainTextEdit* Title2;
  std::array<QLineEdit*, 3> Range{};
  std::array<QPushButton*, 4> Color{};
  QPushButton *SetTtlFont, *SetLblFont;
  QComboBox *AverageBox, *BarsBox;
  std::array<QComboBox*, kBars> Channel{};
  QCheckBox* ShowDigital;
  QSlider* DigitalSize;
  QLabel* DisplaySizeLabel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Restore() override;
  void Title2Exit();
  // k indexes Range, so it must be 0 to 2.
  void RangeExit(int k);
  void LimitExit(bool minimum);
  void ChannelChange(int bar, int row);
  void ShowSecondaryTitles();
  std::vector<std::string> MemoLines() const;

  TQKMultiBar& bar_;
  struct Saved {
    std::string primary;
    // A list, so that titles added or removed in the memo can be undone as well as edited ones.
    std::vector<std::string> secondary;
    double min = 0, max = 0, digitalHeight = 0;
    std::array<double, 3> ranges{};
    std::array<TColor, 4> colors{};
    int numBars = 1, averaging = 1;
    bool showDigital = false;
    TSavedProperties<TQKMultiBar> fonts;
    std::array<std::uint32_t, GAUGE_INFO::kLines> lines{};
  } saved_;
};

}  // namespace talmik7::makerun
