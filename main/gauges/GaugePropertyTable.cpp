// The property tables of the round gauge and its needle: each property's
// name in the component stream, its type, default and the member it reads
// and sets.
#include "gauges/Gauge.h"

namespace talmik7 {

// Built once, on the first call, and shared by all needles: a row holds member pointers and is
// handed the needle to read or set. The first value of a row is what a new needle starts with, the
// second its stored default. Length, Width and HubSize start at 0.5, 0.06 and 0.1 against a
// default of 0.0, so an untouched needle still differs from the defaults in these three.
const TPropTable<TNeedle>& TNeedle::Properties() {
  using C = TNeedle;
  static const TPropTable<C> table = {
      ColorProp<C>("HubColor", clGray, clGray, &C::HubColor, &C::SetHubClr),
      ColorProp<C>("Color", clWhite, clWhite, &C::Color, &C::SetNdlClr),
      ColorProp<C>("Accents", clGray, clGray, &C::Accents, &C::SetMrkClr),
      FloatProp<C>("Length", 0.5, 0.0, &C::Length, &C::Setlength),
      FloatProp<C>("Width", 0.06, 0.0, &C::Width, &C::Setwidth),
      FloatProp<C>("HubSize", 0.1, 0.0, &C::HubSize, &C::Sethubsize),
  };
  return table;
}

// A lambda fills the table once, on the first call, as the font rows need a loop and the nested
// rows need calls that an initialiser list cannot hold. Rows stay in the order they are appended,
// so moving a block moves its properties within the table.
const TPropTable<RGauge>& RGauge::Properties() {
  using C = RGauge;
  static const TPropTable<C> table = [] {
    TPropTable<C> t = {
        FloatProp<C>("DisplayValue", 5.0, 0.0, &C::DisplayValue, &C::SetValue),
        FloatProp<C>("MaximumValue", 8.0, 0.0, &C::MaximumValue, &C::SetMaxValue),
        FloatProp<C>("MinimumValue", 0.0, 0.0, &C::MinimumValue, &C::SetMinValue),
        FloatProp<C>("MarkerValue", 6.0, 0.0, &C::MarkerValue, &C::SetMrkerVal),
        FloatProp<C>("SizeAlarmRing", 1.0, 0.0, &C::SizeAlarmRing, &C::SetDiamAlm),
        FloatProp<C>("SizeSelectRing", 0.98, 0.0, &C::SizeSelectRing, &C::SetDiamSel),
        FloatProp<C>("SizeOutDiameter", 0.95, 0.0, &C::SizeOutDiameter, &C::SetDiamMax),
        FloatProp<C>("SizeTickExtent", 0.87, 0.0, &C::SizeTickExtent, &C::SetDiamTic),
        FloatProp<C>("SizeArcExtent", 0.8, 0.0, &C::SizeArcExtent, &C::SetDiamArc),
        FloatProp<C>("SizeArcBegin", 0.75, 0.0, &C::SizeArcBegin, &C::SetDiamMid),
        FloatProp<C>("SizeHalfRect", 0.27, 0.0, &C::SizeHalfRect, &C::SetHHMult),
        FloatProp<C>("LastClickTic", 0.0, 0.0, &C::LastClickTic, &C::SetLastClickTic),
    };
    // Each font streams as its own nested properties.
    for (int i = 0; i < 3; ++i) {
      // The index picks the name here and is also what the font getters and setters below receive,
      // so the two must keep the same order. For i = 1 the prefix is "TitleUpperFont." and the
      // five rows run from TitleUpperFont.Charset to TitleUpperFont.Style.
      const std::string prefix = std::string(i == 0   ? "LabelValueFont"
                                             : i == 1 ? "TitleUpperFont"
                                                      : "TitleLowerFont") +
                                 ".";
      // One record serves all five rows of a font: push_back stores a copy, and any field not
      // assigned again carries over into the next row. Each row therefore sets its name, type,
      // initial value, default and both accessors anew.
      TPropInfo<C> r;
      r.Name = prefix + "Charset";
      r.Type = TPropType::Integer;
      r.Initial = std::int32_t{1};
      r.Default = TPropValue(std::int32_t{1});
      // The index is captured by value because the accessors live on in the static table long
      // after the loop variable is gone.
      r.Get = [i](const C& g) { return TPropValue(std::int32_t{g.FontCharset(i)}); };
      r.Set = [i](C& g, const TPropValue& v) { g.SetFontCharset(i, std::get<std::int32_t>(v)); };
      t.push_back(r);
      r.Name = prefix + "Color";
      r.Type = TPropType::Color;
      r.Initial = std::int32_t{clWhite};
      // The start colour is white but the stored default is clWindowText, so a font left as
      // constructed does not match its default.
      r.Default = TPropValue(std::int32_t{clWindowText});
      r.Get = [i](const C& g) { return TPropValue(std::int32_t{g.FontColor(i)}); };
      r.Set = [i](C& g, const TPropValue& v) { g.SetFontColor(i, std::get<std::int32_t>(v)); };
      t.push_back(r);
      r.Name = prefix + "Height";
      r.Type = TPropType::Integer;
      r.Initial = std::int32_t{-24};
      // Height has no default at all. Without the reset the record would still carry clWindowText
      // from the Color row, and that number would pass as the default height.
      r.Default.reset();
      r.Get = [i](const C& g) { return TPropValue(std::int32_t{g.FontHeight(i)}); };
      r.Set = [i](C& g, const TPropValue& v) { g.SetFontHeight(i, std::get<std::int32_t>(v)); };
      t.push_back(r);
      r.Name = prefix + "Name";
      r.Type = TPropType::String;
      r.Initial = std::string("Times New Roman");
      // The default is a different face from the initial one, so the two must not be merged into a
      // single constant.
      r.Default = TPropValue(std::string("MS Sans Serif"));
      r.Get = [i](const C& g) { return TPropValue(g.FontName(i)); };
      r.Set = [i](C& g, const TPropValue& v) { g.SetFontName(i, std::get<std::string>(v)); };
      t.push_back(r);
      r.Name = prefix + "Style";
      r.Type = TPropType::Set;
      r.Initial = std::int32_t{0};
      r.Default = TPropValue(std::int32_t{0});
      // The style is held as one integer for the whole set, with 0 for no style. The names are
      // filled in only for this last row of the font, so they do not carry over into the others; a
      // row added after it would inherit them unless it clears the list.
      r.EnumNames = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
      r.Get = [i](const C& g) { return TPropValue(std::int32_t{g.FontStyle(i)}); };
      r.Set = [i](C& g, const TPropValue& v) { g.SetFontStyle(i, std::get<std::int32_t>(v)); };
      t.push_back(r);
    }
    // Upper comes before lower, and the flag is captured by value for the same reason as the font
    // index.
    for (const bool upper : {true, false}) {
      TPropInfo<C> r;
      r.Name = upper ? "TitleUpper" : "TitleLower";
      r.Type = TPropType::String;
      r.Initial = std::string();
      r.Default = TPropValue(std::string());
      r.Get = [upper](const C& g) { return TPropValue(upper ? g.TitleUpper() : g.TitleLower()); };
      r.Set = [upper](C& g, const TPropValue& v) {
        const auto& s = std::get<std::string>(v);
        upper ? g.SetUpperTitle(s) : g.SetLowerTitle(s);
      };
      t.push_back(r);
    }
    // These rows stand in a table of their own because the font and title rows must come before
    // them. Four start away from their stored default: ColorBackground (black against silver),
    // ColorSelectOff (teal against gray), MarkerColor (teal against white) and ShowMarker (on
    // against off).
    const TPropTable<C> colours = {
        ColorProp<C>("ColorBackground", clBlack, clSilver, &C::ColorBackground, &C::SetClrBkgnd),
        ColorProp<C>("ColorOuterRing", clSilver, clSilver, &C::ColorOuterRing, &C::SetClrO_Rng),
        ColorProp<C>("ColorInside", clBlack, clBlack, &C::ColorInside, &C::SetClrLblBk),
        ColorProp<C>("ColorHiCaution", clYellow, clYellow, &C::ColorHiCaution, &C::SetClrHiCtn),
        ColorProp<C>("ColorHiDanger", clRed, clRed, &C::ColorHiDanger, &C::SetClrHiDgr),
        ColorProp<C>("ColorTickMarks", clWhite, clWhite, &C::ColorTickMarks, &C::SetClrVlTic),
        ColorProp<C>("ColorAlarmOn", clRed, clRed, &C::ColorAlarmOn, &C::SetClrAlmOn),
        ColorProp<C>("ColorAlarmOff", clBlack, clBlack, &C::ColorAlarmOff, &C::SetClrAlmOf),
        ColorProp<C>("ColorSelectOn", clWhite, clWhite, &C::ColorSelectOn, &C::SetClrSelOn),
        ColorProp<C>("ColorSelectOff", clTeal, clGray, &C::ColorSelectOff, &C::SetClrSelOf),
        ColorProp<C>("ColorCaption", clBackground, clBackground, &C::ColorCaption, &C::SetClrCaption),
        ColorProp<C>("ColorGrip", clWhite, clWhite, &C::ColorGrip, &C::SetClrGrip),
        ColorProp<C>("MarkerColor", clTeal, clWhite, &C::MarkerColor, &C::SetClrMrker),
        BoolProp<C>("ShowHiCautionArc", true, true, &C::ShowHiCautionArc, &C::SetHiCautionArc),
        BoolProp<C>("ShowHiDangerArc", true, true, &C::ShowHiDangerArc, &C::SetHiDangerArc),
        BoolProp<C>("ShowDigitalDisp", true, true, &C::ShowDigitalDisp, &C::SetEnable7Seg),
        BoolProp<C>("AutoNeedleColor", true, true, &C::AutoNeedleColor, &C::SetAutoNdlChg),
        BoolProp<C>("ShowSelectRing", false, false, &C::ShowSelectRing, &C::SetSelectOn),
        BoolProp<C>("ShowAlarmRing", false, false, &C::ShowAlarmRing, &C::SetAlarmOn),
        BoolProp<C>("ShowMarker", true, false, &C::ShowMarker, &C::SetMrkerOn),
        BoolProp<C>("Transparent", false, false, &C::Transparent, &C::SetTransparent),
        BoolProp<C>("Sizable", false, false, &C::Sizable, &C::SetSizable),
        BoolProp<C>("BorderActive", false, false, &C::BorderActive, &C::SetBorderActive),
        IntProp<C>("BorderSize", 5, 5, &C::BorderSize, &C::SetBSize),
        BoolProp<C>("ShowBorder", false, false, &C::ShowBorder, &C::SetShowBorder),
    };
    t.insert(t.end(), colours.begin(), colours.end());
    TPropInfo<C> mode;
    mode.Name = "Mode";
    mode.Type = TPropType::Enum;
    mode.Initial = std::int32_t{gmFull};
    mode.Default = TPropValue(std::int32_t{gmFull});
    // A separate record, since the value has to be cast between the enum and the 32-bit integer
    // that the table carries.
    mode.EnumNames = {"gmFull", "gmHalf"};
    mode.Get = [](const C& g) { return TPropValue(static_cast<std::int32_t>(g.Mode())); };
    mode.Set = [](C& g, const TPropValue& v) {
      g.SetGaugeMode(static_cast<TGaugeModeType>(std::get<std::int32_t>(v)));
    };
    t.push_back(std::move(mode));
    // The accessor returns a reference, so the nested rows read and set the gauge's own needle;
    // returning a copy would lose every value that is set.
    AppendNested(t, "Needle", TNeedle::Properties(), [](C& g) -> TNeedle& { return g.Needle(); });
    AppendNested(t, "DigitalDisplay", TG7SegDisp::Properties(), [](C& g) -> TG7SegDisp& { return g.DigitalDisplay(); });
    // This must follow the nested rows, as it looks up one of them by its dotted name. It gives
    // the readout the starting height this gauge wants in place of the one from the readout's own
    // table.
    SetInitial(t, "DigitalDisplay.Height", kInitialReadoutHeight);
    // Height and Width start at 320 against a default of 0, and Averaging at 1 against 0, so the
    // starting values differ from the defaults here too.
    t.push_back(IntProp<C>("Height", 320, 0, &C::GetHeight, &C::SetHeight));
    t.push_back(IntProp<C>("Width", 320, 0, &C::GetWidth, &C::SetWidth));
    t.push_back(IntProp<C>("Averaging", 1, 0, &C::Averaging, &C::SetAveraging));
    return t;
  }();
  return table;
}

}  // namespace talmik7
