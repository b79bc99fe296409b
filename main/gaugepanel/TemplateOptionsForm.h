// "MakeRun Template Options": whether gauges take their channel's name as
// title, whether and where they show the unit, and the default gauge font,
// optionally applied to the gauges on the panel at once. Apply (and OK while
// Apply is enabled) hands the dialog's settings to its owner; Cancel keeps
// what was applied.
#pragma once

#include <QDialog>

#include "gaugeedit/GaugeFontSettings.h"
#include "gaugepanel/GaugeDisplay.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace talmik7::gaugepanel {

class TTemplateOptionsForm;

// Where the dialog's settings go.
class TTemplateOptionsApply {
 public:
  virtual ~TTemplateOptionsApply() = default;
  virtual void ApplyTemplateOptions(const TTemplateOptionsForm& form) = 0;
};

class TTemplateOptionsForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 313, kHeight = 302;

  TTemplateOptionsForm(TTemplateOptionsApply& apply, const TGaugeTitleOptions& options,
                       const gaugeedit::TGaugeFont& font, std::int32_t languageOffset, QWidget* owner = nullptr);

  QCheckBox* DefaultTitlesCheckBox;
  QCheckBox* DisplayUnitsCheckBox;
  QRadioButton* AlignLeftRadioButton;
  QRadioButton* AlignRightRadioButton;
  QLabel* FontLabel;
  QLabel* SampleLabel;
  QLineEdit* SampleEdit;
  QPushButton* FontButton;
  QCheckBox* ApplyFontCheckBox;
  QLabel* SizeLabel;
  QLineEdit* SizeEdit;
  QLabel* ColorLabel;
  QFrame* ColorSwatch;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* ApplyButton;

  // The dialog's copies.
  TGaugeTitleOptions Options;
  gaugeedit::TGaugeFont Font;
  bool ApplyFontToGauges() const;

  // A font chosen for the dialog (the font and colour choosers end here).
  void SetChosenFont(const gaugeedit::TGaugeFont& font);
  void ApplyClick();
  void OKClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Changed();
  void ShowFont();
  void FontClick();
  void ColorClick();

  TTemplateOptionsApply& apply_;
};

}  // namespace talmik7::gaugepanel
