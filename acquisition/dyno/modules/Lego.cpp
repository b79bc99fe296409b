#include "dyno/modules/Lego.h"

#include "dyno/modules/ModuleProfiles.h"

namespace talmik7 {

Lego::Lego(Cpu* cpu, std::uint8_t slot) : pModule(cpu, slot) { QueryIdentity(); }

std::unique_ptr<Lego> Lego::Make(Cpu* cpu, std::uint8_t slot) {
  auto lego = std::make_unique<Lego>(cpu, slot);
  // A slot that did not answer gets no module of a class guessed for it.
  if (lego->IdentityAnswered()) lego->Hold(ModuleFactory(lego->QueriedTypeId(), cpu, slot));
  return lego;
}

}  // namespace talmik7
