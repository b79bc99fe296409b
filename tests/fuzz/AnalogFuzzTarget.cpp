// Fuzz target: any bytes as an analog sensor table, read from an ".ana"
// file or from the three registry values. A table that loads is saved again,
// in the same form, and must load back to the same table; converting a few
// voltages through it must not fault.
//
// Input: one byte chooses the form (even: file, odd: registry); for the
// registry, three parts (header, volts, values) each with a two-byte length.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "AnalogChannel.h"
#include "FuzzSupport.h"

using namespace talmik7;
using talmik7::fuzz::Input;

namespace {

constexpr const char* kKey = "\\Software\\Fuzz\\Analog";

// The file form of a table, for comparing two tables byte by byte.
std::string Stored(const AnalogChannel& a) {
  const std::string path = fuzz::PathIn("compare.ana");
  if (!a.SaveToFile(path)) std::abort();
  return fuzz::ReadBytes(path);
}

void Exercise(const AnalogChannel& a) {
  for (float v : {-1e30f, -5.0f, 0.0f, 0.5f, 2.5f, 5.0f, 1e30f}) a.Convert(v);
  std::uint16_t n = 4;
  float volts[4], values[4];
  a.GetTable(n, volts, values);
}

void FromFile(std::string_view bytes) {
  const std::string path = fuzz::PathIn("in.ana");
  fuzz::WriteBytes(path, bytes.data(), bytes.size());
  AnalogChannel a;
  if (!a.LoadFromFile(path)) return;
  Exercise(a);
  const std::string again = fuzz::PathIn("again.ana");
  if (!a.SaveToFile(again)) std::abort();
  AnalogChannel b;
  if (!b.LoadFromFile(again)) std::abort();
  if (Stored(a) != Stored(b)) std::abort();
}

void FromRegistry(Input& in) {
  const std::string prefix = "33";
  {
    platform::Registry reg(platform::Hive::CurrentUser);
    platform::RegistryTransaction t(reg);
    reg.DeleteKey(kKey);
    if (!reg.OpenKey(kKey, true)) std::abort();
    for (const char* part : {"Header", "Data1", "Data2"}) {
      const std::string_view bytes = in.Take(in.U16());
      reg.WriteBinaryData(prefix + part, bytes.data(), bytes.size());
    }
    t.Commit();
  }
  AnalogChannel a;
  if (!a.LoadFromRegistry(kKey, prefix)) return;
  Exercise(a);
  if (!a.SaveToRegistry(kKey, "65569")) std::abort();
  AnalogChannel b;
  if (!b.LoadFromRegistry(kKey, "65569")) std::abort();
  if (Stored(a) != Stored(b)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::PrivateFolder();
  Input in{data, size};
  try {
    if (in.Byte() & 1)
      FromRegistry(in);
    else
      FromFile(in.Rest());
  } catch (const std::system_error&) {
    std::abort();  // the files are always there: no open may fail
  }
  return 0;
}
