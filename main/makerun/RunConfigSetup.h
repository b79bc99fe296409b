// What the make-run screen hands the run configuration dialog and takes back
// from it: the run options that live on the screen, and the tree's mapped
// folder. The run set-up itself is edited in place.
#pragma once

#include <cstdint>
#include <string>

#include "ChannelId.h"

namespace talmik7 {
class TMakeRun;
}

namespace talmik7::makerun {

struct TRunConfigSetup {
  // The tree's folder lies below a mapped folder of this name.
  bool mappedFolder = false;
  std::string mappedName;
  bool loadControlOff = true;
  bool controlRun = false;
  bool applyToGauges = true;
  ChannelId controlChannel;
  double controlStart = 0.0;
  double controlStop = 0.0;
  bool cycleTesting = false;
};

// The dialog, as the screen opens it: true for OK, with `setup` updated.
class TRunConfigDialog {
 public:
  virtual ~TRunConfigDialog() = default;
  virtual bool ExecuteRunConfig(TMakeRun& run, TRunConfigSetup& setup) = 0;
  // The dialog is open (the run loop then only polls the hardware).
  virtual bool RunConfigOpen() const = 0;
};

}  // namespace talmik7::makerun
