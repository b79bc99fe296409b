/*
 * Forwards to the one system it holds, reaching the protected flags as a friend; an empty holder
 * ignores the setters and answers null, zero, false or an empty name.
 */
#include "AcqSystem.h"

namespace talmik7 {

AcqSystem::AcqSystem(std::unique_ptr<AcqSysType> system) : system_(std::move(system)) {}

// The held system goes with its holder, so pointers lent by GetSystem and GetChannel end here.
AcqSystem::~AcqSystem() = default;

void AcqSystem::SetEnabled(std::uint8_t value) {
  if (system_) system_->enabled = value;
}

void AcqSystem::SetChecked(std::uint8_t value) {
  if (system_) system_->checked = value;
}

THWChannel* AcqSystem::GetChannel(std::uint32_t index) const { return system_ ? system_->Channel(index) : nullptr; }

std::uint32_t AcqSystem::GetChannelCount() const { return system_ ? system_->ChannelCount() : 0; }

bool AcqSystem::IsEnabled() const { return system_ && system_->enabled != 0; }

bool AcqSystem::IsChecked() const { return system_ && system_->checked != 0; }

bool AcqSystem::HasSettings() const { return system_ && system_->hasSettings != 0; }

std::string AcqSystem::GetName() const { return system_ ? system_->name : std::string(); }

}  // namespace talmik7
