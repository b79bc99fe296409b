/*
 * Turns a configuration text into a VehicleConfig and works out what an ECU says to a request.
 * Parse goes line by line, and answer and signal lines belong to the latest ecu line, so the order
 * of the text matters. AnswersOf looks a request up in the ECU's rules first and then among its
 * signals, whose value SignalRaw computes from the device time. No state is kept between calls:
 * the caller owns the configuration and passes the time in.
 */
#include "SimVehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "vehicle/J2534.h"

namespace simj2534 {

using namespace j2534;

// The transports a vehicle line can name. A VehicleConfig points at a row here, so the pointer
// stays good when a configuration is copied or dropped.
const Transport kTransports[6] = {
    {"J1850VPW", J1850VPW, 10400, 0, false, 0x48}, {"J1850PWM", J1850PWM, 41666, 0, false, 0x41},
    {"ISO9141", ISO9141, 10400, 0, true, 0x48},    {"ISO14230", ISO14230, 10400, 0, true, 0x80},
    {"CAN11", ISO15765, 500000, 0, false, 0},      {"CAN29", ISO15765, 500000, CAN_29BIT_ID, false, 0},
};

namespace {

bool ParseHexBytes(std::istringstream& in, Bytes& out, const std::string& stopAt = "") {
  std::string tok;
  while (in >> tok) {
    if (!stopAt.empty() && tok == stopAt) return true;
    char* end = nullptr;
    unsigned long v = std::strtoul(tok.c_str(), &end, 16);
    // Refuses 0x41 for its length and -1 for its value, which strtoul wraps to a huge number. As
    // words are split at blanks, the "=" of an answer line needs a blank on both sides.
    if (*end || tok.size() > 2 || v > 0xFF) return false;
    out.push_back(static_cast<std::uint8_t>(v));
  }
  return true;
}

}  // namespace

const char* const kBuiltInVehicle =
    "device Obrix-SIM 127.0.0.1 1\n"
    "vehicle CAN11\n"
    "ecu E8 latency 10\n"
    "answer 01 00 = 41 00 BE 3F B8 13\n"
    "answer 01 01 = 41 01 02 07 E5 00\n"
    "answer 03 = 43 02 01 43 01 96\n"
    "answer 04 = 44\n"
    "answer 09 02 = 49 02 01 31 46 54 46 57 31 45 54 35 44 46 41 31 32 33 34 35\n"
    "signal 05 110 25 20000 1\n"
    "signal 0C 12000 9000 10000 2\n"
    "signal 0D 80 60 30000 1\n"
    "signal 11 120 100 7000 1\n";

// Parses a configuration into a fresh simulation state; 0 or the failing line.
int Parse(const std::string& text, VehicleConfig& s) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    // Counted before blank and comment lines are skipped, so the number returned is the line's
    // place in the text, from 1.
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    if (word == "device") {
      Device d;
      if (!(in >> d.name >> d.address >> d.number)) return number;
      s.devices.push_back(d);
    } else if (word == "vehicle") {
      std::string name;
      if (!(in >> name)) return number;
      // Cleared first, so "none" takes an earlier vehicle away and an unknown name is noticed.
      s.vehicle = nullptr;
      for (const auto& t : kTransports)
        if (name == t.name) s.vehicle = &t;
      if (!s.vehicle && name != "none") return number;
    } else if (word == "ecu") {
      Ecu e;
      unsigned a = 0;
      // The address is hexadecimal, while latency and gap after it are decimal.
      if (!(in >> std::hex >> a >> std::dec) || a > 0xFF) return number;
      e.address = static_cast<std::uint8_t>(a);
      std::string key;
      while (in >> key) {
        std::uint32_t v = 0;
        if (!(in >> v)) return number;
        if (key == "latency")
          e.latencyMs = v;
        else if (key == "gap")
          e.gapMs = v;
        else
          return number;
      }
      s.ecus.push_back(e);
    } else if (word == "answer") {
      if (s.ecus.empty()) return number;
      Rule r;
      if (!ParseHexBytes(in, r.request, "=") || r.request.empty()) return number;
      std::string rest;
      std::getline(in, rest);
      std::istringstream parts(rest);
      std::string part;
      while (std::getline(parts, part, '|')) {
        std::istringstream p(part);
        Bytes answer;
        if (!ParseHexBytes(p, answer)) return number;
        // A rule may end up without answers: "answer 01 05 =" keeps the ECU silent on that
        // request.
        if (!answer.empty()) r.answers.push_back(answer);
      }
      s.ecus.back().rules.push_back(r);
    } else if (word == "signal") {
      if (s.ecus.empty()) return number;
      Signal g;
      unsigned pid = 0;
      // The value is built in 32 bits, hence at most 4 bytes, and SignalRaw divides by the period.
      if (!(in >> std::hex >> pid >> std::dec >> g.offset >> g.amplitude >> g.periodMs >> g.bytes) || pid > 0xFF ||
          g.bytes < 1 || g.bytes > 4 || g.periodMs <= 0)
        return number;
      g.pid = static_cast<std::uint8_t>(pid);
      s.ecus.back().signals.push_back(g);
    } else if (word == "fault") {
      std::string what;
      if (!(in >> what)) return number;
      if (what == "open")
        s.failOpen = true;
      else if (what == "version")
        s.failVersion = true;
      else if (what == "write")
        s.failWrite = true;
      else if (what == "fast_init")
        s.failFastInit = true;
      else if (what == "five_baud")
        s.failFiveBaud = true;
      else if (what == "lost_after") {
        // Negative values are kept for "no loss configured".
        if (!(in >> s.lostAfter) || s.lostAfter < 0) return number;
      } else
        return number;
    } else {
      return number;
    }
  }
  return 0;
}

double SignalRaw(const Signal& g, std::uint64_t micros) {
  // Reduced to 32 bits, so a full device time and the time stamp cut from it give the same value.
  double t = static_cast<double>(micros % 4294967296ULL) / 1000.0;
  double raw = std::round(g.offset + g.amplitude * std::sin(2 * M_PI * t / g.periodMs));
  double top = std::pow(256.0, g.bytes) - 1;
  // Keeps the value within its bytes, 0 to 255 for one byte.
  return std::clamp(raw, 0.0, top);
}

std::vector<Bytes> AnswersOf(const Ecu& e, const Bytes& payload, std::uint64_t dueMicros) {
  // The first rule whose request is equal byte for byte wins, also over a signal for the same PID.
  for (const auto& r : e.rules)
    if (r.request == payload) return r.answers;
  if (payload.size() == 2 && payload[0] == 0x01)
    for (const auto& g : e.signals)
      if (g.pid == payload[1]) {
        // Example: signal 0C 12000 9000 10000 2 at 2500 ms is at its peak, 21000 or 0x5208, so the
        // answer is 41 0C 52 08.
        auto raw = static_cast<std::uint32_t>(SignalRaw(g, dueMicros));
        Bytes a{0x41, g.pid};
        for (int i = g.bytes - 1; i >= 0; --i) a.push_back(static_cast<std::uint8_t>(raw >> (8 * i)));
        return {a};
      }
  return {};
}

}  // namespace simj2534
