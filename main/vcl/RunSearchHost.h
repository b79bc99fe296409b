// What the run search window needs of its host: loading one found run, and
// the end of a load. The graph view is the host; the window itself and the
// dialogs interface that opens it live above the graph.
#pragma once

#include <string>

namespace talmik7::runfiles {

class TRunSearchHost {
 public:
  virtual ~TRunSearchHost() = default;
  virtual void LoadFoundRun(const std::string& path) = 0;
  virtual void FoundRunsLoaded() = 0;
};

}  // namespace talmik7::runfiles
