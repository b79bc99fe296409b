// The colour and switch rows that the bar gauges and the trend chart share,
// in their stream order, each with its constructor value and stored default.
#pragma once

#include <cstdint>

#include "vcl/Colors.h"
#include "vcl/PropertyTable.h"

namespace talmik7 {

// ColorBorder to ColorSelectOff. The select ring's "off" colour is made
// teal by every gauge, but the bar gauges leave it out of a stream only when
// it is gray, the trend chart when it is teal: `selectOffStoredDefault`.
template <class C>
TPropTable<C> RingColourRows(std::int32_t selectOffStoredDefault) {
  return {
      ColorProp<C>("ColorBorder", clSilver, clSilver, &C::ColorBorder, &C::SetClrBorder),
      ColorProp<C>("ColorInside", clBlack, clBlack, &C::ColorInside, &C::SetClrInside),
      ColorProp<C>("Color1", clGreen, clGreen, &C::Color1, &C::SetClr1),
      ColorProp<C>("Color2", clYellow, clYellow, &C::Color2, &C::SetClr2),
      ColorProp<C>("Color3", clRed, clRed, &C::Color3, &C::SetClr3),
      ColorProp<C>("Color4", clRed, clRed, &C::Color4, &C::SetClr4),
      ColorProp<C>("ColorTickMarks", clWhite, clWhite, &C::ColorTickMarks, &C::SetClrTicks),
      ColorProp<C>("ColorNeedle", clWhite, clWhite, &C::ColorNeedle, &C::SetClrNdl),
      ColorProp<C>("ColorAlarmOn", clRed, clRed, &C::ColorAlarmOn, &C::SetClrAlmOn),
      ColorProp<C>("ColorAlarmOff", clBlack, clBlack, &C::ColorAlarmOff, &C::SetClrAlmOf),
      ColorProp<C>("ColorSelectOn", clWhite, clWhite, &C::ColorSelectOn, &C::SetClrSelOn),
      ColorProp<C>("ColorSelectOff", clTeal, selectOffStoredDefault, &C::ColorSelectOff, &C::SetClrSelOf),
  };
}

// MarkerColor and the readout, ring and marker switches; the marker is shown
// from the start where `showMarker`, and stored whenever it is on.
template <class C>
TPropTable<C> MarkerAndSwitchRows(bool showMarker) {
  return {
      ColorProp<C>("MarkerColor", clWhite, clWhite, &C::MarkerColor, &C::SetClrMrker),
      BoolProp<C>("ShowDigitalDisp", true, true, &C::ShowDigitalDisp, &C::SetShwDigital),
      BoolProp<C>("ShowSelectRing", false, false, &C::ShowSelectRing, &C::SetSelectOn),
      BoolProp<C>("ShowAlarmRing", false, false, &C::ShowAlarmRing, &C::SetAlarmOn),
      BoolProp<C>("ShowMarker", showMarker, false, &C::ShowMarker, &C::SetMrkerOn),
  };
}

}  // namespace talmik7
