// data7cfg: writes a valid dyno configuration file, or shows one.
//
//   data7cfg --out data7.cfg [--serial N] [--options N] [--mass X]
//            [--circumference X] [--drum-constant X] [--design-speed X]
//            [--factors A,B,C,D] [--tabs N] [--doubles A,B,C] [--model TEXT]
//   data7cfg --show data7.cfg
//
// Fields not given take the values of a typical dyno (serial 7001, options
// 3, mass 2300, circumference 10, design speed 200, 4 tabs, model "248C").
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "DiveConfigWriter.h"

using namespace talmik7;

namespace {

// Returns the exit code for bad arguments, so that callers can print the text and leave in one
// statement; 1 is kept for an invalid record or a failed write.
int Usage() {
  std::fputs(
      "usage: data7cfg --out FILE [--serial N] [--options N] [--mass X] [--circumference X]\n"
      "                [--drum-constant X] [--design-speed X] [--factors A,B,C,D] [--tabs N]\n"
      "                [--doubles A,B,C] [--model TEXT]\n"
      "       data7cfg --show FILE\n",
      stderr);
  return 2;
}

long Integer(const std::string& text) {
  std::size_t used = 0;
  // Base 0 takes the base from the prefix: "10" is 10, "0x10" is 16 and "010" is 8.
  const long v = std::stol(text, &used, 0);
  // stol stops at the first character it cannot use, so "12x" gives 12 with used = 2 against a
  // size of 3 and is refused here. Text without digits or out of range already throws inside stol.
  if (used != text.size()) throw std::invalid_argument(text);
  return v;
}

// Refuses trailing text as Integer does, but also takes fractions and exponents, such as "2.3e3"
// for 2300.
double Real(const std::string& text) {
  std::size_t used = 0;
  const double v = std::stod(text, &used);
  if (used != text.size()) throw std::invalid_argument(text);
  return v;
}

std::vector<double> Reals(const std::string& text, std::size_t count) {
  std::vector<double> v;
  std::stringstream in(text);
  // An empty item, as in "1,,2", reaches Real and throws there.
  for (std::string item; std::getline(in, item, ',');) v.push_back(Real(item));
  if (v.size() != count) throw std::invalid_argument(text);
  return v;
}

int Show(const std::string& path) {
  ConfigRecordBytes record{};
  // The fields are printed even when the record is not valid; the first line and the exit code
  // tell the two cases apart. The buffer starts zeroed, so it has defined contents before the
  // read.
  const bool valid = ReadConfigRecord(path, record);
  const DiveConfigRecord d = DiveConfigRecord::FromPlain(record);
  std::printf("valid          %s\n", valid ? "yes" : "no");
  std::printf("serial         %d\n", d.serialNumber);
  std::printf("options        0x%02X\n", d.options);
  std::printf("mass           %g\n", d.drumMass);
  std::printf("circumference  %g\n", d.drumCircumference);
  std::printf("drum constant  %g\n", d.drumConstant);
  std::printf("design speed   %g\n", d.designSpeed);
  std::printf("factors        %g,%g,%g,%g\n", d.drumFactors[0], d.drumFactors[1], d.drumFactors[2], d.drumFactors[3]);
  std::printf("tabs           %d\n", d.tabs);
  std::printf("doubles        %g,%g,%g\n", d.drumDoubles[0], d.drumDoubles[1], d.drumDoubles[2]);
  std::printf("model          %s\n", d.model.c_str());
  return valid ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Showing is recognised only with exactly these two arguments; in any other combination --show
  // is an unknown key below and ends in the usage text.
  if (args.size() == 2 && args[0] == "--show") return Show(args[1]);

  // Starts from the sample, so the options only overwrite single fields; when one is repeated, the
  // last value stays.
  DiveConfigRecord d = test::SampleDiveConfig();
  std::string out;
  try {
    // Arguments are taken as key and value pairs. A key left without a value gives the usage text,
    // and a value may begin with a minus sign, since it is never looked at as a key.
    for (std::size_t i = 0; i < args.size(); i += 2) {
      if (i + 1 >= args.size()) return Usage();
      const std::string& key = args[i];
      const std::string& value = args[i + 1];
      if (key == "--out") {
        out = value;
      } else if (key == "--serial") {
        d.serialNumber = static_cast<std::int32_t>(Integer(value));
      } else if (key == "--options") {
        d.options = static_cast<std::uint8_t>(Integer(value));
      } else if (key == "--mass") {
        d.drumMass = static_cast<float>(Real(value));
      } else if (key == "--circumference") {
        d.drumCircumference = static_cast<float>(Real(value));
      } else if (key == "--drum-constant") {
        d.drumConstant = static_cast<float>(Real(value));
      } else if (key == "--design-speed") {
        d.designSpeed = static_cast<float>(Real(value));
      } else if (key == "--factors") {
        // Reals has already insisted on four items, so the fixed loop below cannot read past the
        // end.
        const auto v = Reals(value, 4);
        for (std::size_t k = 0; k < 4; ++k) d.drumFactors[k] = static_cast<float>(v[k]);
      } else if (key == "--tabs") {
        d.tabs = static_cast<std::int16_t>(Integer(value));
      } else if (key == "--doubles") {
        const auto v = Reals(value, 3);
        for (std::size_t k = 0; k < 3; ++k) d.drumDoubles[k] = v[k];
      } else if (key == "--model") {
        // A text of exactly kModelSize characters is refused too, so the longest one accepted is
        // the kModelSize - 1 that the message names.
        if (value.size() >= DiveConfigRecord::kModelSize) {
          std::fprintf(stderr, "data7cfg: the model text holds at most %zu characters\n",
                       DiveConfigRecord::kModelSize - 1);
          return 2;
        }
        d.model = value;
      } else {
        return Usage();
      }
    }
  } catch (const std::exception&) {
    // Both a malformed and an out-of-range number arrive here, from Integer, Real or Reals.
    std::fputs("data7cfg: bad number\n", stderr);
    return Usage();
  }
  // Checked after the loop, so --out may stand anywhere among the options; a call without
  // arguments also ends here. Nothing is written until all arguments have been read.
  if (out.empty()) return Usage();
  if (!test::WriteDiveConfigFile(out, d)) {
    std::fprintf(stderr, "data7cfg: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
