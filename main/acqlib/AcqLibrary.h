// The acquisition library as the make-run screen sees it: the exports it
// binds by name, behind an interface so the run loop can be driven by the
// real library or by a scripted one in tests. The exports' types and result
// codes are the library's own (AcqContract.h); the checks below the
// declarations make a difference between the two a compile error.
#pragma once

#include <cstdint>
#include <type_traits>

#include "AcqContract.h"

namespace talmik7::acqlib {

// Results of SaveData.
inline constexpr std::uint8_t kSaveFailed = saverun::kFailed;
inline constexpr std::uint8_t kSaveComplete = saverun::kComplete;
inline constexpr std::uint8_t kSavePartial = saverun::kPartial;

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

namespace contract {
// The plain function type of a member function of the interface.
template <class M>
struct PlainOf;
template <class R, class C, class... A>
struct PlainOf<R (C::*)(A...)> {
  using type = R(A...);
};
// A bound pointer and an interface member both have the library's type.
template <class Declared, class Pointer, class Member>
inline constexpr bool kSameAsLibrary =
    std::is_same_v<Pointer, Declared*>&& std::is_same_v<typename PlainOf<Member>::type, Declared>;
}  // namespace contract

#define TALMIK7_ACQ_SAME(name)                                                                                         \
  static_assert(contract::kSameAsLibrary<decltype(::name), decltype(TAcqExports::name), decltype(&TAcqLibrary::name)>, \
                "the program's view of the export " #name " differs from the library's")
TALMIK7_ACQ_SAME(UpdateGauges);
TALMIK7_ACQ_SAME(CardCheck);
TALMIK7_ACQ_SAME(ResetRun);
TALMIK7_ACQ_SAME(SaveData);
TALMIK7_ACQ_SAME(EndRun);
TALMIK7_ACQ_SAME(BeginRun);
TALMIK7_ACQ_SAME(Calibrate);
TALMIK7_ACQ_SAME(Detach);
TALMIK7_ACQ_SAME(SetStrCallBack);
#undef TALMIK7_ACQ_SAME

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

}  // namespace talmik7::acqlib
