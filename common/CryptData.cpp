/*
 * Reads dyno configuration files, undoes their byte permutation, checks their seal and converts
 * between the 132 plain bytes and named fields. A file goes through Decode first and is then
 * checked in plain form, for which the check scrambles a copy again. FromPlain and ToPlain do not
 * test the check value, so a caller has to validate or seal the record itself.
 */
#include "CryptData.h"

#include <cmath>
#include <fstream>
#include <numbers>

#include "ByteIO.h"
#include "Crc32.h"

namespace talmik7 {

namespace {

// Scrambled position of each plain byte: i -> (85 i + 41) mod 132, a
// bijection since 85 and 132 share no factor.
constexpr std::array<std::uint8_t, kConfigRecordSize> MakeTable() {
  std::array<std::uint8_t, kConfigRecordSize> t{};
  for (std::size_t i = 0; i < kConfigRecordSize; ++i) {
    // Position 0 goes to 41, 1 to 126 and 2 to 211 - 132 = 79.
    t[i] = static_cast<std::uint8_t>((85 * i + 41) % kConfigRecordSize);
  }
  return t;
}
constexpr auto kScrambledPosition = MakeTable();

}  // namespace

void CryptData::Encode(std::uint8_t* record) const {
  ConfigRecordBytes plain;
  // The bytes move within the same buffer, so without this copy some would be overwritten before
  // they were moved.
  std::copy(record, record + kConfigRecordSize, plain.begin());
  for (std::size_t i = 0; i < kConfigRecordSize; ++i) record[kScrambledPosition[i]] = plain[i];
}

void CryptData::Decode(std::uint8_t* record) const {
  ConfigRecordBytes scrambled;
  std::copy(record, record + kConfigRecordSize, scrambled.begin());
  for (std::size_t i = 0; i < kConfigRecordSize; ++i) record[i] = scrambled[kScrambledPosition[i]];
}

DiveConfigRecord DiveConfigRecord::FromPlain(const ConfigRecordBytes& plain) {
  ByteReader r(plain.data(), plain.size());
  DiveConfigRecord d;
  d.serialNumber = r.I32At(0);
  d.options = r.U8At(4);
  d.drumMass = r.F32At(10);
  d.drumCircumference = r.F32At(14);
  d.drumConstant = r.F32At(18);
  d.designSpeed = r.F32At(22);
  for (std::size_t k = 0; k < 4; ++k) d.drumFactors[k] = r.F32At(26 + 4 * k);
  d.tabs = r.I16At(44);
  for (std::size_t k = 0; k < 3; ++k) d.drumDoubles[k] = r.F64At(46 + 8 * k);
  d.model = r.TextAt(70, kModelSize);
  if (d.model.size() > kModelSize - 1) d.model.resize(kModelSize - 1);
  d.check = r.U32At(kCheckOffset);
  return d;
}

ConfigRecordBytes DiveConfigRecord::ToPlain() const {
  ByteWriter w(kConfigRecordSize);
  w.I32(serialNumber);
  w.U8(options);
  // The writer only appends, so the unnamed bytes 5 to 9 must be filled to bring drumMass to
  // offset 10; likewise bytes 42 and 43 before tabs.
  w.Zeros(5);
  w.F32(drumMass);
  w.F32(drumCircumference);
  w.F32(drumConstant);
  w.F32(designSpeed);
  for (float f : drumFactors) w.F32(f);
  w.Zeros(2);
  w.I16(tabs);
  for (double v : drumDoubles) w.F64(v);
  w.TextZ(model, kModelSize);
  w.U32(check);
  ConfigRecordBytes out{};
  std::copy(w.Buffer().begin(), w.Buffer().end(), out.begin());
  return out;
}

std::uint8_t DiveConfigRecord::BreakoutDrumSetting() const {
  if (tabs <= 0) return kNoDrumSetting;
  // A circumference of 4 pi feet with 4 tabs gives 4 * 96 / 12 + 0.5 = 32.5, cut to 32 by the
  // cast.
  const double v = drumCircumference / std::numbers::pi * 96.0 / (3.0 * tabs) + 0.5;
  // Written as negations so that a NaN, which fails every comparison, is refused too; casting it
  // or a value from 256 up to a byte would be undefined.
  if (!(v >= 0.0) || !(v < 256.0)) return kNoDrumSetting;
  return static_cast<std::uint8_t>(v);
}

std::uint32_t ConfigRecordCheck(const ConfigRecordBytes& plain) {
  ConfigRecordBytes copy = plain;
  // The check cannot cover itself, so its field counts as zero; this must come before Encode,
  // which spreads those four bytes over the record.
  PutU32(copy.data() + DiveConfigRecord::kCheckOffset, 0);
  CryptData().Encode(copy);
  CCrc32Dynamic crc;
  crc.BuildTable();
  std::uint32_t value = 0;
  crc.RecordCrc32(copy.data(), value);
  crc.FreeTable();
  return value;
}

bool IsValidConfigRecord(const ConfigRecordBytes& plain) {
  return ConfigRecordCheck(plain) == GetU32(plain.data() + DiveConfigRecord::kCheckOffset);
}

bool ReadConfigRecord(const std::string& path, ConfigRecordBytes& record) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  ConfigRecordBytes bytes{};
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(got), record.begin());
  CryptData().Decode(record);
  // A short file is refused whatever its check says.
  return got == kConfigRecordSize && IsValidConfigRecord(record);
}

DiveConfigPair ReadDiveConfigPair(const std::string& folder) {
  DiveConfigPair pair;
  pair.firstValid = ReadConfigRecord(folder + "/" + DiveConfigFileName(1), pair.first);
  if (pair.firstValid) pair.secondValid = ReadConfigRecord(folder + "/" + DiveConfigFileName(2), pair.second);
  return pair;
}

std::string DiveConfigFileName(int dyno) {
  // Numbers below 1 also give the first dyno's name.
  return dyno <= 1 ? std::string("data7.cfg") : "data7-" + std::to_string(dyno) + ".cfg";
}

}  // namespace talmik7
