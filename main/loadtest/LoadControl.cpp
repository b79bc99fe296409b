/*
 * Switches load control mode and automatic runs, limits and stores the control channel's start and
 * stop values, and carries set points across a reconnect. The state lives mostly in the run, loop
 * and window objects passed in by reference, which must outlive the controller; only the kept set
 * points are its own. Saving them must come before restoring, and restoring uses them up. The free
 * functions parse the load-control file and the typed set point without touching that state.
 */
#include "loadtest/LoadControl.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Graphinfo.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "PidGains.h"
#include "runloop/RunLoop.h"
#include "vcl/Numbers.h"

namespace talmik7::loadtest {

namespace {

using runloop::TRunAction;

// The set point typed into the entry box is kept to this step.
constexpr double kSetPointEntryStep = 0.001;
// The longest line of a load-control file that is read; the rest of a longer line is dropped.
constexpr std::size_t kMaxLineBytes = 4096;

// A number at the start of `field` (blanks before it allowed), '.' as the decimal separator.
template <class T>
bool LeadingNumber(std::string_view field, T& out) {
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  // std::from_chars accepts a minus sign but no plus sign, so a leading plus is removed first.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), out);
  (void)end;
  // Text after the number is ignored, so "12abc" gives 12; an empty field or a value out of range
  // fails.
  return ec == std::errc();
}

bool ReadLine(std::istream& in, std::string& line) {
  line.clear();
  char c;
  bool any = false;
  while (in.get(c)) {
    any = true;
    if (c == '\n') break;
    if (line.size() < kMaxLineBytes) line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A blank line still counts as read; false means the input ended before a single character.
  return any;
}

// Returns views into the line, valid only until its text changes. An empty line gives one empty
// field, so element 0 can be read without a check.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    out.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

bool ReadLoadControlFile(const std::string& path, TLoadControlFile& out) {
  out = TLoadControlFile();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  if (!ReadLine(in, line)) return true;  // the column names: read and dropped
  if (!ReadLine(in, line)) return true;
  int declared = 0;
  if (!LeadingNumber(Fields(line)[0], declared) || declared < 1) return true;
  // The smaller count wins: a declared 250 reads at most 100 rows, and a declared 3 ignores what
  // follows the third.
  const int wanted = std::min(declared, kMaxLoadFileRows);
  while (out.rows < wanted && ReadLine(in, line)) {
    const auto f = Fields(line);
    float v[3];
    if (f.size() < 3) break;
    bool ok = true;
    for (int k = 0; k < 3; ++k) ok = ok && LeadingNumber(f[static_cast<std::size_t>(k)], v[k]);
    if (!ok) break;
    // Stored only after all three numbers parse, which keeps the columns as long as the row count
    // says.
    for (int k = 0; k < 3; ++k) out.columns[static_cast<std::size_t>(k)].push_back(v[k]);
    ++out.rows;
  }
  return true;
}

double SetPointEntryValue(const std::string& text) {
  double v = 0.0;
  if (!TryStrToFloat(text, v)) v = 0.0;
  return RoundToStep(v, kSetPointEntryStep);
}

TLoadControl::TLoadControl(TMakeRun& run, runloop::TRunLoop& loop, runloop::TRunLoopHost& host,
                           TLoadControlWindow& window, TLoadTestStore& store)
    : run_(run), loop_(loop), host_(host), window_(window), store_(store) {}

void TLoadControl::LoadModeActionExecute() { SetLoadControlMode(!window_.LoadModeChecked()); }

void TLoadControl::SetLoadControlMode(bool on) {
  loop_.FlushKeyStates();
  window_.SetLoadModeChecked(on);
  // Switching the mode on also permits the Load action; switching it off does not withdraw that
  // permission here.
  if (on) host_.SetActionAllowed(TRunAction::Load, true);
  if (on) {
    run_.flags |= TMakeRun::kFlagLoadControlAvailable;
  } else {
    run_.flags &= static_cast<std::uint16_t>(~TMakeRun::kFlagLoadControlAvailable);
  }
}

void TLoadControl::ControlRunActionExecute() { loop_.SetAutoStartStop(!host_.ActionChecked(TRunAction::ControlRun)); }

void TLoadControl::SaveControlRunLimits() {
  const ChannelId id = loop_.FControlChannel;
  if (id == ChannelType::None || run_.FindChannel(id) < 0) return;
  // An RPM control channel is limited by the redline, any other by the lower of the run's top
  // speed and the tire rating.
  const double limit =
      ChannelType::Of(id) == ChannelType::RPM ? run_.redline : std::min<double>(run_.maxSpeed, run_.tireSpeedRating);
  // A value lowered to a limit below 0 becomes 0.
  const auto clamp = [limit](double& v) {
    if (v > limit) {
      v = limit;
      if (v < 0.0) v = 0.0;
    }
  };
  // The loop's own values are changed, not copies: with a redline of 6500, a stop value of 7000
  // becomes 6500 in the loop and in the store.
  clamp(loop_.FControlStop);
  clamp(loop_.FControlStart);
  store_.StoreControlRunLimits(id, loop_.FControlStart, loop_.FControlStop);
}

void TLoadControl::LoadPIDGains() {
  const bool newLoad = (run_.flags & TMakeRun::kFlagNewLoad) != 0;
  for (THWChannel* ch : run_.channelIndex) {
    if (ch && (ch->flags & THWChannel::kFlagSetPoint)) LoadPidGains(*ch, newLoad, run_.brakeConfig);
  }
}

void TLoadControl::SaveChannelSetPoints() {
  keptSetPoints_.clear();
  for (const THWChannel* ch : run_.channelIndex) {
    if (ch) keptSetPoints_.emplace_back(ch->id, ch->setPoint);
  }
}

void TLoadControl::RestoreChannelSetPoints() {
  for (const auto& [id, setPoint] : keptSetPoints_) {
    // Looked up by id because a channel's index may differ after the reconnect; a channel that is
    // no longer found loses its kept value.
    const std::int32_t i = run_.FindChannel(id);
    if (i >= 0) run_.channelIndex[static_cast<std::size_t>(i)]->setPoint = setPoint;
  }
  keptSetPoints_.clear();
}

}  // namespace talmik7::loadtest
