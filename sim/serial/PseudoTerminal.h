// A pseudo-terminal for simulated serial peers: the peer talks on the
// master side, the program under test opens the slave device as its serial
// port. The slave stays open here as well, so the terminal lives on while
// the program closes and reopens its port, and the program's line settings
// can be read back.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace talmik7::sim {

// Registers a device path as the port "COMn" under the current user (where
// the serial layer resolves "comn"); returns the logical name "comn".
std::string RegisterComPort(int n, const std::string& devicePath);

class PseudoTerminal {
 public:
  // Throws std::runtime_error when no pseudo-terminal can be had.
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int MasterFd() const { return master_; }
  const std::string& SlavePath() const { return slavePath_; }
  std::string RegisterAsComPort(int n) const { return RegisterComPort(n, slavePath_); }

  // The line format the program set on its port.
  struct LineFormat {
    std::uint32_t baud = 0;
    int dataBits = 8;
    char parity = 'N';  // 'N', 'E', 'O', 'M', 'S'
    int stopBits = 1;
    bool hardwareHandshake = false;
  };
  LineFormat Format() const;
  termios SlaveSettings() const;
  // Bytes the peer sent that wait on the program's side, not yet read.
  std::size_t SlaveQueued() const;
  // Stops what the program writes from going out (its writes find no room
  // and time out), as a peer that holds CTS does; false lets it go again.
  bool HoldProgramOutput(bool held);

  // Master-side helpers for tests that play the peer by hand. ReadFor
  // collects what arrives until `count` bytes came or `waitMs` passed.
  std::vector<std::uint8_t> ReadFor(std::size_t count, int waitMs);
  // Writes everything, waiting up to `timeoutMs` for room; false on time-out.
  bool WriteAll(const std::uint8_t* bytes, std::size_t count, int timeoutMs);
  bool WriteAll(const std::vector<std::uint8_t>& bytes, int timeoutMs = 2000) {
    return WriteAll(bytes.data(), bytes.size(), timeoutMs);
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

}  // namespace talmik7::sim
