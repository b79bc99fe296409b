// A USB HID device of the maker that carries a byte stream. A read thread
// moves the data of every input report into a ring; writes cut the stream
// into output reports, fewer bytes per report at low baud rates. The device
// is the byte stream its ComDevice operations and the link layer talk
// through, whichever of the two report forms it speaks (HidReportForm).
//
// The ring is single-producer (the read thread moves only the write
// position) and single-consumer (the owner moves only the read position);
// positions are free-running counters published after the data they cover.
// A report that does not fit in the free space is dropped whole and counted
// in the statistics, never written over unread bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "ByteStream.h"
#include "hid/HidLink.h"
#include "serial/StreamDevice.h"

namespace talmik7 {

struct HidStatistics {
  std::uint32_t readMisses = 0;  // timed-out or short reads
  std::uint32_t reportsReceived = 0;
  std::uint32_t writeFailures = 0;
  std::uint32_t reportsWritten = 0;
  std::uint32_t reconfigurations = 0;
  std::uint32_t overflows = 0;     // reports or messages dropped for want of room
  std::uint32_t droppedBytes = 0;  // data bytes of the reports dropped for want of room
};

// How a device's input reports carry its bytes, and how its writes are cut.
enum class HidReportForm {
  // [report id][any byte][n][n data bytes]: a plain byte stream. Writes
  // always carry the length byte. A line that stays quiet in link mode 0
  // has the link set up again (rate and report lengths) before its next use.
  Stream,
  // [report id][data]: every report is one whole answer of the device, all
  // the bytes after its id; in link mode 0 a report whose third data byte
  // is 0 carries nothing. Writes carry the length byte only in link mode 0,
  // else the data follows the report id. The ring holds kQueuedReports of
  // them; they are read whole (ReportBytes at a time), so they stay whole.
  WholeReports,
};

class HIDDevice : public platform::ByteStream, public StreamDevice {
 public:
  static constexpr std::uint32_t kRingSize = 2048;      // the Stream form's ring
  static constexpr std::uint32_t kQueuedReports = 128;  // the WholeReports form's ring, in reports
  // A line quiet this long counts a read miss (and, on a stream in link
  // mode 0, asks for the link to be set up again).
  static constexpr int kReadWaitMs = 100;
  // The read thread waits for a report in slices this long, so that it sees
  // the device's queue empty at least this often while the line is quiet.
  static constexpr int kReadSliceMs = 10;
  static constexpr std::uint32_t kReadPollMs = 10;
  static constexpr std::uint32_t kFullRateBaud = 19200;

  explicit HIDDevice(HidReportForm form = HidReportForm::Stream)
      : StreamDevice(static_cast<platform::ByteStream&>(*this)), form_(form) {}
  ~HIDDevice() override;

  // family kAnyProduct: every product of the maker; else the products whose
  // id with its low byte cleared equals family.
  static std::vector<HidDeviceEntry> EnumerateDevices(std::int32_t family);
  static std::string MakeMutexName(const std::string& path) { return MakeHidMutexName(path); }

  // 0, 1 no path, 2 cannot open, 3 not the maker's, 4 no read thread, 10 in use.
  std::uint16_t Open(const std::string& path, std::uint32_t baudRate) override;
  std::uint16_t Close() override;
  std::uint16_t SetBaudRate(std::uint32_t baudRate) override;
  // Reads and writes fail (and close the device) once its read thread
  // ended: the device was unplugged. A read takes its bytes only when all
  // of them came in time; a failed one leaves the ring as it was.
  std::uint16_t Write(const void* bytes, std::size_t count) override;
  std::uint16_t Read(void* buffer, std::size_t count) override;
  std::uint16_t SetDtr() override { return 0; }
  std::uint16_t ClearDtr() override { return 0; }
  std::uint16_t SetRts() override { return 0; }
  std::uint16_t ClearRts() override { return 0; }
  int Idle() override { return 0; }

  // ---- the byte stream ----
  bool OpenStream(const std::string& name, std::uint32_t rate) override { return Open(name, rate) == ComResult::kOk; }
  void CloseStream() override { Close(); }
  bool StreamIsOpen() const override { return open != 0; }
  std::ptrdiff_t ReadBefore(void* buffer, std::size_t count, const platform::ReadDeadline& deadline) override;
  // Reports are written whole, each at once: `until` is not needed.
  std::ptrdiff_t WriteBefore(const void* bytes, std::size_t count, Clock::time_point until) override;
  void PurgeStream() override;
  int BytesAvailable() override;
  // A report dropped for want of room in the ring since the last call.
  bool InputLost() override;

  void Reconfigure();
  bool IsRunning() const { return running_.load(std::memory_order_acquire); }
  // The WholeReports form: the bytes one input report carries (0 while
  // closed), and the whole reports waiting to be read.
  std::size_t ReportBytes() const;
  std::uint32_t QueuedCount();
  HidStatistics Statistics() const;
  std::uint16_t LinkMode() const { return link_.linkMode; }
  std::uint32_t StoredBaudRate() const { return link_.baudRate; }
  const HidCaps& Caps() const { return link_.caps; }

 protected:
  // A read of n bytes waits up to about 2 ms a byte and 20 ms more at
  // 57,600 baud, longer at slower rates.
  StreamLink::Timing LinkTiming() const override;

 private:
  // Catches up with the read thread: a reconfiguration it asked for, a
  // thread that ended (the device is closed then). False when it ended.
  bool StillReading();
  void ReadThread(std::uint16_t inputLength, std::uint16_t linkMode);
  // The data bytes a report read by the thread carries: their offset in
  // the report and their count; false when it carries none.
  bool ReportData(const std::vector<std::uint8_t>& report, std::uint16_t linkMode, std::size_t* from,
                  std::size_t* count) const;
  void StopThread();
  // Catches up with a read thread that ended by itself.
  void NoteThreadEnd();
  // True once the read thread saw the device's queue empty at or after `t`:
  // every report the device gave before `t` is in the ring then. A read's
  // window ends on this, not on the clock alone, so a read thread that got
  // no processor for a while does not turn a reply given in time into
  // silence. Read it before looking at the ring.
  bool RingHoldsAllBefore(Clock::time_point t) const;

  const HidReportForm form_;
  HidLink link_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> reconfigurePending_{false};
  // Sized at opening, before the read thread starts; a whole number of
  // reports in the WholeReports form. The positions run free on 64 bits,
  // so they never wrap out of step with a ring of any size.
  std::vector<std::uint8_t> ring_;
  std::atomic<std::uint64_t> readPos_{0};
  std::atomic<std::uint64_t> writePos_{0};
  // When the read thread last saw the device's queue empty (steady clock
  // ticks), published after the ring writes of every report before it.
  std::atomic<Clock::rep> seenEmptyAt_{0};
  std::atomic<std::uint32_t> readMisses_{0}, reportsReceived_{0}, overflows_{0}, droppedBytes_{0};
  std::uint32_t writeFailures_ = 0, reportsWritten_ = 0, reconfigurations_ = 0;
  std::uint32_t overflowsSeen_ = 0;
};

}  // namespace talmik7
