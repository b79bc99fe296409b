// A lamp control: a shape of coloured plastic that is lit or unlit, with an
// optional glow around it. The LED gauge and the status lamps of the main
// window are built on it. The glow is drawn inside the control's own
// rectangle, in a margin of GaloSize pixels around the shape.
#pragma once

#include <QWidget>

#include "vcl/Colors.h"
#include "vcl/PropertyTable.h"

namespace talmik7 {

enum TLedClass {
  ialcRect = 0,
  ialcRound = 1,
  ialcRomb = 2,
  ialcHalfCircle = 3,
  ialcTriangle = 4,
  ialcTrapezium = 5,
};

class TLedLamp : public QWidget {
  Q_OBJECT

 public:
  explicit TLedLamp(QWidget* owner = nullptr);

  TLedClass LedClass() const { return class_; }
  void SetLedClass(TLedClass c);
  TColor LedPlasticColor() const { return plastic_; }
  void SetLedPlasticColor(TColor c);
  bool LedOn() const { return on_; }
  void SetLedOn(bool b);
  // Width in pixels of the rim that gives the plastic its depth.
  int LedPlasticDepth() const { return depth_; }
  void SetLedPlasticDepth(int d);
  bool GaloON() const { return galoOn_; }
  void SetGaloON(bool b);
  int GaloSize() const { return galoSize_; }
  void SetGaloSize(int s);
  // Strength of the glow, 0 (none) to 100.
  int GaloIntensity() const { return galoIntensity_; }
  void SetGaloIntensity(int i);

  // How often a change asked for a repaint.
  int RepaintRequests() const { return repaints_; }

  static const TPropTable<TLedLamp>& Properties();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void Changed();

 private:
  TLedClass class_ = ialcRound;
  TColor plastic_ = clLime;
  bool on_ = false;
  int depth_ = 2;
  bool galoOn_ = true;
  int galoSize_ = 3;
  int galoIntensity_ = 50;
  int repaints_ = 0;
};

}  // namespace talmik7
