/*
 * Turns command ids into names and back, and small numbers such as a port into ids. Both tables
 * expand from the header's list that also makes the enum. An id's integer value is therefore its
 * index in each table.
 */
#include "command/Command.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace talmik7 {

namespace {

constexpr std::array<const char*, kCommandCount> kNames = {
#define TALMIK7_COMMAND_NAME(name) #name,
    TALMIK7_COMMANDS(TALMIK7_COMMAND_NAME)
#undef TALMIK7_COMMAND_NAME
};

constexpr std::array<TCommand, kCommandCount> kAll = {
#define TALMIK7_COMMAND_VALUE(name) TCommand::name,
    TALMIK7_COMMANDS(TALMIK7_COMMAND_VALUE)
#undef TALMIK7_COMMAND_VALUE
};

template <std::size_t N>
TCommand Nth(const std::array<TCommand, N>& family, int n, int first) {
  // With asserts compiled out, an out-of-range number gives the nearest end of the family:
  // ComCommand(9) has n - first = 8, clamped to 7, so Com8.
  const int i = std::clamp(n - first, 0, static_cast<int>(N) - 1);
  assert(i == n - first);
  return family[static_cast<std::size_t>(i)];
}

}  // namespace

const char* CommandName(TCommand c) { return kNames[CommandIndex(c)]; }

// The match is exact and case-sensitive; an unknown name gives an empty optional.
std::optional<TCommand> CommandByName(std::string_view name) {
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    if (name == kNames[i]) return kAll[i];
  }
  return std::nullopt;
}

// The span views a static table, so it stays valid throughout the program.
std::span<const TCommand> AllCommands() { return kAll; }

TCommand CommandOfSmoothing(int level) {
  static constexpr std::array<TCommand, 6> family = {TCommand::Smoothing_0, TCommand::Smoothing_1,
                                                     TCommand::Smoothing_2, TCommand::Smoothing_3,
                                                     TCommand::Smoothing_4, TCommand::Smoothing_5};
  return Nth(family, level, 0);
}

TCommand CommandOfGraphCount(int count) {
  static constexpr std::array<TCommand, 3> family = {TCommand::NumGraphs1, TCommand::NumGraphs2, TCommand::NumGraphs3};
  return Nth(family, count, 1);
}

TCommand ComCommand(int port) {
  static constexpr std::array<TCommand, 8> family = {TCommand::Com1, TCommand::Com2, TCommand::Com3, TCommand::Com4,
                                                     TCommand::Com5, TCommand::Com6, TCommand::Com7, TCommand::Com8};
  return Nth(family, port, 1);
}

}  // namespace talmik7
