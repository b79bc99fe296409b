/*
 * Turns a voltage into a sensor value through a table of points, and stores that table in a file
 * or in the registry. Both stores use the same header and keep all voltages ahead of all values,
 * as little-endian floats. A load empties the table first and fills it only when both lists have
 * the length the header's count asks for. Convert then works on the two lists, which are always
 * set together and have equal length.
 */
#include "AnalogChannel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include "ByteIO.h"
#include "FileOps.h"
#include "Registry.h"
#include "SettingsWrite.h"

namespace talmik7 {

namespace {

std::vector<std::uint8_t> FloatBytes(const std::vector<float>& v) {
  ByteWriter w(v.size() * 4);
  for (float f : v) w.F32(f);
  return w.Take();
}

// The caller must have checked that count * 4 bytes stand at data.
std::vector<float> Floats(const std::uint8_t* data, std::size_t count) {
  ByteReader r(data, count * 4);
  std::vector<float> v(count);
  for (auto& f : v) f = r.F32();
  return v;
}

// Reads up to n bytes; fewer only at the end of the file.
std::vector<std::uint8_t> ReadUpTo(int fd, std::size_t n) {
  std::vector<std::uint8_t> buf(n);
  std::size_t done = 0;
  // read() may give fewer bytes than asked, so the loop goes on until n are there. An interrupted
  // call is repeated; another error ends the loop as the end of the file does, and the caller sees
  // a short buffer.
  while (done < n) {
    const ssize_t got = ::read(fd, buf.data() + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  buf.resize(done);
  return buf;
}

}  // namespace

// Input 2, for example, gives 2 * 65536 + 33 = "131105".
std::string AnalogChannel::AuxiliaryPrefix(int input) { return std::to_string(input * 65536 + 33); }

// Only the points go; name and logging keep their values.
void AnalogChannel::Clear() {
  volts_.clear();
  values_.clear();
}

void AnalogChannel::SetTable(std::uint16_t n, const float* volts, const float* values) {
  Clear();
  if (n == 0 || volts == nullptr || values == nullptr) return;
  volts_.assign(volts, volts + n);
  values_.assign(values, values + n);
}

// On entry n is the room in the caller's arrays, on return the number of points copied: with 5
// points, n = 10 comes back as 5, and n = 3 copies the first three.
void AnalogChannel::GetTable(std::uint16_t& n, float* volts, float* values) const {
  if (GetCount() < n) n = GetCount();
  for (std::uint16_t i = 0; i < n; ++i) {
    if (volts != nullptr) volts[i] = volts_[i];
    if (values != nullptr) values[i] = values_[i];
  }
}

// The fields add up to kHeaderSize: magic at 0, version at 2, logging at 4, name at 5 to 36, a
// zero at 37, count at 38. ParseHeader reads by these offsets, so both must change together.
std::vector<std::uint8_t> AnalogChannel::Header() const {
  ByteWriter w(kHeaderSize);
  w.U16(kMagic);
  w.U16(kVersion);
  w.U8(logging);
  w.TextZ(name, kNameSize);
  w.U8(0);
  w.U16(GetCount());
  return w.Take();
}

bool AnalogChannel::ParseHeader(const std::vector<std::uint8_t>& header, std::uint16_t& count) {
  ByteReader r(header);
  if (r.U16() != kMagic) return false;
  logging = r.U8At(4);
  name = r.TextAt(5, kNameSize);
  // A name field without a zero reads as 32 characters; the cut keeps the limit of 31 that Header
  // writes.
  if (name.size() > kNameSize - 1) name.resize(kNameSize - 1);
  count = r.U16At(38);
  return true;
}

bool AnalogChannel::SaveToFile(const std::string& path) const {
  // The new table replaces the old file only when complete, so a failed save
  // never leaves half a table behind.
  ByteWriter w(kHeaderSize + std::size_t{GetCount()} * 8);
  w.Bytes(Header());
  if (GetCount() != 0) {
    w.Bytes(FloatBytes(volts_));
    w.Bytes(FloatBytes(values_));
  }
  const std::vector<std::uint8_t>& bytes = w.Buffer();
  platform::FileOp failedAt{};
  const int err = platform::ReplaceFile(path, bytes.data(), bytes.size(), 0644, &failedAt);
  // A file that cannot be created or put in place is an error of its own; a
  // failed write of its contents is a false result.
  if (err != 0 && (failedAt == platform::FileOp::Open || failedAt == platform::FileOp::Rename))
    throw std::system_error(err, std::generic_category(), "Cannot create " + path);
  return err == 0;
}

bool AnalogChannel::LoadFromFile(const std::string& path) {
  Clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot open " + path);
  const std::vector<std::uint8_t> header = ReadUpTo(fd, kHeaderSize);
  bool ok = header.size() == kHeaderSize;
  std::uint16_t count = 0;
  // A header of another kind or a count of 0 skips the points and leaves ok true.
  if (ok && ParseHeader(header, count) && count != 0) {
    // Each point takes 8 bytes: with 5 points, bytes 0 to 19 are voltages and 20 to 39 values.
    const std::vector<std::uint8_t> data = ReadUpTo(fd, std::size_t{count} * 8);
    if (data.size() == std::size_t{count} * 8) {
      volts_ = Floats(data.data(), count);
      values_ = Floats(data.data() + std::size_t{count} * 4, count);
    } else {
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}

bool AnalogChannel::SaveToRegistry(const std::string& key, const std::string& prefix) const {
  try {
    // Header and points are stored together or not at all: a count that
    // disagrees with its data would make the whole table unreadable.
    platform::Registry reg(platform::Hive::CurrentUser);
    platform::RegistryTransaction transaction(reg);
    if (!reg.OpenKey(key, true)) return false;
    const auto header = Header();
    reg.WriteBinaryData(prefix + "Header", header.data(), header.size());
    // Data values of an earlier table may stay: with a count of 0, LoadFromRegistry returns before
    // it looks at them.
    if (GetCount() != 0) {
      const auto v = FloatBytes(volts_);
      const auto x = FloatBytes(values_);
      reg.WriteBinaryData(prefix + "Data1", v.data(), v.size());
      reg.WriteBinaryData(prefix + "Data2", x.data(), x.size());
    }
    transaction.Commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool AnalogChannel::LoadFromRegistry(const std::string& key, const std::string& prefix) {
  Clear();
  // A value of another type reads as missing: the table is then not there.
  std::vector<std::uint8_t> header, v, x;
  if (!platform::ReadSettings(key, [&](const platform::Registry& reg) {
        header = reg.ReadBinary(prefix + "Header", {});
        v = reg.ReadBinary(prefix + "Data1", {});
        x = reg.ReadBinary(prefix + "Data2", {});
      }))
    return false;
  // A missing header reads as empty and so fails here, while a full-sized one of another kind
  // gives true below.
  if (header.size() != kHeaderSize) return false;
  std::uint16_t count = 0;
  if (!ParseHeader(header, count) || count == 0) return true;
  if (v.size() != std::size_t{count} * 4 || x.size() != std::size_t{count} * 4) return false;
  volts_ = Floats(v.data(), count);
  values_ = Floats(x.data(), count);
  return true;
}

// Finds the first point at or beyond x and interpolates between it and the one before. The end
// points alone decide whether the voltages count as rising or falling, so the points between must
// keep that order.
float AnalogChannel::Convert(float x) const {
  const std::size_t count = volts_.size();
  if (count == 0) return std::numeric_limits<float>::infinity();
  std::size_t i = 0;
  if (volts_.front() < volts_.back()) {
    while (i < count && !(volts_[i] >= x)) ++i;
  } else if (volts_.front() > volts_.back()) {
    while (i < count && !(volts_[i] <= x)) ++i;
  }
  // Index 0 means x lies at or before the first point, or that the first and last voltages are
  // equal, as with a single point.
  if (i < 1) return values_[0];
  // No point reached x. A NaN also ends here when the end voltages differ, because the negated
  // comparisons stay true for it.
  if (i >= count) return values_[count - 1];
  const float dv = values_[i] - values_[i - 1];
  const float dx = volts_[i] - volts_[i - 1];
  // With voltages 5 and 1, values 0 and 80 and x = 2, i is 1 and the result is 0 + 80 * (-3 / -4)
  // = 60; the signs cancel for falling voltages.
  return values_[i - 1] + dv * ((x - volts_[i - 1]) / dx);
}

}  // namespace talmik7
