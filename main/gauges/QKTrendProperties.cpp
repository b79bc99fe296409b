// The trend chart's published properties, as gauge templates store them.
#include "gauges/GaugeColourRows.h"
#include "gauges/QKTrend.h"

namespace talmik7 {

// The table is built on the first call and shared by every chart after that, so the rows hold no
// chart: each getter and setter is handed the one to work on.
const TPropTable<TQKTrend>& TQKTrend::Properties() {
  using C = TQKTrend;
  static const TPropTable<C> table = [] {
    // The Seconds row reads SecondsAsked, not Seconds, so what it reads is what SetSeconds was
    // given: 6.3 comes back as 6.3, not as the 7 s window made from it.
    TPropTable<C> t = {
        FloatProp<C>("MaximumValue", 8.0, 0.0, &C::MaximumValue, &C::SetMaxValue),
        FloatProp<C>("MinimumValue", 0.0, 0.0, &C::MinimumValue, &C::SetMinValue),
        FloatProp<C>("MarkerValue", 0.0, 0.0, &C::MarkerValue, &C::SetMrkerVal),
        FloatProp<C>("SizeAlarm", 0.03, 0.0, &C::SizeAlarm, &C::SetSizeAlm),
        FloatProp<C>("SizeSelect", 0.06, 0.0, &C::SizeSelect, &C::SetSizeSel),
        FloatProp<C>("SizeMarker", 0.05, 0.0, &C::SizeMarker, &C::SetSizeMrk),
        FloatProp<C>("Range1", 0.0, 0.0, &C::Range1, &C::SetRng1),
        FloatProp<C>("Range2", 0.0, 0.0, &C::Range2, &C::SetRng2),
        FloatProp<C>("Range3", 0.0, 0.0, &C::Range3, &C::SetRng3),
        FloatProp<C>("TimeIndex", 0.0, 0.0, &C::TimeIndex, &C::SetTimeIndex),
        FloatProp<C>("Seconds", 60.0, 0.0, &C::SecondsAsked, &C::SetSeconds),
        FloatProp<C>("Padding", 0.0, 0.0, &C::Padding, &C::SetPadding),
        IntProp<C>("NeedleSize", 1, 0, &C::NeedleSize, &C::SetNdlSize),
        IntProp<C>("NumLines", 1, 0, &C::NumLines, &C::SetNumLines),
    };
    // The two fonts as nested rows: face name, cell height and colour.
    auto fontRows = [&t](const std::string& prefix, int height, auto get, auto set) {
      // get and set are pointers to the chart's member functions, copied into each row's lambdas
      // because those outlive this call; t is used by reference only while the table is built.
      TPropInfo<C> name;
      name.Name = prefix + ".Name";
      name.Type = TPropType::String;
      name.Initial = std::string("Times New Roman");
      name.Get = [get](const C& c) { return TPropValue((c.*get)().Name); };
      // The chart takes a font only as a whole, so each of the three setters copies the present
      // font, changes its own field and hands the copy back. The other two fields keep their
      // values, and the rows can be set in any order.
      name.Set = [get, set](C& c, const TPropValue& v) {
        FontRecord f = (c.*get)();
        f.Name = std::get<std::string>(v);
        (c.*set)(f);
      };
      TPropInfo<C> h;
      h.Name = prefix + ".Height";
      h.Type = TPropType::Integer;
      h.Initial = std::int32_t{height};
      h.Get = [get](const C& c) { return TPropValue(static_cast<std::int32_t>((c.*get)().Height)); };
      h.Set = [get, set](C& c, const TPropValue& v) {
        FontRecord f = (c.*get)();
        f.Height = std::get<std::int32_t>(v);
        (c.*set)(f);
      };
      TPropInfo<C> color;
      color.Name = prefix + ".Color";
      color.Type = TPropType::Color;
      color.Initial = std::int32_t{clWhite};
      color.Get = [get](const C& c) { return TPropValue(static_cast<std::int32_t>((c.*get)().Color)); };
      color.Set = [get, set](C& c, const TPropValue& v) {
        FontRecord f = (c.*get)();
        f.Color = std::get<std::int32_t>(v);
        (c.*set)(f);
      };
      t.push_back(std::move(color));
      t.push_back(std::move(h));
      t.push_back(std::move(name));
    };
    fontRows("LabelValueFont", 30, &C::LabelValueFont, &C::SetLabelValueFont);
    fontRows("TitleFont", 35, &C::TitleFont, &C::SetTitleFont);

    t.push_back(StringProp<C>("TitlePrimary", "", &C::TitlePrimary, &C::SetTitle1));
    // The string list as its lines joined by line feeds.
    TPropInfo<C> title2;
    title2.Name = "TitleSecondary.Strings";
    title2.Type = TPropType::String;
    title2.Initial = std::string();
    title2.Default = TPropValue(std::string());
    // The line feed goes in front of each line but the first, so the lines A and B read as A,
    // feed, B with none at the end.
    title2.Get = [](const C& c) {
      std::string s;
      for (std::size_t i = 0; i < c.TitleSecondary().size(); ++i) s += (i ? "\n" : "") + c.TitleSecondary()[i];
      return TPropValue(s);
    };
    title2.Set = [](C& c, const TPropValue& v) {
      const std::string& s = std::get<std::string>(v);
      std::vector<std::string> lines;
      // Without this test an empty string would give a list of one empty line instead of an empty
      // list.
      if (!s.empty()) {
        std::size_t from = 0;
        // For A, feed, B the first search stops at 1, stores A and moves from to 2; the next finds
        // no feed and ends the loop.
        for (std::size_t at; (at = s.find('\n', from)) != std::string::npos; from = at + 1)
          lines.push_back(s.substr(from, at - from));
        // What follows the last feed is a line too, even when empty: A and a feed give A and an
        // empty line, so the number of lines survives a save and load.
        lines.push_back(s.substr(from));
      }
      c.SetTitle2(lines);
    };
    t.push_back(std::move(title2));

    const TPropTable<C> colours = RingColourRows<C>(clTeal);
    t.insert(t.end(), colours.begin(), colours.end());
    // The line colours, one row per line, each reading back into its own line
    // only; a colour equal to the line's default is not stored.
    for (int i = 0; i < kMaxLines; ++i) {
      TPropInfo<C> c;
      // Numbered from 0 without padding. TQKTrendLite::Properties reads the line number back out
      // of this name, so the prefix and the plain number must stay as they are.
      c.Name = "ColorLines" + std::to_string(i);
      c.Type = TPropType::Color;
      c.Initial = std::int32_t{DefaultLineColor(i)};
      c.Default = TPropValue(std::int32_t{DefaultLineColor(i)});
      // i is captured by value, as the loop variable is gone by the time the row is used.
      c.Get = [i](const C& g) { return TPropValue(static_cast<std::int32_t>(g.GetClrLines(i))); };
      c.Set = [i](C& g, const TPropValue& v) { g.SetClrLines(i, std::get<std::int32_t>(v)); };
      t.push_back(std::move(c));
    }
    const TPropTable<C> switches = MarkerAndSwitchRows<C>(false);
    t.insert(t.end(), switches.begin(), switches.end());
    t.push_back(BoolProp<C>("ShowRanges", true, true, &C::ShowRanges, &C::SetShwRanges));
    t.push_back(BoolProp<C>("ShowDashedGrid", true, true, &C::ShowDashedGrid, &C::SetShwDashes));
    AppendNested(t, "DigitalDisplay", TG7SegDisp::Properties(), [](C& g) -> TG7SegDisp& { return g.DigitalDisplay(); });
    // Has to follow AppendNested, which adds the row named here. The figure is the one
    // initialReadoutHeight_ starts from.
    SetInitial(t, "DigitalDisplay.Height", 0.1);
    // SetHeight and SetWidth raise anything below 20 to 20 pixels, and each keeps the other
    // dimension, so these two rows do not depend on their order.
    t.push_back(IntProp<C>("Height", 320, 0, &C::GetHeight, &C::SetHeight));
    t.push_back(IntProp<C>("Width", 480, 0, &C::GetWidth, &C::SetWidth));
    t.push_back(IntProp<C>("Averaging", 1, 0, &C::Averaging, &C::SetAveraging));
    // Bound to the public field itself, as there is no setter: setting this row draws nothing.
    t.push_back(FieldBoolProp<C>("UseAveraging", false, false, &C::UseAveraging));
    return t;
  }();
  return table;
}

}  // namespace talmik7
