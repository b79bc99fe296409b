// Fuzz target: hostile reports from the motorcycle engine module. Whatever
// the module sends, the packet reader takes it without a crash or a read
// outside the report: parameter values stay numbers, the trouble-code
// exchange's progress stays within 0 to 100 and every code it stores begins
// with a system letter.
//
// Input: one byte choosing the trouble-code operation (bit 0 read, bit 1
// clear, else none), then reports: a length byte and that many bytes (a
// short input ends the last report early).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "FuzzSupport.h"
#include "harley/HarleyScanner.h"

using namespace talmik7::harley;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static HarleyScanner* scanner = [] {
    const std::string& folder = talmik7::fuzz::PrivateFolder();
    return new HarleyScanner(folder + "/" + kSelectionFileName);
  }();
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  scanner->RequestOperation((mode & 1) != 0 ? kOpRead : (mode & 2) != 0 ? kOpClear : kOpNone);
  scanner->StepTroubleCode();  // nothing is sent while the module is closed
  std::size_t at = 1;
  while (at < size) {
    const std::size_t length = data[at++];
    const std::size_t take = std::min(length, size - at);
    scanner->HandlePacket(std::span(data + at, take));
    at += take;
    if (scanner->Operation() != kOpNone) scanner->StepTroubleCode();
    if (scanner->Progress() < 0 || scanner->Progress() > 100) std::abort();
  }
  HarleyPIDS& table = scanner->Parameters();
  for (int i = 0; i < table.GetCount(); ++i)
    if (std::isnan(table.GetValue(table.GetId(i)))) std::abort();
  for (int list = 0; list < kListCount; ++list)
    for (const std::string& entry : scanner->Store().GetList(list).value_or(std::vector<std::string>{}))
      if (entry.empty() || std::string("PCBU").find(entry[0]) == std::string::npos) std::abort();
  return 0;
}
