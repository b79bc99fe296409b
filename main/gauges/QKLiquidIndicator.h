// The digit-cell readout gauge: one live value shown with a fixed number of
// decimals (or a fixed text), its digits coloured by the four value bands of
// the lamp gauge, optionally averaged, in as many cells as the shown text needs.
#pragma once

#include <functional>
#include <string>

#include "gauges/BandedValue.h"
#include "gauges/DigitCells.h"
#include "vcl/PropertyTable.h"

namespace talmik7 {

enum TDisplayKind { dkValue = 0, dkString = 1 };

class TQKLiquidIndicator : public TDigitCells, public TBandedValue<TQKLiquidIndicator> {
  Q_OBJECT

 public:
  explicit TQKLiquidIndicator(QWidget* owner = nullptr);

  // What the make-run screen's gauge panel does with a new readout: whole
  // numbers in automatic cells (at least 3), then the gauge's stored
  // properties (readStream, when there is a template), averaging on and a
  // minimum size of 60 x 30.
  void PanelSetUp(const std::function<void(TQKLiquidIndicator&)>& readStream = {});

  double DisplayValue() const { return value_; }
  void SetCurValue(double value);
  // Digits after the decimal separator, 0 to kMaxCells: no more than the
  // cells a gauge can show.
  int Precision() const { return precision_; }
  void SetPrecision(int p);
  TDisplayKind DisplayKind() const { return kind_; }
  void SetDisplayKind(TDisplayKind k);
  const std::string& DisplayString() const { return string_; }
  void SetDisplayString(const std::string& s);
  bool SignNumberAuto() const { return auto_; }
  void SetSignNumberAuto(bool b);
  int SignNumberAutoMin() const { return autoMin_; }
  void SetSignNumberAutoMin(int n);
  // The band colour update.
  void Draw7seg();
  // The text of a value at the current precision; with automatic cells it
  // also sets the number of cells. Values whose rounded magnitude reaches
  // 2^31 (or that are infinite) fill every cell with overflow marks: top
  // segments above, bottom segments below zero.
  std::string CreateDisplayString(double x);
  // The multiple of step nearest to value, an exact half going to the lower
  // multiple.
  static double RoundNumber(double step, double value);

  int Band() const { return BandOf(value_); }
  int ColourUpdates() const { return colourUpdates_; }

  static const TPropTable<TQKLiquidIndicator>& Properties();

 private:
  friend class TBandedValue<TQKLiquidIndicator>;
  void BandsChanged() { Draw7seg(); }
  void ShowValue();

  double value_ = 0;
  int precision_ = 1;
  TDisplayKind kind_ = dkValue;
  std::string string_;
  bool auto_ = false;
  int autoMin_ = 0;
  int colourUpdates_ = 0;
};

}  // namespace talmik7
