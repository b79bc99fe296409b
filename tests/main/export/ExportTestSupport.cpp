/*
 * Builds the runs and data sets that the export tests read, and types a path into a save dialog.
 * MakeDataSet hands every shape to MakeRun and then selects the slots. Both number the selected
 * channels from 10 upward by slot, so that SelectedIds[k] names the channel a run holds in
 * Selected[k].
 */
#include "ExportTestSupport.h"

#include <QFileDialog>

#include "FileDialogName.h"
#include "vcl/LanguageText.h"

namespace talmik7::test {

std::unique_ptr<TRunData> MakeRun(const RunShape& shape) {
  auto run = std::make_unique<TRunData>();
  run->TimeStep = shape.timeStep;
  run->Path = shape.path;
  run->Title = shape.title;
  run->Notes = shape.notes;
  run->CreateTime = shape.created;
  run->WriteTime = shape.written;
  run->DateText = LanguageDateTime(shape.written);
  auto x = std::make_unique<TChannel>();
  x->Id = ChannelId(shape.xId);
  x->Values = shape.x;
  x->Count = static_cast<std::uint32_t>(shape.x.size());
  x->Gears = std::make_shared<TGears>();
  x->Gears->Count = 1;
  x->Gears->Start = {0};
  // End is the index of the last sample, so two samples give 1; an empty X gives 0 instead of
  // wrapping below zero.
  x->Gears->End = {shape.x.empty() ? 0u : static_cast<std::uint32_t>(shape.x.size() - 1)};
  x->Gears->Ratio = {1.0f};
  x->Gears->Gear = {0};
  run->XChannels.push_back(x.get());
  run->Channels.push_back(std::move(x));
  for (std::size_t k = 0; k < shape.channels.size(); ++k) {
    auto c = std::make_unique<TChannel>();
    c->Id = ChannelId(static_cast<std::uint32_t>(10 + k));
    c->Values = shape.channels[k];
    c->Count = static_cast<std::uint32_t>(c->Values.size());
    // Points into the X channel's own vector, so that channel must come first in Channels and keep
    // its samples where they are.
    c->XValues = run->Channels.front()->Values.data();
    run->Selected[k] = c.get();
    run->Channels.push_back(std::move(c));
  }
  return run;
}

std::unique_ptr<TDllData> MakeDataSet(const std::vector<RunShape>& runs) {
  auto data = std::make_unique<TDllData>();
  data->XChannelId = ChannelId(runs.empty() ? 3 : static_cast<std::int32_t>(runs.front().xId));
  std::size_t slotCount = 0;
  for (const RunShape& r : runs) {
    data->Runs.push_back(MakeRun(r));
    slotCount = std::max(slotCount, r.channels.size());
  }
  // The widest run sets the slot count; a run with fewer channels leaves its later slots unset.
  for (std::size_t k = 0; k < slotCount; ++k) data->SelectedIds[k] = ChannelId(static_cast<std::uint32_t>(10 + k));
  return data;
}

void AnswerSaveDialog(QFileDialog* dialog, const std::string& path) {
  test::NameInFileDialog(dialog, path);
  QMetaObject::invokeMethod(dialog, "accept");
}

}  // namespace talmik7::test
