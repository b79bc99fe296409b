// When the library is loaded, the language follows the system's locale. The
// test starts this test program again with a locale set; the child checks the
// offset before any test runs and ends at once with the result.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Resource.h"

extern char** environ;

namespace talmik7 {
namespace {

constexpr const char* kExpected = "TALMIK7_EXPECTED_LOAD_OFFSET";

// Shared libraries are initialised before the program's own objects, so this
// sees the offset that the library's entry set.
const bool kChildChecked = [] {
  if (const char* expected = std::getenv(kExpected)) _exit(GetLangOffset() == std::atoi(expected) ? 0 : 1);
  return false;
}();

int RunChild(const char* lcAll, const char* expectedOffset) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string v = *e;
    if (v.rfind("LC_ALL=", 0) == 0 || v.rfind("LC_MESSAGES=", 0) == 0 || v.rfind("LANG=", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back(std::string("LC_ALL=") + lcAll);
  env.push_back(std::string(kExpected) + "=" + expectedOffset);
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);

  std::string self = "/proc/self/exe";
  char* argv[] = {self.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LibraryEntryTest, OffsetAtLoadFollowsTheLocale) {
  ASSERT_FALSE(kChildChecked);
  EXPECT_EQ(RunChild("fr_CA.UTF-8", "12500"), 0);
  EXPECT_EQ(RunChild("ja_JP.UTF-8", "2500"), 0);
  EXPECT_EQ(RunChild("C", "0"), 0);
  EXPECT_NE(RunChild("C", "2500"), 0);  // the child does fail when the offset differs
}

}  // namespace
}  // namespace talmik7
