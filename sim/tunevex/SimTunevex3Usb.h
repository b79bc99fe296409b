// A simulated III USB tuning module behind the HID backend: it answers the
// module's command exchange (command, arguments, check byte; echo and 0xFF;
// the block; 0xFF) from a store of blocks a test sets, takes the blocks the
// program writes into the same store, and can misbehave: a status command it
// does not know, a wrong echo, a missing closing byte, a request to be
// initialised again. Its loader takes firmware as the program's loader
// protocol has it: the entry sequence (or a wake byte while it runs), its
// identity, S-record lines acknowledged with ".".
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SimHid.h"

namespace talmik7::sim {

class SimTunevex3Usb : public SimHidDevice {
 public:
  static constexpr std::uint16_t kProductId = 0x0001;  // family 0x00
  static constexpr std::uint16_t kReportLength = 64;

  explicit SimTunevex3Usb(std::string path = "/dev/hidraw-sim-tunevex3", std::uint16_t productId = kProductId);

  // The block of a read command and argument (the key writes go to as well).
  using Key = std::pair<std::uint8_t, std::uint8_t>;

  struct Module {
    std::map<Key, std::vector<std::uint8_t>> blocks;
    std::set<std::uint8_t> unknownCommands;  // answered with a wrong echo
    std::set<std::uint8_t> noDone;           // no 0xFF after the block
    int reinitialiseRequests = 0;            // status reads that still carry the re-initialise flag
    int failStatusReads = 0;                 // status reads still answered with a wrong echo
    bool inLoader = false;                   // its loader runs (no program: it answers no command)
    std::vector<std::string> flashed;        // firmware lines the loader took, in order
    int refuseDataLine = -1;                 // the S3 line (counted from 0) the loader refuses
    int programStarts = 0;                   // the loader ended with a termination line
  };

  // The module a test starts from: one bank, two fuel outputs on
  // configurations 0 and 1 and an ignition output on configuration 2, one
  // map, an expansion (gear, speed, pressure) in slot 1, engine speed 3000.
  static Module StandardModule();

  Module Get() const;
  template <typename F>
  void Set(F change) {
    std::lock_guard lock(stateMutex_);
    change(module_);
  }
  std::vector<std::uint8_t> Block(std::uint8_t command, std::uint8_t argument) const;
  // Every command received (its code), in order.
  std::vector<std::uint8_t> Commands() const;
  // Sets the live record of an output (kind, cell byte, engine speed, words at 4, 6, 8).
  void SetLive(int output, std::uint8_t kind, std::uint8_t cell, std::uint16_t rpm, std::uint16_t w4, std::uint16_t w6,
               std::uint16_t w8);

 protected:
  void OnOutputReport(const std::vector<std::uint8_t>& report) override;

 private:
  void Send(const std::vector<std::uint8_t>& bytes);
  void Handle();
  // The loader's part of Handle: the bytes received while it runs.
  void HandleLoader(std::vector<std::uint8_t>& reply);
  std::vector<std::uint8_t> LoaderIdentity() const;

  mutable std::mutex stateMutex_;
  Module module_;
  std::vector<std::uint8_t> stream_;  // bytes received and not yet used
  std::vector<std::uint8_t> commands_;
  bool writing_ = false;  // a write command was echoed; its block comes next
  std::uint8_t writeCode_ = 0, writeArgument_ = 0;
  std::string loaderLine_;  // the firmware line coming in
  int dataLines_ = 0;       // S3 lines taken since the loader started
};

}  // namespace talmik7::sim
