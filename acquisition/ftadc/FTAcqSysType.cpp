/*
 * Records the torque converter's readings and turns them into one evenly spaced float channel when
 * the run is saved. Update empties the port, has stream_ cut the bytes into readings, appends
 * these while recording, and learns from held_ how many earlier samples must become gaps. A
 * sample's place in samples_ is its time, so a doubtful reading is overwritten and not removed.
 * BeginRun does nothing until Connect or Reset has made a port.
 */
#include "ftadc/FTAcqSysType.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ByteIO.h"
#include "RunFileFormat.h"
#include "framework/AcqSystemFactory.h"
#include "framework/AcqSystemList.h"
#include "ftadc/FTProtocol.h"

namespace talmik7 {

FTAcqSysType::FTAcqSysType(AcqRunFile* owner, const std::string& portText)
    : AcqSysType(owner), portName_(portText.substr(0, kPortNameChars)) {
  typeCode = kAcqFT;
  hasSettings = 0;
  recording = 0;
}

FTAcqSysType::~FTAcqSysType() { recording = 0; }

void FTAcqSysType::OpenPort() {
  port_ = std::make_unique<SerialDevice>();
  port_->Open(portName_, ftadc::kBaudRate);
}

void FTAcqSysType::Reset() {
  recording = 0;
  samples_.clear();
  samples_.shrink_to_fit();
  dropped_ = 0;
  held_.Clear();
  OpenPort();
  port_->Purge();
  stream_.Clear();
}

// Waiting bytes, a cut group and the held counts are dropped together, so nothing from before the
// run joins its first reading. Samples already taken stay until Reset.
void FTAcqSysType::BeginRun() {
  if (!port_) return;
  port_->Purge();
  stream_.Clear();
  held_.Clear();
  recording = 1;
}

void FTAcqSysType::EndRun() { recording = 0; }

std::int16_t FTAcqSysType::GetSaveCount() { return samples_.empty() ? 0 : 1; }

std::int16_t FTAcqSysType::Connect(const std::uint8_t* /*drumBytes*/) {
  port_ = std::make_unique<SerialDevice>();
  return static_cast<std::int16_t>(port_->Open(portName_, ftadc::kBaudRate));
}

std::int32_t FTAcqSysType::Update() {
  if (!port_) return ComResult::kNotOpen;
  const int waiting = port_->BytesWaiting();
  if (waiting <= 0) return 0;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(waiting));
  if (port_->Read(bytes.data(), bytes.size()) != ComResult::kOk) return 0;
  // A reading cut by the end of the bytes waits in the stream for the rest.
  const ftadc::ReadingStream::Fed fed = stream_.Feed(bytes.data(), bytes.size());
  // Counts just the readings appended here; those dropped at the limit or outside a run must not
  // count, or held_ would withdraw the wrong samples.
  std::size_t kept = 0;
  if (recording)
    for (const std::optional<std::uint16_t>& value : fed.readings) {
      if (samples_.size() >= kMaxSamples) {
        ++dropped_;
        continue;
      }
      // A broken group is a gap, which the resampling leaves without a value.
      samples_.push_back(FTSample{0.0f, value ? static_cast<float>(*value) : kGap});
      ++kept;
    }
  // Readings kept before the stream showed itself shifted may be shifted
  // too: they become gaps, whether or not the run still records.
  const std::size_t withdrawn = std::min(held_.Take(fed.step, kept), samples_.size() - kept);
  // With 10 samples, 2 of them just added and 3 withdrawn, samples 5 to 7 become gaps.
  for (std::size_t i = samples_.size() - kept - withdrawn; i < samples_.size() - kept; ++i) samples_[i].value = kGap;
  return 0;
}

std::vector<float> ResampleFTSamples(std::vector<FTSample>& samples) {
  constexpr float kNoValue = -std::numeric_limits<float>::infinity();
  for (std::size_t k = 0; k < samples.size(); ++k) samples[k].time = static_cast<float>(k * ftadc::kReadingPeriodMs);
  // Three samples cover 84 ms, which gives 8 points, at 0 to 70 ms.
  std::size_t points = static_cast<std::size_t>(static_cast<double>(samples.size() * ftadc::kReadingPeriodMs) * 0.1);
  if (points > FTAcqSysType::kMaxPoints) points = FTAcqSysType::kMaxPoints;

  std::vector<float> out(points, kNoValue);
  // The points rise in time, so cur moves forward and never back. The strict comparison below
  // makes a point that falls on a sample the end of the interval before it.
  std::size_t cur = 0;
  for (std::size_t i = 0; i < points; ++i) {
    const float t = static_cast<float>(i * FTAcqSysType::kPointSpacingMs);
    while (cur + 1 < samples.size() && samples[cur + 1].time < t) ++cur;
    // With samples at 0, 28 and 56 ms, the points at 60 and 70 ms keep negative infinity.
    if (cur + 1 >= samples.size()) continue;
    const FTSample& a = samples[cur];
    const FTSample& b = samples[cur + 1];
    if (a.time > t || !std::isfinite(a.value) || !std::isfinite(b.value) || a.time == b.time) continue;
    // Between 100 at 28 ms and 128 at 56 ms, the point at 30 ms gets 100 + 2 * 28 / 28 = 102.
    out[i] = a.value + (t - a.time) * (b.value - a.value) / (b.time - a.time);
  }
  return out;
}

bool FTAcqSysType::SaveData() {
  if (samples_.empty()) return true;
  // Readings the stream has not shown to be in step are not kept.
  const std::size_t unsure = std::min(held_.Unsure(), samples_.size());
  for (std::size_t i = samples_.size() - unsure; i < samples_.size(); ++i) samples_[i].value = kGap;
  // The doubtful samples are settled as gaps now, so a later read must not count them again.
  held_.Clear();
  const std::vector<float> points = ResampleFTSamples(samples_);

  runfile::FloatHeader head;
  head.samplesPerSecond = kPointsPerSecond;
  head.name = kChannelName;
  // The cast loses nothing, since ResampleFTSamples stops at 0xFFFF points.
  head.count = static_cast<std::uint16_t>(points.size());
  ByteWriter header(runfile::kFloatHeaderSize);
  head.Write(header);
  ByteWriter values(points.size() * 4);
  for (float v : points) values.F32(v);

  // Every part is attempted, whatever happened to the one before.
  const std::uint8_t kind = runfile::kFloatBlock;
  const bool a = WriteBlock(1, &kind);
  const bool b = WriteBlock(static_cast<int>(header.Size()), header.Buffer().data());
  const bool c = WriteBlock(static_cast<int>(values.Size()), values.Buffer().data());
  return a && b && c;
}

// This source's row of the factory.
namespace {
const AcqSourceRegistration kTorqueConverterRegistered{
    kAcqFT, [](AcqRunFile* owner, const AcqSystemEntry& entry) -> std::unique_ptr<AcqSysType> {
      return std::make_unique<FTAcqSysType>(owner, entry.Port());
    }};
}  // namespace

}  // namespace talmik7
