// Text look-up by string id with language offsets and fallbacks.
#include <atomic>

#include "ExportGuard.h"
#include "Resource.h"
#include "resource/Language.h"
#include "resource/StringTable.h"

namespace talmik7::resource {

namespace {

// The current language offset: one value per process, set when the library
// is loaded and whenever the main program picks a language.
std::atomic<std::int32_t> g_langOffset{0};

// Each family holds two texts per number from its base on: 2050 to 2099 has room for 25 factors,
// 2100 to 2299 for 100 units, and 2300 to 2499 for 100 channels. FamilyText does not check the
// number, so callers must keep within these ranges.
constexpr std::int64_t kCFBase = 2050;
constexpr std::int64_t kUnitBase = 2100;
constexpr std::int64_t kChannelBase = 2300;

const std::string* Translated(std::int64_t id, std::int64_t offset) { return LookupText(id, offset); }

// `k` picks one of the two texts; for units 0 is the long name and 1 the short one. Unit 11 with k
// 1 is id 2100 + 22 + 1 = 2123, sought first as 9623 when the offset is 7500. The sum is done in
// 64 bits, so a large number cannot overflow it.
const char* FamilyText(std::int64_t base, std::int64_t n, std::int64_t k, const char* notFound) {
  // Relaxed order is enough, because the offset is a single value and no other data is published
  // through it.
  const std::string* text = Translated(base + 2 * n + k, g_langOffset.load(std::memory_order_relaxed));
  return text ? text->c_str() : notFound;
}

}  // namespace

}  // namespace talmik7::resource

namespace talmik7 {

std::int32_t LoadStringTablesFromFolder(const char* folder, std::vector<std::string>& messages) {
  return GuardExport(std::int32_t{-1}, [&]() -> std::int32_t {
    // Tested first, because a std::string must not be built from a null pointer.
    if (folder == nullptr) return -1;
    const std::int64_t taken = resource::LoadTablesFromFolder(folder, &messages);
    return taken > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(taken);
  });
}

}  // namespace talmik7

using namespace talmik7::resource;

extern "C" {

// An id with no text in either language gives its own number as text, for example "2499". The
// caller must not free the result.
const char* LoadStringFromDllIdOffset(std::int32_t id, std::int32_t offset) {
  return talmik7::GuardExport<const char*>("", [&]() -> const char* {
    if (const std::string* text = Translated(id, offset)) return text->c_str();
    return DecimalText(id);
  });
}

const char* LoadStringFromDllId(std::int32_t id) {
  return LoadStringFromDllIdOffset(id, g_langOffset.load(std::memory_order_relaxed));
}

std::int32_t GetLangOffset(void) { return g_langOffset.load(std::memory_order_relaxed); }

std::int32_t GetOffset(std::int32_t langId) { return OffsetOfLanguage(langId); }

std::int32_t SystemLanguageId(void) {
  // A locale that cannot be read counts as English.
  return talmik7::GuardExport(std::int32_t{kEnglishUS}, [] { return LanguageOfLocale(MessagesLocale()); });
}

// Also run while the library is being loaded, through kLanguageAtLoad. It reads the environment
// anew at each call.
std::int32_t SetLangOffsetDefault(void) {
  std::int32_t offset = OffsetOfLanguage(SystemLanguageId());
  g_langOffset.store(offset, std::memory_order_relaxed);
  return offset;
}

// -1 stands for the system's language. An id without a table sets offset 0, so English is shown.
// The result is the new offset, not the language id.
std::int32_t SetLangOffsetLangId(std::int32_t langId) {
  if (langId == -1) return SetLangOffsetDefault();
  std::int32_t offset = OffsetOfLanguage(langId);
  g_langOffset.store(offset, std::memory_order_relaxed);
  return offset;
}

// The form for C callers: refused lines are dropped with `messages`, and only the count or -1
// comes back.
std::int32_t LoadStringTablesFromFolder(const char* folder) {
  std::vector<std::string> messages;
  return talmik7::LoadStringTablesFromFolder(folder, messages);
}

// A missing text gives the fixed phrase here, where LoadStringFromDllIdOffset would give the
// number.
const char* GetCFString(std::int32_t factor, std::int32_t k) {
  return talmik7::GuardExport<const char*>("CF String Not Found",
                                           [&] { return FamilyText(kCFBase, factor, k, "CF String Not Found"); });
}

const char* GetUnitString(std::int32_t unitId, std::int32_t k) {
  return talmik7::GuardExport<const char*>("Unit String Not Found",
                                           [&] { return FamilyText(kUnitBase, unitId, k, "Unit String Not Found"); });
}

const char* GetChannelString(std::uint32_t channelType, std::int32_t k) {
  return talmik7::GuardExport<const char*>(
      "Channel String Not Found", [&] { return FamilyText(kChannelBase, channelType, k, "Channel String Not Found"); });
}

}  // extern "C"
