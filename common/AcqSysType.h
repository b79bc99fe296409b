// The base of every acquisition system: a source of channels beside the
// dyno's CPU box (the breakout board, the torque converter, the add-on
// devices).
//
// The objects are made by the acquisition library (AcqSystem's factory) and
// read by the main program through TMakeRun, so the class is declared here,
// where both sides see one layout. The members both sides use are compiled
// into the common library; the factory and the writing into the open run
// file (AcqRunFile, the run file's face in the library's framework) are
// defined in the acquisition library, the only side that creates systems and
// saves runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Hwchannel.h"

class QWidget;

namespace talmik7 {

class AcqRunFile;
class TMakeRun;
class AcqSystem;

// Type codes of the acquisition systems.
enum AcqTypeCode : std::uint8_t {
  kAcqNone = 0,
  kAcqGeneric = 1,
  kAcqTunevex3Usb = 2,
  kAcqWB = 3,
  kAcqFT = 4,
  kAcqDP = 5,
  kAcqTheta = 6,
  kAcqTunevexBMW = 7,
  kAcqHarleyScnr = 8,
  kAcqLinqordv = 10,
};

class AcqSysType {
 public:
  AcqSysType() = default;
  explicit AcqSysType(AcqRunFile* owner) : owner(owner) {}
  AcqSysType(const AcqSysType&) = delete;
  AcqSysType& operator=(const AcqSysType&) = delete;

  // The operations every system class provides.
  virtual std::uint8_t IsConnected();
  virtual std::uint8_t IsReady();
  virtual std::uint8_t GetTypeCode();
  virtual std::int16_t GetStatus();
  virtual void Reset() = 0;
  virtual void BeginRun() = 0;
  virtual void EndRun() = 0;
  // Writes the system's channel blocks into the open run file.
  virtual bool SaveData() = 0;
  // Number of channel blocks SaveData will write.
  virtual std::int16_t GetSaveCount() = 0;
  // drumBytes: 4 drum-configuration bytes (breakout board) or null. 0 = connected.
  virtual std::int16_t Connect(const std::uint8_t* drumBytes) = 0;
  virtual std::int32_t Update() = 0;
  // Called after the live values of the record are set.
  virtual std::int32_t UpdateFromRun(TMakeRun* makeRun);
  // Shows the system's settings dialog over the given parent; the base shows nothing.
  virtual std::int32_t Configure(QWidget* parent);
  virtual std::int32_t Shutdown();
  // False while a source in use has stopped answering (it may answer again);
  // a system that does not watch its link always answers.
  virtual bool Answering() { return true; }
  virtual ~AcqSysType();

  // Deletes every channel; the count becomes 0.
  void ClearChannels();
  // Appends a copy of the channel and returns its index; the caller keeps the
  // channel it passed. The copy's id gets the repeat number of its kind in
  // the high 16 bits (0x8609, 0x18609, 0x28609, ...). A null channel changes
  // nothing and gives count - 1.
  std::int32_t AddChannel(const THWChannel* channel);
  // Writes the bytes as one item into the owner's open run file; false
  // without an owner or an open file, or when the write did not complete.
  bool WriteBlock(int length, const void* bytes);
  // Writes the three state bytes: connected, type code, ready. All three are
  // attempted; true when all succeeded.
  bool WriteState();
  // "\Software\Quendal Research Inc.\<program>\Acq Systems\<name>", or empty
  // when the program name or the system's name is empty.
  std::string GetRegistryKey() const;

  std::uint32_t ChannelCount() const { return static_cast<std::uint32_t>(channels.size()); }
  THWChannel* Channel(std::uint32_t index) const { return index < channels.size() ? channels[index].get() : nullptr; }
  const std::string& Name() const { return name; }
  AcqRunFile* Owner() const { return owner; }
  void SetOwner(AcqRunFile* runFile) { owner = runFile; }

 protected:
  friend class AcqSystem;

  std::vector<std::unique_ptr<THWChannel>> channels;  // owned, in the order added
  std::uint8_t enabled = 0;                           // may be used with the connected dyno
  std::uint8_t checked = 0;                           // the operator chose to use it
  std::uint8_t hasSettings = 0;                       // Configure shows a dialog
  std::uint8_t connected = 0;
  std::uint8_t typeCode = 0;
  std::uint8_t ready = 0;
  std::string name;  // display name, last component of the registry key
  std::int16_t status = 0;
  AcqRunFile* owner = nullptr;  // the run file that is open while a run is saved
  std::uint8_t recording = 0;   // between BeginRun and EndRun in systems that record themselves
};

}  // namespace talmik7
