// Bus modules of the dyno's CPU box: one object per module slot, of the
// class that matches the type id the module reports.
//
// pModule is the interface every slot object offers (the module classes and
// the Lego holder); Module gives the common operations and sends the bus
// commands; the classes in Modules.h answer the channel operations each in
// their own way. No operation throws: failed exchanges come back as the
// link's results, replies that never arrived as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "dyno/modules/BusCommand.h"

namespace talmik7 {

class Cpu;
class pMeasure;

class pModule {
 public:
  virtual ~pModule() = default;
  pModule(const pModule&) = delete;
  pModule& operator=(const pModule&) = delete;

  // ---- identity and run file (interface slots 1 to 9) ----
  virtual std::uint8_t GetSlot() = 0;
  virtual std::uint8_t GetRevision() = 0;
  virtual std::uint8_t GetTypeId() = 0;
  virtual void ResetRun() = 0;
  virtual void BeginRun() = 0;
  virtual void EndRun() = 0;
  // Slot number, type id and revision, one byte each, into the run file.
  virtual bool WriteIdentity() = 0;
  virtual bool WriteBytes(std::size_t count, const void* bytes) = 0;
  // From the open run configuration; false when fewer bytes came.
  virtual bool ReadBytes(std::size_t count, void* buffer) = 0;

  // ---- channels (slots 10 to 25); ch is the channel within the module ----
  virtual std::uint16_t GetFullScale(std::uint8_t ch) = 0;
  virtual double GetTickLength(std::uint8_t ch) = 0;  // seconds per timer tick
  virtual void EnableAnalog(std::uint8_t ch, std::uint16_t rateDivider) = 0;
  virtual void EnableTimer(std::uint8_t ch) = 0;
  virtual void Reserved14() = 0;
  virtual std::uint16_t ReadAnalog(std::uint8_t ch) = 0;
  virtual bool IsAnalog() = 0;
  virtual std::uint32_t ReadPeriod(std::uint8_t ch) = 0;
  virtual std::uint32_t ReadPulseCount(std::uint8_t ch) = 0;
  virtual void ClearPulseCount(std::uint8_t ch) = 0;
  virtual std::uint16_t GetAnalogCount(std::uint8_t ch) = 0;
  virtual std::uint16_t GetTimerCount(std::uint8_t ch) = 0;
  // Store at most `capacity` values and return how many were stored.
  virtual std::size_t ReadAnalogBlock(std::uint8_t ch, std::uint16_t* buffer, std::size_t capacity) = 0;
  virtual std::size_t ReadTimerBlock(std::uint8_t ch, std::uint32_t* buffer, std::size_t capacity) = 0;
  // The channel's data into the run file; true when every write succeeded.
  virtual bool SaveAnalog(std::uint8_t ch) = 0;
  virtual bool SaveTimer(std::uint8_t ch) = 0;

  // ---- bus commands (slots 26 to 77), one table for all ----
  virtual std::uint32_t BusCommand(int slot, const bus::Call& call) = 0;

  // ---- the link the module talks through (not owned) ----
  Cpu* cpu() const { return cpu_; }
  // False when the slot's identity query got no reply.
  bool IdentityAnswered() const { return identityAnswered_; }

  // ---- named bus commands, as the controls use them ----
  bool LineOff(std::uint8_t n) { return BusCommand(28, {n}) != 0; }
  bool LineOn(std::uint8_t n) { return BusCommand(29, {n}) != 0; }
  bool IndicatorT(std::uint8_t n) { return BusCommand(31, {n}) != 0; }
  bool IndicatorR(std::uint8_t n) { return BusCommand(32, {n}) != 0; }
  // Input line tests of the three families (codes 0x10, 0x40, 0x70).
  bool TestLine10(std::uint8_t n) { return BusCommand(27, {n}) != 0; }
  bool TestLine40(std::uint8_t n) { return BusCommand(30, {n}) != 0; }
  bool TestLine70(std::uint8_t n) { return BusCommand(33, {n}) != 0; }
  bool SendCode00(std::uint8_t n) { return BusCommand(26, {n}) != 0; }
  std::uint16_t ReadInputWord(std::uint8_t n) { return static_cast<std::uint16_t>(BusCommand(42, {n})); }
  std::uint8_t ReadRegister(std::uint8_t r) { return static_cast<std::uint8_t>(BusCommand(46, {r})); }
  bool WriteRegister(std::uint8_t r, std::uint8_t v) { return BusCommand(49, {r, v}) != 0; }
  bool WriteRegister16(std::uint8_t r, std::uint16_t w) { return BusCommand(55, {r, w}) != 0; }
  bool ReadMemory(std::uint8_t r, std::uint8_t length, std::uint8_t* into) {
    return BusCommand(58, {r, 0, length, into}) != 0;
  }

 protected:
  // Slot 0 is the box itself: type 0, revision 0, no exchange.
  pModule(Cpu* cpu, std::uint8_t slot) : slot_(slot), cpu_(cpu) {}
  // Asks the module its identity, up to three times until the type id is
  // a known one (9 or less); an unknown type id counts as 0. A reply that
  // did not come (after the link's own tries) leaves type 0 and
  // IdentityAnswered false.
  void QueryIdentity();

  std::uint8_t slot_ = 0;
  std::uint8_t typeId_ = 0;
  std::uint8_t revision_ = 0;
  bool identityAnswered_ = true;
  Cpu* cpu_ = nullptr;
};

class Module : public pModule {
 public:
  std::uint8_t GetSlot() override { return slot_; }
  std::uint8_t GetRevision() override { return revision_; }
  std::uint8_t GetTypeId() override { return typeId_; }
  void ResetRun() override {}
  void BeginRun() override {}
  void EndRun() override {}
  bool WriteIdentity() override;
  bool WriteBytes(std::size_t count, const void* bytes) override;
  bool ReadBytes(std::size_t count, void* buffer) override;
  void Reserved14() override {}
  std::uint32_t BusCommand(int slot, const bus::Call& call) override;

 protected:
  // Runs the identity query again, warns through the prompt hook when the
  // module is not of this class (construction goes on), and registers the
  // class's channels with the link.
  Module(Cpu* cpu, std::uint8_t slot, std::uint8_t classTypeId);
};

}  // namespace talmik7
