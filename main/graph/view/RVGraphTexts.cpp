// The graph control: its texts and the run-conditions line.
#include "Resource.h"
#include "graph/view/MagBox.h"
#include "graph/view/RVGraph.h"
#include "vcl/Format.h"
#include "vcl/LanguageText.h"
#include "vcl/WeatherText.h"

namespace talmik7 {

namespace {

// The graph's own words, in the order the rest of the graph reads them.
const std::array<const char*, TRVGraph::kLabelStringCount> kDefaultTexts = {"NONE",
                                                                            "QUENDAL RESEARCH",
                                                                            "&Solid, Thin",
                                                                            "&Solid, Medium",
                                                                            "&Solid, Thick",
                                                                            "&Dashed",
                                                                            "D&otted",
                                                                            "Das&h-Dot",
                                                                            "Dash-Do&t-Dot",
                                                                            "Change this channel",
                                                                            "Change this run",
                                                                            "Change all runs",
                                                                            "Line &Style",
                                                                            "Line &Color",
                                                                            "AXIS BUTTON",
                                                                            "Select colors for this run",
                                                                            "Max",
                                                                            "Area",
                                                                            "CF",
                                                                            "Smoothing",
                                                                            "Humidity",
                                                                            "QuickMove",
                                                                            "Magnifyer",
                                                                            "Select Gear Ratios",
                                                                            "Gear",
                                                                            "Gear Ratio",
                                                                            "Drum",
                                                                            "OK"};

}  // namespace

void TRVGraph::LoadStrings() {
  // The old texts go first, so a second call replaces the list instead of growing it. Other code
  // reads the texts by position, so an entry must keep its index: 0 to 27 for the 28 defaults.
  Data->LabelStrings.clear();
  if (OnLoadStrings) {
    // The handler gets the list itself and the number of texts wanted. A handler that adds fewer
    // does no harm to GetGraphString, which answers an empty text past the end.
    OnLoadStrings(&Data->LabelStrings, kLabelStringCount);
  } else {
    for (const char* t : kDefaultTexts) Data->LabelStrings.append(QString::fromUtf8(t));
  }
  // The titles are read back only after the list is filled. Entries 21 and 22 are "QuickMove" and
  // "Magnifyer" in the defaults. The quick-move box may not exist; the magnifier is a member and
  // needs no test.
  if (QMBox) QMBox->SetTitle(GetGraphString(21));
  magnifier_.SetTitle(GetGraphString(22));
}

// Looks a text up by position and gives an empty string for a negative index or one past the end.
// Data is used without a test, so it must be set before the call.
QString TRVGraph::GetGraphString(int n) const {
  if (n < 0 || n >= Data->LabelStrings.size()) return {};
  return Data->LabelStrings.at(n);
}

// Joins file name, air temperature, barometer, humidity and correction into one line. The result
// is empty when there is no data, the run number is out of range or the run's slot is null.
QString TRVGraph::GetConditionsString(int run) const {
  if (!Data || run < 0 || run >= Data->NumRuns()) return {};
  const TRunData* r = Data->Runs[static_cast<std::size_t>(run)].get();
  if (!r) return {};
  // A unit type past the end of Units, or one with a null slot, gives an empty name, so the rest
  // of the line is still built.
  auto unitName = [this](std::size_t type) -> std::string {
    return type < Data->Units.size() && Data->Units[type] ? Data->Units[type]->shortName : std::string();
  };
  // Class-library formatting: "%f" writes two decimals, "%.0f" a whole number.
  // A weather value the run's file does not hold reads "--", never a number.
  const std::string humidity = Format(" %s%s,", Labelled(GetGraphString(20).toStdString()),
                                      WeatherText(*r, TRunData::kFlagNoHumidity, "%.0f%%", r->HumidityDisplay));
  // The humidity part brings its own leading space and closing comma, which is why the format has
  // no space between the comma and the sixth %s. The order of the arguments must follow the
  // format.
  return QString::fromStdString(Format("%s%s %s, %s %s,%s %s%s", Labelled(r->FileName),
                                       WeatherText(*r, TRunData::kFlagNoAirTemp, "%f", r->AirTempDisplay), unitName(11),
                                       WeatherText(*r, TRunData::kFlagNoBarometer, "%f", r->BarometerDisplay),
                                       unitName(12), humidity, Labelled(GetGraphString(0).toStdString()),
                                       CorrectionText(*r, "%f")));
}

// Replaces what the list held. Without data, a temporary TGphData supplies the texts, so a caller
// can ask before anything is loaded; a null list is left alone.
void TRVGraph::StandardLabelStrings(const TGphData* data, QStringList* list, int count) {
  if (!list) return;
  *list = data ? data->LabelTexts(count) : TGphData().LabelTexts(count);
}

}  // namespace talmik7
