/*
 * Enciphers the contents under the seed and stores the resulting lines as one file, reporting
 * failure as an errno value with a message.
 */
#include "DfuEncoder.h"

#include <cerrno>
#include <cstring>

#include "FileOps.h"

namespace talmik7::sim {

int WriteDfuFile(const std::string& path, std::uint32_t seed, const tunevex::TunevexIIIUsbEncoder::Contents& contents,
                 bool replace, std::string* error) {
  // Encoding comes before any file call, so contents that cannot be encoded leave the path
  // untouched.
  const auto lines = tunevex::TunevexIIIUsbEncoder(seed).Encode(contents);
  if (!lines) {
    *error = path + ": the firmware holds a line that is not an S-record, or a note that cannot be enciphered";
    return EINVAL;
  }
  std::string text;
  for (const std::string& line : *lines) text += line + "\n";
  constexpr mode_t kMode = 0644;
  const int r = replace ? platform::ReplaceFile(path, text.data(), text.size(), kMode)
                        : platform::StoreNewFile(path, text.data(), text.size(), kMode);
  if (r == EEXIST)
    *error = path + ": the file exists (give --force to replace it)";
  else if (r != 0)
    *error = path + ": " + std::strerror(r);
  return r;
}

}  // namespace talmik7::sim
