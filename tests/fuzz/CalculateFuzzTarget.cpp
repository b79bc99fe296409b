// Fuzz target: any bytes as a run file, loaded with every channel listed and
// then computed, channel by channel without a data set and all together with
// one (units, correction factor, smoothing). Every value of every channel
// must be a number or the no-value marker (-infinity); +infinity is allowed
// only where it marks a point without a torque-cell reading, on one drum's
// channel of a run made under load. NaN is never allowed.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "Resource.h"
#include "Solmet32.h"
#include "rundata/SolmetOptions.h"

using namespace talmik7;

namespace {

int g_fd = -1;
std::string g_path;

void Prepare() {
  if (g_fd >= 0) return;
  fuzz::PrivateFolder();
  {
    platform::Registry a(platform::Hive::CurrentUser);
    a.OpenKey(kSolmetKeyA, true);
    a.WriteInteger("Show Complete List", 1);
    platform::Registry b(platform::Hive::CurrentUser);
    b.OpenKey(kSolmetKeyB, true);
    b.WriteInteger("Clutch Power", 1);
    b.WriteInteger("Show Internal Channels", 1);
  }
  InitSolmet32();
  g_fd = ::memfd_create("run.drf", 0);
  if (g_fd < 0) std::abort();
  g_path = "/proc/self/fd/" + std::to_string(g_fd);
}

bool MayMarkMissingCell(const TRunData& run, const TChannel& ch) {
  const ChannelId type = ChannelType::Of(ch.Id);
  return run.LoadKind != 0 &&
         (type == ChannelType::DrumForce || type == ChannelType::DrumPower || type == ChannelType::DrumTorque);
}

void Check(const TRunData& run, const TChannel& ch) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const bool marker = MayMarkMissingCell(run, ch);
  for (std::size_t i = 0; i < ch.Values.size(); ++i) {
    const float v = ch.Values[i];
    if (std::isfinite(v) || v == -kInf || (marker && v == kInf)) continue;
    std::fprintf(stderr, "channel %s (id 0x%x) point %zu holds %g\n", ch.Name.c_str(), ch.Id.Value(), i, v);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Prepare();
  if (::ftruncate(g_fd, 0) != 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(g_fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  {
    TDllData set;
    LoadDefaultUnits(set.Units);
    LoadCFs(set.CFs);
    auto run = std::make_unique<TRunData>();
    if (LoadFileData(g_path.c_str(), run.get(), &set.Units) == 0 && run->Points < 16384) {
      TRunData& r = *run;
      for (auto& ch : r.Channels) {
        CalcChannel(nullptr, &r, ch.get());
        Check(r, *ch);
      }
      set.SelectedCF = static_cast<std::int32_t>(size % 3);
      set.Smoothing = static_cast<std::int32_t>(size % 6);
      set.XChannelId = (size & 8) ? ChannelType::RPM : ChannelType::Speed;
      for (std::size_t k = 0; k < set.SelectedIds.size() && k < r.Channels.size(); ++k)
        set.SelectedIds[k] = r.Channels[(k * 7 + size) % r.Channels.size()]->Id;
      set.Runs.push_back(std::move(run));
      CalculateData(&set);
      UpdateGraphable(&set);
      TRunData& again = *set.Runs[0];
      // Never a factor of no number or of 0 and below; one not computed is 1.
      if (!std::isfinite(again.CF) || !(again.CF > 0.0) || (again.CFLacks != 0 && again.CF != 1.0)) std::abort();
      for (auto& ch : again.Channels) {
        Check(again, *ch);
        CalcChannel(&set, &again, ch.get());
        Check(again, *ch);
      }
    }
  }
  FreeSolmet32();
  return 0;
}
