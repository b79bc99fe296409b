// The acquisition library as the make-run screen sees it: the exports it
// binds by name, behind an interface so the run loop can be driven by the
// real library or by a scripted one in tests.
#pragma once

#include <cstdint>

#include "StrCallBack.h"

namespace talmik7 {
class TMakeRun;
}

namespace talmik7::makerun {

// Results of SaveData.
inline constexpr std::uint8_t kSaveFailed = 0;
inline constexpr std::uint8_t kSaveComplete = 1;
inline constexpr std::uint8_t kSavePartial = 2;

class TAcqLibrary {
 public:
  virtual ~TAcqLibrary() = default;

  // 16-bit status bits; 0 connected and complete.
  virtual std::uint16_t CardCheck(TMakeRun* run) = 0;
  // 0 ready, 0x20 configuration unreadable, 1 not connected.
  virtual std::uint16_t ResetRun(TMakeRun* run) = 0;
  virtual void BeginRun(TMakeRun* run) = 0;
  // Low byte: 0 nothing, 1 sample button clicked, 2 communication lost.
  virtual std::uint16_t UpdateGauges(TMakeRun* run) = 0;
  // Number of samples recorded.
  virtual std::uint32_t EndRun(TMakeRun* run) = 0;
  // kSaveComplete when the run file was written whole; kSavePartial when
  // the save failed but what came is kept under the run path; kSaveFailed
  // when nothing was kept.
  virtual std::uint8_t SaveData(TMakeRun* run) = 0;
  virtual double Calibrate(std::uint32_t operation, double value, std::int32_t module) = 0;
  // 0, or 333 for a null callback.
  virtual std::uint16_t SetStrCallBack(TStrCallBack callback) = 0;
  virtual std::int32_t Detach() = 0;
};

// The exports as plain function pointers, the form a binding by name fills.
struct TAcqExports {
  std::uint16_t (*UpdateGauges)(TMakeRun*) = nullptr;
  std::uint16_t (*CardCheck)(TMakeRun*) = nullptr;
  std::uint16_t (*ResetRun)(TMakeRun*) = nullptr;
  std::uint8_t (*SaveData)(TMakeRun*) = nullptr;
  std::uint32_t (*EndRun)(TMakeRun*) = nullptr;
  void (*BeginRun)(TMakeRun*) = nullptr;
  double (*Calibrate)(std::uint32_t, double, std::int32_t) = nullptr;
  std::int32_t (*Detach)() = nullptr;
  std::uint16_t (*SetStrCallBack)(TStrCallBack) = nullptr;

  // True when every export was found.
  bool Complete() const;
};

// Calls through a table of exports. A missing export answers as the library
// does when it is not connected (CardCheck: no answer, 0x02; UpdateGauges:
// communication lost, 2), so a half-bound table can never crash the loop.
class TAcqExportLibrary final : public TAcqLibrary {
 public:
  explicit TAcqExportLibrary(const TAcqExports& exports) : e_(exports) {}

  std::uint16_t CardCheck(TMakeRun* run) override;
  std::uint16_t ResetRun(TMakeRun* run) override;
  void BeginRun(TMakeRun* run) override;
  std::uint16_t UpdateGauges(TMakeRun* run) override;
  std::uint32_t EndRun(TMakeRun* run) override;
  std::uint8_t SaveData(TMakeRun* run) override;
  double Calibrate(std::uint32_t operation, double value, std::int32_t module) override;
  std::uint16_t SetStrCallBack(TStrCallBack callback) override;
  std::int32_t Detach() override;

 private:
  TAcqExports e_;
};

}  // namespace talmik7::makerun
