/*
 * Makes a uniquely named folder under the system's temporary path and removes it with the object,
 * and reads and writes whole files. The text helpers go through the byte helpers, so no line
 * ending is translated.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace talmik7::test {

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/talmik7-test-XXXXXX";
  // mkdtemp replaces the six X's in place, so it needs a writable, null-terminated copy; the real
  // name is then read back from that buffer.
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // Errors are collected in ec because an exception leaving a destructor would end the program.
  std::error_code ec;
  // Folders a test made read-only must still go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ec);
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::string& text) {
  WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  // A file that cannot be opened reads as empty, just like one with no bytes.
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  auto b = ReadFile(path);
  return std::string(b.begin(), b.end());
}

}  // namespace talmik7::test
