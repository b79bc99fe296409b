#include "dyno/Dive.h"

#include "ByteIO.h"
#include "RunFileFormat.h"
#include "dyno/controls/ControlFactory.h"
#include "dyno/measures/MeasureFactory.h"
#include "dyno/measures/Measures.h"
#include "dyno/modules/ModuleProfiles.h"
#include "framework/AcqSystemFactory.h"
#include "framework/AcqSystemList.h"

namespace talmik7 {

namespace {

// What a measure's block holds: whether the run-data library can read it,
// and how many values of its channel it holds.
struct BlockHolds {
  bool readable = false;
  std::size_t values = 0;
};

BlockHolds InspectBlock(const std::vector<std::uint8_t>& file, std::size_t at, std::uint16_t streamed) {
  using namespace runfile;
  try {
    ByteReader r(file.data() + at, file.size() - at);
    switch (r.U8()) {
      case kSensorBlock: {
        const SensorBlock b = SensorBlock::Read(r);
        return {b.Readable(), b.samples.size()};
      }
      case kRPMBlock:
        return {true, RPMBlock::Read(r).ticks.size()};
      case kDrumBlock:
        return {true, DrumBlock::Read(r).ticks.size()};
      case kFloatBlock:
        return {true, FloatBlock::Read(r).values.size()};
      default:
        // A plain frequency block: nothing reads it; the link tells what
        // came.
        return {true, streamed};
    }
  } catch (const EndsInside&) {
    return {};
  }
}

}  // namespace

Dive::Dive(const std::string& portName, const AcqSystemList* systems, StreamLink::Timing timing)
    : cpu_(std::make_unique<Cpu>(portName, timing)), connected_(cpu_->Connected()), status_(cpu_->Status()) {
  if (!connected_) return;

  highestSlot_ = cpu_->HighestSlot();
  for (int slot = 0; slot <= highestSlot_; ++slot) {
    auto lego = Lego::Make(cpu_.get(), static_cast<std::uint8_t>(slot));
    // A slot whose identity got no reply is not guessed at: the box counts
    // as one that did not answer, and the connection is tried again.
    if (!lego->IdentityAnswered() || (lego->held() && !lego->held()->IdentityAnswered())) {
      connected_ = 0;
      status_ = static_cast<std::uint16_t>(status_ | Cpu::kStatusNoAnswer);
      slots_.clear();
      return;
    }
    // Only a module of the air/fuel class itself counts, not a torque
    // module derived from it.
    if (lego->QueriedTypeId() == kAfr && lego->GetRevision() > 0) afrAnswered_ = true;
    slots_.push_back(std::move(lego));
  }

  if (systems != nullptr)
    for (const AcqSystemEntry& entry : systems->entries) {
      auto system = std::make_unique<AcqSystem>(MakeAcqSystem(cpu_.get(), &entry));
      // The entry names the type even while its class is not built; such a
      // system is offered greyed.
      if (HasAcqSystemClass(entry.typeCode) && (entry.typeCode != kAcqWB || afrAnswered_)) system->SetEnabled(1);
      systemView_.push_back(system.get());
      systems_.push_back(std::move(system));
    }
}

Dive::~Dive() {
  // Controls and measures still talk to their modules as they go, so they
  // go first; the link closes last.
  ClearRunObjects();
  slots_.clear();
  systemView_.clear();
  systems_.clear();
  cpu_.reset();
}

void Dive::ClearRunObjects() {
  controls_.clear();
  measures_.clear();
  values_.clear();
}

Lego* Dive::SlotObject(int slot) const {
  return slot >= 0 && static_cast<std::size_t>(slot) < slots_.size() ? slots_[static_cast<std::size_t>(slot)].get()
                                                                     : nullptr;
}

pModule* Dive::ModuleAt(int slot) const {
  Lego* lego = SlotObject(slot);
  return lego ? lego->held() : nullptr;
}

std::uint8_t Dive::SlotType(int slot) const {
  Lego* lego = SlotObject(slot);
  return lego ? lego->QueriedTypeId() : static_cast<std::uint8_t>(kModZero);
}

pMeasure* Dive::MeasureAt(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < measures_.size()
             ? measures_[static_cast<std::size_t>(index)].get()
             : nullptr;
}

Knob* Dive::ControlAt(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < controls_.size()
             ? controls_[static_cast<std::size_t>(index)].get()
             : nullptr;
}

double Dive::Value(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < values_.size() ? values_[static_cast<std::size_t>(index)]
                                                                        : 0.0;
}

bool Dive::InUse(const AcqSystem* system) { return system && system->IsEnabled() && system->IsChecked(); }

bool Dive::ReadConfig(void* into, std::size_t count) { return cpu_->RunFile().ReadConfig(into, count); }

bool Dive::ReadRunConfig(const std::string& path) {
  ClearRunObjects();
  if (!connected_) return false;
  // The measures ask the box as they are made: a line left unsettled is
  // resynced first.
  cpu_->ClearOutOfStep();
  cpu_->ClearEnables();
  if (!cpu_->RunFile().ReadConfigHead(path)) return false;

  std::uint8_t counts[4] = {};
  ReadConfig(counts, sizeof counts);
  const std::uint16_t measureCount = GetU16(counts);
  const std::uint16_t controlCount = GetU16(counts + 2);

  for (std::uint16_t i = 0; i < measureCount; ++i) {
    std::uint8_t head[4] = {};
    ReadConfig(head, sizeof head);  // slot, then a size the reader does not need
    Lego* slot = SlotObject(GetU16(head));
    auto method = std::make_unique<Method>(slot);
    std::uint8_t kind[2] = {};
    if (slot != nullptr) {
      slot->ReadBytes(sizeof kind, kind);
      method->Hold(CreateMeasure(GetU16(kind), slot));
    } else {
      ReadConfig(kind, sizeof kind);  // a slot the box lacks: the measure stays empty
    }
    measures_.push_back(std::move(method));
  }
  values_.assign(measures_.size(), 0.0);

  for (std::uint16_t i = 0; i < controlCount; ++i) {
    std::uint8_t head[6] = {};
    ReadConfig(head, sizeof head);  // module count, measure count, size
    const std::uint8_t moduleCount = static_cast<std::uint8_t>(GetU16(head));
    const std::uint8_t measureCount2 = static_cast<std::uint8_t>(GetU16(head + 2));
    std::vector<pModule*> modules;
    for (std::uint8_t k = 0; k < moduleCount; ++k) {
      std::uint8_t b[2] = {};
      ReadConfig(b, sizeof b);
      if (pModule* m = ModuleAt(GetU16(b))) modules.push_back(m);
    }
    std::vector<pMeasure*> measures;
    for (std::uint8_t k = 0; k < measureCount2; ++k) {
      std::uint8_t b[2] = {};
      ReadConfig(b, sizeof b);
      Method* holder = static_cast<Method*>(MeasureAt(GetU16(b)));
      if (holder && holder->held()) measures.push_back(holder->held());
    }
    auto knob = std::make_unique<Knob>(std::move(modules), std::move(measures));
    if (!knob->modules().empty()) {
      std::uint8_t kind[2] = {};
      knob->modules().front()->ReadBytes(sizeof kind, kind);
      knob->Hold(ControlFactory(GetU16(kind), knob->modules(), knob->measures()));
    }
    controls_.push_back(std::move(knob));
  }

  cpu_->RunFile().CloseConfig();
  return true;
}

void Dive::ResetRun() {
  if (!connected_) return;
  // A new group of exchanges: a line left unsettled is resynced first.
  cpu_->ClearOutOfStep();
  cpu_->Reset();
  for (auto& m : measures_)
    if (m->IsEnabled()) m->ResetRun();
  for (std::size_t s = 1; s < slots_.size(); ++s) slots_[s]->ResetRun();
  for (auto& c : controls_) c->ResetRun();
  for (AcqSystem* a : systemView_)
    if (InUse(a)) a->GetSystem()->Reset();
}

bool Dive::BeginRun() {
  if (!connected_) return false;
  // A new group of exchanges: a line left unsettled is resynced first.
  cpu_->ClearOutOfStep();
  // Every reply of the begin (and of what the modules and controls send
  // with it) is waited for up to the link's bound: a late one is its own
  // request's, never the next one's.
  Cpu::SavingRun patient(*cpu_);
  const bool began = cpu_->Begin();
  for (auto& m : measures_)
    if (m->IsEnabled()) m->BeginRun();
  for (AcqSystem* a : systemView_)
    if (InUse(a)) a->GetSystem()->BeginRun();
  for (std::size_t s = 1; s < slots_.size(); ++s) slots_[s]->BeginRun();
  for (auto& c : controls_) c->BeginRun();
  return began;
}

Dive::EndCounts Dive::EndRun() {
  if (!connected_) return {};
  // A new group of exchanges: a line left unsettled is resynced first.
  cpu_->ClearOutOfStep();
  // As the begin: every reply of the stop, its counts and what the controls
  // send with it is waited for up to the link's bound.
  Cpu::SavingRun patient(*cpu_);
  const bool ended = cpu_->End();
  for (auto& m : measures_)
    if (m->IsEnabled()) m->EndRun();
  for (AcqSystem* a : systemView_)
    if (InUse(a)) a->GetSystem()->EndRun();
  for (std::size_t s = 1; s < slots_.size(); ++s) slots_[s]->EndRun();
  for (auto& c : controls_) c->EndRun();
  // A count the box did not give is no count of 0: the pull it belongs to
  // may be whole in the box.
  const std::uint32_t unknown = cpu_->CountsUnknown();
  std::int32_t samples = 0;
  for (auto& m : measures_)
    if (m->IsCounted()) samples += m->GetSampleCount();
  const bool countsUnknown = cpu_->CountsUnknown() != unknown;
  return {samples, countsUnknown, (countsUnknown || !ended) && cpu_->LinkLost()};
}

void Dive::Update() {
  if (!connected_) return;
  for (std::size_t i = 0; i < measures_.size(); ++i)
    if (measures_[i]->IsEnabled()) values_[i] = measures_[i]->Compute();
  for (auto& c : controls_) c->Update();
  for (AcqSystem* a : systemView_)
    if (InUse(a)) a->GetSystem()->Update();
}

bool Dive::SaveRun(const std::string& path) {
  const bool ok = WriteRunFile(path);
  storeError_ = cpu_->RunFile().Store(RunFileWriter::Existing::Replace, &storeFailedAt_);
  cpu_->RunFile().Discard();
  savedFileWhole_ = storeError_ == 0;
  return savedFileWhole_ && ok;
}

bool Dive::WriteRunFile(const std::string& path) {
  savedFileWhole_ = false;
  storeError_ = 0;
  drumsTimed_ = true;
  lacks_.clear();
  missing_.clear();
  if (!connected_) return false;
  // Faults of the live updates before stay with them.
  cpu_->ClearOutOfStep();
  // The box hands each block out once: what it answers late is waited for.
  Cpu::SavingRun saving(*cpu_);
  // The file grows in memory and reaches the disk whole at the end.
  cpu_->BeginRunFile(path);
  RunFileWriter& file = cpu_->RunFile();
  bool ok = true;

  std::uint16_t dataBlocks = 0, identities = highestSlot_, controlBlocks = 0;
  for (auto& m : measures_)
    if (m->IsEnabled() && m->IsSaved()) ++dataBlocks;
  for (AcqSystem* a : systemView_)
    if (InUse(a)) {
      dataBlocks = static_cast<std::uint16_t>(dataBlocks + a->GetSystem()->GetSaveCount());
      ++identities;
    }
  for (auto& c : controls_)
    if (c->IsSaved()) ++controlBlocks;
  // The record begins with the count of data blocks.
  const std::size_t dataBlocksAt = file.Position();
  ByteWriter counts(runfile::kBlockCountsSize);
  runfile::BlockCounts{dataBlocks, identities, controlBlocks}.Write(counts);
  ok = file.Write(counts.Buffer().data(), counts.Size()) && ok;

  bool measuresWhole = true;
  for (std::size_t i = 0; i < measures_.size(); ++i) {
    Method& m = *measures_[i];
    if (!m.IsEnabled()) continue;
    const std::size_t at = file.Position();
    bool whole = m.WriteBlock();
    if (!m.IsSaved() || file.Position() == at) {
      measuresWhole = whole && measuresWhole;
      continue;
    }
    const BlockHolds holds = InspectBlock(file.Bytes(), at, cpu_->LastBlockValues());
    whole = whole && holds.readable;
    measuresWhole = whole && measuresWhole;
    // A drum block too short to time the drum makes a file nothing can
    // load; the run is whole only with every drum timed.
    if (dynamic_cast<Inert*>(m.held()) && holds.values < kMinTimedDrumValues) drumsTimed_ = false;
    if (whole) continue;
    // A block with none of its values would read as values nobody
    // measured (a weather reading of 0), one the library cannot read
    // would make the file unreadable: it is left out.
    const bool kept = holds.readable && holds.values > 0;
    missing_.push_back({static_cast<int>(i), kept});
    if (!kept) {
      file.Truncate(at);
      file.Patch16(dataBlocksAt, --dataBlocks);
    }
  }
  for (AcqSystem* a : systemView_)
    if (InUse(a) && !a->GetSystem()->SaveData()) {
      ok = false;
      lacks_.push_back(a->GetName());
    }
  bool identitiesWhole = true;
  for (std::size_t s = 1; s < slots_.size(); ++s) identitiesWhole = slots_[s]->WriteIdentity() && identitiesWhole;
  for (AcqSystem* a : systemView_)
    if (InUse(a)) identitiesWhole = a->GetSystem()->WriteState() && identitiesWhole;
  for (auto& c : controls_) measuresWhole = c->WriteBlock() && measuresWhole;

  // Whole when every measure's block is: an exchange that came out of
  // step and was asked again, or a line lost after the last block, costs
  // no value.
  const bool boxWhole = drumsTimed_ && measuresWhole;
  if (!boxWhole) cpu_->LearnHowBlocksAreKept();
  if (!boxWhole && missing_.empty()) lacks_.insert(lacks_.begin(), saverun::kLacksBoxData);
  if (cpu_->RecordedSince()) lacks_.push_back(saverun::kLacksRecordedSince);
  if (cpu_->ValuesCameOutOfStep()) lacks_.push_back(saverun::kLacksOutOfStep);
  if (!identitiesWhole) lacks_.push_back(saverun::kLacksIdentities);
  return boxWhole && identitiesWhole && ok;
}

}  // namespace talmik7
