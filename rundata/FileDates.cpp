/*
 * Converts file time stamps to local day-count numbers and those numbers to text. GetFileTimes
 * passes each stamp through LocalDateTime, which takes the local calendar fields and counts days
 * with DaysFromCivil; DateTimeText goes back through CivilFromDays. Both directions shift by
 * kEpochDays, so they must share that epoch. The locale used for the text is kept per thread
 * between calls.
 */
#include "rundata/FileDates.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace talmik7 {
namespace {

// Days from 1 January 1970 to a civil date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so the leap day comes last and one formula covers the month
  // lengths: 1 March gives doy 0, while January and February count to the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil; the era is rounded down, so days before 1970 work too.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// Comes to -25569, the day number of 30 December 1899 counted from 1970.
const std::int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

}  // namespace

double LocalDateTime(const std::timespec& moment) {
  std::tm tm{};
  std::time_t t = moment.tv_sec;
  // A moment that cannot be converted gives 0.0, which reads as midnight on 30 December 1899.
  if (!localtime_r(&t, &tm)) return 0.0;
  const std::int64_t days =
      DaysFromCivil(tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday)) -
      kEpochDays;
  const double seconds = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + moment.tv_nsec * 1e-9;
  return static_cast<double>(days) + seconds / 86400.0;
}

bool GetFileTimes(const std::string& path, TFileTimes& times) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  auto moment = [](const struct statx_timestamp& ts) {
    std::timespec t{};
    t.tv_sec = ts.tv_sec;
    t.tv_nsec = ts.tv_nsec;
    return t;
  };
  times.Write = LocalDateTime(moment(sx.stx_mtime));
  times.Access = LocalDateTime(moment(sx.stx_atime));
  times.Create = (sx.stx_mask & STATX_BTIME) ? LocalDateTime(moment(sx.stx_btime)) : times.Write;
  return true;
}

namespace {

// The user's time locale (LC_TIME of the environment), made once per thread
// and kept while the environment's locale settings stay as they were: making
// one takes a lock of the whole process, and run loads on several threads
// would queue for it.
locale_t UserTimeLocale() {
  struct Kept {
    std::string settings;
    locale_t locale = static_cast<locale_t>(0);
    ~Kept() {
      if (locale != static_cast<locale_t>(0)) ::freelocale(locale);
    }
  };
  thread_local Kept kept;
  std::string settings;
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(name);
    // The marker tells an unset variable from an empty one, and the zero byte keeps neighbouring
    // values from running together.
    settings += value ? value : "\x01";
    settings += '\0';
  }
  if (kept.locale != static_cast<locale_t>(0) && settings == kept.settings) return kept.locale;
  if (kept.locale != static_cast<locale_t>(0)) ::freelocale(kept.locale);
  // Kept owns the result, so callers must not free it. A failure leaves 0, which is tried again on
  // the next call.
  kept.locale = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  kept.settings = std::move(settings);
  return kept.locale;
}

}  // namespace

std::string DateTimeText(double dateTime) {
  // Keeps the casts below in range; such values show as day 0.
  if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3e6) dateTime = 0.0;
  double dayPart = std::floor(dateTime);
  // Rounding can reach a full day, which is carried: 1.999999 gives 86400 seconds, so day 2 at
  // 00:00:00. Flooring makes -0.25 day -1 at 18:00.
  std::int64_t seconds = std::llround((dateTime - dayPart) * 86400.0);
  std::int64_t days = static_cast<std::int64_t>(dayPart) + seconds / 86400;
  seconds %= 86400;
  std::tm tm{};
  std::int64_t y;
  unsigned m, d;
  CivilFromDays(days + kEpochDays, y, m, d);
  tm.tm_year = static_cast<int>(y - 1900);
  tm.tm_mon = static_cast<int>(m) - 1;
  tm.tm_mday = static_cast<int>(d);
  tm.tm_hour = static_cast<int>(seconds / 3600);
  tm.tm_min = static_cast<int>(seconds / 60 % 60);
  tm.tm_sec = static_cast<int>(seconds % 60);
  // The remainder is negative before 1970; adding 11 (7 + 4) keeps it positive and puts day 0 on
  // weekday 4.
  tm.tm_wday = static_cast<int>(((days + kEpochDays) % 7 + 11) % 7);  // 1 January 1970 was a Thursday

  char text[128];
  std::size_t n = 0;
  // The user's own date and time formats (LC_TIME of the environment).
  locale_t user = UserTimeLocale();
  if (user != static_cast<locale_t>(0)) {
    n = ::strftime_l(text, sizeof text, "%x %X", &tm, user);
  } else {
    n = std::strftime(text, sizeof text, "%x %X", &tm);
  }
  return std::string(text, n);
}

}  // namespace talmik7
