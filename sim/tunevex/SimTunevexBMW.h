// A simulated BMW tuning module behind the HID backend: one-byte commands
// that send or take a block, four-byte commands answered with the
// command's complement, checked blocks, six table slots. A test sets the
// live values and can make its table writes come back changed. Its loader
// opens with the guard value of its identity (command 173), starts with
// command 171 and takes binary firmware records, each answered with ".".
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "SimHid.h"

namespace talmik7::sim {

class SimTunevexBMW : public SimHidDevice {
 public:
  static constexpr std::uint16_t kProductId = 0x0301;  // family 0x03
  static constexpr std::uint16_t kReportLength = 64;

  explicit SimTunevexBMW(std::string path = "/dev/hidraw-sim-tunevexbmw");

  struct Live {
    std::uint16_t afr100 = 1310;  // 13.10
    std::uint8_t flags = 0x05;    // air/fuel valid, oxygen output positive, loop closed
    std::uint16_t periodA = 40, periodB = 80;
    std::uint8_t cellOut0 = 140, cellOut1 = 120;
    std::uint8_t throttle = 128;
    std::uint16_t onTime = 10;
  };
  struct Module {
    Live live;
    std::array<std::uint8_t, 16> config{};      // model 7, period A, multiplier 1, highest 7000
    std::array<std::uint8_t, 24> block24{};     // readings 20 closed .. 220 open
    std::array<std::uint8_t, 16> moduleInfo{};  // clock 250 x 8
    std::array<std::uint8_t, 12> infoRecord{};
    std::array<std::vector<std::uint8_t>, 6> tables;
    bool badLiveChecksum = false;
    bool garbleTableWrites = false;  // a written table is kept with one byte changed
    // The loader: closed, opened by command 173, taking records after 171.
    enum class Loader { Closed, Open, Loading } loader = Loader::Closed;
    std::vector<std::vector<std::uint8_t>> records;  // firmware records taken, in order
    int refuseRecord = -1;                           // the record (counted from 0) answered with a refusal
    int silentRecords = 0;                           // records still left unanswered (the link sends them again)
    int programStarts = 0;                           // the loader ended with a termination record
  };
  // The module's identity (command 170).
  static constexpr std::array<std::uint8_t, 10> kIdentity{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

  Module Get() const;
  template <typename F>
  void Set(F change) {
    std::lock_guard lock(stateMutex_);
    change(module_);
  }
  std::vector<std::uint8_t> Commands() const;
  static std::uint8_t Checksum(const std::uint8_t* bytes, std::size_t count);

 protected:
  void OnOutputReport(const std::vector<std::uint8_t>& report) override;

 private:
  void Handle();
  // A four-byte command (170, 171, 173): its answer.
  std::vector<std::uint8_t> FourByteCommand(std::uint8_t code, std::uint8_t a1, std::uint8_t a2);
  // The loader's records; false while one is not whole.
  bool HandleRecord(std::vector<std::uint8_t>& reply);
  std::vector<std::uint8_t> LiveBlock() const;
  void Send(const std::vector<std::uint8_t>& bytes);

  mutable std::mutex stateMutex_;
  Module module_;
  std::vector<std::uint8_t> stream_;
  std::vector<std::uint8_t> commands_;
  int expecting_ = 0;  // bytes of a write still to come
  std::uint8_t writeCode_ = 0;
};

}  // namespace talmik7::sim
