// The breakout board's link: framed requests and replies over the board's
// HID device, through the link layer like every device of the library.
//
// Frame, both directions, little-endian:
//   [command 16][payload length n 16][payload n][checksum]
// where the checksum is the ones' complement of the 8-bit sum of the bytes
// before it. A request goes out as a byte stream; a reply is one whole input
// report of the board, the frame at its start. Request and reply are paired
// by order only: one operation at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "hid/HIDDevice.h"

namespace talmik7 {

namespace ThetaCommand {
inline constexpr std::uint16_t kError = 0x0000;  // the board's error reply
inline constexpr std::uint16_t kReadInfo = 0x1001;
inline constexpr std::uint16_t kReadBrakeReadings = 0x1002;
inline constexpr std::uint16_t kReadBrakeMask = 0x1003;
inline constexpr std::uint16_t kSetBrakeOutputs = 0x1005;
inline constexpr std::uint16_t kReadDrumConfig = 0x1007;
inline constexpr std::uint16_t kReadAdvancedConfig = 0x1008;
inline constexpr std::uint16_t kWriteDrumConfig = 0x1009;
inline constexpr std::uint16_t kWriteAdvancedConfig = 0x100A;
}  // namespace ThetaCommand

// Results beside 0 and the device layer's codes; any other value is the
// board's own error code.
namespace ThetaResult {
inline constexpr std::uint16_t kBadReply = 0x301;       // right command, wrong length or checksum
inline constexpr std::uint16_t kBadErrorReply = 0x302;  // command 0 but not a valid error reply
inline constexpr std::uint16_t kNoData = 0x303;         // a board whose reports carry no data
inline constexpr std::uint16_t kOtherCommand = 0x304;   // a reply to another command
inline constexpr std::uint16_t kNoReply = 0x305;        // nothing in time
}  // namespace ThetaResult

// The reply to kReadInfo.
struct ThetaInfoBlock {
  std::uint8_t hardwareVersion = 0;
  std::uint8_t firmwareVersion = 0;
  std::uint16_t fullScale = 0;  // the output value of 100 %
  std::uint8_t brakeCount = 0;  // load-control brakes on the board
};

using ThetaOutputs = std::array<std::uint16_t, 4>;   // brake 1 first
using ThetaAdvanced = std::array<std::uint16_t, 4>;  // hysteresis, slope, max. speed differential, air brake delay
using ThetaDrumConfig = std::array<std::uint8_t, 4>;

class ThetaInterface : public HIDDevice {
 public:
  static constexpr std::uint32_t kBaudRate = 57600;
  // A reply is waited for this long, looked for every 10 ms: a live update
  // that sends one request stays short even when the board is silent.
  static constexpr std::uint32_t kReplyWaitMs = 100;
  static constexpr std::uint16_t kErrorReplyCommand = 0x1005;  // first word of a valid error reply

  ThetaInterface() : HIDDevice(HidReportForm::WholeReports) {}
  ~ThetaInterface() override = default;

  // Opens the path at 57600 baud and initialises the board; connected when
  // both succeed. The open's or the initialisation's result.
  std::uint16_t Connect(const std::string& path);
  // All outputs to 0, then the info block.
  std::uint16_t Initialize();
  // 0 while connected; otherwise initialises again (without reopening).
  std::uint16_t Check();

  std::uint16_t ReadInfo(ThetaInfoBlock* info);
  std::uint16_t ReadBrakeReadings(std::array<std::uint16_t, 4>* readings);
  std::uint16_t ReadBrakeMask(std::uint8_t* mask);
  std::uint16_t SetBrakeOutputs(ThetaOutputs outputs);
  std::uint16_t ReadDrumConfig(ThetaDrumConfig* config);
  std::uint16_t ReadAdvancedConfig(ThetaAdvanced* values);
  std::uint16_t WriteDrumConfig(ThetaDrumConfig config);
  std::uint16_t WriteAdvancedConfig(ThetaAdvanced values);

  static std::uint8_t Checksum(const std::uint8_t* bytes, std::size_t count);
  // The request frame of a command.
  static std::vector<std::uint8_t> Frame(std::uint16_t command, const std::uint8_t* payload, std::uint16_t length);

  bool IsConnected() const { return connected_ != 0; }
  // Open, with its read thread still running: an unplugged board reads as
  // closed at once, not only at its next request.
  bool IsOpen() const { return ComDevice::IsOpen() && IsRunning(); }
  const ThetaInfoBlock& Info() const { return info_; }
  const ThetaOutputs& Outputs() const { return outputs_; }

 protected:
  // The link's time-outs: a reply waits kReplyWaitMs whatever its length.
  StreamLink::Timing LinkTiming() const override { return {0, kReplyWaitMs, 0}; }

 private:
  std::uint16_t SendFrame(std::uint16_t command, const std::uint8_t* payload, std::uint16_t length);
  // One request and its reply; a read copies `replyLength` payload bytes to `reply`.
  std::uint16_t Exchange(std::uint16_t command, bool flushFirst, const std::uint8_t* payload,
                         std::uint16_t payloadLength, std::uint16_t replyLength, std::uint8_t* reply);

  std::uint8_t connected_ = 0;
  ThetaOutputs outputs_{};
  ThetaInfoBlock info_;
};

}  // namespace talmik7
