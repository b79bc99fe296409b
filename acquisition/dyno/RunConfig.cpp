/*
 * Encodes the parts of a run configuration into bytes. The free functions build parameter headers,
 * drum blocks and control bodies; Writer joins them into records and numbers measures and controls
 * separately from 0. Callers must write the head, the counts, all measures and then all controls,
 * since Writer appends in call order and does not compare the counts with the records that follow.
 */
#include "dyno/RunConfig.h"

#include <cstring>

#include "AnalogChannel.h"
#include "Makeruninfo.h"

namespace talmik7::runconfig {

namespace {

float RecordFloat(const ConfigRecordBytes& r, std::size_t at) { return ByteReader(r.data(), r.size()).F32At(at); }

double RecordDouble(const ConfigRecordBytes& r, std::size_t at) { return ByteReader(r.data(), r.size()).F64At(at); }

// Ends at a zero byte, at the given length or at the end of the record, so a text that fills its
// field needs no terminator.
std::string RecordText(const ConfigRecordBytes& r, std::size_t at, std::size_t most) {
  std::size_t n = 0;
  while (n < most && at + n < r.size() && r[at + n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(r.data() + at), n);
}

}  // namespace

runfile::MeasureHeader Header(std::array<std::uint8_t, 6> first) {
  runfile::MeasureHeader h;
  std::memcpy(h.bytes.data(), first.data(), first.size());
  return h;
}

// The fields must add up to the block size: 8 + 4 + 2 bytes, then 3 + 3 + 5 doubles and the
// threshold, 14 + 12 * 8 = 110.
std::array<std::uint8_t, kDrumBlockSize> DrumBlock(const ConfigRecordBytes& record, double tooColdThreshold) {
  ByteWriter w(kDrumBlockSize);
  w.Text(RecordText(record, kRecordModel, 8), 8);
  w.U32(GetU32(record.data() + kRecordSerial));
  w.U16(GetU16(record.data() + kRecordTabs));
  // These record values are 4-byte floats and are widened to doubles; those at 46, 54 and 62 are
  // doubles already.
  for (std::size_t at : {10, 14, 18}) w.F64(RecordFloat(record, at));
  for (std::size_t at : {46, 54, 62}) w.F64(RecordDouble(record, at));
  for (std::size_t at : {22, 26, 30, 34, 38}) w.F64(RecordFloat(record, at));
  w.F64(tooColdThreshold);
  std::array<std::uint8_t, kDrumBlockSize> block{};
  std::memcpy(block.data(), w.Buffer().data(), block.size());
  return block;
}

std::vector<std::uint8_t> RpmControlBody(double limit) {
  ByteWriter w;
  w.U16(2);
  w.U16(2);
  w.U16(1);
  w.U16(1);
  const double counts = limit / 1440.0;
  // The fraction is dropped: a limit of 7000 gives 4.86 and is stored as 4. Values that do not fit
  // 16 bits, and NaN, become 0, as converting them would be undefined.
  w.U16(counts > 0.0 && counts < 65536.0 ? static_cast<std::uint16_t>(counts) : 0);
  return w.Take();
}

std::vector<std::uint8_t> BrakeControlBody(double maxSpeed) {
  ByteWriter w;
  w.U16(1);
  w.U16(1);
  w.U16(1);
  w.U16(1);
  w.F64(maxSpeed);
  return w.Take();
}

std::vector<std::uint8_t> AfrControlBody(bool heater) {
  ByteWriter w;
  w.U16(3);
  w.U16(3);
  w.U16(1);
  w.U16(0);
  w.U8(200);
  w.U8(heater ? 'R' : '0');
  return w.Take();
}

std::vector<std::uint8_t> TorqueControlBody(std::uint16_t kind, std::uint16_t calibrationState) {
  ByteWriter w;
  w.U16(kind);
  w.U16(kind);
  w.U16(1);
  w.U16(0);
  // Keeps just the low byte of the state: 0x0102 is written as 2.
  w.U8(static_cast<std::uint8_t>(calibrationState));
  return w.Take();
}

std::string AnalogName(int input) { return "Analog " + std::to_string(input + 1); }

void Writer::Head(const TMakeRun& run, const ConfigRecordBytes& config) {
  w_.Bytes(kStamp, std::strlen(kStamp));
  w_.U8(0x1A);
  w_.U8(0);
  // The sizes announced here must match the title and notes written below, terminating zeros
  // included, or a reader loses its place.
  w_.I32(run.titleSize());
  w_.I32(run.notesSize());
  w_.Bytes(run.runType, TMakeRun::kRunTypeSize);
  w_.I16(run.altitude);
  w_.U32(0);
  w_.Bytes(run.title.c_str(), run.title.size() + 1);
  w_.Bytes(run.notes.c_str(), run.notes.size() + 1);
  w_.U32(GetU32(config.data() + kRecordSerial));
  w_.Zeros(10);
  w_.U16(kRunBlockVersion);
  w_.Text(kProgramTag, 26);
  w_.Text(kRunBlockTail, 10);
}

void Writer::Counts(std::uint16_t measures, std::uint16_t controls) {
  w_.U16(measures);
  w_.U16(controls);
}

int Writer::MeasureRecord(std::uint16_t slot, std::uint16_t size, std::uint16_t kind,
                          const runfile::MeasureHeader& header) {
  w_.U16(slot);
  w_.U16(size);
  w_.U16(kind);
  header.Write(w_);
  // Each measure writer goes through here, so the returned positions follow the order of the
  // records.
  return measures_++;
}

int Writer::SensorMeasure(std::uint16_t slot, const runfile::MeasureHeader& header, std::uint16_t inputMask,
                          std::uint16_t setting, std::span<const double> coefs) {
  const auto n = static_cast<std::uint16_t>(coefs.size());
  // The size counts what follows the size field: kind 2, header 70 and three 16-bit values make
  // 78, plus 8 per coefficient. Six coefficients give 126.
  const int at = MeasureRecord(slot, static_cast<std::uint16_t>(78 + 8 * n), 1, header);
  w_.U16(inputMask);
  w_.U16(setting);
  w_.U16(n);
  for (double c : coefs) w_.F64(c);
  return at;
}

int Writer::RpmMeasure(std::uint16_t slot, const runfile::MeasureHeader& header, std::uint16_t firing) {
  const int at = MeasureRecord(slot, kFixedMeasureSize, 2, header);
  w_.U16(1);
  w_.U16(firing);
  w_.F64(1.0);
  w_.F64(10.0);
  w_.F64(2.0);
  return at;
}

int Writer::DrumMeasure(std::uint16_t slot, const runfile::MeasureHeader& header, std::uint16_t drum,
                        const std::array<std::uint8_t, kDrumBlockSize>& block) {
  // Here the fixed size is exact: 2 + 70 + 2 + 110 = 184.
  const int at = MeasureRecord(slot, kFixedMeasureSize, 3, header);
  w_.U16(drum);
  w_.Bytes(block.data(), block.size());
  return at;
}

int Writer::AnalogMeasure(std::uint16_t slot, const runfile::MeasureHeader& header, int input, bool logging,
                          const AnalogChannel& table) {
  const std::uint16_t points = table.GetCount();
  // Each table point adds 8 bytes, a 4-byte voltage and a 4-byte value, so five points give 211.
  const int at = MeasureRecord(slot, static_cast<std::uint16_t>(171 + 8 * points), 4, header);
  header.Write(w_);
  w_.U16(0);
  w_.F64(kAnalogSamplesPerSecond);
  w_.Text(AnalogName(input), runfile::kFloatNameSize);
  w_.U16(0);
  w_.U8(logging ? 1 : 0);
  // One bit per input: input 3 gives 8.
  w_.U16(static_cast<std::uint16_t>(1u << input));
  w_.I32(points);
  // All voltages come first, then all values; both lists must hold as many entries as the count
  // written before them.
  for (float v : table.Volts()) w_.F32(v);
  for (float v : table.Values()) w_.F32(v);
  return at;
}

int Writer::Control(std::span<const std::uint16_t> slots, std::span<const std::uint16_t> measures,
                    std::span<const std::uint8_t> body) {
  w_.U16(static_cast<std::uint16_t>(slots.size()));
  w_.U16(static_cast<std::uint16_t>(measures.size()));
  // Leaves out the three leading fields: one slot, two measures and the 16-byte brake body give 2
  // * 3 + 16 = 22.
  w_.U16(static_cast<std::uint16_t>(2 * (slots.size() + measures.size()) + body.size()));
  for (std::uint16_t s : slots) w_.U16(s);
  for (std::uint16_t m : measures) w_.U16(m);
  w_.Bytes(body);
  return controls_++;
}

}  // namespace talmik7::runconfig
