// The connected dyno: the link to the CPU box, one slot object per module
// slot, the measures and controls of the current run configuration, the
// last value of every measure, and the acquisition systems beside the box.
//
// Measures and controls are addressed by their position in the run
// configuration, the same position as in the value list. No operation
// throws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "AcqSystem.h"
#include "dyno/Cpu.h"
#include "dyno/controls/Knob.h"
#include "dyno/measures/Method.h"
#include "dyno/modules/Lego.h"

namespace talmik7 {

struct AcqSystemList;

class Dive {
 public:
  // Opens the box on the port; when it answers, makes the slot objects and
  // one acquisition system per entry of the list (null: none).
  Dive(const std::string& portName, const AcqSystemList* systems, StreamLink::Timing timing = Cpu::kBoxTiming);
  ~Dive();
  Dive(const Dive&) = delete;
  Dive& operator=(const Dive&) = delete;

  // Replaces measures and controls with those of the run configuration
  // file; false when it cannot be opened (then there are none).
  bool ReadRunConfig(const std::string& path);
  void ResetRun();
  // True when the box began sampling (it answered right after the begin).
  bool BeginRun();
  // How the stop went: the samples the box counted (the sum over the
  // counted measures whose counts it gave), whether a count it did not give
  // is missing from that sum, and whether the box went silent at the stop
  // past the link's bound (it may still hold the pull).
  struct EndCounts {
    std::int32_t samples = 0;
    bool countsUnknown = false;
    bool linkLost = false;
  };
  EndCounts EndRun();
  // Computes every enabled measure, then updates controls and systems.
  void Update();
  // Builds the run file for `path` in the link's run-file writer, which
  // stays open for the caller to store: true when every value came, every
  // drum is timed and the link stayed in step. The caller fills the run
  // file's header, run block and load-test block first.
  bool WriteRunFile(const std::string& path);
  // WriteRunFile, then stores the file under `path` (replacing one there);
  // true when both succeeded.
  bool SaveRun(const std::string& path);
  // After SaveRun: the file was stored whole, though the box may not have
  // sent all it held (the blocks then say what came).
  bool SavedFileWhole() const { return savedFileWhole_; }
  // After SaveRun: the errno of the file call that failed (0 when none),
  // and which call it was.
  int StoreError() const { return storeError_; }
  platform::FileOp StoreFailedAt() const { return storeFailedAt_; }
  // False when a drum block of the last save holds too few periods to time
  // the drum (the run-data library needs four).
  bool DrumsTimed() const { return drumsTimed_; }
  // After WriteRunFile: what the file lacks when it is not whole, beside
  // the measures of MissingMeasures, for the operator:
  // saverun::kLacksBoxData when the box's blocks came out of step and no
  // measure tells which, an add-on system's name when its blocks could not
  // be written, saverun::kLacksIdentities, saverun::kLacksRecordedSince and
  // saverun::kLacksOutOfStep (why the box's blocks named beside are
  // missing).
  const std::vector<std::string>& Lacks() const { return lacks_; }
  // After WriteRunFile: the measures whose blocks did not come whole, by
  // position. A block that holds none of its values, or that the run-data
  // library could not read, is left out of the file; one that holds part
  // of them stays.
  struct MissingMeasure {
    int measure = 0;
    bool partKept = false;
  };
  const std::vector<MissingMeasure>& MissingMeasures() const { return missing_; }
  static constexpr std::uint16_t kMinTimedDrumValues = 4;

  // ---- what it holds ----
  Cpu& cpu() { return *cpu_; }
  std::uint8_t connected() const { return connected_; }
  // The link's status after opening (Cpu::kStatus... bits), with
  // Cpu::kStatusNoAnswer also when a module slot did not tell its identity.
  std::uint16_t Status() const { return status_; }
  std::uint16_t highestSlot() const { return highestSlot_; }
  // The slot object of a slot (null past the highest).
  Lego* SlotObject(int slot) const;
  // The module inside a slot object (null when none).
  pModule* ModuleAt(int slot) const;
  // The module type the slot's identity named (the class its module has).
  std::uint8_t SlotType(int slot) const;
  bool AirFuelAnswered() const { return afrAnswered_; }

  std::uint16_t measureCount() const { return static_cast<std::uint16_t>(measures_.size()); }
  std::uint16_t controlCount() const { return static_cast<std::uint16_t>(controls_.size()); }
  pMeasure* MeasureAt(int index) const;
  Knob* ControlAt(int index) const;
  double Value(int index) const;

  std::span<AcqSystem* const> Systems() const { return systemView_; }
  // Enabled and checked.
  static bool InUse(const AcqSystem* system);

 private:
  void ClearRunObjects();
  bool ReadConfig(void* into, std::size_t count);

  std::unique_ptr<Cpu> cpu_;
  std::uint8_t connected_ = 0;
  std::uint16_t status_ = 0;
  std::uint16_t highestSlot_ = 0;
  bool afrAnswered_ = false;
  bool savedFileWhole_ = false;
  int storeError_ = 0;
  platform::FileOp storeFailedAt_ = platform::FileOp::Open;
  bool drumsTimed_ = true;
  std::vector<std::string> lacks_;
  std::vector<MissingMeasure> missing_;
  std::vector<std::unique_ptr<Lego>> slots_;
  std::vector<std::unique_ptr<Method>> measures_;
  std::vector<std::unique_ptr<Knob>> controls_;
  std::vector<double> values_;
  std::vector<std::unique_ptr<AcqSystem>> systems_;
  std::vector<AcqSystem*> systemView_;
};

}  // namespace talmik7
