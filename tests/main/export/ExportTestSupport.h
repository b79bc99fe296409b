// Hand-built data sets for the export: runs whose X channel, gear segment,
// time step and selected channels are given sample by sample.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Graphinfo.h"

class QFileDialog;

namespace talmik7::test {

struct RunShape {
  std::vector<float> x;
  std::uint32_t xId = 3;  // engine speed
  double timeStep = 0.1;
  std::vector<std::vector<float>> channels;  // into slots 0, 1, ...
  std::string path = "/runs/run_001.drf";
  std::string title = "Baseline";
  std::string notes = "Stock";
  // The run's date (its file's write time) at noon; the file itself made
  // later (a copy, or its information rewritten).
  double written = 45000.5;
  double created = 45100.25;
};

std::unique_ptr<TRunData> MakeRun(const RunShape& shape);
// A data set of these runs with engine speed as X and the slots 0.. selected.
std::unique_ptr<TDllData> MakeDataSet(const std::vector<RunShape>& runs);

// Answers a save dialog with `path` as the operator types it, and accepts.
void AnswerSaveDialog(QFileDialog* dialog, const std::string& path);

}  // namespace talmik7::test
