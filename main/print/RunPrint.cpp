/*
 * Turns the runs of a graph model into the texts, colours and pictures of a print preview, then
 * shows that preview or prints from it at once. PrintGraph fills the form's per-run lists in one
 * loop, with RunHeading and RunMaxValues supplying the composed texts, so that one index means the
 * same run in each list. The form lives only as long as one PrintGraph call.
 */
#include "print/RunPrint.h"

#include <exception>

#include "Graphinfo.h"
#include "Resource.h"
#include "graph/drawing/GraphPlot.h"
#include "graph/model/GphData.h"
#include "print/PreviewForm.h"
#include "print/PrinterAccess.h"
#include "vcl/Format.h"
#include "vcl/LanguageText.h"
#include "vcl/WeatherText.h"

namespace talmik7::print {

namespace {

// Channels without a maximum worth printing: air/fuel ratio and gear.

// Delphi's Insert at 1-based position `at`: before the at-th character.
void InsertBefore(QString& s, const QString& what, int at) {
  s.insert(std::clamp(at - 1, 0, static_cast<int>(s.size())), what);
}

}  // namespace

QString RunHeading(const TRunData& run, const TDllData& data, const QString& factorName) {
  QString heading;
  if (!run.FileName.empty()) heading = QString::fromStdString(run.FileName) + " -  ";
  // Passing the length as the position puts the date before the last character: "a.1 -  " becomes
  // "a.1 - date ". With no file name the heading is empty, the position clamps to 0 and the date
  // stands alone. The run type's code below goes before its trailing space in the same way.
  if (!run.DateText.empty())
    InsertBefore(heading, QString::fromStdString(RunDateText(run)), static_cast<int>(heading.size()));
  if (!run.Code.empty()) {
    heading += " " + Labelled(QString::fromStdString(StrId(681, "Run Type"))) + " ";
    InsertBefore(heading, QString::fromStdString(run.Code), static_cast<int>(heading.size()));
    heading += " ";
  }
  const auto unitName = [&](std::size_t type) {
    // A unit type beyond the table, or one with a null entry, gives an empty name instead of a bad
    // access.
    return type < data.Units.size() && data.Units[type] ? data.Units[type]->shortName : std::string();
  };
  // Class-library formatting: "%f" writes two decimals, "%.0f" a whole number.
  const std::string humidity = Format(" %s %s", StrId(1313, "Humidity: "),
                                      WeatherText(run, TRunData::kFlagNoHumidity, "%.0f%%", run.HumidityDisplay));
  heading += QString::fromStdString(
      Format("%s%s %s, %s %s, %s, %s%s", Labelled(StrId(2263, "Run Conditions")),
             WeatherText(run, TRunData::kFlagNoAirTemp, "%f", run.AirTempDisplay), unitName(UnitType::Temperature),
             WeatherText(run, TRunData::kFlagNoBarometer, "%f", run.BarometerDisplay), unitName(UnitType::Pressure),
             humidity, Labelled(factorName.toStdString()), CorrectionText(run, "%f")));
  return heading;
}

QString RunMaxValues(const TRunData& run, const TDllData& data, int numGraphs) {
  QString text;
  // Two channel slots belong to each graph, so 2 graphs read slots 0 to 3, or fewer if the run has
  // fewer. Empty slots are skipped.
  for (int j = 0; j < 2 * numGraphs && j < static_cast<int>(run.Selected.size()); ++j) {
    const TChannel* ch = run.Selected[static_cast<std::size_t>(j)];
    if (!ch) continue;
    const ChannelId type = ChannelType::Of(ch->Id);
    if (type == ChannelType::AirFuel || type == ChannelType::Gear) continue;
    text += QString::fromStdString(Format("%s %s = %f  ", StrId(1915, "Max"), ChannelDisplayName(data, *ch), ch->Max));
  }
  return text;
}

TQKRunPrint::TQKRunPrint(TPrinterAccess& printer, QWidget* owner)
    : PrintFont("Arial", 8), printer_(printer), owner_(owner) {}

TQKRunPrint::~TQKRunPrint() = default;

int TQKRunPrint::PrintGraph(bool printNow) {
  if (!SourceView || !SourceData) return 1;
  const TGraphPageView& view = *SourceView;
  int answer = 0;
  try {
    // Destroys a leftover form before the next is built; assigning alone would construct the new
    // one while the old still existed.
    preview_.reset();
    preview_ = std::make_unique<TPreviewForm>(printer_, owner_);
    TPreviewForm& form = *preview_;
    form.RunInfoFont = PrintFont;
    form.Graph = view;
    form.Model = SourceData;
    form.SettingsKey = SettingsKey;
    const TGphData& data = *SourceData;
    const QString factor = data.LabelTexts(1).value(0);
    for (int i = 0; i < data.NumRuns(); ++i) {
      const TRunData& run = *data.Runs[static_cast<std::size_t>(i)];
      // The pen's colour field has two meanings: a value from 0 to kSlots - 1 picks a colour slot
      // of the model, any other value is itself the colour.
      const int slot = static_cast<int>(run.Pens[0].Color);
      form.Runs.Colors.push_back(
          ToQColor(slot >= 0 && slot < TGphData::kSlots ? SlotColor(data, slot, 0) : run.Pens[0].Color));
      form.Runs.Headings << RunHeading(run, data, factor);
      form.Runs.Titles << QString::fromStdString(run.Title);
      form.Runs.Notes << QString::fromStdString(run.Notes);
      form.Runs.MaxValues << RunMaxValues(run, data, view.scale.NumGraphs);
      // A run without an icon gets a null image, which keeps the list in step with the runs; the
      // drawing skips null images.
      form.Runs.Images.push_back(
          static_cast<std::size_t>(i) < view.runIcons.size() ? view.runIcons[static_cast<std::size_t>(i)] : QImage());
    }
    form.GraphPictureSize = view.size.toSize();
    if (printNow) {
      // This path never enters exec, so the page geometry and the form's layout are brought up to
      // date by direct calls before the pages are printed.
      form.show();
      form.UpdatePageGeometry();
      form.FormResize();
      if (!form.PrintPages()) answer = 1;
      form.close();
    } else {
      form.SaveOnClose = true;
      form.exec();
    }
  } catch (const std::exception&) {
    answer = 1;
  }
  // Reached after an exception as well, so Preview() returns null again however the call ended.
  preview_.reset();
  return answer;
}

}  // namespace talmik7::print
