// The run file a system's SaveData writes into. The dyno's side holds it
// open while a run is saved; a system knows it only through this face.
#pragma once

#include <cstddef>

namespace talmik7 {

class AcqRunFile {
 public:
  // Writes the bytes as one item of the open file; false when none is open
  // or the write did not complete.
  virtual bool WriteRunItem(const void* bytes, std::size_t length) = 0;

 protected:
  virtual ~AcqRunFile() = default;
};

}  // namespace talmik7
