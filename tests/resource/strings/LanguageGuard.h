// Restores the language offset and the locale variables that a test changes.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "Resource.h"

namespace talmik7::test {

class LanguageGuard {
 public:
  LanguageGuard() : offset_(GetLangOffset()) {
    for (int i = 0; i < 3; ++i) {
      const char* v = std::getenv(kNames[i]);
      if (v) saved_[i] = v;
    }
  }
  ~LanguageGuard() {
    for (int i = 0; i < 3; ++i) {
      if (saved_[i])
        ::setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(kNames[i]);
    }
    // Put the saved offset back by choosing a language that has it.
    for (int id : {1033, 1041, 1040, 1031, 1043, 1036, 1034, 1028, 1032}) {
      if (GetOffset(id) == offset_) {
        SetLangOffsetLangId(id);
        break;
      }
    }
  }

  // Sets the three locale variables (nullptr: unset).
  static void Locale(const char* lcAll, const char* lcMessages, const char* lang) {
    const char* values[3] = {lcAll, lcMessages, lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i])
        ::setenv(kNames[i], values[i], 1);
      else
        ::unsetenv(kNames[i]);
    }
  }

 private:
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::int32_t offset_;
  std::optional<std::string> saved_[3];
};

}  // namespace talmik7::test
