// Runs a killed save left aside: the program writes each run file whole into
// a temporary beside its name and then names it, so a save killed between
// the two (the program killed, the machine gone down) leaves the whole run
// in "<run>.tmp-<pid>-<n>". Such a run is given a run name again, never
// deleted.
#pragma once

#include <string>
#include <vector>

namespace talmik7 {

struct RecoveredRun {
  std::string from;  // the temporary
  std::string to;    // the run's name now
};

// Names each whole run that a dead process left in a temporary in `folder`:
// the name it was being saved under when that is free, else the next free
// run name after it. A temporary that holds no whole run (cut short) stays
// where it is.
std::vector<RecoveredRun> RecoverInterruptedRuns(const std::string& folder);

}  // namespace talmik7
