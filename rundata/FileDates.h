// File times as local date-times (days since 30 December 1899, the time of
// day as fraction) and their text in the user's locale.
#pragma once

#include <ctime>
#include <string>

namespace talmik7 {

struct TFileTimes {
  double Create = 0.0;
  double Access = 0.0;
  double Write = 0.0;
};

// The file's creation, last-access and last-write times. The creation time
// is the file system's birth time where it records one, else the
// modification time. False when the file cannot be examined.
bool GetFileTimes(const std::string& path, TFileTimes& times);

// A moment (seconds and nanoseconds since 1970, UTC) as a local date-time.
double LocalDateTime(const std::timespec& moment);
// A date-time as text in the user's short date and long time format.
std::string DateTimeText(double dateTime);

}  // namespace talmik7
